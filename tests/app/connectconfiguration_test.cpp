/*
 * Tests ConnectConfiguration, the record of stored connection settings, in its two stored forms.
 * The first form is an XML document read through the toolkit's XML parser; the second is a binary
 * stream written and read through File as an ISerialize. The XML tests fix which keys are
 * required, since removing any of the first six makes the parser throw, and which keys fall back
 * to defaults when they are missing or unreadable. The binary test checks a round trip, and checks
 * that a stream cut short leaves the trailing fields at their defaults. All input is written
 * inside a TempDir.
 */
#include "app/connectconfiguration.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/toolkit/libs/base/temp_dir.h"
#include "toolkit/libs/base/file.h"
#include "toolkit/libs/xml/xmlexception.h"
#include "toolkit/libs/xml/xmlparser.h"

namespace korvelconnect {
namespace {

using p2ptoolkit::String;
using p2ptoolkit::test::TempDir;

// A settings document with the given lines between the root's tags.
std::string document(const std::string& body) { return "<korvel-connect>\r\n" + body + "</korvel-connect>"; }

// These are the six keys that FirstSixKeysAreRequired removes one at a time. Each line starts with
// a space and ends in CRLF, and the erase in that test relies on this layout.
const std::string kFirstSix =
    " <url>https://gw</url>\r\n <organization>acme</organization>\r\n <domain>corp</domain>\r\n"
    " <login>jo</login>\r\n <password>cDpzcw==</password>\r\n <language>1</language>\r\n";

TEST(ConnectConfigurationTest, Defaults) {
    ConnectConfiguration record;
    // These defaults come back whenever their keys are missing: an empty url, domain "local", and
    // auto-connect and secure-workspace on. The language is held as text, so it compares against
    // "0".
    EXPECT_EQ(record.getUrl(), "");
    EXPECT_EQ(record.getDomain(), "local");
    EXPECT_EQ(record.getLanguage(), "0");
    EXPECT_FALSE(record.getWinUsername());
    EXPECT_TRUE(record.getAutoConnect());
    EXPECT_FALSE(record.getHiddenMode());
    EXPECT_TRUE(record.getSecureWorkspace());
}

TEST(ConnectConfigurationTest, FirstSixKeysAreRequired) {
    TempDir dir;
    const char* keys[] = {"url", "organization", "domain", "login", "password", "language"};
    for (const char* key : keys) {
        std::string body = kFirstSix;
        std::string open = std::string(" <") + key + ">";
        size_t start = body.find(open);
        // Erases from the key's opening tag up to and including the CRLF that ends its line. For "
        // <url>" that is the whole first line, so the other five keys stay as they were.
        body.erase(start, body.find("\r\n", start) + 2 - start);
        TempDir::writeBytes(dir.file("s.xml"), document(body));
        ConnectConfiguration record;
        // Reading must throw EParser for each missing key. The streamed key shows which removal
        // did not throw.
        EXPECT_THROW(p2ptoolkit::xml::Parser::read(dir.file("s.xml").c_str(), "korvel-connect", record),
                     p2ptoolkit::xml::EParser)
            << key;
    }
}

TEST(ConnectConfigurationTest, LastSixKeysAreOptional) {
    TempDir dir;
    // Only the first six, then a bad boolean and a value of another key.
    TempDir::writeBytes(dir.file("s.xml"), document(kFirstSix + " <auto-connect>maybe</auto-connect>\r\n"
                                                                " <win-username>yes</win-username>\r\n"
                                                                " <secure-directory>/safe</secure-directory>\r\n"));
    // The document holds the six required keys plus three others: auto-connect holds text that is
    // not a boolean, win-username holds "yes", and secure-workspace, resource-id and hidden-mode
    // are absent.
    ConnectConfiguration record;
    // The root name is passed in upper case while the document's root is lower case, so this read
    // only succeeds if the root match ignores case.
    p2ptoolkit::xml::Parser::read(dir.file("s.xml").c_str(), "KORVEL-CONNECT", record);
    EXPECT_EQ(record.getUrl(), "https://gw");
    EXPECT_EQ(record.getOrganization(), "acme");
    EXPECT_EQ(record.getDomain(), "corp");
    EXPECT_EQ(record.getLogin(), "jo");
    // The record holds the password decoded, not the Base64 text that the file contains.
    EXPECT_EQ(record.getPassword(), "p:ss");
    EXPECT_EQ(record.getLanguage(), "1");
    // The word "yes" is accepted as true for win-username.
    EXPECT_TRUE(record.getWinUsername());
    EXPECT_TRUE(record.getSecureWorkspace());  // missing: default
    EXPECT_TRUE(record.getAutoConnect());      // unreadable: default
    EXPECT_EQ(record.getResourceId(), "");
    EXPECT_FALSE(record.getHiddenMode());
    EXPECT_EQ(record.getSecureDirectory(), "/safe");
}

TEST(ConnectConfigurationTest, BinaryFormRoundTrip) {
    TempDir dir;
    ConnectConfiguration written;
    written.setUrl("https://gw");
    written.setOrganization("acme");
    written.setLogin("jo");
    written.setPassword("p:ss");
    written.setLanguage("1");
    written.setWinUsername(true);
    written.setAutoConnect(false);
    written.setHiddenMode(true);
    written.setSecureWorkspace(false);
    written.setResourceId("12");
    written.setSecureDirectory("/safe");
    {
        p2ptoolkit::File file;
        ASSERT_TRUE(file.open(dir.file("s.bin").c_str(), p2ptoolkit::File::kWrite));
        // The cast selects the ISerialize overload, so the record writes itself in binary form.
        // The inner block ends the File object's life before the bytes are read back.
        file.write(static_cast<p2ptoolkit::ISerialize&>(written));
    }
    // The password goes out as its Base64 text.
    std::string bytes = TempDir::readBytes(dir.file("s.bin"));
    EXPECT_NE(bytes.find("cDpzcw=="), std::string::npos);

    ConnectConfiguration read;
    p2ptoolkit::File file;
    ASSERT_TRUE(file.open(dir.file("s.bin").c_str(), p2ptoolkit::File::kRead));
    file.read(static_cast<p2ptoolkit::ISerialize&>(read));
    EXPECT_EQ(read.getUrl(), "https://gw");
    // Domain was never set on the written record, so its default "local" is what travels through
    // the round trip.
    EXPECT_EQ(read.getDomain(), "local");
    EXPECT_EQ(read.getPassword(), "p:ss");
    EXPECT_EQ(read.getLanguage(), "1");
    EXPECT_TRUE(read.getWinUsername());
    EXPECT_FALSE(read.getAutoConnect());
    EXPECT_TRUE(read.getHiddenMode());
    EXPECT_FALSE(read.getSecureWorkspace());
    EXPECT_EQ(read.getResourceId(), "12");
    EXPECT_EQ(read.getSecureDirectory(), "/safe");

    // Cut after secure-workspace: the last four keep their defaults.
    std::string head = bytes.substr(0, bytes.find(std::string("\x02\x00\x00\x00"
                                                              "12",
                                                              6)));
    // The length argument 6 is needed because the search text contains zero bytes, and without it
    // the string would end at the first one. The file is cut two bytes before where that sequence
    // and the resource id begin. The checks below show that secureWorkspace is still read, while
    // autoConnect and the later fields keep their defaults.
    TempDir::writeBytes(dir.file("cut.bin"), head.substr(0, head.size() - 2));
    ConnectConfiguration cut;
    ASSERT_TRUE(file.open(dir.file("cut.bin").c_str(), p2ptoolkit::File::kRead));
    file.read(static_cast<p2ptoolkit::ISerialize&>(cut));
    EXPECT_FALSE(cut.getSecureWorkspace());
    EXPECT_TRUE(cut.getAutoConnect());
    EXPECT_EQ(cut.getResourceId(), "");
    EXPECT_EQ(cut.getSecureDirectory(), "");
}

}  // namespace
}  // namespace korvelconnect
