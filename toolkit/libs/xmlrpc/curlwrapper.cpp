#include "toolkit/libs/xmlrpc/curlwrapper.h"

#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

#include "toolkit/libs/base/log.h"

namespace p2ptoolkit {

namespace {

std::mutex g_globalLock;
bool g_globalReady = false;

struct CurlFree {
    void operator()(char* p) const noexcept { curl_free(p); }
};

}  // namespace

bool curlGlobalInit() noexcept {
    std::lock_guard<std::mutex> guard(g_globalLock);
    if (g_globalReady) return true;
    if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) {
        log(kLogError, "DownloadManager", "curlGlobalInit", "Cannot init CURL library");
        return false;
    }
    g_globalReady = true;
    return true;
}

void curlGlobalCleanup() noexcept {
    std::lock_guard<std::mutex> guard(g_globalLock);
    if (!g_globalReady) return;
    curl_global_cleanup();
    g_globalReady = false;
}

DownloadManager::DownloadManager() : handle(curl_easy_init()) {
    std::memset(errorBuffer, 0, sizeof errorBuffer);
    if (!handle) {
        log(kLogError, "DownloadManager", "downloadFileTo", "Cannot init CURL context");
        P2P_THROW(ECurl);
    }
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
}

DownloadManager::~DownloadManager() { curl_easy_cleanup(handle); }

String DownloadManager::escape(const String& text) {
    // libcurl reads a length of 0 as "up to the NUL": an empty slice must not
    // reach it, or the bytes after the slice would be escaped.
    if (text.isEmpty()) return String();
    if (text.length() > static_cast<uint32_t>(INT_MAX)) return String();
    std::unique_ptr<char, CurlFree> escaped(curl_easy_escape(handle, text.data(), static_cast<int>(text.length())));
    if (!escaped) return String();
    size_t n = std::strlen(escaped.get());
    if (n > UINT32_MAX - 64) return String();
    return String::copy(escaped.get(), static_cast<uint32_t>(n));
}

}  // namespace p2ptoolkit
