#include "toolkit/libs/transports/tlspreamble.h"

#include <cstring>
#include <string_view>

namespace p2ptoolkit::tls {

static_assert(std::string_view(ConnectPreamble::kAnswer).size() == ConnectPreamble::kAnswerLength);

ConnectPreamble::Outcome ConnectPreamble::examine(const char* data, uint32_t size, uint32_t& consumed) noexcept {
    static constexpr char kMethod[] = "CONNECT";
    static constexpr uint32_t kMethodLength = 7;
    consumed = 0;
    if (size < 5) return Wait;
    if (size < kMethodLength) return std::memcmp(data, kMethod, size) == 0 ? Wait : NoPreamble;
    if (std::memcmp(data, kMethod, kMethodLength) != 0) return NoPreamble;
    const std::string_view text(data, size < kMaxRequest ? size : kMaxRequest);
    const size_t end = text.find("\r\n\r\n");
    if (end == std::string_view::npos) return size >= kMaxRequest ? TooLong : Wait;
    consumed = static_cast<uint32_t>(end + 4);
    return Request;
}

}  // namespace p2ptoolkit::tls
