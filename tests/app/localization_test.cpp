#include "app/localization.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace korvelconnect {
namespace {

// The language flag is process-wide: every test starts French and leaves it so.
class LocalizationTest : public ::testing::Test {
protected:
    void SetUp() override { setLanguageFlag(0); }
    void TearDown() override { setLanguageFlag(0); }
};

struct MessageCase {
    int32_t index;
    const char* english;
    const char* french;
};

// Non-ASCII letters are spelled as UTF-8 bytes so that the expectations do not
// depend on how this file is encoded.
const MessageCase kMessages[] = {
    {kMessageLaunch, "Launch", "Lancer"},
    {kMessageClose, "Close", "Fermer"},
    {kMessageQuit, "Quit", "Quitter"},
    {kMessageConfiguration, "Configuration", "Configuration"},
    {kMessageUrlInvalid, "Your url is not valid!", "L'URL saisie n'est pas valide !"},
    {kMessageOrganizationInvalid, "The organization is not valid!", "L'organisation n'est pas valide !"},
    {6, "", ""},
    {7, "", ""},
    {kMessageSecureDesktop, "Secure desktop",
     "Bureau s\xC3\xA9"
     "curis\xC3\xA9"},
    {kMessageDefaultDesktop, "Default desktop", "Bureau initial"},
    {kMessageOrganization, "Organization*", "Organisation*"},
    {kMessageUrl, "URL*", "URL*"},
    {kMessageLogin, "Login", "Identifiant"},
    {kMessagePassword, "Password", "Mot de passe"},
    {kMessageDomain, "Domain id", "ID du domaine"},
    {15, "", ""},
    {kMessageLanguage, "Language", "Langue"},
    {kMessageSwitchToDefaultDesktop, "All new files will be removed\nDo you really want to switch secure workspace?",
     "Tous les fichiers cr\xC3\xA9"
     "es au cours de cette sessions seront supprim\xC3\xA9"
     "s.\n"
     "Voulez-vous vraiment basculer vers le bureau initial ?"},
    {kMessageSwitchToSecureDesktop,
     "Do you really want to swith to secure workspace?\nAll new files created during this session will be removed.",
     "Confirmez-vous le basculement vers le bureau s\xC3\xA9"
     "curis\xC3\xA9 ?\n"
     "Tous les fichiers cr\xC3\xA9\xC3\xA9s au cours de cette session seront supprim\xC3\xA9s."},
    {kMessageWindowsUserName, "Windows username", "Identifiant Windows"},
    {kMessageWindowsUserNameHint, "retreive username used at logon",
     "compte utilis\xC3\xA9 \xC3\xA0 l'ouverture de session"},
    {kMessageAbout, "About", "\xC3\x80 propos"},
    {kMessageAutoConnect, "Automatic connection", "Connexion automatique"},
    {kMessageResourceId, "Resouce favory ID", "ID favori ressource"},
    {kMessageLaunched, "Launched", "Lanc\xC3\xA9"},
    {kMessageClosed, "Closed", "Ferm\xC3\xA9"},
    {kMessageConfirmPassword, "Confirm password", "Confirmez mot de passe"},
    {kMessagePasswordsDiffer, "Passwords are not the same!", "Les mots de passes sont diff\xC3\xA9rents !"},
    {kMessageSecureDesktopMode, "Secure desktop mode",
     "Bureau s\xC3\xA9"
     "curis\xC3\xA9 activ\xC3\xA9"},
    {kMessageRequiredFields, "* require fields", "* champs obligatoires"},
    {kMessageHiddenMode, "Hidden mode", "Mode transparent"},
    {kMessageNoWindowsUserName, "Impossible to read the Windows username", "Impossible de lire l'identifiant Windows"},
    {kMessagePreservedFolder, "Only files stored in this directory will be preserved:",
     "Seuls les fichiers stock\xC3\xA9s dans ce r\xC3\xA9pertoire seront pr\xC3\xA9serv\xC3\xA9s :"},
};

TEST_F(LocalizationTest, EveryIndexInBothLanguages) {
    for (const MessageCase& c : kMessages) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(loadEnglishString(c.index), c.english);
        EXPECT_EQ(loadFrenchString(c.index), c.french);
        setLanguageFlag(1);
        EXPECT_EQ(loadLocalizedString(c.index), c.english);
        setLanguageFlag(0);
        EXPECT_EQ(loadLocalizedString(c.index), c.french);
    }
}

TEST_F(LocalizationTest, IndexesOutsideTheTableAreEmpty) {
    for (int32_t index : {-1, 33, 34, 1000, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(loadEnglishString(index), "");
        EXPECT_EQ(loadFrenchString(index), "");
        EXPECT_EQ(loadLocalizedString(index), "");
    }
}

TEST_F(LocalizationTest, FrenchByDefaultAndAnyNonZeroFlagIsEnglish) {
    EXPECT_EQ(getLanguageFlag(), 0);
    EXPECT_EQ(loadLocalizedString(kMessageQuit), "Quitter");
    for (int32_t flag : {1, 2, -1, INT32_MIN}) {
        setLanguageFlag(flag);
        EXPECT_EQ(getLanguageFlag(), flag);
        EXPECT_EQ(loadLocalizedString(kMessageQuit), "Quit") << flag;
    }
}

TEST_F(LocalizationTest, WindowTextsExistInBothLanguagesAndFollowTheFlag) {
    const UiText all[] = {UiText::AboutDescription,
                          UiText::MessageOk,
                          UiText::SettingsOk,
                          UiText::Cancel,
                          UiText::Yes,
                          UiText::No,
                          UiText::HidePanel,
                          UiText::ShowHidePanel,
                          UiText::DownloadChooserTitle,
                          UiText::DownloadSave,
                          UiText::DownloadTitle,
                          UiText::DownloadSaved,
                          UiText::DownloadFailed,
                          UiText::DownloadReasonNetwork,
                          UiText::DownloadReasonWrite,
                          UiText::DownloadReasonUnsupported};
    for (UiText text : all) {
        const std::string french = loadUiText(text);
        setLanguageFlag(1);
        const std::string english = loadUiText(text);
        setLanguageFlag(0);
        EXPECT_FALSE(french.empty()) << static_cast<int>(text);
        EXPECT_FALSE(english.empty()) << static_cast<int>(text);
    }
    EXPECT_EQ(loadUiText(UiText::AboutDescription), "Client du portail d'accès distant");
    setLanguageFlag(2);
    EXPECT_EQ(loadUiText(UiText::AboutDescription), "Remote access portal client");
}

TEST_F(LocalizationTest, StringTableByIdentifier) {
    EXPECT_EQ(loadStringResource(69), "Korvel Connect");
    EXPECT_EQ(loadStringResource(26), "URL*");
    for (uint32_t id : {0u, 1u, 8u, 33u, 76u, 0xFFFFFFFFu}) EXPECT_EQ(loadStringResource(id), "") << id;
}

TEST_F(LocalizationTest, SettingsFileTextsExistInBothLanguagesAndFollowTheFlag) {
    for (const LocalizedText& text :
         {kTextSaveFailed, kTextReasonDiskFull, kTextReasonPermission, kTextReasonNoFolder, kTextReasonNotOurs,
          kTextReasonSystem, kTextStartUnreadableKept, kTextStartUnreadable, kTextStartNotOurs}) {
        SCOPED_TRACE(text.english);
        const std::string english = loadStringResource(text.english);
        const std::string french = loadStringResource(text.french);
        EXPECT_FALSE(english.empty());
        EXPECT_FALSE(french.empty());
        EXPECT_NE(english, french);
        EXPECT_EQ(loadLocalizedText(text), french);
        setLanguageFlag(2);
        EXPECT_EQ(loadLocalizedText(text), english);
        setLanguageFlag(0);
    }
}

}  // namespace
}  // namespace korvelconnect
