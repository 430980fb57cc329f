// The manual page and the README against the program: the options they name
// are those the command line knows, the defaults they state are the
// program's, and the exit statuses, endpoint, files and states they give are
// those the program uses.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/commandline.h"
#include "app/configuration.h"
#include "app/connectsettings.h"
#include "app/controlchannel.h"
#include "app/sessionstates.h"
#include "platform/modules/exitstatus.h"

using namespace korvelconnect;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The words of a macro line, a quoted word keeping its blanks.
std::vector<std::string> macroArguments(const std::string& line) {
    std::vector<std::string> words;
    size_t i = line.find(' ');
    while (i != std::string::npos && i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        if (i >= line.size()) break;
        if (line[i] == '"') {
            const size_t end = line.find('"', i + 1);
            words.push_back(line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1));
            i = end == std::string::npos ? end : end + 1;
        } else {
            const size_t end = line.find(' ', i);
            words.push_back(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
            i = end;
        }
    }
    return words;
}

// The text that a line of the page shows: font macros give their words (the
// alternating ones without blanks between them), other macros nothing, and
// the escapes of the page become their characters.
std::string shownText(const std::string& line) {
    std::string text;
    if (!line.empty() && line[0] == '.') {
        const std::string macro = line.substr(1, line.find(' ') - 1);
        const std::vector<std::string> words = macroArguments(line);
        const bool alternating = macro.size() == 2 && macro != "TP" && macro != "PP" && macro != "SH" &&
                                 macro != "RS" && macro != "RE" && macro != "br" && macro != "TH";
        if (macro == "B" || macro == "I") {
            for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
        } else if (alternating) {
            for (const std::string& w : words) text += w;
        }
    } else {
        text = line;
    }
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char e = text[++i];
        if (e == '-') out += '-';
        if (e == 'e') out += '\\';
        if (e == 'f') ++i;  // \fB, \fI, \fR, \fP
    }
    return out;
}

// A tagged paragraph of the page (.TP): its tag line and its text.
struct Entry {
    std::string tag;
    std::string body;
};

class ManualPage {
public:
    explicit ManualPage(const std::string& roff) {
        std::istringstream lines(roff);
        std::string section;
        bool tagNext = false;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind(".SH ", 0) == 0) {
                section = macroArguments(line).empty() ? "" : shownText(line.substr(4));
                if (!section.empty() && section.front() == '"') section = section.substr(1, section.size() - 2);
                continue;
            }
            if (line.rfind(".TP", 0) == 0) {
                tagNext = true;
                m_closed[section] = false;
                continue;
            }
            const std::string text = shownText(line);
            if (tagNext) {
                m_entries[section].push_back(Entry{text, ""});
                m_text[section] += text + " ";
                tagNext = false;
                continue;
            }
            if (line.rfind(".PP", 0) == 0) m_closed[section] = true;
            if (text.empty()) continue;
            m_text[section] += text + " ";
            if (!m_closed[section] && !m_entries[section].empty()) m_entries[section].back().body += text + " ";
        }
    }

    const std::vector<Entry>& entries(const std::string& section) { return m_entries[section]; }
    const std::string& text(const std::string& section) { return m_text[section]; }
    bool has(const std::string& section) const { return m_text.count(section) != 0; }

private:
    std::map<std::string, std::vector<Entry>> m_entries;
    std::map<std::string, std::string> m_text;
    std::map<std::string, bool> m_closed;  // a .PP ends the entry before it
};

// The option's name as the command line seeks it: up to and with its "=".
std::string optionName(const std::string& tag) {
    const size_t equals = tag.find('=');
    if (equals != std::string::npos) return tag.substr(0, equals + 1);
    return tag.substr(0, tag.find(' '));
}

std::set<std::string> programOptions() {
    std::set<std::string> names;
    for (const CommandLineOption& option : commandLineOptions()) names.insert(option.name);
    return names;
}

class ManualPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string roff = readFile(P2P_MANUAL_PAGE);
        ASSERT_FALSE(roff.empty()) << P2P_MANUAL_PAGE;
        page = std::make_unique<ManualPage>(roff);
        for (const char* section : {"OPTIONS", "EXIT STATUS", "FILES", "CONTROL ENDPOINT", "STATUS LINES"}) {
            ASSERT_TRUE(page->has(section)) << "no section " << section;
        }
    }
    void TearDown() override { Configuration::destroy(); }

    std::unique_ptr<ManualPage> page;
};

}  // namespace

TEST_F(ManualPageTest, ItsOptionsAreThoseTheCommandLineKnows) {
    std::set<std::string> documented;
    for (const Entry& entry : page->entries("OPTIONS")) {
        const std::string name = optionName(entry.tag);
        EXPECT_EQ(name.rfind("--", 0), 0u) << "not an option: " << entry.tag;
        EXPECT_TRUE(documented.insert(name).second) << name << " is described twice";
        EXPECT_FALSE(entry.body.empty()) << name << " has no description";
    }
    // Both ways, values included: "--file=" and "--file" are different options.
    EXPECT_EQ(documented, programOptions());
}

// The examples the page gives of how values are cut and numbers read.
TEST_F(ManualPageTest, ItsExamplesAreWhatTheCommandLineGives) {
    struct Example {
        const char* says;  // as the page shows it
        const char* line;
        std::string (*field)(const Configuration&, const LaunchOptions&);
        std::string expected;
    };
    const auto login = [](const Configuration& c, const LaunchOptions&) { return c.getLogin(); };
    const auto domain = [](const Configuration& c, const LaunchOptions&) { return c.getDomain(); };
    const auto language = [](const Configuration& c, const LaunchOptions&) { return std::to_string(c.getLanguage()); };
    const auto mode = [](const Configuration&, const LaunchOptions& l) { return std::to_string(l.commandMode); };
    const Example examples[] = {
        {"(--login=a b --autoconnect gives the login a b)", "--login=a b --autoconnect", login, "a b"},
        {"--domain=ab--cd gives the domain a,", "--domain=ab--cd", domain, "a"},
        {"--login=--domain=d an empty login", "--login=--domain=d", login, ""},
        {"--language=en gives French", "--language=en", language, "0"},
        {"--language=2 or --language=1x English", "--language=2", language, "2"},
        {"--language=2 or --language=1x English", "--language=1x", language, "1"},
        {"(--exitnow counts as --exit)", "--exitnow", mode, std::to_string(COMMAND_EXIT)},
    };
    for (const Example& example : examples) {
        SCOPED_TRACE(example.line);
        EXPECT_NE(page->text("OPTIONS").find(example.says), std::string::npos)
            << "the page does not say " << example.says;
        Configuration::destroy();
        const LaunchOptions launch = applyCommandLine(example.line, Configuration::instance());
        EXPECT_EQ(example.field(Configuration::instance(), launch), example.expected);
    }
}

TEST_F(ManualPageTest, TheDefaultsItGivesAreThoseOfAStartWithoutOptions) {
    Configuration::destroy();
    const Configuration& config = Configuration::instance();
    const ConnectSettings settings("", config);
    const auto shown = [](const std::string& value) { return value.empty() ? std::string("empty") : value; };
    // What a start without options, settings file or registry begins with.
    const std::map<std::string, std::string> program = {
        {"--domain=", shown(settings.m_domain)},
        {"--language=", std::to_string(config.getLanguage())},
        {"--loggerIP=", shown(config.getLoggerIP())},
        {"--loggerPort=", std::to_string(config.getLoggerPort())},
    };
    std::map<std::string, std::string> stated;
    const std::regex defaultText(R"(\(default: ([^)]*)\))");
    for (const Entry& entry : page->entries("OPTIONS")) {
        std::smatch match;
        if (std::regex_search(entry.body, match, defaultText)) stated[optionName(entry.tag)] = match[1];
    }
    EXPECT_EQ(stated, program);
    // The sending switch names the same listener.
    EXPECT_NE(page->text("OPTIONS").find("by default " + config.getLoggerIP() + " port " +
                                         std::to_string(config.getLoggerPort())),
              std::string::npos);
}

TEST_F(ManualPageTest, ItsExitStatusesAreThoseTheProgramEndsWith) {
    std::set<int> documented;
    for (const Entry& entry : page->entries("EXIT STATUS")) {
        ASSERT_TRUE(std::regex_match(entry.tag, std::regex("[0-9]+"))) << entry.tag;
        documented.insert(std::stoi(entry.tag));
    }
    const std::set<int> program(std::begin(p2ptoolkit::platform::kExitStatuses),
                                std::end(p2ptoolkit::platform::kExitStatuses));
    EXPECT_EQ(documented, program);
}

TEST_F(ManualPageTest, ItsEndpointFilesAndStatesAreThoseOfTheProgram) {
    const ControlPorts ports;
    struct Claim {
        const char* section;
        std::string text;
    };
    const Claim claims[] = {
        {"CONTROL ENDPOINT", "http://127.0.0.1:" + std::to_string(RpcServerThread::kPort) + "/rpc"},
        {"CONTROL ENDPOINT",
         "try port " + std::to_string(ports.first) + ", then port " + std::to_string(ports.second) + "."},
        {"FILES", std::string("~/") + kDataSubdirectory + kSettingsFileName},
        {"FILES", std::string("root element ") + kSettingsRootKey},
        {"FILES", std::string(kSettingsFileName) + ".bad"},
    };
    for (const Claim& claim : claims) {
        EXPECT_NE(page->text(claim.section).find(claim.text), std::string::npos)
            << claim.section << " does not say " << claim.text;
    }

    // Each status line's states, as the page lists them and as the program names them.
    const auto listed = [&](const std::string& tag) {
        std::set<std::string> names;
        for (const Entry& entry : page->entries("STATUS LINES")) {
            if (entry.tag.rfind(tag, 0) != 0) continue;
            // The states follow the colon.
            const std::string states = entry.body.substr(entry.body.find(':') + 1);
            const std::regex name("[A-Z][A-Z_]+");
            for (std::sregex_iterator it(states.begin(), states.end(), name), end; it != end; ++it) {
                names.insert(it->str());
            }
        }
        return names;
    };
    std::set<std::string> mediation;
    for (int32_t s = MEDIATION_INIT; s <= MEDIATION_NO_RESOURCES; ++s) mediation.insert(mediationStateName(s));
    std::set<std::string> ssl;
    for (int32_t s = SSL_STANDBY; s <= SSL_EXPIRED; ++s) ssl.insert(sslStateName(s));
    EXPECT_EQ(listed("[STATUS] "), mediation);
    EXPECT_EQ(listed("[SSLSTATUS] "), ssl);
}

// The README names the client's options (besides those of the other programs
// it shows: cmake, apt-get, the tests) and its endpoint, logger and file.
TEST(Readme, ItsOptionsEndpointAndFilesAreThoseOfTheProgram) {
    const std::string readme = readFile(P2P_README);
    ASSERT_FALSE(readme.empty()) << P2P_README;
    const std::set<std::string> otherPrograms = {
        "--build", "--install", "--strip", "--prefix", "--no-install-recommends", "--gtest_filter="};
    std::set<std::string> named;
    const std::regex option("--[A-Za-z][A-Za-z_-]*=?");
    for (std::sregex_iterator it(readme.begin(), readme.end(), option), end; it != end; ++it) {
        if (otherPrograms.count(it->str()) == 0) named.insert(it->str());
    }
    EXPECT_EQ(named, programOptions());

    Configuration::destroy();
    const Configuration& config = Configuration::instance();
    const std::string claims[] = {
        "`127.0.0.1:" + std::to_string(RpcServerThread::kPort) + "`",
        "(path `/rpc`)",
        "`" + config.getLoggerIP() + ":" + std::to_string(config.getLoggerPort()) + "`",
        std::string("`~/") + kDataSubdirectory + kSettingsFileName + "`",
        "exit code " + std::to_string(p2ptoolkit::platform::kExitDone) + " whether or not",
        "exit codes: " + std::to_string(p2ptoolkit::platform::kExitNoDisplay) + " when no graphical session",
        std::to_string(p2ptoolkit::platform::kExitModuleMissing) + " when one of its modules is missing",
    };
    for (const std::string& claim : claims) {
        EXPECT_NE(readme.find(claim), std::string::npos) << "the README does not say " << claim;
    }
    Configuration::destroy();
}
