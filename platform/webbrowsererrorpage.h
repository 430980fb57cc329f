// The page the browser shows in place of one that could not be loaded: what
// failed, the address, and a link that tries again. Its texts come from the
// application (its language); the defaults are English. There is no way to
// go on past an untrusted certificate from it.
#pragma once

#include <cstdint>
#include <string>

namespace p2ptoolkit::platform {

// The texts of the error page, UTF-8. In `certificate`, "{host}" stands for
// the host whose certificate failed.
struct BrowserErrorTexts {
    std::string language = "en";  // the page's lang attribute
    std::string title = "This page cannot be shown";
    std::string cannotConnect = "The connection to the server failed.";
    std::string hostNotFound = "The server cannot be found: its name gives no address.";
    std::string timedOut = "The server did not answer in time.";
    std::string blockedPort = "The address uses a port that web pages may not use.";
    std::string otherFailure = "The page could not be loaded.";
    std::string certificate = "The certificate of {host} is not trusted:";
    std::string certificateUnknownAuthority = "it is not signed by a known authority.";
    std::string certificateBadIdentity = "it was not issued for this server.";
    std::string certificateNotActivated = "it is not valid yet.";
    std::string certificateExpired = "it has expired.";
    std::string certificateRevoked = "it has been revoked.";
    std::string certificateInsecure = "it relies on an insecure algorithm.";
    std::string certificateOther = "it could not be checked.";
    std::string address = "Address:";
    std::string retry = "Try again";
};

enum class LoadFailure { CannotConnect, HostNotFound, TimedOut, BlockedPort, Certificate, Other };

// The problems of a certificate (the same bits as GLib's TLS certificate flags).
enum CertificateProblem : uint32_t {
    kCertificateUnknownAuthority = 1u << 0,
    kCertificateBadIdentity = 1u << 1,
    kCertificateNotActivated = 1u << 2,
    kCertificateExpired = 1u << 3,
    kCertificateRevoked = 1u << 4,
    kCertificateInsecure = 1u << 5,
    kCertificateOther = 1u << 6,
};

struct LoadFailureDetails {
    LoadFailure kind = LoadFailure::Other;
    std::string url;
    // Certificate failures: the host it was presented for and its problems.
    std::string host;
    uint32_t certificateProblems = 0;
};

// Whether `url` is an http or https address (the scheme in any case).
bool isWebAddress(const std::string& url);

// The page's HTML. The retry link (id "retry") goes to the failed address;
// it is left out for an address that is not http or https.
std::string browserErrorPage(const BrowserErrorTexts& texts, const LoadFailureDetails& failure);

}  // namespace p2ptoolkit::platform
