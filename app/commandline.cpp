#include "app/commandline.h"

#include <cstring>

#include "app/configuration.h"

namespace korvelconnect {

std::string commandArguments(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) text += ' ';
        text += argv[i];
    }
    return text;
}

bool findValueOption(const std::string& text, const std::string& name, std::string& value) {
    size_t p = text.find(name);
    if (p == std::string::npos) return false;
    size_t start = p + name.size();
    size_t q = text.find("--", p + 1);
    if (q == std::string::npos) {
        value = text.substr(start);
    } else {
        // Ends one character before the next "--" (normally the separating blank).
        long long length = static_cast<long long>(q) - static_cast<long long>(start) - 1;
        value = length > 0 ? text.substr(start, static_cast<size_t>(length)) : std::string();
    }
    return true;
}

namespace {

using Launch = LaunchOptions;
using Config = Configuration;

constexpr CommandLineOption kOptions[] = {
    {"--file=", [](const std::string& v, Config&, Launch& l) { l.file = v; }},
    {"--login=",
     [](const std::string& v, Config& c, Launch& l) {
         c.setLogin(v);
         l.login = v;
     }},
    {"--password=",
     [](const std::string& v, Config& c, Launch& l) {
         c.setPassword(v);
         l.password = v;
     }},
    {"--organization=", [](const std::string& v, Config& c, Launch&) { c.setOrganization(v); }},
    {"--domain=", [](const std::string& v, Config& c, Launch&) { c.setDomain(v); }},
    {"--resourceid=", [](const std::string& v, Config& c, Launch&) { c.setResourceId(v); }},
    {"--url=", [](const std::string& v, Config& c, Launch&) { c.setUrl(v); }},
    {"--language=", [](const std::string& v, Config& c, Launch&) { c.setLanguage(atoiClamped(v)); }},
    {"--loggerIP=",
     [](const std::string& v, Config& c, Launch&) {
         c.setLoggerIP(v);
         c.setSendToLogger(true);
     }},
    {"--loggerPort=",
     [](const std::string& v, Config& c, Launch&) {
         c.setLoggerPort(atoiClamped(v));
         c.setSendToLogger(true);
     }},
    {"--sendToLogger", [](const std::string&, Config& c, Launch&) { c.setSendToLogger(true); }},
    {"--autoconnect", [](const std::string&, Config& c, Launch&) { c.setAutoConnect(true); }},
    {"--hiddenmode", [](const std::string&, Config& c, Launch&) { c.setHiddenMode(true); }},
    {"--nosystray", [](const std::string&, Config& c, Launch&) { c.setNoSystray(true); }},
    {"--useWinUsername", [](const std::string&, Config& c, Launch&) { c.setUseWinUsername(true); }},
    {"--doNotLogOff", [](const std::string&, Config& c, Launch&) { c.setDoNotLogOff(true); }},
    {"--exit", [](const std::string&, Config&, Launch& l) { l.commandMode = COMMAND_EXIT; }},
    {"--close", [](const std::string&, Config&, Launch& l) { l.commandMode = COMMAND_CLOSE; }},
    {"--configurator", [](const std::string&, Config&, Launch& l) { l.commandMode = COMMAND_CONFIGURATOR; }},
    {"--sslStatus", [](const std::string&, Config&, Launch& l) { l.commandMode = COMMAND_SSL_STATUS; }},
};

}  // namespace

bool CommandLineOption::takesValue() const noexcept {
    const size_t length = std::strlen(name);
    return length > 0 && name[length - 1] == '=';
}

std::span<const CommandLineOption> commandLineOptions() noexcept { return kOptions; }

LaunchOptions applyCommandLine(const std::string& text, Configuration& config) {
    LaunchOptions launch;
    for (const CommandLineOption& option : kOptions) {
        std::string value;
        const bool given = option.takesValue() ? findValueOption(text, option.name, value)
                                               : text.find(option.name) != std::string::npos;
        if (given) option.apply(value, config, launch);
    }
    return launch;
}

void hidePasswordArgument(int argc, char** argv) {
    static const char option[] = "--password=";
    for (int i = 1; i < argc; ++i) {
        char* hit = std::strstr(argv[i], option);
        if (!hit) continue;
        // The value runs on to the next "--", possibly across arguments.
        char* p = hit + sizeof option - 1;
        for (int k = i; k < argc; ++k) {
            if (k > i) {
                p = argv[k];
                if (std::strncmp(p, "--", 2) == 0) return;
            }
            char* stop = std::strstr(p, "--");
            char* end = stop ? stop : p + std::strlen(p);
            std::memset(p, '*', static_cast<size_t>(end - p));
            if (stop) return;
        }
        return;
    }
}

}  // namespace korvelconnect
