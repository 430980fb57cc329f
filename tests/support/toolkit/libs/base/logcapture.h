// Test helper: installs a console that keeps every log line in memory (and
// writes nothing to standard output) for the lifetime of the object, then puts
// the previous console back.
#pragma once

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/eventually.h"
#include "toolkit/libs/base/console.h"
#include "toolkit/libs/base/log.h"

namespace p2ptoolkit::test {

class LogCapture {
public:
    LogCapture() : m_previous(currentConsole()) {
        gc::Ptr<Console> console(new Console(nullptr));
        console->setDebugSink([this](const char* line) {
            std::lock_guard<std::mutex> hold(m_mutex);
            m_lines.emplace_back(line);
        });
        installConsole(console);
    }
    ~LogCapture() { installConsole(m_previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_lines;
    }
    // Lines that contain `part`.
    size_t count(const std::string& part) const {
        std::lock_guard<std::mutex> hold(m_mutex);
        return static_cast<size_t>(std::count_if(
            m_lines.begin(), m_lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }
    bool contains(const std::string& part) const { return count(part) != 0; }
    void clear() {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_lines.clear();
    }
    // Waits (generously) until a line containing `part` was logged.
    bool waitFor(const std::string& part, std::chrono::milliseconds limit = kGenerousWait) const {
        return eventually([&] { return contains(part); }, limit);
    }

private:
    gc::Ptr<Console> m_previous;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

}  // namespace p2ptoolkit::test
