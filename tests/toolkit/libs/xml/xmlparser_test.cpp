// Document load and save: the round trip of every kind of value, the file
// written, replacement of the old file, and the failures as EParser.
#include "toolkit/libs/xml/xmlparser.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>

#include "tests/support/childoutput.h"
#include "tests/support/toolkit/libs/base/logcapture.h"
#include "tests/support/toolkit/libs/base/temp_dir.h"
#include "tests/toolkit/libs/xml/xml_helpers.h"

namespace p2ptoolkit::xml {
namespace {

using test::LogCapture;
using test::Record;
using test::TempDir;

using p2ptoolkit::test::forkAndRead;

class ParserTest : public ::testing::Test {
protected:
    String path(const char* name = "settings.xml") { return String::copy(dir.file(name)); }
    // The names in the folder, to see that no temporary file stays behind.
    std::vector<std::string> entries() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir;
};

Record sample() {
    Record r;
    r.url = String("https://gw.example/portal?org=R&D&x=<1>");
    r.password = String(" secret with blanks\t");
    r.count = -42;
    r.delta = -7;
    r.size = 4000000000u;
    r.enabled = true;
    r.letter = '&';
    r.level = 200;
    r.blob = Memory("\x00\x01\xFF", 3);
    r.items.pushBack(String("x"));
    r.items.pushBack(String(" y "));
    r.items.pushBack(String(""));
    r.peer.host = String("<h1>");
    r.peer.port = 65535;
    return r;
}

TEST_F(ParserTest, WhatIsSavedLoadsBackTheSame) {
    Record saved = sample();
    Parser::write(path(), String("korvel-connect"), saved);
    Record loaded;
    Parser::read(path(), String("korvel-connect"), loaded);
    EXPECT_TRUE(loaded == saved) << TempDir::readBytes(dir.file("settings.xml"));
    EXPECT_EQ(loaded.blob.toString().length(), 3u);
    EXPECT_EQ(loaded.items.size(), 3u);
    EXPECT_EQ(loaded.password, " secret with blanks\t");
    EXPECT_EQ(entries(), std::vector<std::string>{"settings.xml"});
}

TEST_F(ParserTest, AnyTextValueReadsBackUnchanged) {
    const std::string values[] = {"",
                                  "plain",
                                  "R&D",
                                  "a<b>c",
                                  "&amp; &lt; &#32; &bogus;",
                                  "  lead",
                                  "trail  ",
                                  " \t\r\n ",
                                  "line1\r\nline2\nline3",
                                  "\"double\" 'single'",
                                  "]]> <!-- not a comment --> <?xml ?>",
                                  "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC",
                                  std::string("nul\0inside\0", 11),
                                  std::string(5000, 'z')};
    for (const std::string& v : values) {
        SCOPED_TRACE(v);
        Record saved;
        saved.url = String::copy(v);
        saved.peer.host = String::copy(v);
        saved.items.pushBack(String::copy(v));
        Parser::write(path(), String("r"), saved);
        Record loaded;
        Parser::read(path(), String("r"), loaded);
        EXPECT_EQ(loaded.url.toStdString(), v);
        EXPECT_EQ(loaded.peer.host.toStdString(), v);
        ASSERT_EQ(loaded.items.size(), 1u);
        EXPECT_EQ(loaded.items.front().toStdString(), v);
    }
}

TEST_F(ParserTest, TheFileHoldsTheKeyedFormat) {
    test::Peer peer;
    peer.host = String("h1");
    peer.port = 8080;
    Parser::write(path(), String("peer"), peer);
    EXPECT_EQ(TempDir::readBytes(dir.file("settings.xml")),
              "<peer>\r\n <host>h1</host>\r\n <port>8080</port>\r\n</peer>");
}

TEST_F(ParserTest, FilesWrittenBeforeValuesWereEscapedReadTheSame) {
    TempDir::writeBytes(dir.file("old.xml"), "<peer>\r\n <host>R&D & co</host>\r\n <port>1</port>\r\n</peer>");
    test::Peer peer;
    Parser::read(path("old.xml"), String("peer"), peer);
    EXPECT_EQ(peer.host, "R&D & co");
}

TEST_F(ParserTest, TheRootIsComparedWithoutRegardToCase) {
    test::Peer peer;
    peer.host = String("h");
    Parser::write(path(), String("Peer"), peer);  // written as given
    EXPECT_EQ(TempDir::readBytes(dir.file("settings.xml")).substr(0, 6), "<Peer>");
    test::Peer loaded;
    Parser::read(path(), String("PEER"), loaded);
    EXPECT_EQ(loaded.host, "h");
}

TEST_F(ParserTest, ReadFailuresAreEParser) {
    LogCapture logs;
    test::Peer peer;
    struct Case {
        const char* what;
        const char* text;
        const char* logged;
    } cases[] = {
        {"another root", "<other><host>h</host><port>1</port></other>",
         "xml.Parser.read cannot find the document: peer"},
        {"a missing key", "<peer><host>h</host></peer>", nullptr},
        {"malformed", "<peer><host>h</host><!-- x", "xml.Comment.parse bad xml file format"},
        {"no element", "just text", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir::writeBytes(dir.file("bad.xml"), c.text);
        try {
            Parser::read(path("bad.xml"), String("peer"), peer);
            FAIL();
        } catch (const EParser& e) {
            EXPECT_EQ(e.name(), "EParser");
            EXPECT_EQ(e.file(), "xmlparser.cpp");
        }
        if (c.logged) {
            EXPECT_TRUE(logs.contains(c.logged));
        }
    }
    EXPECT_FALSE(logs.contains("Exception.catch"));  // the cause is not logged
}

TEST_F(ParserTest, AMissingFileIsEParserWithoutALogLine) {
    LogCapture logs;
    test::Peer peer;
    EXPECT_THROW(Parser::read(path("missing.xml"), String("peer"), peer), EParser);
    EXPECT_TRUE(logs.lines().empty());
    std::filesystem::create_directory(dir.file("folder.xml"));
    EXPECT_THROW(Parser::read(path("folder.xml"), String("peer"), peer), EParser);
}

TEST_F(ParserTest, AFailureHalfWayKeepsTheFieldsReadBeforeIt) {
    TempDir::writeBytes(dir.file("half.xml"), "<peer><host>new</host><port>x</port></peer>");
    struct Strict : test::Peer {
        bool flag = false;
        void readKeyed(IKeyReader& r) override {
            r.key("host")->read(host);
            r.key("port")->read(flag);
        }
    } peer;
    peer.host = String("old");
    EXPECT_THROW(Parser::read(path("half.xml"), String("peer"), peer), EParser);
    EXPECT_EQ(peer.host, "new");
}

TEST_F(ParserTest, AFileThatCannotBeCreatedIsEParser) {
    LogCapture logs;
    test::Peer peer;
    try {
        Parser::write(String::copy(dir.file("missing/folder/settings.xml")), String("peer"), peer);
        FAIL();
    } catch (const EParser& e) {
        EXPECT_EQ(e.file(), "xmlparser.cpp");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
    EXPECT_TRUE(logs.contains("xml.Parser.write cannot create the file: "));
}

// Writes some keys, then fails as a full disk would.
struct FailingRecord : test::Peer {
    void writeKeyed(IKeyWriter& w) override {
        for (int k = 0; k < 20000; ++k) w.key("host")->write(String("partial"));
        P2P_THROW(EFile);
    }
};

TEST_F(ParserTest, AFailedSaveLeavesTheOldFileAsItWas) {
    test::Peer good;
    good.host = String("kept");
    Parser::write(path(), String("peer"), good);
    std::string before = TempDir::readBytes(dir.file("settings.xml"));

    LogCapture logs;
    FailingRecord failing;
    EXPECT_THROW(Parser::write(path(), String("peer"), failing), EParser);
    EXPECT_TRUE(logs.contains("TRACE Exception.catch EFile:"));
    EXPECT_EQ(TempDir::readBytes(dir.file("settings.xml")), before);
    EXPECT_EQ(entries(), std::vector<std::string>{"settings.xml"});
}

TEST_F(ParserTest, TheSavedFileIsPrivateAndALinkIsFollowed) {
    test::Peer peer;
    peer.host = String("one");
    TempDir::writeBytes(dir.file("real.xml"), "<peer/>");
    ASSERT_EQ(::chmod(dir.file("real.xml").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("real.xml", dir.file("link.xml").c_str()), 0);

    peer.host = String("two");
    Parser::write(path("link.xml"), String("peer"), peer);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.xml")));
    struct stat st;
    ASSERT_EQ(::stat(dir.file("real.xml").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    test::Peer loaded;
    Parser::read(path("real.xml"), String("peer"), loaded);
    EXPECT_EQ(loaded.host, "two");
    EXPECT_EQ(entries(), (std::vector<std::string>{"link.xml", "real.xml"}));

    // Told not to follow it, the save replaces the link itself.
    peer.host = String("three");
    Parser::write(path("link.xml"), String("peer"), peer, false);
    EXPECT_FALSE(std::filesystem::is_symlink(dir.file("link.xml")));
    Parser::read(path("link.xml"), String("peer"), loaded);
    EXPECT_EQ(loaded.host, "three");
    Parser::read(path("real.xml"), String("peer"), loaded);
    EXPECT_EQ(loaded.host, "two");
}

TEST_F(ParserTest, AFileLargerThanTheBoundIsRefusedUnread) {
    std::string text = "<peer><host>big</host><port>1</port></peer>";
    text.append(2000, ' ');
    TempDir::writeBytes(dir.file("settings.xml"), text);
    test::Peer peer;
    try {
        Parser::read(path(), String("peer"), peer, 1000);
        FAIL();
    } catch (const EParser& e) {
        EXPECT_EQ(e.code(), EFBIG);
    }
    EXPECT_EQ(peer.host, "");
    Parser::read(path(), String("peer"), peer, static_cast<uint32_t>(text.size()));
    EXPECT_EQ(peer.host, "big");

    // The default bound: one byte beyond 1 MiB, sparse so that nothing is
    // written; reading it whole would have taken the memory.
    ASSERT_EQ(::truncate(dir.file("settings.xml").c_str(), Parser::kMaxDocumentSize + 1), 0);
    EXPECT_THROW(Parser::read(path(), String("peer"), peer), EParser);
}

// Writes the host key, tells the test through a pipe, then waits to be killed.
struct StuckRecord : test::Peer {
    int ready = -1;
    void writeKeyed(IKeyWriter& w) override {
        for (int k = 0; k < 200; ++k) w.key("host")->write(String("secret"));
        char c = 1;
        if (::write(ready, &c, 1) != 1) _exit(3);
        for (;;) ::pause();
    }
};

TEST_F(ParserTest, ASaveKilledHalfWayLeavesAPrivateTemporaryThatIsRemovedLater) {
    test::Peer good;
    good.host = String("kept");
    Parser::write(path(), String("peer"), good);
    const std::string before = TempDir::readBytes(dir.file("settings.xml"));

    pid_t child = -1;
    const std::string ready = forkAndRead(
        [&](int out) {
            StuckRecord stuck;
            stuck.ready = out;
            try {
                Parser::write(path(), String("peer"), stuck);
            } catch (...) {
            }
        },
        1, child);
    ASSERT_GE(child, 0);
    if (ready.size() != 1) ::kill(child, SIGKILL);
    ASSERT_EQ(ready.size(), 1u);

    // Half-way: the old file whole, and a temporary only the user can read.
    std::vector<std::string> names = entries();
    ASSERT_EQ(names.size(), 2u);
    const std::string temporary = names[0] == "settings.xml" ? names[1] : names[0];
    EXPECT_EQ(temporary.rfind("settings.xml.tmp-" + std::to_string(child) + "-", 0), 0u) << temporary;
    struct stat st;
    ASSERT_EQ(::lstat(dir.file(temporary).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // While its process runs, the temporary is not touched.
    EXPECT_EQ(Parser::removeTemporaries(path()), 0);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    // Beside it: a leftover of an older save of this process, a leftover of
    // another document, and a link named as a leftover.
    const std::string own = "settings.xml.tmp-" + std::to_string(::getpid()) + "-7";
    TempDir::writeBytes(dir.file(own), "x");
    TempDir::writeBytes(dir.file("other.xml.tmp-1-1"), "x");
    ASSERT_EQ(::symlink("settings.xml", dir.file("settings.xml.tmp-999999-1").c_str()), 0);
    EXPECT_EQ(Parser::removeTemporaries(path()), 2);
    EXPECT_EQ(entries(), (std::vector<std::string>{"other.xml.tmp-1-1", "settings.xml", "settings.xml.tmp-999999-1"}));
    EXPECT_EQ(TempDir::readBytes(dir.file("settings.xml")), before);
}

TEST_F(ParserTest, AFailedSaveCarriesTheSystemsReason) {
    test::Peer peer;
    try {
        Parser::write(String::copy(dir.file("missing/settings.xml")), String("peer"), peer);
        FAIL();
    } catch (const EParser& e) {
        EXPECT_EQ(e.code(), ENOENT);
    }
    // A folder in place of the target: written, but it cannot be replaced.
    ASSERT_EQ(::mkdir(dir.file("folder.xml").c_str(), 0700), 0);
    try {
        Parser::write(path("folder.xml"), String("peer"), peer);
        FAIL();
    } catch (const EParser& e) {
        EXPECT_EQ(e.code(), EISDIR);
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"folder.xml"});
}

}  // namespace
}  // namespace p2ptoolkit::xml
