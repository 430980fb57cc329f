#include "platform/gtk/browser/gtkbrowserfactory.h"

#include <libsoup/soup.h>

#include "platform/gtk/browser/gtkwebbrowser.h"
#include "platform/gtk/browser/websession.h"

namespace p2ptoolkit::platform {

GtkBrowserFactory::~GtkBrowserFactory() {
    if (m_context != nullptr) {
        g_object_unref(m_context);
    }
}

std::unique_ptr<IWebBrowser> GtkBrowserFactory::createBrowser(GtkDialogWindow& parent, const RECT& rect,
                                                              IWebBrowserEvents& events, uint32_t responseWait) {
    return makeGtkWebBrowser(parent, rect, events, webContext(), responseWait);
}

WebKitWebContext* GtkBrowserFactory::webContext() {
    if (m_context == nullptr) {
        m_context = makeWebContext(browserStoreFolder());
    }
    return m_context;
}

std::string GtkBrowserFactory::defaultUserAgent() {
    WebKitSettings* settings = webkit_settings_new();
    const char* agent = webkit_settings_get_user_agent(settings);
    std::string text = agent != nullptr ? agent : "";
    g_object_unref(settings);
    return text;
}

void GtkBrowserFactory::lookUpCookies(const std::string& url, std::function<void(const std::string& header)> done) {
    WebKitCookieManager* cookies =
        webkit_website_data_manager_get_cookie_manager(webkit_web_context_get_website_data_manager(webContext()));
    using Done = std::function<void(const std::string&)>;
    webkit_cookie_manager_get_cookies(
        cookies, url.c_str(), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Done> pending(static_cast<Done*>(data));
            GList* list = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
            std::string header;
            if (list != nullptr) {
                GSList* cookieList = nullptr;
                for (GList* item = list; item != nullptr; item = item->next) {
                    cookieList = g_slist_append(cookieList, item->data);
                }
                gchar* text = soup_cookies_to_cookie_header(cookieList);
                header = text != nullptr ? text : "";
                g_free(text);
                g_slist_free(cookieList);
                g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
            }
            (*pending)(header);
        },
        new Done(std::move(done)));
}

}  // namespace p2ptoolkit::platform
