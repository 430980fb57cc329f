// Configuration: the process-wide record of the settings given on the command
// line. Every field has a value and an is-set flag; a flag is true exactly when
// the command line gave that field, and is never reset. The record is created
// and filled on the user-interface thread before any worker thread starts, and
// only read afterwards, so it takes no lock.
#pragma once

#include <cstdint>
#include <string>

namespace korvelconnect {

class Configuration {
public:
    // The singleton, created with the defaults on the first call.
    static Configuration& instance();
    // Deletes the singleton, if any; a later instance() builds a fresh one.
    static void destroy() noexcept;

    virtual ~Configuration();

    Configuration(const Configuration&) = delete;
    Configuration& operator=(const Configuration&) = delete;

    // Each setter stores the value and sets the field's is-set flag, also when
    // the value equals the default.
    void setLogin(const std::string& value);
    void setPassword(const std::string& value);
    void setOrganization(const std::string& value);
    void setDomain(const std::string& value);
    void setResourceId(const std::string& value);
    void setUrl(const std::string& value);
    void setLoggerIP(const std::string& value);
    void setLanguage(int32_t value) noexcept;
    void setLoggerPort(int32_t value) noexcept;
    void setAutoConnect(bool value) noexcept;
    void setHiddenMode(bool value) noexcept;
    void setNoSystray(bool value) noexcept;
    void setUseWinUsername(bool value) noexcept;
    void setSendToLogger(bool value) noexcept;
    void setDoNotLogOff(bool value) noexcept;

    // Texts (UTF-8), returned as copies.
    std::string getLogin() const { return login; }
    std::string getPassword() const { return password; }
    std::string getOrganization() const { return organization; }
    std::string getDomain() const { return domain; }
    std::string getUrl() const { return url; }
    std::string getResourceId() const { return resourceId; }
    std::string getLoggerIP() const { return loggerIP; }

    // The numbers and switches, read as they are.
    int32_t getLoggerPort() const noexcept { return loggerPort; }
    bool getSendToLogger() const noexcept { return sendToLogger; }
    // 0 French, any other value English.
    int32_t getLanguage() const noexcept { return language; }
    bool getAutoConnect() const noexcept { return autoConnect; }
    bool getHiddenMode() const noexcept { return hiddenMode; }
    bool getNoSystray() const noexcept { return noSystray; }
    bool getUseWinUsername() const noexcept { return useWinUsername; }
    bool getDoNotLogOff() const noexcept { return doNotLogOff; }

    // Whether the command line gave the field.
    bool isLoginSet() const noexcept { return loginSet; }
    bool isPasswordSet() const noexcept { return passwordSet; }
    bool isOrganizationSet() const noexcept { return organizationSet; }
    bool isDomainSet() const noexcept { return domainSet; }
    bool isResourceIdSet() const noexcept { return resourceIdSet; }
    bool isUrlSet() const noexcept { return urlSet; }
    bool isLanguageSet() const noexcept { return languageSet; }
    bool isAutoConnectSet() const noexcept { return autoConnectSet; }
    bool isHiddenModeSet() const noexcept { return hiddenModeSet; }
    bool isNoSystraySet() const noexcept { return noSystraySet; }
    bool isUseWinUsernameSet() const noexcept { return useWinUsernameSet; }
    bool isLoggerIPSet() const noexcept { return loggerIPSet; }
    bool isLoggerPortSet() const noexcept { return loggerPortSet; }
    bool isSendToLoggerSet() const noexcept { return sendToLoggerSet; }
    bool isDoNotLogOffSet() const noexcept { return doNotLogOffSet; }

protected:
    Configuration();

private:
    std::string login;
    std::string password;
    std::string organization;
    std::string domain;
    std::string resourceId;
    std::string url;
    std::string loggerIP = "127.0.0.1";
    int32_t loggerPort = 9055;
    bool sendToLogger = false;
    int32_t language = 0;
    bool autoConnect = false;
    bool hiddenMode = false;
    bool noSystray = false;
    bool useWinUsername = false;
    bool doNotLogOff = false;

    bool loginSet = false;
    bool passwordSet = false;
    bool organizationSet = false;
    bool domainSet = false;
    bool resourceIdSet = false;
    bool urlSet = false;
    bool languageSet = false;
    bool autoConnectSet = false;
    bool hiddenModeSet = false;
    bool noSystraySet = false;
    bool useWinUsernameSet = false;
    bool loggerIPSet = false;
    bool loggerPortSet = false;
    bool sendToLoggerSet = false;
    bool doNotLogOffSet = false;
};

}  // namespace korvelconnect
