#include "app/commandline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/configuration.h"

namespace korvelconnect {
namespace {

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override { Configuration::destroy(); }
    void TearDown() override { Configuration::destroy(); }
    LaunchOptions apply(const std::string& text) { return applyCommandLine(text, Configuration::instance()); }
    Configuration& config() { return Configuration::instance(); }
};

TEST_F(CommandLine, ValuesRunToTheNextOption) {
    struct Case {
        const char* text;
        const char* login;
        const char* domain;
    } cases[] = {
        {"--login=alice --domain=d", "alice", "d"},
        {"--login=alice--domain=d", "alic", "d"},
        {"--domain=ab--cd", "", "a"},
        {"--login=--domain=d", "", "d"},
        {"--login=a --login=b", "a", ""},
        {"--domain=d --login=trailing  ", "trailing  ", "d"},
        {"x --login=", "", ""},
    };
    for (const Case& c : cases) {
        SetUp();
        apply(c.text);
        EXPECT_EQ(config().getLogin(), c.login) << c.text;
        EXPECT_EQ(config().getDomain(), c.domain) << c.text;
    }
}

TEST_F(CommandLine, EveryOptionReachesItsField) {
    LaunchOptions launch = apply(
        "--file=/tmp/k.xml --login=l --password=p w --organization=o --domain=d --resourceid=r --url=https://gw "
        "--language=1 --autoconnect --hiddenmode --nosystray --useWinUsername --doNotLogOff");
    EXPECT_EQ(launch.file, "/tmp/k.xml");
    EXPECT_EQ(launch.login, "l");
    EXPECT_EQ(launch.password, "p w");
    EXPECT_EQ(launch.commandMode, COMMAND_NONE);
    const Configuration& c = config();
    EXPECT_EQ(c.getLogin(), "l");
    EXPECT_EQ(c.getPassword(), "p w");
    EXPECT_EQ(c.getOrganization(), "o");
    EXPECT_EQ(c.getDomain(), "d");
    EXPECT_EQ(c.getResourceId(), "r");
    EXPECT_EQ(c.getUrl(), "https://gw");
    EXPECT_EQ(c.getLanguage(), 1);
    EXPECT_TRUE(c.getAutoConnect() && c.getHiddenMode() && c.getNoSystray() && c.getUseWinUsername() &&
                c.getDoNotLogOff());
    EXPECT_FALSE(c.getSendToLogger());
    EXPECT_FALSE(c.isLoggerIPSet());
}

TEST_F(CommandLine, LoggerOptionsSwitchSendingOn) {
    apply("--loggerPort=9100");
    EXPECT_TRUE(config().getSendToLogger());
    EXPECT_EQ(config().getLoggerPort(), 9100);
    EXPECT_EQ(config().getLoggerIP(), "127.0.0.1");

    SetUp();
    apply("--loggerPort=abc");
    EXPECT_EQ(config().getLoggerPort(), 0);
    EXPECT_TRUE(config().getSendToLogger());

    SetUp();
    apply("--loggerIP=10.1.2.3");
    EXPECT_EQ(config().getLoggerPort(), 9055);
    EXPECT_EQ(config().getLoggerIP(), "10.1.2.3");
    EXPECT_TRUE(config().getSendToLogger());

    SetUp();
    apply("--sendToLogger");
    EXPECT_TRUE(config().getSendToLogger());
}

TEST_F(CommandLine, NumbersFollowAtoi) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {{"1", 1}, {"en", 0}, {"  -3x", -3}, {"+7", 7}, {"", 0}, {"99999999999", INT32_MAX}};
    for (const Case& c : cases) EXPECT_EQ(atoiClamped(c.text), c.value) << c.text;
}

TEST_F(CommandLine, CommandModePrecedence) {
    struct Case {
        const char* text;
        int32_t mode;
    } cases[] = {
        {"", COMMAND_NONE},
        {"--exit", COMMAND_EXIT},
        {"--close", COMMAND_CLOSE},
        {"--configurator", COMMAND_CONFIGURATOR},
        {"--sslStatus", COMMAND_SSL_STATUS},
        {"--exit --sslStatus", COMMAND_SSL_STATUS},
        {"--sslStatus --exit", COMMAND_SSL_STATUS},
        {"--close --exit", COMMAND_CLOSE},
        {"--exitnow", COMMAND_EXIT},
        {"--EXIT", COMMAND_NONE},
    };
    for (const Case& c : cases) {
        SetUp();
        EXPECT_EQ(apply(c.text).commandMode, c.mode) << c.text;
    }
    SetUp();
    apply("--URL=x");
    EXPECT_FALSE(config().isUrlSet());
}

TEST_F(CommandLine, TheProgramPathIsNotScanned) {
    std::vector<std::string> args = {"/opt/odd --exit dir/korvelconnect", "--login=bob"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    std::string text = commandArguments(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(text, "--login=bob");
    EXPECT_EQ(apply(text).commandMode, COMMAND_NONE);
}

TEST_F(CommandLine, ThePasswordIsBlankedInTheArgumentVector) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> after;
    } cases[] = {
        {{"prog", "--password=secret", "--login=a"}, {"prog", "--password=******", "--login=a"}},
        {{"prog", "--password=two", "words", "--hiddenmode"}, {"prog", "--password=***", "*****", "--hiddenmode"}},
        {{"prog", "--password=in--line"}, {"prog", "--password=**--line"}},
        {{"prog", "--login=a"}, {"prog", "--login=a"}},
    };
    for (auto& c : cases) {
        std::vector<char*> argv;
        for (auto& a : c.args) argv.push_back(a.data());
        hidePasswordArgument(static_cast<int>(argv.size()), argv.data());
        for (size_t i = 0; i < c.after.size(); ++i) EXPECT_STREQ(argv[i], c.after[i].c_str());
    }
}

}  // namespace
}  // namespace korvelconnect
