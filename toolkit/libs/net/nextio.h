// p2ptoolkit::NextIO: the base of every filter IO; holds the next IO of the chain.
#pragma once

#include "toolkit/libs/net/io.h"

namespace p2ptoolkit {

class NextIO : public IO {
public:
    NextIO() noexcept = default;
    ~NextIO() override;

    // Keeps a counted reference; the one held before is released.
    void setNext(const gc::Ptr<IO>& next) override;
    // ENextIO when none is held.
    gc::Ptr<IO> getNext() const override;
    gc::Ptr<IO> getNext() override;
    bool hasNext() const override;
    void releaseNext() override;

private:
    gc::Ptr<IO> m_next;
};

}  // namespace p2ptoolkit
