// What the browser's downloads ask of the user and tell them: where to save
// a file (nothing is written before an answer) and how the saving went. The
// desktop answers with GTK's file chooser and a message box
// (gtkdownloaddialogs.h); tests set dialogs of their own in its stead.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace p2ptoolkit::platform {

// How one download ended, as the user is told.
struct DownloadOutcome {
    bool saved = false;
    std::string path;     // the file the user chose
    std::string message;  // the text shown, in the interface's language
};

class IDownloadDialogs {
public:
    virtual ~IDownloadDialogs() = default;

    // The path (UTF-8, local) that the user chose for a file offered under
    // `name`, starting in `folder`; nothing when the user declined. `answer`
    // is called once, on the user-interface thread, later or at once.
    // `parent` (may be null) is the window whose page offered the file.
    using Answer = std::function<void(const std::optional<std::string>& path)>;
    virtual void askWhereToSave(GtkWindow* parent, const std::string& folder, const std::string& name,
                                Answer answer) = 0;
    // Tells the user how a download they asked for ended; returns at once.
    virtual void tellOutcome(GtkWindow* parent, const DownloadOutcome& outcome) = 0;
};

// The dialogs of every download from now on; null puts GTK's back.
void setDownloadDialogs(std::shared_ptr<IDownloadDialogs> dialogs);
// The dialogs in use: those set, else GTK's.
std::shared_ptr<IDownloadDialogs> downloadDialogs();

}  // namespace p2ptoolkit::platform
