#include "toolkit/libs/base/statics.h"

#include <atomic>

#include "toolkit/libs/base/console.h"
#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/memoryblock.h"
#include "toolkit/libs/base/synchrothread.h"

namespace p2ptoolkit {

// Referenced by the log call, so that every program that logs links the list.
extern const int p2pStaticsLinked;
constinit const int p2pStaticsLinked = 1;

namespace {

constexpr const char* kNames[] = {
    "",
    "curlGlobal",
    "application",
    "xmlNodeFactory",
    "xmlDelimiters",
    "blockPool",
    "threadManager",
    "mapThread",
    "synchroThread",
    "console",
    "peerList",
    "winsock",
    "selectMethod",
    "ioRegistries",
    "socketDefaults",
    "sslFilters",
    "eventManagers",
    "disposeGuard",
    "cosmicTickHolder",
    "securityProvider",
    "charClassTables",
    "xmlRpcConstants",
    "tlsLibrary",
    "httpHeaderNames",
};
static_assert(sizeof kNames / sizeof kNames[0] == static_cast<size_t>(StaticOrder::count));

// Two events per place at most.
constexpr uint32_t kTraceCapacity = 2 * static_cast<uint32_t>(StaticOrder::count);
constinit std::atomic<const char*> g_trace[kTraceCapacity] = {};
constinit std::atomic<uint32_t> g_traceSize{0};
constinit std::atomic<bool> g_survivors{false};

// "+name" and "-name" texts, built at compile time.
struct EventNames {
    char text[static_cast<int>(StaticOrder::count)][2][24];
};
constexpr EventNames makeEventNames() {
    EventNames e{};
    for (int i = 0; i < static_cast<int>(StaticOrder::count); ++i)
        for (int sign = 0; sign < 2; ++sign) {
            e.text[i][sign][0] = sign == 0 ? '+' : '-';
            int k = 0;
            for (; kNames[i][k] && k < 22; ++k) e.text[i][sign][k + 1] = kNames[i][k];
            e.text[i][sign][k + 1] = 0;
        }
    return e;
}
constexpr EventNames kEventNames = makeEventNames();

void trace(StaticOrder order, int sign) noexcept {
    uint32_t at = g_traceSize.fetch_add(1);
    if (at < kTraceCapacity) g_trace[at].store(kEventNames.text[static_cast<int>(order)][sign]);
}

// The block pool and the one-character table are constant-initialised: the
// pool is only emptied, after every later static is gone.
void buildBlockPool() {}
void destroyBlockPool() { MemoryBlock::releasePool(); }

void buildThreadManager() { threadManager = new ThreadManager; }
void destroyThreadManager() {
    // A thread still recorded would use it in its last steps: keep it then.
    if (g_survivors.load() || threadManager->count() != 0) return;
    ThreadManager* manager = threadManager;
    threadManager = nullptr;
    delete manager;
}

void buildMapThread() {
    mapThread = new MapThread;
    mapThread->addRef();
    Console::setThreadNameSource(&ThreadManager::currentThreadName);
}
void destroyMapThread() {
    if (g_survivors.load()) return;  // survivors unregister their names from it
    Console::setThreadNameSource(nullptr);
    MapThread* map = mapThread;
    mapThread = nullptr;
    if (map->releaseRef() == 0) map->destroy();
}

void buildSynchroThread() { synchroThread = new SynchroThread; }
void destroySynchroThread() {
    if (!synchroThread->waitAtExit()) {
        // Survivors still decrement the count when they end: keep it, and
        // the registries they use.
        g_survivors.store(true);
        return;
    }
    SynchroThread* synchro = synchroThread;
    synchroThread = nullptr;
    delete synchro;
}

void buildConsole() { installConsole(gc::Ptr<Console>(new Console)); }
void destroyConsole() { installConsole(nullptr); }

}  // namespace

StaticEntry::StaticEntry(StaticOrder order, void (*build)(), void (*destroy)()) noexcept
    : m_order(order), m_destroy(destroy) {
    if (build) build();
    trace(order, 0);
}

StaticEntry::~StaticEntry() {
    if (m_destroy) m_destroy();
    trace(m_order, 1);
}

const char* staticName(StaticOrder order) noexcept {
    int i = static_cast<int>(order);
    return i > 0 && i < static_cast<int>(StaticOrder::count) ? kNames[i] : "";
}

uint32_t staticsTraceSize() noexcept {
    uint32_t n = g_traceSize.load();
    return n < kTraceCapacity ? n : kTraceCapacity;
}

const char* staticsTrace(uint32_t index) noexcept {
    return index < staticsTraceSize() ? g_trace[index].load() : nullptr;
}

bool threadsSurvivedExit() noexcept { return g_survivors.load(); }

// The places of this library, in the order of the list.
P2P_STATIC(blockPool, &buildBlockPool, &destroyBlockPool);
P2P_STATIC(threadManager, &buildThreadManager, &destroyThreadManager);
P2P_STATIC(mapThread, &buildMapThread, &destroyMapThread);
P2P_STATIC(synchroThread, &buildSynchroThread, &destroySynchroThread);
P2P_STATIC(console, &buildConsole, &destroyConsole);

}  // namespace p2ptoolkit
