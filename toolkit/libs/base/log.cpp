#include "toolkit/libs/base/log.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "toolkit/libs/base/console.h"

namespace p2ptoolkit {

// Defined with the toolkit's static objects (statics.cpp): a program that
// logs also builds the console and the thread registries at start-up.
extern const int p2pStaticsLinked;

namespace {
[[gnu::used]] const int* const g_linkStatics = &p2pStaticsLinked;

// The console in use, and how many log calls are inside it. All of this is
// constant-initialised and has no destructor, so the console that the statics
// install (before any dynamic initialiser) is neither reset nor released behind
// their back. Replacing the
// console clears the pointer, moves new calls to the other counter, and waits
// for the calls counted before to leave, so no call reaches a console that is
// being destroyed, however busy the other threads are.
constinit std::atomic<Console*> g_console{nullptr};
constinit std::atomic<uint32_t> g_phase{0};
constinit std::atomic<int> g_inside[2] = {};
constinit std::mutex g_owner;
// Holds one reference to the installed console.
constinit Console* g_owned = nullptr;

struct Inside {
    Inside() noexcept : phase(g_phase.load(std::memory_order_seq_cst) & 1u) {
        g_inside[phase].fetch_add(1, std::memory_order_seq_cst);
    }
    ~Inside() { g_inside[phase].fetch_sub(1, std::memory_order_seq_cst); }
    uint32_t phase;
};
}  // namespace

const char* logLevelLabel(int level) noexcept {
    static const char* const labels[] = {"TRACE", "DEBUG", "ERROR", "ASSERT"};
    return level >= kLogTrace && level <= kLogAssert ? labels[level] : "ERROR";
}

String logEscape(const String& text) {
    uint32_t i = 0;
    const uint32_t n = text.length();
    auto isControl = [](unsigned char c) { return c < 0x20 || c == 0x7F; };
    while (i < n && !isControl(static_cast<unsigned char>(text[i]))) ++i;
    if (i == n) return text;
    String out;
    out.append(text.data(), i);
    static const char kHex[] = "0123456789ABCDEF";
    for (; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!isControl(c)) {
            out += static_cast<char>(c);
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            const char escape[4] = {'\\', 'x', kHex[c >> 4], kHex[c & 0xF]};
            out.append(escape, 4);
        }
    }
    return out;
}

void log(int level, const String& category, const String& method, const String& message) noexcept {
    Inside inside;
    Console* console = g_console.load(std::memory_order_seq_cst);
    if (!console) return;
    try {
        console->log(level, category, method, message);
    } catch (...) {
    }
}

void log(int level, const String& category, const String& method, const char* message) noexcept {
    Inside inside;
    if (!g_console.load(std::memory_order_seq_cst)) return;
    log(level, category, method, String(message));
}

void installConsole(const gc::Ptr<Console>& console) noexcept {
    std::lock_guard<std::mutex> lock(g_owner);
    g_console.store(nullptr, std::memory_order_seq_cst);
    uint32_t old_phase = g_phase.fetch_add(1, std::memory_order_seq_cst) & 1u;
    while (g_inside[old_phase].load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
    Console* old = g_owned;
    g_owned = console.get();
    if (g_owned) g_owned->addRef();
    g_console.store(g_owned, std::memory_order_seq_cst);
    if (old && old->releaseRef() == 0) old->destroy();
}

gc::Ptr<Console> currentConsole() noexcept {
    std::lock_guard<std::mutex> lock(g_owner);
    return gc::Ptr<Console>(g_owned);
}

}  // namespace p2ptoolkit
