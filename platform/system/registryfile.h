// The per-user registry, read from a file in the registry export text format:
// a first line "Windows Registry Editor Version 5.00" or "REGEDIT4", then key
// lines "[HKEY_CURRENT_USER\Path\To\Key]" each followed by its values:
//
//   "Name"="text"            string, with \\ and \" as escapes
//   @="text"                 the key's default value (empty name)
//   "Name"=dword:0000002a    32-bit number
//   "Name"=hex:01,02,...     binary; hex(N): gives another type, N in hex
//
// Long hex lists go on over lines that end in '\'. Lines starting with ';'
// are comments; "[-Key]" and "Name"=- remove a key or a value. Key paths and
// value names are matched without regard to ASCII case. Only keys under
// HKEY_CURRENT_USER (also written HKCU) are kept.
//
// Texts come out as UTF-8: a file with a UTF-16LE byte-order mark (as the
// newer format is written) is decoded; other bytes that are not UTF-8 are
// taken as Windows-1252. In the newer format the data of hex(1), hex(2) and
// hex(7) is UTF-16LE and becomes UTF-8 too.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace p2ptoolkit::platform {

class RegistryFile {
public:
    // Value types, with their Windows numbers.
    static constexpr uint32_t kNone = 0;
    static constexpr uint32_t kString = 1;
    static constexpr uint32_t kExpandString = 2;
    static constexpr uint32_t kBinary = 3;
    static constexpr uint32_t kDword = 4;
    static constexpr uint32_t kMultiString = 7;

    struct Value {
        std::string name;  // as written; empty for the default value
        uint32_t type = kNone;
        // The data: a string's UTF-8 bytes and its terminating NUL, a dword's
        // four bytes in little-endian order, the bytes of a hex list.
        std::string data;
        // False when the line names the value but its data is not spelled
        // correctly: the value exists, but its data cannot be read.
        bool readable = true;
    };

    struct Key {
        std::vector<Value> values;
    };

    // Reads an export file's bytes. False, leaving the object empty, when the
    // text does not start with one of the two header lines.
    bool parse(std::string_view bytes);

    // The key at `path` (names separated by '\', relative to
    // HKEY_CURRENT_USER, "" for the root itself), or null. A key exists when
    // the file names it or one of its subkeys.
    const Key* findKey(std::string_view path) const;

    // A value of a key, by name (empty for the default value), or null.
    static const Value* findValue(const Key& key, std::string_view name);

    // The path of the per-user file: "<profile>/.config/registry/HKEY_CURRENT_USER.reg".
    // Empty when there is no profile folder.
    static std::string currentUserFilePath();

private:
    static std::string normalizedPath(std::string_view path);

    // Keys by normalised path (lower-case, no leading or trailing '\').
    std::map<std::string, Key> m_keys;
};

}  // namespace p2ptoolkit::platform
