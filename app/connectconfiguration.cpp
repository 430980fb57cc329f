#include "app/connectconfiguration.h"

#include "toolkit/libs/base/base64.h"
#include "toolkit/libs/base/exception.h"

namespace korvelconnect {

using p2ptoolkit::String;

namespace {

String decodePassword(const String& text) { return String(p2ptoolkit::base64Decode(text)); }

// Reads one optional value: a failure leaves the field as it was.
template <class Read>
void readOptional(Read read) {
    try {
        read();
    } catch (const p2ptoolkit::Exception&) {
    }
}

}  // namespace

ConnectConfiguration::ConnectConfiguration()
    : m_domain("local"),
      m_language("0"),
      m_winUsername(false),
      m_autoConnect(true),
      m_hiddenMode(false),
      m_secureWorkspace(true) {}

ConnectConfiguration::~ConnectConfiguration() = default;

void ConnectConfiguration::writeKeyed(p2ptoolkit::IKeyWriter& writer) {
    writer.key("url")->write(m_url);
    writer.key("organization")->write(m_organization);
    writer.key("domain")->write(m_domain);
    writer.key("login")->write(m_login);
    writer.key("password")->write(p2ptoolkit::base64Encode(m_password));
    writer.key("language")->write(m_language);
    writer.key("win-username")->write(m_winUsername);
    writer.key("secure-workspace")->write(m_secureWorkspace);
    writer.key("auto-connect")->write(m_autoConnect);
    writer.key("resource-id")->write(m_resourceId);
    writer.key("hidden-mode")->write(m_hiddenMode);
    writer.key("secure-directory")->write(m_secureDirectory);
}

void ConnectConfiguration::readKeyed(p2ptoolkit::IKeyReader& reader) {
    reader.key("url")->read(m_url);
    reader.key("organization")->read(m_organization);
    reader.key("domain")->read(m_domain);
    reader.key("login")->read(m_login);
    String password;
    reader.key("password")->read(password);
    m_password = decodePassword(password);
    reader.key("language")->read(m_language);

    // Each value is read into a local first, so that a key reader failing in
    // the middle of a value cannot leave the field half-changed.
    readOptional([&] {
        bool value = m_winUsername;
        reader.key("win-username")->read(value);
        m_winUsername = value;
    });
    readOptional([&] {
        bool value = m_secureWorkspace;
        reader.key("secure-workspace")->read(value);
        m_secureWorkspace = value;
    });
    readOptional([&] {
        bool value = m_autoConnect;
        reader.key("auto-connect")->read(value);
        m_autoConnect = value;
    });
    readOptional([&] {
        String value;
        reader.key("resource-id")->read(value);
        m_resourceId = value;
    });
    readOptional([&] {
        bool value = m_hiddenMode;
        reader.key("hidden-mode")->read(value);
        m_hiddenMode = value;
    });
    readOptional([&] {
        String value;
        reader.key("secure-directory")->read(value);
        m_secureDirectory = value;
    });
}

void ConnectConfiguration::write(p2ptoolkit::IWriter& writer) {
    writer.write(m_url);
    writer.write(m_organization);
    writer.write(m_domain);
    writer.write(m_login);
    writer.write(p2ptoolkit::base64Encode(m_password));
    writer.write(m_language);
    writer.write(m_winUsername);
    writer.write(m_secureWorkspace);
    writer.write(m_autoConnect);
    writer.write(m_resourceId);
    writer.write(m_hiddenMode);
    writer.write(m_secureDirectory);
}

void ConnectConfiguration::read(p2ptoolkit::IReader& reader) {
    reader.read(m_url);
    reader.read(m_organization);
    reader.read(m_domain);
    reader.read(m_login);
    String password;
    reader.read(password);
    m_password = decodePassword(password);
    reader.read(m_language);
    reader.read(m_winUsername);
    reader.read(m_secureWorkspace);

    readOptional([&] {
        bool value = m_autoConnect;
        reader.read(value);
        m_autoConnect = value;
    });
    readOptional([&] {
        String value;
        reader.read(value);
        m_resourceId = value;
    });
    readOptional([&] {
        bool value = m_hiddenMode;
        reader.read(value);
        m_hiddenMode = value;
    });
    readOptional([&] {
        String value;
        reader.read(value);
        m_secureDirectory = value;
    });
}

}  // namespace korvelconnect
