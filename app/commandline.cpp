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

LaunchOptions applyCommandLine(const std::string& text, Configuration& config) {
    LaunchOptions launch;
    std::string v;
    auto has = [&](const char* flag) { return text.find(flag) != std::string::npos; };

    if (findValueOption(text, "--file=", v)) launch.file = v;
    if (findValueOption(text, "--login=", v)) {
        config.setLogin(v);
        launch.login = v;
    }
    if (findValueOption(text, "--password=", v)) {
        config.setPassword(v);
        launch.password = v;
    }
    if (findValueOption(text, "--organization=", v)) config.setOrganization(v);
    if (findValueOption(text, "--domain=", v)) config.setDomain(v);
    if (findValueOption(text, "--resourceid=", v)) config.setResourceId(v);
    if (findValueOption(text, "--url=", v)) config.setUrl(v);
    if (findValueOption(text, "--language=", v)) config.setLanguage(atoiClamped(v));
    if (findValueOption(text, "--loggerIP=", v)) {
        config.setLoggerIP(v);
        config.setSendToLogger(true);
    }
    if (findValueOption(text, "--loggerPort=", v)) {
        config.setLoggerPort(atoiClamped(v));
        config.setSendToLogger(true);
    }
    if (has("--sendToLogger")) config.setSendToLogger(true);
    if (has("--autoconnect")) config.setAutoConnect(true);
    if (has("--hiddenmode")) config.setHiddenMode(true);
    if (has("--nosystray")) config.setNoSystray(true);
    if (has("--useWinUsername")) config.setUseWinUsername(true);
    if (has("--doNotLogOff")) config.setDoNotLogOff(true);
    if (has("--exit")) launch.commandMode = COMMAND_EXIT;
    if (has("--close")) launch.commandMode = COMMAND_CLOSE;
    if (has("--configurator")) launch.commandMode = COMMAND_CONFIGURATOR;
    if (has("--sslStatus")) launch.commandMode = COMMAND_SSL_STATUS;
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
