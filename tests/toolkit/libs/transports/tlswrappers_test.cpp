// The OpenSSL wrappers: certificate reading, the shared certificate handle,
// random seeding, the error text and the callback BIO.
#include "toolkit/libs/transports/tlswrappers.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/err.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/toolkit/libs/base/logcapture.h"
#include "tests/support/toolkit/libs/transports/tlstestcerts.h"
#include "toolkit/libs/net/errors.h"
#include "toolkit/libs/transports/bio_s_callback_wrapper.h"
#include "toolkit/libs/transports/tlslibrary.h"

namespace p2ptoolkit {
namespace {

using test::CertSpec;
using test::LogCapture;

// The identifier of the older authority as the bytes it is printed from.
const std::string kV20Bytes("\xB9\x1C\xC9\x3C\x41\x29\xA2\x8E\xC8\x35\x2F\x32\x90\x04\xDA\xD6\x64\xED\x25\x05", 20);

tls::X509 certificate(const CertSpec& spec) {
    test::KeyPtr key = test::makeKey();
    return tls::X509(test::makeCert(spec, key.get()).release());
}

CertSpec named(const char* cn) {
    CertSpec spec;
    spec.cn = cn;
    return spec;
}

std::vector<std::string> dnsNames(const tls::X509& cert) {
    std::vector<std::string> out;
    for (const String& name : cert.getDnsNames()) out.push_back(name.toStdString());
    return out;
}

TEST(TlsX509, AuthorityKeyIdentifierText) {
    struct Case {
        const char* what;
        std::optional<std::string> value;
        std::string text;
        bool v20;
        const char* logged;
    };
    const Case cases[] = {
        {"no extension", std::nullopt, "", false,
         "ERROR tls.X509.getAuthorityKeyIdentifier cannot read authority key identifier"},
        {"empty value", std::string(), "", false,
         "TRACE tls.X509.getAuthorityKeyIdentifer the authority key identifier is empy"},
        {"header only", std::string("\x30\x16\x80\x14\x01", 5), "", false, nullptr},
        {"seven bytes", std::string("\x30\x05\x80\x03\x01\x0A\xFF", 7), "0A:FF", false, nullptr},
        {"the older authority", std::string("\x30\x17\x80\x15\x00", 5) + kV20Bytes,
         "B9:1C:C9:3C:41:29:A2:8E:C8:35:2F:32:90:04:DA:D6:64:ED:25:05", true, nullptr},
        {"longer value: twenty bytes at most", std::string("\x30\x17\x80\x15\x00", 5) + kV20Bytes + "\x01\x02",
         "B9:1C:C9:3C:41:29:A2:8E:C8:35:2F:32:90:04:DA:D6:64:ED:25:05", true, nullptr},
        {"another authority", std::string("\x30\x16\x80\x14\x00", 5) + std::string(20, '\x11'),
         std::string("11:11:11:11:11:11:11:11:11:11:11:11:11:11:11:11:11:11:11:11"), false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CertSpec spec;
        spec.cn = "aki";
        spec.authorityKeyId = c.value;
        tls::X509 cert = certificate(spec);
        LogCapture logs;
        EXPECT_EQ(cert.getAuthorityKeyIdentifier().toStdString(), c.text);
        EXPECT_EQ(cert.isV20(), c.v20);
        if (c.logged) {
            EXPECT_TRUE(logs.contains(c.logged));
        }
    }
}

TEST(TlsX509, EmptyHandleIsNotValid) {
    LogCapture logs;
    tls::X509 none;
    EXPECT_FALSE(none.isValid());
    EXPECT_FALSE(none.isV20());
    EXPECT_TRUE(logs.contains("ERROR tls.X509.isV20 x509 not valid !"));
    EXPECT_TRUE(none.getDnsNames().isEmpty());
    EXPECT_TRUE(none.getSubjectName().getCommonName().isEmpty());
}

TEST(TlsX509, DnsNamesOfTheSubjectAltName) {
    struct Case {
        const char* what;
        std::vector<std::string> dns;
        std::vector<std::string> ips;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"no extension", {}, {}, {}},
        {"in order", {"gw.example", "alt.gw.example"}, {}, {"gw.example", "alt.gw.example"}},
        {"other kinds skipped", {"gw.example"}, {std::string("\x7f\x00\x00\x01", 4)}, {"gw.example"}},
        {"a NUL poisons every name", {"good.example", std::string("gw.example\0.evil.example", 24)}, {}, {}},
        {"a NUL at the end too", {std::string("gw.example\0", 11), "good.example"}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CertSpec spec;
        spec.cn = "names";
        spec.dns = c.dns;
        spec.ips = c.ips;
        EXPECT_EQ(dnsNames(certificate(spec)), c.expected);
    }
}

TEST(TlsX509, SubjectEntries) {
    CertSpec spec;
    spec.cn = "gw.example";
    spec.o = "Example Org";
    tls::X509 cert = certificate(spec);
    tls::X509Name name = cert.getSubjectName();
    EXPECT_EQ(name.getCommonName(), "gw.example");
    EXPECT_EQ(name.getOrganization(), "Example Org");
    EXPECT_TRUE(name.getOrganizationalUnit().isEmpty());
}

TEST(TlsX509, CommonNameKeepsItsEmbeddedNul) {
    test::KeyPtr key = test::makeKey();
    test::CertPtr raw(X509_new());
    X509_set_pubkey(raw.get(), key.get());
    const std::string cn("gw.example\0.evil", 16);
    X509_NAME_add_entry_by_NID(X509_get_subject_name(raw.get()), NID_commonName, V_ASN1_UTF8STRING,
                               reinterpret_cast<const unsigned char*>(cn.data()), static_cast<int>(cn.size()), -1, 0);
    tls::X509 cert(raw.release());
    String got = cert.getSubjectName().getCommonName();
    EXPECT_EQ(got.length(), 16u);
    EXPECT_NE(got, "gw.example");
}

TEST(TlsX509, CopiesShareAndAssignmentAdopts) {
    test::KeyPtr key = test::makeKey();
    ::X509* first = test::makeCert(named("first"), key.get()).release();
    ::X509* second = test::makeCert(named("second"), key.get()).release();

    tls::X509 a(first);
    {
        tls::X509 b(a);
        EXPECT_EQ(b.get(), first);
        // b's record is shared: b gets a record of its own, a keeps the first.
        b = second;
        EXPECT_EQ(b.get(), second);
        EXPECT_EQ(a.get(), first);
        X509_up_ref(second);
        // The same certificate again: the extra reference is dropped.
        b = second;
        EXPECT_EQ(b.get(), second);
    }
    // An unshared record swaps its certificate (the old one is freed).
    ::X509* third = test::makeCert(named("third"), key.get()).release();
    a = third;
    EXPECT_EQ(a.getSubjectName().getCommonName(), "third");
    tls::X509 empty;
    empty = a;
    EXPECT_EQ(empty.get(), third);
    // Leaks show in the sanitizer build.
}

TEST(TlsLibrary, SeedsOnlyWhileTheGeneratorAsks) {
    static int statusCalls;
    static int seededBytes;
    static int readyAfter;
    auto status = []() -> int { return ++statusCalls > readyAfter ? 1 : 0; };
    auto seed = [](const void*, int length) { seededBytes += length; };
    struct Case {
        int readyAfter;
        uint32_t seeds;
    };
    for (Case c : {Case{0, 0}, Case{3, 3}, Case{1000000, 2000}}) {
        statusCalls = 0;
        seededBytes = 0;
        readyAfter = c.readyAfter;
        EXPECT_EQ(tls::Library::seedRandom(status, seed), c.seeds);
        EXPECT_EQ(seededBytes, static_cast<int>(12 * c.seeds));
    }
    EXPECT_TRUE(tls::Library::isReady());
}

TEST(TlsErrorStack, EmptiesTheQueue) {
    EXPECT_TRUE(tls::errorStack().isEmpty());
    ERR_raise(ERR_LIB_SSL, SSL_R_BAD_LENGTH);
    ERR_raise(ERR_LIB_SSL, SSL_R_UNEXPECTED_EOF_WHILE_READING);
    std::string text = tls::errorStack().toStdString();
    EXPECT_NE(text.find("bad length|"), std::string::npos) << text;
    EXPECT_NE(text.find("unexpected eof while reading|"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '|');
    EXPECT_TRUE(tls::errorStack().isEmpty());
}

// ---- the callback BIO

class ScriptedNotify : public tls::SCallback::Notify {
public:
    enum Throw { None, WouldBlock, NullRecv, Other, Foreign };
    int write(const void* data, int length) override {
        raise();
        written.append(static_cast<const char*>(data), static_cast<size_t>(length));
        return length;
    }
    int read(void* buffer, int length) override {
        raise();
        int n = std::min<int>(length, static_cast<int>(input.size()));
        input.copy(static_cast<char*>(buffer), static_cast<size_t>(n));
        input.erase(0, static_cast<size_t>(n));
        return n;
    }
    void close() override { ++closes; }

    Throw next = None;
    std::string written;
    std::string input;
    int closes = 0;

private:
    void raise() {
        Throw t = next;
        next = None;
        switch (t) {
            case WouldBlock:
                P2P_THROW(ESocketWouldBlock);
            case NullRecv:
                P2P_THROW(ESocketNullByteRecv);
            case Other:
                P2P_THROW(ESocketConnectionReset);
            case Foreign:
                throw std::runtime_error("not ours");
            case None:
                break;
        }
    }
};

TEST(TlsCallbackBio, ReadsAndWritesReachTheNotify) {
    tls::SCallback callback;
    ScriptedNotify notify;
    ASSERT_NE(callback.bio(), nullptr);
    char buffer[8];
    // No Notify yet: nothing happens.
    EXPECT_EQ(BIO_write(callback.bio(), "x", 1), 0);
    callback.setNotify(&notify);

    EXPECT_EQ(BIO_write(callback.bio(), "hello", 5), 5);
    EXPECT_EQ(BIO_puts(callback.bio(), " world"), 6);
    EXPECT_EQ(notify.written, "hello world");
    notify.input = "abc";
    EXPECT_EQ(BIO_read(callback.bio(), buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
}

TEST(TlsCallbackBio, ExceptionsBecomeResultsAndFlags) {
    tls::SCallback callback;
    ScriptedNotify notify;
    callback.setNotify(&notify);
    BIO* bio = callback.bio();
    char buffer[8];
    LogCapture logs;

    notify.next = ScriptedNotify::WouldBlock;
    EXPECT_EQ(BIO_read(bio, buffer, sizeof buffer), -1);
    EXPECT_TRUE(BIO_should_retry(bio));
    EXPECT_TRUE(BIO_should_read(bio));

    notify.next = ScriptedNotify::WouldBlock;
    EXPECT_EQ(BIO_write(bio, "x", 1), -1);
    EXPECT_TRUE(BIO_should_retry(bio));
    EXPECT_TRUE(BIO_should_write(bio));
    EXPECT_FALSE(BIO_should_read(bio));  // each call starts from clear flags

    notify.next = ScriptedNotify::NullRecv;
    EXPECT_EQ(BIO_read(bio, buffer, sizeof buffer), 0);
    EXPECT_FALSE(BIO_should_retry(bio));

    notify.next = ScriptedNotify::Other;
    EXPECT_EQ(BIO_read(bio, buffer, sizeof buffer), -1);
    EXPECT_FALSE(BIO_should_retry(bio));
    notify.next = ScriptedNotify::Other;
    EXPECT_EQ(BIO_write(bio, "x", 1), -1);

    EXPECT_TRUE(logs.lines().empty());
    notify.next = ScriptedNotify::Foreign;
    EXPECT_EQ(BIO_write(bio, "x", 1), -1);
    EXPECT_TRUE(logs.contains("ERROR BIO_CALLBACK.call_write uncaught exception"));
    notify.next = ScriptedNotify::Foreign;
    EXPECT_EQ(BIO_read(bio, buffer, sizeof buffer), -1);
    EXPECT_TRUE(logs.contains("ERROR BIO_CALLBACK.call_read uncaught exception"));
}

TEST(TlsCallbackBio, Controls) {
    tls::SCallback callback;
    ScriptedNotify notify;
    callback.setNotify(&notify);
    BIO* bio = callback.bio();
    LogCapture logs;

    EXPECT_EQ(BIO_reset(bio), 1);
    EXPECT_EQ(notify.closes, 1);
    EXPECT_EQ(BIO_get_close(bio), 0);
    EXPECT_EQ(BIO_set_close(bio, 1), 1);
    EXPECT_EQ(BIO_get_close(bio), 1);
    EXPECT_EQ(BIO_flush(bio), 1);
    EXPECT_EQ(BIO_ctrl(bio, BIO_CTRL_DUP, 0, nullptr), 1);
    EXPECT_EQ(BIO_ctrl(bio, BIO_CTRL_EOF, 0, nullptr), 0);
    EXPECT_EQ(BIO_ctrl(bio, 99, 0, nullptr), 0);
    EXPECT_TRUE(logs.lines().empty());

    EXPECT_EQ(BIO_ctrl_pending(bio), 0u);
    EXPECT_EQ(BIO_ctrl_wpending(bio), 0u);
    EXPECT_EQ(logs.count("ERROR BIO_CALLBACK.call_ctrl implement PENDING or WPENDING"), 2);
}

TEST(TlsCallbackBio, ABioThatOutlivesItsOwnerDoesNothing) {
    BIO* bio;
    ScriptedNotify notify;
    {
        tls::SCallback callback;
        callback.setNotify(&notify);
        bio = callback.bio();
        BIO_up_ref(bio);  // as a connection holding it would
    }
    char buffer[4];
    EXPECT_EQ(BIO_write(bio, "x", 1), 0);
    EXPECT_EQ(BIO_read(bio, buffer, sizeof buffer), 0);
    EXPECT_EQ(BIO_reset(bio), 1);
    EXPECT_EQ(notify.closes, 0);
    EXPECT_TRUE(notify.written.empty());
    BIO_free(bio);
}

}  // namespace
}  // namespace p2ptoolkit
