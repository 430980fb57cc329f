// ConnectSettings: the effective connection settings of the client and
// everything done with them that needs no window: where the settings file is,
// loading and saving it, the one-time import from the registry, the
// command-line overrides, and the portal addresses built from the settings.
//
// The settings dialog derives from it (its edit and check-box controls
// exchange the m_ fields below directly); the main dialog and the browser
// panel read the fields and the accessors. Everything runs on the
// user-interface thread.
//
// Start-up: construct (the fields are seeded from the command line), then
// startUp(): loadFromFile(); when no file could be read, importFromRegistry(),
// applyOverrides() and saveToFile(); then applyOverrides() in every case. OK
// in the dialog: isUrlValid(), hasOrganization(), then saveToFile(); Cancel:
// loadFromFile() again.
//
// The settings file "korvelconnect.xml" is the first of: the "--file=" path
// when it names a regular file; "korvelconnect.xml" in the working directory
// when that is a regular file that belongs to the user (and, for a symbolic
// link, whose target does too); "Korvel/KorvelConnect/korvelconnect.xml"
// under the profile folder (the temporary folder when there is no profile
// folder), whose folders are created (0700) as needed.
//
// Only a file of the user is read or written: a file of another user, a link
// to one, or a link to a file that does not read as settings is refused: it
// is left untouched, the program runs on defaults and saves to it fail. A
// link to the user's settings file is read and written through. Files larger
// than 1 MiB are unreadable without being read. A save is the document save
// of the toolkit (a private temporary file beside the target, put on the disk
// and renamed over it), so a failed save leaves the old file whole; a file
// that could not be read is kept beside it as "korvelconnect.xml.bad" (then
// ".bad.1", ".bad.2", ...) before it is replaced. At start, temporaries left
// by a killed save are removed.
#pragma once

#include <cstdint>
#include <string>

#include "app/configuration.h"

namespace korvelconnect {

class ConnectConfiguration;

// The settings file's name, its root key and the registry key imported once.
inline constexpr const char* kSettingsFileName = "korvelconnect.xml";
inline constexpr const char* kSettingsRootKey = "korvel-connect";
inline constexpr const char* kRegistryKeyPath = "SOFTWARE\\Korvel\\KorvelConnect";
// The data directory below the profile (or temporary) folder.
inline constexpr const char* kDataSubdirectory = "Korvel/KorvelConnect/";

class ConnectSettings {
public:
    // Seeds the settings fields from `config` whether or not the command line
    // set them (url, organization, domain, login, password and its
    // confirmation, resource id, the Windows-user-name, automatic-connection
    // and hidden-mode switches); `argFilePath` is the "--file=" value (may be
    // empty). `config` is only read during the constructor.
    explicit ConnectSettings(const std::string& argFilePath, const Configuration& config = Configuration::instance());
    virtual ~ConnectSettings();

    ConnectSettings(const ConnectSettings&) = delete;
    ConnectSettings& operator=(const ConnectSettings&) = delete;

    // The start-up sequence described above; returns whether a settings file
    // was read.
    bool startUp();
    bool startUp(const Configuration& config);

    // Chooses the settings file (m_filePath) and reads it. True when it was
    // read: the fields and the language flag then hold its values. False when
    // there is no such file or it cannot be read (malformed, another root, one
    // of url, organization, domain, login, password, language missing): no
    // field changes.
    bool loadFromFile();

    // Lower-cases m_organization in place, then writes the settings to
    // m_filePath (secure-workspace always false). Never throws: returns false
    // and logs when the file could not be written, leaving the old file as it
    // was; saveError() then tells why.
    bool saveToFile();

    // Why the last save failed: 0 after a save that went through, else the
    // system's error number, or kSaveRefused for a file that is not the
    // user's settings file.
    static constexpr int kSaveRefused = -1;
    int saveError() const noexcept { return m_saveError; }
    // The message of a failed save in the current language: what failed, why,
    // and the file.
    std::string saveFailureText() const;

    // What went wrong with the settings file at start: it could not be read,
    // or it was refused (see above). Set by startUp().
    enum class FileTrouble { none, unreadable, refused };
    FileTrouble startTrouble() const noexcept { return m_startTrouble; }
    // The file concerned: the kept copy of an unreadable file when one was
    // made, else the file itself.
    const std::string& startTroubleFile() const noexcept { return m_startTroubleFile; }
    // The explanation in the current language; empty when all went well.
    std::string startTroubleText() const;

    // Reads "URL", "LANGUAGE", "LOGIN", "PASSWORD" (Base64), "ORGANIZATION"
    // and "DOMAIN_AUTH" from HKEY_CURRENT_USER\SOFTWARE\Korvel\KorvelConnect
    // in that order; the first value that is missing or cannot be read (or a
    // key that cannot be opened) ends the import, the values before it stay.
    // A "DOMAIN_AUTH" that exists but cannot be read gives the domain "local".
    void importFromRegistry();

    // Lays the fields that the command line set over the settings, in the
    // order url, login, password (and its confirmation), organization,
    // domain, Windows user name, automatic connection, hidden mode, resource
    // id, language.
    void applyOverrides();
    void applyOverrides(const Configuration& config);

    // m_dataDirectory = the profile folder (else the temporary folder) +
    // "/Korvel/KorvelConnect/".
    void initDataDirectory();
    // The data directory for a profile folder (empty when there is none) and
    // a temporary folder.
    static std::string dataDirectoryFor(const std::string& profileFolder, const std::string& tempFolder);
    // Creates every folder on the path that is followed by a separator ('/'
    // or '\'), from the root down, each 0700; the text after the last
    // separator is not created. Folders that exist are left as they are.
    static void createDirectories(const std::string& path);
    // Whether the path names a regular file (after symbolic links): a
    // directory, a FIFO or a device does not count.
    static bool fileExists(const std::string& path);

    bool isAutoConnect() const noexcept { return m_autoConnect == 1; }
    bool isHiddenMode() const noexcept { return m_hiddenMode == 1; }
    bool hasOrganization() const noexcept { return !m_organization.empty(); }
    const std::string& getSecureDirectory() const noexcept { return m_secureDirectory; }

    // Portal addresses.
    // Reduces m_url to its scheme and host (m_scheme, m_host): any path, query
    // or fragment is dropped from the field.
    void splitUrl();
    // splitUrl(), then m_url in lower case; whether the host is valid.
    bool isUrlValid();
    // A valid URL and an organization.
    bool isConfigured() const;
    // m_scheme + m_host + "/mediation/disconnect"; empty before a valid split.
    std::string disconnectUrl() const;
    // The login request (address, '?', form body) for the given login and
    // password, each replaced by the stored one when empty. Without any login
    // and with the Windows-user-name switch on, the user's login name is
    // taken; when that cannot be had either, *userNameMissing is set (the
    // dialog then shows message 31) and the request goes out with an empty
    // login. Trims m_resourceId in place. Empty before a valid split. Raises
    // p2ptoolkit::ECurl when no escaping context can be made.
    std::string postAuthUrl(const std::string& login, const std::string& password, bool* userNameMissing = nullptr);
    // The login name of the session's user; empty when it cannot be had.
    virtual std::string windowsUserName() const;

    // The "--file=" value, the data directory and the settings file in use.
    const std::string& argFilePath() const noexcept { return m_argFilePath; }
    const std::string& dataDirectory() const noexcept { return m_dataDirectory; }
    const std::string& filePath() const noexcept { return m_filePath; }

    // The settings, UTF-8. Check states are 0 or 1.
    std::string m_url;
    std::string m_organization;
    std::string m_domain;
    std::string m_login;
    std::string m_password;
    std::string m_confirmPassword;
    std::string m_resourceId;
    int m_useWinUsername = 0;
    int m_autoConnect = 0;
    int m_hiddenMode = 0;
    int m_secureWorkspace = 1;
    std::string m_secureDirectory;
    // Set by splitUrl().
    std::string m_scheme;
    std::string m_host;

protected:
    std::string m_argFilePath;
    std::string m_dataDirectory;
    std::string m_filePath;

private:
    // Chooses m_filePath as described above.
    void chooseFilePath();
    // Reads the chosen settings file, as loadFromFile() does.
    bool readChosenFile();
    // Removes what saves killed half-way left beside the settings file.
    void removeLeftovers() const;
    // Keeps the unreadable file at `path` under the first free name of
    // "<path>.bad", "<path>.bad.1", ...; the kept name, empty when it could
    // not be kept.
    static std::string keepUnreadableFile(const std::string& path);

    // The file that the last load found but could not read; kept aside by
    // the next save of that path.
    std::string m_unreadableFile;
    // Where it was kept, and which file that was (kept once, however many
    // saves fail after it).
    std::string m_keptCopy;
    std::string m_keptFrom;
    // What the last load found wrong.
    FileTrouble m_loadTrouble = FileTrouble::none;
    FileTrouble m_startTrouble = FileTrouble::none;
    std::string m_startTroubleFile;
    bool m_startKept = false;
    int m_saveError = 0;
};

}  // namespace korvelconnect
