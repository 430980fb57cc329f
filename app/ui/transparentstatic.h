// CTransparentStatic: a label of the settings dialog drawn without a
// background of its own, so that the dialog's white shows through. GTK
// labels paint no background and take their alignment and wrapping from the
// template, so nothing needs painting here.
#pragma once

#include "platform/controls.h"

namespace korvelconnect {

class CTransparentStatic : public p2ptoolkit::platform::CStatic {};

}  // namespace korvelconnect
