// The toolkit's exception base and the single throw macro. Every throw site
// records its own source file base name and line.
#pragma once

#include <cstdint>

#include "toolkit/libs/base/string.h"

namespace p2ptoolkit {

class Exception {
public:
    Exception(const String& name, const char* file, int32_t line) noexcept;
    Exception(int32_t code, const String& name, const char* file, int32_t line) noexcept;
    Exception(const Exception&) noexcept = default;
    Exception& operator=(const Exception&) noexcept = default;
    virtual ~Exception();

    // "name:file:line" and "(code)" when the code is not 0.
    String toString() const;
    // The text above, then " -> " and the catch site's file base name and line.
    String toString(const char* file, int32_t line) const;

    const String& name() const noexcept { return m_name; }
    const String& file() const noexcept { return m_file; }
    int32_t line() const noexcept { return m_line; }
    int32_t code() const noexcept { return m_code; }

    // The part of a path after the last '/', else after the last '\'.
    static String baseName(const char* path) noexcept;

private:
    String m_name;
    String m_file;
    int32_t m_line;
    int32_t m_code;
};

// Declares an exception class that only has its own type and name.
#define P2P_DECLARE_EXCEPTION(Class, Base)                                                                           \
    class Class : public Base {                                                                                      \
    public:                                                                                                          \
        Class(const char* file, int32_t line) noexcept : Base(::p2ptoolkit::String(#Class), file, line) {}           \
        Class(int32_t code, const char* file, int32_t line) noexcept                                                 \
            : Base(code, ::p2ptoolkit::String(#Class), file, line) {}                                                \
        Class(const ::p2ptoolkit::String& name, const char* file, int32_t line) noexcept : Base(name, file, line) {} \
        Class(int32_t code, const ::p2ptoolkit::String& name, const char* file, int32_t line) noexcept               \
            : Base(code, name, file, line) {}                                                                        \
    }

// The one throw macro: P2P_THROW(EFile) or P2P_THROW(ESocketError, code).
#define P2P_THROW(Class, ...) throw Class(__VA_ARGS__ __VA_OPT__(, ) __FILE__, __LINE__)

// The chained text of a caught exception at this catch site.
#define P2P_CATCH_TEXT(e) (e).toString(__FILE__, __LINE__)

// Logs a caught exception as every catch site does: level 0, "Exception", "catch".
#define P2P_LOG_CAUGHT(e) ::p2ptoolkit::logCaught((e), __FILE__, __LINE__)

class NullException : public Exception {
public:
    NullException(const char* file, int32_t line) noexcept
        : Exception(String("p2ptoolkit::NullException"), file, line) {}
};

P2P_DECLARE_EXCEPTION(ENotImplemented, Exception);
P2P_DECLARE_EXCEPTION(EBadItem, Exception);

void logCaught(const Exception& e, const char* file, int32_t line) noexcept;

}  // namespace p2ptoolkit
