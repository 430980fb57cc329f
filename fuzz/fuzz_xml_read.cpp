// Loads arbitrary bytes as a settings file into a small settings record.
// Whatever loads must save and load back to the same record.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "toolkit/libs/base/exception.h"
#include "toolkit/libs/base/list.h"
#include "toolkit/libs/base/serialize.h"
#include "toolkit/libs/xml/xmlparser.h"

using namespace p2ptoolkit;

namespace {

struct Settings : ISerialize {
    String url;
    String organization;
    String login;
    Memory password;
    String language;
    bool autoConnect = false;
    unsigned resourceId = 0;
    int port = 0;
    List<String> directories{String("element")};

    void writeKeyed(IKeyWriter& w) override {
        w.key("url")->write(url);
        w.key("organization")->write(organization);
        w.key("login")->write(login);
        w.key("password")->writeBlob(password);
        w.key("language")->write(language);
        w.key("auto-connect")->write(autoConnect);
        w.key("resource-id")->write(resourceId);
        w.key("port")->write(port);
        w.key("secure-directory")->write(directories);
    }
    void readKeyed(IKeyReader& r) override {
        r.key("url")->read(url);
        r.key("organization")->read(organization);
        r.key("login")->read(login);
        r.key("password")->readBlob(password);
        r.key("language")->read(language);
        r.key("auto-connect")->read(autoConnect);
        r.key("resource-id")->read(resourceId);
        r.key("port")->read(port);
        r.key("secure-directory")->read(directories);
    }
    void write(IWriter&) override {}
    void read(IReader&) override {}

    bool operator==(const Settings& o) const {
        return url == o.url && organization == o.organization && login == o.login && password == o.password &&
               language == o.language && autoConnect == o.autoConnect && resourceId == o.resourceId && port == o.port &&
               directories == o.directories;
    }
};

std::string scratch(const char* name) { return "/tmp/fuzz_xml_read-" + std::to_string(::getpid()) + "-" + name; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    // Each file is removed as soon as it has been read: nothing stays behind.
    static const std::string input = scratch("in.xml");
    static const std::string output = scratch("out.xml");
    FILE* f = std::fopen(input.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    Settings settings;
    bool loaded = true;
    try {
        xml::Parser::read(String(input.c_str()), String("korvel-connect"), settings);
    } catch (const xml::EParser&) {
        loaded = false;
    }
    std::remove(input.c_str());
    if (!loaded) return 0;
    xml::Parser::write(String(output.c_str()), String("korvel-connect"), settings);
    Settings again;
    xml::Parser::read(String(output.c_str()), String("korvel-connect"), again);
    std::remove(output.c_str());
    if (!(again == settings)) __builtin_trap();
    return 0;
}
