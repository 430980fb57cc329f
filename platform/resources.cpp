#include "platform/resources.h"

namespace p2ptoolkit::platform {

Resources& Resources::instance() {
    static Resources resources;
    return resources;
}

void Resources::addDialog(DialogTemplate dialog) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const int id = dialog.id;
    m_dialogs[id] = std::move(dialog);
}

void Resources::addImage(int id, std::string_view bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_images[id] = bytes;
}

void Resources::addString(int id, std::string text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strings[id] = std::move(text);
}

const DialogTemplate* Resources::dialog(int id) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_dialogs.find(id);
    // Entries are never removed while windows exist, so the pointer stays valid.
    return it == m_dialogs.end() ? nullptr : &it->second;
}

std::string_view Resources::image(int id) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_images.find(id);
    return it == m_images.end() ? std::string_view() : it->second;
}

std::optional<std::string> Resources::string(int id) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_strings.find(id);
    if (it == m_strings.end()) {
        return std::nullopt;
    }
    return it->second;
}

void Resources::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dialogs.clear();
    m_images.clear();
    m_strings.clear();
}

bool LoadString(int id, std::string& text) {
    std::optional<std::string> s = Resources::instance().string(id);
    if (!s) {
        return false;
    }
    text = std::move(*s);
    return true;
}

}  // namespace p2ptoolkit::platform
