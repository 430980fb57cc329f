// The desktop: the factory of windows, browsers, message boxes and tray
// icons, the screen's geometry and the user-interface loop. One desktop is
// installed per process: the GTK one in the program, the fake in tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialogtemplate.h"
#include "platform/messagebox.h"
#include "platform/trayicon.h"
#include "platform/webbrowser.h"
#include "platform/win32.h"
#include "platform/window.h"

namespace p2ptoolkit::platform {

class IDesktop {
public:
    virtual ~IDesktop() = default;

    // A hidden window built from `dialog`; `parent` may be null.
    virtual std::unique_ptr<IWindow> createWindow(const DialogTemplate& dialog, IWindow* parent,
                                                  IWindowEvents& events) = 0;
    // A browser inside `parent` at `rect` (pixels in the parent's client area), visible.
    virtual std::unique_ptr<IWebBrowser> createBrowser(IWindow& parent, const RECT& rect,
                                                       IWebBrowserEvents& events) = 0;
    virtual IMessageBox& messageBox() = 0;
    virtual std::unique_ptr<ITrayIcon> createTrayIcon(HICON icon, const std::string& tip, ITrayEvents& events) = 0;
    // Shows the menu at the pointer and waits for a choice: the chosen id, 0 for none.
    virtual UINT trackPopupMenu(const std::vector<MenuItem>& items, IWindow* owner) = 0;
    // Runs the loop (posted messages included) until `done` holds, with
    // `window` modal.
    virtual void runModal(IWindow& window, const std::function<bool()>& done) = 0;

    virtual RECT screenRect() = 0;
    // The screen less panels and task bars.
    virtual RECT workArea() = 0;
    // The browser's own user agent, before the application changes it.
    virtual std::string defaultUserAgent() = 0;
    // A GET of `url` in the background with the browser session's cookies,
    // the user agent `agent`, 5 s to connect and 10 s in all. Failures are
    // silent: nothing is read from the answer.
    virtual void backgroundGet(const std::string& url, const std::string& agent) = 0;

    // Called from any thread when the message queue has work.
    virtual void wakeUp() = 0;
    virtual void runLoop() = 0;
    virtual void quitLoop() = 0;
    // Lets background work (log-off requests) end, at most `milliseconds`.
    virtual void finishBackgroundWork(uint32_t milliseconds) = 0;
};

// What keeps objects that the installed desktop made (the tray keeps its
// icons): told when that desktop is uninstalled, it lets them go while the
// desktop still lives.
class IDesktopObjectHolder {
public:
    virtual ~IDesktopObjectHolder() = default;
    virtual void releaseDesktopObjects() = 0;
};

// Adds `holder` (not owned) to those told; removeDesktopObjectHolder takes it off.
void addDesktopObjectHolder(IDesktopObjectHolder& holder);
void removeDesktopObjectHolder(IDesktopObjectHolder& holder);

// The installed desktop; aborts the program when none is installed.
IDesktop& desktop();
bool hasDesktop();
// Installs `d` (not owned; null uninstalls, after telling the object
// holders) and makes the calling thread the user-interface thread.
void setDesktop(IDesktop* d);

// GetSystemMetrics for SM_CXSCREEN and SM_CYSCREEN (0 for other indexes).
int GetSystemMetrics(int index);
// SystemParametersInfo for SPI_GETWORKAREA: the work area into *(RECT*)param.
BOOL SystemParametersInfo(UINT action, UINT uiParam, void* param, UINT winIni);
RECT GetWorkArea();

}  // namespace p2ptoolkit::platform
