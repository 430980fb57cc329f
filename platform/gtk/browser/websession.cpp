/*
 * Builds the web context that the browsers share. browserStoreFolder picks the per-user folder,
 * and makeWebContext turns it into a context whose cookies and data persist there. When the folder
 * is empty, it falls back to an ephemeral context.
 */
#include "platform/gtk/browser/websession.h"

#include "platform/gtk/browser/gtkdownloads.h"
#include "platform/system/userprofile.h"
#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/path.h"

namespace p2ptoolkit::platform {

std::string browserStoreFolder() {
    std::string folder;
    // Both failures give an empty string: no client data folder, or a folder that
    // makePrivateFolders cannot create.
    if (!clientDataFolder(folder)) {
        return std::string();
    }
    folder = joinPath(folder, "browser");
    return makePrivateFolders(folder) ? folder : std::string();
}

WebKitWebContext* makeWebContext(const std::string& storeFolder) {
    if (storeFolder.empty()) {
        log(kLogError, "GtkDesktop", "webContext",
            "no folder for the browser's data: cookies are kept for this run only");
        WebKitWebContext* context = webkit_web_context_new_ephemeral();
        GtkDownloads::attach(context);
        return context;
    }
    // The cache lives in its own subfolder of the store folder.
    const std::string cache = joinPath(storeFolder, "cache");
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", storeFolder.c_str(),
                                                                        "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                                 joinPath(storeFolder, "cookies.sqlite").c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    // Drops the reference that webkit_website_data_manager_new returned, once the context has been
    // made from it.
    g_object_unref(manager);
    // Downloads are attached on both paths, so an ephemeral context asks the user first too.
    GtkDownloads::attach(context);
    return context;
}

}  // namespace p2ptoolkit::platform
