/*
 * Follows each download of one web context from "download-started" to its end. Each download
 * becomes a Transfer in m_transfers, found again by its WebKitDownload or by id. The user is asked
 * one download at a time, through m_waiting and m_asking. The chosen file is written under a
 * temporary name beside the target and renamed only once the received length matches what the
 * response announced. onFailed only records a reason, and finish, reached from "finished" or from
 * a late answer, decides the outcome, tells the user and removes the Transfer. m_alive lets an
 * answer arriving after destruction do nothing.
 */
#include "platform/gtk/browser/gtkdownloads.h"

#include <fcntl.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/layertexts.h"
#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/path.h"

namespace p2ptoolkit::platform {

namespace {

// The key under which attach stores the instance on the context, read back by of.
const char* const kDataKey = "p2p-downloads";
// Limits in bytes, as name.size() counts them. An extension longer than 16 bytes, dot included, is
// dropped when a name is shortened.
constexpr size_t kLongestName = 255;
constexpr size_t kLongestExtension = 16;

void note(const std::string& line) { log(kLogDebug, "CWebBrowser2", "download", logEscape(String(line.c_str()))); }

// Only the first occurrence of mark is replaced. Without one, the text comes back unchanged.
std::string replaced(std::string text, const std::string& mark, const std::string& value) {
    const size_t at = text.find(mark);
    if (at != std::string::npos) {
        text.replace(at, mark.size(), value);
    }
    return text;
}

// The window of the page that offered the file, when it is shown.
GtkWindow* parentOf(WebKitDownload* download) {
    WebKitWebView* view = webkit_download_get_web_view(download);
    if (view == nullptr) {
        return nullptr;
    }
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    // A toplevel that is not a window, or is hidden, gives null, so the dialog opens with no
    // parent.
    return GTK_IS_WINDOW(top) && gtk_widget_get_visible(top) ? GTK_WINDOW(top) : nullptr;
}

// The length of the body as the response announced it; 0 when it did not,
// or announced it before a content coding that the transfer undoes.
guint64 announcedLength(WebKitDownload* download) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    if (response == nullptr) {
        return 0;
    }
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    const char* coding = headers != nullptr ? soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
    // A missing Content-Encoding, or "identity", keeps the length. Any other coding, such as
    // "gzip", gives 0, and finish then checks no length.
    if (coding != nullptr && g_ascii_strcasecmp(coding, "identity") != 0) {
        return 0;
    }
    return webkit_uri_response_get_content_length(response);
}

std::string baseName(const std::string& path) {
    gchar* name = g_path_get_basename(path.c_str());
    std::string text = name != nullptr ? name : "";
    g_free(name);
    return text;
}

}  // namespace

std::string downloadFileName(const std::string& suggested) {
    // Invalid sequences are replaced, so the loop below may step by first bytes.
    gchar* valid = g_utf8_make_valid(suggested.c_str(), -1);
    std::string text = valid != nullptr ? valid : "";
    g_free(valid);
    // Either separator counts, e.g. "a/b\\c.txt" leaves "c.txt".
    const size_t cut = text.find_last_of("/\\");
    if (cut != std::string::npos) {
        text.erase(0, cut + 1);
    }
    std::string name;
    // The text is valid UTF-8 here: each character's length is read off its
    // first byte.
    for (size_t at = 0; at < text.size();) {
        const size_t length = static_cast<size_t>(g_utf8_skip[static_cast<guchar>(text[at])]);
        if (!g_unichar_iscntrl(g_utf8_get_char(text.c_str() + at))) name.append(text, at, length);
        at += length;
    }
    // Leading dots and spaces go, but only trailing spaces. E.g. " ..x. " becomes "x.", and "..."
    // leaves nothing, so the result is "download".
    const size_t first = name.find_first_not_of(". ");
    const size_t last = name.find_last_not_of(' ');
    name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
    if (name.empty()) {
        return "download";
    }
    // E.g. a 300-byte name ending in ".txt" keeps 251 bytes plus ".txt". keep steps back while
    // name[keep] is a continuation byte, so no character is split. With no short extension, the
    // name is simply cut to 255 bytes or fewer.
    if (name.size() > kLongestName) {
        const size_t dot = name.rfind('.');
        const std::string extension =
            dot != std::string::npos && name.size() - dot <= kLongestExtension ? name.substr(dot) : std::string();
        size_t keep = kLongestName - extension.size();
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0u) == 0x80u) {
            --keep;  // not inside a character
        }
        name = name.substr(0, keep) + extension;
    }
    return name;
}

std::string downloadStartFolder() {
    // Used when no download folder is set, or it is not an existing folder.
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (folder != nullptr && g_file_test(folder, G_FILE_TEST_IS_DIR)) {
        return folder;
    }
    return g_get_home_dir();
}

struct GtkDownloads::Transfer {
    uint64_t id = 0;
    WebKitDownload* download = nullptr;  // a reference of ours
    std::string url;
    std::string name;       // as offered
    std::string target;     // as chosen
    std::string temporary;  // the file being written, beside the target
    // Set when the user declines. Its cancellation is then no failure, and finish deletes it
    // quietly.
    bool declined = false;
    bool ended = false;   // WebKit is done with it
    std::string failure;  // why it failed, for the user; empty while it has not
    std::string detail;   // and for the log
};

// The context's destroy notify deletes the instance, so it lives exactly as long as the context.
void GtkDownloads::attach(WebKitWebContext* context) {
    g_object_set_data_full(G_OBJECT(context), kDataKey, new GtkDownloads(context),
                           [](gpointer data) { delete static_cast<GtkDownloads*>(data); });
}

GtkDownloads* GtkDownloads::of(WebKitWebContext* context) {
    return static_cast<GtkDownloads*>(g_object_get_data(G_OBJECT(context), kDataKey));
}

// Answers from the dialogs hold a weak pointer to m_alive, so an answer after destruction is
// dropped.
GtkDownloads::GtkDownloads(WebKitWebContext* context) : m_context(context), m_alive(std::make_shared<bool>(true)) {
    g_signal_connect(m_context, "download-started", G_CALLBACK(&GtkDownloads::onStarted), this);
}

GtkDownloads::~GtkDownloads() {
    *m_alive = false;
    // Handlers go before the cancels, so the signals a cancel causes never reach an object being
    // destroyed. Temporaries are unlinked because nothing will rename them now.
    g_signal_handlers_disconnect_by_data(m_context, this);
    for (const std::unique_ptr<Transfer>& transfer : m_transfers) {
        g_signal_handlers_disconnect_by_data(transfer->download, this);
        if (!transfer->ended) {
            webkit_download_cancel(transfer->download);
        }
        if (!transfer->temporary.empty()) {
            ::unlink(transfer->temporary.c_str());
        }
        g_object_unref(transfer->download);
    }
}

void GtkDownloads::onStarted(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto* self = static_cast<GtkDownloads*>(data);
    auto transfer = std::make_unique<Transfer>();
    transfer->id = self->m_nextId++;
    // Released by remove or by the destructor.
    transfer->download = WEBKIT_DOWNLOAD(g_object_ref(download));
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    transfer->url = uri != nullptr ? uri : "";
    // All three use self as data, so one disconnect_by_data in remove undoes them together.
    g_signal_connect(download, "decide-destination", G_CALLBACK(&GtkDownloads::onDecideDestination), self);
    g_signal_connect(download, "failed", G_CALLBACK(&GtkDownloads::onFailed), self);
    g_signal_connect(download, "finished", G_CALLBACK(&GtkDownloads::onFinished), self);
    note("download started: " + transfer->url);
    self->m_transfers.push_back(std::move(transfer));
}

gboolean GtkDownloads::onDecideDestination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto* self = static_cast<GtkDownloads*>(data);
    Transfer* transfer = self->find(download);
    if (transfer == nullptr) {
        // An untracked download gets no destination: it is cancelled.
        webkit_download_cancel(download);  // never written unasked
        return TRUE;
    }
    transfer->name = downloadFileName(suggested != nullptr ? suggested : "");
    note("download offered: " + transfer->url + " as " + transfer->name);
    // The download waits for its destination: the user is asked first.
    self->m_waiting.push_back(transfer->id);
    self->askNext();
    return TRUE;
}

void GtkDownloads::onFailed(WebKitDownload* download, GError* error, gpointer data) {
    auto* self = static_cast<GtkDownloads*>(data);
    Transfer* transfer = self->find(download);
    // Only the first reason counts, and a declined download's cancellation is expected.
    if (transfer == nullptr || transfer->declined || !transfer->failure.empty()) {
        return;
    }
    LayerText reason = LayerText::DownloadReasonNetwork;
    if (error != nullptr && error->domain == WEBKIT_DOWNLOAD_ERROR &&
        error->code == WEBKIT_DOWNLOAD_ERROR_DESTINATION) {
        reason = LayerText::DownloadReasonWrite;
    } else if (error != nullptr && error->domain == WEBKIT_NETWORK_ERROR &&
               error->code == WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL) {
        reason = LayerText::DownloadReasonUnsupported;
    }
    self->fail(*transfer, layerText(reason));
    transfer->detail = error != nullptr && error->message != nullptr ? error->message : "unknown error";
}

void GtkDownloads::onFinished(WebKitDownload* download, gpointer data) {
    auto* self = static_cast<GtkDownloads*>(data);
    if (Transfer* transfer = self->find(download); transfer != nullptr) {
        // Set before finish, so answered can tell a transfer that ended while its question was
        // open.
        transfer->ended = true;
        self->finish(*transfer);
    }
}

GtkDownloads::Transfer* GtkDownloads::find(uint64_t id) const {
    auto it = std::find_if(m_transfers.begin(), m_transfers.end(), [&](const auto& t) { return t->id == id; });
    return it != m_transfers.end() ? it->get() : nullptr;
}

GtkDownloads::Transfer* GtkDownloads::find(WebKitDownload* download) const {
    auto it =
        std::find_if(m_transfers.begin(), m_transfers.end(), [&](const auto& t) { return t->download == download; });
    return it != m_transfers.end() ? it->get() : nullptr;
}

void GtkDownloads::askNext() {
    // At most one dialog asks at a time; m_asking holds its id until the answer.
    while (!m_asking && !m_waiting.empty()) {
        const uint64_t id = m_waiting.front();
        m_waiting.pop_front();
        Transfer* transfer = find(id);
        if (transfer == nullptr) {
            continue;
        }
        m_asking = id;
        std::weak_ptr<bool> alive = m_alive;
        // The dialogs stay while they ask, whatever is set meanwhile.
        std::shared_ptr<IDownloadDialogs> dialogs = downloadDialogs();
        dialogs->askWhereToSave(parentOf(transfer->download), downloadStartFolder(), transfer->name,
                                [alive, this, id](const std::optional<std::string>& path) {
                                    // The lock fails once this object is gone, so `this` is never
                                    // used after destruction.
                                    if (std::shared_ptr<bool> still = alive.lock(); still && *still) {
                                        answered(id, path);
                                    }
                                });
    }
}

void GtkDownloads::answered(uint64_t id, const std::optional<std::string>& path) {
    // Only the open question is cleared; a stray answer for another id leaves it open.
    if (m_asking == id) {
        m_asking.reset();
    }
    if (Transfer* transfer = find(id); transfer != nullptr) {
        if (transfer->ended) {
            // It failed while the user was choosing.
            if (path) {
                transfer->target = *path;
                finish(*transfer);
            } else {
                remove(*transfer);
            }
        } else if (!path) {
            // Marked first, so onFailed ignores the cancellation and finish removes it quietly.
            transfer->declined = true;
            note("download declined: " + transfer->url);
            webkit_download_cancel(transfer->download);
        } else if (!startWriting(*transfer, *path)) {
            // startWriting already recorded the reason, so onFailed keeps it. finish then tells
            // the user under the chosen name.
            webkit_download_cancel(transfer->download);
        }
    }
    // The next question is asked whatever became of this one.
    askNext();
}

bool GtkDownloads::startWriting(Transfer& transfer, const std::string& path) {
    transfer.target = path;
    // Beside the target, so the final rename stays within one folder; g_mkstemp_full fills in the
    // XXXXXX.
    std::string temporary = joinPath(folderOf(path), ".download-XXXXXX.part");
    // Made here so that the name is ours; WebKit then writes over it.
    const int fd = g_mkstemp_full(temporary.data(), O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        fail(transfer, layerText(LayerText::DownloadReasonWrite));
        transfer.detail = std::string("no temporary file beside it: ") + std::strerror(error);
        return false;
    }
    ::close(fd);
    transfer.temporary = temporary;
    gchar* uri = g_filename_to_uri(temporary.c_str(), nullptr, nullptr);
    note("download chosen: " + transfer.url + " -> " + path + ", written as " + temporary);
    // Needed because the temporary file already exists.
    webkit_download_set_allow_overwrite(transfer.download, TRUE);
    webkit_download_set_destination(transfer.download, uri);
    g_free(uri);
    return true;
}

void GtkDownloads::fail(Transfer& transfer, const std::string& reason) {
    // The first reason wins. Callers still set detail afterwards.
    if (transfer.failure.empty()) {
        transfer.failure = reason;
    }
}

void GtkDownloads::finish(Transfer& transfer) {
    // A declined download leaves no partial file, and the user hears nothing.
    if (transfer.declined) {
        if (!transfer.temporary.empty()) {
            ::unlink(transfer.temporary.c_str());
        }
        remove(transfer);
        return;
    }
    // WebKit finished before any destination was set.
    if (transfer.failure.empty() && transfer.temporary.empty()) {
        fail(transfer, layerText(LayerText::DownloadReasonNetwork));
        transfer.detail = "ended without a destination";
    }
    if (transfer.failure.empty()) {
        // A connection that closes early ends the transfer without an error:
        // a body shorter than its announced length is no file.
        const guint64 received = webkit_download_get_received_data_length(transfer.download);
        const guint64 announced = announcedLength(transfer.download);
        // E.g. announced 1000 and received 600 fails with "600 of 1000 bytes". An announced 0
        // skips the check.
        if (announced != 0 && received != announced) {
            fail(transfer, layerText(LayerText::DownloadReasonNetwork));
            transfer.detail =
                "the transfer ended after " + std::to_string(received) + " of " + std::to_string(announced) + " bytes";
        }
    }
    if (transfer.failure.empty()) {
        // On POSIX, rename replaces an existing target; the dialog confirmed the overwrite.
        if (std::rename(transfer.temporary.c_str(), transfer.target.c_str()) == 0) {
            const guint64 size = webkit_download_get_received_data_length(transfer.download);
            note("download saved: " + transfer.url + " -> " + transfer.target + " (" + std::to_string(size) +
                 " bytes)");
            DownloadOutcome outcome;
            outcome.saved = true;
            outcome.path = transfer.target;
            outcome.message = replaced(layerText(LayerText::DownloadSaved), "{path}", transfer.target);
            // Read before remove, which drops the download reference and destroys the Transfer.
            // The outcome already holds copies of the path and message.
            GtkWindow* parent = parentOf(transfer.download);
            remove(transfer);
            std::shared_ptr<IDownloadDialogs> dialogs = downloadDialogs();
            dialogs->tellOutcome(parent, outcome);
            return;
        }
        // Saved at once, before another call can change errno.
        const int error = errno;
        fail(transfer, layerText(LayerText::DownloadReasonWrite));
        transfer.detail = std::string("cannot take its name: ") + std::strerror(error);
    }
    if (!transfer.temporary.empty()) {
        ::unlink(transfer.temporary.c_str());
        transfer.temporary.clear();
    }
    if (transfer.target.empty()) {
        note("download failed: " + transfer.url + ": " + transfer.detail);
        // While its question is open, it stays; answered later calls finish, which reports it
        // under the chosen name.
        if (m_asking != transfer.id) {
            // Never asked about, or not yet: the user hears nothing of it.
            m_waiting.erase(std::remove(m_waiting.begin(), m_waiting.end(), transfer.id), m_waiting.end());
            remove(transfer);
        }
        return;  // else told once the user has chosen
    }
    note("download failed: " + transfer.url + " -> " + transfer.target + ": " + transfer.detail);
    DownloadOutcome outcome;
    outcome.path = transfer.target;
    // {name} gets the target's base name, and {reason} the user's text, not detail.
    outcome.message = replaced(replaced(layerText(LayerText::DownloadFailed), "{name}", baseName(transfer.target)),
                               "{reason}", transfer.failure);
    // As above, taken before remove frees the Transfer.
    GtkWindow* parent = parentOf(transfer.download);
    remove(transfer);
    std::shared_ptr<IDownloadDialogs> dialogs = downloadDialogs();
    dialogs->tellOutcome(parent, outcome);
}

// The reference is dangling afterwards; callers copy what they need first.
void GtkDownloads::remove(Transfer& transfer) {
    g_signal_handlers_disconnect_by_data(transfer.download, this);
    g_object_unref(transfer.download);
    const uint64_t id = transfer.id;
    // Ids are unique, since m_nextId only grows, so at most one entry goes.
    m_transfers.erase(
        std::remove_if(m_transfers.begin(), m_transfers.end(), [&](const auto& t) { return t->id == id; }),
        m_transfers.end());
}

}  // namespace p2ptoolkit::platform
