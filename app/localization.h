// The client's user-visible texts in French and English, looked up by message
// index, and the process-wide language flag that picks the language.
#pragma once

#include <cstdint>
#include <string>

namespace korvelconnect {

// The message indexes: the texts of the client's windows, each in both
// languages. Indexes 6, 7 and 15 have no text.
enum MessageIndex : int32_t {
    kMessageLaunch = 0,
    kMessageClose = 1,
    kMessageQuit = 2,
    kMessageConfiguration = 3,
    kMessageUrlInvalid = 4,
    kMessageOrganizationInvalid = 5,
    kMessageSecureDesktop = 8,
    kMessageDefaultDesktop = 9,
    kMessageOrganization = 10,
    kMessageUrl = 11,
    kMessageLogin = 12,
    kMessagePassword = 13,
    kMessageDomain = 14,
    kMessageLanguage = 16,
    kMessageSwitchToDefaultDesktop = 17,  // the question before leaving the secure desktop
    kMessageSwitchToSecureDesktop = 18,   // the question before entering it
    kMessageWindowsUserName = 19,
    kMessageWindowsUserNameHint = 20,
    kMessageAbout = 21,
    kMessageAutoConnect = 22,
    kMessageResourceId = 23,
    kMessageLaunched = 24,
    kMessageClosed = 25,
    kMessageConfirmPassword = 26,
    kMessagePasswordsDiffer = 27,
    kMessageSecureDesktopMode = 28,
    kMessageRequiredFields = 29,
    kMessageHiddenMode = 30,
    kMessageNoWindowsUserName = 31,
    kMessagePreservedFolder = 32,  // the folder whose files a switch keeps
};

// Highest message index.
inline constexpr int32_t kLastMessageIndex = kMessagePreservedFolder;

// 0 means French (the default); every other value means English.
int32_t getLanguageFlag() noexcept;
void setLanguageFlag(int32_t flag) noexcept;

// The text of a message index in the current language (UTF-8); empty for an
// index outside 0..32 or without an entry. Nothing is cached: a change of the
// flag takes effect at the next lookup.
std::string loadLocalizedString(int32_t index);
std::string loadEnglishString(int32_t index);
std::string loadFrenchString(int32_t index);

// Texts of the client's windows that no message index reaches (the About
// box's description, button names for assistive technologies, message box
// buttons), in the language of the flag as loadLocalizedString.
enum class UiText {
    AboutDescription,
    MessageOk,   // a message box's OK
    SettingsOk,  // the settings dialog's OK button, as its picture reads
    Cancel,
    Yes,
    No,
    HidePanel,      // the panel's hide button
    ShowHidePanel,  // the tray's show/hide of the panel
    // Saving a file that the browser does not show: the file chooser, and
    // the box that tells how it went.
    DownloadChooserTitle,
    DownloadSave,
    DownloadTitle,
    DownloadSaved,              // "{path}": where the file now is
    DownloadFailed,             // "{name}": the file's name, "{reason}": one of the three below
    DownloadReasonNetwork,      // the transfer broke off
    DownloadReasonWrite,        // the file could not be written
    DownloadReasonUnsupported,  // the address cannot be fetched
};
std::string loadUiText(UiText text);

// The string table itself, by resource identifier (UTF-8); empty for an
// unknown identifier. Holds both languages and the product name (69).
std::string loadStringResource(uint32_t id);

// Texts that no message index reaches: the English and the French string
// resource of each.
struct LocalizedText {
    uint32_t english;
    uint32_t french;
};
// The settings file: a save that failed, and why.
inline constexpr LocalizedText kTextSaveFailed{80, 81};
inline constexpr LocalizedText kTextReasonDiskFull{82, 83};
inline constexpr LocalizedText kTextReasonPermission{84, 85};
inline constexpr LocalizedText kTextReasonNoFolder{86, 87};
inline constexpr LocalizedText kTextReasonNotOurs{88, 89};
inline constexpr LocalizedText kTextReasonSystem{90, 91};
// The settings file at start: unreadable (kept aside, or left in place when
// it could not be replaced), or not the user's.
inline constexpr LocalizedText kTextStartUnreadableKept{92, 93};
inline constexpr LocalizedText kTextStartUnreadable{94, 95};
inline constexpr LocalizedText kTextStartNotOurs{96, 97};

// The text in the current language.
std::string loadLocalizedText(const LocalizedText& text);

}  // namespace korvelconnect
