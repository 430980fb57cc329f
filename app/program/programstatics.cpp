// The program's own static objects, at their places in the toolkit's list of
// statics: libcurl's global state first of all, then the application object.
// Every other place of the list is filled by the library that owns it; the
// program links each toolkit library whole, so that all of them are built.
#include "app/program/programstatics.h"

#include "app/ui/korvelconnectapp.h"
#include "toolkit/libs/base/statics.h"
#include "toolkit/libs/xmlrpc/curlwrapper.h"

namespace korvelconnect {

KorvelConnectApp* theApp = nullptr;

namespace {

void buildCurlGlobal() { p2ptoolkit::curlGlobalInit(); }
void destroyCurlGlobal() { p2ptoolkit::curlGlobalCleanup(); }

void buildApplication() { theApp = new KorvelConnectApp; }
void destroyApplication() {
    delete theApp;
    theApp = nullptr;
}

P2P_STATIC(curlGlobal, &buildCurlGlobal, &destroyCurlGlobal);
P2P_STATIC(application, &buildApplication, &destroyApplication);

}  // namespace

}  // namespace korvelconnect
