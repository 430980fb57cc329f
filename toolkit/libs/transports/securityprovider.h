// The security provider loader: at start-up the process loads the platform's
// security provider library once and keeps the function table its entry
// procedure returns; at exit the library is released. A missing library or
// procedure is silent and the process runs on without the table.
//
// Linux has no such provider (the Windows one is "security.dll" with
// "InitSecurityInterfaceA"): the process-wide loader has no library to load,
// leaves both values null and releases nothing. The loader itself is the
// same on any platform (dlopen, dlsym, dlclose) and takes a library path.
#pragma once

#include "toolkit/libs/base/string.h"

namespace p2ptoolkit {

class SecurityProvider {
public:
    // The entry procedure: no argument, returns the function table.
    using InitProcedure = void* (*)();

    SecurityProvider() noexcept = default;
    // Releases the library when one is loaded.
    ~SecurityProvider();
    SecurityProvider(const SecurityProvider&) = delete;
    SecurityProvider& operator=(const SecurityProvider&) = delete;

    // Loads `library`; when it loaded, looks up `procedure` and, when found,
    // calls it and keeps its result. A null library loads nothing. Silent on
    // failure. True when the table was obtained.
    bool load(const char* library, const char* procedure) noexcept;
    // Releases a loaded library; on failure one line with the library's name
    // and the reason goes to standard output. Nothing when none is loaded.
    void unload() noexcept;

    void* module() const noexcept { return m_module; }
    void* interfaceTable() const noexcept { return m_interface; }
    const String& libraryName() const noexcept { return m_name; }

private:
    void* m_module = nullptr;
    void* m_interface = nullptr;
    String m_name;
};

// The process-wide provider, loaded at its place in the list of statics and
// released at exit.
void loadSecurityInterface() noexcept;
void unloadSecurityInterface() noexcept;
// The library handle (null when nothing was loaded) and the function table
// (null until obtained).
void* securityModule() noexcept;
void* securityInterface() noexcept;

// The platform's provider library and entry procedure; null where the
// platform has none.
extern const char* const kSecurityLibrary;
extern const char* const kSecurityProcedure;

}  // namespace p2ptoolkit
