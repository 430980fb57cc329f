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
