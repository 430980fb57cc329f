// The downloads of a browser session, asked and told through the download
// dialogs in use (downloaddialogs.h). A response that the browser does not
// show (an attachment, a type it cannot display, a link with a download
// attribute) is never saved unasked: the user chooses where, starting in
// their download folder with the name the server suggested (cleaned up);
// declining writes nothing. The file is written under a temporary name
// beside the chosen one and takes that name only once complete; a transfer
// that fails or is cancelled leaves no file behind. The user is told how it
// ended, and the log gets one line for each step.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/browser/downloaddialogs.h"

namespace p2ptoolkit::platform {

class GtkDownloads {
public:
    // Handles the downloads of `context` from now on, for as long as the
    // context lives.
    static void attach(WebKitWebContext* context);
    // What handles the downloads of `context`; null when nothing does.
    static GtkDownloads* of(WebKitWebContext* context);

    explicit GtkDownloads(WebKitWebContext* context);
    ~GtkDownloads();
    GtkDownloads(const GtkDownloads&) = delete;
    GtkDownloads& operator=(const GtkDownloads&) = delete;

    // Downloads not yet ended (asked about, or under way).
    size_t pending() const { return m_transfers.size(); }

private:
    struct Transfer;

    static void onStarted(WebKitWebContext*, WebKitDownload* download, gpointer data);
    static gboolean onDecideDestination(WebKitDownload* download, gchar* suggested, gpointer data);
    static void onFailed(WebKitDownload* download, GError* error, gpointer data);
    static void onFinished(WebKitDownload* download, gpointer data);

    Transfer* find(uint64_t id) const;
    Transfer* find(WebKitDownload* download) const;
    // Asks about the next download waiting for an answer, unless a question
    // is open.
    void askNext();
    void answered(uint64_t id, const std::optional<std::string>& path);
    // Gives the download the temporary file beside `path`; false when none
    // can be made there.
    bool startWriting(Transfer& transfer, const std::string& path);
    void finish(Transfer& transfer);
    void fail(Transfer& transfer, const std::string& reason);
    void remove(Transfer& transfer);

    WebKitWebContext* m_context;
    std::shared_ptr<bool> m_alive;
    std::vector<std::unique_ptr<Transfer>> m_transfers;
    std::deque<uint64_t> m_waiting;  // downloads whose question is not yet asked
    std::optional<uint64_t> m_asking;
    uint64_t m_nextId = 1;
};

// The name offered for a file that the server suggested as `suggested`:
// its last part only (no folder, with "/" or "\" as separator), valid
// UTF-8, without control characters and without leading dots or blanks
// (no hidden file, no ".."), at most 255 bytes with its extension kept;
// "download" when nothing is left.
std::string downloadFileName(const std::string& suggested);
// Where choosing starts: the user's download folder, else the home folder.
std::string downloadStartFolder();

}  // namespace p2ptoolkit::platform
