#include "toolkit/libs/transports/securityprovider.h"

#include <dlfcn.h>

#include <cstdio>

#include "toolkit/libs/base/statics.h"

namespace p2ptoolkit {

// Referenced by the TLS IO layer, so that every program using it links the loader.
extern const int p2pSecurityProviderLinked;
constinit const int p2pSecurityProviderLinked = 1;

// No security provider library exists on this platform.
const char* const kSecurityLibrary = nullptr;
const char* const kSecurityProcedure = "InitSecurityInterfaceA";

SecurityProvider::~SecurityProvider() { unload(); }

bool SecurityProvider::load(const char* library, const char* procedure) noexcept {
    if (m_module || !library) return false;
    void* module = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        ::dlerror();  // the reason is not kept: a missing provider is no error
        return false;
    }
    m_module = module;
    m_name = String::copy(library);
    if (!procedure) return false;
    void* symbol = ::dlsym(module, procedure);
    if (!symbol) {
        ::dlerror();
        return false;
    }
    auto init = reinterpret_cast<InitProcedure>(symbol);
    m_interface = init();
    return m_interface != nullptr;
}

void SecurityProvider::unload() noexcept {
    if (!m_module) return;
    void* module = m_module;
    m_module = nullptr;
    m_interface = nullptr;
    if (::dlclose(module) != 0) {
        const char* reason = ::dlerror();
        std::fprintf(stdout, "cannot release %s: %s\n", m_name.c_str(), reason ? reason : "unknown error");
        std::fflush(stdout);
    }
}

namespace {

SecurityProvider* g_provider = nullptr;

}  // namespace

void loadSecurityInterface() noexcept {
    if (!g_provider) g_provider = new (std::nothrow) SecurityProvider;
    if (g_provider) g_provider->load(kSecurityLibrary, kSecurityProcedure);
}

void unloadSecurityInterface() noexcept {
    SecurityProvider* provider = g_provider;
    g_provider = nullptr;
    delete provider;
}

void* securityModule() noexcept { return g_provider ? g_provider->module() : nullptr; }
void* securityInterface() noexcept { return g_provider ? g_provider->interfaceTable() : nullptr; }

P2P_STATIC(securityProvider, &loadSecurityInterface, &unloadSecurityInterface);

}  // namespace p2ptoolkit
