#include "app/connectsettings.h"

#include <fcntl.h>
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
#include "toolkit/libs/base/base64.h"
#include "toolkit/libs/base/file.h"
#include "toolkit/libs/base/log.h"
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

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string decimal(int32_t value) {
    char buffer[16];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The folder part of a path ("." when it has none).
std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The file a save replaces: a symbolic link is followed, so that the link
// stays and the file it names gets the new settings.
std::string resolvedTarget(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved)) return resolved;
    }
    return path;
}

void syncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Keeps the file at `path` as `path` + ".bad" (replacing an older one). The
// file itself stays where it is until the new one replaces it.
void keepBadFile(const std::string& path) {
    std::string bad = path + ".bad";
    ::unlink(bad.c_str());
    if (::link(path.c_str(), bad.c_str()) != 0 && ::rename(path.c_str(), bad.c_str()) != 0) {
        p2ptoolkit::log(2, kCategory, "saveToFile", toString("cannot keep the unreadable settings file: " + path));
        return;
    }
    // It may hold a password.
    ::chmod(bad.c_str(), 0600);
    p2ptoolkit::log(2, kCategory, "saveToFile", toString("unreadable settings file kept as " + bad));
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
    bool read = loadFromFile();
    if (!read) {
        importFromRegistry();
        applyOverrides(config);
        saveToFile();
    }
    applyOverrides(config);
    return read;
}

// ---- location ----

std::string ConnectSettings::dataDirectoryFor(const std::string& profileFolder, const std::string& tempFolder) {
    return platform::joinPath(profileFolder.empty() ? tempFolder : profileFolder, kDataSubdirectory);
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
        std::string inCurrent = platform::joinPath(current, kSettingsFileName);
        if (fileExists(inCurrent)) {
            m_filePath = inCurrent;
            return;
        }
    }
    initDataDirectory();
    createDirectories(m_dataDirectory);
    m_filePath = m_dataDirectory + kSettingsFileName;
}

// ---- load and save ----

bool ConnectSettings::loadFromFile() {
    chooseFilePath();
    m_unreadableFile.clear();
    // Only a regular file is read: a FIFO or a device would block or never end.
    if (!fileExists(m_filePath)) return false;

    ConnectConfiguration record;
    try {
        p2ptoolkit::xml::Parser::read(toString(m_filePath), kSettingsRootKey, record);
    } catch (const p2ptoolkit::xml::EParser&) {
        m_unreadableFile = m_filePath;
        p2ptoolkit::log(2, kCategory, "loadFromFile", toString("cannot read the settings file: " + m_filePath));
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

    if (m_filePath.empty()) {
        p2ptoolkit::log(2, kCategory, "saveToFile", "no settings file chosen");
        return false;
    }
    if (!writeFile(resolvedTarget(m_filePath), record)) {
        p2ptoolkit::log(2, kCategory, "saveToFile", toString("cannot save the settings file: " + m_filePath));
        return false;
    }
    return true;
}

bool ConnectSettings::writeFile(const std::string& target, ConnectConfiguration& record) {
    // The file holds the password: it is written inside a folder that only
    // the user can enter (0700), made 0600, and only then moved beside the
    // old file, which it replaces in one step.
    std::string folder = folderOf(target);
    std::string pattern = platform::joinPath(folder, ".korvelconnect-XXXXXX");
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) return false;
    std::string privateFolder = name.data();
    std::string written = privateFolder + "/" + kSettingsFileName;

    bool done = false;
    try {
        p2ptoolkit::xml::Parser::write(toString(written), kSettingsRootKey, record);
        struct stat st;
        int fd = ::open(written.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            done = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && ::fchmod(fd, 0600) == 0 &&
                   ::fsync(fd) == 0;
            ::close(fd);
        }
    } catch (const p2ptoolkit::xml::EParser&) {
        done = false;
    }
    if (done) {
        if (!m_unreadableFile.empty() && resolvedTarget(m_unreadableFile) == target && fileExists(target))
            keepBadFile(target);
        done = ::rename(written.c_str(), target.c_str()) == 0;
    }
    if (done) {
        m_unreadableFile.clear();
        syncFolder(folder);
    } else {
        ::unlink(written.c_str());
    }
    ::rmdir(privateFolder.c_str());
    return done;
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
        case ValueRead::ok: m_domain = text; break;
        case ValueRead::unreadable: m_domain = "local"; break;
        case ValueRead::missing: break;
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
    for (char& c : m_url) c = lowerAscii(c);
    return PortalBase{m_scheme, m_host}.isValid();
}

bool ConnectSettings::isConfigured() const { return korvelconnect::isConfigured(m_url, m_organization); }

std::string ConnectSettings::disconnectUrl() const { return korvelconnect::disconnectUrl(PortalBase{m_scheme, m_host}); }

std::string ConnectSettings::postAuthUrl(const std::string& login, const std::string& password,
                                         bool* userNameMissing) {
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
