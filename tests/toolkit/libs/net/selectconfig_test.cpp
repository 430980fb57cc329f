#include "toolkit/libs/net/selectconfig.h"

#include <gtest/gtest.h>

#include "tests/support/toolkit/libs/base/keyed_fake.h"
#include "tests/support/toolkit/libs/base/logcapture.h"
#include "tests/support/toolkit/libs/base/temp_dir.h"
#include "toolkit/libs/base/file.h"
#include "toolkit/libs/net/socket2.h"
#include "toolkit/libs/net/socketdata.h"

namespace p2ptoolkit {
namespace {

using test::FakeKeyReader;
using test::FakeKeyWriter;
using test::KeyNode;
using test::LogCapture;
using test::TempDir;

// Puts the global mode back to what it was when the test ends.
struct ModeRestore {
    int saved = SelectConfig::global().mode;
    ~ModeRestore() { SelectConfig::global().mode = saved; }
};

TEST(SelectConfig, AutoResolvesToSelectOnceAtTheFirstSocket) {
    ModeRestore restore;
    LogCapture capture;
    SelectConfig::global().mode = SelectMethod::Auto;
    {
        Socket first;
        Socket second;
    }
    EXPECT_EQ(capture.count("SelectConfig.autoconf poll() is not supported on this platform, using select()"), 1);
    EXPECT_EQ(SelectConfig::global().mode, SelectMethod::Select);
}

TEST(SelectConfig, PollConfigurationMakesSocketsFail) {
    ModeRestore restore;
    LogCapture capture;
    SelectConfig::global().mode = SelectMethod::Poll;
    EXPECT_THROW(Socket(), Exception);
    EXPECT_TRUE(capture.contains("ERROR Selector1.Selector1 Bug, bad selector config"));
    SelectConfig::global().mode = 7;
    EXPECT_THROW(SelectConfig::getConf(), Exception);
    EXPECT_TRUE(capture.contains("ERROR SelectConfig.getConf Bug, unknown config"));
}

TEST(SelectMethod, ReadsNamesInAnyCaseAndKeepsItsModeOnBadText) {
    struct Case {
        const char* text;
        int start;
        int mode;
        bool bad;
    } cases[] = {{"POLL", 0, 2, false}, {"select", 0, 1, false}, {"Auto", 2, 0, false}, {"epoll", 1, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LogCapture capture;
        KeyNode node;
        node.text = String(c.text);
        FakeKeyReader reader(node);
        SelectMethod method;
        method.mode = c.start;
        reader.read(static_cast<ISerialize&>(method));
        EXPECT_EQ(method.mode, c.mode);
        EXPECT_EQ(capture.contains(std::string("ERROR SelectMethod.write Bad config: ") + c.text), c.bad);
    }
}

TEST(SelectMethod, WritingAnUnknownModeThrows) {
    LogCapture capture;
    KeyNode node;
    FakeKeyWriter writer(node);
    SelectMethod method;
    method.mode = 3;
    EXPECT_THROW(writer.write(static_cast<ISerialize&>(method)), Exception);
    EXPECT_TRUE(capture.contains("Bug, unknown config"));
    method.mode = SelectMethod::Poll;
    writer.write(static_cast<ISerialize&>(method));
    EXPECT_EQ(node.text, "poll");
}

TEST(SocketData, DefaultsAndKeyedForms) {
    const SocketData& global = SocketData::global();
    EXPECT_EQ(global.recvTimeout(), 90000);
    EXPECT_EQ(global.sendTimeout(), 90000);
    EXPECT_TRUE(global.nodelay());

    KeyNode written;
    FakeKeyWriter writer(written);
    SocketData data;
    writer.write(static_cast<ISerialize&>(data));
    ASSERT_EQ(written.children.size(), 4u);
    const char* keys[] = {"recv-timeout", "send-timeout", "nodelay", "selectmethod"};
    const char* texts[] = {"90000", "90000", "true", "auto"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(written.children[i]->name, keys[i]);
        EXPECT_EQ(written.children[i]->text, texts[i]);
    }

    // Only the keys present are taken.
    KeyNode partial;
    partial.add("nodelay", "false");
    FakeKeyReader reader(partial);
    SocketData read;
    reader.read(static_cast<ISerialize&>(read));
    EXPECT_FALSE(read.nodelay());
    EXPECT_EQ(read.recvTimeout(), 90000);
    EXPECT_EQ(read.sendTimeout(), 90000);
}

TEST(SocketData, BinaryFormRoundTrips) {
    TempDir dir;
    String path = String::copy(dir.file("data.bin"));
    KeyNode source;
    source.add("recv-timeout", "1500");
    source.add("send-timeout", "2500");
    source.add("nodelay", "false");
    source.add("selectmethod", "select");
    FakeKeyReader reader(source);
    SocketData data;
    reader.read(static_cast<ISerialize&>(data));
    {
        File out;
        ASSERT_TRUE(out.open(path, File::kWrite));
        out.write(static_cast<ISerialize&>(data));
    }
    // int, int, bool (2 bytes), String "select" (4 + 6 bytes)
    EXPECT_EQ(TempDir::readBytes(dir.file("data.bin")).size(), 4u + 4u + 2u + 4u + 6u);
    File in;
    ASSERT_TRUE(in.open(path, File::kRead));
    SocketData back;
    in.read(static_cast<ISerialize&>(back));
    EXPECT_EQ(back.recvTimeout(), 1500);
    EXPECT_EQ(back.sendTimeout(), 2500);
    EXPECT_FALSE(back.nodelay());
    EXPECT_EQ(back.selectMethod().mode, SelectMethod::Select);
}

}  // namespace
}  // namespace p2ptoolkit
