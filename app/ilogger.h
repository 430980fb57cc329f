// Where the client's status lines go ("[STATUS] ...", "[DEBUG] ...", ...).
#pragma once

#include <string>

namespace korvelconnect {

class ILogger {
public:
    // Sends one line; false when it could not be handed on.
    virtual bool log(const std::string& line) = 0;
    virtual ~ILogger() = default;
};

}  // namespace korvelconnect
