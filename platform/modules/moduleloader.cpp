#include "platform/modules/moduleloader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <mutex>

#include "toolkit/libs/base/path.h"

namespace p2ptoolkit::platform {

#ifndef P2P_MODULE_DIR
#define P2P_MODULE_DIR "../lib/korvelconnect"
#endif

std::string moduleFolder() {
    std::string program;
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0) {
        program.assign(buffer, static_cast<size_t>(n));
    }
    return joinPath(folderOf(program), P2P_MODULE_DIR);
}

void* openModule(const std::string& name, std::string& error) {
    // dlerror's text belongs to the calling thread until its next dl call.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    const std::string path = joinPath(moduleFolder(), name);
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        error = reason != nullptr ? reason : path + ": cannot be loaded";
    }
    return handle;
}

}  // namespace p2ptoolkit::platform
