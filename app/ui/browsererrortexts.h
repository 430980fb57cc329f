// The texts of the browser's error page in the interface's language.
#pragma once

#include "platform/webbrowsererrorpage.h"

namespace korvelconnect {

// French for language flag 0, English for any other (see localization.h).
p2ptoolkit::platform::BrowserErrorTexts browserErrorTexts(int32_t languageFlag);

}  // namespace korvelconnect
