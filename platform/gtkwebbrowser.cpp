// The browser on WebKitGTK 4.1. Events follow the main frame's loads:
// NavigateComplete2 at COMMITTED, DocumentComplete at FINISHED once the
// body's HTML has been read, NavigateError from the response's HTTP status
// or from a failed load (WebKit's own error page is suppressed and the
// load's later events are dropped). A POST goes through a generated form
// page whose own events never count.
#include <memory>
#include <optional>

#include "platform/gtkdesktop.h"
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
        return error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE ? 0
                                                                                          : INET_E_DOWNLOAD_FAILURE;
    }
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
            case G_IO_ERROR_CANCELLED:
                return 0;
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

namespace {

const char* const kBodyScript = "document.body ? document.body.innerHTML : null";

class GtkWebBrowser : public IWebBrowser {
public:
    GtkWebBrowser(GtkDialogWindow& parent, const RECT& rect, IWebBrowserEvents& events, WebKitWebContext* context)
        : m_parent(parent), m_events(events), m_rect(rect), m_alive(std::make_shared<bool>(true)) {
        m_view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
        g_object_ref_sink(m_view);
        m_cancellable = g_cancellable_new();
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
    }

    ~GtkWebBrowser() override {
        *m_alive = false;
        g_cancellable_cancel(m_cancellable);
        g_object_unref(m_cancellable);
        g_signal_handlers_disconnect_by_data(m_view, this);
        webkit_web_view_stop_loading(m_view);
        gtk_widget_destroy(GTK_WIDGET(m_view));
        g_object_unref(m_view);
    }

    void navigate(const std::string& url) override {
        m_stubPending = false;
        webkit_web_view_load_uri(m_view, url.c_str());
    }

    void navigatePost(const std::string& url, const std::string& body) override {
        const std::string origin = urlOrigin(url);
        if (origin.empty()) {
            notice("POST refused: not an http or https address: " + url);
            return;
        }
        m_stubPending = true;
        webkit_web_view_load_html(m_view, buildPostForm(url, body).c_str(), origin.c_str());
    }

    void stop() override { webkit_web_view_stop_loading(m_view); }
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
    void setRect(const RECT& rect) override {
        m_rect = rect;
        gtk_widget_set_size_request(GTK_WIDGET(m_view), rect.width(), rect.height());
        gtk_fixed_move(m_parent.fixed(), GTK_WIDGET(m_view), rect.left, rect.top);
    }
    RECT rect() const override { return m_rect; }
    void show(bool visible) override { gtk_widget_set_visible(GTK_WIDGET(m_view), visible); }
    bool isVisible() const override { return gtk_widget_get_visible(GTK_WIDGET(m_view)); }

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
        log(2, "CWebBrowser2", "notice", line.c_str());
        std::weak_ptr<bool> alive = m_alive;
        m_events.onBrowserNotice(line);
        return !alive.expired() && *alive.lock();
    }

    void fail(const std::string& url, int32_t code) {
        m_loadFailed = true;
        m_events.onNavigateError(url, code);
    }

    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<GtkWebBrowser*>(data);
        switch (event) {
            case WEBKIT_LOAD_STARTED:
                ++self->m_load;
                self->m_loadIsStub = self->m_stubPending;
                self->m_stubPending = false;
                self->m_loadFailed = false;
                break;
            case WEBKIT_LOAD_COMMITTED:
                if (!self->m_loadIsStub && !self->m_loadFailed) {
                    self->m_events.onNavigateComplete2(self->currentUri());
                }
                break;
            case WEBKIT_LOAD_FINISHED:
                if (!self->m_loadIsStub && !self->m_loadFailed) {
                    self->readBody();
                }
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
        const int32_t code = navigateErrorCode(error);
        if (code == 0) {
            return FALSE;  // cancelled or replaced: no error, and WebKit shows no page for it
        }
        if (self->m_loadFailed) {
            return TRUE;  // already reported (an HTTP status)
        }
        self->fail(uri != nullptr ? uri : "", code);
        return TRUE;  // no error page of WebKit's own
    }

    static gboolean onTlsFailed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags, gpointer data) {
        auto* self = static_cast<GtkWebBrowser*>(data);
        if (!self->m_loadFailed) {
            self->fail(uri != nullptr ? uri : "", INET_E_INVALID_CERTIFICATE);
        }
        return TRUE;
    }

    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
        auto* self = static_cast<GtkWebBrowser*>(data);
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            WebKitURIRequest* request = webkit_navigation_action_get_request(action);
            const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
            webkit_policy_decision_ignore(decision);
            self->notice(std::string("pop-up window refused: ") + (uri != nullptr ? uri : ""));
            return TRUE;
        }
        if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            return FALSE;
        }
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) {
            return FALSE;
        }
        WebKitURIResponse* answer = webkit_response_policy_decision_get_response(response);
        const guint status = webkit_uri_response_get_status_code(answer);
        if (status >= 400 && !self->m_loadIsStub) {
            const char* uri = webkit_uri_response_get_uri(answer);
            // The page is shown, but the failed load sets nothing further.
            self->fail(uri != nullptr ? uri : "", static_cast<int32_t>(status));
        }
        return FALSE;
    }

    static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
        WebKitURIRequest* request = action != nullptr ? webkit_navigation_action_get_request(action) : nullptr;
        const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
        static_cast<GtkWebBrowser*>(data)->notice(std::string("pop-up window refused: ") + (uri != nullptr ? uri : ""));
        return nullptr;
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
    std::shared_ptr<bool> m_alive;
    WebKitWebView* m_view = nullptr;
    GCancellable* m_cancellable = nullptr;
    bool m_offline = false;
    bool m_registered = false;
    bool m_stubPending = false;
    bool m_loadIsStub = false;
    bool m_loadFailed = false;
    uint64_t m_load = 0;
};

}  // namespace

std::unique_ptr<IWebBrowser> makeGtkWebBrowser(GtkDialogWindow& parent, const RECT& rect, IWebBrowserEvents& events,
                                               WebKitWebContext* context) {
    return std::make_unique<GtkWebBrowser>(parent, rect, events, context);
}

}  // namespace p2ptoolkit::platform
