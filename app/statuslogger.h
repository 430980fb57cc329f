// The status lines' way out: each line is one UDP datagram to the logger
// address of the configuration, when sending is switched on.
#pragma once

#include <cstdint>
#include <string>

#include "app/ilogger.h"

namespace korvelconnect {

class StatusLogger : public ILogger {
public:
    // Reads the settings of Configuration at each call. True when sending is
    // off or the datagram was handed to the network; false when it could not
    // be (no socket, a send failure, or a logger address that is not a
    // numeric IPv4 address with a port from 1 to 65535, which sends nothing).
    bool log(const std::string& line) override;

    // The same with explicit settings.
    static bool send(const std::string& line, bool sendToLogger, const std::string& loggerIP, int32_t loggerPort);
};

}  // namespace korvelconnect
