#include "platform/gtk/gtktrayicon.h"

#include <glib/gstdio.h>
#include <unistd.h>

#include <algorithm>
#ifdef P2P_HAVE_APPINDICATOR
#include <libayatana-appindicator/app-indicator.h>
#endif

#include "platform/gtk/gtkdesktop.h"
#include "platform/gtk/gtkmenu.h"
#include "platform/gtk/gtktraywindow.h"
#include "toolkit/libs/base/path.h"

namespace p2ptoolkit::platform {

namespace {

// The bounds of the wait for an indicator's registration after the first
// (the desktop's) before it is made again.
constexpr uint32_t kShortestRegisterWaitMs = 100;
constexpr uint32_t kLongestRegisterWaitMs = 120000;

// The session bus, when a status-notifier host (the tray of most current
// desktops) runs on it; null otherwise. No bus is started for the question.
// The bus answers it itself, so its answer is waited for with the bus's
// usual time-out: on a busy machine it may take a while, and a time-out
// taken for "no host" would leave the indicator out for the whole run.
[[maybe_unused]] GDBusConnection* sessionBusWithStatusNotifierHost() {
    if (g_getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
        return nullptr;
    }
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) {
        return nullptr;
    }
    GVariant* reply =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "NameHasOwner", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
                                    G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    gboolean present = FALSE;
    if (reply != nullptr) {
        g_variant_get(reply, "(b)", &present);
        g_variant_unref(reply);
    }
    if (present == FALSE) {
        g_object_unref(bus);
        return nullptr;
    }
    return bus;
}

}  // namespace

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

GtkTrayIcon::GtkTrayIcon(GtkDesktop& desktop, HICON icon, const std::string& tip, ITrayEvents& events)
    : m_desktop(desktop), m_events(events) {
#ifdef P2P_HAVE_APPINDICATOR
    // The indicator is made on the connection that found the host, kept
    // while the tray lives: the indicator's own requests for the session bus
    // find it made rather than waiting for a new one, which leaves little
    // room for the host's name to reach it first (see the class comment);
    // an indicator that still misses the host is made again.
    m_sessionBus = sessionBusWithStatusNotifierHost();
    if (m_sessionBus != nullptr) {
        m_iconHandle = icon;
        m_tip = tip;
        m_registerWaitMs = m_desktop.indicatorRegisterWait();
        makeIndicator();
        return;
    }
#endif
    m_icon = gtk_status_icon_new();
    setIcon(icon);
    setTip(tip);
    gtk_status_icon_set_visible(m_icon, TRUE);
    g_signal_connect(m_icon, "button-press-event", G_CALLBACK(&GtkTrayIcon::onButtonPress), this);
    g_signal_connect(m_icon, "popup-menu", G_CALLBACK(&GtkTrayIcon::onPopupMenu), this);
    g_signal_connect(m_icon, "notify::embedded", G_CALLBACK(&GtkTrayIcon::onEmbeddedChanged), this);
    waitForHost();
}

GtkTrayIcon::~GtkTrayIcon() {
    if (m_wait != 0) {
        g_source_remove(m_wait);
    }
    m_standIn.reset();
    if (m_icon != nullptr) {
        g_signal_handlers_disconnect_by_data(m_icon, this);
        gtk_status_icon_set_visible(m_icon, FALSE);
        g_object_unref(m_icon);
    }
    dropIndicator();
    if (m_sessionBus != nullptr) {
        g_object_unref(m_sessionBus);
    }
    if (m_menu != nullptr) {
        gtk_widget_destroy(m_menu);
        g_object_unref(m_menu);
    }
    if (!m_iconFile.empty()) {
        g_unlink(m_iconFile.c_str());
    }
}

void GtkTrayIcon::setTip(const std::string& tip) {
    m_tip = tip;
    if (m_icon != nullptr) {
        gtk_status_icon_set_tooltip_text(m_icon, tip.c_str());
        gtk_status_icon_set_title(m_icon, tip.substr(0, tip.find('\n')).c_str());
    }
    if (m_standIn) {
        m_standIn->setTip(tip);
    }
#ifdef P2P_HAVE_APPINDICATOR
    if (m_indicator != nullptr) {
        app_indicator_set_title(m_indicator, tip.c_str());
    }
#endif
}

void GtkTrayIcon::setIcon(HICON icon) {
    m_iconHandle = icon;
    GdkPixbuf* pixbuf = icon != 0 ? imagePixbuf(icon) : nullptr;
    m_pixbuf = pixbuf;
    if (m_standIn) {
        m_standIn->setIcon(pixbuf);
    }
    if (m_icon != nullptr) {
        if (pixbuf != nullptr) {
            gtk_status_icon_set_from_pixbuf(m_icon, pixbuf);
        } else {
            gtk_status_icon_set_from_icon_name(m_icon, "network-workgroup");
        }
    }
#ifdef P2P_HAVE_APPINDICATOR
    if (m_indicator != nullptr && pixbuf != nullptr) {
        // The host loads the icon by name from a folder: write it there.
        const std::string folder = g_get_user_runtime_dir();
        const std::string name = m_indicatorId + "-" + std::to_string(icon);
        const std::string file = joinPath(folder, name + ".png");
        if (gdk_pixbuf_save(pixbuf, file.c_str(), "png", nullptr, nullptr)) {
            if (!m_iconFile.empty() && m_iconFile != file) {
                g_unlink(m_iconFile.c_str());
            }
            m_iconFile = file;
            app_indicator_set_icon_theme_path(m_indicator, folder.c_str());
            app_indicator_set_icon_full(m_indicator, name.c_str(), m_tip.c_str());
        }
    }
#endif
}

bool GtkTrayIcon::isEmbedded() const { return m_icon != nullptr ? gtk_status_icon_is_embedded(m_icon) != FALSE : true; }

bool GtkTrayIcon::wantsMenuAhead() const { return m_standIn || m_indicator != nullptr; }

void GtkTrayIcon::setMenu(const std::vector<MenuItem>& items) {
    m_items = items;
    if (m_standIn) {
        m_standIn->setMenu(items);
    }
#ifdef P2P_HAVE_APPINDICATOR
    if (m_indicator == nullptr) {
        return;
    }
    GtkWidget* menu = buildGtkMenu(items, G_CALLBACK(&GtkTrayIcon::onIndicatorItem), this);
    app_indicator_set_menu(m_indicator, GTK_MENU(menu));
    if (m_menu != nullptr) {
        gtk_widget_destroy(m_menu);
        g_object_unref(m_menu);
    }
    m_menu = menu;
#endif
}

void GtkTrayIcon::makeIndicator() {
#ifdef P2P_HAVE_APPINDICATOR
    // The library's own stand-in, a status icon it makes when the host does
    // not take the indicator, is turned off: the tray makes the indicator
    // again instead, and that stand-in was seen to read past the icon
    // theme's search path.
    static const bool noLibraryStandIn = [] {
        auto* indicatorClass = static_cast<AppIndicatorClass*>(g_type_class_ref(APP_INDICATOR_TYPE));
        indicatorClass->fallback = nullptr;
        g_type_class_unref(indicatorClass);
        return true;
    }();
    (void)noLibraryStandIn;
    const char* name = g_get_prgname();
    m_indicatorId = std::string(name != nullptr ? name : "p2p") + "-tray-" + std::to_string(getpid());
    if (m_indicatorsMade > 0) {
        m_indicatorId += "-" + std::to_string(m_indicatorsMade);
    }
    ++m_indicatorsMade;
    m_registered = false;
    m_indicator =
        app_indicator_new(m_indicatorId.c_str(), "network-workgroup", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    g_signal_connect(m_indicator, "connection-changed", G_CALLBACK(&GtkTrayIcon::onIndicatorConnection), this);
    setIcon(m_iconHandle);
    setTip(m_tip);
    setMenu(m_items);
    app_indicator_set_status(m_indicator, APP_INDICATOR_STATUS_ACTIVE);
    m_registerWait = g_timeout_add(m_registerWaitMs, &GtkTrayIcon::onRegisterWaitOver, this);
#endif
}

void GtkTrayIcon::dropIndicator() {
    if (m_registerWait != 0) {
        g_source_remove(m_registerWait);
        m_registerWait = 0;
    }
#ifdef P2P_HAVE_APPINDICATOR
    if (m_indicator != nullptr) {
        g_signal_handlers_disconnect_by_data(m_indicator, this);
        app_indicator_set_status(m_indicator, APP_INDICATOR_STATUS_PASSIVE);
        g_object_unref(m_indicator);
        m_indicator = nullptr;
    }
#endif
}

void GtkTrayIcon::onIndicatorConnection(AppIndicator*, gboolean connected, gpointer data) {
    auto* self = static_cast<GtkTrayIcon*>(data);
    if (connected == FALSE) {
        return;  // the host went: the indicator registers again when one comes
    }
    self->m_registered = true;
    if (self->m_registerWait != 0) {
        g_source_remove(self->m_registerWait);
        self->m_registerWait = 0;
    }
}

gboolean GtkTrayIcon::onRegisterWaitOver(gpointer data) {
    auto* self = static_cast<GtkTrayIcon*>(data);
    self->m_registerWait = 0;
    if (!self->m_registered) {
        self->m_registerWaitMs =
            std::clamp<uint32_t>(self->m_registerWaitMs * 2, kShortestRegisterWaitMs, kLongestRegisterWaitMs);
        self->dropIndicator();
        self->makeIndicator();
    }
    return G_SOURCE_REMOVE;
}

gboolean GtkTrayIcon::onButtonPress(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
    if (event->button == 1 && event->type == GDK_2BUTTON_PRESS) {
        static_cast<GtkTrayIcon*>(data)->m_events.onTrayMouse(WM_LBUTTONDBLCLK);
        return TRUE;
    }
    return FALSE;
}

void GtkTrayIcon::onPopupMenu(GtkStatusIcon*, guint button, guint activateTime, gpointer data) {
    auto* self = static_cast<GtkTrayIcon*>(data);
    // The menu opens later, from the posted message: it takes this click
    // with it, or the button's release would close it at once.
    self->m_desktop.noteMenuTrigger(button, activateTime);
    self->m_events.onTrayMouse(WM_RBUTTONUP);
}

void GtkTrayIcon::waitForHost() {
    if (m_wait == 0 && !m_standIn) {
        m_wait = g_timeout_add(m_desktop.trayHostWait(), &GtkTrayIcon::onWaitOver, this);
    }
}

gboolean GtkTrayIcon::onWaitOver(gpointer data) {
    auto* self = static_cast<GtkTrayIcon*>(data);
    self->m_wait = 0;
    if (!self->isEmbedded()) {
        self->m_standIn = std::make_unique<GtkTrayWindow>(self->m_events);
        self->m_standIn->setTip(self->m_tip);
        self->m_standIn->setIcon(self->m_pixbuf);
        self->m_events.onMenuWanted();
    }
    return G_SOURCE_REMOVE;
}

void GtkTrayIcon::onEmbeddedChanged(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<GtkTrayIcon*>(data);
    if (self->isEmbedded()) {
        if (self->m_wait != 0) {
            g_source_remove(self->m_wait);
            self->m_wait = 0;
        }
        self->m_standIn.reset();
    } else {
        self->waitForHost();  // the host went away
    }
}

void GtkTrayIcon::onIndicatorItem(GtkMenuItem* item, gpointer data) {
    static_cast<GtkTrayIcon*>(data)->m_events.onMenuCommand(menuCommandOf(G_OBJECT(item)));
}

G_GNUC_END_IGNORE_DEPRECATIONS

GtkStatusIcon* trayStatusIcon(ITrayIcon& icon) {
    auto* tray = dynamic_cast<GtkTrayIcon*>(&icon);
    return tray != nullptr ? tray->statusIcon() : nullptr;
}

GtkTrayWindow* trayStandIn(ITrayIcon& icon) {
    auto* tray = dynamic_cast<GtkTrayIcon*>(&icon);
    return tray != nullptr ? tray->standIn() : nullptr;
}

}  // namespace p2ptoolkit::platform
