/*
 * Shows a message box as a GtkMessageDialog that runs on its own main-context iterations rather
 * than gtk_dialog_run, so a quit can end it. The style's icon bits choose the message type and its
 * low bits choose the buttons, labelled with layer texts; BoxAnswer carries the response from the
 * signal back to the loop, which maps it to an ID result.
 */
#include "platform/gtk/gtkmessagebox.h"

#include <gtk/gtk.h>

#include "platform/gtk/gtkdialogwindow.h"
#include "platform/layertexts.h"
#include "platform/messagequeue.h"

namespace p2ptoolkit::platform {

namespace {

struct BoxAnswer {
    gint response = GTK_RESPONSE_NONE;
    bool given = false;
};

void onBoxResponse(GtkDialog*, gint response, gpointer data) {
    auto* answer = static_cast<BoxAnswer*>(data);
    answer->response = response;
    answer->given = true;
}

}  // namespace

int GtkMessageBox::show(IWindow* owner, const std::string& text, const std::string& caption, UINT type) {
    GtkMessageType messageType = GTK_MESSAGE_OTHER;
    // Bits 0xF0 hold the icon style; an unlisted value keeps GTK_MESSAGE_OTHER, which shows no
    // icon.
    switch (type & 0xF0u) {
        case MB_ICONERROR:
            messageType = GTK_MESSAGE_ERROR;
            break;
        case MB_ICONQUESTION:
            messageType = GTK_MESSAGE_QUESTION;
            break;
        case MB_ICONWARNING:
            messageType = GTK_MESSAGE_WARNING;
            break;
        case MB_ICONINFORMATION:
            messageType = GTK_MESSAGE_INFO;
            break;
        default:
            break;
    }
    GtkWindow* parent = nullptr;
    // A hidden owner is not used as parent, so the box is centred on the screen rather than on a
    // window that is not shown.
    if (auto* w = dynamic_cast<GtkDialogWindow*>(owner); w != nullptr && w->isVisible()) {
        parent = w->gtkWindow();
    }
    ModalLoopScope modal;
    if (modal.ending()) {
        return IDCANCEL;  // the program quits: no box any more
    }
    GtkWidget* box =
        gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, messageType, GTK_BUTTONS_NONE, "%s", text.c_str());
    // The buttons speak the interface's language, not the locale's.
    const auto add = [box](LayerText label, gint response) {
        gtk_dialog_add_button(GTK_DIALOG(box), layerText(label).c_str(), response);
    };
    // The low bits choose the buttons, and any style besides OK/Cancel and Yes/No gets a single
    // OK. The affirmative button is added last and made the default, so Enter picks it.
    switch (type & 0xFu) {
        case MB_OKCANCEL:
            add(LayerText::Cancel, GTK_RESPONSE_CANCEL);
            add(LayerText::Ok, GTK_RESPONSE_OK);
            gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
            break;
        case MB_YESNO:
            add(LayerText::No, GTK_RESPONSE_NO);
            add(LayerText::Yes, GTK_RESPONSE_YES);
            gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_YES);
            break;
        default:
            add(LayerText::Ok, GTK_RESPONSE_OK);
            gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
            break;
    }
    gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
    gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
    gtk_window_set_position(GTK_WINDOW(box), parent != nullptr ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    // The box's own loop, which a quit ends too (as it ends every modal
    // loop): the box then answers Cancel.
    BoxAnswer answer;
    const gulong handler = g_signal_connect(box, "response", G_CALLBACK(&onBoxResponse), &answer);
    gtk_widget_show(box);
    while (!answer.given && !modal.ending()) {
        g_main_context_iteration(nullptr, TRUE);
    }
    // Disconnected before the box is destroyed and before the local answer goes out of scope, so
    // no later response writes into it.
    g_signal_handler_disconnect(box, handler);
    const gint response = answer.given ? answer.response : GTK_RESPONSE_CANCEL;
    gtk_widget_destroy(box);
    switch (response) {
        case GTK_RESPONSE_OK:
            return IDOK;
        case GTK_RESPONSE_YES:
            return IDYES;
        case GTK_RESPONSE_NO:
            return IDNO;
        case GTK_RESPONSE_CANCEL:
            return IDCANCEL;
        // Other responses, such as GTK_RESPONSE_DELETE_EVENT from closing the box with Escape or
        // its frame, give IDOK for a plain OK box and IDCANCEL otherwise; for example, Escape on a
        // Yes/No box returns IDCANCEL.
        default:
            return (type & 0xFu) == MB_OK ? IDOK : IDCANCEL;
    }
}

}  // namespace p2ptoolkit::platform
