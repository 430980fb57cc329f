// A window on GTK 3: a GtkWindow holding a GtkFixed, each control of the
// window's template placed where the template puts it (dialog units to
// pixels), with its fade in and out.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialogtemplate.h"
#include "platform/window.h"

namespace p2ptoolkit::platform {

// Implements IWindow over a GtkWindow whose controls are all looked up by template id in
// m_controls, which addControl fills while the window is built.
class GtkDialogWindow : public IWindow {
public:
    GtkDialogWindow(const DialogTemplate& dialog, GtkDialogWindow* parent, IWindowEvents& events);
    ~GtkDialogWindow() override;

    void setTitle(const std::string& title) override;
    std::string title() const override;
    void show(bool visible) override;
    // Reports the stored m_visible flag rather than asking the GtkWindow.
    bool isVisible() const override { return m_visible; }
    void setRect(const RECT& rect) override;
    RECT rect() const override { return m_rect; }
    void center() override;
    void animate(uint32_t milliseconds, DWORD flags) override;
    void setIcon(HICON icon) override;
    void bringToFront() override;
    void moveFocus(bool forward) override;
    // Only a lookup in m_controls, so an id that the template never declared reports false.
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
    // What the window keeps for each control besides its widget: the kind taken from the template,
    // and the values (images, progress range and position, combo entry count) that the setters
    // store and the getters read back.
    struct Control {
        ControlKind kind;
        GtkWidget* widget = nullptr;  // the control (a button for bitmap buttons)
        GtkWidget* image = nullptr;   // a picture's or bitmap button's image
        int upImage = 0;
        int downImage = 0;
        // A progress control starts with range 0 to 100 and position 0 until setProgressRange and
        // setProgressPosition change them.
        int lower = 0;
        int upper = 100;
        int position = 0;
        int comboCount = 0;
    };
    // Passed as the gpointer of a control's signal handler, so the static handler learns both the
    // window and the id of the control that raised the signal.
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
    // Each SignalData sits behind a unique_ptr, so the address handed to GTK as handler data stays
    // fixed when the vector grows; they are freed with the window.
    std::vector<std::unique_ptr<SignalData>> m_signalData;
    GtkWidget* m_lastLabel = nullptr;  // while building: the label that names the next field
    RECT m_rect;
    bool m_visible = false;
    // Programmatic changes send no commands.
    int m_quiet = 0;
    // The GLib source id of the fade's timer, 0 while none runs, together with the direction,
    // start and length of the fade that onAnimationTick works from.
    guint m_animation = 0;
    bool m_fadingOut = false;
    gint64 m_animationStart = 0;
    uint32_t m_animationMs = 0;
};

}  // namespace p2ptoolkit::platform
