#include "platform/winapp.h"

#include "platform/desktop.h"
#include "platform/messagequeue.h"
#include "platform/wnd.h"

namespace p2ptoolkit::platform {

namespace {
CWinApp* g_app = nullptr;
// Log-off requests get this long to end after the loop.
constexpr uint32_t kBackgroundGraceMs = 12000;
}  // namespace

CWinApp::CWinApp(const char* appName) {
    if (appName != nullptr) {
        m_pszAppName = appName;
    }
    g_app = this;
}

CWinApp::~CWinApp() {
    if (g_app == this) {
        g_app = nullptr;
    }
}

CWinApp* AfxGetApp() { return g_app; }

int CWinApp::Run() {
    MessageQueue::instance().setQuitHandler([this](int code) {
        m_exitCode = code;
        desktop().quitLoop();
    });
    desktop().runLoop();
    MessageQueue::instance().setQuitHandler(nullptr);
    const int result = ExitInstance();
    desktop().finishBackgroundWork(kBackgroundGraceMs);
    return result;
}

std::string joinCommandLine(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            line += ' ';
        }
        line += argv[i];
    }
    return line;
}

int AfxRunApp(int argc, char** argv) {
    CWinApp* app = AfxGetApp();
    if (app == nullptr) {
        return 1;
    }
    app->m_modulePath = argc > 0 && argv != nullptr && argv[0] != nullptr ? argv[0] : "";
    app->m_lpCmdLine = argv != nullptr ? joinCommandLine(argc, argv) : std::string();
    if (!app->InitInstance()) {
        const int result = app->ExitInstance();
        desktop().finishBackgroundWork(kBackgroundGraceMs);
        return result;
    }
    return app->Run();
}

}  // namespace p2ptoolkit::platform
