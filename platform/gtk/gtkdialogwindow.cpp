/*
 * Builds a GTK top-level window from a dialog template. Each template control becomes a widget
 * placed at its dialog-unit position in a GtkFixed, is recorded by id, and is wired to signals
 * whose handlers pass clicks, selection changes, keys and close requests to the IWindowEvents it
 * was given. The accessors look a control up by id and act only when its kind fits. Changes made
 * in code raise the m_quiet counter, so the signals they cause are not reported as user commands.
 * Shown and hidden states may fade through a timeout source, which is removed before the window
 * goes.
 */
#include "platform/gtk/gtkdialogwindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/gtk/gtkdesktop.h"
#include "platform/resources.h"

namespace p2ptoolkit::platform {

namespace {

// Compact controls so that they fit the template's boxes, as on Windows.
const char* const kDialogCss =
    ".p2p-dialog entry { min-height: 0; padding: 0 3px; }"
    ".p2p-dialog button { min-height: 0; padding: 0 4px; }"
    ".p2p-dialog combobox button { padding: 0 4px; }"
    ".p2p-dialog .p2p-bitmap-button { padding: 0; border: none; background: none; box-shadow: none; }"
    ".p2p-dialog progressbar trough, .p2p-dialog progressbar progress { min-height: 4px; }"
    ".p2p-dialog checkbutton { padding: 0; }";

void installDialogCss() {
    // The flag is set before loading, so the provider is added to the screen at most once per
    // process, even if the load fails.
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    GtkCssProvider* provider = gtk_css_provider_new();
    std::string css = kDialogCss;
    // Adds one rule per point size from 6 to 14. A template font outside that range gets a
    // p2p-font class that no rule matches, and the window keeps the theme's size.
    for (int size = 6; size <= 14; ++size) {
        char rule[96];
        std::snprintf(rule, sizeof rule, ".p2p-font-%d, .p2p-font-%d * { font-size: %dpt; }", size, size, size);
        css += rule;
    }
    // Parse errors are ignored, because the error argument is null.
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen holds its own reference to the provider, so the local one is dropped.
    g_object_unref(provider);
}

// "&Valider" shows "Valider"; "&&" shows "&".
std::string withoutMnemonic(const std::string& text) {
    std::string out;
    // A lone '&' is dropped, a doubled one leaves one '&', and a trailing '&' is dropped as well:
    // "A&&B&" gives "A&B".
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

// The name assistive technologies give a control.
void setAccessibleName(GtkWidget* widget, const std::string& name) {
    atk_object_set_name(gtk_widget_get_accessible(widget), name.c_str());
}

// Text that reads well on `rgb`: black on light colours, white on dark ones.
uint32_t textColourOn(uint32_t rgb) {
    // A weighted brightness of the three bytes. For example, 0xF0F0F0 gives 240, so the text is
    // black. 0x336699 gives 15.2 + 59.9 + 17.4 = 92.6, so the text is white.
    const double luma = 0.299 * ((rgb >> 16) & 0xFF) + 0.587 * ((rgb >> 8) & 0xFF) + 0.114 * (rgb & 0xFF);
    return luma >= 128.0 ? 0x000000u : 0xFFFFFFu;
}

void setImageOf(GtkWidget* image, int id) {
    if (image == nullptr) {
        return;
    }
    // Id 0, or an image the resources cannot supply, clears the widget instead of leaving the
    // previous picture in place.
    GdkPixbuf* pixbuf = id != 0 ? imagePixbuf(id) : nullptr;
    if (pixbuf != nullptr) {
        gtk_image_set_from_pixbuf(GTK_IMAGE(image), pixbuf);
    } else {
        gtk_image_clear(GTK_IMAGE(image));
    }
}

}  // namespace

GtkDialogWindow::GtkDialogWindow(const DialogTemplate& dialog, GtkDialogWindow* parent, IWindowEvents& events)
    : m_events(events) {
    installDialogCss();
    // The template's sizes are in dialog units of its font, and the same units place every
    // control.
    const DialogUnits units = DialogUnits::forFont(dialog.fontSize);
    const int width = units.toPixelsX(dialog.cx);
    const int height = units.toPixelsY(dialog.cy);
    // The rect starts at the origin. show() moves the window to m_rect, so calling setRect() or
    // center() before showing decides where it appears.
    m_rect = RECT{0, 0, width, height};

    m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    // Sinks the floating reference so the window is held here until the destructor releases it.
    g_object_ref_sink(m_window);
    gtk_window_set_title(m_window, dialog.caption.c_str());
    // A popup style gets no frame or title bar, and only a sizing style lets the user resize.
    gtk_window_set_decorated(m_window, (dialog.style & DS_POPUP) == 0);
    gtk_window_set_resizable(m_window, (dialog.style & DS_SIZING) != 0);
    if (dialog.style & DS_TOOLWINDOW) {
        gtk_window_set_type_hint(m_window, GDK_WINDOW_TYPE_HINT_UTILITY);
    }
    // A tool window stays off the taskbar unless it is also marked as an application window.
    if ((dialog.style & DS_TOOLWINDOW) && !(dialog.style & DS_APPWINDOW)) {
        gtk_window_set_skip_taskbar_hint(m_window, TRUE);
    }
    if (dialog.style & DS_TOPMOST) {
        gtk_window_set_keep_above(m_window, TRUE);
    }
    if (dialog.style & DS_POPUP) {
        gtk_window_set_skip_pager_hint(m_window, TRUE);
    }
    (void)parent;
    gtk_window_set_default_size(m_window, width, height);

    GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(m_window));
    gtk_style_context_add_class(style, "p2p-dialog");
    char fontClass[32];
    // Pairs with the p2p-font-N rules added in installDialogCss.
    std::snprintf(fontClass, sizeof fontClass, "p2p-font-%d", dialog.fontSize);
    gtk_style_context_add_class(style, fontClass);
    // The template's background comes with a text colour that reads on it
    // whatever the theme's own colours are (a dark theme's light text on a
    // white dialog would not). Fields and buttons keep the theme's pair.
    GtkCssProvider* background = gtk_css_provider_new();
    char css[128];
    // Only the low 24 bits are printed as six hex digits. For example, 0xFFFFFF gives "window {
    // background-color: #ffffff; color: #000000; }".
    const uint32_t rgb = dialog.background & 0xFFFFFFu;
    std::snprintf(css, sizeof css, "window { background-color: #%06x; color: #%06x; }", rgb, textColourOn(rgb));
    gtk_css_provider_load_from_data(background, css, -1, nullptr);
    // Added to this window's own style context at application priority, so it outranks the theme
    // for this window alone. The context keeps its own reference, so the local one is dropped.
    gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(background), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(background);

    m_fixed = GTK_FIXED(gtk_fixed_new());
    // The size request is the template's size, so the window cannot shrink below the laid-out
    // area.
    gtk_widget_set_size_request(GTK_WIDGET(m_fixed), width, height);
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_fixed));
    gtk_widget_show(GTK_WIDGET(m_fixed));

    // Controls are added in template order, which matters because a label names only the control
    // added right after it.
    for (const ControlTemplate& c : dialog.controls) {
        addControl(c, units);
    }

    // Both handlers take this as their data, and the destructor disconnects by that data before
    // destroying the window.
    g_signal_connect(m_window, "key-press-event", G_CALLBACK(&GtkDialogWindow::onKeyPress), this);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(&GtkDialogWindow::onDelete), this);
}

GtkDialogWindow::~GtkDialogWindow() {
    // The fade's timeout source holds a pointer to this, so it is removed first.
    stopAnimation();
    g_signal_handlers_disconnect_by_data(m_window, this);
    // Raised and never lowered, so any clicked or changed signal emitted during teardown is not
    // passed on to the events object.
    ++m_quiet;
    // Each control's handlers were connected with its SignalData as data; they are disconnected
    // before m_signalData frees that data.
    for (const auto& data : m_signalData) {
        if (const Control* c = find(data->id)) {
            g_signal_handlers_disconnect_by_data(c->widget, data.get());
        }
    }
    // Destroying the window ends its child widgets. The unref that follows drops the reference
    // sunk in the constructor.
    gtk_widget_destroy(GTK_WIDGET(m_window));
    g_object_unref(m_window);
}

void GtkDialogWindow::addControl(const ControlTemplate& c, const DialogUnits& units) {
    const RECT r = units.toPixels(c.x, c.y, c.cx, c.cy);
    Control control{c.kind};
    GtkWidget* widget = nullptr;
    switch (c.kind) {
        case ControlKind::Label: {
            widget = gtk_label_new(withoutMnemonic(c.text).c_str());
            GtkLabel* label = GTK_LABEL(widget);
            gtk_label_set_line_wrap(label, TRUE);
            // One character of natural and maximum width keeps the label from asking for its full
            // text width. It then wraps within the size request set below.
            gtk_label_set_width_chars(label, 1);
            gtk_label_set_max_width_chars(label, 1);
            // When both the right and centre bits are set, right alignment wins.
            const float xalign = (c.style & CS_RIGHT) ? 1.0f : (c.style & CS_CENTER) ? 0.5f : 0.0f;
            gtk_label_set_xalign(label, xalign);
            gtk_label_set_yalign(label, 0.0f);
            if (c.style & CS_CENTER) {
                gtk_label_set_justify(label, GTK_JUSTIFY_CENTER);
            }
            break;
        }
        case ControlKind::Edit: {
            widget = gtk_entry_new();
            // Keeps the entry's natural width small so the template box alone sets its width.
            gtk_entry_set_width_chars(GTK_ENTRY(widget), 1);
            gtk_entry_set_text(GTK_ENTRY(widget), c.text.c_str());
            if (c.style & CS_PASSWORD) {
                gtk_entry_set_visibility(GTK_ENTRY(widget), FALSE);
            }
            break;
        }
        case ControlKind::CheckBox:
            widget = gtk_check_button_new_with_label(withoutMnemonic(c.text).c_str());
            break;
        case ControlKind::ComboBox:
            widget = gtk_combo_box_text_new();
            break;
        case ControlKind::Button:
            widget = gtk_button_new_with_label(withoutMnemonic(c.text).c_str());
            break;
        case ControlKind::BitmapButton: {
            widget = gtk_button_new();
            gtk_button_set_relief(GTK_BUTTON(widget), GTK_RELIEF_NONE);
            gtk_style_context_add_class(gtk_widget_get_style_context(widget), "p2p-bitmap-button");
            // The image is kept in control.image so that setImage and the press and release
            // handlers can swap it.
            control.image = gtk_image_new();
            gtk_container_add(GTK_CONTAINER(widget), control.image);
            gtk_widget_show(control.image);
            control.upImage = c.imageId;
            setImageOf(control.image, c.imageId);
            gtk_widget_set_tooltip_text(widget, nullptr);
            break;
        }
        case ControlKind::ProgressBar:
            widget = gtk_progress_bar_new();
            break;
        case ControlKind::Picture: {
            widget = gtk_image_new();
            control.image = widget;
            const bool centred = (c.style & CS_CENTERIMAGE) != 0;
            gtk_widget_set_halign(widget, centred ? GTK_ALIGN_CENTER : GTK_ALIGN_START);
            gtk_widget_set_valign(widget, centred ? GTK_ALIGN_CENTER : GTK_ALIGN_START);
            setImageOf(widget, c.imageId);
            control.upImage = c.imageId;
            if (centred) {
                // Centred in its box: the image sits in a box of the template's size.
                GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
                gtk_box_set_center_widget(GTK_BOX(box), widget);
                gtk_widget_show(widget);
                // From here on, the box is the control's widget, while control.image still points
                // to the image inside it.
                widget = box;
            }
            break;
        }
    }
    control.widget = widget;
    // As on Windows, a label names the field that follows it in the
    // template; buttons and pictures are named by their own text, and a
    // picture without one is decoration.
    const bool field = c.kind == ControlKind::Edit || c.kind == ControlKind::ComboBox ||
                       (c.kind == ControlKind::CheckBox && c.text.empty());
    // Only a label directly before the field in the template names it. Any other control in
    // between clears m_lastLabel on the line below.
    if (field && m_lastLabel != nullptr) {
        gtk_label_set_mnemonic_widget(GTK_LABEL(m_lastLabel), widget);
        setAccessibleName(widget, gtk_label_get_text(GTK_LABEL(m_lastLabel)));
    }
    m_lastLabel = c.kind == ControlKind::Label ? widget : nullptr;
    // A picture's name goes on the image itself and a bitmap button's on the button. A picture
    // without text is marked as a filler.
    if (c.kind == ControlKind::BitmapButton || c.kind == ControlKind::Picture) {
        GtkWidget* named = c.kind == ControlKind::Picture ? control.image : widget;
        if (!c.text.empty()) {
            setAccessibleName(named, withoutMnemonic(c.text));
        } else if (c.kind == ControlKind::Picture) {
            atk_object_set_role(gtk_widget_get_accessible(named), ATK_ROLE_FILLER);
        }
    }
    // A combo box's template height includes its open list; the box itself is one line.
    const int height = c.kind == ControlKind::ComboBox ? std::min(r.height(), units.toPixelsY(12)) : r.height();
    gtk_widget_set_size_request(widget, r.width(), height);
    gtk_fixed_put(m_fixed, widget, r.left, r.top);
    if (c.style & CS_DISABLED) {
        gtk_widget_set_sensitive(widget, FALSE);
    }
    // Hidden controls are still placed and recorded, so showControl can reveal them later.
    if (!(c.style & CS_HIDDEN)) {
        gtk_widget_show(widget);
    }
    // Static controls get no map entry and no handlers, so no accessor can reach them by id.
    if (c.id == IDC_STATIC) {
        return;
    }
    // Each SignalData lives on the heap, owned by m_signalData. Its address stays the same as the
    // vector grows, so the pointer given to GTK stays valid for the window's life.
    auto data = std::make_unique<SignalData>(SignalData{this, c.id});
    switch (c.kind) {
        case ControlKind::CheckBox:
        case ControlKind::Button:
            g_signal_connect(widget, "clicked", G_CALLBACK(&GtkDialogWindow::onClicked), data.get());
            break;
        case ControlKind::BitmapButton:
            g_signal_connect(widget, "clicked", G_CALLBACK(&GtkDialogWindow::onClicked), data.get());
            g_signal_connect(widget, "pressed", G_CALLBACK(&GtkDialogWindow::onButtonPressed), data.get());
            g_signal_connect(widget, "released", G_CALLBACK(&GtkDialogWindow::onButtonReleased), data.get());
            break;
        case ControlKind::ComboBox:
            g_signal_connect(widget, "changed", G_CALLBACK(&GtkDialogWindow::onComboChanged), data.get());
            break;
        default:
            break;
    }
    m_signalData.push_back(std::move(data));
    // A repeated id replaces the earlier entry in the map.
    m_controls[c.id] = control;
}

// The pointer points into the map, and std::map keeps it valid until that entry is erased.
GtkDialogWindow::Control* GtkDialogWindow::find(int id) {
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : &it->second;
}

const GtkDialogWindow::Control* GtkDialogWindow::find(int id) const {
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : &it->second;
}

GtkWidget* GtkDialogWindow::controlWidget(int id) const {
    const Control* c = find(id);
    return c != nullptr ? c->widget : nullptr;
}

void GtkDialogWindow::setTitle(const std::string& title) { gtk_window_set_title(m_window, title.c_str()); }

std::string GtkDialogWindow::title() const {
    // GTK returns null when no title was set, and that is mapped to an empty string.
    const char* t = gtk_window_get_title(m_window);
    return t != nullptr ? t : "";
}

void GtkDialogWindow::show(bool visible) {
    // Cancels any fade and restores full opacity first, so a call made during a fade ends the fade
    // at once.
    stopAnimation();
    m_visible = visible;
    gtk_widget_set_opacity(GTK_WIDGET(m_window), 1.0);
    if (visible) {
        gtk_window_move(m_window, m_rect.left, m_rect.top);
        gtk_widget_show(GTK_WIDGET(m_window));
    } else {
        gtk_widget_hide(GTK_WIDGET(m_window));
    }
}

void GtkDialogWindow::setRect(const RECT& rect) {
    m_rect = rect;
    gtk_window_move(m_window, rect.left, rect.top);
    // A zero or negative size only moves the window, but m_rect still stores that size, and
    // center() then works from it.
    if (rect.width() > 0 && rect.height() > 0) {
        gtk_window_resize(m_window, rect.width(), rect.height());
    }
}

void GtkDialogWindow::center() {
    RECT area = desktop().workArea();
    const int w = m_rect.width();
    const int h = m_rect.height();
    // For example, a 1920x1040 work area at the origin and a 400x300 window give x = 760 and y =
    // 370.
    const int x = area.left + (area.width() - w) / 2;
    const int y = area.top + (area.height() - h) / 2;
    setRect(RECT{x, y, x + w, y + h});
}

void GtkDialogWindow::stopAnimation() {
    if (m_animation != 0) {
        g_source_remove(m_animation);
        m_animation = 0;
    }
}

void GtkDialogWindow::animate(uint32_t milliseconds, DWORD flags) {
    const bool hide = (flags & AW_HIDE) != 0;
    // m_visible holds the target state rather than what is on screen, so a second call in the same
    // direction during a fade returns here.
    if (hide ? !m_visible : m_visible) {
        return;  // already as asked
    }
    const bool composited = gdk_screen_is_composited(gtk_widget_get_screen(GTK_WIDGET(m_window)));
    // Without a compositor, opacity has no effect. That case, a zero duration, or a missing blend
    // flag falls back to an immediate show or hide.
    if (!composited || milliseconds == 0 || !(flags & AW_BLEND)) {
        show(!hide);
        return;
    }
    stopAnimation();
    m_visible = !hide;
    m_fadingOut = hide;
    m_animationMs = milliseconds;
    m_animationStart = g_get_monotonic_time();
    if (!hide) {
        // A fade-in starts fully transparent and is mapped before the first tick.
        gtk_widget_set_opacity(GTK_WIDGET(m_window), 0.0);
        gtk_window_move(m_window, m_rect.left, m_rect.top);
        gtk_widget_show(GTK_WIDGET(m_window));
    }
    // Ticks about every 16 ms until the duration has passed.
    m_animation = g_timeout_add(16, &GtkDialogWindow::onAnimationTick, this);
}

gboolean GtkDialogWindow::onAnimationTick(gpointer data) {
    auto* self = static_cast<GtkDialogWindow*>(data);
    // Monotonic microseconds converted to milliseconds.
    const double elapsed = static_cast<double>(g_get_monotonic_time() - self->m_animationStart) / 1000.0;
    // t runs from 0 to 1 over the duration, and a zero duration divides by 1. For example, 120 ms
    // into a 300 ms fade gives opacity 0.4 when fading in and 0.6 when fading out.
    const double t = std::min(1.0, elapsed / std::max<uint32_t>(1, self->m_animationMs));
    gtk_widget_set_opacity(GTK_WIDGET(self->m_window), self->m_fadingOut ? 1.0 - t : t);
    if (t < 1.0) {
        return G_SOURCE_CONTINUE;
    }
    // Clearing the id before returning G_SOURCE_REMOVE keeps stopAnimation from removing a source
    // that GLib is already removing.
    self->m_animation = 0;
    if (self->m_fadingOut) {
        gtk_widget_hide(GTK_WIDGET(self->m_window));
    }
    // Opacity goes back to 1 so that a later plain show is fully opaque.
    gtk_widget_set_opacity(GTK_WIDGET(self->m_window), 1.0);
    return G_SOURCE_REMOVE;
}

void GtkDialogWindow::setIcon(HICON icon) {
    // The icon handle is used as an image resource id, and 0 unsets the window's icon.
    GdkPixbuf* pixbuf = icon != 0 ? imagePixbuf(icon) : nullptr;
    gtk_window_set_icon(m_window, pixbuf);
}

void GtkDialogWindow::bringToFront() {
    // Only a window that is shown, or fading in, is raised.
    if (m_visible) {
        gtk_window_present(m_window);
    }
}

void GtkDialogWindow::moveFocus(bool forward) {
    // Emits GtkWindow's key-binding signal, so focus follows GTK's own tab order.
    g_signal_emit_by_name(m_window, "move-focus", forward ? GTK_DIR_TAB_FORWARD : GTK_DIR_TAB_BACKWARD);
}

void GtkDialogWindow::setControlText(int id, const std::string& text) {
    Control* c = find(id);
    if (c == nullptr) {
        return;
    }
    // The changes below run quietly, so they are not reported as user commands.
    ++m_quiet;
    switch (c->kind) {
        case ControlKind::Label:
            gtk_label_set_text(GTK_LABEL(c->widget), withoutMnemonic(text).c_str());
            // The raw text, ampersands included, is stored on the widget, so controlText returns
            // it as it was set rather than as it is shown.
            g_object_set_data_full(G_OBJECT(c->widget), "p2p-text", g_strdup(text.c_str()), g_free);
            // Renaming a label also renames, for assistive technologies, the field it names.
            if (GtkWidget* field = gtk_label_get_mnemonic_widget(GTK_LABEL(c->widget))) {
                setAccessibleName(field, withoutMnemonic(text));
            }
            break;
        case ControlKind::Edit:
            gtk_entry_set_text(GTK_ENTRY(c->widget), text.c_str());
            break;
        case ControlKind::CheckBox:
        case ControlKind::Button:
            gtk_button_set_label(GTK_BUTTON(c->widget), withoutMnemonic(text).c_str());
            g_object_set_data_full(G_OBJECT(c->widget), "p2p-text", g_strdup(text.c_str()), g_free);
            break;
        case ControlKind::BitmapButton:
        case ControlKind::Picture:
            g_object_set_data_full(G_OBJECT(c->widget), "p2p-text", g_strdup(text.c_str()), g_free);
            setAccessibleName(c->kind == ControlKind::Picture ? c->image : c->widget, withoutMnemonic(text));
            break;
        default:
            g_object_set_data_full(G_OBJECT(c->widget), "p2p-text", g_strdup(text.c_str()), g_free);
            break;
    }
    --m_quiet;
}

std::string GtkDialogWindow::controlText(int id) const {
    const Control* c = find(id);
    if (c == nullptr) {
        return std::string();
    }
    // Edits and combo boxes report their live content. Other kinds prefer the stored text, then
    // the widget's own label, and otherwise give an empty string.
    if (c->kind == ControlKind::Edit) {
        return gtk_entry_get_text(GTK_ENTRY(c->widget));
    }
    if (c->kind == ControlKind::ComboBox) {
        // The returned string belongs to the caller and is freed after copying. No selection gives
        // an empty string.
        gchar* t = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(c->widget));
        std::string text = t != nullptr ? t : "";
        g_free(t);
        return text;
    }
    const char* stored = static_cast<const char*>(g_object_get_data(G_OBJECT(c->widget), "p2p-text"));
    if (stored != nullptr) {
        return stored;
    }
    if (c->kind == ControlKind::Label) {
        return gtk_label_get_text(GTK_LABEL(c->widget));
    }
    if (c->kind == ControlKind::CheckBox || c->kind == ControlKind::Button) {
        const char* label = gtk_button_get_label(GTK_BUTTON(c->widget));
        return label != nullptr ? label : "";
    }
    return std::string();
}

void GtkDialogWindow::enableControl(int id, bool enabled) {
    if (Control* c = find(id)) {
        gtk_widget_set_sensitive(c->widget, enabled);
    }
}

bool GtkDialogWindow::isControlEnabled(int id) const {
    const Control* c = find(id);
    return c != nullptr && gtk_widget_get_sensitive(c->widget);
}

void GtkDialogWindow::showControl(int id, bool visible) {
    if (Control* c = find(id)) {
        gtk_widget_set_visible(c->widget, visible);
    }
}

bool GtkDialogWindow::isControlVisible(int id) const {
    const Control* c = find(id);
    // Reports the widget's own visible flag, not whether its window is on screen.
    return c != nullptr && gtk_widget_get_visible(c->widget);
}

void GtkDialogWindow::setCheck(int id, int state) {
    Control* c = find(id);
    if (c == nullptr || c->kind != ControlKind::CheckBox) {
        return;
    }
    ++m_quiet;
    // Any nonzero state checks the box. Setting the state emits "clicked", which the quiet counter
    // keeps from becoming a BN_CLICKED command.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c->widget), state != 0);
    --m_quiet;
}

int GtkDialogWindow::check(int id) const {
    const Control* c = find(id);
    if (c == nullptr || c->kind != ControlKind::CheckBox) {
        return 0;
    }
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(c->widget)) ? 1 : 0;
}

void GtkDialogWindow::comboReset(int id) {
    Control* c = find(id);
    if (c == nullptr || c->kind != ControlKind::ComboBox) {
        return;
    }
    ++m_quiet;
    gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(c->widget));
    // The item count lives in the Control rather than being read from the model, so every change
    // to the list must go through these methods to keep it right.
    c->comboCount = 0;
    --m_quiet;
}

int GtkDialogWindow::comboInsert(int id, int index, const std::string& text) {
    Control* c = find(id);
    if (c == nullptr || c->kind != ControlKind::ComboBox) {
        return -1;
    }
    // An out-of-range index appends. With 3 items, an index of -1 or 7 inserts at position 3 and
    // returns 3.
    if (index < 0 || index > c->comboCount) {
        index = c->comboCount;
    }
    ++m_quiet;
    gtk_combo_box_text_insert_text(GTK_COMBO_BOX_TEXT(c->widget), index, text.c_str());
    ++c->comboCount;
    --m_quiet;
    return index;
}

int GtkDialogWindow::comboCount(int id) const {
    const Control* c = find(id);
    return c != nullptr && c->kind == ControlKind::ComboBox ? c->comboCount : 0;
}

std::string GtkDialogWindow::comboText(int id, int index) const {
    const Control* c = find(id);
    if (c == nullptr || c->kind != ControlKind::ComboBox || index < 0 || index >= c->comboCount) {
        return std::string();
    }
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(c->widget));
    GtkTreeIter iter;
    if (!gtk_tree_model_iter_nth_child(model, &iter, nullptr, index)) {
        return std::string();
    }
    gchar* text = nullptr;
    // Reads column 0, where GtkComboBoxText keeps its item text. The copy is freed after it has
    // been read.
    gtk_tree_model_get(model, &iter, 0, &text, -1);
    std::string result = text != nullptr ? text : "";
    g_free(text);
    return result;
}

void GtkDialogWindow::comboSetSelection(int id, int index) {
    Control* c = find(id);
    if (c == nullptr || c->kind != ControlKind::ComboBox) {
        return;
    }
    ++m_quiet;
    // An index outside the list clears the selection.
    gtk_combo_box_set_active(GTK_COMBO_BOX(c->widget), index >= 0 && index < c->comboCount ? index : -1);
    --m_quiet;
}

int GtkDialogWindow::comboSelection(int id) const {
    const Control* c = find(id);
    if (c == nullptr || c->kind != ControlKind::ComboBox) {
        return -1;
    }
    // Gives -1 when nothing is selected.
    return gtk_combo_box_get_active(GTK_COMBO_BOX(c->widget));
}

void GtkDialogWindow::setImage(int id, int imageId, int pressedImageId) {
    Control* c = find(id);
    // Only bitmap buttons and pictures have an image. A pressed image of 0 leaves a bitmap
    // button's image unchanged while it is held.
    if (c == nullptr || c->image == nullptr) {
        return;
    }
    c->upImage = imageId;
    c->downImage = pressedImageId;
    setImageOf(c->image, imageId);
}

void GtkDialogWindow::updateProgress(Control& c) {
    // Computed in double, so upper - lower cannot overflow. For example, range 10..110 at position
    // 35 gives 0.25, and an empty or reversed range gives 0.
    const double span = static_cast<double>(c.upper) - c.lower;
    double fraction = span > 0 ? (static_cast<double>(c.position) - c.lower) / span : 0.0;
    fraction = std::max(0.0, std::min(1.0, fraction));
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(c.widget), fraction);
}

void GtkDialogWindow::setProgressRange(int id, int lower, int upper) {
    Control* c = find(id);
    if (c == nullptr || c->kind != ControlKind::ProgressBar) {
        return;
    }
    c->lower = lower;
    c->upper = upper;
    updateProgress(*c);
}

void GtkDialogWindow::setProgressPosition(int id, int position) {
    Control* c = find(id);
    if (c == nullptr || c->kind != ControlKind::ProgressBar) {
        return;
    }
    c->position = position;
    updateProgress(*c);
}

void GtkDialogWindow::onClicked(GtkButton*, gpointer data) {
    auto* d = static_cast<SignalData*>(data);
    // Commands are passed on only when no change made in code is under way.
    if (d->window->m_quiet == 0) {
        d->window->m_events.onControlCommand(d->id, BN_CLICKED);
    }
}

void GtkDialogWindow::onComboChanged(GtkComboBox*, gpointer data) {
    auto* d = static_cast<SignalData*>(data);
    if (d->window->m_quiet == 0) {
        d->window->m_events.onControlCommand(d->id, CBN_SELCHANGE);
    }
}

void GtkDialogWindow::onButtonPressed(GtkButton*, gpointer data) {
    auto* d = static_cast<SignalData*>(data);
    // A bitmap button with no pressed image keeps its image throughout.
    if (Control* c = d->window->find(d->id); c != nullptr && c->downImage != 0) {
        setImageOf(c->image, c->downImage);
    }
}

void GtkDialogWindow::onButtonReleased(GtkButton*, gpointer data) {
    auto* d = static_cast<SignalData*>(data);
    if (Control* c = d->window->find(d->id); c != nullptr && c->downImage != 0) {
        setImageOf(c->image, c->upImage);
    }
}

// Only Enter (three keys), Escape and unshifted Tab are offered to the events, while Shift+Tab and
// every other key go to GTK. TRUE stops GTK's own handling, so if onKeyDown returns false, Tab
// still moves focus as usual.
gboolean GtkDialogWindow::onKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<GtkDialogWindow*>(data);
    UINT key = 0;
    switch (event->keyval) {
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
            key = VK_RETURN;
            break;
        case GDK_KEY_Escape:
            key = VK_ESCAPE;
            break;
        case GDK_KEY_Tab:
            if ((event->state & GDK_SHIFT_MASK) == 0) {
                key = VK_TAB;
            }
            break;
        default:
            break;
    }
    if (key == 0) {
        return FALSE;
    }
    return self->m_events.onKeyDown(key) ? TRUE : FALSE;
}

gboolean GtkDialogWindow::onDelete(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<GtkDialogWindow*>(data)->m_events.onCloseRequest();
    // Returning TRUE keeps GTK from destroying the window itself, which leaves the closing to
    // onCloseRequest.
    return TRUE;
}

}  // namespace p2ptoolkit::platform
