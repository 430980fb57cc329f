// The status listener of a test: UDP on 127.0.0.1 at a port the OS picks;
// every datagram received is one line.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace p2ptoolkit::test {

class UdpListener {
public:
    UdpListener();
    ~UdpListener();
    UdpListener(const UdpListener&) = delete;
    UdpListener& operator=(const UdpListener&) = delete;

    uint16_t port() const { return m_port; }
    std::vector<std::string> lines() const;
    // Waits until `done(lines)` holds, at most `milliseconds`; returns it.
    bool waitUntil(const std::function<bool(const std::vector<std::string>&)>& done, int milliseconds = 60000) const;
    // Waits for `count` lines equal to `line`.
    bool waitFor(const std::string& line, int milliseconds = 60000, size_t count = 1) const;

private:
    void receive();

    int m_socket = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<std::string> m_lines;
    std::thread m_thread;
};

size_t countOf(const std::vector<std::string>& lines, const std::string& line);

}  // namespace p2ptoolkit::test
