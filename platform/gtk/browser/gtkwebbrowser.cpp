// The browser on WebKitGTK 4.1. Events follow the main frame's loads:
// NavigateComplete2 at COMMITTED, DocumentComplete at FINISHED once the
// body's HTML has been read, NavigateError from the response's HTTP status
// or from a failed load. A failed load shows our own error page in place of
// WebKit's (its retry link repeats the request, a login POST included; an
// untrusted certificate is never accepted) and its later events are dropped.
// A POST goes through a generated form page; neither that page's events nor
// the error page's count. A page that asks for a window of its own gets one:
// a related web view (the same session) in a top-level window titled with
// its page's title, closed by the user, by the page, by closePopups() or with
// the browser.
#include "platform/gtk/browser/gtkwebbrowser.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gtk/gtkdialogwindow.h"
#include "platform/postform.h"
#include "toolkit/libs/base/log.h"

namespace p2ptoolkit::platform {

int32_t navigateErrorCode(const GError* error) {
    if (error == nullptr) {
        return INET_E_DOWNLOAD_FAILURE;
    }
    if (error->domain == WEBKIT_NETWORK_ERROR) {
        switch (error->code) {
            case WEBKIT_NETWORK_ERROR_CANCELLED:
                return 0;
            case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL:
                return INET_E_UNKNOWN_PROTOCOL;
            default:
                return INET_E_DOWNLOAD_FAILURE;
        }
    }
    if (error->domain == WEBKIT_POLICY_ERROR) {
        // A load replaced by another (a download, an ignored response) is no failure.
        switch (error->code) {
            case WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE:
                return 0;
            case WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT:
                return INET_E_SECURITY_PROBLEM;
            default:
                return INET_E_DOWNLOAD_FAILURE;
        }
    }
    if (error->domain == G_IO_ERROR) {
        // A load replaced by another ends with WebKit's own cancellation
        // (above). GIO's is a network operation that WebKit gave up on: a
        // failure, which WebKit has been seen to report in place of a
        // rejected certificate.
        switch (error->code) {
            case G_IO_ERROR_CONNECTION_REFUSED:
                return INET_E_CANNOT_CONNECT;
            case G_IO_ERROR_HOST_NOT_FOUND:
                return INET_E_RESOURCE_NOT_FOUND;
            case G_IO_ERROR_TIMED_OUT:
                return INET_E_CONNECTION_TIMEOUT;
            default:
                return INET_E_DOWNLOAD_FAILURE;
        }
    }
    if (error->domain == G_RESOLVER_ERROR) {
        return error->code == G_RESOLVER_ERROR_INTERNAL ? INET_E_DOWNLOAD_FAILURE : INET_E_RESOURCE_NOT_FOUND;
    }
    if (error->domain == G_TLS_ERROR) {
        return error->code == G_TLS_ERROR_BAD_CERTIFICATE ? INET_E_INVALID_CERTIFICATE : INET_E_DOWNLOAD_FAILURE;
    }
    return INET_E_DOWNLOAD_FAILURE;
}

LoadFailureDetails loadFailureDetails(const std::string& url, const GError* error) {
    LoadFailureDetails details;
    details.url = url;
    if (error == nullptr) {
        return details;
    }
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
            case G_IO_ERROR_CONNECTION_REFUSED:
            case G_IO_ERROR_NETWORK_UNREACHABLE:
            case G_IO_ERROR_HOST_UNREACHABLE:
            case G_IO_ERROR_CONNECTION_CLOSED:
                details.kind = LoadFailure::CannotConnect;
                break;
            case G_IO_ERROR_HOST_NOT_FOUND:
                details.kind = LoadFailure::HostNotFound;
                break;
            case G_IO_ERROR_TIMED_OUT:
                details.kind = LoadFailure::TimedOut;
                break;
            default:
                break;
        }
    } else if (error->domain == G_RESOLVER_ERROR && error->code != G_RESOLVER_ERROR_INTERNAL) {
        details.kind = LoadFailure::HostNotFound;
    } else if (error->domain == WEBKIT_POLICY_ERROR && error->code == WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT) {
        details.kind = LoadFailure::BlockedPort;
    } else if (error->domain == G_TLS_ERROR) {
        details.kind = LoadFailure::Certificate;
        details.certificateProblems = kCertificateOther;
    }
    if (details.kind == LoadFailure::Certificate) {
        details.host = uriHost(url);
    }
    return details;
}

std::string uriHost(const std::string& url) {
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (uri == nullptr) {
        return std::string();
    }
    const char* host = g_uri_get_host(uri);
    std::string text = host != nullptr ? host : "";
    g_uri_unref(uri);
    return text;
}

namespace {

// WebKit's list of ports it never connects to (mail, X11 and the like). It
// says so to its embedder only for a plain load of an address: a link or a
// form's submission to one of them just does nothing.
constexpr uint16_t kBlocked[] = {
    1,    7,    9,    11,   13,   15,   17,   19,   20,   21,   22,   23,   25,   37,    42,   43,   53,
    69,   77,   79,   87,   95,   101,  102,  103,  104,  109,  110,  111,  113,  115,   117,  119,  123,
    135,  137,  139,  143,  161,  179,  389,  427,  465,  512,  513,  514,  515,  526,   530,  531,  532,
    540,  548,  554,  556,  563,  587,  601,  636,  989,  990,  993,  995,  1719, 1720,  1723, 2049, 3659,
    4045, 4190, 5060, 5061, 6000, 6566, 6665, 6666, 6667, 6668, 6669, 6679, 6697, 10080,
};

}  // namespace

bool isBlockedPort(const std::string& url) {
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (uri == nullptr) {
        return false;
    }
    const std::string scheme = g_uri_get_scheme(uri) != nullptr ? g_uri_get_scheme(uri) : "";
    const int port = g_uri_get_port(uri);
    g_uri_unref(uri);
    return (scheme == "http" || scheme == "https") && port > 0 && port <= 65535 &&
           std::binary_search(std::begin(kBlocked), std::end(kBlocked), static_cast<uint16_t>(port));
}

namespace {

const char* const kBodyScript = "document.body ? document.body.innerHTML : null";

// The pages' links and forms to a blocked port, which WebKit drops unsaid:
// the page tells the browser in their place.
std::string blockedPortScript() {
    std::string ports;
    for (uint16_t port : kBlocked) {
        ports += (ports.empty() ? "" : ",") + std::to_string(port);
    }
    return "(function () {\n"
           "  var blocked = [" +
           ports +
           "];\n"
           "  function address(href) {\n"
           "    try {\n"
           "      var u = new URL(href, document.baseURI);\n"
           "      var web = u.protocol === 'http:' || u.protocol === 'https:';\n"
           "      return web && u.port !== '' && blocked.indexOf(Number(u.port)) >= 0 ? u.href : null;\n"
           "    } catch (e) { return null; }\n"
           "  }\n"
           "  function refuse(event, href, target) {\n"
           "    var url = address(href);\n"
           "    if (event.defaultPrevented || url === null || (target && target !== '_self' && target !== '_top')) "
           "return;\n"
           "    event.preventDefault();\n"
           "    window.webkit.messageHandlers.blockedPort.postMessage(url);\n"
           "  }\n"
           "  document.addEventListener('click', function (event) {\n"
           "    var link = event.target instanceof Element ? event.target.closest('a[href]') : null;\n"
           "    if (link && event.button === 0) refuse(event, link.href, link.target);\n"
           "  });\n"
           "  document.addEventListener('submit', function (event) {\n"
           "    var form = event.target, button = event.submitter;\n"
           "    var action = button && button.hasAttribute('formaction') ? button.formAction : form.action;\n"
           "    refuse(event, action || document.URL, form.target);\n"
           "  });\n"
           "})();\n";
}

// Our page in place of one that failed to load, under the failed address.
void showErrorPage(WebKitWebView* view, const BrowserErrorTexts& texts, const LoadFailureDetails& failure) {
    webkit_web_view_load_alternate_html(view, browserErrorPage(texts, failure).c_str(), failure.url.c_str(), nullptr);
}

class GtkWebBrowser;

// A top-level window holding a web view that a page of the browser asked for.
class PopupWindow {
public:
    PopupWindow(GtkWebBrowser& owner, WebKitWebView* related, GtkWindow* iconSource)
        : m_owner(owner),
          // The same session and settings, not the browser's page scripts.
          m_view(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings",
                                              webkit_web_view_get_settings(related), nullptr))),
          m_browserWindow(iconSource) {
        g_object_ref_sink(m_view);
        m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        g_object_ref_sink(m_window);
        if (iconSource != nullptr) {
            gtk_window_set_icon(m_window, gtk_window_get_icon(iconSource));
        }
        gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
        g_signal_connect(m_view, "ready-to-show", G_CALLBACK(&PopupWindow::onReadyToShow), this);
        g_signal_connect(m_view, "close", G_CALLBACK(&PopupWindow::onClose), this);
        g_signal_connect(m_view, "notify::title", G_CALLBACK(&PopupWindow::onTitle), this);
        g_signal_connect(m_view, "notify::uri", G_CALLBACK(&PopupWindow::onTitle), this);
        g_signal_connect(m_window, "delete-event", G_CALLBACK(&PopupWindow::onDelete), this);
        // The size that the page asked for (window.open's features) reaches
        // the window's properties as soon as WebKit has the view, before it
        // returns to the loop; what comes later is WebKit's own reckoning,
        // its minimum size or the opener's for a window given none.
        g_signal_connect(webkit_web_view_get_window_properties(m_view), "notify::geometry",
                         G_CALLBACK(&PopupWindow::onGeometry), this);
        m_askingEnds = g_idle_add_full(
            G_PRIORITY_HIGH,
            [](gpointer data) -> gboolean {
                auto* self = static_cast<PopupWindow*>(data);
                self->m_askingEnds = 0;
                g_signal_handlers_disconnect_by_data(webkit_web_view_get_window_properties(self->m_view), self);
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
    }

    ~PopupWindow() {
        if (m_askingEnds != 0) {
            g_source_remove(m_askingEnds);
        }
        g_signal_handlers_disconnect_by_data(webkit_web_view_get_window_properties(m_view), this);
        g_signal_handlers_disconnect_by_data(m_view, this);
        g_signal_handlers_disconnect_by_data(m_window, this);
        webkit_web_view_stop_loading(m_view);
        gtk_widget_destroy(GTK_WIDGET(m_window));
        g_object_unref(m_window);
        g_object_unref(m_view);
    }

    PopupWindow(const PopupWindow&) = delete;
    PopupWindow& operator=(const PopupWindow&) = delete;

    WebKitWebView* view() const { return m_view; }

private:
    static void onGeometry(WebKitWindowProperties* properties, GParamSpec*, gpointer data) {
        auto* self = static_cast<PopupWindow*>(data);
        GdkRectangle geometry{0, 0, 0, 0};
        webkit_window_properties_get_geometry(properties, &geometry);
        self->m_askedWidth = geometry.width;
        self->m_askedHeight = geometry.height;
    }

    // The page's size, each side it gave none 900x700, within the work area
    // of the monitor that shows the browser.
    GdkRectangle size() const {
        int width = m_askedWidth > 0 ? m_askedWidth : 900;
        int height = m_askedHeight > 0 ? m_askedHeight : 700;
        GdkDisplay* display = gdk_display_get_default();
        GdkMonitor* monitor = nullptr;
        GdkWindow* shown = m_browserWindow != nullptr ? gtk_widget_get_window(GTK_WIDGET(m_browserWindow)) : nullptr;
        if (display != nullptr) {
            monitor = shown != nullptr ? gdk_display_get_monitor_at_window(display, shown)
                                       : gdk_display_get_primary_monitor(display);
            if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
                monitor = gdk_display_get_monitor(display, 0);
            }
        }
        if (monitor != nullptr) {
            GdkRectangle area{0, 0, 0, 0};
            gdk_monitor_get_workarea(monitor, &area);
            width = area.width > 0 ? std::min(width, area.width) : width;
            height = area.height > 0 ? std::min(height, area.height) : height;
        }
        return GdkRectangle{0, 0, width, height};
    }

    static void onReadyToShow(WebKitWebView* view, gpointer data) {
        auto* self = static_cast<PopupWindow*>(data);
        const GdkRectangle size = self->size();
        gtk_window_set_default_size(self->m_window, size.width, size.height);
        onTitle(view, nullptr, data);
        gtk_widget_show_all(GTK_WIDGET(self->m_window));
    }

    static void onTitle(WebKitWebView* view, GParamSpec*, gpointer data) {
        const char* title = webkit_web_view_get_title(view);
        if (title == nullptr || *title == '\0') {
            title = webkit_web_view_get_uri(view);
        }
        gtk_window_set_title(static_cast<PopupWindow*>(data)->m_window, title != nullptr ? title : "");
    }

    static void onClose(WebKitWebView*, gpointer data);
    static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
        onClose(nullptr, data);
        return TRUE;
    }

    GtkWebBrowser& m_owner;
    WebKitWebView* m_view;
    GtkWindow* m_window = nullptr;
    GtkWindow* m_browserWindow;
    guint m_askingEnds = 0;  // the idle that ends the page's say on the size
    int m_askedWidth = 0;
    int m_askedHeight = 0;
};

class GtkWebBrowser : public IWebBrowser {
public:
    GtkWebBrowser(GtkDialogWindow& parent, const RECT& rect, IWebBrowserEvents& events, WebKitWebContext* context,
                  uint32_t responseWait)
        : m_parent(parent),
          m_events(events),
          m_rect(rect),
          m_responseWait(responseWait),
          m_alive(std::make_shared<bool>(true)) {
        m_view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
        g_object_ref_sink(m_view);
        m_cancellable = g_cancellable_new();
        // As in the embedded browser of the other desktops: a portal's script
        // may open its windows without a click.
        webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(m_view), TRUE);
        gtk_widget_set_size_request(GTK_WIDGET(m_view), rect.width(), rect.height());
        gtk_fixed_put(parent.fixed(), GTK_WIDGET(m_view), rect.left, rect.top);
        gtk_widget_show(GTK_WIDGET(m_view));
        g_signal_connect(m_view, "load-changed", G_CALLBACK(&GtkWebBrowser::onLoadChanged), this);
        g_signal_connect(m_view, "load-failed", G_CALLBACK(&GtkWebBrowser::onLoadFailed), this);
        g_signal_connect(m_view, "load-failed-with-tls-errors", G_CALLBACK(&GtkWebBrowser::onTlsFailed), this);
        g_signal_connect(m_view, "decide-policy", G_CALLBACK(&GtkWebBrowser::onDecidePolicy), this);
        g_signal_connect(m_view, "create", G_CALLBACK(&GtkWebBrowser::onCreate), this);
        g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(&GtkWebBrowser::onTerminated), this);
        g_signal_connect(m_view, "notify::estimated-load-progress", G_CALLBACK(&GtkWebBrowser::onProgress), this);
        WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(m_view);
        g_signal_connect(content, "script-message-received::blockedPort", G_CALLBACK(&GtkWebBrowser::onBlockedPort),
                         this);
        webkit_user_content_manager_register_script_message_handler(content, "blockedPort");
        WebKitUserScript* script =
            webkit_user_script_new(blockedPortScript().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }

    ~GtkWebBrowser() override {
        *m_alive = false;
        endResponseWait();
        closePopups();
        g_cancellable_cancel(m_cancellable);
        g_object_unref(m_cancellable);
        g_signal_handlers_disconnect_by_data(m_view, this);
        g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(m_view), this);
        webkit_web_view_stop_loading(m_view);
        gtk_widget_destroy(GTK_WIDGET(m_view));
        g_object_unref(m_view);
    }

    void navigate(const std::string& url) override {
        if (m_errorPageLoads > 0) {
            // WebKit would let the error page replace this load: it waits.
            m_deferred = [this, url] { navigate(url); };
            return;
        }
        m_stubPending = false;
        m_errorPageUrl.clear();
        ++m_navigations;
        if (isBlockedPort(url)) {
            refuseBlockedPort(url);
            return;
        }
        webkit_web_view_load_uri(m_view, url.c_str());
    }

    void navigatePost(const std::string& url, const std::string& body) override {
        if (m_errorPageLoads > 0) {
            m_deferred = [this, url, body] { navigatePost(url, body); };
            return;
        }
        const std::string origin = urlOrigin(url);
        if (origin.empty()) {
            notice("POST refused: not an http or https address: " + url);
            return;
        }
        m_errorPageUrl.clear();
        m_lastPostUrl = url;
        m_lastPostBody = body;
        ++m_navigations;
        if (isBlockedPort(url)) {
            // WebKit would drop the form's submission without a word.
            refuseBlockedPort(url);
            return;
        }
        m_stubPending = true;
        m_formPending = true;
        webkit_web_view_load_html(m_view, buildPostForm(url, body).c_str(), origin.c_str());
    }

    void stop() override {
        m_deferred = nullptr;
        ++m_navigations;
        endResponseWait();
        webkit_web_view_stop_loading(m_view);
    }
    void setOffline(bool offline) override { m_offline = offline; }
    bool offline() const override { return m_offline; }
    void setRegisterAsBrowser(bool registered) override { m_registered = registered; }
    bool registeredAsBrowser() const override { return m_registered; }
    void setUserAgent(const std::string& userAgent) override {
        webkit_settings_set_user_agent(webkit_web_view_get_settings(m_view), userAgent.c_str());
    }
    std::string userAgent() const override {
        const char* agent = webkit_settings_get_user_agent(webkit_web_view_get_settings(m_view));
        return agent != nullptr ? agent : "";
    }
    void setErrorTexts(const BrowserErrorTexts& texts) override { m_errorTexts = texts; }
    void closePopups() override {
        // Closing one may not close the others from under the loop.
        std::vector<std::unique_ptr<PopupWindow>> popups = std::move(m_popups);
        m_popups.clear();
        popups.clear();
    }
    void setRect(const RECT& rect) override {
        m_rect = rect;
        gtk_widget_set_size_request(GTK_WIDGET(m_view), rect.width(), rect.height());
        gtk_fixed_move(m_parent.fixed(), GTK_WIDGET(m_view), rect.left, rect.top);
    }
    RECT rect() const override { return m_rect; }
    void show(bool visible) override { gtk_widget_set_visible(GTK_WIDGET(m_view), visible); }
    bool isVisible() const override { return gtk_widget_get_visible(GTK_WIDGET(m_view)); }

    void closePopup(PopupWindow* popup) {
        auto it = std::find_if(m_popups.begin(), m_popups.end(), [&](const auto& p) { return p.get() == popup; });
        if (it != m_popups.end()) {
            std::unique_ptr<PopupWindow> closing = std::move(*it);
            m_popups.erase(it);
        }
    }

    // The web view for a page that asked for a window; `related` is the view
    // of the asking page (the browser's own or a pop-up's).
    GtkWidget* openPopup(WebKitWebView* related, const char* uri) {
        log(kLogDebug, "CWebBrowser2", "popup",
            (std::string("pop-up window opened: ") + (uri != nullptr ? uri : "")).c_str());
        m_popups.push_back(std::make_unique<PopupWindow>(*this, related, m_parent.gtkWindow()));
        WebKitWebView* view = m_popups.back()->view();
        g_signal_connect(view, "create", G_CALLBACK(&GtkWebBrowser::onCreate), this);
        g_signal_connect(view, "load-failed", G_CALLBACK(&GtkWebBrowser::onPopupLoadFailed), this);
        g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(&GtkWebBrowser::onPopupTlsFailed), this);
        return GTK_WIDGET(view);
    }

private:
    struct BodyRequest {
        std::weak_ptr<bool> alive;
        GtkWebBrowser* browser;
        uint64_t load;
        std::string url;
    };

    std::string currentUri() const {
        const char* uri = webkit_web_view_get_uri(m_view);
        return uri != nullptr ? uri : "";
    }

    // Tells the owner; true when this browser still exists afterwards.
    bool notice(const std::string& line) {
        log(kLogError, "CWebBrowser2", "notice", line.c_str());
        std::weak_ptr<bool> alive = m_alive;
        m_events.onBrowserNotice(line);
        const std::shared_ptr<bool> still = alive.lock();
        return still && *still;
    }

    // Reports the failure; true when this browser still exists afterwards.
    bool fail(const std::string& url, int32_t code) {
        m_loadFailed = true;
        std::weak_ptr<bool> alive = m_alive;
        m_events.onNavigateError(url, code);
        const std::shared_ptr<bool> still = alive.lock();
        return still && *still;
    }

    // `loads`: the failed load, when it has still to finish, and the error
    // page's.
    void showError(const LoadFailureDetails& failure, int loads = 2) {
        endResponseWait();
        m_stubPending = true;  // the error page's own events do not count
        m_errorPageUrl = failure.url;
        // The failed load finishes, then the error page's: a navigation asked
        // for meanwhile starts after both.
        m_errorPageLoads = loads;
        showErrorPage(m_view, m_errorTexts, failure);
        // Should WebKit drop the page, deferred navigations still go.
        struct Watch {
            std::weak_ptr<bool> alive;
            GtkWebBrowser* browser;
            uint64_t shown;
        };
        g_timeout_add_seconds_full(
            G_PRIORITY_DEFAULT, 10,
            [](gpointer data) -> gboolean {
                auto* watch = static_cast<Watch*>(data);
                std::shared_ptr<bool> alive = watch->alive.lock();
                GtkWebBrowser* self = watch->browser;
                if (alive && *alive && self->m_errorPagesShown == watch->shown && self->m_errorPageLoads > 0) {
                    self->m_errorPageLoads = 1;
                    self->errorPageLoadFinished();
                }
                return G_SOURCE_REMOVE;
            },
            new Watch{m_alive, this, ++m_errorPagesShown}, [](gpointer data) { delete static_cast<Watch*>(data); });
    }

    // A navigation to a port that WebKit blocks fails as a refused one
    // would, once the caller is done: with its error and our page.
    void refuseBlockedPort(const std::string& url) {
        struct Refusal {
            std::weak_ptr<bool> alive;
            GtkWebBrowser* browser;
            uint64_t navigation;
            std::string url;
        };
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer pending) -> gboolean {
                auto* refusal = static_cast<Refusal*>(pending);
                std::shared_ptr<bool> alive = refusal->alive.lock();
                GtkWebBrowser* self = refusal->browser;
                // Dropped when another navigation or a stop came since.
                if (alive && *alive && self->m_navigations == refusal->navigation &&
                    self->fail(refusal->url, INET_E_SECURITY_PROBLEM)) {
                    LoadFailureDetails failure;
                    failure.kind = LoadFailure::BlockedPort;
                    failure.url = refusal->url;
                    self->showError(failure, 1);
                }
                return G_SOURCE_REMOVE;
            },
            new Refusal{m_alive, this, m_navigations, url},
            [](gpointer pending) { delete static_cast<Refusal*>(pending); });
    }

    // The current load waits `m_responseWait` ms for its response.
    void startResponseWait() {
        endResponseWait();
        m_responseTimer = g_timeout_add_full(
            G_PRIORITY_DEFAULT, m_responseWait,
            [](gpointer data) -> gboolean {
                auto* self = static_cast<GtkWebBrowser*>(data);
                self->m_responseTimer = 0;
                self->responseTimedOut();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
    }

    void endResponseWait() {
        if (m_responseTimer != 0) {
            g_source_remove(m_responseTimer);
            m_responseTimer = 0;
        }
    }

    // No response came in time: the load fails as timed out, and our page
    // takes its place.
    void responseTimedOut() {
        const std::string url = m_startedUri;
        log(kLogDebug, "CWebBrowser2", "responseWait", ("no response in time: " + url).c_str());
        if (fail(url, INET_E_CONNECTION_TIMEOUT)) {
            LoadFailureDetails failure;
            failure.kind = LoadFailure::TimedOut;
            failure.url = url;
            showError(failure);
        }
    }

    // One of the loads an error page waits for has finished.
    void errorPageLoadFinished() {
        if (m_errorPageLoads == 0 || --m_errorPageLoads > 0) {
            return;
        }
        if (m_deferred) {
            std::function<void()> deferred = std::move(m_deferred);
            m_deferred = nullptr;
            deferred();
        }
    }

    // The error page's link: the failed request again.
    void retry() {
        const std::string url = m_errorPageUrl;
        if (url == m_lastPostUrl) {
            navigatePost(m_lastPostUrl, m_lastPostBody);
        } else {
            navigate(url);
        }
    }

    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<GtkWebBrowser*>(data);
        switch (event) {
            case WEBKIT_LOAD_STARTED:
                ++self->m_load;
                self->m_loadIsStub = self->m_stubPending;
                self->m_stubPending = false;
                self->m_loadFailed = false;
                // The view keeps the form's address while it submits.
                self->m_startedUri =
                    self->m_formLoaded && !self->m_loadIsStub ? self->m_lastPostUrl : self->currentUri();
                self->m_formLoaded = self->m_loadIsStub && self->m_formPending;
                self->m_formPending = false;
                if (self->m_loadIsStub) {
                    self->endResponseWait();
                } else {
                    self->startResponseWait();
                }
                break;
            case WEBKIT_LOAD_COMMITTED:
                self->endResponseWait();
                if (!self->m_loadIsStub && !self->m_loadFailed && self->currentUri() == "about:blank" &&
                    isWebAddress(self->m_startedUri)) {
                    // WebKit refuses a port it blocks without a failure of
                    // the load: it commits an empty page in its place.
                    const std::string url = self->m_startedUri;
                    if (self->fail(url, INET_E_SECURITY_PROBLEM)) {
                        LoadFailureDetails failure;
                        failure.kind = LoadFailure::BlockedPort;
                        failure.url = url;
                        self->showError(failure);
                    }
                    return;
                }
                if (!self->m_loadIsStub && !self->m_loadFailed) {
                    self->m_errorPageUrl.clear();
                    self->m_events.onNavigateComplete2(self->currentUri());
                }
                break;
            case WEBKIT_LOAD_FINISHED:
                if (!self->m_loadIsStub && !self->m_loadFailed) {
                    self->readBody();
                }
                self->errorPageLoadFinished();
                break;
            default:
                break;
        }
    }

    void readBody() {
        auto* request = new BodyRequest{m_alive, this, m_load, currentUri()};
        webkit_web_view_evaluate_javascript(m_view, kBodyScript, -1, nullptr, nullptr, m_cancellable,
                                            &GtkWebBrowser::onBody, request);
    }

    static void onBody(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<BodyRequest> request(static_cast<BodyRequest*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        std::optional<std::string> body;
        if (value != nullptr) {
            if (jsc_value_is_string(value)) {
                gchar* text = jsc_value_to_string(value);
                body = std::string(text != nullptr ? text : "");
                g_free(text);
            }
            g_object_unref(value);
        }
        const bool cancelled = error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        if (error != nullptr) {
            g_error_free(error);
        }
        std::shared_ptr<bool> alive = request->alive.lock();
        if (cancelled || !alive || !*alive) {
            return;
        }
        GtkWebBrowser* self = request->browser;
        // A newer load has begun, or this one failed meanwhile: its document is gone.
        if (self->m_load != request->load || self->m_loadFailed) {
            return;
        }
        self->m_events.onDocumentComplete(request->url, body);
    }

    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
        auto* self = static_cast<GtkWebBrowser*>(data);
        self->endResponseWait();
        const int32_t code = navigateErrorCode(error);
        if (code == 0) {
            return FALSE;  // replaced by another load: no error, and WebKit shows no page for it
        }
        if (self->m_loadFailed) {
            return TRUE;  // already reported (an HTTP status), whose page is shown
        }
        const std::string url = uri != nullptr ? uri : "";
        if (self->fail(url, code)) {
            self->showError(loadFailureDetails(url, error));
        }
        return TRUE;  // no error page of WebKit's own
    }

    // A page's link or form to a blocked port; the error page's link tries
    // the failed request again.
    static void onBlockedPort(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
        auto* self = static_cast<GtkWebBrowser*>(data);
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        if (!jsc_value_is_string(value)) {
            return;
        }
        gchar* text = jsc_value_to_string(value);
        const std::string url = text != nullptr ? text : "";
        g_free(text);
        if (!isBlockedPort(url)) {
            return;
        }
        if (self->m_loadIsStub && url == self->m_errorPageUrl) {
            self->retry();
        } else {
            self->navigate(url);
        }
    }

    static gboolean onTlsFailed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags errors,
                                gpointer data) {
        auto* self = static_cast<GtkWebBrowser*>(data);
        self->endResponseWait();
        if (!self->m_loadFailed) {
            const std::string url = uri != nullptr ? uri : "";
            if (self->fail(url, INET_E_INVALID_CERTIFICATE)) {
                self->showError(certificateFailure(url, errors));
            }
        }
        return TRUE;  // the load ends here: the certificate is not accepted
    }

    static LoadFailureDetails certificateFailure(const std::string& url, GTlsCertificateFlags errors) {
        LoadFailureDetails failure;
        failure.kind = LoadFailure::Certificate;
        failure.url = url;
        failure.host = uriHost(url);
        failure.certificateProblems = static_cast<uint32_t>(errors) & 0x7Fu;
        return failure;
    }

    static gboolean onPopupLoadFailed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
        if (navigateErrorCode(error) == 0) {
            return FALSE;
        }
        const std::string url = uri != nullptr ? uri : "";
        showErrorPage(view, static_cast<GtkWebBrowser*>(data)->m_errorTexts, loadFailureDetails(url, error));
        return TRUE;
    }

    static gboolean onPopupTlsFailed(WebKitWebView* view, gchar* uri, GTlsCertificate*, GTlsCertificateFlags errors,
                                     gpointer data) {
        const std::string url = uri != nullptr ? uri : "";
        showErrorPage(view, static_cast<GtkWebBrowser*>(data)->m_errorTexts, certificateFailure(url, errors));
        return TRUE;
    }

    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
        auto* self = static_cast<GtkWebBrowser*>(data);
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !self->m_errorPageUrl.empty()) {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            WebKitURIRequest* request = webkit_navigation_action_get_request(action);
            const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
            if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                uri != nullptr && self->m_errorPageUrl == uri) {
                webkit_policy_decision_ignore(decision);
                // Once WebKit is done with this decision.
                struct Retry {
                    std::weak_ptr<bool> alive;
                    GtkWebBrowser* browser;
                };
                g_idle_add_full(
                    G_PRIORITY_DEFAULT,
                    [](gpointer pending) -> gboolean {
                        auto* retry = static_cast<Retry*>(pending);
                        if (std::shared_ptr<bool> alive = retry->alive.lock(); alive && *alive) {
                            retry->browser->retry();
                        }
                        return G_SOURCE_REMOVE;
                    },
                    new Retry{self->m_alive, self}, [](gpointer pending) { delete static_cast<Retry*>(pending); });
                return TRUE;
            }
            return FALSE;
        }
        if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            return FALSE;  // a new window goes to "create"
        }
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) {
            return FALSE;
        }
        self->endResponseWait();  // it came: a page that arrives slowly is no failure
        WebKitURIResponse* answer = webkit_response_policy_decision_get_response(response);
        const guint status = webkit_uri_response_get_status_code(answer);
        if (status >= 400 && !self->m_loadIsStub) {
            const char* uri = webkit_uri_response_get_uri(answer);
            // The page is shown, but the failed load sets nothing further.
            self->fail(uri != nullptr ? uri : "", static_cast<int32_t>(status));
        }
        if (status < 400 && !webkit_response_policy_decision_is_mime_type_supported(response)) {
            // A file the browser cannot show is offered for saving (gtkdownloads.h).
            webkit_policy_decision_download(decision);
            return TRUE;
        }
        return FALSE;
    }

    static GtkWidget* onCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
        WebKitURIRequest* request = action != nullptr ? webkit_navigation_action_get_request(action) : nullptr;
        const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
        return static_cast<GtkWebBrowser*>(data)->openPopup(view, uri);
    }

    static void onTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
        auto* self = static_cast<GtkWebBrowser*>(data);
        self->m_loadFailed = true;
        const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                          : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit"
                                                                               : "was terminated";
        self->notice(std::string("web process ") + why);
    }

    static void onProgress(WebKitWebView* view, GParamSpec*, gpointer data) {
        auto* self = static_cast<GtkWebBrowser*>(data);
        const double progress = webkit_web_view_get_estimated_load_progress(view);
        self->m_events.onProgressChange(static_cast<int32_t>(progress * 100.0 + 0.5), 100);
    }

    GtkDialogWindow& m_parent;
    IWebBrowserEvents& m_events;
    RECT m_rect;
    uint32_t m_responseWait;  // ms a load waits for its response
    guint m_responseTimer = 0;
    std::shared_ptr<bool> m_alive;
    WebKitWebView* m_view = nullptr;
    GCancellable* m_cancellable = nullptr;
    BrowserErrorTexts m_errorTexts;
    std::vector<std::unique_ptr<PopupWindow>> m_popups;
    std::string m_startedUri;    // the address the current load began with
    std::string m_errorPageUrl;  // the failed address while the error page is up
    std::string m_lastPostUrl;
    std::string m_lastPostBody;
    bool m_offline = false;
    bool m_registered = false;
    std::function<void()> m_deferred;  // a navigation waiting for the error page
    int m_errorPageLoads = 0;          // loads to finish before it may start
    uint64_t m_errorPagesShown = 0;
    bool m_stubPending = false;  // the next load is a page of our own (form or error)
    bool m_formPending = false;  // that page is a POST's form
    bool m_formLoaded = false;   // the current load is that form's page
    bool m_loadIsStub = false;
    bool m_loadFailed = false;
    uint64_t m_load = 0;
    uint64_t m_navigations = 0;  // navigations asked for and stops
};

void PopupWindow::onClose(WebKitWebView*, gpointer data) {
    auto* self = static_cast<PopupWindow*>(data);
    self->m_owner.closePopup(self);
}

}  // namespace

std::unique_ptr<IWebBrowser> makeGtkWebBrowser(GtkDialogWindow& parent, const RECT& rect, IWebBrowserEvents& events,
                                               WebKitWebContext* context, uint32_t responseWait) {
    return std::make_unique<GtkWebBrowser>(parent, rect, events, context, responseWait);
}

}  // namespace p2ptoolkit::platform
