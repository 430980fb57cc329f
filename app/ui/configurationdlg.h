// ConfigurationDlg: the settings dialog. It holds the effective connection
// settings of the program (ConnectSettings, whose fields its controls
// exchange) and shows them for editing, in French or English: validation on
// OK (URL, organisation, password confirmation, each refused with an error
// box, then the save, whose failure is shown the same way), Cancel back to
// the file's values, the check-box rules, and the language box that
// relabels the dialog at once. When the settings file could not be used at
// start, the first showing of the dialog says so in a message box.
//
// The main dialog creates it once at start-up and gives it its window,
// hidden: Create(IDD_CONFIGURATION, mainDialog). Its OnInitDialog loads the
// settings (file, else registry import, then the command-line overrides).
// The main dialog shows it (CenterWindow, ShowWindow(SW_SHOW)) when the
// settings are incomplete, from the tray menu and on the control request;
// OK and Cancel hide it again. Everything runs on the user-interface thread.
#pragma once

#include <map>
#include <string>

#include "app/connectsettings.h"
#include "app/ui/transparentstatic.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/resources.h"

namespace korvelconnect {

class ConfigurationDlg : public p2ptoolkit::platform::CDialog, public ConnectSettings {
public:
    // `argFilePath`: the "--file=" value (may be empty). The fields are
    // seeded from Configuration.
    explicit ConfigurationDlg(const std::string& argFilePath, p2ptoolkit::platform::CWnd* parent = nullptr);
    ~ConfigurationDlg() override;

    p2ptoolkit::platform::BOOL OnInitDialog() override;
    // Enter validates as the OK button does, then moves the focus on (it
    // never presses a default button); Escape cancels.
    p2ptoolkit::platform::BOOL PreTranslateMessage(p2ptoolkit::platform::MSG* msg) override;
    // Showing the dialog for the first time after a start on defaults posts
    // the explanation (ConnectSettings::startTroubleText), shown once.
    p2ptoolkit::platform::BOOL ShowWindow(int command) override;

    // The login request for the browser panel (see ConnectSettings). When
    // the Windows user name is asked for and cannot be read, an error box
    // says so (message 31) and the request goes out with an empty login.
    std::string postAuthUrl(const std::string& login, const std::string& password);

    // The labels that show a message of the current language.
    static constexpr int kLabelCount = 13;

protected:
    void DoDataExchange(p2ptoolkit::platform::CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override;

    void OnLanguageChange();
    void OnUseWinUsername();
    void OnAutoConnect();

    // The banner and both button pictures of the current language.
    void updateLanguageBitmaps();
    // The label texts of the current language.
    void updateLabels();
    // The language box's entries, and its selection from the language flag.
    void fillLanguageBox();
    void fillLanguages();

    DECLARE_MESSAGE_MAP()

private:
    void showError(int messageIndex);
    p2ptoolkit::platform::LRESULT OnStartNotice(p2ptoolkit::platform::WPARAM, p2ptoolkit::platform::LPARAM);

    p2ptoolkit::platform::CComboBox m_languageCombo;
    p2ptoolkit::platform::CStatic m_banner;
    CTransparentStatic m_labels[kLabelCount];
    p2ptoolkit::platform::CBitmap m_bannerEn;
    p2ptoolkit::platform::CBitmap m_bannerFr;
    p2ptoolkit::platform::CBitmapButton m_okButton;
    p2ptoolkit::platform::CBitmapButton m_cancelButton;
    std::map<int, std::string> m_languages;
    bool m_startNoticePosted = false;
};

}  // namespace korvelconnect
