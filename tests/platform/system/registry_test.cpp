#include "platform/system/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/system/registryfile.h"
#include "platform/system/textencoding.h"
#include "tests/support/platform/system/temp_home.h"

namespace p2ptoolkit::platform {
namespace {

using namespace std::string_literals;
using test::TempHome;

// UTF-16LE with a byte-order mark, as the newer export format is saved.
std::string utf16File(const std::string& utf8) {
    std::string out = "\xFF\xFE";
    for (size_t i = 0; i < utf8.size();) {
        unsigned char b = static_cast<unsigned char>(utf8[i]);
        char32_t c;
        size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        c = n == 1 ? b : b & (0xFFu >> (n + 1));
        for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += n;
        auto unit = [&](char32_t u) {
            out += static_cast<char>(u & 0xFF);
            out += static_cast<char>(u >> 8);
        };
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

const RegistryFile::Value& valueOf(const RegistryFile& file, const char* key, const char* name) {
    const RegistryFile::Key* k = file.findKey(key);
    static const RegistryFile::Value missing{"<missing>", 0xFFFF, "", false};
    if (!k) return missing;
    const RegistryFile::Value* v = RegistryFile::findValue(*k, name);
    return v ? *v : missing;
}

TEST(RegistryFileTest, ValueForms) {
    const std::string text =
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "; exported\r\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Korvel\\KorvelConnect]\r\n"
        "\"URL\"=\"https://gw.example.com\"\r\n"
        "\"Quoted\"=\"a \\\"b\\\" c\\\\d \\n\"\r\n"
        "\"Accent\"=\"Soci\xC3\xA9t\xC3\xA9\"\r\n"
        "@=\"default\"\r\n"
        "\"Number\"=dword:0000002a\r\n"
        "\"Bytes\"=hex:01,02,ff\r\n"
        "\"Long\"=hex:01,02,\\\r\n"
        "  03,04\r\n"
        "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\r\n"
        "\"Name = with \\\"quotes\\\"\"=\"x\"\r\n"
        "  \"Indented\" = \"y\"  \r\n"
        "\"Empty\"=\"\"\r\n"
        "\"BadNumber\"=dword:xyz\r\n"
        "\"BadHex\"=hex:0g\r\n"
        "\"Open\"=\"no end\r\n"
        "\"Odd\"=something\r\n";
    RegistryFile file;
    ASSERT_TRUE(file.parse(utf16File(text)));

    struct Case {
        const char* name;
        uint32_t type;
        std::string data;
        bool readable;
    };
    const Case cases[] = {
        {"URL", RegistryFile::kString, "https://gw.example.com\0"s, true},
        {"url", RegistryFile::kString, "https://gw.example.com\0"s, true},
        {"Quoted", RegistryFile::kString, "a \"b\" c\\d \\n\0"s, true},
        {"Accent", RegistryFile::kString, "Soci\xC3\xA9t\xC3\xA9\0"s, true},
        {"", RegistryFile::kString, "default\0"s, true},
        {"Number", RegistryFile::kDword, "\x2a\0\0\0"s, true},
        {"Bytes", RegistryFile::kBinary, "\x01\x02\xff"s, true},
        {"Long", RegistryFile::kBinary, "\x01\x02\x03\x04"s, true},
        {"Expand", RegistryFile::kExpandString, "%A%\0"s, true},
        {"Name = with \"quotes\"", RegistryFile::kString, "x\0"s, true},
        {"Indented", RegistryFile::kString, "y\0"s, true},
        {"Empty", RegistryFile::kString, "\0"s, true},
        {"BadNumber", RegistryFile::kDword, "", false},
        {"BadHex", RegistryFile::kBinary, "", false},
        {"Open", RegistryFile::kString, "", false},
        {"Odd", RegistryFile::kNone, "", false},
    };
    for (const Case& c : cases) {
        const RegistryFile::Value& v = valueOf(file, "software\\korvel\\KORVELCONNECT", c.name);
        EXPECT_EQ(v.type, c.type) << c.name;
        EXPECT_EQ(v.data, c.data) << c.name;
        EXPECT_EQ(v.readable, c.readable) << c.name;
    }
    EXPECT_EQ(valueOf(file, "SOFTWARE\\Korvel\\KorvelConnect", "Missing").name, "<missing>");
}

TEST(RegistryFileTest, KeysAndRemovals) {
    RegistryFile file;
    ASSERT_TRUE(
        file.parse("REGEDIT4\n"
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\n"
                   "\"Machine\"=\"m\"\n"
                   "[HKCU\\Software\\A\\B]\n"
                   "\"One\"=\"1\"\n"
                   "\"Two\"=\"2\"\n"
                   "\"One\"=-\n"
                   "[HKEY_CURRENT_USER\\Software\\A\\B]\n"
                   "\"two\"=\"second\"\n"
                   "[HKEY_CURRENT_USER\\Software\\Gone\\Sub]\n"
                   "\"X\"=\"x\"\n"
                   "[-HKEY_CURRENT_USER\\Software\\Gone]\n"
                   "\"Stray\"=\"after a removal\"\n"
                   "[broken\n"
                   "\"Lost\"=\"l\"\n"));
    // Keys above a named key exist; other roots are not kept.
    EXPECT_NE(file.findKey(""), nullptr);
    EXPECT_NE(file.findKey("Software"), nullptr);
    EXPECT_NE(file.findKey("software\\a"), nullptr);
    EXPECT_EQ(file.findKey("SOFTWARE\\Other"), nullptr);
    EXPECT_EQ(file.findKey("Software\\Gone"), nullptr);
    EXPECT_EQ(file.findKey("Software\\Gone\\Sub"), nullptr);
    EXPECT_EQ(file.findKey("Software\\A\\B\\C"), nullptr);

    const RegistryFile::Key* key = file.findKey("\\Software\\A\\B\\");
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(key->values.size(), 1u);
    EXPECT_EQ(key->values[0].name, "two");
    EXPECT_EQ(key->values[0].data, "second\0"s);
}

TEST(RegistryFileTest, OlderFormatInWindows1252) {
    RegistryFile file;
    ASSERT_TRUE(
        file.parse("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n\"Org\"=\"Soci\xE9t\xE9\"\r\n"
                   "\"Multi\"=hex(7):61,00,e9,00,00\r\n"));
    EXPECT_EQ(valueOf(file, "K", "Org").data, "Soci\xC3\xA9t\xC3\xA9\0"s);
    EXPECT_EQ(valueOf(file, "K", "Multi").data, "a\0\xC3\xA9\0\0"s);
}

TEST(RegistryFileTest, HeaderRequired) {
    const std::string refused[] = {"", "\r\n\r\n", "[HKEY_CURRENT_USER\\K]\n\"A\"=\"a\"\n",
                                   "Windows Registry Editor Version 4.00\n", "REGEDIT\n"};
    for (const std::string& text : refused) {
        RegistryFile file;
        EXPECT_FALSE(file.parse(text)) << text;
        EXPECT_EQ(file.findKey(""), nullptr);
    }
    RegistryFile file;
    EXPECT_TRUE(file.parse("\xEF\xBB\xBFWindows Registry Editor Version 5.00\n[HKCU\\K]\n"));
    EXPECT_NE(file.findKey("K"), nullptr);
}

class RegistryTest : public ::testing::Test {
protected:
    std::string registryPath() const { return m_temp.home() + "/.config/registry/HKEY_CURRENT_USER.reg"; }
    void writeRegistry(const std::string& bytes) const { TempHome::writeFile(registryPath(), bytes); }

    TempHome m_temp;
};

TEST_F(RegistryTest, FileAndKeyMustExist) {
    HKEY key = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Korvel\\KorvelConnect", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);

    writeRegistry("REGEDIT4\n[HKEY_CURRENT_USER\\SOFTWARE\\Other]\n");
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Korvel\\KorvelConnect", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);

    writeRegistry("not a registry file\n");
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Other", 0, KEY_READ, &key), ERROR_BADDB);
}

TEST_F(RegistryTest, OnlyARegularFileIsRead) {
    HKEY key = nullptr;
    TempHome::writeFile(m_temp.home() + "/.config/registry/placeholder", "");
    ASSERT_EQ(::mkfifo(registryPath().c_str(), 0600), 0);
    // A FIFO would block the open or the read: it is refused at once.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "K", 0, KEY_READ, &key), ERROR_ACCESS_DENIED);
    ASSERT_EQ(::unlink(registryPath().c_str()), 0);
    ASSERT_EQ(::mkdir(registryPath().c_str(), 0700), 0);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "K", 0, KEY_READ, &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(key, nullptr);
}

TEST_F(RegistryTest, ReadOnly) {
    writeRegistry("REGEDIT4\n[HKEY_CURRENT_USER\\K]\n");
    HKEY key = nullptr;
    for (REGSAM access : {KEY_SET_VALUE, KEY_CREATE_SUB_KEY, KEY_CREATE_LINK, KEY_READ | KEY_SET_VALUE})
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "K", 0, access, &key), ERROR_ACCESS_DENIED) << access;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "K", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryTest, QueryInTwoSteps) {
    writeRegistry(
        utf16File("Windows Registry Editor Version 5.00\r\n\r\n"
                  "[HKEY_CURRENT_USER\\SOFTWARE\\Korvel\\KorvelConnect]\r\n"
                  "\"URL\"=\"https://gw\"\r\n"
                  "\"Number\"=dword:00000102\r\n"
                  "\"Broken\"=hex:zz\r\n"));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\korvel\\korvelconnect", 0, KEY_READ, &key), ERROR_SUCCESS);
    ASSERT_NE(key, nullptr);

    DWORD type = 0;
    DWORD size = 0;
    ASSERT_EQ(RegQueryValueExA(key, "URL", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 11u);
    std::vector<BYTE> data(size);
    DWORD small = 4;
    EXPECT_EQ(RegQueryValueExA(key, "URL", nullptr, nullptr, data.data(), &small), ERROR_MORE_DATA);
    EXPECT_EQ(small, 11u);
    ASSERT_EQ(RegQueryValueExA(key, "URL", nullptr, nullptr, data.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(std::string(data.begin(), data.end()), "https://gw\0"s);

    BYTE number[8] = {};
    size = sizeof number;
    ASSERT_EQ(RegQueryValueExA(key, "NUMBER", nullptr, &type, number, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(number[0], 0x02);
    EXPECT_EQ(number[1], 0x01);

    // Named but unreadable: the size query succeeds, the data query fails.
    size = 99;
    EXPECT_EQ(RegQueryValueExA(key, "Broken", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 0u);
    size = sizeof number;
    EXPECT_EQ(RegQueryValueExA(key, "Broken", nullptr, nullptr, number, &size), ERROR_INVALID_DATA);

    EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    DWORD reserved = 0;
    EXPECT_EQ(RegQueryValueExA(key, "URL", &reserved, nullptr, nullptr, &size), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExA(key, "URL", nullptr, nullptr, number, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExA(nullptr, "URL", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);

    // An opened key keeps what the file held when it was opened.
    writeRegistry("REGEDIT4\n");
    size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "URL", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    HKEY again = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Korvel\\KorvelConnect", 0, KEY_READ, &again),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, SubkeysOfAnOpenedKey) {
    writeRegistry("REGEDIT4\n[HKEY_CURRENT_USER\\A\\B]\n\"V\"=\"b\"\n[HKEY_CURRENT_USER]\n@=\"root\"\n");
    HKEY a = nullptr;
    HKEY b = nullptr;
    HKEY same = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A", 0, KEY_READ, &a), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExA(a, "b", 0, KEY_READ, &b), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExA(b, nullptr, 0, KEY_READ, &same), ERROR_SUCCESS);
    char text[8] = {};
    DWORD size = sizeof text;
    EXPECT_EQ(RegQueryValueExA(same, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
    EXPECT_STREQ(text, "b");
    size = sizeof text;
    EXPECT_EQ(RegQueryValueExA(HKEY_CURRENT_USER, "", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(text, "root");
    for (HKEY k : {a, b, same}) EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

}  // namespace
}  // namespace p2ptoolkit::platform
