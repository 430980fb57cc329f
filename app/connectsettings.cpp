#include "app/connectsettings.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/commandline.h"
#include "app/connectconfiguration.h"
#include "app/localization.h"
#include "app/portaladdress.h"
#include "platform/system/registry.h"
#include "platform/system/textencoding.h"
#include "platform/system/userprofile.h"
#include "toolkit/libs/base/ascii.h"
#include "toolkit/libs/base/base64.h"
#include "toolkit/libs/base/file.h"
#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/path.h"
#include "toolkit/libs/base/string.h"
#include "toolkit/libs/xml/xmlparser.h"

namespace korvelconnect {

namespace platform = p2ptoolkit::platform;
using p2ptoolkit::String;

namespace {

constexpr const char* kCategory = "ConnectSettings";

String toString(const std::string& text) { return String::copy(text); }

// A stored text as UTF-8 (a file written on Windows holds Windows-1252).
std::string fromStored(const String& text) { return platform::textToUtf8(text.view()); }

std::string decimal(int32_t value) {
    char buffer[16];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// What the entry at a settings path is to this user.
enum class Standing {
    absent,      // nothing there: a save creates the file
    ours,        // a regular file of the user
    linkToOurs,  // a symbolic link to a regular file of the user
    refused,     // anything else: never read nor written
};

bool isUsers(const struct stat& st) { return st.st_uid == ::geteuid(); }

// `target` gets the file that a read or a save uses: the link's target for a
// link, else the path itself.
Standing standingOf(const std::string& path, std::string& target) {
    target = path;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return Standing::absent;
    if (S_ISREG(st.st_mode)) return isUsers(st) ? Standing::ours : Standing::refused;
    if (!S_ISLNK(st.st_mode)) return Standing::refused;
    char resolved[PATH_MAX];
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !isUsers(st) ||
        ::realpath(path.c_str(), resolved) == nullptr)
        return Standing::refused;
    target = resolved;
    return Standing::linkToOurs;
}

// A working-directory file is used only when it, and the file a link names,
// belong to the user: another user may have planted it.
bool belongsToUser(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !isUsers(st)) return false;
    return !S_ISLNK(st.st_mode) || (::stat(path.c_str(), &st) == 0 && isUsers(st));
}

bool readsAsSettings(const std::string& path) {
    ConnectConfiguration scratch;
    try {
        p2ptoolkit::xml::Parser::read(toString(path), kSettingsRootKey, scratch);
        return true;
    } catch (const p2ptoolkit::xml::EParser&) {
        return false;
    }
}

std::string errorText(int code) { return code == ConnectSettings::kSaveRefused ? "refused" : ::strerror(code); }

// Removes the private folders ".korvelconnect-XXXXXX" that saves of older
// versions wrote through and a kill left beside the settings file, with the
// settings files inside them.
void removeOldSaveFolders(const std::string& folder) {
    const std::string prefix = ".korvelconnect-";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const struct dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string inside = p2ptoolkit::joinPath(folder, name);
        struct stat st;
        if (::lstat(inside.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !isUsers(st)) continue;
        if (DIR* leftovers = ::opendir(inside.c_str())) {
            while (const struct dirent* file = ::readdir(leftovers)) {
                const std::string fileName = file->d_name;
                const std::string path = p2ptoolkit::joinPath(inside, fileName);
                if (fileName.rfind(kSettingsFileName, 0) == 0 && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                    ::unlink(path.c_str());
            }
            ::closedir(leftovers);
        }
        if (::rmdir(inside.c_str()) == 0)
            p2ptoolkit::log(p2ptoolkit::kLogError, kCategory, "startUp",
                            toString("removed the leftover of a killed save: " + inside));
    }
    ::closedir(dir);
}

enum class ValueRead { ok, missing, unreadable };

// One value of the settings key, opened afresh, read in two steps (size, then
// data), as text up to its first NUL whatever its type.
ValueRead readRegistryValue(const char* name, std::string& text) {
    platform::HKEY key = nullptr;
    if (platform::RegOpenKeyExA(platform::HKEY_CURRENT_USER, kRegistryKeyPath, 0, platform::KEY_READ, &key) !=
        platform::ERROR_SUCCESS)
        return ValueRead::missing;
    ValueRead result = ValueRead::missing;
    platform::DWORD type = 0;
    platform::DWORD size = 0;
    if (platform::RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == platform::ERROR_SUCCESS) {
        std::vector<platform::BYTE> data(static_cast<size_t>(size) + 1, 0);
        if (platform::RegQueryValueExA(key, name, nullptr, &type, data.data(), &size) == platform::ERROR_SUCCESS) {
            const char* begin = reinterpret_cast<const char*>(data.data());
            text = platform::textToUtf8(std::string(begin, ::strnlen(begin, size)));
            result = ValueRead::ok;
        } else {
            result = ValueRead::unreadable;
        }
    }
    platform::RegCloseKey(key);
    return result;
}

std::string decodeBase64Text(const std::string& text) {
    return platform::textToUtf8(String(p2ptoolkit::base64Decode(toString(text))).view());
}

}  // namespace

ConnectSettings::ConnectSettings(const std::string& argFilePath, const Configuration& config)
    : m_url(config.getUrl()),
      m_organization(config.getOrganization()),
      m_domain(config.getDomain()),
      m_login(config.getLogin()),
      m_password(config.getPassword()),
      m_confirmPassword(config.getPassword()),
      m_resourceId(config.getResourceId()),
      m_useWinUsername(config.getUseWinUsername() ? 1 : 0),
      m_autoConnect(config.getAutoConnect() ? 1 : 0),
      m_hiddenMode(config.getHiddenMode() ? 1 : 0),
      m_secureWorkspace(1),
      m_argFilePath(argFilePath) {}

ConnectSettings::~ConnectSettings() = default;

bool ConnectSettings::startUp() { return startUp(Configuration::instance()); }

bool ConnectSettings::startUp(const Configuration& config) {
    chooseFilePath();
    removeLeftovers();
    bool read = readChosenFile();
    m_startTrouble = m_loadTrouble;
    m_keptCopy.clear();
    if (!read) {
        importFromRegistry();
        applyOverrides(config);
        saveToFile();
    }
    applyOverrides(config);
    m_startKept = m_startTrouble == FileTrouble::unreadable && !m_keptCopy.empty();
    m_startTroubleFile = m_startKept ? m_keptCopy : m_filePath;
    return read;
}

void ConnectSettings::removeLeftovers() const {
    if (m_filePath.empty()) return;
    if (int removed = p2ptoolkit::xml::Parser::removeTemporaries(toString(m_filePath)); removed > 0)
        p2ptoolkit::log(p2ptoolkit::kLogError, kCategory, "startUp",
                        toString("removed " + decimal(removed) + " leftover(s) of killed saves of " + m_filePath));
    std::string target;
    standingOf(m_filePath, target);
    removeOldSaveFolders(p2ptoolkit::folderOf(target));
}

// ---- location ----

std::string ConnectSettings::dataDirectoryFor(const std::string& profileFolder, const std::string& tempFolder) {
    return p2ptoolkit::joinPath(profileFolder.empty() ? tempFolder : profileFolder, kDataSubdirectory);
}

void ConnectSettings::initDataDirectory() {
    std::string profile;
    if (!platform::userProfileFolder(profile)) profile.clear();
    m_dataDirectory = dataDirectoryFor(profile, platform::tempFolder());
}

void ConnectSettings::createDirectories(const std::string& path) {
    std::string local = path;
    for (char& c : local)
        if (c == '\\') c = '/';
    for (size_t k = local.find('/'); k != std::string::npos; k = local.find('/', k + 1)) {
        if (k == 0 || local[k - 1] == '/') continue;  // the root, or a doubled separator
        ::mkdir(local.substr(0, k).c_str(), 0700);
    }
}

bool ConnectSettings::fileExists(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void ConnectSettings::chooseFilePath() {
    if (!m_argFilePath.empty() && fileExists(m_argFilePath)) {
        m_filePath = m_argFilePath;
        return;
    }
    std::string current = p2ptoolkit::File::currentDirectory().toStdString();
    if (!current.empty()) {
        std::string inCurrent = p2ptoolkit::joinPath(current, kSettingsFileName);
        if (fileExists(inCurrent)) {
            if (belongsToUser(inCurrent)) {
                m_filePath = inCurrent;
                return;
            }
            p2ptoolkit::log(p2ptoolkit::kLogError, kCategory, "loadFromFile",
                            toString("passed over a settings file that is not the user's: " + inCurrent));
        }
    }
    initDataDirectory();
    createDirectories(m_dataDirectory);
    m_filePath = m_dataDirectory + kSettingsFileName;
}

// ---- load and save ----

bool ConnectSettings::loadFromFile() {
    chooseFilePath();
    return readChosenFile();
}

bool ConnectSettings::readChosenFile() {
    m_unreadableFile.clear();
    m_loadTrouble = FileTrouble::none;
    std::string target;
    const Standing standing = standingOf(m_filePath, target);
    if (standing == Standing::absent) return false;
    // Only a regular file of the user is read: a FIFO or a device would block
    // or never end, and another user's file may be planted.
    if (standing == Standing::refused) {
        m_loadTrouble = FileTrouble::refused;
        p2ptoolkit::log(p2ptoolkit::kLogError, kCategory, "loadFromFile",
                        toString("the settings file is not the user's, left untouched: " + m_filePath));
        return false;
    }

    ConnectConfiguration record;
    try {
        p2ptoolkit::xml::Parser::read(toString(target), kSettingsRootKey, record);
    } catch (const p2ptoolkit::xml::EParser&) {
        if (standing == Standing::linkToOurs) {
            // The link names some other file of the user: never replace it.
            m_loadTrouble = FileTrouble::refused;
            p2ptoolkit::log(p2ptoolkit::kLogError, kCategory, "loadFromFile",
                            toString("the settings file links to a file that is not a settings file, left untouched: " +
                                     m_filePath));
        } else {
            m_loadTrouble = FileTrouble::unreadable;
            m_unreadableFile = m_filePath;
            p2ptoolkit::log(p2ptoolkit::kLogError, kCategory, "loadFromFile",
                            toString("cannot read the settings file: " + m_filePath));
        }
        return false;
    }

    m_url = fromStored(record.getUrl());
    m_login = fromStored(record.getLogin());
    m_password = fromStored(record.getPassword());
    m_confirmPassword = m_password;
    m_organization = fromStored(record.getOrganization());
    m_domain = fromStored(record.getDomain());
    m_useWinUsername = record.getWinUsername() ? 1 : 0;
    m_secureWorkspace = record.getSecureWorkspace() ? 1 : 0;
    m_autoConnect = record.getAutoConnect() ? 1 : 0;
    m_hiddenMode = record.getHiddenMode() ? 1 : 0;
    m_resourceId = fromStored(record.getResourceId());
    m_secureDirectory = fromStored(record.getSecureDirectory());
    setLanguageFlag(atoiClamped(record.getLanguage().toStdString()));
    return true;
}

bool ConnectSettings::saveToFile() {
    m_organization = platform::lowerCaseText(m_organization);

    ConnectConfiguration record;
    record.setUrl(toString(m_url));
    record.setLogin(toString(m_login));
    record.setPassword(toString(m_password));
    record.setOrganization(toString(m_organization));
    record.setDomain(toString(m_domain));
    record.setLanguage(toString(decimal(getLanguageFlag())));
    record.setWinUsername(m_useWinUsername == 1);
    record.setAutoConnect(m_autoConnect == 1);
    record.setHiddenMode(m_hiddenMode == 1);
    record.setResourceId(toString(m_resourceId));
    record.setSecureWorkspace(false);
    record.setSecureDirectory(toString(m_secureDirectory));

    m_saveError = 0;
    if (m_filePath.empty()) {
        m_saveError = ENOENT;
        p2ptoolkit::log(p2ptoolkit::kLogError, kCategory, "saveToFile", "no settings file chosen");
        return false;
    }
    std::string target;
    const Standing standing = standingOf(m_filePath, target);
    if (standing == Standing::refused || (standing == Standing::linkToOurs && !readsAsSettings(target))) {
        m_saveError = kSaveRefused;
        p2ptoolkit::log(p2ptoolkit::kLogError, kCategory, "saveToFile",
                        toString("the settings file is not the user's settings file, left untouched: " + m_filePath));
        return false;
    }
    if (standing == Standing::ours && m_unreadableFile == m_filePath && m_keptFrom != m_filePath) {
        // Kept before the first attempt to replace it, once.
        m_keptCopy = keepUnreadableFile(m_filePath);
        m_keptFrom = m_filePath;
    }
    try {
        // `target` is the file decided on above: a link put there since is
        // replaced, never followed.
        p2ptoolkit::xml::Parser::write(toString(target), kSettingsRootKey, record, false);
    } catch (const p2ptoolkit::xml::EParser& e) {
        m_saveError = e.code() != 0 ? e.code() : EIO;
        p2ptoolkit::log(p2ptoolkit::kLogError, kCategory, "saveToFile",
                        toString("cannot save the settings file: " + m_filePath + " (" + errorText(m_saveError) + ")"));
        return false;
    }
    m_unreadableFile.clear();
    m_keptFrom.clear();
    return true;
}

std::string ConnectSettings::keepUnreadableFile(const std::string& path) {
    for (int n = 0; n < 1000; ++n) {
        const std::string kept = path + ".bad" + (n == 0 ? std::string() : "." + decimal(n));
        // A second name for the file: nothing is copied, and an older kept
        // file is never replaced. Where the file system has no such names,
        // the file is moved aside instead.
        int done = ::link(path.c_str(), kept.c_str());
        if (done != 0 && errno != EEXIST)
            done = ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE);
        if (done == 0) {
            // It may hold a password.
            ::chmod(kept.c_str(), 0600);
            p2ptoolkit::log(p2ptoolkit::kLogError, kCategory, "saveToFile",
                            toString("unreadable settings file kept as " + kept));
            return kept;
        }
        if (errno != EEXIST) break;
    }
    p2ptoolkit::log(p2ptoolkit::kLogError, kCategory, "saveToFile",
                    toString("cannot keep the unreadable settings file: " + path));
    return std::string();
}

std::string ConnectSettings::saveFailureText() const {
    const LocalizedText* reason = &kTextReasonSystem;
    switch (m_saveError) {
        case kSaveRefused:
            reason = &kTextReasonNotOurs;
            break;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            reason = &kTextReasonDiskFull;
            break;
        case EACCES:
        case EPERM:
        case EROFS:
            reason = &kTextReasonPermission;
            break;
        case ENOENT:
        case ENOTDIR:
            reason = &kTextReasonNoFolder;
            break;
        default:
            break;
    }
    std::string text = loadLocalizedText(kTextSaveFailed) + " " + loadLocalizedText(*reason);
    if (reason == &kTextReasonSystem) text += " (" + errorText(m_saveError) + ").";
    return text + "\n" + m_filePath;
}

std::string ConnectSettings::startTroubleText() const {
    switch (m_startTrouble) {
        case FileTrouble::none:
            return std::string();
        case FileTrouble::refused:
            return loadLocalizedText(kTextStartNotOurs) + "\n" + m_startTroubleFile;
        case FileTrouble::unreadable:
            return loadLocalizedText(m_startKept ? kTextStartUnreadableKept : kTextStartUnreadable) + "\n" +
                   m_startTroubleFile;
    }
    return std::string();
}

// ---- registry and command line ----

void ConnectSettings::importFromRegistry() {
    std::string text;
    if (readRegistryValue("URL", text) != ValueRead::ok) return;
    m_url = text;
    if (readRegistryValue("LANGUAGE", text) != ValueRead::ok) return;
    setLanguageFlag(atoiClamped(text));
    if (readRegistryValue("LOGIN", text) != ValueRead::ok) return;
    m_login = text;
    if (readRegistryValue("PASSWORD", text) != ValueRead::ok) return;
    m_password = decodeBase64Text(text);
    m_confirmPassword = m_password;
    if (readRegistryValue("ORGANIZATION", text) != ValueRead::ok) return;
    m_organization = text;
    switch (readRegistryValue("DOMAIN_AUTH", text)) {
        case ValueRead::ok:
            m_domain = text;
            break;
        case ValueRead::unreadable:
            m_domain = "local";
            break;
        case ValueRead::missing:
            break;
    }
}

void ConnectSettings::applyOverrides() { applyOverrides(Configuration::instance()); }

void ConnectSettings::applyOverrides(const Configuration& config) {
    if (config.isUrlSet()) m_url = config.getUrl();
    if (config.isLoginSet()) m_login = config.getLogin();
    if (config.isPasswordSet()) {
        m_password = config.getPassword();
        m_confirmPassword = m_password;
    }
    if (config.isOrganizationSet()) m_organization = config.getOrganization();
    if (config.isDomainSet()) m_domain = config.getDomain();
    if (config.isUseWinUsernameSet()) m_useWinUsername = config.getUseWinUsername() ? 1 : 0;
    if (config.isAutoConnectSet()) m_autoConnect = config.getAutoConnect() ? 1 : 0;
    if (config.isHiddenModeSet()) m_hiddenMode = config.getHiddenMode() ? 1 : 0;
    if (config.isResourceIdSet()) m_resourceId = config.getResourceId();
    if (config.isLanguageSet()) setLanguageFlag(config.getLanguage());
}

// ---- portal addresses ----

void ConnectSettings::splitUrl() {
    PortalBase base = korvelconnect::splitUrl(m_url);
    m_scheme = base.scheme;
    m_host = base.host;
    m_url = base.url();
}

bool ConnectSettings::isUrlValid() {
    splitUrl();
    for (char& c : m_url) c = p2ptoolkit::lowerAscii(c);
    return PortalBase{m_scheme, m_host}.isValid();
}

bool ConnectSettings::isConfigured() const { return korvelconnect::isConfigured(m_url, m_organization); }

std::string ConnectSettings::disconnectUrl() const {
    return korvelconnect::disconnectUrl(PortalBase{m_scheme, m_host});
}

std::string ConnectSettings::postAuthUrl(const std::string& login, const std::string& password, bool* userNameMissing) {
    if (userNameMissing) *userNameMissing = false;
    PostAuthFields fields;
    fields.login = !login.empty() ? login : m_login;
    if (fields.login.empty() && m_useWinUsername != 0) {
        fields.login = windowsUserName();
        if (fields.login.empty() && userNameMissing) *userNameMissing = true;
    }
    fields.password = !password.empty() ? password : m_password;
    fields.languageFlag = getLanguageFlag();
    if (!m_resourceId.empty()) m_resourceId = trimWhiteSpace(m_resourceId);
    fields.organization = m_organization;
    fields.domain = m_domain;
    fields.resourceId = m_resourceId;
    return korvelconnect::postAuthUrl(PortalBase{m_scheme, m_host}, fields);
}

std::string ConnectSettings::windowsUserName() const { return platform::userName(); }

}  // namespace korvelconnect
