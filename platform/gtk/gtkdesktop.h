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

class GtkTrayWindow;
// The status icon behind `icon`, or null (an application indicator).
GtkStatusIcon* trayStatusIcon(ITrayIcon& icon);
// The window standing in for `icon` while no tray host shows it, or null.
GtkTrayWindow* trayStandIn(ITrayIcon& icon);

class GtkDialogWindow : public IWindow {
public:
    GtkDialogWindow(const DialogTemplate& dialog, GtkDialogWindow* parent, IWindowEvents& events);
    ~GtkDialogWindow() override;

    void setTitle(const std::string& title) override;
    std::string title() const override;
    void show(bool visible) override;
    bool isVisible() const override { return m_visible; }
    void setRect(const RECT& rect) override;
    RECT rect() const override { return m_rect; }
    void center() override;
    void animate(uint32_t milliseconds, DWORD flags) override;
    void setIcon(HICON icon) override;
    void bringToFront() override;
    void moveFocus(bool forward) override;
    bool hasControl(int id) const override { return m_controls.count(id) != 0; }
    void setControlText(int id, const std::string& text) override;
    std::string controlText(int id) const override;
    void enableControl(int id, bool enabled) override;
    bool isControlEnabled(int id) const override;
    void showControl(int id, bool visible) override;
    bool isControlVisible(int id) const override;
    void setCheck(int id, int state) override;
    int check(int id) const override;
    void comboReset(int id) override;
    int comboInsert(int id, int index, const std::string& text) override;
    int comboCount(int id) const override;
    std::string comboText(int id, int index) const override;
    void comboSetSelection(int id, int index) override;
    int comboSelection(int id) const override;
    void setImage(int id, int imageId, int pressedImageId) override;
    void setProgressRange(int id, int lower, int upper) override;
    void setProgressPosition(int id, int position) override;

    GtkWindow* gtkWindow() const { return m_window; }
    GtkFixed* fixed() const { return m_fixed; }
    // The widget of control `id` (tests), or null.
    GtkWidget* controlWidget(int id) const;

private:
    struct Control {
        ControlKind kind;
        GtkWidget* widget = nullptr;  // the control (a button for bitmap buttons)
        GtkWidget* image = nullptr;   // a picture's or bitmap button's image
        int upImage = 0;
        int downImage = 0;
        int lower = 0;
        int upper = 100;
        int position = 0;
        int comboCount = 0;
    };
    struct SignalData {
        GtkDialogWindow* window;
        int id;
    };

    void addControl(const ControlTemplate& c, const DialogUnits& units);
    Control* find(int id);
    const Control* find(int id) const;
    void stopAnimation();
    void updateProgress(Control& c);
    static gboolean onAnimationTick(gpointer data);
    static void onClicked(GtkButton* button, gpointer data);
    static void onComboChanged(GtkComboBox* combo, gpointer data);
    static void onButtonPressed(GtkButton* button, gpointer data);
    static void onButtonReleased(GtkButton* button, gpointer data);
    static gboolean onKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer data);
    static gboolean onDelete(GtkWidget* widget, GdkEvent* event, gpointer data);

    IWindowEvents& m_events;
    GtkWindow* m_window = nullptr;
    GtkFixed* m_fixed = nullptr;
    std::map<int, Control> m_controls;
    std::vector<std::unique_ptr<SignalData>> m_signalData;
    GtkWidget* m_lastLabel = nullptr;  // while building: the label that names the next field
    RECT m_rect;
    bool m_visible = false;
    // Programmatic changes send no commands.
    int m_quiet = 0;
    guint m_animation = 0;
    bool m_fadingOut = false;
    gint64 m_animationStart = 0;
    uint32_t m_animationMs = 0;
};

class GtkMessageBox : public IMessageBox {
public:
    int show(IWindow* owner, const std::string& text, const std::string& caption, UINT type) override;
};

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
