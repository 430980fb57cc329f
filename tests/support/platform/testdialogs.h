// Dialog templates and images shared by the platform tests.
#pragma once

#include "platform/dialogtemplate.h"
#include "platform/resources.h"

namespace p2ptoolkit::test {

// The ids under which registerTestResources adds the two dialog templates and the two images.
inline constexpr int kSampleDialog = 500;
inline constexpr int kPanelDialog = 501;
inline constexpr int kImageUp = 900;
inline constexpr int kImageDown = 901;

// A 1x1 PNG.
inline constexpr unsigned char kPixelPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00,
    0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF,
    0x89, 0x99, 0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

inline const char kSquareSvg[] =
    "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='16'><rect width='40' height='16' fill='#2a6'/></svg>";

// Adds both dialog templates and both images to the shared Resources instance under the ids above.
inline void registerTestResources() {
    using namespace p2ptoolkit::platform;
    DialogTemplate sample;
    sample.id = kSampleDialog;
    sample.cx = 200;
    sample.cy = 120;
    sample.caption = " Sample";
    sample.fontName = "MS Sans Serif";
    sample.style = DS_CAPTION | DS_SYSMENU | DS_TOOLWINDOW;
    // Holds one control of each kind the tests drive; the progress bar starts hidden, and the two
    // pictures show the PNG image and the SVG image.
    sample.controls = {
        {1001, ControlKind::Label, 7, 7, 60, 8, "Name*", 0, 0},
        {1008, ControlKind::Edit, 70, 5, 120, 12, "", CS_AUTOHSCROLL, 0},
        {1013, ControlKind::Edit, 70, 20, 120, 12, "", CS_PASSWORD, 0},
        {1012, ControlKind::CheckBox, 70, 36, 12, 10, "", 0, 0},
        {1016, ControlKind::ComboBox, 70, 50, 120, 60, "", 0, 0},
        {1030, ControlKind::Picture, 7, 66, 40, 16, "", 0, kImageUp},
        {1023, ControlKind::ProgressBar, 7, 86, 186, 7, "", CS_HIDDEN, 0},
        {1017, ControlKind::BitmapButton, 70, 100, 50, 14, "&Valider", 0, kImageUp},
        {2, ControlKind::Button, 130, 100, 50, 14, "Annuler", 0, 0},
        {IDC_STATIC, ControlKind::Picture, 150, 66, 40, 16, "", 0, kImageDown},
    };
    Resources::instance().addDialog(sample);

    // The panel reuses id 1023 for its hidden progress bar, the same id it has in the sample
    // dialog.
    DialogTemplate panel;
    panel.id = kPanelDialog;
    panel.cx = 224;
    panel.cy = 298;
    panel.style = DS_POPUP | DS_APPWINDOW;
    panel.controls = {
        {1018, ControlKind::BitmapButton, 0, 0, 50, 12, "", 0, kImageUp},
        {1023, ControlKind::ProgressBar, 0, 291, 223, 7, "", CS_HIDDEN, 0},
    };
    Resources::instance().addDialog(panel);

    // The PNG is binary and has no terminator, so its view spans the whole array.
    Resources::instance().addImage(kImageUp,
                                   std::string_view(reinterpret_cast<const char*>(kPixelPng), sizeof kPixelPng));
    // sizeof on the string array counts its terminating NUL, which the minus one keeps out of the
    // image bytes.
    Resources::instance().addImage(kImageDown, std::string_view(kSquareSvg, sizeof kSquareSvg - 1));
}

}  // namespace p2ptoolkit::test
