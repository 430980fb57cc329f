// The tray entry on GTK: a GtkStatusIcon, which X11 tray hosts embed, or,
// where a status-notifier host runs, an application indicator, whose host
// shows the menu itself on any click (the layer hands it the menu ahead, see
// ITrayIcon); an indicator has no double click. A status icon that no host
// embeds within the desktop's wait gets a window of ours in its place
// (GtkTrayWindow), which goes when a host embeds the icon. An indicator that
// has not registered with the host within the desktop's wait is made again
// (under a new id): the indicator library gives up for good when the host's
// name reaches it before its own bus connection does.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/trayicon.h"

typedef struct _AppIndicator AppIndicator;

namespace p2ptoolkit::platform {

class GtkDesktop;
class GtkTrayWindow;

class GtkTrayIcon : public ITrayIcon {
public:
    GtkTrayIcon(GtkDesktop& desktop, HICON icon, const std::string& tip, ITrayEvents& events);
    ~GtkTrayIcon() override;
    GtkTrayIcon(const GtkTrayIcon&) = delete;
    GtkTrayIcon& operator=(const GtkTrayIcon&) = delete;

    void setTip(const std::string& tip) override;
    void setIcon(HICON icon) override;
    bool isEmbedded() const override;
    bool wantsMenuAhead() const override;
    void setMenu(const std::vector<MenuItem>& items) override;

    // The status icon, or null (an application indicator).
    GtkStatusIcon* statusIcon() const { return m_icon; }
    // The window standing in for the icon while no tray host shows it, or null.
    GtkTrayWindow* standIn() const { return m_standIn.get(); }

private:
    // Makes the application indicator, with a new id, the icon, tip and
    // menu given so far, and starts the wait for its registration.
    void makeIndicator();
    // Lets the application indicator go.
    void dropIndicator();
    static void onIndicatorConnection(AppIndicator* indicator, gboolean connected, gpointer data);
    static gboolean onRegisterWaitOver(gpointer data);
    void waitForHost();
    static gboolean onButtonPress(GtkStatusIcon* icon, GdkEventButton* event, gpointer data);
    static void onPopupMenu(GtkStatusIcon* icon, guint button, guint activateTime, gpointer data);
    static gboolean onWaitOver(gpointer data);
    static void onEmbeddedChanged(GObject* object, GParamSpec* spec, gpointer data);
    static void onIndicatorItem(GtkMenuItem* item, gpointer data);

    GtkDesktop& m_desktop;
    ITrayEvents& m_events;
    GtkStatusIcon* m_icon = nullptr;
    GdkPixbuf* m_pixbuf = nullptr;  // owned by the image cache
    std::string m_tip;
    guint m_wait = 0;
    std::unique_ptr<GtkTrayWindow> m_standIn;
    // The application indicator, the session bus it was made on, its menu
    // and the file of its icon.
    AppIndicator* m_indicator = nullptr;
    GDBusConnection* m_sessionBus = nullptr;
    // What the indicator shows, kept for an indicator made again; how many
    // were made; whether the current one has registered with the host, and
    // the wait for it.
    HICON m_iconHandle = 0;
    std::vector<MenuItem> m_items;
    unsigned m_indicatorsMade = 0;
    bool m_registered = false;
    guint m_registerWait = 0;
    uint32_t m_registerWaitMs = 0;
    GtkWidget* m_menu = nullptr;
    std::string m_indicatorId;
    std::string m_iconFile;
};

// The status icon behind `icon`, or null (an application indicator).
GtkStatusIcon* trayStatusIcon(ITrayIcon& icon);
// The window standing in for `icon` while no tray host shows it, or null.
GtkTrayWindow* trayStandIn(ITrayIcon& icon);

}  // namespace p2ptoolkit::platform
