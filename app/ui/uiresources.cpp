#include "app/ui/uiresources.h"

#include <mutex>

#include "app/localization.h"
#include "platform/dialogtemplate.h"
#include "platform/layertexts.h"
#include "platform/resources.h"

namespace korvelconnect {

namespace {

using p2ptoolkit::platform::ControlKind;
using p2ptoolkit::platform::ControlTemplate;
using p2ptoolkit::platform::DialogTemplate;

struct BuiltInImage {
    const char* name;
    std::string_view bytes;  // PNG
};

// The drawings of app/ui/images/*.svg, made at build time (CMakeLists.txt).
const BuiltInImage kImages[] = {
#include "uiimages.inc"
};

struct ImageId {
    int id;
    const char* name;
};

const ImageId kImageIds[] = {
    {IDB_BANNER_EN, "banner_en"},
    {IDB_BANNER_FR, "banner_fr"},
    {IDB_OK_EN, "ok_en"},
    {IDB_CANCEL_EN, "cancel_en"},
    {IDB_OK_FR, "ok_fr"},
    {IDB_CANCEL_FR, "cancel_fr"},
    {IDB_LOGO, "logo"},
    {IDB_HEADER, "header"},
    {IDB_HIDE, "hide"},
    {IDB_WORDMARK, "wordmark"},
    {IDB_LAUNCH_FR, "launch_fr_up"},
    {IDB_LAUNCH_FR_DOWN, "launch_fr_down"},
    {IDB_LAUNCH_EN, "launch_en_up"},
    {IDB_LAUNCH_EN_DOWN, "launch_en_down"},
    {IDB_CLOSE_FR, "close_fr_up"},
    {IDB_CLOSE_FR_DOWN, "close_fr_down"},
    {IDB_CLOSE_EN, "close_en_up"},
    {IDB_CLOSE_EN_DOWN, "close_en_down"},
    {IDI_DISCONNECTED, "tray_off"},
    {IDI_CONNECTED, "tray_on"},
};

ControlTemplate control(int id, ControlKind kind, int x, int y, int cx, int cy, const char* text = "",
                        uint32_t style = 0, int imageId = 0) {
    return ControlTemplate{id, kind, x, y, cx, cy, text, style, imageId};
}

// The settings dialog: a banner, then one row per setting, label on the
// left and its field on the right, then the two buttons.
DialogTemplate configurationTemplate() {
    using namespace p2ptoolkit::platform;
    DialogTemplate d;
    d.id = IDD_CONFIGURATION;
    d.cx = 232;
    d.cy = 223;
    d.caption = " Korvel Connect";
    d.fontName = "MS Sans Serif";
    d.fontSize = 8;
    d.style = DS_CAPTION | DS_SYSMENU | DS_TOOLWINDOW | DS_SIZING | DS_TOPMOST;
    constexpr int labelX = 7;
    constexpr int labelW = 88;
    constexpr int fieldX = 98;
    constexpr int fieldW = 127;
    const auto row = [&](int labelId, const char* labelText, int fieldId, int y, uint32_t fieldStyle = 0) {
        d.controls.push_back(control(labelId, ControlKind::Label, labelX, y + 2, labelW, 9, labelText));
        d.controls.push_back(control(fieldId, ControlKind::Edit, fieldX, y, fieldW, 12, "", fieldStyle));
    };
    d.controls.push_back(control(IDC_BANNER, ControlKind::Picture, 0, 0, 232, 36, "Korvel Connect", 0, IDB_BANNER_FR));
    row(IDC_URL_LABEL, "URL*", IDC_URL, 40, CS_AUTOHSCROLL);
    row(IDC_ORGANIZATION_LABEL, "Organisation*", IDC_ORGANIZATION, 54);
    row(IDC_DOMAIN_LABEL, "Domain", IDC_DOMAIN, 68);
    row(IDC_LOGIN_LABEL, "Login", IDC_LOGIN, 82);
    d.controls.push_back(
        control(IDC_WIN_USERNAME_LABEL, ControlKind::Label, labelX, 98, labelW, 9, "Windows Username"));
    d.controls.push_back(control(IDC_WIN_USERNAME, ControlKind::CheckBox, fieldX, 97, 10, 10));
    d.controls.push_back(
        control(IDC_WIN_USERNAME_HINT, ControlKind::Label, fieldX + 14, 97, fieldW - 14, 16, "(explication)"));
    row(IDC_PASSWORD_LABEL, "Password", IDC_PASSWORD, 114, CS_PASSWORD);
    row(IDC_CONFIRM_PASSWORD_LABEL, "Confirm Password", IDC_CONFIRM_PASSWORD, 128, CS_PASSWORD);
    row(IDC_RESOURCE_ID_LABEL, "ResourceId", IDC_RESOURCE_ID, 142);
    d.controls.push_back(control(IDC_LANGUAGE_LABEL, ControlKind::Label, labelX, 158, labelW, 9, "Langue"));
    d.controls.push_back(control(IDC_LANGUAGE, ControlKind::ComboBox, fieldX, 156, fieldW, 40));
    d.controls.push_back(
        control(IDC_AUTO_CONNECT_LABEL, ControlKind::Label, labelX, 172, labelW, 9, "Auto connection"));
    d.controls.push_back(control(IDC_AUTO_CONNECT, ControlKind::CheckBox, fieldX, 171, 10, 10));
    d.controls.push_back(
        control(IDC_HIDDEN_MODE_LABEL, ControlKind::Label, labelX, 185, labelW, 9, "Mode transparent"));
    d.controls.push_back(control(IDC_HIDDEN_MODE, ControlKind::CheckBox, fieldX, 184, 10, 10));
    // A wrapping label asks for the height of its text at its narrowest: the
    // last row keeps room for that below it, so the window never grows.
    d.controls.push_back(control(IDC_REQUIRED_FIELDS, ControlKind::Label, labelX, 199, 85, 9, "* require fields"));
    d.controls.push_back(control(IDC_OK, ControlKind::BitmapButton, 118, 198, 50, 14, "&Valider", 0, IDB_OK_FR));
    d.controls.push_back(control(IDCANCEL, ControlKind::BitmapButton, 175, 198, 50, 14, "Annuler", 0, IDB_CANCEL_FR));
    return d;
}

// The browser panel (and the hidden main dialog): a header row with the
// launch/close button on the left and the hide button on the right, two
// pictures in the middle while disconnected, and the progress bar at the
// bottom. The browser, made on connection, fills the panel below the header.
DialogTemplate panelTemplate() {
    using namespace p2ptoolkit::platform;
    DialogTemplate d;
    d.id = IDD_KORVELCONNECT;
    d.cx = 224;
    d.cy = 298;
    d.caption = "Korvel Connect";
    d.fontName = "MS Sans Serif";
    d.fontSize = 8;
    d.style = DS_POPUP | DS_APPWINDOW;
    // The header tiles come first, so that the buttons are drawn over them.
    for (int i = 0; i < 6; ++i) {
        d.controls.push_back(control(IDC_STATIC, ControlKind::Picture, 35 + 29 * i, 0, 30, 12, "", 0, IDB_HEADER));
    }
    d.controls.push_back(control(IDC_LAUNCH, ControlKind::BitmapButton, 0, 0, 50, 12, "", 0, IDB_LAUNCH_FR));
    d.controls.push_back(control(IDC_HIDE, ControlKind::BitmapButton, 210, 0, 14, 12, "", 0, IDB_HIDE));
    d.controls.push_back(control(IDC_UPPER_PICTURE, ControlKind::Picture, 65, 65, 87, 12, "Korvel Connect",
                                 CS_CENTERIMAGE, IDB_WORDMARK));
    d.controls.push_back(
        control(IDC_LOWER_PICTURE, ControlKind::Picture, 65, 85, 87, 36, "Korvel Connect", CS_CENTERIMAGE, IDB_LOGO));
    d.controls.push_back(control(IDC_PROGRESS, ControlKind::ProgressBar, 0, 291, 223, 7, "", CS_HIDDEN));
    return d;
}

DialogTemplate aboutTemplate() {
    using namespace p2ptoolkit::platform;
    DialogTemplate d;
    d.id = IDD_ABOUT;
    d.cx = 200;
    d.cy = 74;
    d.caption = " Korvel Connect";
    d.fontName = "MS Sans Serif";
    d.fontSize = 8;
    d.style = DS_CAPTION | DS_SYSMENU | DS_TOOLWINDOW;
    d.controls.push_back(
        control(IDC_STATIC, ControlKind::Picture, 7, 10, 84, 36, "Korvel Connect", CS_CENTERIMAGE, IDB_LOGO));
    d.controls.push_back(control(IDC_ABOUT_TEXT, ControlKind::Label, 98, 14, 95, 30,
                                 "Korvel Connect\nversion 8.0.0.1\nRemote access portal client"));
    d.controls.push_back(control(IDOK, ControlKind::Button, 143, 53, 50, 14, "OK", CS_DEFAULT));
    return d;
}

void registerAll() {
    using p2ptoolkit::platform::Resources;
    Resources& resources = Resources::instance();
    resources.addDialog(configurationTemplate());
    resources.addDialog(panelTemplate());
    resources.addDialog(aboutTemplate());
    for (const ImageId& image : kImageIds) {
        resources.addImage(image.id, builtInImage(image.name));
    }
    resources.addString(IDS_PRODUCT_NAME, loadStringResource(IDS_PRODUCT_NAME));
    // The layer's own texts follow the interface language.
    p2ptoolkit::platform::setLayerTextSource([](p2ptoolkit::platform::LayerText text) {
        using p2ptoolkit::platform::LayerText;
        switch (text) {
            case LayerText::Ok:
                return loadUiText(UiText::MessageOk);
            case LayerText::Cancel:
                return loadUiText(UiText::Cancel);
            case LayerText::Yes:
                return loadUiText(UiText::Yes);
            case LayerText::No:
                return loadUiText(UiText::No);
            case LayerText::ShowHidePanel:
                return loadUiText(UiText::ShowHidePanel);
            case LayerText::DownloadChooserTitle:
                return loadUiText(UiText::DownloadChooserTitle);
            case LayerText::DownloadSave:
                return loadUiText(UiText::DownloadSave);
            case LayerText::DownloadTitle:
                return loadUiText(UiText::DownloadTitle);
            case LayerText::DownloadSaved:
                return loadUiText(UiText::DownloadSaved);
            case LayerText::DownloadFailed:
                return loadUiText(UiText::DownloadFailed);
            case LayerText::DownloadReasonNetwork:
                return loadUiText(UiText::DownloadReasonNetwork);
            case LayerText::DownloadReasonWrite:
                return loadUiText(UiText::DownloadReasonWrite);
            case LayerText::DownloadReasonUnsupported:
                return loadUiText(UiText::DownloadReasonUnsupported);
        }
        return std::string();
    });
}

}  // namespace

std::string_view builtInImage(std::string_view name) {
    for (const BuiltInImage& image : kImages) {
        if (name == image.name) {
            return image.bytes;
        }
    }
    return std::string_view();
}

void registerUiResources() {
    // Live windows point into their templates: once registered, they stay.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    if (p2ptoolkit::platform::Resources::instance().dialog(IDD_CONFIGURATION) == nullptr) {
        registerAll();
    }
}

}  // namespace korvelconnect
