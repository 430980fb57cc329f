// The registry calls the client makes, over the read-only per-user registry
// file (registryfile.h): HKEY_CURRENT_USER is the file
// ~/.config/registry/HKEY_CURRENT_USER.reg. A missing or unreadable file, a
// file that is not a registry export and a key the file does not hold all
// mean that the key cannot be opened. The file is read afresh by every open,
// so an opened key sees the file as it was at that moment.
#pragma once

#include <cstdint>

namespace p2ptoolkit::platform {

using LSTATUS = int32_t;
using DWORD = uint32_t;
using BYTE = uint8_t;
using REGSAM = uint32_t;

struct RegistryKey;
// An opened key; close it with RegCloseKey.
using HKEY = RegistryKey*;

// The one root this layer has (never dereferenced by callers).
extern RegistryKey registryCurrentUser;
inline HKEY const HKEY_CURRENT_USER = &registryCurrentUser;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_READ = 0x20019;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

inline constexpr LSTATUS ERROR_SUCCESS = 0;
inline constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
inline constexpr LSTATUS ERROR_ACCESS_DENIED = 5;
inline constexpr LSTATUS ERROR_INVALID_HANDLE = 6;
inline constexpr LSTATUS ERROR_INVALID_DATA = 13;
inline constexpr LSTATUS ERROR_INVALID_PARAMETER = 87;
inline constexpr LSTATUS ERROR_MORE_DATA = 234;
inline constexpr LSTATUS ERROR_BADDB = 1009;

// Opens `subKey` (names separated by '\', any ASCII case; null or "" for
// `key` itself) under `key`, HKEY_CURRENT_USER or a key opened before.
// `options` is ignored. Asking for any right to change the registry gives
// ERROR_ACCESS_DENIED. Missing file or key: ERROR_FILE_NOT_FOUND; a file that
// cannot be read: ERROR_ACCESS_DENIED; a file that is not a registry export:
// ERROR_BADDB. On failure *result is null.
LSTATUS RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result);

// Reads a value (`name` null or "" for the key's default value). `reserved`
// must be null. With `data` null, only *type and *size are filled. With
// `data`, *size gives its room: when that is too small the result is
// ERROR_MORE_DATA and *size the room needed; otherwise the data is copied and
// *size set to its length. A string's data is UTF-8 with its terminating NUL.
// A missing value gives ERROR_FILE_NOT_FOUND. A value the file names but whose
// data it does not spell correctly exists but cannot be read: a query for its
// size succeeds (0 bytes), a query for its data gives ERROR_INVALID_DATA.
LSTATUS RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);

// Closes a key opened by RegOpenKeyExA; closing HKEY_CURRENT_USER does nothing.
LSTATUS RegCloseKey(HKEY key);

}  // namespace p2ptoolkit::platform
