/*
 * Tests the process-wide Configuration singleton that holds command-line overrides. It checks the
 * starting values, that each setter raises only its own "set" flag, that getters return what
 * setters stored, and that destroy discards the instance so the next instance() call builds a
 * fresh one. The fixture destroys the singleton before and after every test, so no test sees
 * another's values. A table pairs each field's setter call with its flag getter, so the tests loop
 * over all fields instead of repeating one check per field.
 */
#include "app/configuration.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace korvelconnect {
namespace {

class ConfigurationTest : public ::testing::Test {
protected:
    // Destroying in SetUp as well as TearDown means a test starts clean even if something earlier
    // in the process touched the singleton.
    void SetUp() override { Configuration::destroy(); }
    void TearDown() override { Configuration::destroy(); }
};

// One row per field: how the command line sets it and how its flag reads.
struct Field {
    const char* name;
    // Passes the same value a fresh instance starts with, so a raised flag can come only from the
    // call itself and never from a changed value.
    std::function<void(Configuration&)> setToDefault;
    std::function<bool(const Configuration&)> isSet;
};

// The setter arguments mirror the defaults checked in FreshInstanceHasTheDefaults. A field added
// to Configuration needs a row here before either loop covers it.
std::vector<Field> allFields() {
    using C = Configuration;
    return {
        {"login", [](C& c) { c.setLogin(""); }, [](const C& c) { return c.isLoginSet(); }},
        {"password", [](C& c) { c.setPassword(""); }, [](const C& c) { return c.isPasswordSet(); }},
        {"organization", [](C& c) { c.setOrganization(""); }, [](const C& c) { return c.isOrganizationSet(); }},
        {"domain", [](C& c) { c.setDomain(""); }, [](const C& c) { return c.isDomainSet(); }},
        {"resourceId", [](C& c) { c.setResourceId(""); }, [](const C& c) { return c.isResourceIdSet(); }},
        {"url", [](C& c) { c.setUrl(""); }, [](const C& c) { return c.isUrlSet(); }},
        {"language", [](C& c) { c.setLanguage(0); }, [](const C& c) { return c.isLanguageSet(); }},
        {"autoConnect", [](C& c) { c.setAutoConnect(false); }, [](const C& c) { return c.isAutoConnectSet(); }},
        {"hiddenMode", [](C& c) { c.setHiddenMode(false); }, [](const C& c) { return c.isHiddenModeSet(); }},
        {"noSystray", [](C& c) { c.setNoSystray(false); }, [](const C& c) { return c.isNoSystraySet(); }},
        {"useWinUsername", [](C& c) { c.setUseWinUsername(false); },
         [](const C& c) { return c.isUseWinUsernameSet(); }},
        {"loggerIP", [](C& c) { c.setLoggerIP("127.0.0.1"); }, [](const C& c) { return c.isLoggerIPSet(); }},
        {"loggerPort", [](C& c) { c.setLoggerPort(9055); }, [](const C& c) { return c.isLoggerPortSet(); }},
        {"sendToLogger", [](C& c) { c.setSendToLogger(false); }, [](const C& c) { return c.isSendToLoggerSet(); }},
        {"doNotLogOff", [](C& c) { c.setDoNotLogOff(false); }, [](const C& c) { return c.isDoNotLogOffSet(); }},
    };
}

TEST_F(ConfigurationTest, FreshInstanceHasTheDefaults) {
    const Configuration& c = Configuration::instance();
    EXPECT_EQ(c.getLoggerIP(), "127.0.0.1");
    EXPECT_EQ(c.getLoggerPort(), 9055);
    EXPECT_FALSE(c.getSendToLogger());
    EXPECT_EQ(c.getLanguage(), 0);
    for (const std::string& text :
         {c.getLogin(), c.getPassword(), c.getOrganization(), c.getDomain(), c.getResourceId(), c.getUrl()})
        EXPECT_EQ(text, "");
    EXPECT_FALSE(c.getAutoConnect() || c.getHiddenMode() || c.getNoSystray() || c.getUseWinUsername() ||
                 c.getDoNotLogOff());
    // Every flag must be down on a fresh instance. The streamed name identifies the row that
    // failed.
    for (const Field& f : allFields()) EXPECT_FALSE(f.isSet(c)) << f.name;
}

// A setter given the default value still marks the field as given, and only
// that field: the override must be applied over the stored settings.
TEST_F(ConfigurationTest, EachSetterMarksOnlyItsOwnField) {
    const std::vector<Field> fields = allFields();
    for (size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(fields[i].name);
        // Each round starts from a newly built instance, so a flag raised in the previous round
        // cannot carry over.
        Configuration::destroy();
        Configuration& c = Configuration::instance();
        fields[i].setToDefault(c);
        // With the 15 rows this makes 15 checks per round, and only the check where j equals i may
        // be true.
        for (size_t j = 0; j < fields.size(); ++j) EXPECT_EQ(fields[j].isSet(c), i == j) << fields[j].name;
    }
}

TEST_F(ConfigurationTest, SettersStoreTheirValues) {
    Configuration& c = Configuration::instance();
    // The values include non-ASCII bytes, spaces, an ampersand and padded digits, which shows the
    // setters store text as given, without trimming or escaping.
    c.setLogin("zo\xC3\xA9");
    c.setPassword("p a&ss");
    c.setOrganization("Acme");
    c.setDomain("local");
    c.setResourceId(" 12 ");
    c.setUrl("https://gw/");
    c.setLoggerIP("10.0.0.1");
    c.setLoggerPort(70000);
    c.setLanguage(2);
    c.setSendToLogger(true);
    c.setAutoConnect(true);
    c.setHiddenMode(true);
    c.setNoSystray(true);
    c.setUseWinUsername(true);
    c.setDoNotLogOff(true);

    // Reading through a second instance() reference shows the values live in the one shared
    // object.
    const Configuration& r = Configuration::instance();
    EXPECT_EQ(r.getLogin(), "zo\xC3\xA9");
    EXPECT_EQ(r.getPassword(), "p a&ss");
    EXPECT_EQ(r.getOrganization(), "Acme");
    EXPECT_EQ(r.getDomain(), "local");
    EXPECT_EQ(r.getResourceId(), " 12 ");
    EXPECT_EQ(r.getUrl(), "https://gw/");
    EXPECT_EQ(r.getLoggerIP(), "10.0.0.1");
    EXPECT_EQ(r.getLoggerPort(), 70000);  // kept as given; the logger decides what it accepts
    EXPECT_EQ(r.getLanguage(), 2);
    EXPECT_TRUE(r.getSendToLogger() && r.getAutoConnect() && r.getHiddenMode() && r.getNoSystray() &&
                r.getUseWinUsername() && r.getDoNotLogOff());
}

TEST_F(ConfigurationTest, DestroyForgetsTheInstance) {
    Configuration::instance().setLogin("alice");
    Configuration::destroy();
    Configuration::destroy();  // a second destroy is harmless
    // The login is back to empty and its flag is down, so the instance() call after destroy built
    // a new object instead of reusing the old one.
    EXPECT_EQ(Configuration::instance().getLogin(), "");
    EXPECT_FALSE(Configuration::instance().isLoginSet());
    // With no destroy between them, two calls must return the same address.
    EXPECT_EQ(&Configuration::instance(), &Configuration::instance());
}

}  // namespace
}  // namespace korvelconnect
