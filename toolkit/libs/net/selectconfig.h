// The process-wide choice of readiness mechanism.
#pragma once

#include "toolkit/libs/base/serialize.h"
#include "toolkit/libs/base/string.h"

namespace p2ptoolkit {

class SelectMethod : public ISerialize {
public:
    enum Mode : int { Auto = 0, Select = 1, Poll = 2 };

    SelectMethod() noexcept : mode(Auto), pollAvailable(false) {}
    SelectMethod(const SelectMethod&) = default;
    SelectMethod& operator=(const SelectMethod&) = default;

    // Both forms are one String: "auto", "select" or "poll".
    void readKeyed(IKeyReader& reader) override;
    void read(IReader& reader) override;
    void writeKeyed(IKeyWriter& writer) override;
    void write(IWriter& writer) override;

    int mode;
    bool pollAvailable;
};

class SelectConfig {
public:
    // A copy of the global configuration (mode only), "auto" resolved first.
    static SelectMethod getConf();
    // Resolves "auto": poll when available, else select.
    static void autoconf();
    // The global configuration itself (built on first use).
    static SelectMethod& global();
};

}  // namespace p2ptoolkit
