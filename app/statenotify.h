// The two session-state interfaces through which the browser panel and the
// control channel report the mediation and SSL states to the main dialog.
// Each holds its current state; the main dialog stores and logs new states.
//
// stateName() and ISessionSSLState::onEvent() are not defined here: they are
// defined with the tables of state values, names and SSL transitions. Those
// definitions also carry the two classes' virtual tables.
#pragma once

#include <cstdint>
#include <string>

namespace korvelconnect {

struct IMediationStateNotify {
    virtual ~IMediationStateNotify() = default;
    // Stores and logs the new mediation state.
    virtual void setState(int32_t newState) = 0;
    // The name of the current state.
    virtual std::string stateName();

    int32_t state = 0;  // INIT
};

struct ISessionSSLState {
    virtual ~ISessionSSLState() = default;
    // The name of the current state.
    virtual std::string stateName();
    // Applies an SSL event to `state`; true when the state changed.
    virtual bool onEvent(const std::string& event);
    // Stores and logs the new SSL state.
    virtual void setState(int32_t newState) = 0;

    int32_t state = 0;  // STANDBY
};

}  // namespace korvelconnect
