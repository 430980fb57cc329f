#include "platform/modules/moduleloader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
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
        // dlerror mostly begins with the file it tried; the error always does.
        const char* reason = ::dlerror();
        error = reason != nullptr ? reason : "cannot be loaded";
        if (error.rfind(path + ": ", 0) != 0) error = path + ": " + error;
    }
    return handle;
}

void* moduleEntry(const char* what, const std::string& name, const char* entry) {
    std::string error;
    void* module = openModule(name, error);
    void* function = module != nullptr ? ::dlsym(module, entry) : nullptr;
    if (module != nullptr && function == nullptr) {
        error = joinPath(moduleFolder(), name) + ": it has no entry " + entry;
    }
    if (function == nullptr) {
        std::fprintf(stderr, "korvelconnect: %s cannot be loaded: %s\n", what, error.c_str());
    }
    return function;
}

}  // namespace p2ptoolkit::platform
