#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ilogger.h"
#include "app/iwebnotify.h"
#include "app/rpcnotify.h"
#include "app/statenotify.h"

namespace korvelconnect {
namespace {

// A main-dialog stand-in implementing every pure interface, as the dialog does.
class RecordingDialog : public IWebNotify,
                        public ILogger,
                        public IRpcExitKorvelConnectNotify,
                        public IRpcDisconnectKorvelConnectNotify,
                        public IRpcAliveKorvelConnectNotify,
                        public IRpcOpenConfiguratorKorvelConnectNotify,
                        public IRpcSslStatusKorvelConnectNotify {
public:
    explicit RecordingDialog(std::vector<std::string>* calls) : m_calls(calls) {}
    ~RecordingDialog() override { m_calls->push_back("destroyed"); }

    void connectToggle() override { m_calls->push_back("connectToggle"); }
    void showToggle() override { m_calls->push_back("showToggle"); }
    bool log(const std::string& line) override {
        m_calls->push_back(line);
        return true;
    }
    void OnKorvelConnectExit() override { m_calls->push_back("exit"); }
    void OnKorvelConnectDisconnect() override { m_calls->push_back("disconnect"); }
    bool onAlive() override { return true; }
    void onOpenConfigurator() override { m_calls->push_back("configurator"); }
    void onSslStatus(const std::string& event, bool force) override {
        m_calls->push_back(event + (force ? " forced" : ""));
    }

private:
    std::vector<std::string>* m_calls;
};

// Each caller may end up owning the dialog through its own interface: deleting
// through any of them must run the whole destructor (ASan checks the address).
TEST(NotifyInterfacesTest, DialogCanBeDeletedThroughEveryInterface) {
    using Deleter = void (*)(RecordingDialog*);
    const Deleter deleters[] = {
        [](RecordingDialog* d) { delete static_cast<IWebNotify*>(d); },
        [](RecordingDialog* d) { delete static_cast<ILogger*>(d); },
        [](RecordingDialog* d) { delete static_cast<IRpcExitKorvelConnectNotify*>(d); },
        [](RecordingDialog* d) { delete static_cast<IRpcDisconnectKorvelConnectNotify*>(d); },
        [](RecordingDialog* d) { delete static_cast<IRpcAliveKorvelConnectNotify*>(d); },
        [](RecordingDialog* d) { delete static_cast<IRpcOpenConfiguratorKorvelConnectNotify*>(d); },
        [](RecordingDialog* d) { delete static_cast<IRpcSslStatusKorvelConnectNotify*>(d); },
    };
    for (Deleter del : deleters) {
        std::vector<std::string> calls;
        del(new RecordingDialog(&calls));
        EXPECT_EQ(calls, std::vector<std::string>{"destroyed"});
    }
}

}  // namespace
}  // namespace korvelconnect
