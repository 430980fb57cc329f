/*
 * Tests ConnectSettings, which finds, reads, writes and guards the user's settings file, imports
 * values from a registry export when no file exists, lays Configuration overrides over stored
 * values, and builds the portal addresses. Each test runs inside a TempHome and uses its own
 * Configuration, so the process-wide singleton stays untouched. Settings replaces the session
 * user-name lookup, so the login fallback can be chosen. The global language flag is reset around
 * every test because loading, importing and messages read or change it. Some tests fork a child,
 * and cases that give files to another user run only as root.
 */
#include "app/connectsettings.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/configuration.h"
#include "app/localization.h"
#include "tests/support/childoutput.h"
#include "tests/support/platform/system/temp_home.h"
#include "tests/support/toolkit/libs/base/logcapture.h"
#include "toolkit/libs/xml/xmlparser.h"

namespace korvelconnect {
namespace {

using p2ptoolkit::test::LogCapture;
using p2ptoolkit::test::TempHome;

// A command line of its own for each test (the process-wide one is left alone).
class TestConfiguration : public Configuration {
public:
    // Gives each test an instance of its own, built directly rather than through instance(), with
    // every override flag down.
    TestConfiguration() = default;
};

// The settings with a chosen session user name.
class Settings : public ConnectSettings {
public:
    explicit Settings(const std::string& argFilePath, const Configuration& config)
        : ConnectSettings(argFilePath, config) {}
    // Returns the userName field instead of the real session name, so each case can drive
    // postAuthUrl's fallback to the session name.
    std::string windowsUserName() const override { return userName; }
    std::string userName;
};

// These are the exact bytes a first start writes: CRLF line ends, one space before each key, empty
// texts, language 0 and every boolean false. Tests compare files against it byte for byte, so any
// change to the writer's layout shows up here.
const std::string kFirstStartFile =
    "<korvel-connect>\r\n"
    " <url></url>\r\n"
    " <organization></organization>\r\n"
    " <domain></domain>\r\n"
    " <login></login>\r\n"
    " <password></password>\r\n"
    " <language>0</language>\r\n"
    " <win-username>false</win-username>\r\n"
    " <secure-workspace>false</secure-workspace>\r\n"
    " <auto-connect>false</auto-connect>\r\n"
    " <resource-id></resource-id>\r\n"
    " <hidden-mode>false</hidden-mode>\r\n"
    " <secure-directory></secure-directory>\r\n"
    "</korvel-connect>";

// A settings file with the given url (to tell files apart) and defaults.
std::string fileWithUrl(const std::string& url) {
    std::string text = kFirstStartFile;
    // The number 11 is the length of the empty url tag pair, so only that pair is replaced and the
    // rest of the file stays as a first start writes it.
    text.replace(text.find("<url></url>"), 11, "<url>" + url + "</url>");
    return text;
}

using p2ptoolkit::test::forkAndRead;

class ConnectSettingsTest : public ::testing::Test {
protected:
    // The language flag is process-wide and is changed by loading and importing. Resetting it on
    // both sides keeps one test's language out of the next.
    void SetUp() override { setLanguageFlag(0); }
    void TearDown() override { setLanguageFlag(0); }

    // These are the two places a settings file is looked for when no path is given: the data
    // folder under the temporary home, and the working folder.
    std::string dataFolder() const { return m_temp.home() + "/Korvel/KorvelConnect"; }
    std::string dataFile() const { return dataFolder() + "/korvelconnect.xml"; }
    std::string workFile() const { return m_temp.work() + "/korvelconnect.xml"; }
    // Writes a registry export under the temporary home with the header line and the settings
    // section, followed by the given value lines. importFromRegistry reads from this file in these
    // tests.
    void writeRegistry(const std::string& values) const {
        TempHome::writeFile(m_temp.home() + "/.config/registry/HKEY_CURRENT_USER.reg",
                            "Windows Registry Editor Version 5.00\r\n\r\n"
                            "[HKEY_CURRENT_USER\\SOFTWARE\\Korvel\\KorvelConnect]\r\n" +
                                values);
    }
    // Entries of a folder, by name.
    static std::vector<std::string> entries(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        // Sorting makes comparisons independent of the order in which the directory lists its
        // entries.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Holds the home, working and root folders, and every path in these tests lies inside them.
    TempHome m_temp;
    TestConfiguration m_config;
};

TEST_F(ConnectSettingsTest, FirstStartWritesTheDefaults) {
    Settings settings("", m_config);
    // On a first start, startUp returns false because no file was found, and it then writes the
    // defaults to the data folder.
    EXPECT_FALSE(settings.startUp(m_config));
    EXPECT_EQ(settings.filePath(), dataFile());
    EXPECT_EQ(TempHome::readFile(dataFile()), kFirstStartFile);
    // The file holds a password: only the user may read it or enter its folders.
    EXPECT_EQ(TempHome::mode(dataFile()), 0600);
    EXPECT_EQ(TempHome::mode(m_temp.home() + "/Korvel"), 0700);
    EXPECT_EQ(TempHome::mode(dataFolder()), 0700);
    // Nothing is left behind beside it.
    EXPECT_EQ(entries(dataFolder()), std::vector<std::string>{"korvelconnect.xml"});

    // The next start reads it back and writes nothing.
    std::filesystem::last_write_time(dataFile(), std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    // The write time was first moved an hour back, so a rewrite during the next start would change
    // it even on a coarse clock.
    auto written = std::filesystem::last_write_time(dataFile());
    Settings next("", m_config);
    // With the file present, startUp returns true and leaves the write time as it was.
    EXPECT_TRUE(next.startUp(m_config));
    EXPECT_EQ(std::filesystem::last_write_time(dataFile()), written);
}

TEST_F(ConnectSettingsTest, SavedValues) {
    Settings settings("", m_config);
    // No file exists yet, so loading fails and the fields keep the constructor's values. The test
    // then fills them in by hand.
    ASSERT_FALSE(settings.loadFromFile());
    settings.m_url = "https://gw.example.com";
    settings.m_organization =
        "ACME-\xC3\x89"
        "co";  // ACME-Éco
    settings.m_domain = "corp";
    settings.m_login = "zo\xC3\xA9";
    settings.m_password = "p:ss w\xC3\xB6rd";
    settings.m_useWinUsername = 1;
    settings.m_autoConnect = 1;
    settings.m_hiddenMode = 1;
    settings.m_secureWorkspace = 1;
    settings.m_resourceId = "12";
    settings.m_secureDirectory = "/home/u/safe";
    // The language is taken from the global flag, not from a field, so it is set here in order to
    // be written as language 1.
    setLanguageFlag(1);
    ASSERT_TRUE(settings.saveToFile());

    // Saving lowers the case of the organization in the field itself, the non-ASCII letter
    // included, before writing it.
    EXPECT_EQ(settings.m_organization,
              "acme-\xC3\xA9"
              "co");
    // The password is stored in Base64 form. secure-workspace is written as false even though the
    // field held 1, and the load below gives 0 for it.
    EXPECT_EQ(TempHome::readFile(dataFile()),
              "<korvel-connect>\r\n"
              " <url>https://gw.example.com</url>\r\n"
              " <organization>acme-\xC3\xA9"
              "co</organization>\r\n"
              " <domain>corp</domain>\r\n"
              " <login>zo\xC3\xA9</login>\r\n"
              " <password>cDpzcyB3w7ZyZA==</password>\r\n"
              " <language>1</language>\r\n"
              " <win-username>true</win-username>\r\n"
              " <secure-workspace>false</secure-workspace>\r\n"
              " <auto-connect>true</auto-connect>\r\n"
              " <resource-id>12</resource-id>\r\n"
              " <hidden-mode>true</hidden-mode>\r\n"
              " <secure-directory>/home/u/safe</secure-directory>\r\n"
              "</korvel-connect>");
    EXPECT_EQ(TempHome::mode(dataFile()), 0600);

    // Resetting the flag to 0 shows that the load sets it from the file's language key.
    setLanguageFlag(0);
    Settings loaded("", m_config);
    ASSERT_TRUE(loaded.loadFromFile());
    EXPECT_EQ(loaded.m_url, "https://gw.example.com");
    EXPECT_EQ(loaded.m_organization,
              "acme-\xC3\xA9"
              "co");
    EXPECT_EQ(loaded.m_domain, "corp");
    EXPECT_EQ(loaded.m_login, "zo\xC3\xA9");
    EXPECT_EQ(loaded.m_password, "p:ss w\xC3\xB6rd");
    // Loading copies the password into m_confirmPassword as well.
    EXPECT_EQ(loaded.m_confirmPassword, "p:ss w\xC3\xB6rd");
    EXPECT_EQ(loaded.m_useWinUsername, 1);
    EXPECT_EQ(loaded.m_autoConnect, 1);
    EXPECT_EQ(loaded.m_hiddenMode, 1);
    EXPECT_EQ(loaded.m_secureWorkspace, 0);
    EXPECT_EQ(loaded.m_resourceId, "12");
    EXPECT_EQ(loaded.m_secureDirectory, "/home/u/safe");
    EXPECT_EQ(getLanguageFlag(), 1);
}

TEST_F(ConnectSettingsTest, LoadRules) {
    // Each case edits the first-start file by text replacement and loads it with the flag at 7 and
    // hiddenMode at 5. Those two values survive only when the load fails.
    struct Case {
        const char* name;
        std::string from;  // text replaced in the first-start file ("" for none)
        std::string to;
        bool loads;
        int hiddenMode;
        int32_t language;
    };
    // A missing or malformed hidden-mode reads as 0, and a non-numeric language reads as 0. A
    // missing language key, another root name or text that is not XML fails the load, and then
    // neither the field nor the flag is touched.
    const Case cases[] = {
        {"as written", "", "", true, 0, 0},
        {"no hidden-mode", " <hidden-mode>false</hidden-mode>\r\n", "", true, 0, 0},
        {"hidden mode on", "<hidden-mode>false", "<hidden-mode>true", true, 1, 0},
        {"bad hidden-mode", "<hidden-mode>false", "<hidden-mode>on", true, 0, 0},
        {"language 1", "<language>0", "<language>1", true, 0, 1},
        {"language abc", "<language>0", "<language>abc", true, 0, 0},
        {"language 2", "<language>0", "<language>2", true, 0, 2},
        {"no language", " <language>0</language>\r\n", "", false, 0, 7},
        {"another root", "korvel-connect>", "settings>", false, 0, 7},
        {"not XML", "<korvel-connect>", "\x01<<", false, 0, 7},
    };
    for (const Case& c : cases) {
        std::string text = kFirstStartFile;
        // Every occurrence is replaced, so renaming the root changes both the opening and the
        // closing tag.
        if (!c.from.empty()) {
            size_t at;
            while ((at = text.find(c.from)) != std::string::npos) text.replace(at, c.from.size(), c.to);
        }
        TempHome::writeFile(dataFile(), text);
        setLanguageFlag(7);
        Settings settings("", m_config);
        // No load can produce this value, so the check after the load shows whether the field was
        // written.
        settings.m_hiddenMode = 5;
        EXPECT_EQ(settings.loadFromFile(), c.loads) << c.name;
        EXPECT_EQ(settings.m_hiddenMode, c.loads ? c.hiddenMode : 5) << c.name;
        EXPECT_EQ(getLanguageFlag(), c.language) << c.name;
    }
}

TEST_F(ConnectSettingsTest, Windows1252TextsBecomeUtf8) {
    std::string text = kFirstStartFile;
    // The number 15 is the length of the empty login tag pair. The new login ends in a single
    // Windows-1252 byte, which is not valid UTF-8 on its own.
    text.replace(text.find("<login></login>"), 15, "<login>zo\xE9</login>");
    text.replace(text.find("<password></password>"), 21, "<password>cOk=</password>");  // "p\xE9"
    TempHome::writeFile(dataFile(), text);
    Settings settings("", m_config);
    ASSERT_TRUE(settings.loadFromFile());
    // Text that is not valid UTF-8 is taken as Windows-1252 and converted to UTF-8, both for plain
    // keys and for the decoded password.
    EXPECT_EQ(settings.m_login, "zo\xC3\xA9");
    EXPECT_EQ(settings.m_password, "p\xC3\xA9");
}

TEST_F(ConnectSettingsTest, FileLocationOrder) {
    const std::string given = m_temp.root() + "/given.xml";
    const std::string fifo = m_temp.root() + "/fifo.xml";
    const std::string folder = m_temp.root() + "/folder.xml";
    // A FIFO and a folder are placed at paths that are then given as the argument. Neither may be
    // opened as the settings file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    TempHome::writeFile(given, fileWithUrl("given"));
    TempHome::writeFile(dataFile(), fileWithUrl("data"));

    struct Case {
        std::string arg;
        bool workFile;  // a settings file in the working directory
        std::string expectedPath;
        std::string expectedUrl;
    };
    // The search order is: a given path naming a readable file, then a settings file in the
    // working directory, then the one in the data folder. A given path that is missing, a FIFO or
    // a folder is passed over, not treated as an error.
    const Case cases[] = {
        {given, true, given, "given"},
        {"", true, workFile(), "work"},
        {m_temp.root() + "/missing.xml", true, workFile(), "work"},
        // A FIFO would block the start, a folder cannot be read: passed over.
        {fifo, true, workFile(), "work"},
        {folder, true, workFile(), "work"},
        {fifo, false, dataFile(), "data"},
        {"", false, dataFile(), "data"},
    };
    for (const Case& c : cases) {
        ::unlink(workFile().c_str());
        // The working-directory file is removed before each case and written only where the case
        // asks for it, so no case sees another's file.
        if (c.workFile) TempHome::writeFile(workFile(), fileWithUrl("work"));
        Settings settings(c.arg, m_config);
        EXPECT_TRUE(settings.loadFromFile()) << c.arg;
        EXPECT_EQ(settings.filePath(), c.expectedPath) << c.arg;
        EXPECT_EQ(settings.m_url, c.expectedUrl) << c.arg;
    }

    // A working-directory entry that is a folder is passed over too.
    ::unlink(workFile().c_str());
    ASSERT_EQ(::mkdir(workFile().c_str(), 0700), 0);
    Settings settings("", m_config);
    EXPECT_TRUE(settings.loadFromFile());
    // A folder at the working-directory path also falls through to the data file.
    EXPECT_EQ(settings.filePath(), dataFile());
}

TEST_F(ConnectSettingsTest, MissingGivenFileIsNeverCreated) {
    const std::string given = m_temp.root() + "/missing.xml";
    // A given path that does not exist is neither created nor used. The first start writes the
    // defaults to the data folder instead.
    Settings settings(given, m_config);
    EXPECT_FALSE(settings.startUp(m_config));
    EXPECT_FALSE(TempHome::exists(given));
    EXPECT_EQ(TempHome::readFile(dataFile()), kFirstStartFile);
}

TEST_F(ConnectSettingsTest, DataDirectory) {
    // The data folder is the home plus two fixed folders, with a trailing slash. A home of "/"
    // gives no doubled slash, and an empty home falls back to the second argument.
    EXPECT_EQ(ConnectSettings::dataDirectoryFor("/home/u", "/tmp"), "/home/u/Korvel/KorvelConnect/");
    EXPECT_EQ(ConnectSettings::dataDirectoryFor("/", "/tmp"), "/Korvel/KorvelConnect/");
    EXPECT_EQ(ConnectSettings::dataDirectoryFor("", "/var/tmp"), "/var/tmp/Korvel/KorvelConnect/");

    Settings settings("", m_config);
    // The folder built from the fixture's temporary home is the same one dataFolder names.
    settings.initDataDirectory();
    EXPECT_EQ(settings.dataDirectory(), m_temp.home() + "/Korvel/KorvelConnect/");

    // Both separators; the text after the last one is not created; folders
    // that exist keep their mode.
    ASSERT_EQ(::chmod(m_temp.root().c_str(), 0755), 0);
    // Backslashes and repeated slashes both count as separators, so a, b and c are created. The
    // text after the last separator is taken as a file name and is not created.
    ConnectSettings::createDirectories(m_temp.root() + "/a\\b//c/name");
    EXPECT_EQ(TempHome::mode(m_temp.root()), 0755);
    EXPECT_EQ(TempHome::mode(m_temp.root() + "/a"), 0700);
    EXPECT_EQ(TempHome::mode(m_temp.root() + "/a/b"), 0700);
    EXPECT_EQ(TempHome::mode(m_temp.root() + "/a/b/c"), 0700);
    EXPECT_FALSE(TempHome::exists(m_temp.root() + "/a/b/c/name"));
}

TEST_F(ConnectSettingsTest, UnreadableFileIsKept) {
    const std::string broken = "<korvel-connect>\r\n <url>https://gw</url>\r\n";  // cut short
    TempHome::writeFile(dataFile(), broken);
    // The mode is widened to 0644 first, so the check below shows the kept copy is narrowed to
    // 0600 instead of keeping the old mode.
    ASSERT_EQ(::chmod(dataFile().c_str(), 0644), 0);
    // Once the broken file is moved aside the data file is missing, so the start imports from this
    // registry export and writes a new file with its URL.
    writeRegistry("\"URL\"=\"https://registry\"\r\n");
    Settings settings("", m_config);
    EXPECT_FALSE(settings.startUp(m_config));
    // The unreadable file is kept, unchanged, under its own name with ".bad" appended.
    EXPECT_EQ(TempHome::readFile(dataFile() + ".bad"), broken);
    EXPECT_EQ(TempHome::mode(dataFile() + ".bad"), 0600);
    EXPECT_EQ(TempHome::readFile(dataFile()), fileWithUrl("https://registry"));

    // A later save of a readable file leaves the kept one alone.
    Settings again("", m_config);
    ASSERT_TRUE(again.loadFromFile());
    again.m_login = "jo";
    ASSERT_TRUE(again.saveToFile());
    EXPECT_EQ(TempHome::readFile(dataFile() + ".bad"), broken);
}

TEST_F(ConnectSettingsTest, FailedSaveKeepsTheOldFile) {
    TempHome::writeFile(dataFile(), fileWithUrl("old"));
    Settings settings("", m_config);
    ASSERT_TRUE(settings.loadFromFile());
    settings.m_url = "https://new";

    bool saved = true;
    // The save inside the callback fails. saveError keeps the errno of the failure, and the old
    // file and the folder stay as they were, with no partial file beside them.
    TempHome::withFullDisk([&] { saved = settings.saveToFile(); });

    EXPECT_FALSE(saved);
    EXPECT_EQ(settings.saveError(), EFBIG);
    EXPECT_EQ(TempHome::readFile(dataFile()), fileWithUrl("old"));
    EXPECT_EQ(entries(dataFolder()), std::vector<std::string>{"korvelconnect.xml"});

    // A folder that is gone: nothing to write into, nothing thrown.
    std::filesystem::remove_all(dataFolder());
    EXPECT_FALSE(settings.saveToFile());
    EXPECT_EQ(settings.saveError(), ENOENT);
    setLanguageFlag(1);
    // The failure text gives the reason, then a newline, then the file's path. With the flag at 1
    // it is in English.
    EXPECT_EQ(settings.saveFailureText(), "The settings could not be saved: its folder does not exist.\n" + dataFile());
}

TEST_F(ConnectSettingsTest, SaveFollowsALinkToTheFile) {
    const std::string real = m_temp.root() + "/real.xml";
    const std::string link = m_temp.root() + "/link.xml";
    TempHome::writeFile(real, fileWithUrl("old"));
    // Saving through a symbolic link writes into the target and leaves the link a link. A save
    // that replaced the entry would turn it into a plain file.
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    Settings settings(link, m_config);
    ASSERT_TRUE(settings.loadFromFile());
    settings.m_url = "new";
    ASSERT_TRUE(settings.saveToFile());
    struct stat st;
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(TempHome::readFile(real), fileWithUrl("new"));
}

// Entries that are not the user's settings file: each is left as it was,
// the program runs on defaults, and saves to it are refused. The entries
// that belong to another user can be planted by root only: elsewhere their
// cases are reported as skipped.
struct NotTheUsersFile {
    const char* name;
    bool needsRoot;
    // Makes `dataFile` and what it names, with `elsewhere` as the other file.
    void (*plant)(const std::string& dataFile, const std::string& elsewhere);
};

// This owner differs from the one running the test, which is root whenever the cases that use it
// run.
constexpr uid_t kOtherUser = 4242;

// The first three entries are the user's own files reached through a link, or a link to nothing,
// and they are refused as well. The last two are files owned by another user, reached through a
// link or placed directly.
const NotTheUsersFile kNotTheUsersFiles[] = {
    {"LinkToAUsersFileThatIsNotSettings", false,
     [](const std::string& dataFile, const std::string& elsewhere) {
         TempHome::writeFile(elsewhere, "my notes\n");
         ASSERT_EQ(::symlink(elsewhere.c_str(), dataFile.c_str()), 0);
     }},
    {"LinkToAUsersBrokenSettingsFile", false,
     [](const std::string& dataFile, const std::string& elsewhere) {
         TempHome::writeFile(elsewhere, "<korvel-connect><url>x</url>");
         ASSERT_EQ(::symlink(elsewhere.c_str(), dataFile.c_str()), 0);
     }},
    {"LinkToNothing", false,
     [](const std::string& dataFile, const std::string& elsewhere) {
         // The target of this dangling link is never written, so stat on the data path fails and
         // targetExists is false.
         ASSERT_EQ(::symlink(elsewhere.c_str(), dataFile.c_str()), 0);
     }},
    {"LinkToAnotherUsersSettingsFile", true,
     [](const std::string& dataFile, const std::string& elsewhere) {
         TempHome::writeFile(elsewhere, fileWithUrl("planted"));
         ASSERT_EQ(::chown(elsewhere.c_str(), kOtherUser, kOtherUser), 0);
         ASSERT_EQ(::symlink(elsewhere.c_str(), dataFile.c_str()), 0);
     }},
    {"AnotherUsersSettingsFile", true,
     [](const std::string& dataFile, const std::string&) {
         TempHome::writeFile(dataFile, fileWithUrl("planted"));
         ASSERT_EQ(::chown(dataFile.c_str(), kOtherUser, kOtherUser), 0);
     }},
};

// Deriving from the fixture gives each entry its own temporary home and a reset language flag.
class NotTheUsersFileTest : public ConnectSettingsTest, public ::testing::WithParamInterface<NotTheUsersFile> {};

TEST_P(NotTheUsersFileTest, IsNeverReadNorWritten) {
    const NotTheUsersFile& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    const std::string elsewhere = m_temp.root() + "/elsewhere.xml";
    // The trailing slash makes createDirectories build the data folder itself, since the text
    // after the last separator is never created.
    ConnectSettings::createDirectories(dataFolder() + "/");
    ASSERT_NO_FATAL_FAILURE(c.plant(dataFile(), elsewhere));
    struct stat before;
    // stat follows links, so for the link cases this records the target's inode and owner.
    const bool targetExists = ::stat(dataFile().c_str(), &before) == 0;
    const std::string contents = targetExists ? TempHome::readFile(dataFile()) : "";

    Settings settings("", m_config);
    EXPECT_FALSE(settings.startUp(m_config));
    // startUp reports the refusal and the refused path. The fields stay at their defaults, and
    // saveError is already kSaveRefused before any save is attempted.
    EXPECT_EQ(settings.startTrouble(), ConnectSettings::FileTrouble::refused);
    EXPECT_EQ(settings.startTroubleFile(), dataFile());
    EXPECT_EQ(settings.m_url, "");  // the defaults, not what the file says
    EXPECT_EQ(settings.saveError(), ConnectSettings::kSaveRefused);
    settings.m_url = "https://mine";
    EXPECT_FALSE(settings.saveToFile());
    EXPECT_EQ(settings.saveError(), ConnectSettings::kSaveRefused);

    // Untouched: the same file, contents and owner; nothing kept or left beside it.
    struct stat after;
    EXPECT_EQ(::stat(dataFile().c_str(), &after) == 0, targetExists);
    if (targetExists) {
        // The same inode and owner show the entry was not replaced by a new file, even one with
        // equal contents.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(TempHome::readFile(dataFile()), contents);
    }
    // Only the planted entry is left in the folder: no temporary file and no kept .bad copy.
    EXPECT_EQ(entries(dataFolder()), std::vector<std::string>{"korvelconnect.xml"});
    // No kept copy appears next to the link's target either.
    EXPECT_FALSE(TempHome::exists(elsewhere + ".bad"));
}

// Turns each entry's name into the test's parameter label, so results are reported by case rather
// than by index.
INSTANTIATE_TEST_SUITE_P(Entries, NotTheUsersFileTest, ::testing::ValuesIn(kNotTheUsersFiles),
                         [](const ::testing::TestParamInfo<NotTheUsersFile>& entry) {
                             return std::string(entry.param.name);
                         });

TEST_F(ConnectSettingsTest, AWorkingDirectoryFileIsUsedOnlyWhenItAndItsTargetAreTheUsers) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs to give files to another user";
    const uid_t other = 4242;
    const std::string target = m_temp.root() + "/target.xml";
    TempHome::writeFile(dataFile(), fileWithUrl("data"));
    struct Case {
        const char* name;
        bool link;
        uid_t entryOwner;
        uid_t targetOwner;
        std::string expectedUrl;
    };
    // Owner 0 is the running user, since this test runs only as root. The working-directory entry,
    // and a link's target too, must belong to the user, or the load falls back to the data file.
    const Case cases[] = {
        {"the user's file", false, 0, 0, "work"},
        {"another user's file", false, other, other, "data"},
        {"the user's link to the user's file", true, 0, 0, "work"},
        {"the user's link to another user's file", true, 0, other, "data"},
        {"another user's link to the user's file", true, other, 0, "data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(workFile().c_str());
        ::unlink(target.c_str());
        // For link cases the contents go into the target, and the working-directory entry becomes
        // a link to it. lchown then sets the link's own owner, which chown would not do because it
        // follows the link.
        const std::string& file = c.link ? target : workFile();
        TempHome::writeFile(file, fileWithUrl("work"));
        ASSERT_EQ(::chown(file.c_str(), c.link ? c.targetOwner : c.entryOwner, 0), 0);
        if (c.link) {
            ASSERT_EQ(::symlink(target.c_str(), workFile().c_str()), 0);
            ASSERT_EQ(::lchown(workFile().c_str(), c.entryOwner, 0), 0);
        }
        Settings settings("", m_config);
        EXPECT_TRUE(settings.loadFromFile());
        EXPECT_EQ(settings.m_url, c.expectedUrl);
        EXPECT_EQ(settings.filePath(), c.expectedUrl == "work" ? workFile() : dataFile());

        // A start chooses the file once: a file passed over is logged once.
        LogCapture logs;
        Settings started("", m_config);
        EXPECT_TRUE(started.startUp(m_config));
        // A second look at the working-directory file during the same start would log the message
        // twice.
        EXPECT_EQ(logs.count("passed over a settings file that is not the user's"), c.expectedUrl == "work" ? 0u : 1u);
    }
}

TEST_F(ConnectSettingsTest, EachUnreadableFileIsKeptUnderANewNumber) {
    std::string oversized = fileWithUrl("big");
    // Padding with spaces to one byte past 1 MiB keeps a valid settings document at the start of
    // the file, but the file is still refused without being parsed.
    oversized.resize(1024 * 1024 + 1, ' ');
    const std::string unreadable[] = {
        "<korvel-connect>\r\n <url>https://gw</url>\r\n",  // cut short
        "<settings/>",                                     // another root
        oversized,                                         // beyond the bound: refused unread
    };
    // Each unreadable file gets the next free name, so earlier copies are never overwritten.
    const std::string kept[] = {dataFile() + ".bad", dataFile() + ".bad.1", dataFile() + ".bad.2"};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        TempHome::writeFile(dataFile(), unreadable[k]);
        ASSERT_EQ(::chmod(dataFile().c_str(), 0644), 0);
        Settings settings("", m_config);
        EXPECT_FALSE(settings.startUp(m_config));
        EXPECT_EQ(settings.startTrouble(), ConnectSettings::FileTrouble::unreadable);
        EXPECT_EQ(settings.startTroubleFile(), kept[k]);
        // The trouble text holds the kept file's path after a newline.
        EXPECT_NE(settings.startTroubleText().find("\n" + kept[k]), std::string::npos);
        // After the bad file is moved aside, the start writes the first-start defaults to the data
        // path.
        EXPECT_EQ(TempHome::readFile(dataFile()), kFirstStartFile);
        // Earlier copies are checked again in every round to show that later starts left their
        // contents and modes alone.
        for (int j = 0; j <= k; ++j) {
            EXPECT_EQ(TempHome::readFile(kept[j]), unreadable[j]) << j;
            EXPECT_EQ(TempHome::mode(kept[j]), 0600) << j;
        }
    }

    // A save that fails keeps the file once, however often it is tried.
    TempHome::writeFile(dataFile(), "junk");
    Settings settings("", m_config);
    // On a full disk the start still keeps the unreadable file as .bad.3. The data file keeps its
    // old contents because the defaults could not be written.
    TempHome::withFullDisk([&] { EXPECT_FALSE(settings.startUp(m_config)); });
    EXPECT_EQ(settings.startTroubleFile(), dataFile() + ".bad.3");
    EXPECT_EQ(TempHome::readFile(dataFile()), "junk");
    TempHome::withFullDisk([&] { EXPECT_FALSE(settings.saveToFile()); });
    EXPECT_TRUE(settings.saveToFile());
    // No .bad.4 appears and .bad.3 still holds the original contents, so neither the failed retry
    // nor the successful save kept the file again.
    EXPECT_FALSE(TempHome::exists(dataFile() + ".bad.4"));
    EXPECT_EQ(TempHome::readFile(dataFile() + ".bad.3"), "junk");
}

// Writes part of the settings, tells the test through a pipe, then waits to
// be killed.
struct StuckRecord : p2ptoolkit::ISerialize {
    // The write end of the pipe given by forkAndRead. It stays -1 until the child sets it.
    int ready = -1;
    // Writes one key, sends the parent one byte, then blocks in pause, so the parent can kill the
    // child while the save's file is still partly written.
    void writeKeyed(p2ptoolkit::IKeyWriter& w) override {
        w.key("password")->write(p2ptoolkit::String("c2VjcmV0"));
        char c = 1;
        // If the byte cannot be sent, the child exits with code 3 and the parent's read comes back
        // without the byte.
        if (::write(ready, &c, 1) != 1) _exit(3);
        for (;;) ::pause();
    }
    void readKeyed(p2ptoolkit::IKeyReader&) override {}
    void write(p2ptoolkit::IWriter&) override {}
    void read(p2ptoolkit::IReader&) override {}
};

TEST_F(ConnectSettingsTest, LeftoversOfKilledSavesAreRemovedAtStart) {
    TempHome::writeFile(dataFile(), fileWithUrl("saved"));
    pid_t child = -1;
    const std::string ready = forkAndRead(
        [&](int out) {
            StuckRecord stuck;
            stuck.ready = out;
            try {
                // The write goes to the data file under the settings root key, until StuckRecord
                // stops it part way.
                p2ptoolkit::xml::Parser::write(p2ptoolkit::String::copy(dataFile()), kSettingsRootKey, stuck);
            } catch (...) {
            }
        },
        1, child);
    ASSERT_GE(child, 0);
    // Without the byte, the child is killed before the assert below ends the test, so it is not
    // left running.
    if (ready.size() != 1) ::kill(child, SIGKILL);
    ASSERT_EQ(ready.size(), 1u);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The killed save left one entry beside the settings file.
    ASSERT_EQ(entries(dataFolder()).size(), 2u);
    // The private folder that saves of older versions went through.
    TempHome::writeFile(dataFolder() + "/.korvelconnect-Ab12Cd/korvelconnect.xml", fileWithUrl("old"));
    // This is a file of the user's own, which the start must not remove.
    TempHome::writeFile(dataFolder() + "/notes.txt", "mine");

    Settings settings("", m_config);
    EXPECT_TRUE(settings.startUp(m_config));
    EXPECT_EQ(settings.m_url, "saved");
    // The start removes the killed save's leftover and the older private folder, keeps notes.txt,
    // and reads the settings file that was saved intact.
    EXPECT_EQ(entries(dataFolder()), (std::vector<std::string>{"korvelconnect.xml", "notes.txt"}));
}

// A full disk: a small file system of its own in a private mount namespace
// (root only), over the home folder, in a child process.
TEST_F(ConnectSettingsTest, AFullDiskFailsTheSaveWithItsReasonAndKeepsTheFile) {
    pid_t child = -1;
    const std::string result = forkAndRead(
        [&](int out) {
            std::string outcome = [&]() -> std::string {
                // Without permission for a private mount namespace, the child reports "skip" and
                // the parent skips the test.
                if (::unshare(CLONE_NEWNS) != 0) return "skip";
                // Nothing mounted here may reach the parent's namespace: the
                // innermost mount point above the home folder is made private
                // ("/" itself is none inside a chroot).
                std::string above = m_temp.home();
                // Walks up one path component at a time until a mount point is made private. For
                // /tmp/x/home it tries /tmp/x/home, then /tmp/x, then /tmp, then "/".
                while (::mount(nullptr, above.c_str(), nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
                    if (above == "/") return "skip";
                    const size_t slash = above.find_last_of('/');
                    // A last slash at index 0 means the parent is "/" itself, which substr(0, 0)
                    // would turn into an empty path.
                    above = slash == 0 ? "/" : above.substr(0, slash);
                }
                // A 64 KiB tmpfs mounted over the home folder is small enough to fill quickly, and
                // it leaves the real disk alone.
                if (::mount("tmpfs", m_temp.home().c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) return "skip";
                // With the flag at 0 the failure text comes out in French, which is what the
                // parent compares against.
                setLanguageFlag(0);
                Settings settings("", m_config);
                settings.startUp(m_config);
                const std::string before = TempHome::readFile(dataFile());
                if (before != kFirstStartFile) return "no first file";
                // Fill what is left.
                FILE* filler = std::fopen((m_temp.home() + "/filler").c_str(), "w");
                std::string block(4096, 'x');
                // Writes 4 KiB blocks and flushes after each one, until a write or a flush fails,
                // which leaves the tmpfs full.
                while (filler && std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
                       std::fflush(filler) == 0) {
                }
                if (filler) std::fclose(filler);
                settings.m_url = "https://gw.example.com";
                if (settings.saveToFile()) return "saved on a full disk";
                // A full disk must appear as ENOSPC in saveError, not as the EFBIG of the earlier
                // test.
                if (settings.saveError() != ENOSPC) return "error " + std::to_string(settings.saveError());
                if (TempHome::readFile(dataFile()) != before) return "file changed";
                if (entries(dataFolder()) != std::vector<std::string>{"korvelconnect.xml"}) return "leftover";
                // On success the child sends the failure text. Any other string names the check
                // that failed inside the child.
                return settings.saveFailureText();
            }();
            // _exit skips the exit handlers and static cleanup that belong to the parent test
            // process, so the forked child does not run them.
            if (::write(out, outcome.data(), outcome.size()) < 0) _exit(3);
            _exit(0);
        },
        4096, child);
    ASSERT_GE(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (result == "skip") GTEST_SKIP() << "no private mount namespace here";
    // The French text names the full disk, then gives the file path after a newline.
    EXPECT_EQ(result, "Les param\xC3\xA8tres n'ont pas pu \xC3\xAAtre enregistr\xC3\xA9s : le disque est plein.\n" +
                          dataFile());
}

// The field values expected after importing the case's values.
struct ImportCase {
    const char* name;
    std::string values;
    std::string url, login, password, organization, domain;
    int32_t language;
};

TEST_F(ConnectSettingsTest, RegistryImport) {
    // The complete set of six values. PASSWORD holds Base64 text.
    const std::string all =
        "\"URL\"=\"https://gw\"\r\n\"LANGUAGE\"=\"1\"\r\n\"LOGIN\"=\"jo\"\r\n"
        "\"PASSWORD\"=\"cmVnOnBhc3M=\"\r\n\"ORGANIZATION\"=\"Acme\"\r\n\"DOMAIN_AUTH\"=\"corp\"\r\n";
    // without removes a value's whole line including its CRLF. replaced swaps the line's text but
    // keeps its CRLF.
    auto without = [&](const std::string& name) {
        std::string text = all;
        size_t start = text.find("\"" + name + "\"");
        text.erase(start, text.find("\r\n", start) + 2 - start);
        return text;
    };
    auto replaced = [&](const std::string& name, const std::string& line) {
        std::string text = all;
        size_t start = text.find("\"" + name + "\"");
        text.replace(start, text.find("\r\n", start) - start, line);
        return text;
    };
    // Values are read in the order URL, LANGUAGE, LOGIN, PASSWORD, ORGANIZATION, DOMAIN_AUTH, and
    // reading stops at the first missing or unreadable one, keeping what came before. A missing
    // DOMAIN_AUTH leaves the domain empty, but an unreadable one gives "local". A dword value is
    // still read as text. For LANGUAGE, leading spaces are skipped and reading stops at the first
    // non-digit, so " 12abc" gives 12.
    const ImportCase cases[] = {
        {"all", all, "https://gw", "jo", "reg:pass", "Acme", "corp", 1},
        {"no LANGUAGE", without("LANGUAGE"), "https://gw", "", "", "", "", 0},
        {"no URL", without("URL"), "", "", "", "", "", 0},
        {"no PASSWORD", without("PASSWORD"), "https://gw", "jo", "", "", "", 1},
        {"unreadable LOGIN", replaced("LOGIN", "\"LOGIN\"=hex:zz"), "https://gw", "", "", "", "", 1},
        {"no DOMAIN_AUTH", without("DOMAIN_AUTH"), "https://gw", "jo", "reg:pass", "Acme", "", 1},
        {"unreadable DOMAIN_AUTH", replaced("DOMAIN_AUTH", "\"DOMAIN_AUTH\"=dword:xyz"), "https://gw", "jo", "reg:pass",
         "Acme", "local", 1},
        {"number as DOMAIN_AUTH", replaced("DOMAIN_AUTH", "\"DOMAIN_AUTH\"=dword:00000041"), "https://gw", "jo",
         "reg:pass", "Acme", "A", 1},
        {"unreadable ORGANIZATION", replaced("ORGANIZATION", "\"ORGANIZATION\"=hex:zz"), "https://gw", "jo", "reg:pass",
         "", "", 1},
        {"language text", replaced("LANGUAGE", "\"LANGUAGE\"=\" 12abc\""), "https://gw", "jo", "reg:pass", "Acme",
         "corp", 12},
    };
    for (const ImportCase& c : cases) {
        writeRegistry(c.values);
        setLanguageFlag(0);
        Settings settings("", m_config);
        settings.importFromRegistry();
        EXPECT_EQ(settings.m_url, c.url) << c.name;
        EXPECT_EQ(settings.m_login, c.login) << c.name;
        EXPECT_EQ(settings.m_password, c.password) << c.name;
        EXPECT_EQ(settings.m_confirmPassword, c.password) << c.name;
        EXPECT_EQ(settings.m_organization, c.organization) << c.name;
        EXPECT_EQ(settings.m_domain, c.domain) << c.name;
        EXPECT_EQ(getLanguageFlag(), c.language) << c.name;
    }
}

TEST_F(ConnectSettingsTest, RegistryWithoutKeyOrFile) {
    Settings settings("", m_config);
    settings.m_url = "kept";
    // With no registry file, or with a file lacking the settings section, import leaves the fields
    // unchanged.
    settings.importFromRegistry();  // no file
    EXPECT_EQ(settings.m_url, "kept");
    TempHome::writeFile(m_temp.home() + "/.config/registry/HKEY_CURRENT_USER.reg",
                        "REGEDIT4\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Other]\r\n\"URL\"=\"other\"\r\n");
    settings.importFromRegistry();  // no key
    EXPECT_EQ(settings.m_url, "kept");
    // An older export in Windows-1252.
    TempHome::writeFile(m_temp.home() + "/.config/registry/HKEY_CURRENT_USER.reg",
                        "REGEDIT4\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Korvel\\KorvelConnect]\r\n"
                        "\"URL\"=\"gw\"\r\n\"LANGUAGE\"=\"0\"\r\n\"LOGIN\"=\"zo\xE9\"\r\n"
                        "\"PASSWORD\"=\"cOk=\"\r\n");
    // For a REGEDIT4 export in Windows-1252, both the login and the decoded password are converted
    // to UTF-8.
    settings.importFromRegistry();
    EXPECT_EQ(settings.m_login, "zo\xC3\xA9");
    EXPECT_EQ(settings.m_password, "p\xC3\xA9");
}

TEST_F(ConnectSettingsTest, ImportOnlyWhenNoFileAndOverridesLaidOver) {
    writeRegistry(
        "\"URL\"=\"https://registry\"\r\n\"LANGUAGE\"=\"0\"\r\n\"LOGIN\"=\"reguser\"\r\n"
        "\"PASSWORD\"=\"cmVnOnBhc3M=\"\r\n\"ORGANIZATION\"=\"RegOrg\"\r\n\"DOMAIN_AUTH\"=\"regdom\"\r\n");
    // On a first start these overrides are laid over the imported values before the file is
    // written, so the file holds the command-line login, language 1 and both flags on.
    m_config.setLogin("cmduser");
    m_config.setLanguage(1);
    m_config.setHiddenMode(true);
    m_config.setAutoConnect(true);

    Settings settings("", m_config);
    EXPECT_FALSE(settings.startUp(m_config));
    // Saving lowers the case of the imported organization.
    EXPECT_EQ(TempHome::readFile(dataFile()),
              "<korvel-connect>\r\n"
              " <url>https://registry</url>\r\n"
              " <organization>regorg</organization>\r\n"
              " <domain>regdom</domain>\r\n"
              " <login>cmduser</login>\r\n"
              " <password>cmVnOnBhc3M=</password>\r\n"
              " <language>1</language>\r\n"
              " <win-username>false</win-username>\r\n"
              " <secure-workspace>false</secure-workspace>\r\n"
              " <auto-connect>true</auto-connect>\r\n"
              " <resource-id></resource-id>\r\n"
              " <hidden-mode>true</hidden-mode>\r\n"
              " <secure-directory></secure-directory>\r\n"
              "</korvel-connect>");

    // With a file, the registry is not read, and the overrides change the
    // fields but not the file.
    writeRegistry("\"URL\"=\"https://changed\"\r\n");
    // When a file exists, these overrides change only the fields, and the file is read and left as
    // it was.
    TestConfiguration other;
    other.setUrl("https://cmd");
    other.setPassword("cmdpass");
    other.setUseWinUsername(true);
    other.setResourceId("7");
    other.setDomain("cmddom");
    other.setOrganization("CmdOrg");
    std::string before = TempHome::readFile(dataFile());
    setLanguageFlag(0);
    Settings next("", other);
    EXPECT_TRUE(next.startUp(other));
    EXPECT_EQ(TempHome::readFile(dataFile()), before);
    EXPECT_EQ(next.m_url, "https://cmd");
    // The login comes from the file written in the first half, because this Configuration leaves
    // the login unset.
    EXPECT_EQ(next.m_login, "cmduser");
    EXPECT_EQ(next.m_password, "cmdpass");
    EXPECT_EQ(next.m_confirmPassword, "cmdpass");
    EXPECT_EQ(next.m_organization, "CmdOrg");
    EXPECT_EQ(next.m_domain, "cmddom");
    EXPECT_EQ(next.m_useWinUsername, 1);
    EXPECT_EQ(next.m_autoConnect, 1);
    EXPECT_EQ(next.m_hiddenMode, 1);
    EXPECT_EQ(next.m_resourceId, "7");
    EXPECT_EQ(getLanguageFlag(), 1);  // from the file
}

TEST_F(ConnectSettingsTest, SeededFromTheCommandLine) {
    m_config.setUrl("https://gw");
    m_config.setOrganization("acme");
    m_config.setPassword("pw");
    m_config.setAutoConnect(true);
    // The constructor already copies the overrides that are set. Unset fields keep their starting
    // values: the domain stays empty and secureWorkspace stays 1.
    Settings settings("/some/path", m_config);
    EXPECT_EQ(settings.m_url, "https://gw");
    EXPECT_EQ(settings.m_organization, "acme");
    EXPECT_EQ(settings.m_domain, "");
    EXPECT_EQ(settings.m_password, "pw");
    EXPECT_EQ(settings.m_confirmPassword, "pw");
    EXPECT_TRUE(settings.isAutoConnect());
    EXPECT_FALSE(settings.isHiddenMode());
    EXPECT_TRUE(settings.hasOrganization());
    EXPECT_EQ(settings.m_secureWorkspace, 1);
    EXPECT_EQ(settings.argFilePath(), "/some/path");
}

TEST_F(ConnectSettingsTest, PortalAddresses) {
    Settings settings("", m_config);
    settings.m_url = "https://GW.example.com/portal/?x=1";
    settings.m_organization = "acme";
    settings.m_domain = "local";
    settings.m_login = "stored";
    settings.m_password = "p:ss w\xC3\xB6rd";
    settings.m_resourceId = "  12\t";
    // disconnectUrl stays empty until isUrlValid has split the address.
    EXPECT_EQ(settings.disconnectUrl(), "");  // not split yet
    EXPECT_TRUE(settings.isUrlValid());
    // isUrlValid keeps only the scheme and host in m_url, with the host lowered. disconnectUrl
    // still uses the host in its original case.
    EXPECT_EQ(settings.m_url, "https://gw.example.com");
    EXPECT_TRUE(settings.isConfigured());
    EXPECT_EQ(settings.disconnectUrl(), "https://GW.example.com/mediation/disconnect");

    bool missing = true;
    // postAuthUrl percent-encodes each value as UTF-8, so a space becomes %20 and a colon %3A. It
    // trims the resource id's whitespace in the field itself and names the language from the flag,
    // here 0, giving fr.
    EXPECT_EQ(settings.postAuthUrl("zo\xC3\xA9", "", &missing),
              "https://GW.example.com/mediation/postauth?orgname=acme&domainid=local&login=zo%C3%A9"
              "&password%3Autf-8%3Austring=p%3Ass%20w%C3%B6rd&resource=12&language=fr");
    EXPECT_FALSE(missing);
    EXPECT_EQ(settings.m_resourceId, "12");

    // The stored login; then the session's user name; then none at all.
    setLanguageFlag(2);
    struct Case {
        std::string given;
        std::string stored;
        int useWinUsername;
        std::string userName;
        std::string login;
        bool missing;
    };
    // A given login wins, then the stored one, then the session name, but only when useWinUsername
    // is on. Missing is reported only when the session name would be used and is empty.
    const Case cases[] = {
        {"given", "stored", 1, "winuser", "given", false},
        {"", "stored", 1, "winuser", "stored", false},
        {"", "", 1, "winuser", "winuser", false},
        {"", "", 0, "winuser", "", false},
        {"", "", 1, "", "", true},
    };
    for (const Case& c : cases) {
        settings.m_login = c.stored;
        settings.m_useWinUsername = c.useWinUsername;
        settings.userName = c.userName;
        std::string url = settings.postAuthUrl(c.given, "pw", &missing);
        EXPECT_NE(url.find("&login=" + c.login + "&password%3Autf-8%3Austring=pw&"), std::string::npos) << url;
        EXPECT_EQ(missing, c.missing) << c.given << c.stored << c.userName;
        // With the flag at 2, the last parameter is language=en.
        EXPECT_EQ(url.substr(url.size() - 12), "&language=en");
    }

    settings.m_url = "http://";
    EXPECT_FALSE(settings.isUrlValid());
    EXPECT_FALSE(settings.isConfigured());
    EXPECT_EQ(settings.disconnectUrl(), "");
}

}  // namespace
}  // namespace korvelconnect
