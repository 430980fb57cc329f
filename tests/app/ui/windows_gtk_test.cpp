// The client's windows on the GTK desktop as a user of assistive technologies
// or of a dark or high-contrast theme meets them, in each interface language.
// Skipped when no display can be opened (the CI runs under xvfb-run).
//
// With P2P_SCREENSHOT_DIR set, the ThemeScreenshots test saves pictures of
// the settings dialog, the About box and the panel under each theme there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/configuration.h"
#include "app/localization.h"
#include "app/ui/about.h"
#include "app/ui/configurationdlg.h"
#include "app/ui/uiresources.h"
#include "app/ui/webnavigatordlg.h"
#include "platform/gtk/gtkdesktop.h"
#include "tests/app/ui/uitest.h"
#include "tests/support/platform/gtktest.h"
#include "tests/support/platform/system/temp_home.h"

using namespace korvelconnect;
using namespace p2ptoolkit::platform;

namespace {

using namespace p2ptoolkit::test;

// Returns the ATK name of the widget's accessible object. A null name becomes the empty string, so
// callers can compare it with std::string and test it with empty().
std::string accessibleName(GtkWidget* widget) {
    const char* name = atk_object_get_name(gtk_widget_get_accessible(widget));
    return name != nullptr ? name : "";
}

// Whether `widget`'s accessible object is labelled by `label`'s.
bool labelledBy(GtkWidget* widget, GtkWidget* label) {
    // The relation set comes back referenced and is released at the end, whether or not a match
    // was found.
    AtkRelationSet* relations = atk_object_ref_relation_set(gtk_widget_get_accessible(widget));
    bool found = false;
    // Only the LABELLED_BY relation is searched. A widget without one yields false.
    if (AtkRelation* relation = atk_relation_set_get_relation_by_type(relations, ATK_RELATION_LABELLED_BY)) {
        GPtrArray* targets = atk_relation_get_target(relation);
        for (guint i = 0; i < targets->len; ++i) {
            // Compares each target by pointer with the label's accessible object. Once a target
            // matches, found stays true.
            found = found || g_ptr_array_index(targets, i) == gtk_widget_get_accessible(label);
        }
    }
    g_object_unref(relations);
    return found;
}

// A control's widget; a centred picture's image rather than the box around it.
GtkWidget* inner(GtkWidget* widget) {
    // A box that has a centre widget is replaced by that widget. Any other widget, and a box with
    // no centre, is returned unchanged.
    GtkWidget* centre = GTK_IS_BOX(widget) ? gtk_box_get_center_widget(GTK_BOX(widget)) : nullptr;
    return centre != nullptr ? centre : widget;
}

// The widgets of all a window's controls, those the code never addresses
// (IDC_STATIC) included.
std::vector<GtkWidget*> childrenOf(CWnd& wnd) {
    std::vector<GtkWidget*> list;
    // The controls are the children of the window's fixed container. The returned list belongs to
    // the caller, so only the list is freed below, not the widgets in it.
    GList* children = gtk_container_get_children(GTK_CONTAINER(gtkWindowOf(wnd).fixed()));
    for (GList* c = children; c != nullptr; c = c->next) {
        list.push_back(inner(GTK_WIDGET(c->data)));
    }
    g_list_free(children);
    return list;
}

// Each test starts with a fresh temporary home, no configuration instance and language flag 0.
// Teardown puts the same state back, so language and settings chosen in one test never reach the
// next.
class WindowsGtkTest : public p2ptoolkit::test::GtkDesktopTest {
protected:
    void setUpOnDesktop() override {
        home = std::make_unique<p2ptoolkit::test::TempHome>();
        Configuration::destroy();
        setLanguageFlag(0);
    }
    void tearDownOnDesktop() override {
        // Lets queued desktop events run before the configuration and home they might touch are
        // torn down.
        runUntil([] { return false; }, 0);
        Configuration::destroy();
        setLanguageFlag(0);
        home.reset();
    }

    // Reset last in teardown, after the configuration is gone.
    std::unique_ptr<p2ptoolkit::test::TempHome> home;
};

// The settings dialog's labels and the fields they name.
struct LabelledField {
    int label;
    int field;
};
// The first test checks every pair here in both languages. A new labelled field in the settings
// dialog needs its pair added to this table to be covered.
constexpr LabelledField kSettingsFields[] = {
    {IDC_URL_LABEL, IDC_URL},
    {IDC_ORGANIZATION_LABEL, IDC_ORGANIZATION},
    {IDC_DOMAIN_LABEL, IDC_DOMAIN},
    {IDC_LOGIN_LABEL, IDC_LOGIN},
    {IDC_WIN_USERNAME_LABEL, IDC_WIN_USERNAME},
    {IDC_PASSWORD_LABEL, IDC_PASSWORD},
    {IDC_CONFIRM_PASSWORD_LABEL, IDC_CONFIRM_PASSWORD},
    {IDC_RESOURCE_ID_LABEL, IDC_RESOURCE_ID},
    {IDC_LANGUAGE_LABEL, IDC_LANGUAGE},
    {IDC_AUTO_CONNECT_LABEL, IDC_AUTO_CONNECT},
    {IDC_HIDDEN_MODE_LABEL, IDC_HIDDEN_MODE},
};

TEST_F(WindowsGtkTest, SettingsFieldsAreNamedByTheirLabelsAndButtonsByTheirWordsInEachLanguage) {
    ConfigurationDlg dlg("");
    ASSERT_TRUE(dlg.Create(IDD_CONFIGURATION));
    GtkDialogWindow& window = gtkWindowOf(dlg);
    struct Language {
        int index;  // in the language box
        const char* ok;
        const char* cancel;
        const char* login;
    };
    // Index 1 is tried first. The fixture starts at flag 0, so both choices are a real change and
    // the dialog has to relabel twice.
    const Language languages[] = {{1, "OK", "Cancel", "Login"}, {0, "Valider", "Annuler", "Identifiant"}};
    for (const Language& language : languages) {
        SCOPED_TRACE(language.ok);
        // Chosen as the user does; the dialog relabels itself.
        gtk_combo_box_set_active(GTK_COMBO_BOX(window.controlWidget(IDC_LANGUAGE)), language.index);
        // The combo index and the language flag are the same number, which this assert requires.
        ASSERT_EQ(getLanguageFlag(), language.index);
        for (const LabelledField& f : kSettingsFields) {
            GtkWidget* field = window.controlWidget(f.field);
            GtkWidget* label = window.controlWidget(f.label);
            // Checks three links for each pair: the label has text, the field's accessible name
            // equals that text, and the field is tied to the label both by an ATK relation and as
            // the label's mnemonic widget.
            const std::string text = window.controlText(f.label);
            EXPECT_FALSE(text.empty()) << f.label;
            EXPECT_EQ(accessibleName(field), text) << f.field;
            EXPECT_TRUE(labelledBy(field, label)) << f.field << " is not tied to label " << f.label;
            EXPECT_EQ(gtk_label_get_mnemonic_widget(GTK_LABEL(label)), field) << f.label;
        }
        EXPECT_EQ(accessibleName(window.controlWidget(IDC_LOGIN)), language.login);
        EXPECT_EQ(accessibleName(window.controlWidget(IDC_OK)), language.ok);
        EXPECT_EQ(accessibleName(window.controlWidget(IDCANCEL)), language.cancel);
        // The banner's name is the same in every language.
        EXPECT_EQ(accessibleName(window.controlWidget(IDC_BANNER)), "Korvel Connect");
    }
    // A label that names no field stays alone.
    EXPECT_EQ(gtk_label_get_mnemonic_widget(GTK_LABEL(window.controlWidget(IDC_REQUIRED_FIELDS))), nullptr);
}

TEST_F(WindowsGtkTest, PanelAndAboutNameTheirButtonsAndPictures) {
    // The flag is set before any window is built, so each round checks the texts chosen when the
    // windows are created.
    for (int32_t flag : {0, 1}) {
        SCOPED_TRACE(flag);
        setLanguageFlag(flag);
        ConfigurationDlg settings("");
        p2ptoolkit::test::ButtonRecorder buttons;
        // The panel takes the settings dialog and a button recorder, and both live until the end
        // of the round.
        WebNavigatorDlg panel(&settings, &buttons);
        ASSERT_TRUE(panel.Create(IDD_KORVELCONNECT));
        GtkDialogWindow& window = gtkWindowOf(panel);
        EXPECT_EQ(accessibleName(window.controlWidget(IDC_LAUNCH)), flag == 0 ? "Lancer" : "Launch");
        EXPECT_EQ(accessibleName(window.controlWidget(IDC_HIDE)), flag == 0 ? "Masquer" : "Hide");
        for (int picture : {IDC_LOWER_PICTURE, IDC_UPPER_PICTURE}) {
            // inner() unwraps the box around a centred picture, so the name is read from the image
            // itself.
            EXPECT_EQ(accessibleName(inner(window.controlWidget(picture))), "Korvel Connect") << picture;
        }
        // The header's tiles are decoration.
        for (GtkWidget* widget : childrenOf(panel)) {
            // Images without a name must have the filler role. Named images are skipped by this
            // check.
            if (GTK_IS_IMAGE(widget) && accessibleName(widget).empty()) {
                EXPECT_EQ(atk_object_get_role(gtk_widget_get_accessible(widget)), ATK_ROLE_FILLER);
            }
        }

        About about;
        ASSERT_TRUE(about.Create(IDD_ABOUT));
        EXPECT_EQ(accessibleName(gtkWindowOf(about).controlWidget(IDOK)), "OK");
        int namedPictures = 0;
        for (GtkWidget* widget : childrenOf(about)) {
            // Exactly one image on the About box carries the product name.
            namedPictures += GTK_IS_IMAGE(widget) && accessibleName(widget) == "Korvel Connect" ? 1 : 0;
        }
        EXPECT_EQ(namedPictures, 1);
        // The About text is three lines, and only the last one depends on the language.
        EXPECT_EQ(about.GetDlgItemText(IDC_ABOUT_TEXT),
                  "Korvel Connect\nversion 8.0.0.1\n" +
                      std::string(flag == 0 ? "Client du portail d'accès distant" : "Remote access portal client"));
        // Each round's About box is destroyed before the next one is built.
        about.DestroyWindow();
    }
}

TEST_F(WindowsGtkTest, MessageBoxButtonsSpeakTheInterfaceLanguage) {
    registerUiResources();  // hands the layer its texts
    // Fields: clicked is the response the poll sends, labels lists the buttons in the order they
    // sit in their row, and answer is what show() must return.
    struct Case {
        int32_t flag;
        UINT type;
        GtkResponseType clicked;
        std::vector<std::string> labels;  // in the box's order
        int answer;
    };
    const Case cases[] = {
        {0, MB_OKCANCEL, GTK_RESPONSE_CANCEL, {"Annuler", "OK"}, IDCANCEL},
        {1, MB_OKCANCEL, GTK_RESPONSE_OK, {"Cancel", "OK"}, IDOK},
        {0, MB_YESNO, GTK_RESPONSE_YES, {"Non", "Oui"}, IDYES},
        {1, MB_YESNO, GTK_RESPONSE_NO, {"No", "Yes"}, IDNO},
        {0, MB_OK | MB_ICONERROR, GTK_RESPONSE_OK, {"OK"}, IDOK},
    };
    for (const Case& c : cases) {
        setLanguageFlag(c.flag);
        // seen lives in this frame and goes to the timeout as its data. The source is removed
        // right after show() returns, before seen goes out of scope.
        struct Seen {
            GtkResponseType clicked;
            std::vector<std::string> labels;
        } seen{c.clicked, {}};
        // The box runs its own loop: it is read and answered from there.
        const guint poll = g_timeout_add(
            20,
            [](gpointer data) -> gboolean {
                // Every 20 ms, looks for a mapped message dialog among the toplevels. If there are
                // several, the last one in the list wins.
                auto* s = static_cast<Seen*>(data);
                GList* windows = gtk_window_list_toplevels();
                GtkWidget* box = nullptr;
                for (GList* w = windows; w != nullptr; w = w->next) {
                    if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data))) {
                        box = GTK_WIDGET(w->data);
                    }
                }
                g_list_free(windows);
                // Keeps polling until the box is on screen.
                if (box == nullptr) {
                    return G_SOURCE_CONTINUE;
                }
                // The row of buttons holds the one to click.
                GtkWidget* target = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), s->clicked);
                // Labels are gathered only on the first visit that finds the button, so a later
                // tick cannot append them twice.
                if (target != nullptr && s->labels.empty()) {
                    GList* buttons = gtk_container_get_children(GTK_CONTAINER(gtk_widget_get_parent(target)));
                    for (GList* b = buttons; b != nullptr; b = b->next) {
                        if (GTK_IS_BUTTON(b->data)) {
                            s->labels.push_back(gtk_button_get_label(GTK_BUTTON(b->data)));
                        }
                    }
                    g_list_free(buttons);
                }
                // Answering ends the box's own loop, so show() returns. The source stays scheduled
                // until g_source_remove below.
                gtk_dialog_response(GTK_DIALOG(box), s->clicked);
                return G_SOURCE_CONTINUE;
            },
            &seen);
        // Blocks inside the box's loop. The timeout that runs in that loop is what answers it.
        const int answer = desktop().messageBox().show(nullptr, "text", "Configuration", c.type);
        g_source_remove(poll);
        EXPECT_EQ(seen.labels, c.labels) << "flag " << c.flag << " type " << c.type;
        EXPECT_EQ(answer, c.answer) << "flag " << c.flag << " type " << c.type;
    }
}

// ---- themes ----

struct Theme {
    const char* name;
    bool dark;
    const char* file;  // of its screenshots
};
// The first two entries share a theme name and differ only in the dark preference. The file part
// keeps their screenshot names apart.
constexpr Theme kThemes[] = {
    {"Adwaita", false, "adwaita"},
    {"Adwaita", true, "adwaita-dark"},
    {"HighContrast", false, "highcontrast"},
};

void useTheme(const Theme& theme) {
    // Sets the theme name and the dark preference together on the default settings, then lets the
    // loop apply them before any window is built.
    g_object_set(gtk_settings_get_default(), "gtk-theme-name", theme.name, "gtk-application-prefer-dark-theme",
                 theme.dark ? TRUE : FALSE, nullptr);
    runUntil([] { return false; }, 0);
}

// Linearises each channel: small values are divided by 12.92, the rest go through the 2.4-power
// curve. The results are then weighted, green most. Example: a channel of 0.5 becomes about 0.214.
// White gives 1 and black gives 0.
double luminance(const GdkRGBA& c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.red) + 0.7152 * channel(c.green) + 0.0722 * channel(c.blue);
}

// The contrast ratio of two opaque colours (1 to 21).
double contrast(const GdkRGBA& a, const GdkRGBA& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // Puts the brighter colour over the darker, each plus 0.05, so the order of the arguments does
    // not matter. Black on white gives 1.05/0.05 = 21, and equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

GdkRGBA colourOf(GtkWidget* widget) {
    GtkStyleContext* style = gtk_widget_get_style_context(widget);
    GdkRGBA colour;
    // Reads the colour for the widget's current state flags, so a disabled or focused widget is
    // measured as it is drawn.
    gtk_style_context_get_color(style, gtk_style_context_get_state(style), &colour);
    return colour;
}

GdkRGBA backgroundOf(GtkWidget* widget) {
    GtkStyleContext* style = gtk_widget_get_style_context(widget);
    GdkRGBA* colour = nullptr;
    // The background colour comes back as a newly allocated GdkRGBA. It is copied out before being
    // freed.
    gtk_style_context_get(style, gtk_style_context_get_state(style), GTK_STYLE_PROPERTY_BACKGROUND_COLOR, &colour,
                          nullptr);
    GdkRGBA result = *colour;
    gdk_rgba_free(colour);
    return result;
}

// Every label of the window against the window's background, and every
// field against its own.
void expectReadable(CWnd& wnd, const char* what) {
    // Labels are measured against the window's background and entries against their own. Widgets
    // of any other kind are not checked.
    GtkWidget* window = GTK_WIDGET(gtkWindowOf(wnd).gtkWindow());
    const GdkRGBA background = backgroundOf(window);
    for (GtkWidget* widget : childrenOf(wnd)) {
        if (GTK_IS_LABEL(widget)) {
            // 4.5 is the usual minimum contrast ratio for normal-sized text.
            EXPECT_GE(contrast(colourOf(widget), background), 4.5)
                << what << ": label \"" << gtk_label_get_text(GTK_LABEL(widget)) << "\"";
        } else if (GTK_IS_ENTRY(widget)) {
            EXPECT_GE(contrast(colourOf(widget), backgroundOf(widget)), 4.5) << what << ": a field";
        }
    }
}

// Saves the theme name and dark preference in setup and writes them back in teardown, so switching
// themes in a test leaves the process's GTK settings as they were found.
class ThemeTest : public WindowsGtkTest {
protected:
    void setUpOnDesktop() override {
        WindowsGtkTest::setUpOnDesktop();
        // With GTK_THEME set, switching through the settings is not what gets drawn. The skip
        // happens before m_theme is filled, so teardown restores nothing.
        if (std::getenv("GTK_THEME") != nullptr) {
            GTEST_SKIP() << "GTK_THEME fixes the theme";
        }
        // g_object_get hands over a newly allocated string for m_theme, which TearDown frees.
        g_object_get(gtk_settings_get_default(), "gtk-theme-name", &m_theme, "gtk-application-prefer-dark-theme",
                     &m_dark, nullptr);
    }
    void TearDown() override {
        if (m_theme != nullptr) {  // also when the test skipped itself
            g_object_set(gtk_settings_get_default(), "gtk-theme-name", m_theme, "gtk-application-prefer-dark-theme",
                         m_dark, nullptr);
            g_free(m_theme);
            m_theme = nullptr;
        }
        // The theme is restored first, so the base teardown runs under the theme the test found.
        WindowsGtkTest::TearDown();
    }

private:
    gchar* m_theme = nullptr;
    gboolean m_dark = FALSE;
};

TEST_F(ThemeTest, TextsReadOnTheirBackgroundsUnderLightDarkAndHighContrastThemes) {
    // Every window is rebuilt under each theme. The About box is destroyed each round, and the
    // settings dialog goes with its scope.
    for (const Theme& theme : kThemes) {
        SCOPED_TRACE(theme.file);
        useTheme(theme);
        ConfigurationDlg settings("");
        ASSERT_TRUE(settings.Create(IDD_CONFIGURATION));
        expectReadable(settings, "settings");
        About about;
        ASSERT_TRUE(about.Create(IDD_ABOUT));
        expectReadable(about, "about");
        about.DestroyWindow();
    }
}

TEST_F(ThemeTest, ThemeScreenshots) {
    const char* folder = std::getenv("P2P_SCREENSHOT_DIR");
    if (folder == nullptr || *folder == '\0') {
        GTEST_SKIP() << "P2P_SCREENSHOT_DIR not set";
    }
    // Builds the path as folder/name.png, for example theme-about-adwaita-dark.png.
    const auto snapshot = [&](CWnd& wnd, const std::string& name) {
        saveScreenshot(wnd, std::string(folder) + "/" + name + ".png");
    };
    // Gives the settings fields text, so the pictures show filled entries.
    Configuration::instance().setUrl("https://gw.example.com");
    Configuration::instance().setOrganization("acme");
    Configuration::instance().setLogin("alice");
    for (const Theme& theme : kThemes) {
        useTheme(theme);
        ConfigurationDlg settings("");
        ASSERT_TRUE(settings.Create(IDD_CONFIGURATION));
        settings.CenterWindow();
        settings.ShowWindow(SW_SHOW);
        snapshot(settings, std::string("theme-settings-") + theme.file);
        // The settings dialog is hidden but kept alive, because the panel built below takes it.
        settings.ShowWindow(SW_HIDE);

        About about;
        ASSERT_TRUE(about.Create(IDD_ABOUT));
        about.CenterWindow();
        about.ShowWindow(SW_SHOW);
        snapshot(about, std::string("theme-about-") + theme.file);
        about.DestroyWindow();

        p2ptoolkit::test::ButtonRecorder buttons;
        // The panel is built with this round's settings dialog and recorder.
        WebNavigatorDlg panel(&settings, &buttons);
        ASSERT_TRUE(panel.Create(IDD_KORVELCONNECT));
        panel.CenterWindow();
        panel.ShowWindow(SW_SHOW);
        snapshot(panel, std::string("theme-panel-") + theme.file);
    }
}

}  // namespace
