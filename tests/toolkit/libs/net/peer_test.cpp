#include "toolkit/libs/net/peer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/toolkit/libs/base/keyed_fake.h"
#include "tests/support/toolkit/libs/base/temp_dir.h"
#include "toolkit/libs/base/file.h"

namespace p2ptoolkit {
namespace {

std::vector<std::string> itemsOf(const Peer& peer) {
    std::vector<std::string> out;
    for (const String& item : peer.items()) out.push_back(item.toStdString());
    return out;
}

TEST(Peer, ParseSplitsAddressAndItems) {
    using namespace std::string_literals;
    const struct {
        std::string text;
        const char* address;
        std::vector<std::string> items;
        const char* printed;
    } cases[] = {
        {"gateway:443:a:b", "gateway:443", {"a", "b"}, "gateway:443:a:b"},
        {"gateway:443", "gateway:443", {}, "gateway:443"},
        {"gateway", "gateway", {}, "gateway"},
        {" \t gateway:443:x \r\n", "gateway:443", {"x"}, "gateway:443:x"},
        {"\0gateway:1\0\0"s, "gateway:1", {}, "gateway:1"},
        // Empty pieces are pieces.
        {"gateway:443:", "gateway:443", {""}, "gateway:443:"},
        {"a::b", "a:", {"b"}, "a::b"},
        {":443", ":443", {}, ":443"},
        {"", "", {}, ""},
        {"  ", "", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Peer peer;
        peer.parse(String::copy(std::string_view(c.text)));
        EXPECT_EQ(peer.address(), c.address);
        EXPECT_EQ(itemsOf(peer), c.items);
        EXPECT_EQ(peer.toString(), c.printed);
    }
}

TEST(Peer, ParseAppendsToTheItemsItHas) {
    Peer peer;
    peer.parse("gateway:443:a:b");
    peer.parse("other:80:c");
    EXPECT_EQ(peer.address(), "other:80");
    EXPECT_EQ(itemsOf(peer), (std::vector<std::string>{"a", "b", "c"}));
    peer.parse("single");
    EXPECT_EQ(peer.address(), "single");
    EXPECT_EQ(itemsOf(peer), (std::vector<std::string>{"a", "b", "c"})) << "a single piece leaves the items";
    EXPECT_EQ(peer.toString(), "single:a:b:c");
}

TEST(Peer, KeyedFormIsOneStringUnderPeer) {
    Peer peer;
    peer.parse("gateway:443:a:b");
    test::KeyNode root;
    test::FakeKeyWriter writer(root);
    peer.writeKeyed(writer);
    ASSERT_EQ(root.children.size(), 1u);
    EXPECT_EQ(root.children[0]->name, "peer");
    EXPECT_EQ(root.children[0]->text, "gateway:443:a:b");

    Peer back;
    test::FakeKeyReader reader(root);
    back.readKeyed(reader);
    EXPECT_EQ(back.address(), "gateway:443");
    EXPECT_EQ(itemsOf(back), (std::vector<std::string>{"a", "b"}));

    // No "peer" key (a reader that answers it with nothing): nothing changes.
    test::KeyNode empty;
    test::FakeKeyReader none(empty);
    back.readKeyed(none);
    EXPECT_EQ(back.toString(), "gateway:443:a:b");
}

// The plain form through the binary file archive: the address, then the
// items joined by ":".
TEST(Peer, PlainFormRoundTrips) {
    test::TempDir dir;
    const String path = String::copy(dir.file("peer.bin"));
    const struct {
        const char* text;
        const char* joined;
    } cases[] = {
        {"gateway:443:a:b", "a:b"},
        {"gateway:443:a::b", "a::b"},
        {"gateway:443", ""},  // no items: read back as no items, not one empty item
        {"gateway", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Peer peer;
        peer.parse(String(c.text));
        {
            File out;
            ASSERT_TRUE(out.open(path, File::kWrite | File::kTruncate));
            out.write(static_cast<ISerialize&>(peer));
        }
        std::string bytes = test::TempDir::readBytes(dir.file("peer.bin"));
        const std::string address = peer.address().toStdString();
        std::string expected;
        for (const std::string& s : {address, std::string(c.joined)}) {
            const uint32_t n = static_cast<uint32_t>(s.size());
            expected += std::string{static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                                    static_cast<char>(n >> 24)};
            expected += s;
        }
        EXPECT_EQ(bytes, expected);

        Peer back;
        File in;
        ASSERT_TRUE(in.open(path, File::kRead));
        in.read(static_cast<ISerialize&>(back));
        EXPECT_EQ(back.address(), peer.address());
        EXPECT_EQ(itemsOf(back), itemsOf(peer));
        EXPECT_EQ(back.toString(), peer.toString());
    }
}

// A file cut short changes nothing it has not read whole.
TEST(Peer, PlainReadOfATruncatedFileLeavesThePeer) {
    test::TempDir dir;
    const std::string file = dir.file("short.bin");
    test::TempDir::writeBytes(file, std::string("\x04\0\0\0host\x09\0\0\0a:b", 13));
    Peer peer;
    peer.parse("old:1:x");
    File in;
    ASSERT_TRUE(in.open(String::copy(file), File::kRead));
    EXPECT_THROW(in.read(static_cast<ISerialize&>(peer)), EFile);
    EXPECT_EQ(peer.toString(), "old:1:x");
}

TEST(Peer, TheProcessPeerListStartsEmpty) {
    EXPECT_TRUE(peers.address().isEmpty());
    EXPECT_EQ(peers.items().size(), 0u);
}

}  // namespace
}  // namespace p2ptoolkit
