// Records the toolkit's log lines for the duration of a test.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "toolkit/libs/base/console.h"
#include "toolkit/libs/base/log.h"

namespace p2ptoolkit::test {

class LogCapture {
public:
    LogCapture() {
        gc::Ptr<Console> console(new Console(std::fopen("/dev/null", "w")));
        console->setDebugSink([this](const char* line) {
            std::lock_guard<std::mutex> hold(m_mutex);
            m_lines.emplace_back(line);
        });
        installConsole(console);
    }
    ~LogCapture() { installConsole(nullptr); }

    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_lines;
    }
    // How many lines contain `text`.
    int count(const std::string& text) const {
        int n = 0;
        for (const std::string& line : lines())
            if (line.find(text) != std::string::npos) ++n;
        return n;
    }
    bool contains(const std::string& text) const { return count(text) > 0; }
    void clear() {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_lines.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

}  // namespace p2ptoolkit::test
