#include "platform/gtk/gtktraywindow.h"

#include <algorithm>

#include "platform/desktop.h"
#include "platform/gtk/gtkmenu.h"
#include "platform/layertexts.h"

namespace p2ptoolkit::platform {

namespace {

constexpr int kIconSize = 32;
constexpr int kMargin = 12;

// "Korvel Connect\nClosed": the first line names the program, the rest is its state.
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

std::string restOf(const std::string& text) {
    const size_t end = text.find('\n');
    return end == std::string::npos ? std::string() : text.substr(end + 1);
}

std::string oneLine(const std::string& text) {
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            line += " - ";
        } else {
            line += c;
        }
    }
    return line;
}

}  // namespace

GtkTrayWindow::GtkTrayWindow(ITrayEvents& events) : m_events(events) {
    m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    g_object_ref_sink(m_window);
    gtk_window_set_resizable(m_window, FALSE);
    gtk_container_set_border_width(GTK_CONTAINER(m_window), kMargin);

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    GtkWidget* header = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    m_image = gtk_image_new();
    m_status = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(m_status), 0.0f);
    gtk_box_pack_start(GTK_BOX(header), m_image, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(header), m_status, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(column), header, FALSE, FALSE, 0);

    m_showHide = gtk_button_new_with_label(layerText(LayerText::ShowHidePanel).c_str());
    g_signal_connect(m_showHide, "clicked", G_CALLBACK(&GtkTrayWindow::onShowHide), this);
    gtk_box_pack_start(GTK_BOX(column), m_showHide, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 0);

    m_entries = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_box_pack_start(GTK_BOX(column), m_entries, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(m_window), column);
    gtk_widget_show_all(column);

    g_signal_connect(m_window, "delete-event", G_CALLBACK(&GtkTrayWindow::onDelete), this);
    g_signal_connect(m_window, "focus-in-event", G_CALLBACK(&GtkTrayWindow::onFocusIn), this);

    gtk_widget_show(GTK_WIDGET(m_window));
    place();
}

void GtkTrayWindow::place() {
    // The work area's top right corner: on the side where trays sit, and
    // clear of the browser panel, which docks at the bottom right. The corner
    // is worked out here, for without a window manager nobody applies a
    // window's gravity.
    GtkRequisition size;
    gtk_widget_get_preferred_size(GTK_WIDGET(m_window), nullptr, &size);
    const RECT area = desktop().workArea();
    gtk_window_move(m_window, std::max(area.left, area.right - size.width - kMargin), area.top + kMargin);
}

GtkTrayWindow::~GtkTrayWindow() {
    g_signal_handlers_disconnect_by_data(m_window, this);
    g_signal_handlers_disconnect_by_data(m_showHide, this);
    for (GtkButton* button : buttons()) {
        g_signal_handlers_disconnect_by_data(button, this);
    }
    gtk_widget_destroy(GTK_WIDGET(m_window));
    g_object_unref(m_window);
}

void GtkTrayWindow::setTip(const std::string& tip) {
    gtk_window_set_title(m_window, oneLine(tip).c_str());
    gtk_label_set_text(GTK_LABEL(m_status), restOf(tip).c_str());
    atk_object_set_name(gtk_widget_get_accessible(m_image), firstLine(tip).c_str());
}

void GtkTrayWindow::setIcon(GdkPixbuf* pixbuf) {
    gtk_window_set_icon(m_window, pixbuf);
    if (pixbuf == nullptr) {
        gtk_image_set_from_icon_name(GTK_IMAGE(m_image), "network-workgroup", GTK_ICON_SIZE_DND);
        return;
    }
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    if (width <= 0 || height <= 0) {
        return;
    }
    const double scale = static_cast<double>(kIconSize) / std::max(width, height);
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(pixbuf, std::max(1, static_cast<int>(width * scale)),
                                                std::max(1, static_cast<int>(height * scale)), GDK_INTERP_BILINEAR);
    gtk_image_set_from_pixbuf(GTK_IMAGE(m_image), scaled);
    if (scaled != nullptr) {
        g_object_unref(scaled);
    }
}

void GtkTrayWindow::setMenu(const std::vector<MenuItem>& items) {
    // The language may have changed with the menu.
    gtk_button_set_label(GTK_BUTTON(m_showHide), layerText(LayerText::ShowHidePanel).c_str());
    if (items == m_items) {
        return;
    }
    m_items = items;
    GList* children = gtk_container_get_children(GTK_CONTAINER(m_entries));
    for (GList* child = children; child != nullptr; child = child->next) {
        g_signal_handlers_disconnect_by_data(child->data, this);
        gtk_widget_destroy(GTK_WIDGET(child->data));
    }
    g_list_free(children);
    for (const MenuItem& item : m_items) {
        GtkWidget* widget;
        if (item.flags & MF_SEPARATOR) {
            widget = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
        } else {
            widget = gtk_button_new_with_label(item.text.c_str());
            setMenuCommand(G_OBJECT(widget), item.id);
            g_signal_connect(widget, "clicked", G_CALLBACK(&GtkTrayWindow::onEntry), this);
        }
        gtk_widget_show(widget);
        gtk_box_pack_start(GTK_BOX(m_entries), widget, FALSE, FALSE, 0);
    }
    place();  // the window grew
}

std::vector<GtkButton*> GtkTrayWindow::buttons() const {
    std::vector<GtkButton*> list{GTK_BUTTON(m_showHide)};
    GList* children = gtk_container_get_children(GTK_CONTAINER(m_entries));
    for (GList* child = children; child != nullptr; child = child->next) {
        if (GTK_IS_BUTTON(child->data)) {
            list.push_back(GTK_BUTTON(child->data));
        }
    }
    g_list_free(children);
    return list;
}

gboolean GtkTrayWindow::onDelete(GtkWidget*, GdkEvent*, gpointer data) {
    gtk_window_iconify(static_cast<GtkTrayWindow*>(data)->m_window);
    return TRUE;
}

gboolean GtkTrayWindow::onFocusIn(GtkWidget*, GdkEvent*, gpointer data) {
    // The connection may have changed without a word to the tray.
    static_cast<GtkTrayWindow*>(data)->m_events.onMenuWanted();
    return FALSE;
}

void GtkTrayWindow::onShowHide(GtkButton*, gpointer data) {
    static_cast<GtkTrayWindow*>(data)->m_events.onTrayMouse(WM_LBUTTONDBLCLK);
}

void GtkTrayWindow::onEntry(GtkButton* button, gpointer data) {
    static_cast<GtkTrayWindow*>(data)->m_events.onMenuCommand(menuCommandOf(G_OBJECT(button)));
}

}  // namespace p2ptoolkit::platform
