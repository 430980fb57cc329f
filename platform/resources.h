// The application's resources by id: dialog templates, images (bitmaps and
// icons, as PNG or SVG bytes built into the program) and strings. The
// application registers them at start-up; the layer looks them up.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dialogtemplate.h"
#include "platform/win32.h"

namespace p2ptoolkit::platform {

class Resources {
public:
    static Resources& instance();

    void addDialog(DialogTemplate dialog);
    // Bytes of a PNG or SVG image; the data must outlive the program (built-in data).
    void addImage(int id, std::string_view bytes);
    void addString(int id, std::string text);

    // The template, or null when none has that id.
    const DialogTemplate* dialog(int id) const;
    // The bytes, or an empty view when none has that id.
    std::string_view image(int id) const;
    bool hasImage(int id) const { return !image(id).empty(); }
    std::optional<std::string> string(int id) const;

    void clear();

private:
    mutable std::mutex m_mutex;
    std::map<int, DialogTemplate> m_dialogs;
    std::map<int, std::string_view> m_images;
    std::map<int, std::string> m_strings;
};

// The string resource `id` into `text`; false (text unchanged) when there is none.
bool LoadString(int id, std::string& text);

// An icon handle is its resource id.
inline HICON LoadIcon(int id) { return id; }

// A bitmap resource by id (the stand-in of a loaded bitmap object).
using HBITMAP = int;

class CBitmap {
public:
    BOOL LoadBitmap(int id) {
        m_id = Resources::instance().hasImage(id) ? id : 0;
        return m_id != 0 ? TRUE : FALSE;
    }
    void DeleteObject() { m_id = 0; }
    HBITMAP GetSafeHandle() const { return m_id; }
    operator HBITMAP() const { return m_id; }

private:
    HBITMAP m_id = 0;
};

}  // namespace p2ptoolkit::platform
