// Stand-ins of the main dialog for the window tests: a logger that keeps
// the lines, state holders that store and log as the main dialog does, and
// a recorder of the panel's two buttons.
#pragma once

#include <string>
#include <vector>

#include "app/ilogger.h"
#include "app/iwebnotify.h"
#include "app/statenotify.h"

namespace korvelconnect::test {

class RecordingLogger : public ILogger {
public:
    bool log(const std::string& line) override {
        lines.push_back(line);
        return true;
    }
    std::vector<std::string> lines;
};

// Every setting is stored and logged, changed or not.
class MediationRecorder : public IMediationStateNotify {
public:
    explicit MediationRecorder(ILogger& logger) : m_logger(logger) {}
    void setState(int32_t newState) override {
        state = newState;
        m_logger.log("[STATUS] " + stateName());
    }

private:
    ILogger& m_logger;
};

class SslRecorder : public ISessionSSLState {
public:
    explicit SslRecorder(ILogger& logger) : m_logger(logger) {}
    void setState(int32_t newState) override {
        state = newState;
        m_logger.log("[SSLSTATUS] " + stateName());
    }

private:
    ILogger& m_logger;
};

class ButtonRecorder : public IWebNotify {
public:
    void connectToggle() override { ++connectToggles; }
    void showToggle() override { ++showToggles; }
    int connectToggles = 0;
    int showToggles = 0;
};

}  // namespace korvelconnect::test
