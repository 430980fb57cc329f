// The client's resources and their registration with the desktop layer:
// the dialog templates, the pictures (the SVG drawings of app/ui/images,
// built into the program) and the product name. Their identifiers are in
// resourceids.h.
#pragma once

#include <string_view>

#include "app/ui/resourceids.h"

namespace korvelconnect {

// Registers the templates, pictures and the product name with the desktop
// layer's resources. Any number of calls; call before creating a window.
void registerUiResources();

// A built-in drawing by its file name without extension ("banner_en"), or
// an empty view when there is none.
std::string_view builtInImage(std::string_view name);

}  // namespace korvelconnect
