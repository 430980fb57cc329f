#include "platform/system/registryfile.h"

#include "platform/system/textencoding.h"
#include "platform/system/userprofile.h"
#include "toolkit/libs/base/ascii.h"
#include "toolkit/libs/base/path.h"

namespace p2ptoolkit::platform {

namespace {

constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeader4 = "REGEDIT4";

std::string_view trimBlanks(std::string_view s) noexcept {
    while (!s.empty() && isSpaceOrTab(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpaceOrTab(s.back())) s.remove_suffix(1);
    return s;
}

// The file's text as UTF-8 lines, without their line ends.
std::vector<std::string> textLines(std::string_view bytes) {
    std::string text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        text = utf16LeToUtf8(bytes.substr(2));
    } else {
        if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
        text = textToUtf8(bytes);
    }
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// A quoted text starting at s[pos] == '"': its content with \\ and \" undone,
// and the position after the closing quote. False when it is not closed.
bool readQuoted(std::string_view s, size_t& pos, std::string& out) {
    out.clear();
    for (size_t i = pos + 1; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            pos = i + 1;
            return true;
        }
        if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
            out += s[i + 1];
            ++i;
            continue;
        }
        out += c;
    }
    return false;
}

// "hh,hh,..." (blanks allowed around each byte; may be empty).
bool readHexList(std::string_view list, std::string& out) {
    out.clear();
    list = trimBlanks(list);
    if (list.empty()) return true;
    size_t start = 0;
    for (;;) {
        size_t comma = list.find(',', start);
        std::string_view item =
            trimBlanks(list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (item.size() != 2) return false;
        int high = hexDigitValue(item[0]);
        int low = hexDigitValue(item[1]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        if (comma == std::string_view::npos) return true;
        start = comma + 1;
    }
}

// The data after '=': fills the value's type, data and readable flag.
// `unicode` is set for the newer format, whose hex string data is UTF-16LE.
void readData(std::string_view data, bool unicode, RegistryFile::Value& value) {
    value.readable = false;
    value.type = RegistryFile::kNone;
    value.data.clear();
    if (!data.empty() && data.front() == '"') {
        value.type = RegistryFile::kString;
        size_t pos = 0;
        std::string text;
        if (!readQuoted(data, pos, text) || !trimBlanks(data.substr(pos)).empty()) return;
        value.data = text;
        value.data += '\0';
        value.readable = true;
        return;
    }
    if (startsWithIgnoreCase(data, "dword:")) {
        value.type = RegistryFile::kDword;
        std::string_view digits = trimBlanks(data.substr(6));
        if (digits.empty() || digits.size() > 8) return;
        uint32_t number = 0;
        for (char c : digits) {
            int d = hexDigitValue(c);
            if (d < 0) return;
            number = number * 16 + static_cast<uint32_t>(d);
        }
        for (int k = 0; k < 4; ++k) value.data += static_cast<char>((number >> (8 * k)) & 0xFF);
        value.readable = true;
        return;
    }
    if (startsWithIgnoreCase(data, "hex")) {
        std::string_view rest = data.substr(3);
        uint32_t type = RegistryFile::kBinary;
        if (!rest.empty() && rest.front() == '(') {
            size_t close = rest.find(')');
            if (close == std::string_view::npos || close == 1 || close > 9) return;
            type = 0;
            for (char c : rest.substr(1, close - 1)) {
                int d = hexDigitValue(c);
                if (d < 0) return;
                type = type * 16 + static_cast<uint32_t>(d);
            }
            rest.remove_prefix(close + 1);
        }
        value.type = type;
        if (rest.empty() || rest.front() != ':') return;
        std::string bytes;
        if (!readHexList(rest.substr(1), bytes)) return;
        bool text =
            type == RegistryFile::kString || type == RegistryFile::kExpandString || type == RegistryFile::kMultiString;
        if (text)
            value.data = unicode ? utf16LeToUtf8(bytes) : textToUtf8(bytes);
        else
            value.data = bytes;
        value.readable = true;
        return;
    }
}

}  // namespace

std::string RegistryFile::normalizedPath(std::string_view path) {
    while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
    while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    std::string out(path);
    for (char& c : out) c = lowerAscii(c);
    return out;
}

bool RegistryFile::parse(std::string_view bytes) {
    m_keys.clear();
    std::vector<std::string> lines = textLines(bytes);
    size_t i = 0;
    while (i < lines.size() && trimBlanks(lines[i]).empty()) ++i;
    if (i == lines.size()) return false;
    std::string_view header = trimBlanks(lines[i]);
    bool unicode;
    if (header == kHeader5)
        unicode = true;
    else if (header == kHeader4)
        unicode = false;
    else
        return false;
    ++i;

    Key* current = nullptr;
    for (; i < lines.size(); ++i) {
        std::string_view line = trimBlanks(lines[i]);
        if (line.empty() || line.front() == ';') continue;

        if (line.front() == '[') {
            current = nullptr;
            size_t close = line.rfind(']');
            if (close == std::string_view::npos) continue;
            std::string_view inner = line.substr(1, close - 1);
            bool remove = !inner.empty() && inner.front() == '-';
            if (remove) inner.remove_prefix(1);
            size_t slash = inner.find('\\');
            std::string_view root = inner.substr(0, slash);
            if (!equalsIgnoreCase(root, "HKEY_CURRENT_USER") && !equalsIgnoreCase(root, "HKCU")) continue;
            std::string path =
                normalizedPath(slash == std::string_view::npos ? std::string_view() : inner.substr(slash));
            if (remove) {
                for (auto it = m_keys.begin(); it != m_keys.end();) {
                    bool under = it->first == path || path.empty() ||
                                 (it->first.size() > path.size() && it->first.compare(0, path.size(), path) == 0 &&
                                  it->first[path.size()] == '\\');
                    it = under ? m_keys.erase(it) : std::next(it);
                }
                continue;
            }
            // The key and every key above it exist.
            m_keys.try_emplace(std::string());
            for (size_t k = path.find('\\'); k != std::string::npos; k = path.find('\\', k + 1))
                m_keys.try_emplace(path.substr(0, k));
            current = &m_keys[path];
            continue;
        }

        if (line.front() != '"' && line.front() != '@') continue;
        Value value;
        size_t pos;
        if (line.front() == '@') {
            pos = 1;
        } else {
            pos = 0;
            if (!readQuoted(line, pos, value.name)) continue;
        }
        while (pos < line.size() && isSpaceOrTab(line[pos])) ++pos;
        if (pos >= line.size() || line[pos] != '=') continue;
        std::string data(trimBlanks(line.substr(pos + 1)));
        // Hex lists go on over the lines that end in '\'.
        if (startsWithIgnoreCase(data, "hex")) {
            while (!data.empty() && data.back() == '\\' && i + 1 < lines.size()) {
                data.pop_back();
                data += trimBlanks(lines[++i]);
            }
        }
        if (!current) continue;

        auto existing = current->values.begin();
        while (existing != current->values.end() && !equalsIgnoreCase(existing->name, value.name)) ++existing;
        if (data == "-") {
            if (existing != current->values.end()) current->values.erase(existing);
            continue;
        }
        readData(data, unicode, value);
        if (existing != current->values.end())
            *existing = std::move(value);
        else
            current->values.push_back(std::move(value));
    }
    return true;
}

const RegistryFile::Key* RegistryFile::findKey(std::string_view path) const {
    auto it = m_keys.find(normalizedPath(path));
    return it == m_keys.end() ? nullptr : &it->second;
}

const RegistryFile::Value* RegistryFile::findValue(const Key& key, std::string_view name) {
    for (const Value& value : key.values)
        if (equalsIgnoreCase(value.name, name)) return &value;
    return nullptr;
}

std::string RegistryFile::currentUserFilePath() {
    std::string profile;
    if (!userProfileFolder(profile)) return std::string();
    return joinPath(profile, ".config/registry/HKEY_CURRENT_USER.reg");
}

}  // namespace p2ptoolkit::platform
