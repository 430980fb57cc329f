// An IO that serves a fixed byte script in chunks of given sizes, and records
// what was written to it: for the generic read and write algorithms.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "toolkit/libs/net/io.h"

namespace p2ptoolkit::test {

class ScriptedIO : public IO {
public:
    // Each read returns at most the next chunk size (cycling); 0 means 1.
    explicit ScriptedIO(std::string script, std::vector<unsigned> chunks = {})
        : m_script(std::move(script)), m_chunks(std::move(chunks)) {}

    const char* className() const override { return "ScriptedIO"; }
    bool isOpen() const override { return true; }

    int read(void* buffer, unsigned length, IMutex&) override {
        if (m_position >= m_script.size() || length == 0) return 0;
        unsigned chunk = m_chunks.empty() ? length : m_chunks[m_reads % m_chunks.size()];
        ++m_reads;
        if (chunk == 0) chunk = 1;
        size_t n = std::min<size_t>({length, chunk, m_script.size() - m_position});
        std::memcpy(buffer, m_script.data() + m_position, n);
        m_position += n;
        return static_cast<int>(n);
    }
    Memory read(unsigned max, IMutex& lock) override {
        Memory m;
        if (max == 0) return m;
        char* at = m.reserveAppend(max);
        int n = read(at, max, lock);
        if (n <= 0) return Memory();
        m.resize(static_cast<uint32_t>(n));
        return m;
    }
    int write(const void* data, unsigned length, IMutex&) override {
        unsigned n = m_writeLimit ? std::min(length, m_writeLimit) : length;
        m_written.append(static_cast<const char*>(data), n);
        return static_cast<int>(n);
    }
    int write(const String& data, IMutex& lock) override { return write(data.data(), data.length(), lock); }
    int protocol() override { return 7; }

    // Bytes consumed so far.
    size_t position() const { return m_position; }
    std::string rest() const { return m_script.substr(m_position); }
    unsigned reads() const { return m_reads; }
    const std::string& written() const { return m_written; }
    // Each write takes at most this many bytes (0: all).
    void setWriteLimit(unsigned limit) { m_writeLimit = limit; }

private:
    std::string m_script;
    std::vector<unsigned> m_chunks;
    size_t m_position = 0;
    unsigned m_reads = 0;
    std::string m_written;
    unsigned m_writeLimit = 0;
};

// A scripted peer that is always readable, for the readers that wait until
// data is there before each read.
class ReadyScriptedIO : public ScriptedIO {
public:
    using ScriptedIO::ScriptedIO;
    bool select(int, IMutex&) override { return true; }
};

}  // namespace p2ptoolkit::test
