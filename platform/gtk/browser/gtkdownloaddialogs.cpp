#include "platform/gtk/browser/gtkdownloaddialogs.h"

#include <memory>
#include <utility>

#include "platform/layertexts.h"

namespace p2ptoolkit::platform {

namespace {

struct PendingChoice {
    GtkFileChooserNative* chooser;
    IDownloadDialogs::Answer answer;
};

void onChooserResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<PendingChoice> pending(static_cast<PendingChoice*>(data));
    std::optional<std::string> path;
    if (response == GTK_RESPONSE_ACCEPT) {
        gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        if (file != nullptr) {
            path = file;
            g_free(file);
        }
    }
    g_signal_handlers_disconnect_by_data(dialog, data);
    gtk_native_dialog_destroy(dialog);
    g_object_unref(pending->chooser);
    pending->answer(path);
}

std::shared_ptr<IDownloadDialogs>& dialogsInUse() {
    static std::shared_ptr<IDownloadDialogs> dialogs;
    return dialogs;
}

}  // namespace

// Only the user-interface thread asks and tells.
void setDownloadDialogs(std::shared_ptr<IDownloadDialogs> dialogs) { dialogsInUse() = std::move(dialogs); }

std::shared_ptr<IDownloadDialogs> downloadDialogs() {
    if (dialogsInUse() == nullptr) {
        dialogsInUse() = std::make_shared<GtkDownloadDialogs>();
    }
    return dialogsInUse();
}

void GtkDownloadDialogs::askWhereToSave(GtkWindow* parent, const std::string& folder, const std::string& name,
                                        Answer answer) {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        layerText(LayerText::DownloadChooserTitle).c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE,
        layerText(LayerText::DownloadSave).c_str(), layerText(LayerText::Cancel).c_str());
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_local_only(files, TRUE);
    gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
    gtk_file_chooser_set_create_folders(files, TRUE);
    gtk_file_chooser_set_current_folder(files, folder.c_str());
    gtk_file_chooser_set_current_name(files, name.c_str());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    auto* pending = new PendingChoice{chooser, std::move(answer)};
    g_signal_connect(chooser, "response", G_CALLBACK(&onChooserResponse), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void GtkDownloadDialogs::tellOutcome(GtkWindow* parent, const DownloadOutcome& outcome) {
    GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT,
                                            outcome.saved ? GTK_MESSAGE_INFO : GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE,
                                            "%s", outcome.message.c_str());
    gtk_dialog_add_button(GTK_DIALOG(box), layerText(LayerText::Ok).c_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    gtk_window_set_title(GTK_WINDOW(box), layerText(LayerText::DownloadTitle).c_str());
    gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
    gtk_window_set_position(GTK_WINDOW(box), parent != nullptr ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    g_signal_connect(box, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(box);
}

}  // namespace p2ptoolkit::platform
