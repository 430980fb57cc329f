/*
 * Exception stores a name, the throw site's file base name and line, and a code that stays 0
 * unless given. toString formats these, and logCaught logs the chained text at the catch site.
 */
#include "toolkit/libs/base/exception.h"

#include <cstring>

#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/stringaddition.h"

namespace p2ptoolkit {

Exception::Exception(const String& name, const char* file, int32_t line) noexcept
    : m_name(name), m_file(baseName(file)), m_line(line), m_code(0) {}

Exception::Exception(int32_t code, const String& name, const char* file, int32_t line) noexcept
    : m_name(name), m_file(baseName(file)), m_line(line), m_code(code) {}

Exception::~Exception() = default;

String Exception::baseName(const char* path) noexcept {
    if (!path) return String();
    const char* slash = std::strrchr(path, '/');
    // A backslash is looked for only when the path has no '/': "a/b\c.cpp" gives "b\c.cpp", and a
    // null path gives an empty String.
    if (!slash) slash = std::strrchr(path, '\\');
    return String(slash ? slash + 1 : path);
}

String Exception::toString() const {
    String text = m_name + ':' + m_file + ':' + String::fromUInt(static_cast<uint32_t>(m_line));
    if (m_code != 0) text += '(' + String::fromUInt(static_cast<uint32_t>(m_code)) + ')';
    return text;
}

String Exception::toString(const char* file, int32_t line) const {
    return toString() + " -> " + baseName(file) + ':' + String::fromUInt(static_cast<uint32_t>(line));
}

void logCaught(const Exception& e, const char* file, int32_t line) noexcept {
    // Anything that log throws is swallowed, because an exception escaping this noexcept function
    // would call std::terminate.
    try {
        log(kLogTrace, "Exception", "catch", e.toString(file, line));
    } catch (...) {
    }
}

}  // namespace p2ptoolkit
