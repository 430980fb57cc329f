// The toolkit's static objects are built in one fixed order, before any
// static object without a place in it, and destroyed in the reverse order at
// process exit. The order is this list: a subsystem that needs a static object
// gives it its place here and defines it with P2P_STATIC (a build and a
// destroy step) or P2P_STATIC_AT (an object of its own) at that place. A
// header that declares an object named after its place includes this one, so
// that the place is always declared first (GCC's -Wshadow takes a scoped
// enumerator declared after a global of the same name for a shadow).
//
// Consequences others rely on: the block pool and the one-character String
// table exist before anything else (both are constant-initialised; the pool
// is emptied last); the console is released before `synchroThread` waits for
// the threads still running, so that wait and its report print with fprintf;
// `mapThread` still exists during that wait; the clock tick is stopped before
// the event managers and the dispose guard go; `noMutex` is never destroyed.
#pragma once

#include <cstdint>

namespace p2ptoolkit {

enum class StaticOrder : int {
    curlGlobal = 1,  // libcurl's global state
    application,     // the application object
    xmlNodeFactory,
    xmlDelimiters,
    blockPool,      // the memory-block pool and the one-character String table
    threadManager,  // with the MainThread record of the first thread
    mapThread,
    synchroThread,
    console,
    peerList,
    winsock,
    selectMethod,
    ioRegistries,  // the IO filter registries and the creator table, with their entries
    socketDefaults,
    sslFilters,
    eventManagers,  // "main" and "recycle"
    disposeGuard,
    cosmicTickHolder,  // stopped and joined before the event managers and the dispose guard go
    securityProvider,
    charClassTables,
    xmlRpcConstants,  // the XML-RPC constant strings and fault values
    tlsLibrary,
    httpHeaderNames,
    count
};

// The construction priority of a place in the list.
#define P2P_STATIC_PRIORITY(order) (1000 + 10 * static_cast<int>(::p2ptoolkit::StaticOrder::order))
// Puts a namespace-scope object at its place: `Foo P2P_STATIC_AT(peerList) peers;`
#define P2P_STATIC_AT(order) __attribute__((init_priority(P2P_STATIC_PRIORITY(order))))

// One place of the list given as two steps: `build` runs at the place,
// `destroy` (may be null) at exit.
class StaticEntry {
public:
    StaticEntry(StaticOrder order, void (*build)(), void (*destroy)()) noexcept;
    ~StaticEntry();
    StaticEntry(const StaticEntry&) = delete;
    StaticEntry& operator=(const StaticEntry&) = delete;

private:
    StaticOrder m_order;
    void (*m_destroy)();
};

#define P2P_STATIC(order, build, destroy)                 \
    static ::p2ptoolkit::StaticEntry P2P_STATIC_AT(order) \
        p2pStatic_##order(::p2ptoolkit::StaticOrder::order, build, destroy)

// "blockPool", "console", ...
const char* staticName(StaticOrder order) noexcept;

// What the list did so far, in order: "+name" when a place was built, "-name"
// when it was destroyed. For diagnostics; readable at any time.
uint32_t staticsTraceSize() noexcept;
const char* staticsTrace(uint32_t index) noexcept;

// Whether threads outlived the exit wait (the registries were then kept alive).
bool threadsSurvivedExit() noexcept;

}  // namespace p2ptoolkit
