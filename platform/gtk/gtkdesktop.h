// The desktop on GTK 3 and WebKitGTK 4.1. Only the layer's own sources and
// its tests include this header; the application sees IDesktop.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/gtk/gtkmessagebox.h"
#include "platform/webbrowsererrorpage.h"

namespace p2ptoolkit::platform {

// The image of resource `id` (owned by the cache; null when missing or unreadable).
GdkPixbuf* imagePixbuf(int id);

// The INET_E_ code of a failed load's error; 0 for a cancelled load, which is no error.
int32_t navigateErrorCode(const GError* error);
// What the error page says of a load of `url` that failed with `error`.
LoadFailureDetails loadFailureDetails(const std::string& url, const GError* error);
// The host of an address; empty when it has none.
std::string uriHost(const std::string& url);

// The per-user folder of the browser's cookies and website data
// ("browser" in the client's data folder, made 0700 level by level); empty
// when it cannot be made.
std::string browserStoreFolder();
// A web context whose cookies (an SQLite file) and website data persist in
// `storeFolder`; an ephemeral one when `storeFolder` is empty.
WebKitWebContext* makeWebContext(const std::string& storeFolder);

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

    // The web context all browsers share, over the per-user store (made at
    // the first call).
    WebKitWebContext* webContext();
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

private:
    struct MenuTrigger {
        guint button = 0;
        guint32 time = GDK_CURRENT_TIME;
    };
    static gboolean onWake(gpointer data);
    GtkMessageBox m_messageBox;
    WebKitWebContext* m_context = nullptr;
    GProxyResolver* m_proxyResolver = nullptr;
    int m_pendingLookups = 0;
    bool m_looping = false;
    bool m_quit = false;
    MenuTrigger m_menuTrigger;
    uint32_t m_trayHostWait = 3000;
};

}  // namespace p2ptoolkit::platform
