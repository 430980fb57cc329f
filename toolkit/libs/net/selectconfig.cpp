#include "toolkit/libs/net/selectconfig.h"

#include <mutex>

#include "toolkit/libs/base/exception.h"
#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/stringaddition.h"

namespace p2ptoolkit {

namespace {

// The first sockets may be made by several threads at once; the one-time
// resolution of "auto" is serialised.
std::mutex& configLock() {
    static std::mutex lock;
    return lock;
}

void readMode(IReader& reader, SelectMethod& method) {
    String text;
    reader.read(text);
    String lower = text.toLower();
    if (lower == "select")
        method.mode = SelectMethod::Select;
    else if (lower == "poll")
        method.mode = SelectMethod::Poll;
    else if (lower == "auto")
        method.mode = SelectMethod::Auto;
    else
        log(kLogError, "SelectMethod", "write", String("Bad config: ") + text);
}

void writeMode(IWriter& writer, const SelectMethod& method) {
    static const char* const names[] = {"auto", "select", "poll"};
    if (method.mode < 0 || method.mode > 2) {
        log(kLogError, "SelectConfig", "getConf", "Bug, unknown config");
        P2P_THROW(Exception, String("Exception"));
    }
    writer.write(String(names[method.mode]));
}

}  // namespace

void SelectMethod::readKeyed(IKeyReader& reader) { readMode(reader, *this); }
void SelectMethod::read(IReader& reader) { readMode(reader, *this); }
void SelectMethod::writeKeyed(IKeyWriter& writer) { writeMode(writer, *this); }
void SelectMethod::write(IWriter& writer) { writeMode(writer, *this); }

SelectMethod& SelectConfig::global() {
    static SelectMethod method;
    return method;
}

void SelectConfig::autoconf() {
    SelectMethod& method = global();
    if (method.pollAvailable) {
        method.mode = SelectMethod::Poll;
        log(kLogTrace, "SelectConfig", "autoconf", "poll() is supported on this platform, using poll()");
    } else {
        method.mode = SelectMethod::Select;
        log(kLogTrace, "SelectConfig", "autoconf", "poll() is not supported on this platform, using select()");
    }
}

SelectMethod SelectConfig::getConf() {
    std::lock_guard<std::mutex> hold(configLock());
    SelectMethod& method = global();
    if (method.mode < 0 || method.mode > 2) {
        log(kLogError, "SelectConfig", "getConf", "Bug, unknown config");
        P2P_THROW(Exception, String("Exception"));
    }
    if (method.mode == SelectMethod::Auto) autoconf();
    SelectMethod copy;
    copy.mode = method.mode;
    return copy;
}

}  // namespace p2ptoolkit
