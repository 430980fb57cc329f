#include "app/configuration.h"

namespace korvelconnect {

namespace {
Configuration* g_instance = nullptr;
}  // namespace

Configuration& Configuration::instance() {
    if (!g_instance) g_instance = new Configuration();
    return *g_instance;
}

void Configuration::destroy() noexcept {
    delete g_instance;
    g_instance = nullptr;
}

Configuration::Configuration() = default;

Configuration::~Configuration() = default;

void Configuration::setLogin(const std::string& value) {
    login = value;
    loginSet = true;
}

void Configuration::setPassword(const std::string& value) {
    password = value;
    passwordSet = true;
}

void Configuration::setOrganization(const std::string& value) {
    organization = value;
    organizationSet = true;
}

void Configuration::setDomain(const std::string& value) {
    domain = value;
    domainSet = true;
}

void Configuration::setResourceId(const std::string& value) {
    resourceId = value;
    resourceIdSet = true;
}

void Configuration::setUrl(const std::string& value) {
    url = value;
    urlSet = true;
}

void Configuration::setLoggerIP(const std::string& value) {
    loggerIP = value;
    loggerIPSet = true;
}

void Configuration::setLanguage(int32_t value) noexcept {
    language = value;
    languageSet = true;
}

void Configuration::setLoggerPort(int32_t value) noexcept {
    loggerPort = value;
    loggerPortSet = true;
}

void Configuration::setAutoConnect(bool value) noexcept {
    autoConnect = value;
    autoConnectSet = true;
}

void Configuration::setHiddenMode(bool value) noexcept {
    hiddenMode = value;
    hiddenModeSet = true;
}

void Configuration::setNoSystray(bool value) noexcept {
    noSystray = value;
    noSystraySet = true;
}

void Configuration::setUseWinUsername(bool value) noexcept {
    useWinUsername = value;
    useWinUsernameSet = true;
}

void Configuration::setSendToLogger(bool value) noexcept {
    sendToLogger = value;
    sendToLoggerSet = true;
}

void Configuration::setDoNotLogOff(bool value) noexcept {
    doNotLogOff = value;
    doNotLogOffSet = true;
}

}  // namespace korvelconnect
