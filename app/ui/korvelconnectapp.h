// KorvelConnectApp: the application object. It reads the command line into
// Configuration, makes the launch's one control call (a one-shot command or
// the single-instance check) before any window exists, and otherwise
// creates the hidden main dialog, in which the program lives until it quits.
#pragma once

#include <string>

#include "app/commandline.h"
#include "platform/winapp.h"

namespace korvelconnect {

class KorvelConnectDlg;

class KorvelConnectApp : public p2ptoolkit::platform::CWinApp {
public:
    KorvelConnectApp();
    ~KorvelConnectApp() override;

    // The program: readCommandLine and the launch's control call without a
    // display, then the desktop, InitInstance, the loop and ExitInstance.
    // Returns the exit code.
    int main(int argc, char** argv);

    // Reads the arguments into Configuration (once) and blanks the value of
    // a "--password=" argument in `argv`.
    void readCommandLine(int argc, char** argv);
    // The one control call of the launch (once). True when the launch ends
    // here with exit code 0.
    bool launchEnds();

    // Reads the command line when that was not done, makes the launch's
    // control call when that was not made (FALSE when the launch ends
    // there), then creates the hidden main dialog. The dialog's start-up
    // runs inside.
    p2ptoolkit::platform::BOOL InitInstance() override;
    // Deletes the main dialog (its clean-up runs), then Configuration.
    int ExitInstance() override;

    // The argument text: the arguments after the program's path.
    std::string getCommandArguments() const { return m_lpCmdLine; }
    const LaunchOptions& launchOptions() const { return m_launch; }
    KorvelConnectDlg* mainDialog() const { return m_pMainDlg; }

private:
    void applyArguments(const std::string& text);

    KorvelConnectDlg* m_pMainDlg = nullptr;
    LaunchOptions m_launch;
    bool m_commandLineRead = false;
    bool m_launchCallMade = false;
};

}  // namespace korvelconnect
