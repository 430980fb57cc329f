// The GTK desktop: the factory, the screen, the loop and its wake-up, the
// pop-up menus, and the log-off GET with the browser's cookies.
#include "platform/gtk/gtkdesktop.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>

#include <chrono>
#include <csignal>
#include <map>
#include <mutex>
#include <thread>

#include "platform/gtk/desktopproxy.h"
#include "platform/gtk/gtkdialogwindow.h"
#include "platform/gtk/gtkmenu.h"
#include "platform/gtk/gtktrayicon.h"
#include "platform/httpget.h"
#include "platform/messagequeue.h"
#include "platform/modules/useragentprobe.h"
#include "platform/resources.h"
#include "platform/winapp.h"
#include "platform/wnd.h"
#include "toolkit/libs/base/deadline.h"
#include "toolkit/libs/base/log.h"

namespace p2ptoolkit::platform {

GdkPixbuf* imagePixbuf(int id) {
    static std::map<int, GdkPixbuf*> cache;  // kept for the life of the process
    auto it = cache.find(id);
    if (it != cache.end()) {
        return it->second;
    }
    const std::string_view bytes = Resources::instance().image(id);
    GdkPixbuf* pixbuf = nullptr;
    if (!bytes.empty()) {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
        if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr) &&
            gdk_pixbuf_loader_close(loader, nullptr)) {
            pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
            if (pixbuf != nullptr) {
                g_object_ref(pixbuf);
            }
        } else {
            gdk_pixbuf_loader_close(loader, nullptr);
        }
        g_object_unref(loader);
    }
    cache[id] = pixbuf;
    return pixbuf;
}

namespace {

struct MenuState {
    UINT chosen = 0;
    bool done = false;
    bool closing = false;
};

void onMenuItemActivate(GtkMenuItem* item, gpointer data) {
    static_cast<MenuState*>(data)->chosen = menuCommandOf(G_OBJECT(item));
}

gboolean onMenuClosed(gpointer data) {
    static_cast<MenuState*>(data)->done = true;
    return G_SOURCE_REMOVE;
}

void onMenuDeactivate(GtkMenuShell*, gpointer data) {
    auto* state = static_cast<MenuState*>(data);
    if (!state->closing) {
        state->closing = true;
        // The chosen item is activated right after the menu goes.
        g_idle_add(&onMenuClosed, state);
    }
}

RECT toRect(const GdkRectangle& r) { return RECT{r.x, r.y, r.x + r.width, r.y + r.height}; }

GdkMonitor* primaryMonitor() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) {
        return nullptr;
    }
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
        monitor = gdk_display_get_monitor(display, 0);
    }
    return monitor;
}

// The GET on a thread of its own, through the proxy that the desktop's
// settings give for its address (as the browser's requests go), else the
// environment's.
void startGet(const std::string& url, const std::string& agent, const std::string& cookies, GProxyResolver* resolver) {
    HttpGetOptions options;
    options.userAgent = agent;
    options.cookieHeader = cookies;
    if (resolver != nullptr) {
        g_object_ref(resolver);
    }
    BackgroundTasks::instance().start([url, options, resolver]() mutable {
        options.proxy = desktopProxyFor(url, resolver);
        if (resolver != nullptr) {
            g_object_unref(resolver);
        }
        const HttpGetResult result = httpGet(url, options);
        if (!result.transferred) {
            log(kLogDebug, "CInternetSession", "OpenURL", ("GET failed: " + result.error).c_str());
        }
    });
}

XErrorHandler g_gdkErrorHandler = nullptr;

// A tray host that ends takes the icon windows embedded in it along, and
// GTK's status icon may still address its window before it learns so. GDK
// ends the process on an X error that nobody trapped: an error about a
// window that GDK does not know as a live one of its own is dropped here,
// every other goes on to GDK's handler.
int onXError(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow) {
        GdkDisplay* gdk = gdk_x11_lookup_xdisplay(display);
        GdkWindow* window = gdk != nullptr ? gdk_x11_window_lookup_for_display(gdk, error->resourceid) : nullptr;
        if (window == nullptr || gdk_window_is_destroyed(window)) {
            log(kLogDebug, "GtkDesktop", "onXError", "a window that is gone was addressed; the error is dropped");
            return 0;
        }
    }
    return g_gdkErrorHandler != nullptr ? g_gdkErrorHandler(display, error) : 0;
}

void installXErrorFilter() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
            g_gdkErrorHandler = XSetErrorHandler(&onXError);
        }
    });
}

}  // namespace

GtkDesktop::GtkDesktop() { installXErrorFilter(); }

GtkDesktop::~GtkDesktop() { setProxyResolver(nullptr); }

void GtkDesktop::setProxyResolver(GProxyResolver* resolver) {
    if (resolver != nullptr) {
        g_object_ref(resolver);
    }
    if (m_proxyResolver != nullptr) {
        g_object_unref(m_proxyResolver);
    }
    m_proxyResolver = resolver;
}

std::unique_ptr<IWindow> GtkDesktop::createWindow(const DialogTemplate& dialog, IWindow* parent,
                                                  IWindowEvents& events) {
    return std::make_unique<GtkDialogWindow>(dialog, dynamic_cast<GtkDialogWindow*>(parent), events);
}

std::unique_ptr<IWebBrowser> GtkDesktop::createBrowser(IWindow& parent, const RECT& rect, IWebBrowserEvents& events) {
    auto* window = dynamic_cast<GtkDialogWindow*>(&parent);
    if (window == nullptr) {
        return nullptr;
    }
    return browserFactory().createBrowser(*window, rect, events, m_browserResponseWait);
}

IBrowserFactory& GtkDesktop::browserFactory() {
    if (!m_browserFactory) {
        m_browserFactory = makeBrowserFactory();
    }
    return *m_browserFactory;
}

std::unique_ptr<ITrayIcon> GtkDesktop::createTrayIcon(HICON icon, const std::string& tip, ITrayEvents& events) {
    return std::make_unique<GtkTrayIcon>(*this, icon, tip, events);
}

UINT GtkDesktop::trackPopupMenu(const std::vector<MenuItem>& items, IWindow*) {
    MenuState state;
    GtkWidget* menu = buildGtkMenu(items, G_CALLBACK(&onMenuItemActivate), &state);
    g_signal_connect(menu, "deactivate", G_CALLBACK(&onMenuDeactivate), &state);
    // Opened by a click: the menu takes its button and time, so that the
    // release of that button neither closes it nor picks an entry.
    guint button = 0;
    guint32 time = gtk_get_current_event_time();
    if (time == GDK_CURRENT_TIME && m_menuTrigger.time != GDK_CURRENT_TIME) {
        button = m_menuTrigger.button;
        time = m_menuTrigger.time;
    }
    m_menuTrigger = MenuTrigger{};
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_menu_popup(GTK_MENU(menu), nullptr, nullptr, nullptr, nullptr, button, time);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!gtk_widget_get_visible(menu)) {
        state.done = true;  // no pointer to open it at
    }
    {
        ModalLoopScope modal;
        while (!state.done && !modal.ending()) {
            g_main_context_iteration(nullptr, TRUE);
        }
    }
    if (!state.done) {
        // Ended by a quit: nothing was chosen.
        gtk_menu_popdown(GTK_MENU(menu));
        state.chosen = 0;
    }
    g_signal_handlers_disconnect_by_data(menu, &state);
    gtk_widget_destroy(menu);
    g_object_unref(menu);
    return state.chosen;
}

void GtkDesktop::noteMenuTrigger(guint button, guint32 time) {
    m_menuTrigger = MenuTrigger{button, time};
    // Good for the menu of this click only: the message it posted is handled
    // before the loop comes to this.
    g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer data) {
            static_cast<GtkDesktop*>(data)->m_menuTrigger = MenuTrigger{};
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

void GtkDesktop::runModal(IWindow& window, const std::function<bool()>& done) {
    if (auto* w = dynamic_cast<GtkDialogWindow*>(&window)) {
        gtk_window_set_modal(w->gtkWindow(), TRUE);
    }
    ModalLoopScope modal;
    while (!done() && !modal.ending()) {
        g_main_context_iteration(nullptr, TRUE);
    }
}

RECT GtkDesktop::screenRect() {
    GdkMonitor* monitor = primaryMonitor();
    if (monitor == nullptr) {
        return RECT{0, 0, 1024, 768};
    }
    GdkRectangle r;
    gdk_monitor_get_geometry(monitor, &r);
    return toRect(r);
}

RECT GtkDesktop::workArea() {
    GdkMonitor* monitor = primaryMonitor();
    if (monitor == nullptr) {
        return screenRect();
    }
    GdkRectangle r;
    gdk_monitor_get_workarea(monitor, &r);
    return toRect(r);
}

std::string GtkDesktop::defaultUserAgent() {
    // At start-up the program has a probe read it, without loading WebKitGTK.
    std::string probed;
    if (probedUserAgent(probed)) {
        return probed;
    }
    return browserFactory().defaultUserAgent();
}

void GtkDesktop::backgroundGet(const std::string& url, const std::string& agent) {
    if (!m_browserFactory || !m_browserFactory->hasSession()) {
        startGet(url, agent, std::string(), m_proxyResolver);  // no browser yet: no cookies
        return;
    }
    ++m_pendingLookups;
    GProxyResolver* resolver = m_proxyResolver;
    if (resolver != nullptr) {
        g_object_ref(resolver);
    }
    m_browserFactory->lookUpCookies(url, [this, url, agent, resolver](const std::string& header) {
        --m_pendingLookups;
        startGet(url, agent, header, resolver);
        if (resolver != nullptr) {
            g_object_unref(resolver);
        }
    });
}

gboolean GtkDesktop::onWake(gpointer) {
    MessageQueue::instance().dispatchPending();
    return G_SOURCE_REMOVE;
}

void GtkDesktop::wakeUp() { g_idle_add_full(G_PRIORITY_DEFAULT, &GtkDesktop::onWake, nullptr, nullptr); }

void GtkDesktop::runLoop() {
    m_quit = false;
    m_looping = true;
    gtk_main();
    m_looping = false;
}

void GtkDesktop::quitLoop() {
    m_quit = true;
    if (m_looping) {
        gtk_main_quit();
    }
}

void GtkDesktop::finishBackgroundWork(uint32_t milliseconds) {
    const int64_t deadline = deadlineAfter(milliseconds);
    // Cookie look-ups need the loop; the GETs run on their own threads.
    while (m_pendingLookups > 0 && timeLeftAtMost(deadline, milliseconds) > 0) {
        if (!g_main_context_iteration(nullptr, FALSE)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    BackgroundTasks::instance().waitIdle(timeLeftAtMost(deadline, milliseconds));
}

namespace {

gboolean onQuitSignal(gpointer) {
    // The main window's close handler runs first, then the loop ends.
    if (CWnd* main = AfxGetMainWnd()) {
        main->PostMessage(WM_CLOSE);
    }
    PostQuitMessage(0);
    return G_SOURCE_CONTINUE;
}

}  // namespace

int AfxWinMain(int argc, char** argv) {
    gtk_init(&argc, &argv);
    static GtkDesktop gtkDesktop;
    setDesktop(&gtkDesktop);
    g_unix_signal_add(SIGINT, &onQuitSignal, nullptr);
    g_unix_signal_add(SIGTERM, &onQuitSignal, nullptr);
    return AfxRunApp(argc, argv);
}

}  // namespace p2ptoolkit::platform
