#include "app/ui/korvelconnectapp.h"

#include "app/configuration.h"
#include "app/ui/korvelconnectdlg.h"
#include "app/ui/uiresources.h"

namespace korvelconnect {

using namespace p2ptoolkit::platform;

KorvelConnectApp::KorvelConnectApp() : CWinApp(nullptr) {}

KorvelConnectApp::~KorvelConnectApp() {
    // Normally gone in ExitInstance.
    delete m_pMainDlg;
    m_pMainDlg = nullptr;
}

int KorvelConnectApp::main(int argc, char** argv) {
    readCommandLine(argc, argv);
    if (launchEnds()) {
        Configuration::destroy();
        return 0;
    }
    return AfxWinMain(argc, argv);
}

void KorvelConnectApp::readCommandLine(int argc, char** argv) {
    if (m_commandLineRead) {
        return;
    }
    m_modulePath = argc > 0 && argv != nullptr && argv[0] != nullptr ? argv[0] : "";
    m_lpCmdLine = argv != nullptr ? commandArguments(argc, argv) : std::string();
    applyArguments(m_lpCmdLine);
    if (argv != nullptr) {
        hidePasswordArgument(argc, argv);
    }
}

void KorvelConnectApp::applyArguments(const std::string& text) {
    m_launch = applyCommandLine(text, Configuration::instance());
    m_commandLineRead = true;
}

bool KorvelConnectApp::launchEnds() {
    if (m_launchCallMade) {
        return false;
    }
    m_launchCallMade = true;
    return KorvelConnectDlg::launchControlCall(m_launch.commandMode);
}

BOOL KorvelConnectApp::InitInstance() {
    Configuration::instance();
    if (!m_commandLineRead) {
        applyArguments(getCommandArguments());
    }
    if (launchEnds()) {
        return FALSE;  // ExitInstance, exit code 0
    }

    if (m_pMainDlg == nullptr) {
        registerUiResources();
        m_pMainDlg = new KorvelConnectDlg(m_launch.file, m_launch.login, m_launch.password, m_launch.commandMode);
        m_pMainWnd = m_pMainDlg;
        m_pMainDlg->Create(IDD_KORVELCONNECT, nullptr);
    }
    m_pMainDlg->ShowWindow(SW_HIDE);
    m_pMainDlg->UpdateWindow();
    return TRUE;
}

int KorvelConnectApp::ExitInstance() {
    // The dialog goes first: its clean-up still reads Configuration when a
    // browser panel is left (the log-off setting, the logger address).
    if (m_pMainDlg != nullptr) {
        m_pMainDlg->DestroyWindow();
        m_pMainWnd = nullptr;
        delete m_pMainDlg;
        m_pMainDlg = nullptr;
    }
    Configuration::destroy();
    return CWinApp::ExitInstance();
}

}  // namespace korvelconnect
