// How each local control method reaches the main dialog. The operations are
// called on the control channel's connection threads.
#pragma once

#include <string>

namespace korvelconnect {

class IRpcExitKorvelConnectNotify {
public:
    virtual void OnKorvelConnectExit() = 0;
    virtual ~IRpcExitKorvelConnectNotify() = default;
};

class IRpcDisconnectKorvelConnectNotify {
public:
    virtual void OnKorvelConnectDisconnect() = 0;
    virtual ~IRpcDisconnectKorvelConnectNotify() = default;
};

class IRpcAliveKorvelConnectNotify {
public:
    virtual bool onAlive() = 0;
    virtual ~IRpcAliveKorvelConnectNotify() = default;
};

class IRpcOpenConfiguratorKorvelConnectNotify {
public:
    virtual void onOpenConfigurator() = 0;
    virtual ~IRpcOpenConfiguratorKorvelConnectNotify() = default;
};

class IRpcSslStatusKorvelConnectNotify {
public:
    virtual void onSslStatus(const std::string& event, bool force) = 0;
    virtual ~IRpcSslStatusKorvelConnectNotify() = default;
};

}  // namespace korvelconnect
