#include "app/ui/configurationdlg.h"

#include "app/localization.h"
#include "app/ui/resourceids.h"
#include "app/ui/uiresources.h"

namespace korvelconnect {

using namespace p2ptoolkit::platform;

namespace {

// The labels and the message each shows.
struct Label {
    int id;
    int message;
};
constexpr Label kLabels[ConfigurationDlg::kLabelCount] = {
    {IDC_URL_LABEL, kMessageUrl},
    {IDC_PASSWORD_LABEL, kMessagePassword},
    {IDC_CONFIRM_PASSWORD_LABEL, kMessageConfirmPassword},
    {IDC_ORGANIZATION_LABEL, kMessageOrganization},
    {IDC_LOGIN_LABEL, kMessageLogin},
    {IDC_DOMAIN_LABEL, kMessageDomain},
    {IDC_LANGUAGE_LABEL, kMessageLanguage},
    {IDC_WIN_USERNAME_LABEL, kMessageWindowsUserName},
    {IDC_WIN_USERNAME_HINT, kMessageWindowsUserNameHint},
    {IDC_AUTO_CONNECT_LABEL, kMessageAutoConnect},
    {IDC_RESOURCE_ID_LABEL, kMessageResourceId},
    {IDC_REQUIRED_FIELDS, kMessageRequiredFields},
    {IDC_HIDDEN_MODE_LABEL, kMessageHiddenMode},
};

const char* const kErrorCaption = "Configuration";

// Shows the explanation of a settings file that could not be used at start.
constexpr UINT WM_STARTNOTICE = WM_USER + 2;

}  // namespace

// clang-format off
BEGIN_MESSAGE_MAP(ConfigurationDlg, CDialog)
    ON_BN_CLICKED(IDC_OK, &ConfigurationDlg::OnOK)
    ON_BN_CLICKED(IDCANCEL, &ConfigurationDlg::OnCancel)
    ON_CBN_SELCHANGE(IDC_LANGUAGE, &ConfigurationDlg::OnLanguageChange)
    ON_BN_CLICKED(IDC_WIN_USERNAME, &ConfigurationDlg::OnUseWinUsername)
    ON_BN_CLICKED(IDC_AUTO_CONNECT, &ConfigurationDlg::OnAutoConnect)
    ON_MESSAGE(WM_STARTNOTICE, &ConfigurationDlg::OnStartNotice)
END_MESSAGE_MAP()
// clang-format on

ConfigurationDlg::ConfigurationDlg(const std::string& argFilePath, CWnd* parent)
    : CDialog(IDD_CONFIGURATION, parent), ConnectSettings(argFilePath) {
    registerUiResources();
    m_secureWorkspace = 1;
    m_bannerEn.LoadBitmap(IDB_BANNER_EN);
    m_bannerFr.LoadBitmap(IDB_BANNER_FR);
    fillLanguages();
}

ConfigurationDlg::~ConfigurationDlg() = default;

void ConfigurationDlg::fillLanguages() {
    m_languages[0] = "Français";
    m_languages[1] = "English";
}

void ConfigurationDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_LANGUAGE, m_languageCombo);
    DDX_Control(dx, IDC_BANNER, m_banner);
    for (int i = 0; i < kLabelCount; ++i) {
        DDX_Control(dx, kLabels[i].id, m_labels[i]);
    }
    DDX_Text(dx, IDC_ORGANIZATION, m_organization);
    DDX_Text(dx, IDC_DOMAIN, m_domain);
    DDX_Text(dx, IDC_LOGIN, m_login);
    DDX_Text(dx, IDC_PASSWORD, m_password);
    DDX_Text(dx, IDC_CONFIRM_PASSWORD, m_confirmPassword);
    DDX_Text(dx, IDC_URL, m_url);
    DDX_Check(dx, IDC_WIN_USERNAME, m_useWinUsername);
    DDX_Check(dx, IDC_AUTO_CONNECT, m_autoConnect);
    DDX_Text(dx, IDC_RESOURCE_ID, m_resourceId);
    DDX_Check(dx, IDC_HIDDEN_MODE, m_hiddenMode);
}

BOOL ConfigurationDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_okButton.SubclassDlgItem(IDC_OK, this);
    m_cancelButton.SubclassDlgItem(IDCANCEL, this);

    startUp();
    splitUrl();
    updateLabels();
    fillLanguageBox();

    UpdateData(FALSE);
    updateLanguageBitmaps();
    OnUseWinUsername();
    OnAutoConnect();
    return TRUE;
}

void ConfigurationDlg::updateLabels() {
    for (int i = 0; i < kLabelCount; ++i) {
        m_labels[i].SetWindowText(loadLocalizedString(kLabels[i].message));
    }
}

void ConfigurationDlg::fillLanguageBox() {
    m_languageCombo.ResetContent();
    const int count = static_cast<int>(m_languages.size());
    for (int i = 0; i < count; ++i) {
        m_languageCombo.InsertString(i, m_languages[i]);
    }
    const int32_t flag = getLanguageFlag();
    m_languageCombo.SetCurSel(flag == 0 || flag == 1 ? flag : -1);
}

void ConfigurationDlg::updateLanguageBitmaps() {
    m_okButton.EnableWindow(FALSE);
    m_cancelButton.EnableWindow(FALSE);
    const bool english = getLanguageFlag() != 0;
    m_banner.SetBitmap(english ? m_bannerEn : m_bannerFr);
    m_okButton.LoadBitmaps(english ? IDB_OK_EN : IDB_OK_FR);
    m_cancelButton.LoadBitmaps(english ? IDB_CANCEL_EN : IDB_CANCEL_FR);
    // The pictures' words name the buttons for assistive technologies.
    m_okButton.SetWindowText(loadUiText(UiText::SettingsOk));
    m_cancelButton.SetWindowText(loadUiText(UiText::Cancel));
    m_okButton.EnableWindow(TRUE);
    m_cancelButton.EnableWindow(TRUE);
}

void ConfigurationDlg::OnLanguageChange() {
    setLanguageFlag(m_languageCombo.GetCurSel());
    updateLabels();
    updateLanguageBitmaps();
}

void ConfigurationDlg::OnUseWinUsername() {
    UpdateData(TRUE);
    CWnd* login = GetDlgItem(IDC_LOGIN);
    if (m_useWinUsername == 0) {
        if (login != nullptr) {
            login->EnableWindow(TRUE);
        }
    } else {
        if (login != nullptr) {
            login->EnableWindow(FALSE);
        }
        m_login.clear();
    }
    UpdateData(FALSE);
}

void ConfigurationDlg::OnAutoConnect() {
    UpdateData(TRUE);
    CWnd* hidden = GetDlgItem(IDC_HIDDEN_MODE);
    if (m_autoConnect == 0) {
        m_hiddenMode = 0;
        if (hidden != nullptr) {
            hidden->EnableWindow(FALSE);
        }
    } else if (hidden != nullptr) {
        hidden->EnableWindow(TRUE);
    }
    UpdateData(FALSE);
}

void ConfigurationDlg::showError(int messageIndex) {
    MessageBox(loadLocalizedString(messageIndex), kErrorCaption, MB_ICONERROR);
}

void ConfigurationDlg::OnOK() {
    UpdateData(TRUE);
    if (!isUrlValid()) {
        showError(kMessageUrlInvalid);
        return;
    }
    if (!hasOrganization()) {
        showError(kMessageOrganizationInvalid);
        return;
    }
    if (!m_password.empty() && m_password != m_confirmPassword) {
        showError(kMessagePasswordsDiffer);
        return;
    }
    if (!saveToFile()) {
        // The dialog stays open with what the user typed.
        MessageBox(saveFailureText(), kErrorCaption, MB_ICONERROR);
        return;
    }
    CDialog::OnOK();
}

void ConfigurationDlg::OnCancel() {
    loadFromFile();
    // A refused OK has already split the URL typed: the portal addresses
    // must follow the URL restored, or the next login would go to an
    // address the user cancelled.
    splitUrl();
    UpdateData(FALSE);
    // The file may hold another language than the box was switched to: show
    // the language in effect, so that the box and the labels never disagree
    // with the flag.
    fillLanguageBox();
    updateLabels();
    updateLanguageBitmaps();
    CDialog::OnCancel();
}

BOOL ConfigurationDlg::ShowWindow(int command) {
    const BOOL was = CDialog::ShowWindow(command);
    // Posted, so that the dialog is on screen and whoever showed it is done
    // before the box runs.
    if (command != SW_HIDE && !m_startNoticePosted && startTrouble() != FileTrouble::none) {
        m_startNoticePosted = PostMessage(WM_STARTNOTICE) != FALSE;
    }
    return was;
}

LRESULT ConfigurationDlg::OnStartNotice(WPARAM, LPARAM) {
    if (!IsWindowVisible()) {
        m_startNoticePosted = false;  // said at the next showing
        return 0;
    }
    MessageBox(startTroubleText(), kErrorCaption, MB_ICONWARNING);
    return 0;
}

BOOL ConfigurationDlg::PreTranslateMessage(MSG* msg) {
    if (msg != nullptr && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        OnOK();
        msg->wParam = VK_TAB;
    }
    return CDialog::PreTranslateMessage(msg);
}

std::string ConfigurationDlg::postAuthUrl(const std::string& login, const std::string& password) {
    bool userNameMissing = false;
    std::string request = ConnectSettings::postAuthUrl(login, password, &userNameMissing);
    if (userNameMissing) {
        showError(kMessageNoWindowsUserName);
    }
    return request;
}

}  // namespace korvelconnect
