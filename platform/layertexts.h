// The few texts that the desktop layer shows on its own (message box
// buttons, the window that stands in for a missing tray). The application
// gives them in its interface language; English until it does.
#pragma once

#include <functional>
#include <string>

namespace p2ptoolkit::platform {

enum class LayerText {
    Ok,
    Cancel,
    Yes,
    No,
    ShowHidePanel,  // the tray's double click: shows or hides the main panel
    // Saving a file that the browser does not show.
    DownloadChooserTitle,       // the title of the file chooser
    DownloadSave,               // its button that saves
    DownloadTitle,              // the title of the box that tells how it went
    DownloadSaved,              // "{path}" stands for where the file now is
    DownloadFailed,             // "{name}" the file's name, "{reason}" one of the reasons below
    DownloadReasonNetwork,      // the transfer broke off
    DownloadReasonWrite,        // the file could not be written
    DownloadReasonUnsupported,  // the address cannot be fetched at all
};

// The source of the texts, asked at each use so that a change of language
// shows at once; an empty function (or an empty answer) gives English.
void setLayerTextSource(std::function<std::string(LayerText)> source);
std::string layerText(LayerText text);

}  // namespace p2ptoolkit::platform
