// The registry export reader over arbitrary bytes: it must neither crash nor
// hand out a readable string value without its terminating NUL.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/system/registryfile.h"
#include "platform/system/textencoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    p2ptoolkit::platform::RegistryFile file;
    if (file.parse(bytes)) {
        for (const char* path : {"", "SOFTWARE", "SOFTWARE\\Korvel\\KorvelConnect", "K"}) {
            const auto* key = file.findKey(path);
            if (!key) continue;
            for (const auto& value : key->values) {
                if (value.readable && value.type == p2ptoolkit::platform::RegistryFile::kString &&
                    (value.data.empty() || value.data.back() != '\0'))
                    std::abort();
                if (!p2ptoolkit::platform::isValidUtf8(value.name)) std::abort();
            }
        }
    }
    // Whatever the bytes, the conversions give UTF-8.
    if (!p2ptoolkit::platform::isValidUtf8(p2ptoolkit::platform::textToUtf8(bytes))) std::abort();
    if (!p2ptoolkit::platform::isValidUtf8(p2ptoolkit::platform::utf16LeToUtf8(bytes))) std::abort();
    if (!p2ptoolkit::platform::isValidUtf8(
            p2ptoolkit::platform::lowerCaseText(p2ptoolkit::platform::textToUtf8(bytes))))
        std::abort();
    return 0;
}
