// ConnectConfiguration: the connection settings as they are stored, one record
// per load or save of the settings file. Texts are kept as the archive hands
// them over (the settings layer converts them to UTF-8); the password is plain
// in memory and Base64 in the archive.
#pragma once

#include "toolkit/libs/base/serialize.h"
#include "toolkit/libs/base/string.h"

namespace korvelconnect {

class ConnectConfiguration : public p2ptoolkit::ISerialize {
public:
    ConnectConfiguration();
    ~ConnectConfiguration() override;

    // Keys in the order written: "url", "organization", "domain", "login",
    // "password" (Base64), "language", "win-username", "secure-workspace",
    // "auto-connect", "resource-id", "hidden-mode", "secure-directory".
    // The first six must be there: a missing one fails the whole read (the
    // reader's exception passes). Each of the last six that is missing or
    // unreadable leaves its field as it was, and the read goes on.
    void readKeyed(p2ptoolkit::IKeyReader& reader) override;
    // The same twelve values in the same order, positionally; only the last
    // four (auto-connect to secure-directory) may fail without failing the read.
    void read(p2ptoolkit::IReader& reader) override;
    void writeKeyed(p2ptoolkit::IKeyWriter& writer) override;
    void write(p2ptoolkit::IWriter& writer) override;

    const p2ptoolkit::String& getUrl() const noexcept { return m_url; }
    void setUrl(const p2ptoolkit::String& value) { m_url = value; }
    const p2ptoolkit::String& getOrganization() const noexcept { return m_organization; }
    void setOrganization(const p2ptoolkit::String& value) { m_organization = value; }
    const p2ptoolkit::String& getDomain() const noexcept { return m_domain; }
    void setDomain(const p2ptoolkit::String& value) { m_domain = value; }
    const p2ptoolkit::String& getLogin() const noexcept { return m_login; }
    void setLogin(const p2ptoolkit::String& value) { m_login = value; }
    const p2ptoolkit::String& getPassword() const noexcept { return m_password; }
    void setPassword(const p2ptoolkit::String& value) { m_password = value; }
    // The language flag as decimal text.
    const p2ptoolkit::String& getLanguage() const noexcept { return m_language; }
    void setLanguage(const p2ptoolkit::String& value) { m_language = value; }
    const p2ptoolkit::String& getResourceId() const noexcept { return m_resourceId; }
    void setResourceId(const p2ptoolkit::String& value) { m_resourceId = value; }
    const p2ptoolkit::String& getSecureDirectory() const noexcept { return m_secureDirectory; }
    void setSecureDirectory(const p2ptoolkit::String& value) { m_secureDirectory = value; }
    bool getWinUsername() const noexcept { return m_winUsername; }
    void setWinUsername(bool value) noexcept { m_winUsername = value; }
    bool getAutoConnect() const noexcept { return m_autoConnect; }
    void setAutoConnect(bool value) noexcept { m_autoConnect = value; }
    bool getHiddenMode() const noexcept { return m_hiddenMode; }
    void setHiddenMode(bool value) noexcept { m_hiddenMode = value; }
    bool getSecureWorkspace() const noexcept { return m_secureWorkspace; }
    void setSecureWorkspace(bool value) noexcept { m_secureWorkspace = value; }

private:
    p2ptoolkit::String m_url;
    p2ptoolkit::String m_organization;
    p2ptoolkit::String m_domain;
    p2ptoolkit::String m_login;
    p2ptoolkit::String m_password;
    p2ptoolkit::String m_language;
    p2ptoolkit::String m_resourceId;
    p2ptoolkit::String m_secureDirectory;
    bool m_winUsername;
    bool m_autoConnect;
    bool m_hiddenMode;
    bool m_secureWorkspace;
};

}  // namespace korvelconnect
