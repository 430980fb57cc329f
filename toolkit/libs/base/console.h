// The Console: the one sink of the toolkit log. Each record goes to standard
// output as "dd-mm-yy HH:MM:SS.ms line", to the debug channel as the bare
// line, and to standard output again as "ms line".
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

#include "toolkit/libs/base/gcobject.h"
#include "toolkit/libs/base/string.h"

namespace p2ptoolkit {

class Console : public gc::ObjectDelete {
public:
    struct Channel {
        FILE* stream;
        String name;
        String label;
    };

    // Returns the wall-clock time in milliseconds since 1970.
    using Clock = std::function<int64_t()>;
    // Receives each bare line (by default the debugger channel, outputDebugString).
    using DebugSink = std::function<void(const char* line)>;
    // Returns the calling thread's log name.
    using ThreadNameSource = String (*)();

    // `out` is the stream of every level (standard output by default).
    explicit Console(FILE* out = stdout);
    ~Console() override;

    void log(int level, const String& category, const String& method, const String& message);
    void log(int level, const String& category, const String& method, const char* message);
    void write(int level, const String& threadName, const String& category, const String& method,
               const String& message);

    // "[thread] LEVEL category.method message", or "category: message" when
    // the method is empty.
    static String formatLine(int level, const String& threadName, const String& category, const String& method,
                             const String& message);

    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setDebugSink(DebugSink sink) { m_debugSink = std::move(sink); }
    // The name source of every console; the thread registry installs its own.
    static void setThreadNameSource(ThreadNameSource source) noexcept;
    // The registered name of the calling thread, else its id in decimal.
    static String currentThreadName();

    const char* className() const override { return "console"; }

private:
    String m_unused[3];
    Channel m_channels[4];
    Clock m_clock;
    DebugSink m_debugSink;
};

// The debugger channel of the process: each text goes to syslog at
// LOG_DEBUG unless an output was installed (tests install their own).
using DebugOutput = void (*)(const char* text);
void outputDebugString(const char* text) noexcept;
// Installs `output` (null puts syslog back); returns the previous one.
DebugOutput setDebugOutput(DebugOutput output) noexcept;

}  // namespace p2ptoolkit
