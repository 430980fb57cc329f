// The desktop on GTK 3, with its browser on WebKitGTK 4.1 behind
// IBrowserFactory. Only the layer's own sources and its tests include this
// header; the application sees IDesktop.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/gtk/browserfactory.h"
#include "platform/gtk/gtkmessagebox.h"

namespace p2ptoolkit::platform {

// The image of resource `id` (owned by the cache; null when missing or unreadable).
GdkPixbuf* imagePixbuf(int id);

class GtkDesktop : public IDesktop {
public:
    // gtk_init must have run.
    GtkDesktop();
    ~GtkDesktop() override;

    std::unique_ptr<IWindow> createWindow(const DialogTemplate& dialog, IWindow* parent,
                                          IWindowEvents& events) override;
    std::unique_ptr<IWebBrowser> createBrowser(IWindow& parent, const RECT& rect, IWebBrowserEvents& events) override;
    IMessageBox& messageBox() override { return m_messageBox; }
    std::unique_ptr<ITrayIcon> createTrayIcon(HICON icon, const std::string& tip, ITrayEvents& events) override;
    UINT trackPopupMenu(const std::vector<MenuItem>& items, IWindow* owner) override;
    void runModal(IWindow& window, const std::function<bool()>& done) override;
    RECT screenRect() override;
    RECT workArea() override;
    std::string defaultUserAgent() override;
    void backgroundGet(const std::string& url, const std::string& agent) override;
    void wakeUp() override;
    void runLoop() override;
    void quitLoop() override;
    void finishBackgroundWork(uint32_t milliseconds) override;

    // The proxy resolver of the log-off GET (referenced); null: GIO's default.
    void setProxyResolver(GProxyResolver* resolver);
    // Cookie look-ups not answered yet.
    int pendingCookieLookups() const { return m_pendingLookups; }

    // The click that asked for a tray menu; the next trackPopupMenu opens
    // with it when no event is being handled.
    void noteMenuTrigger(guint button, guint32 time);
    // How long a tray icon waits for a tray host before a window takes its
    // place (milliseconds).
    uint32_t trayHostWait() const { return m_trayHostWait; }
    void setTrayHostWait(uint32_t milliseconds) { m_trayHostWait = milliseconds; }
    // How long a navigation of a browser made from now on waits for its
    // response, connecting included, before it fails as timed out
    // (milliseconds).
    uint32_t browserResponseWait() const { return m_browserResponseWait; }
    void setBrowserResponseWait(uint32_t milliseconds) { m_browserResponseWait = milliseconds; }

    // How long an application indicator has to register with the
    // status-notifier host before it is made again (milliseconds; doubled
    // at each new try, up to two minutes).
    uint32_t indicatorRegisterWait() const { return m_indicatorRegisterWait; }
    void setIndicatorRegisterWait(uint32_t milliseconds) { m_indicatorRegisterWait = milliseconds; }

private:
    struct MenuTrigger {
        guint button = 0;
        guint32 time = GDK_CURRENT_TIME;
    };
    static gboolean onWake(gpointer data);
    // The browser's factory, made (the browser loaded) at the first call.
    IBrowserFactory& browserFactory();
    GtkMessageBox m_messageBox;
    std::unique_ptr<IBrowserFactory> m_browserFactory;
    GProxyResolver* m_proxyResolver = nullptr;
    int m_pendingLookups = 0;
    bool m_looping = false;
    bool m_quit = false;
    MenuTrigger m_menuTrigger;
    uint32_t m_trayHostWait = 3000;
    uint32_t m_browserResponseWait = 60000;
    uint32_t m_indicatorRegisterWait = 10000;
};

}  // namespace p2ptoolkit::platform
