// The resolution behind the desktop module's stubs (lazysymbols.cmake): the
// first call of any of them loads the browser module and fills every slot.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/modules/moduleloader.h"

#define P2P_HIDDEN __attribute__((visibility("hidden")))

extern "C" {
P2P_HIDDEN extern void* p2p_lazy_slots[];
P2P_HIDDEN extern const char* const p2p_lazy_names[];
P2P_HIDDEN extern const unsigned p2p_lazy_count;
P2P_HIDDEN void* p2p_lazy_resolve(unsigned index);
}

namespace {

[[noreturn]] void cannotLoad(const std::string& why) {
    std::fprintf(stderr, "korvelconnect: the browser module cannot be loaded: %s\n", why.c_str());
    std::abort();
}

}  // namespace

void* p2p_lazy_resolve(unsigned index) {
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        std::string error;
        void* module = p2ptoolkit::platform::openModule("gtkwebbrowser.so", error);
        if (module == nullptr) {
            cannotLoad(error);
        }
        for (unsigned i = 0; i < p2p_lazy_count; ++i) {
            void* address = ::dlsym(module, p2p_lazy_names[i]);
            if (address == nullptr) {
                cannotLoad(std::string(p2p_lazy_names[i]) + " is missing");
            }
            __atomic_store_n(&p2p_lazy_slots[i], address, __ATOMIC_RELEASE);
        }
    });
    return __atomic_load_n(&p2p_lazy_slots[index], __ATOMIC_ACQUIRE);
}
