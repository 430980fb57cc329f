// The download dialogs on GTK 3: a native file chooser for saving (the
// overwrite of an existing file is confirmed) and a box that does not hold
// up the browser for the outcome, both in the interface's language.
#pragma once

#include "platform/gtk/browser/downloaddialogs.h"

namespace p2ptoolkit::platform {

class GtkDownloadDialogs : public IDownloadDialogs {
public:
    void askWhereToSave(GtkWindow* parent, const std::string& folder, const std::string& name, Answer answer) override;
    void tellOutcome(GtkWindow* parent, const DownloadOutcome& outcome) override;
};

}  // namespace p2ptoolkit::platform
