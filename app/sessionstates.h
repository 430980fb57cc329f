// The mediation and SSL states of the user's portal session: their values,
// their names and the SSL events that move the SSL state.
#pragma once

#include <cstdint>
#include <string>

namespace korvelconnect {

enum MediationState : int32_t {
    MEDIATION_INIT = 0,
    MEDIATION_AUTHENTICATING = 1,
    MEDIATION_AUTHENTICATED = 2,
    MEDIATION_HOSTCHECKING = 3,
    MEDIATION_FULLY_LOGGED = 4,
    MEDIATION_AUTHENTICATION_FAILED = 5,
    MEDIATION_HOSTCHECKING_FAILED = 6,
    MEDIATION_LOCKED_ACCOUNT = 7,
    MEDIATION_SHUTDOWN = 8,
    MEDIATION_NO_RESOURCES = 9,
};

enum SslState : int32_t {
    SSL_STANDBY = 0,
    SSL_CONNECTED = 1,
    SSL_EXPIRED = 2,
};

// "INIT" ... "NO_RESOURCES"; "UNKNOWN STATE" for any other value.
const char* mediationStateName(int32_t state) noexcept;
// "STANDBY", "CONNECTED", "EXPIRED"; "UNKNOWN SSL STATE" for any other value.
const char* sslStateName(int32_t state) noexcept;
// The state an SSL event leads to from `state` (names compare in full and
// case-sensitively); EXPIRED and unknown states never move.
int32_t sslStateAfterEvent(int32_t state, const std::string& event) noexcept;

}  // namespace korvelconnect
