#include "platform/httpget.h"

#include <curl/curl.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace p2ptoolkit::platform {

namespace {

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

void initCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

}  // namespace

HttpGetResult httpGet(const std::string& url, const HttpGetOptions& options) {
    HttpGetResult result;
    initCurl();
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        result.error = "curl_easy_init failed";
        return result;
    }
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    if (!options.userAgent.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERAGENT, options.userAgent.c_str());
    }
    if (!options.proxy.empty()) {
        curl_easy_setopt(curl, CURLOPT_PROXY, options.proxy.c_str());
    }
    if (!options.cookieHeader.empty()) {
        curl_easy_setopt(curl, CURLOPT_COOKIE, options.cookieHeader.c_str());
    }
    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK) {
        result.transferred = true;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    } else {
        result.error = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
    }
    curl_easy_cleanup(curl);
    return result;
}

BackgroundTasks& BackgroundTasks::instance() {
    static BackgroundTasks* tasks = new BackgroundTasks();  // outlives detached threads
    return *tasks;
}

void BackgroundTasks::start(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_running;
    }
    std::thread([this, task = std::move(task)] {
        try {
            task();
        } catch (...) {
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (--m_running == 0) {
            m_idle.notify_all();
        }
    }).detach();
}

bool BackgroundTasks::waitIdle(uint32_t milliseconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_idle.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_running == 0; });
}

int BackgroundTasks::running() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

}  // namespace p2ptoolkit::platform
