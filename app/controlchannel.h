// The local control channel: the five control methods the running instance
// serves on 127.0.0.1 port 9192, path "/rpc", from a thread of their own, and
// the calls a new launch makes to a running instance.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "app/rpcnotify.h"
#include "toolkit/libs/base/gcobject.h"
#include "toolkit/libs/base/mutex.h"
#include "toolkit/libs/base/thread.h"
#include "toolkit/libs/xmlrpc/servermethod.h"

namespace p2ptoolkit::xmlrpc {
class Server;
}

namespace p2ptoolkit {

// "ExitKorvelConnect": posts the quit and answers no value.
class RpcExitKorvelConnect : public gc::ObjectDelete, public xmlrpc::ServerMethod {
public:
    explicit RpcExitKorvelConnect(korvelconnect::IRpcExitKorvelConnectNotify* notify);
    xmlrpc::Value execute(const xmlrpc::Value& params) override;
    const char* className() const override { return "RpcExitKorvelConnect"; }

private:
    korvelconnect::IRpcExitKorvelConnectNotify* m_notify;
};

// "DisconnectKorvelConnect": posts the disconnection and answers no value.
class RpcDisconnectKorvelConnect : public gc::ObjectDelete, public xmlrpc::ServerMethod {
public:
    explicit RpcDisconnectKorvelConnect(korvelconnect::IRpcDisconnectKorvelConnectNotify* notify);
    xmlrpc::Value execute(const xmlrpc::Value& params) override;
    const char* className() const override { return "RpcDisconnectKorvelConnect"; }

private:
    korvelconnect::IRpcDisconnectKorvelConnectNotify* m_notify;
};

// "OpenConfiguratorKorvelConnect": posts the opening of the settings dialog
// and answers no value.
class RpcOpenConfiguratorKorvelConnect : public gc::ObjectDelete, public xmlrpc::ServerMethod {
public:
    explicit RpcOpenConfiguratorKorvelConnect(korvelconnect::IRpcOpenConfiguratorKorvelConnectNotify* notify);
    xmlrpc::Value execute(const xmlrpc::Value& params) override;
    const char* className() const override { return "RpcOpenConfiguratorKorvelConnect"; }

private:
    korvelconnect::IRpcOpenConfiguratorKorvelConnectNotify* m_notify;
};

// "AliveKorvelConnect": answers whether the instance is alive.
class RpcAliveKorvelConnect : public gc::ObjectDelete, public xmlrpc::ServerMethod {
public:
    explicit RpcAliveKorvelConnect(korvelconnect::IRpcAliveKorvelConnectNotify* notify);
    xmlrpc::Value execute(const xmlrpc::Value& params) override;
    const char* className() const override { return "RpcAliveKorvelConnect"; }

private:
    korvelconnect::IRpcAliveKorvelConnectNotify* m_notify;
};

// "NotifySslStatus" (string event, optional boolean force): applies the
// event and answers true. Parameters of the wrong kind raise EBadType, which
// the connection answers with nothing.
class RpcSslStatusKorvelConnect : public gc::ObjectDelete, public xmlrpc::ServerMethod {
public:
    explicit RpcSslStatusKorvelConnect(korvelconnect::IRpcSslStatusKorvelConnectNotify* notify);
    xmlrpc::Value execute(const xmlrpc::Value& params) override;
    const char* className() const override { return "RpcSslStatusKorvelConnect"; }

private:
    korvelconnect::IRpcSslStatusKorvelConnectNotify* m_notify;
};

}  // namespace p2ptoolkit

namespace korvelconnect {

// The main dialog's interfaces that the control methods forward to.
struct ControlTargets {
    IRpcExitKorvelConnectNotify* exit = nullptr;
    IRpcDisconnectKorvelConnectNotify* disconnect = nullptr;
    IRpcOpenConfiguratorKorvelConnectNotify* openConfigurator = nullptr;
    IRpcAliveKorvelConnectNotify* alive = nullptr;
    IRpcSslStatusKorvelConnectNotify* sslStatus = nullptr;
};

// The RPC server thread: serves the control methods in slices of 5000 ms,
// testing the owner's stop flag under the owner's lock before each slice.
class RpcServerThread : public p2ptoolkit::Thread {
public:
    static constexpr uint16_t kPort = 9192;
    static constexpr uint32_t kSliceMs = 5000;
    // The callers are local and their requests small: the whole request is
    // in within this time or the connection is closed.
    static constexpr uint32_t kRequestDeadlineMs = 3000;
    // Room in the listen queue for every local caller that waits its turn,
    // so that a crowd of connections does not keep new ones from connecting.
    static constexpr int kBacklog = 1024;

    RpcServerThread(const ControlTargets& targets, p2ptoolkit::IMutex& lock, const bool& stopFlag,
                    uint16_t port = kPort);
    ~RpcServerThread() override;

    // Starts serving; false when the thread could not be started.
    bool start();
    // For the owner, once it has set the stop flag under its lock: wakes the
    // server (its listener is shut down) and waits for the thread to end.
    // False when it did not end in time: it is then left to the process exit.
    bool stop(uint32_t timeoutMs = 30000);

    // Whether the listener is open, and the port it is bound to (the one the
    // system picked when the port given was 0); for tests and diagnostics.
    bool isListening() const noexcept { return m_listening.load(); }
    uint16_t boundPort() const noexcept { return m_boundPort.load(); }
    // How many times the thread has tried to listen and failed or succeeded
    // (one try, then one a work slice while the port is held elsewhere); for
    // tests and diagnostics.
    uint32_t listenAttempts() const noexcept { return m_listenAttempts.load(); }

    void main() override;

private:
    bool stopRequested();
    bool listen(p2ptoolkit::xmlrpc::Server& server, bool reportFailure);

    ControlTargets m_targets;
    p2ptoolkit::IMutex& m_ownerLock;
    const bool& m_stopFlag;
    uint16_t m_port;
    std::mutex m_serverLock;  // guards m_server for stop()
    p2ptoolkit::xmlrpc::Server* m_server = nullptr;
    std::atomic<bool> m_woken{false};
    std::atomic<bool> m_listening{false};
    std::atomic<uint16_t> m_boundPort{0};
    std::atomic<uint32_t> m_listenAttempts{0};
};

// Where a new launch's call goes: the two ports, tried in order, and the
// monotonic milliseconds (p2ptoolkit::monotonicMs) by which the call over
// both ends; 0: kLaunchCallBudgetMs from the start of the call.
struct ControlPorts {
    uint16_t first = 9192;
    uint16_t second = 9193;
    int64_t deadline = 0;
};

// The calls of a new launch to a running instance. Each returns whether an
// instance answered (with anything but a fault; for the alive call, with true).
// Each call is bounded as a whole (connect, request, the whole answer) by its
// time limit, and both ports together by the deadline of `ports`, whatever
// the programs on them do.
inline constexpr uint32_t kLaunchCallBudgetMs = 8000;
bool callExitKorvelConnect(const ControlPorts& ports = ControlPorts());
bool callDisconnectKorvelConnect(const ControlPorts& ports = ControlPorts());
bool callOpenConfiguratorKorvelConnect(const ControlPorts& ports = ControlPorts());
bool callNotifySslStatus(const ControlPorts& ports = ControlPorts());
bool callAliveKorvelConnect(const ControlPorts& ports = ControlPorts());

}  // namespace korvelconnect
