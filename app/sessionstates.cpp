#include "app/sessionstates.h"

#include "app/statenotify.h"

namespace korvelconnect {

const char* mediationStateName(int32_t state) noexcept {
    static const char* const names[] = {
        "INIT",         "AUTHENTICATING",        "AUTHENTICATED",       "HOSTCHECKING",
        "FULLY_LOGGED", "AUTHENTICATION_FAILED", "HOSTCHECKING_FAILED", "LOCKED_ACCOUNT",
        "SHUTDOWN",     "NO_RESOURCES"};
    return state >= 0 && state <= 9 ? names[state] : "UNKNOWN STATE";
}

const char* sslStateName(int32_t state) noexcept {
    static const char* const names[] = {"STANDBY", "CONNECTED", "EXPIRED"};
    return state >= 0 && state <= 2 ? names[state] : "UNKNOWN SSL STATE";
}

int32_t sslStateAfterEvent(int32_t state, const std::string& event) noexcept {
    switch (state) {
        case SSL_STANDBY:
            if (event == "ServerFound") return SSL_CONNECTED;
            if (event == "BadResponse") return SSL_EXPIRED;
            return state;
        case SSL_CONNECTED:
            if (event == "ServerLost" || event == "BadHandshake" || event == "PipeClose") return SSL_STANDBY;
            if (event == "BadResponse") return SSL_EXPIRED;
            return state;
        default:
            return state;
    }
}

std::string IMediationStateNotify::stateName() { return mediationStateName(state); }

std::string ISessionSSLState::stateName() { return sslStateName(state); }

bool ISessionSSLState::onEvent(const std::string& event) {
    int32_t next = sslStateAfterEvent(state, event);
    if (next == state) return false;
    state = next;
    return true;
}

}  // namespace korvelconnect
