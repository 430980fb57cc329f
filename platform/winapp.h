// CWinApp: the application object and its user-interface loop.
#pragma once

#include <string>

#include "platform/win32.h"

namespace p2ptoolkit::platform {

class CWnd;

class CWinApp {
public:
    // Registers this object as the application (one per process).
    explicit CWinApp(const char* appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance() { return TRUE; }
    // Returns the exit code of the program.
    virtual int ExitInstance() { return m_exitCode; }
    // Runs the loop until PostQuitMessage, then ExitInstance; returns its result.
    virtual int Run();

    // The main window: a quit request from outside (SIGINT, SIGTERM) sends it
    // WM_CLOSE before the loop ends.
    CWnd* m_pMainWnd = nullptr;
    std::string m_pszAppName;
    // The program's path and the arguments after it, blank-separated.
    std::string m_modulePath;
    std::string m_lpCmdLine;

    int exitCode() const { return m_exitCode; }

private:
    int m_exitCode = 0;
};

CWinApp* AfxGetApp();

// The program's entry with the GTK desktop: sets up GTK, the application's
// command line, InitInstance, the loop, ExitInstance, and lets background
// log-off requests end. Returns the exit code.
int AfxWinMain(int argc, char** argv);

// The same for any installed desktop (tests run it with the fake).
int AfxRunApp(int argc, char** argv);

// The arguments after the program's path, joined with one blank.
std::string joinCommandLine(int argc, char** argv);

}  // namespace p2ptoolkit::platform
