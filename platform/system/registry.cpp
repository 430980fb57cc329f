#include "platform/system/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/system/registryfile.h"

namespace p2ptoolkit::platform {

struct RegistryKey {
    bool root = false;
    std::string path;          // relative to HKEY_CURRENT_USER
    RegistryFile::Key values;  // the key as the file held it when opened
};

RegistryKey registryCurrentUser{true, std::string(), {}};

namespace {

// Larger files are not registry exports of a handful of settings.
constexpr size_t kMaxFileSize = size_t(16) << 20;

// Reads the per-user file; ERROR_SUCCESS or the error to report.
LSTATUS loadFile(RegistryFile& file) {
    std::string path = RegistryFile::currentUserFilePath();
    if (path.empty()) return ERROR_FILE_NOT_FOUND;
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return (errno == ENOENT || errno == ENOTDIR) ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
    // Only a regular file is read: a FIFO or a device there would block or
    // never end.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ERROR_ACCESS_DENIED;
    }
    std::string bytes;
    char buffer[8192];
    LSTATUS status = ERROR_SUCCESS;
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            status = ERROR_ACCESS_DENIED;
            break;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
        if (bytes.size() > kMaxFileSize) {
            status = ERROR_BADDB;
            break;
        }
    }
    ::close(fd);
    if (status != ERROR_SUCCESS) return status;
    return file.parse(bytes) ? ERROR_SUCCESS : ERROR_BADDB;
}

}  // namespace

LSTATUS RegOpenKeyExA(HKEY key, const char* subKey, DWORD, REGSAM access, HKEY* result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (!key) return ERROR_INVALID_HANDLE;
    if (access & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK)) return ERROR_ACCESS_DENIED;
    std::string path = key->path;
    if (subKey && *subKey) {
        if (!path.empty()) path += '\\';
        path += subKey;
    }
    RegistryFile file;
    LSTATUS status = loadFile(file);
    if (status != ERROR_SUCCESS) return status;
    const RegistryFile::Key* found = file.findKey(path);
    if (!found) return ERROR_FILE_NOT_FOUND;
    *result = new RegistryKey{false, path, *found};
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size) {
    if (!key) return ERROR_INVALID_HANDLE;
    if (reserved || (data && !size)) return ERROR_INVALID_PARAMETER;
    const RegistryFile::Key* values = &key->values;
    RegistryFile rootFile;
    if (key->root) {
        // The root is never opened: read what the file holds now.
        LSTATUS status = loadFile(rootFile);
        if (status != ERROR_SUCCESS) return status;
        values = rootFile.findKey("");
        if (!values) return ERROR_FILE_NOT_FOUND;
    }
    const RegistryFile::Value* value = RegistryFile::findValue(*values, name ? name : "");
    if (!value) return ERROR_FILE_NOT_FOUND;
    if (type) *type = value->type;
    if (!value->readable) {
        if (data) return ERROR_INVALID_DATA;
        if (size) *size = 0;
        return ERROR_SUCCESS;
    }
    DWORD needed = static_cast<DWORD>(value->data.size());
    if (data) {
        if (*size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        if (needed) std::memcpy(data, value->data.data(), needed);
    }
    if (size) *size = needed;
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
    if (!key) return ERROR_INVALID_HANDLE;
    if (key->root) return ERROR_SUCCESS;
    delete key;
    return ERROR_SUCCESS;
}

}  // namespace p2ptoolkit::platform
