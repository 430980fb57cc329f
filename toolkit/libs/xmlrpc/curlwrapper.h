// DownloadManager: one libcurl easy handle, used to percent-encode text for
// URLs. No transfer is made with it.
#pragma once

#include <curl/curl.h>

#include "toolkit/libs/base/exception.h"
#include "toolkit/libs/base/string.h"

namespace p2ptoolkit {

P2P_DECLARE_EXCEPTION(ECurl, Exception);

// libcurl's process-wide state. curlGlobalInit() is to run before every other
// static object of the process is built (curl_global_init with
// CURL_GLOBAL_ALL), curlGlobalCleanup() after every other static clean-up.
// A second curlGlobalInit() without a clean-up in between does nothing.
// Returns false, and logs, when libcurl cannot be set up.
bool curlGlobalInit() noexcept;
void curlGlobalCleanup() noexcept;

// Used by one thread at a time.
class DownloadManager {
public:
    // Raises ECurl when no easy handle can be made.
    DownloadManager();
    ~DownloadManager();

    DownloadManager(const DownloadManager&) = delete;
    DownloadManager& operator=(const DownloadManager&) = delete;

    // RFC 3986 percent-encoding of every byte of the text, NUL included:
    // A-Z, a-z, 0-9 and "-._~" stay as they are, every other byte becomes "%"
    // and two upper-case hexadecimal digits. An empty text gives an empty
    // text; so does a failure of libcurl (out of memory).
    String escape(const String& text);

private:
    CURL* handle;
    char errorBuffer[CURL_ERROR_SIZE];
};

}  // namespace p2ptoolkit
