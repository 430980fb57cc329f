// The browser's downloads under a display, against the tests' HTTP server:
// a file the browser does not show is written only where the user chose,
// whole or not at all, and the user hears how it went. The user is played
// by dialogs of the test's own. Skipped when no display can be opened.
#include "platform/gtk/browser/gtkdownloads.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>

#include "platform/dialog.h"
#include "platform/gtk/browser/downloaddialogs.h"
#include "platform/gtk/browser/gtkdownloaddialogs.h"
#include "platform/layertexts.h"
#include "platform/webbrowser2.h"
#include "tests/support/platform/gtktest.h"
#include "tests/support/platform/system/temp_home.h"
#include "tests/support/platform/testdialogs.h"
#include "tests/support/testhttpserver.h"
#include "tests/support/toolkit/libs/base/logcapture.h"
#include "tests/support/toolkit/libs/base/temp_dir.h"

using namespace p2ptoolkit::platform;
using namespace p2ptoolkit::test;

namespace {

// The names in `folder`, hidden ones included.
std::set<std::string> entriesOf(const std::string& folder) {
    // A folder that cannot be opened reads as empty. "." and ".." are skipped, so an untouched
    // folder compares equal to an empty set of new names.
    std::set<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str()); dir != nullptr) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.insert(name);
            }
        }
        ::closedir(dir);
    }
    return names;
}

// Bytes of every value, in no simple order.
std::string variedBytes(size_t size) {
    // A fixed seed makes the payload the same on every run, so a failed byte comparison can be
    // repeated. Masking with 0xFF keeps one byte of each draw.
    std::mt19937 random(20240521);
    std::string bytes(size, '\0');
    for (char& b : bytes) {
        b = static_cast<char>(random() & 0xFFu);
    }
    return bytes;
}

// The user: answers each question (later, as a dialog would) with a file of
// the offered name in `saveInto`, or declines when it is empty.
class ScriptedUser : public IDownloadDialogs {
public:
    // One record per call of askWhereToSave, so tests can count questions and read the folder and
    // name each one offered.
    struct Question {
        std::string folder;
        std::string name;
    };
    std::string saveInto;
    std::vector<Question> questions;
    std::vector<DownloadOutcome> outcomes;

    void askWhereToSave(GtkWindow*, const std::string& folder, const std::string& name, Answer answer) override {
        questions.push_back({folder, name});
        std::optional<std::string> path;
        // An empty saveInto stands for declining: the answer then carries no path.
        if (!saveInto.empty()) {
            path = saveInto + "/" + name;
        }
        // The answer and path live on the heap until the idle callback runs. The destroy notify
        // given to g_idle_add_full frees them once the source is removed, so the callback itself
        // does not delete them.
        auto* pending = new std::pair<Answer, std::optional<std::string>>(std::move(answer), path);
        using Pending = std::pair<Answer, std::optional<std::string>>;
        // Answering from an idle source rather than inside this call hands control back to the
        // browser first. As with a real dialog, the answer never arrives before askWhereToSave
        // returns.
        g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            [](gpointer data) -> gboolean {
                auto* p = static_cast<Pending*>(data);
                p->first(p->second);
                return G_SOURCE_REMOVE;
            },
            pending, [](gpointer data) { delete static_cast<Pending*>(data); });
    }
    // Outcomes are only recorded; a test clears them between cases.
    void tellOutcome(GtkWindow*, const DownloadOutcome& outcome) override { outcomes.push_back(outcome); }
};

// Follows the downloads of a web context: how many began and how many ended
// (whatever handles them).
class DownloadWatch {
public:
    explicit DownloadWatch(WebKitWebContext* context) : m_context(context) {
        // Connected with this as data, so the destructor can drop exactly its own handlers.
        g_signal_connect(context, "download-started", G_CALLBACK(&DownloadWatch::onStarted), this);
    }
    ~DownloadWatch() {
        g_signal_handlers_disconnect_by_data(m_context, this);
        // Each download was referenced when it started. Disconnecting and unreferencing here
        // leaves no handler pointing at a destroyed watch.
        for (WebKitDownload* download : m_downloads) {
            g_signal_handlers_disconnect_by_data(download, this);
            g_object_unref(download);
        }
    }
    DownloadWatch(const DownloadWatch&) = delete;
    DownloadWatch& operator=(const DownloadWatch&) = delete;

    // started counts every download seen, one entry each; ended counts "finished" signals, so
    // ended == started means none is still running.
    int started() const { return static_cast<int>(m_downloads.size()); }
    int ended() const { return m_ended; }

private:
    static void onStarted(WebKitWebContext*, WebKitDownload* download, gpointer data) {
        auto* self = static_cast<DownloadWatch*>(data);
        // The reference keeps the download valid for the disconnect in the destructor. The
        // "finished" handler is a captureless lambda turned into a function pointer by unary +.
        self->m_downloads.push_back(WEBKIT_DOWNLOAD(g_object_ref(download)));
        g_signal_connect(
            download, "finished",
            G_CALLBACK(+[](WebKitDownload*, gpointer watch) { ++static_cast<DownloadWatch*>(watch)->m_ended; }), self);
    }

    WebKitWebContext* m_context;
    std::vector<WebKitDownload*> m_downloads;
    int m_ended = 0;
};

// Records each completed document's URL, so a test can wait for one particular page to finish
// loading.
class DownloadPanel : public CDialog, public DWebBrowserEvents2 {
public:
    std::vector<std::string> documents;
    void OnDocumentComplete(CWebBrowser2*, const std::string& url) override { documents.push_back(url); }
};

// It contains a space, and the questions expect it back unchanged.
const std::string kPayloadName = "quarterly report.bin";

class DownloadTest : public GtkDesktopTest {
protected:
    void setUpOnDesktop() override {
        // Order matters: the panel must exist and be shown before the browser is created inside
        // it, and the web view must exist before the watch can attach to its context.
        registerTestResources();
        ASSERT_TRUE(panel.Create(kPanelDialog));
        panel.ShowWindow(SW_SHOW);
        browser = std::make_unique<CWebBrowser2>();
        ASSERT_TRUE(browser->Create("", 0, RECT{0, 20, 336, 484}, &panel, 1024));
        view = webViewOf(panel);
        ASSERT_NE(view, nullptr);
        watch = std::make_unique<DownloadWatch>(webkit_web_view_get_context(view));
        // From here on, every question the browser asks goes to the scripted user.
        setDownloadDialogs(user);
        // Where a browser saves what it was not asked to: the tests' own home.
        homeFolder = g_get_home_dir();
        const char* data = g_getenv("XDG_DATA_HOME");
        ASSERT_NE(data, nullptr);
        // GLib keeps the home folder it first read, so a mismatch means an unasked save would land
        // outside the temporary home.
        ASSERT_EQ(homeFolder, std::string(data) + "/home") << "GLib read the home folder before the tests set it";
        const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
        // With no download folder configured, the home folder is where an unasked save would land.
        defaultFolder = downloads != nullptr ? downloads : homeFolder;
        // Snapshot of that folder, so writtenUnasked reports only names added during the test.
        before = entriesOf(defaultFolder);
    }
    void tearDownOnDesktop() override {
        // The dialogs are unset first, so nothing asks the scripted user while the rest goes. The
        // watch drops its handlers and references before the browser is destroyed.
        setDownloadDialogs(nullptr);
        watch.reset();
        browser.reset();
        // A condition that never holds, with a limit of zero, only gives pending main-loop work a
        // turn before the next test.
        runUntil([] { return false; }, 0);
    }

    // Offers the file as `offer` does and waits until the user was asked
    // or, failing that, the browser is done with it on its own.
    bool offer(const std::function<void()>& how) {
        // Counts taken before the offer, so the wait looks only for a new question or a new end.
        // It returns false if neither happens within the limit of 60.
        const size_t asked = user->questions.size();
        const int ended = watch->ended();
        how();
        return runUntil([&] { return user->questions.size() > asked || watch->ended() > ended; }, 60);
    }

    // What appeared in the folder where a browser saves by itself.
    std::set<std::string> writtenUnasked() const {
        // Set difference: names present now minus those in before.
        std::set<std::string> now = entriesOf(defaultFolder);
        for (const std::string& name : before) {
            now.erase(name);
        }
        return now;
    }

    DownloadPanel panel;
    std::unique_ptr<CWebBrowser2> browser;
    WebKitWebView* view = nullptr;
    std::shared_ptr<ScriptedUser> user = std::make_shared<ScriptedUser>();
    std::unique_ptr<DownloadWatch> watch;
    std::string homeFolder;
    std::string defaultFolder;
    std::set<std::string> before;
};

// A server of a page that offers one file in several ways, that file (the
// payload) and, at /cut, the payload cut short.
class OfferingServer {
public:
    explicit OfferingServer(std::string payload) : m_payload(std::move(payload)) {}
    std::string url(const std::string& path) const { return m_server.url(path); }
    const std::string& payload() const { return m_payload; }

private:
    HttpResponse answer(const HttpRequest& request) const {
        HttpResponse r;
        // The attachment header suggests kPayloadName, so /attachment and /cut offer the same
        // name.
        const std::string disposition = "Content-Disposition: attachment; filename=\"" + kPayloadName + "\"";
        if (request.target == "/page") {
            // The link's download attribute makes its click a download, even though /plain serves
            // text/plain, a type the browser otherwise shows.
            r.body = "<html><body><a id='file' download='" + kPayloadName + "' href='/plain'>report</a></body></html>";
        } else if (request.target == "/attachment" || request.target == "/cut") {
            r.contentType = "text/plain";  // a type the browser shows, but for the attachment
            r.extraHeaders = {disposition};
            r.body = m_payload;
            if (request.target == "/cut") {
                // Announces 100000 bytes more than the body holds, so the transfer ends before its
                // stated length and must count as broken.
                r.contentLength = m_payload.size() + 100000;
            }
        } else if (request.target == "/plain" || request.target == "/quarterly%20report.bin") {
            // A type the browser cannot show makes it offer the file. The questions expect the
            // name from the path's last part, with %20 as the space.
            r.contentType = request.target == "/plain" ? "text/plain" : "application/x-korvel-archive";
            r.body = m_payload;
        } else if (request.target == "/hostile") {
            r.contentType = "application/octet-stream";
            // A suggested name that climbs out of the folder; the offered name must come down to
            // "profile".
            r.extraHeaders = {"Content-Disposition: attachment; filename=\"../../.profile\""};
            r.body = m_payload;
        } else {
            r.status = 404;
        }
        return r;
    }

    std::string m_payload;
    // Declared after m_payload, so the server is built after the payload and destroyed before it.
    // Its handler never reads a destroyed payload.
    TestHttpServer m_server{[this](const HttpRequest& request) { return answer(request); }};
};

}  // namespace

TEST(DownloadFileName, KeepsTheLastPartOfWhatTheServerSuggestsAndNothingThatLeavesTheFolder) {
    // 300 'a' plus ".tar.gz" is 307 bytes; the expected 252 'a' plus ".gz" is exactly 255, keeping
    // only the last extension. 254 'c' plus two two-byte characters is 258; even one character
    // would make 256, so both go rather than half of one.
    const std::string longStem(300, 'a');
    struct Case {
        // Rows show the rules: only the part after the last '/' or '\' is kept; leading dots and
        // surrounding spaces are dropped; control characters, the two-byte C1 one too, are
        // removed; an invalid byte becomes U+FFFD; a name left empty becomes "download".
        std::string suggested;
        std::string name;
    } cases[] = {
        {"report.pdf", "report.pdf"},
        {"quarterly report (2).pdf", "quarterly report (2).pdf"},
        {"r\xC3\xA9sum\xC3\xA9.txt", "r\xC3\xA9sum\xC3\xA9.txt"},
        {"../../etc/passwd", "passwd"},
        {"/etc/passwd", "passwd"},
        {"..\\..\\boot.ini", "boot.ini"},
        {"folder/", "download"},
        {"..", "download"},
        {". .", "download"},
        {"", "download"},
        {".bashrc", "bashrc"},
        {"  spaced.txt  ", "spaced.txt"},
        {"line\nbreak\r\t.txt", "linebreak.txt"},
        {"c1\xC2\x85"
         "control.txt",
         "c1control.txt"},
        {"bad\xFF"
         "byte.txt",
         "bad\xEF\xBF\xBD"
         "byte.txt"},  // the replacement character
        {longStem + ".tar.gz", std::string(252, 'a') + ".gz"},
        {std::string(254, 'c') + "\xC3\xA9\xC3\xA9", std::string(254, 'c')},  // never half a character
    };
    for (const Case& c : cases) {
        const std::string name = downloadFileName(c.suggested);
        EXPECT_EQ(name, c.name) << c.suggested;
        // Whatever the input, the name fits 255 bytes and is valid UTF-8.
        EXPECT_LE(name.size(), 255u) << c.suggested;
        EXPECT_TRUE(g_utf8_validate(name.c_str(), -1, nullptr)) << c.suggested;
    }
}

TEST_F(DownloadTest, NothingIsWrittenBeforeTheUserChoosesAndDecliningLeavesNothing) {
    // The user declines each time (saveInto is empty), so no question may lead to a written file.
    OfferingServer server(variedBytes(64 * 1024));
    LogCapture log;
    // Four ways a file reaches the browser: an attachment header, a type it cannot show, a link
    // with a download attribute, and a name with path parts.
    enum class Offer { Attachment, UnknownType, DownloadLink, HostileName };
    struct Case {
        Offer offer;
        std::string name;  // as the user is offered it
    } cases[] = {
        {Offer::Attachment, kPayloadName},
        {Offer::UnknownType, kPayloadName},
        {Offer::DownloadLink, kPayloadName},
        {Offer::HostileName, "profile"},
    };
    for (const Case& c : cases) {
        const auto how = [&] {
            switch (c.offer) {
                case Offer::Attachment:
                    browser->Navigate2(server.url("/attachment"));
                    break;
                case Offer::UnknownType:
                    browser->Navigate2(server.url("/quarterly%20report.bin"));
                    break;
                case Offer::DownloadLink:
                    // A page's script clicks it: no user in sight. The click
                    // waits for the page itself, not a late event of the load
                    // before it.
                    browser->Navigate2(server.url("/page"));
                    // Waits for the completed document of /page itself. An earlier load's late
                    // event would otherwise let the click run on the wrong page.
                    ASSERT_TRUE(runUntil(
                        [&] {
                            return std::find(panel.documents.begin(), panel.documents.end(), server.url("/page")) !=
                                   panel.documents.end();
                        },
                        60));
                    // The script reports whether it found the link, so a missing link fails here
                    // instead of as a timeout later.
                    ASSERT_EQ(evaluate(view,
                                       "(function() { const a = document.getElementById('file');"
                                       " if (!a) return 'no link'; a.click(); return 'clicked'; })()"),
                              "clicked");
                    break;
                case Offer::HostileName:
                    browser->Navigate2(server.url("/hostile"));
                    break;
            }
        };
        const size_t asked = user->questions.size();
        // offer returns once the user was asked or a download ended. The next wait lets every
        // started download finish, so the folder check cannot miss a late write.
        ASSERT_TRUE(offer(how)) << static_cast<int>(c.offer);
        ASSERT_TRUE(runUntil([&] { return watch->ended() == watch->started(); }, 60)) << static_cast<int>(c.offer);
        EXPECT_EQ(writtenUnasked(), std::set<std::string>{}) << static_cast<int>(c.offer);
        // Exactly one question per case, counted from before the offer.
        ASSERT_EQ(user->questions.size(), asked + 1) << static_cast<int>(c.offer);
        EXPECT_EQ(user->questions.back().name, c.name);
        // The user's download folder, else the home folder.
        EXPECT_EQ(user->questions.back().folder, defaultFolder);
        EXPECT_EQ(downloadStartFolder(), defaultFolder);
        EXPECT_TRUE(user->outcomes.empty()) << "declining is no failure";
        // server.url("") is the server's bare address, so this counts every declined line so far:
        // 1 after the first case, 4 after the last.
        EXPECT_EQ(log.count("download declined: " + server.url("")), asked + 1) << static_cast<int>(c.offer);
    }
    // Declined downloads must leave nothing pending for the context.
    EXPECT_EQ(GtkDownloads::of(webkit_web_view_get_context(view))->pending(), 0u);
}

TEST_F(DownloadTest, ASavedFileHoldsExactlyTheBytesServedUnderTheChosenName) {
    // 384 KiB plus 17, a size that is no multiple of 1024 bytes.
    OfferingServer server(variedBytes(384 * 1024 + 17));
    LogCapture log;
    TempDir chosen;
    // The user answers with kPayloadName inside this folder, so the outcome path must be target.
    user->saveInto = chosen.path();
    const std::string target = chosen.file(kPayloadName);
    struct Case {
        bool existing;  // the user agreed to replace a file of that name
    } cases[] = {{false}, {true}};
    for (const Case& c : cases) {
        if (c.existing) {
            TempDir::writeBytes(target, "an older report");
        }
        ASSERT_TRUE(offer([&] { browser->Navigate2(server.url("/attachment")); })) << c.existing;
        ASSERT_TRUE(runUntil([&] { return watch->ended() == watch->started(); }, 60)) << c.existing;
        EXPECT_EQ(writtenUnasked(), std::set<std::string>{});
        ASSERT_EQ(user->outcomes.size(), 1u) << c.existing;
        EXPECT_TRUE(user->outcomes[0].saved);
        EXPECT_EQ(user->outcomes[0].path, target);
        EXPECT_EQ(user->outcomes[0].message, "The file was saved as " + target);
        const std::string saved = TempDir::readBytes(target);
        // Sizes are compared first for a readable message; the whole comparison uses EXPECT_TRUE
        // so a mismatch does not print hundreds of kilobytes.
        EXPECT_EQ(saved.size(), server.payload().size()) << c.existing;
        EXPECT_TRUE(saved == server.payload()) << c.existing;
        // Only the file itself is left: no temporary one beside it.
        EXPECT_EQ(entriesOf(chosen.path()), std::set<std::string>{kPayloadName}) << c.existing;
        EXPECT_TRUE(log.contains("download saved: " + server.url("/attachment") + " -> " + target + " (" +
                                 std::to_string(server.payload().size()) + " bytes)"))
            << c.existing;
        // Cleared so the second case again expects exactly one outcome and its own log line.
        user->outcomes.clear();
        log.clear();
    }
}

TEST_F(DownloadTest, ATransferCutShortLeavesNoFileAndTellsTheUserWhy) {
    OfferingServer server(variedBytes(256 * 1024));
    LogCapture log;
    TempDir chosen;
    user->saveInto = chosen.path();
    ASSERT_TRUE(offer([&] { browser->Navigate2(server.url("/cut")); }));
    ASSERT_TRUE(runUntil([&] { return watch->ended() == watch->started(); }, 60));
    EXPECT_EQ(writtenUnasked(), std::set<std::string>{});
    // The chosen folder stays empty: a broken transfer keeps nothing of what it received.
    EXPECT_EQ(entriesOf(chosen.path()), std::set<std::string>{});
    ASSERT_EQ(user->outcomes.size(), 1u);
    EXPECT_FALSE(user->outcomes[0].saved);
    // The outcome still names the path the user chose, though nothing was saved there.
    EXPECT_EQ(user->outcomes[0].path, chosen.file(kPayloadName));
    EXPECT_EQ(user->outcomes[0].message,
              "The file " + kPayloadName + " was not saved: the transfer broke off before its end.");
    EXPECT_TRUE(log.contains("download failed: " + server.url("/cut") + " -> " + chosen.file(kPayloadName)));
}

TEST_F(DownloadTest, GtksChooserSpeaksTheInterfacesLanguageAndConfirmsAnOverwrite) {
#if defined(__SANITIZE_ADDRESS__)
    // GTK's file chooser brings GLib's quark table past its first block,
    // which GLib then drops on purpose; it was allocated while GLib loaded,
    // and nothing in its stack as the leak checker sees it tells it apart.
    GTEST_SKIP() << "GTK's file chooser makes GLib drop a block on purpose";
#endif
    // English again after the test, however it ends.
    const std::shared_ptr<void> english(nullptr, [](void*) { setLayerTextSource(nullptr); });
    // A shared_ptr built from nullptr with a deleter still calls that deleter when destroyed. The
    // line above therefore restores the default text source on any exit, a failed ASSERT included.
    setLayerTextSource([](LayerText text) {
        switch (text) {
            case LayerText::DownloadChooserTitle:
                return std::string("Enregistrer le fichier");
            case LayerText::DownloadSave:
                return std::string("Enregistrer");
            case LayerText::Cancel:
                return std::string("Annuler");
            case LayerText::DownloadTitle:
                return std::string(
                    "T\xC3\xA9l\xC3\xA9"
                    "chargement");
            // Every other text comes back empty; the test checks only the four given here.
            default:
                return std::string();
        }
    });
    TempDir folder;
    // The real GTK dialogs, driven directly with no parent window.
    GtkDownloadDialogs dialogs;
    struct Answer {
        bool given = false;
        std::optional<std::string> path;
    } answer;
    dialogs.askWhereToSave(nullptr, folder.path(), kPayloadName, [&](const std::optional<std::string>& path) {
        answer.given = true;
        answer.path = path;
    });
    // The chooser appears after the call returns; exactly one window with the French title must
    // show up.
    ASSERT_TRUE(runUntil([] { return windowsTitled("Enregistrer le fichier").size() == 1; }, 30));
    GtkWindow* window = windowsTitled("Enregistrer le fichier")[0];
    ASSERT_TRUE(GTK_IS_FILE_CHOOSER(window));
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(window);
    EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
    // GTK itself asks before replacing an existing file.
    EXPECT_TRUE(gtk_file_chooser_get_do_overwrite_confirmation(chooser));
    std::string current;
    // The chooser goes to its folder once it has read it.
    runUntil(
        [&] {
            gchar* path = gtk_file_chooser_get_current_folder(chooser);
            current = path != nullptr ? path : "";
            g_free(path);
            return current == folder.path();
        },
        30);
    EXPECT_EQ(current, folder.path());
    gchar* name = gtk_file_chooser_get_current_name(chooser);
    EXPECT_EQ(std::string(name != nullptr ? name : ""), kPayloadName);
    g_free(name);
    const auto buttonLabel = [&](gint response) {
        GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(window), response);
        const char* label = button != nullptr ? gtk_button_get_label(GTK_BUTTON(button)) : nullptr;
        return std::string(label != nullptr ? label : "");
    };
    EXPECT_EQ(buttonLabel(GTK_RESPONSE_ACCEPT), "Enregistrer");
    EXPECT_EQ(buttonLabel(GTK_RESPONSE_CANCEL), "Annuler");
    // Cancel: no path.
    gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(runUntil([&] { return answer.given; }, 30));
    EXPECT_FALSE(answer.path.has_value());
    EXPECT_TRUE(runUntil([] { return windowsTitled("Enregistrer le fichier").empty(); }, 30));

    // The outcome: a box that does not wait for its answer.
    DownloadOutcome outcome;
    outcome.saved = true;
    outcome.path = folder.file(kPayloadName);
    outcome.message = "Le fichier a \xC3\xA9t\xC3\xA9 enregistr\xC3\xA9 sous " + outcome.path;
    // tellOutcome returns with the box already up: it is looked for at once, without a wait.
    dialogs.tellOutcome(nullptr, outcome);
    const std::string boxTitle =
        "T\xC3\xA9l\xC3\xA9"
        "chargement";
    ASSERT_EQ(windowsTitled(boxTitle).size(), 1u);
    GtkWindow* box = windowsTitled(boxTitle)[0];
    gchar* text = nullptr;
    g_object_get(box, "text", &text, nullptr);
    // The box shows the message exactly as given, a UTF-8 sentence here.
    EXPECT_EQ(std::string(text != nullptr ? text : ""), outcome.message);
    g_free(text);
    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    EXPECT_TRUE(runUntil([&] { return windowsTitled(boxTitle).empty(); }, 30));
}
