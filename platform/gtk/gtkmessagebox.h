// The message box on GTK 3: a modal GtkMessageDialog whose buttons speak
// the interface's language, ended with Cancel by a quit.
#pragma once

#include <string>

#include "platform/messagebox.h"

namespace p2ptoolkit::platform {

class GtkMessageBox : public IMessageBox {
public:
    int show(IWindow* owner, const std::string& text, const std::string& caption, UINT type) override;
};

}  // namespace p2ptoolkit::platform
