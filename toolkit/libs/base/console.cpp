#include "toolkit/libs/base/console.h"

#include <sys/syscall.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <string>

#include "toolkit/libs/base/clock.h"
#include "toolkit/libs/base/log.h"

namespace p2ptoolkit {

namespace {

String threadIdName() { return String::fromUInt(static_cast<uint32_t>(::syscall(SYS_gettid))); }

std::atomic<Console::ThreadNameSource> g_threadNameSource{&threadIdName};

void syslogDebug(const char* line) { ::syslog(LOG_DEBUG, "%s", line); }

std::atomic<DebugOutput> g_debugOutput{&syslogDebug};

}  // namespace

void outputDebugString(const char* text) noexcept { g_debugOutput.load()(text ? text : ""); }

DebugOutput setDebugOutput(DebugOutput output) noexcept {
    return g_debugOutput.exchange(output ? output : &syslogDebug);
}

Console::Console(FILE* out) : m_clock(&currentTimeMs), m_debugSink(&outputDebugString) {
    for (int level = kLogTrace; level <= kLogAssert; ++level)
        m_channels[level] = Channel{out, String("stdout"), String(logLevelLabel(level))};
}

Console::~Console() {
    for (Channel& c : m_channels) {
        if (c.stream && c.stream != stdout && c.stream != stderr) {
            FILE* s = c.stream;
            for (Channel& other : m_channels)
                if (other.stream == s) other.stream = nullptr;
            std::fclose(s);
        }
    }
}

void Console::setThreadNameSource(ThreadNameSource source) noexcept {
    g_threadNameSource.store(source ? source : &threadIdName);
}

String Console::currentThreadName() { return g_threadNameSource.load()(); }

void Console::log(int level, const String& category, const String& method, const String& message) {
    write(level, currentThreadName(), category, method, message);
}

void Console::log(int level, const String& category, const String& method, const char* message) {
    write(level, currentThreadName(), category, method, String(message));
}

String Console::formatLine(int level, const String& threadName, const String& category, const String& method,
                           const String& message) {
    const char* label = logLevelLabel(level);
    String line;
    line.reserveAppend(threadName.length() + static_cast<uint32_t>(std::strlen(label)) + category.length() +
                       method.length() + message.length() + 6);
    line.append('[', threadName, ']');
    line += ' ';
    line.append(label);
    line += ' ';
    line.append(category);
    if (!method.isEmpty() && method[0] != 0)
        line.append('.', method, ' ', message);
    else
        line.append(": ", message);
    return line;
}

void Console::write(int level, const String& threadName, const String& category, const String& method,
                    const String& message) {
    if (level < kLogTrace || level > kLogAssert) level = kLogError;
    String line = formatLine(level, threadName, category, method, message);
    // One clock reading gives both the seconds and the milliseconds.
    int64_t now = m_clock ? m_clock() : currentTimeMs();
    int ms = static_cast<int>(((now % 1000) + 1000) % 1000);
    time_t seconds = static_cast<time_t>((now - ms) / 1000);

    Channel& channel = m_channels[level];
    if (channel.stream) {
        char stamp[32] = "";
        struct tm local;
        if (localtime_r(&seconds, &local)) std::strftime(stamp, sizeof stamp, "%d-%m-%y %H:%M:%S", &local);
        // Both lines of a record leave in one write, so records of several
        // threads never mix within a line.
        std::string text;
        text.reserve(2 * line.length() + 48);
        text += stamp;
        text += '.';
        text += std::to_string(ms);
        text += ' ';
        text.append(line.data(), line.length());
        text += '\n';
        text += std::to_string(ms);
        text += ' ';
        text.append(line.data(), line.length());
        text += '\n';
        std::fseek(channel.stream, 0, SEEK_END);
        std::fwrite(text.data(), 1, text.size(), channel.stream);
        std::fflush(channel.stream);
    }
    if (m_debugSink) m_debugSink(line.c_str());
}

}  // namespace p2ptoolkit
