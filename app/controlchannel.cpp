#include "app/controlchannel.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "toolkit/libs/base/deadline.h"
#include "toolkit/libs/base/exception.h"
#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/stringaddition.h"
#include "toolkit/libs/xmlrpc/client.h"
#include "toolkit/libs/xmlrpc/server.h"

namespace p2ptoolkit {

using xmlrpc::Value;

RpcExitKorvelConnect::RpcExitKorvelConnect(korvelconnect::IRpcExitKorvelConnectNotify* notify)
    : xmlrpc::ServerMethod("ExitKorvelConnect"), m_notify(notify) {}

Value RpcExitKorvelConnect::execute(const Value&) {
    m_notify->OnKorvelConnectExit();
    // Answering with no value still counts as success for the caller, because callPorts without
    // wantTrue accepts any answer that is not a fault.
    return Value::invalid;
}

RpcDisconnectKorvelConnect::RpcDisconnectKorvelConnect(korvelconnect::IRpcDisconnectKorvelConnectNotify* notify)
    : xmlrpc::ServerMethod("DisconnectKorvelConnect"), m_notify(notify) {}

Value RpcDisconnectKorvelConnect::execute(const Value&) {
    m_notify->OnKorvelConnectDisconnect();
    return Value::invalid;
}

RpcOpenConfiguratorKorvelConnect::RpcOpenConfiguratorKorvelConnect(
    korvelconnect::IRpcOpenConfiguratorKorvelConnectNotify* notify)
    : xmlrpc::ServerMethod("OpenConfiguratorKorvelConnect"), m_notify(notify) {}

Value RpcOpenConfiguratorKorvelConnect::execute(const Value&) {
    m_notify->onOpenConfigurator();
    return Value::invalid;
}

RpcAliveKorvelConnect::RpcAliveKorvelConnect(korvelconnect::IRpcAliveKorvelConnectNotify* notify)
    : xmlrpc::ServerMethod("AliveKorvelConnect"), m_notify(notify) {}

// The boolean from onAlive is the answer, and callAliveKorvelConnect counts only true.
Value RpcAliveKorvelConnect::execute(const Value&) { return Value(m_notify->onAlive()); }

RpcSslStatusKorvelConnect::RpcSslStatusKorvelConnect(korvelconnect::IRpcSslStatusKorvelConnectNotify* notify)
    : xmlrpc::ServerMethod("NotifySslStatus"), m_notify(notify) {}

Value RpcSslStatusKorvelConnect::execute(const Value& params) {
    // Read both parameters before acting, so that a bad one changes nothing.
    String event = params.get(0).asString();
    // A call with one parameter gets force false.
    bool force = params.size() > 1 ? params.get(1).asBoolean() : false;
    m_notify->onSslStatus(event.toStdString(), force);
    return Value(true);
}

}  // namespace p2ptoolkit

namespace korvelconnect {

using p2ptoolkit::String;
using p2ptoolkit::xmlrpc::Value;

RpcServerThread::RpcServerThread(const ControlTargets& targets, p2ptoolkit::IMutex& lock, const bool& stopFlag,
                                 uint16_t port)
    : p2ptoolkit::Thread("rpc-server"), m_targets(targets), m_ownerLock(lock), m_stopFlag(stopFlag), m_port(port) {}

RpcServerThread::~RpcServerThread() = default;

bool RpcServerThread::start() {
    try {
        // Exceptions from run() are logged and give false; otherwise true means the thread is
        // running or has already finished.
        run();
    } catch (const p2ptoolkit::Exception& e) {
        P2P_LOG_CAUGHT(e);
        return false;
    }
    return isRunning() || isFinished();
}

bool RpcServerThread::stop(uint32_t timeoutMs) {
    // m_woken is set before the interrupt so that a server published after this point is
    // interrupted by publish() and the loop stops even before the owner's flag is seen.
    m_woken = true;
    {
        std::lock_guard<std::mutex> hold(m_serverLock);
        if (m_server) m_server->interrupt();
    }
    // Wakes the waitSignal of the retry loop, which would otherwise sleep out its slice.
    signal();
    if (join(timeoutMs)) return true;
    std::fprintf(stderr, "korvelconnect: the control channel thread did not end within %u ms\n", timeoutMs);
    return false;
}

bool RpcServerThread::stopRequested() {
    // The owner writes the flag under this same lock, so it is read under it too.
    m_ownerLock.lock();
    bool stop = m_stopFlag;
    m_ownerLock.unlock();
    return stop || m_woken.load();
}

bool RpcServerThread::listen(p2ptoolkit::xmlrpc::Server& server, bool reportFailure) {
    String address = String("127.0.0.1:") + String::fromUInt(m_port);
    // A try counts once it is over, before its outcome shows.
    try {
        server.listen(address, 0, kBacklog);
        // With port 0 the system picks the port, and this records which one it is.
        m_boundPort = static_cast<uint16_t>(server.localAddress().port().toInt());
        ++m_listenAttempts;
        m_listening = true;
        return true;
    } catch (const p2ptoolkit::Exception& e) {
        ++m_listenAttempts;
        P2P_LOG_CAUGHT(e);
        // Only the first try reports a failure; retries fail quietly, and main() reports the one
        // that succeeds.
        if (reportFailure) {
            String text = e.toString();
            std::fprintf(stderr, "korvelconnect: cannot listen on %s for control calls (%s); trying again every %u s\n",
                         address.c_str(), text.c_str(), kSliceMs / 1000);
        }
        return false;
    }
}

void RpcServerThread::main() {
    // The methods are declared before the server: they outlive it, and with
    // it every connection thread that may still call them.
    p2ptoolkit::RpcExitKorvelConnect exitMethod(m_targets.exit);
    p2ptoolkit::RpcDisconnectKorvelConnect disconnectMethod(m_targets.disconnect);
    p2ptoolkit::RpcOpenConfiguratorKorvelConnect openConfiguratorMethod(m_targets.openConfigurator);
    p2ptoolkit::RpcAliveKorvelConnect aliveMethod(m_targets.alive);
    p2ptoolkit::RpcSslStatusKorvelConnect sslStatusMethod(m_targets.sslStatus);
    {
        p2ptoolkit::xmlrpc::Server server;
        p2ptoolkit::xmlrpc::ServerLimits limits;
        limits.requestDeadlineMs = kRequestDeadlineMs;
        server.setLimits(limits);
        server.addMethod(&exitMethod);
        server.addMethod(&disconnectMethod);
        server.addMethod(&openConfiguratorMethod);
        server.addMethod(&aliveMethod);
        server.addMethod(&sslStatusMethod);
        // stop() may interrupt the server only while no listen() is in
        // progress: the server is published between listens.
        auto publish = [&](bool visible) {
            std::lock_guard<std::mutex> hold(m_serverLock);
            m_server = visible ? &server : nullptr;
            if (visible && m_woken) server.interrupt();
        };
        bool listening = listen(server, true);
        publish(true);
        // Each pass either works one slice or, while not listening, waits one slice and tries the
        // port again.
        while (!stopRequested()) {
            if (!listening) {
                // The port is held by another program: no spinning; look
                // again at the pace of a work slice.
                waitSignal(kSliceMs, p2ptoolkit::noMutex);
                // Checked again after the wait so that a stop during the wait does not start
                // another listen.
                if (stopRequested()) break;
                // Hidden during listen(), because stop() must not interrupt the server while a
                // listen is in progress.
                publish(false);
                listening = listen(server, false);
                publish(true);
                if (listening) std::fprintf(stderr, "korvelconnect: control channel listening on port %u\n", m_port);
                continue;
            }
            try {
                server.work(kSliceMs);
            } catch (const p2ptoolkit::Exception& e) {
                // A failure in one slice is logged and the loop goes on, so one bad connection
                // never ends the thread.
                P2P_LOG_CAUGHT(e);
            }
        }
        // Unpublished before close so that stop() cannot reach the server while it closes or after
        // the block destroys it.
        publish(false);
        server.close();
        m_listening = false;
    }
}

namespace {

// One call to port `first`, then `second`; true at the first answer that
// counts (not a fault; for the alive call, the boolean true).
bool callPorts(const ControlPorts& ports, uint32_t timeLimitMs, const char* method, const Value& params,
               bool wantTrue) {
    // Deadline 0 means now plus 8000 ms, shared by both ports: a slow first port leaves less time
    // for the second.
    const int64_t deadline = ports.deadline != 0 ? ports.deadline : p2ptoolkit::deadlineAfter(kLaunchCallBudgetMs);
    for (uint16_t port : {ports.first, ports.second}) {
        // The wait is the smaller of the time left and the per-call limit: for example, 300 ms
        // left with a 1000 ms limit gives 300. With nothing left, the second port is not tried.
        const uint32_t wait = p2ptoolkit::timeLeftAtMost(deadline, timeLimitMs);
        if (wait == 0) break;
        String host = String("127.0.0.1:") + String::fromUInt(port);
        Value result;
        try {
            p2ptoolkit::xmlrpc::Client client(host, "/rpc", 0);
            client.execute(result, wait, method, params);
        } catch (const p2ptoolkit::Exception& e) {
            P2P_LOG_CAUGHT(e);
            // A failure to connect or a broken exchange moves on to the next port.
            continue;
        }
        if (result.isFault()) continue;
        if (!wantTrue) return true;
        try {
            // For the alive call, a false or non-boolean answer does not count, and the second
            // port is tried.
            if (result.type() == p2ptoolkit::xmlrpc::kBoolean && result.asBoolean()) return true;
        } catch (const p2ptoolkit::Exception& e) {
            P2P_LOG_CAUGHT(e);
        }
    }
    return false;
}

}  // namespace

bool callExitKorvelConnect(const ControlPorts& ports) {
    return callPorts(ports, 5000, "ExitKorvelConnect", Value(), false);
}

bool callDisconnectKorvelConnect(const ControlPorts& ports) {
    // Disconnect and alive allow 1000 ms per port; the other calls allow 5000 ms.
    return callPorts(ports, 1000, "DisconnectKorvelConnect", Value(), false);
}

bool callOpenConfiguratorKorvelConnect(const ControlPorts& ports) {
    return callPorts(ports, 5000, "OpenConfiguratorKorvelConnect", Value(), false);
}

bool callNotifySslStatus(const ControlPorts& ports) {
    Value params;
    // The event string and force flag are the two parameters that RpcSslStatusKorvelConnect reads.
    params.get(0) = Value("logSslStatus");
    params.get(1) = Value(true);
    return callPorts(ports, 5000, "NotifySslStatus", params, false);
}

bool callAliveKorvelConnect(const ControlPorts& ports) {
    return callPorts(ports, 1000, "AliveKorvelConnect", Value(), true);
}

}  // namespace korvelconnect
