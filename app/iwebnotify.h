// How the browser panel reports its two buttons to the main dialog.
#pragma once

namespace korvelconnect {

class IWebNotify {
public:
    virtual void connectToggle() = 0;
    virtual void showToggle() = 0;
    virtual ~IWebNotify() = default;
};

}  // namespace korvelconnect
