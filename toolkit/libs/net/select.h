// Readiness waits on one socket.
#pragma once

#include <poll.h>

#include <cstdint>

namespace p2ptoolkit {

class Socket;

// The conditions to wait for; a wait overwrites each requested one with
// whether it holds.
struct SelectFlags {
    bool read = false;
    bool write = false;
    bool except = false;
};

class ISelector1 {
public:
    virtual void prepare(const SelectFlags& flags) = 0;
    // -1 on failure (errno set), 0 when the time ran out, else the number of
    // requested conditions that hold. 0xFFFFFFFF waits without limit.
    virtual int wait(const SelectFlags& flags, uint32_t timeoutMs) = 0;
    virtual void result(SelectFlags& flags) = 0;
    virtual ~ISelector1() = default;
};

// The selector of one socket: the mechanism that the configuration names.
class Selector1 : public ISelector1 {
public:
    // Throws Exception when the configuration is not "select".
    explicit Selector1(const Socket& socket);
    ~Selector1() override;
    Selector1(const Selector1&) = delete;
    Selector1& operator=(const Selector1&) = delete;

    void prepare(const SelectFlags& flags) override;
    int wait(const SelectFlags& flags, uint32_t timeoutMs) override;
    void result(SelectFlags& flags) override;

    // The descriptor that the last prepare took from the socket.
    int preparedHandle() const noexcept;

private:
    ISelector1* m_impl;
};

}  // namespace p2ptoolkit

// The select() mechanism for one socket, built on poll(): no limit on the
// descriptor's number. Read holds as select() has it: data, end of stream or
// an error; write: room or an error; except: urgent data.
class Select1 : public p2ptoolkit::ISelector1 {
public:
    explicit Select1(const p2ptoolkit::Socket& socket) noexcept;
    void prepare(const p2ptoolkit::SelectFlags& flags) override;
    int wait(const p2ptoolkit::SelectFlags& flags, uint32_t timeoutMs) override;
    void result(p2ptoolkit::SelectFlags& flags) override;
    int handle() const noexcept { return m_poll.fd; }

private:
    const p2ptoolkit::Socket& m_socket;
    pollfd m_poll;
    p2ptoolkit::SelectFlags m_requested;
};
