#include "platform/dialogtemplate.h"

namespace p2ptoolkit::platform {

const ControlTemplate* DialogTemplate::findControl(int controlId) const {
    for (const ControlTemplate& c : controls) {
        if (c.id == controlId) {
            return &c;
        }
    }
    return nullptr;
}

DialogUnits DialogUnits::forFont(int pointSize) {
    if (pointSize <= 0) {
        pointSize = 8;
    }
    // 6 by 13 pixels at 8 points and 96 dots per inch, in proportion otherwise.
    return DialogUnits{(6 * pointSize + 4) / 8, (13 * pointSize + 4) / 8};
}

static int mulDiv(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    // Rounded half away from zero, as MulDiv does.
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

int DialogUnits::toPixelsX(int dlu) const { return mulDiv(dlu, baseX, 4); }
int DialogUnits::toPixelsY(int dlu) const { return mulDiv(dlu, baseY, 8); }

RECT DialogUnits::toPixels(int x, int y, int cx, int cy) const {
    const int left = toPixelsX(x);
    const int top = toPixelsY(y);
    return RECT{left, top, left + toPixelsX(cx), top + toPixelsY(cy)};
}

}  // namespace p2ptoolkit::platform
