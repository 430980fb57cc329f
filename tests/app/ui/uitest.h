// Stand-ins of the main dialog for the window tests: a logger that keeps
// the lines, state holders that store and log as the main dialog does, and
// a recorder of the panel's two buttons.
#pragma once

#include <string>
#include <vector>

#include "app/ilogger.h"
#include "app/iwebnotify.h"
#include "app/statenotify.h"

namespace p2ptoolkit::test {

class RecordingLogger : public korvelconnect::ILogger {
public:
    bool log(const std::string& line) override {
        lines.push_back(line);
        return true;
    }
    std::vector<std::string> lines;
};

// Every setting is stored and logged, changed or not.
class MediationRecorder : public korvelconnect::IMediationStateNotify {
public:
    explicit MediationRecorder(korvelconnect::ILogger& logger) : m_logger(logger) {}
    void setState(int32_t newState) override {
        state = newState;
        m_logger.log("[STATUS] " + stateName());
    }

private:
    korvelconnect::ILogger& m_logger;
};

class SslRecorder : public korvelconnect::ISessionSSLState {
public:
    explicit SslRecorder(korvelconnect::ILogger& logger) : m_logger(logger) {}
    void setState(int32_t newState) override {
        state = newState;
        m_logger.log("[SSLSTATUS] " + stateName());
    }

private:
    korvelconnect::ILogger& m_logger;
};

class ButtonRecorder : public korvelconnect::IWebNotify {
public:
    void connectToggle() override { ++connectToggles; }
    void showToggle() override { ++showToggles; }
    int connectToggles = 0;
    int showToggles = 0;
};

}  // namespace p2ptoolkit::test
