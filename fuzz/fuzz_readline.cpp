// readLine and readUntil over random data served in random chunks. The first
// bytes choose the chunk sizes, the limit and the delimiter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/toolkit/libs/net/scriptedio.h"

using namespace p2ptoolkit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > 8192) return 0;
    const unsigned chunkCount = data[0] % 8;
    const unsigned max = data[1];
    const unsigned delimiterLength = 1 + data[2] % 6;
    size_t at = 3;
    std::vector<unsigned> chunks;
    for (unsigned i = 0; i < chunkCount && at < size; ++i) chunks.push_back(data[at++] % 16);
    if (at + delimiterLength > size) return 0;
    std::string delimiter(reinterpret_cast<const char*>(data + at), delimiterLength);
    at += delimiterLength;
    std::string script(reinterpret_cast<const char*>(data + at), size - at);

    {
        test::ScriptedIO io(script, chunks);
        String out;
        try {
            bool found = io.readUntil(out, String(delimiter.data(), uint32_t(delimiter.size())), max, noMutex);
            std::string got = out.toStdString();
            // Everything read is in out, and nothing more was taken.
            if (io.position() != got.size() || script.compare(0, got.size(), got) != 0) std::abort();
            size_t first = got.find(delimiter);
            if (found) {
                // Stopped exactly at the end of the first occurrence.
                if (first == std::string::npos || first + delimiter.size() != got.size()) std::abort();
            } else {
                if (first != std::string::npos || got.size() < max) std::abort();
            }
        } catch (const IOException&) {
            // Ran out of data: the delimiter was not in the whole script (or
            // only after the limit).
            if (io.position() != script.size()) std::abort();
        }
    }
    {
        test::ScriptedIO io(script, chunks);
        try {
            String line = io.readLine(max, noMutex);
            std::string got = line.toStdString();
            if (got.find('\n') != std::string::npos || got.find('\r') != std::string::npos) std::abort();
            if (io.position() > size_t(max) + 1) std::abort();
        } catch (const IOException&) {
            if (io.position() > size_t(max) + 1 && io.position() != script.size()) std::abort();
        }
    }
    {
        test::ScriptedIO io(script, chunks);
        String out;
        try {
            bool found = io.readUntil(out, delimiter[0], max, noMutex);
            std::string got = out.toStdString();
            if (found && (got.empty() || got.back() != delimiter[0])) std::abort();
            if (got.size() > max) std::abort();
        } catch (const IOException&) {
        }
    }
    return 0;
}
