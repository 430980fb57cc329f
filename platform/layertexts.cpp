#include "platform/layertexts.h"

#include <mutex>
#include <utility>

namespace p2ptoolkit::platform {

namespace {

struct Source {
    std::mutex mutex;
    std::function<std::string(LayerText)> function;
};

Source& source() {
    static Source s;
    return s;
}

const char* englishText(LayerText text) {
    switch (text) {
        case LayerText::Ok:
            return "OK";
        case LayerText::Cancel:
            return "Cancel";
        case LayerText::Yes:
            return "Yes";
        case LayerText::No:
            return "No";
        case LayerText::ShowHidePanel:
            return "Show or hide the panel";
        case LayerText::DownloadChooserTitle:
            return "Save the file";
        case LayerText::DownloadSave:
            return "Save";
        case LayerText::DownloadTitle:
            return "Download";
        case LayerText::DownloadSaved:
            return "The file was saved as {path}";
        case LayerText::DownloadFailed:
            return "The file {name} was not saved: {reason}";
        case LayerText::DownloadReasonNetwork:
            return "the transfer broke off before its end.";
        case LayerText::DownloadReasonWrite:
            return "it could not be written in the chosen folder.";
        case LayerText::DownloadReasonUnsupported:
            return "its address cannot be fetched.";
    }
    return "";
}

}  // namespace

void setLayerTextSource(std::function<std::string(LayerText)> function) {
    std::lock_guard<std::mutex> hold(source().mutex);
    source().function = std::move(function);
}

std::string layerText(LayerText text) {
    std::function<std::string(LayerText)> function;
    {
        std::lock_guard<std::mutex> hold(source().mutex);
        function = source().function;
    }
    std::string answer = function ? function(text) : std::string();
    return answer.empty() ? englishText(text) : answer;
}

}  // namespace p2ptoolkit::platform
