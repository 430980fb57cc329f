// The settings dialog through the recording desktop: what it shows at
// start, validation on OK and Enter, Cancel and Escape, the check-box rules
// and the language switch. Each test has a home folder of its own.
#include "app/ui/configurationdlg.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "app/configuration.h"
#include "app/localization.h"
#include "app/ui/uiresources.h"
#include "tests/support/platform/fakedesktop.h"
#include "tests/support/platform/system/temp_home.h"

using namespace korvelconnect;
using namespace p2ptoolkit::platform;
using namespace p2ptoolkit::test;

namespace {

// The labels and the message each shows.
const struct {
    int id;
    int message;
} kLabels[] = {
    {IDC_URL_LABEL, kMessageUrl},
    {IDC_ORGANIZATION_LABEL, kMessageOrganization},
    {IDC_DOMAIN_LABEL, kMessageDomain},
    {IDC_LOGIN_LABEL, kMessageLogin},
    {IDC_WIN_USERNAME_LABEL, kMessageWindowsUserName},
    {IDC_WIN_USERNAME_HINT, kMessageWindowsUserNameHint},
    {IDC_PASSWORD_LABEL, kMessagePassword},
    {IDC_CONFIRM_PASSWORD_LABEL, kMessageConfirmPassword},
    {IDC_LANGUAGE_LABEL, kMessageLanguage},
    {IDC_AUTO_CONNECT_LABEL, kMessageAutoConnect},
    {IDC_RESOURCE_ID_LABEL, kMessageResourceId},
    {IDC_REQUIRED_FIELDS, kMessageRequiredFields},
    {IDC_HIDDEN_MODE_LABEL, kMessageHiddenMode},
};

std::string settingsFile(const std::string& language, const std::string& login) {
    std::string text = "<korvel-connect>\r\n";
    text += " <url>https://gw.example.com</url>\r\n";
    text += " <organization>acme</organization>\r\n";
    text += " <domain>local</domain>\r\n";
    text += " <login>" + login + "</login>\r\n";
    text += " <password>c2VjcmV0</password>\r\n";  // "secret"
    text += " <language>" + language + "</language>\r\n";
    text += " <win-username>false</win-username>\r\n";
    text += " <secure-workspace>false</secure-workspace>\r\n";
    text += " <auto-connect>true</auto-connect>\r\n";
    text += " <resource-id>12</resource-id>\r\n";
    text += " <hidden-mode>false</hidden-mode>\r\n";
    text += " <secure-directory></secure-directory>\r\n";
    return text + "</korvel-connect>";
}

// A Windows user name that cannot be read.
class NoUserNameDlg : public ConfigurationDlg {
public:
    using ConfigurationDlg::ConfigurationDlg;
    std::string windowsUserName() const override { return std::string(); }
};

class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        Configuration::destroy();
        setLanguageFlag(0);
        file = home.home() + "/settings.xml";
    }
    void TearDown() override {
        dlg.reset();
        Configuration::destroy();
        setLanguageFlag(0);
    }

    // Opens the dialog on `file` (when it exists) as the main dialog does,
    // and shows it.
    void open() {
        dlg = std::make_unique<ConfigurationDlg>(file);
        ASSERT_TRUE(dlg->Create(IDD_CONFIGURATION));
        window = desktop.window(IDD_CONFIGURATION);
        ASSERT_NE(window, nullptr);
        dlg->CenterWindow();
        dlg->ShowWindow(SW_SHOW);
    }
    void openWithFile(const std::string& language = "0", const std::string& login = "alice") {
        TempHome::writeFile(file, settingsFile(language, login));
        open();
    }

    const FakeWindow::Control& control(int id) const { return *window->control(id); }
    std::string text(int id) const { return window->controlText(id); }
    std::string saved() const { return TempHome::readFile(file); }

    void expectLanguage(int32_t flag) {
        const bool english = flag != 0;
        EXPECT_EQ(getLanguageFlag(), flag);
        for (const auto& label : kLabels) {
            EXPECT_EQ(text(label.id), english ? loadEnglishString(label.message) : loadFrenchString(label.message))
                << label.id;
        }
        EXPECT_EQ(control(IDC_LANGUAGE).selection, flag);
        EXPECT_EQ(control(IDC_BANNER).image, english ? IDB_BANNER_EN : IDB_BANNER_FR);
        EXPECT_EQ(control(IDC_OK).image, english ? IDB_OK_EN : IDB_OK_FR);
        EXPECT_EQ(control(IDCANCEL).image, english ? IDB_CANCEL_EN : IDB_CANCEL_FR);
        EXPECT_TRUE(control(IDC_OK).enabled);
        EXPECT_TRUE(control(IDCANCEL).enabled);
    }

    TempHome home;
    FakeDesktop desktop;
    std::string file;
    std::unique_ptr<ConfigurationDlg> dlg;
    FakeWindow* window = nullptr;
};

}  // namespace

TEST_F(SettingsDialogTest, ShowsTheFileInTheLanguageOfTheFile) {
    for (int32_t flag : {0, 1}) {
        openWithFile(flag == 0 ? "0" : "1");
        EXPECT_EQ(text(IDC_URL), "https://gw.example.com");
        EXPECT_EQ(text(IDC_ORGANIZATION), "acme");
        EXPECT_EQ(text(IDC_DOMAIN), "local");
        EXPECT_EQ(text(IDC_LOGIN), "alice");
        EXPECT_EQ(text(IDC_PASSWORD), "secret");
        EXPECT_EQ(text(IDC_CONFIRM_PASSWORD), "secret");
        EXPECT_EQ(text(IDC_RESOURCE_ID), "12");
        EXPECT_EQ(control(IDC_AUTO_CONNECT).check, 1);
        EXPECT_EQ(control(IDC_HIDDEN_MODE).check, 0);
        EXPECT_TRUE(control(IDC_HIDDEN_MODE).enabled);
        EXPECT_TRUE(control(IDC_LOGIN).enabled);
        EXPECT_EQ(control(IDC_LANGUAGE).items, (std::vector<std::string>{"Français", "English"}));
        expectLanguage(flag);
        EXPECT_EQ(dlg->m_scheme, "https://");
        EXPECT_EQ(dlg->m_host, "gw.example.com");
        dlg.reset();
    }
}

TEST_F(SettingsDialogTest, WithoutAFileTheCommandLineSettingsAreShownAndWritten) {
    Configuration::instance().setUrl("HTTPS://Gw.Example.com/portal/");
    Configuration::instance().setOrganization("Acme");
    Configuration::instance().setLanguage(1);
    open();
    // The typed scheme in capitals is recognised, and the path dropped.
    EXPECT_EQ(text(IDC_URL), "https://Gw.Example.com");
    EXPECT_EQ(text(IDC_ORGANIZATION), "Acme");
    expectLanguage(1);
    const std::string written = TempHome::readFile(dlg->filePath());
    EXPECT_NE(written.find("<organization>acme</organization>"), std::string::npos) << written;
    EXPECT_NE(written.find("<language>1</language>"), std::string::npos) << written;
}

TEST_F(SettingsDialogTest, OkRefusesEachInvalidEntryWithItsMessageInTheCurrentLanguage) {
    const struct {
        std::string url;
        std::string organization;
        std::string password;
        std::string confirmation;
        int message;  // 0: accepted and saved
    } cases[] = {
        {"", "acme", "", "", kMessageUrlInvalid},
        {"https://", "acme", "", "", kMessageUrlInvalid},
        {"http://", "acme", "", "", kMessageUrlInvalid},
        {"gw.example.com", "", "", "", kMessageOrganizationInvalid},
        {"", "", "pw", "", kMessageUrlInvalid},  // the URL is checked first
        {"gw.example.com", "acme", "pw", "", kMessagePasswordsDiffer},
        {"gw.example.com", "acme", "Pw", "pw", kMessagePasswordsDiffer},
        {"gw.example.com", "ACME", "", "anything", 0},
        {"https://gw.example.com/x", "acme", "pw", "pw", 0},
    };
    for (int32_t flag : {0, 1}) {
        openWithFile();
        ASSERT_TRUE(window->selectComboEntry(IDC_LANGUAGE, flag));
        for (const auto& c : cases) {
            desktop.messageBoxes().clear();
            window->typeText(IDC_URL, c.url);
            window->typeText(IDC_ORGANIZATION, c.organization);
            window->typeText(IDC_PASSWORD, c.password);
            window->typeText(IDC_CONFIRM_PASSWORD, c.confirmation);
            ASSERT_TRUE(window->click(IDC_OK));
            const std::string where = "flag " + std::to_string(flag) + " url '" + c.url + "' org '" + c.organization +
                                      "' pw '" + c.password + "'";
            if (c.message == 0) {
                EXPECT_TRUE(desktop.messageBoxes().calls().empty()) << where;
                EXPECT_FALSE(window->isVisible()) << where;
                const std::string text = saved();
                EXPECT_NE(text.find("<organization>acme</organization>"), std::string::npos) << where;
                EXPECT_NE(text.find("<url>https://gw.example.com</url>"), std::string::npos) << where;
                EXPECT_NE(text.find("<language>" + std::to_string(flag) + "</language>"), std::string::npos) << where;
                dlg->ShowWindow(SW_SHOW);
                continue;
            }
            ASSERT_EQ(desktop.messageBoxes().calls().size(), 1u) << where;
            const FakeMessageBox::Call& box = desktop.messageBoxes().calls()[0];
            EXPECT_EQ(box.text, loadLocalizedString(c.message)) << where;
            EXPECT_EQ(box.caption, "Configuration") << where;
            EXPECT_EQ(box.type, MB_ICONERROR) << where;
            EXPECT_EQ(box.owner, window) << where;
            // The dialog stays open with what the user typed.
            EXPECT_TRUE(window->isVisible()) << where;
            EXPECT_EQ(text(IDC_PASSWORD), c.password) << where;
        }
        dlg.reset();
    }
}

TEST_F(SettingsDialogTest, EnterValidatesLikeOkAndEscapeCancels) {
    openWithFile();
    window->typeText(IDC_ORGANIZATION, "Globex");
    EXPECT_TRUE(window->pressKey(VK_RETURN));
    EXPECT_FALSE(window->isVisible());
    EXPECT_NE(saved().find("<organization>globex</organization>"), std::string::npos);
    EXPECT_EQ(window->focusMoves(), 1);  // Enter then moves on as Tab does

    dlg->ShowWindow(SW_SHOW);
    window->typeText(IDC_URL, "");
    EXPECT_TRUE(window->pressKey(VK_RETURN));
    ASSERT_EQ(desktop.messageBoxes().calls().size(), 1u);
    EXPECT_EQ(desktop.messageBoxes().calls()[0].text, loadLocalizedString(kMessageUrlInvalid));
    EXPECT_TRUE(window->isVisible());

    window->typeText(IDC_ORGANIZATION, "Initech");
    EXPECT_TRUE(window->pressKey(VK_ESCAPE));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(text(IDC_ORGANIZATION), "globex");
    EXPECT_EQ(text(IDC_URL), "https://gw.example.com");
}

TEST_F(SettingsDialogTest, HiddenModeOnlyWithAutomaticConnection) {
    openWithFile();
    ASSERT_TRUE(window->click(IDC_HIDDEN_MODE));
    EXPECT_EQ(control(IDC_HIDDEN_MODE).check, 1);
    ASSERT_TRUE(window->click(IDC_AUTO_CONNECT));  // automatic connection off
    EXPECT_EQ(control(IDC_HIDDEN_MODE).check, 0);
    EXPECT_FALSE(control(IDC_HIDDEN_MODE).enabled);
    EXPECT_EQ(dlg->m_hiddenMode, 0);
    ASSERT_TRUE(window->click(IDC_AUTO_CONNECT));  // on again
    EXPECT_TRUE(control(IDC_HIDDEN_MODE).enabled);
    EXPECT_EQ(control(IDC_HIDDEN_MODE).check, 0);
}

TEST_F(SettingsDialogTest, WindowsUserNameEmptiesAndLocksTheLogin) {
    openWithFile();
    ASSERT_TRUE(window->click(IDC_WIN_USERNAME));
    EXPECT_EQ(text(IDC_LOGIN), "");
    EXPECT_FALSE(control(IDC_LOGIN).enabled);
    EXPECT_EQ(dlg->m_login, "");
    ASSERT_TRUE(window->click(IDC_WIN_USERNAME));
    EXPECT_TRUE(control(IDC_LOGIN).enabled);
    EXPECT_TRUE(window->typeText(IDC_LOGIN, "bob"));
}

TEST_F(SettingsDialogTest, LanguageBoxRelabelsEverythingAtOnceWithoutSaving) {
    openWithFile();
    const std::string before = saved();
    ASSERT_TRUE(window->selectComboEntry(IDC_LANGUAGE, 1));
    expectLanguage(1);
    ASSERT_TRUE(window->selectComboEntry(IDC_LANGUAGE, 0));
    expectLanguage(0);
    EXPECT_EQ(saved(), before);
}

TEST_F(SettingsDialogTest, CancelRestoresTheFileItsLanguageAndDropsUnsavedOverrides) {
    Configuration::instance().setLogin("bob");
    openWithFile();
    EXPECT_EQ(text(IDC_LOGIN), "bob");  // the command line's, over the file's
    window->typeText(IDC_ORGANIZATION, "Initech");
    ASSERT_TRUE(window->selectComboEntry(IDC_LANGUAGE, 1));
    ASSERT_TRUE(window->click(IDCANCEL));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(text(IDC_LOGIN), "alice");
    EXPECT_EQ(text(IDC_ORGANIZATION), "acme");
    // The box, the labels and the pictures follow the language back.
    expectLanguage(0);
}

TEST_F(SettingsDialogTest, CancelAfterARefusedOkKeepsThePortalAddressesOfTheRestoredUrl) {
    openWithFile();
    window->typeText(IDC_URL, "https://elsewhere.example.org");
    window->typeText(IDC_ORGANIZATION, "");
    ASSERT_TRUE(window->click(IDC_OK));
    ASSERT_EQ(desktop.messageBoxes().calls().size(), 1u);  // no organisation
    ASSERT_TRUE(window->click(IDCANCEL));
    EXPECT_EQ(text(IDC_URL), "https://gw.example.com");
    EXPECT_EQ(dlg->disconnectUrl(), "https://gw.example.com/mediation/disconnect");
    EXPECT_EQ(dlg->postAuthUrl("", "").rfind("https://gw.example.com/mediation/postauth?", 0), 0u);
}

TEST_F(SettingsDialogTest, UnreadableWindowsUserNameIsReportedAndTheLoginGoesOutEmpty) {
    TempHome::writeFile(file, settingsFile("1", ""));
    NoUserNameDlg noName(file);
    ASSERT_TRUE(noName.Create(IDD_CONFIGURATION));
    noName.m_useWinUsername = 1;
    const std::string request = noName.postAuthUrl("", "");
    ASSERT_EQ(desktop.messageBoxes().calls().size(), 1u);
    EXPECT_EQ(desktop.messageBoxes().calls()[0].text, "Impossible to read the Windows username");
    EXPECT_EQ(desktop.messageBoxes().calls()[0].caption, "Configuration");
    EXPECT_EQ(desktop.messageBoxes().calls()[0].type, MB_ICONERROR);
    EXPECT_NE(request.find("&login=&"), std::string::npos) << request;
    // A login given to the connection needs no user name.
    desktop.messageBoxes().clear();
    EXPECT_NE(noName.postAuthUrl("carol", "").find("&login=carol&"), std::string::npos);
    EXPECT_TRUE(desktop.messageBoxes().calls().empty());
}

TEST_F(SettingsDialogTest, AFailedSaveKeepsTheDialogOpenAndSaysWhy) {
    openWithFile();
    const std::string before = saved();
    window->typeText(IDC_ORGANIZATION, "Globex");
    for (int32_t flag : {0, 1}) {
        ASSERT_TRUE(window->selectComboEntry(IDC_LANGUAGE, flag));
        desktop.messageBoxes().clear();
        TempHome::withFullDisk([&] { ASSERT_TRUE(window->click(IDC_OK)); });
        ASSERT_EQ(desktop.messageBoxes().calls().size(), 1u) << flag;
        const FakeMessageBox::Call& box = desktop.messageBoxes().calls()[0];
        EXPECT_EQ(
            box.text,
            (flag == 0 ? "Les param\xC3\xA8tres n'ont pas pu \xC3\xAAtre enregistr\xC3\xA9s : le disque est plein.\n"
                       : "The settings could not be saved: the disk is full.\n") +
                file);
        EXPECT_EQ(box.caption, "Configuration");
        EXPECT_EQ(box.type, MB_ICONERROR);
        EXPECT_EQ(box.owner, window);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(text(IDC_ORGANIZATION), "Globex");
        EXPECT_EQ(saved(), before);
    }
    // Room again: the same OK saves and closes.
    desktop.messageBoxes().clear();
    ASSERT_TRUE(window->click(IDC_OK));
    EXPECT_TRUE(desktop.messageBoxes().calls().empty());
    EXPECT_FALSE(window->isVisible());
    EXPECT_NE(saved().find("<organization>globex</organization>"), std::string::npos);
}

TEST_F(SettingsDialogTest, AStartOnDefaultsIsExplainedOnceWhenTheDialogOpens) {
    const std::string notes = home.root() + "/notes.txt";
    const struct {
        const char* name;
        std::function<void(const std::string&)> plant;
        std::string french;  // empty: nothing to explain
        std::string named;   // the file the box names
    } cases[] = {
        {"readable", [](const std::string& f) { TempHome::writeFile(f, settingsFile("0", "alice")); }, "", ""},
        {"unreadable", [](const std::string& f) { TempHome::writeFile(f, "<korvel-connect><url>"); },
         "Le fichier de param\xC3\xA8tres n'a pas pu \xC3\xAAtre lu : le programme utilise les param\xC3\xA8tres par "
         "d\xC3\xA9"
         "faut. Le fichier illisible a \xC3\xA9t\xC3\xA9 conserv\xC3\xA9 sous :",
         file + ".bad"},
        {"a link to another file",
         [&](const std::string& f) {
             TempHome::writeFile(notes, "my notes");
             ASSERT_EQ(::symlink(notes.c_str(), f.c_str()), 0);
         },
         "Le fichier de param\xC3\xA8tres ne vous appartient pas, ou est un lien vers un fichier qui n'est pas un "
         "fichier de param\xC3\xA8tres. Il n'a pas \xC3\xA9t\xC3\xA9 modifi\xC3\xA9 et le programme utilise les "
         "param\xC3\xA8tres par d\xC3\xA9"
         "faut. Fichier :",
         file},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(file.c_str());
        c.plant(file);
        desktop.messageBoxes().clear();
        open();
        // Said once the dialog is on screen, not while it is shown.
        EXPECT_TRUE(desktop.messageBoxes().calls().empty());
        desktop.pump();
        if (c.french.empty()) {
            EXPECT_TRUE(desktop.messageBoxes().calls().empty());
        } else {
            ASSERT_EQ(desktop.messageBoxes().calls().size(), 1u);
            const FakeMessageBox::Call& box = desktop.messageBoxes().calls()[0];
            EXPECT_EQ(box.text, c.french + "\n" + c.named);
            EXPECT_EQ(box.caption, "Configuration");
            EXPECT_EQ(box.type, MB_ICONWARNING);
            EXPECT_EQ(box.owner, window);
        }
        EXPECT_EQ(text(IDC_ORGANIZATION), c.french.empty() ? "acme" : "");  // else the defaults
        ASSERT_TRUE(window->click(IDCANCEL));
        desktop.messageBoxes().clear();
        dlg->ShowWindow(SW_SHOW);
        desktop.pump();
        EXPECT_TRUE(desktop.messageBoxes().calls().empty());
        dlg.reset();
        ::unlink(notes.c_str());
        ::unlink((file + ".bad").c_str());
    }
}
