/*
 * Lets tests inspect the X display's top-level windows. shownWindows lists the root's viewable,
 * non-override-redirect children with title, geometry and _NET_WM_PID, and countShown filters that
 * list by pid and title. pressReturn finds such a window, raises and focuses it, and sends a
 * Return press and release through XTest. shownWindows and pressReturn each open and close their
 * own connection and install a handler that ignores X errors. DisplayHold keeps one connection
 * open for its lifetime.
 */
#include "tests/support/app/program/xwindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>

#include "tests/support/eventually.h"

namespace p2ptoolkit::test {

namespace {

// Prefers _NET_WM_NAME read as UTF8_STRING and falls back to WM_NAME. The title is empty when
// neither can be read.
std::string windowTitle(Display* display, Window window) {
    const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, netWmName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
        return title;
    }
    XTextProperty property;
    if (XGetWMName(display, window, &property) != 0 && property.value != nullptr) {
        title.assign(reinterpret_cast<const char*>(property.value), property.nitems);
        XFree(property.value);
    }
    return title;
}

// Returns 0 unless the window has exactly one 32-bit CARDINAL _NET_WM_PID. Xlib hands back 32-bit
// items as C longs, hence the unsigned long read.
long windowPid(Display* display, Window window) {
    const Atom netWmPid = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(display, window, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        if (count == 1 && format == 32) pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return pid;
}

// A window may go between the listing and the questions about it: the
// error that follows is no failure of the test.
int ignoreErrors(::Display*, XErrorEvent*) { return 0; }

}  // namespace

// Without DISPLAY no connection is tried. Otherwise eventually retries XOpenDisplay for up to 30
// s.
DisplayHold::DisplayHold() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') return;
    eventually(
        [&] {
            m_display = XOpenDisplay(nullptr);
            return m_display != nullptr;
        },
        std::chrono::seconds(30));
}

DisplayHold::~DisplayHold() {
    if (m_display != nullptr) XCloseDisplay(static_cast<::Display*>(m_display));
}

// Makes one attempt to connect and closes the connection at once, without the retries DisplayHold
// makes.
bool displayAvailable() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') return false;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XCloseDisplay(display);
    return true;
}

std::vector<ShownWindow> shownWindows() {
    std::vector<ShownWindow> shown;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return shown;
    // The handler is process-wide and is installed before the queries, where a vanished window
    // would raise an error.
    XSetErrorHandler(&ignoreErrors);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // Only the root's direct children are examined; windows nested below them are not.
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes) == 0) continue;
            // Unmapped windows and override-redirect windows are left out.
            if (attributes.map_state != IsViewable || attributes.override_redirect) continue;
            shown.push_back(ShownWindow{windowTitle(display, children[i]), attributes.x, attributes.y, attributes.width,
                                        attributes.height, windowPid(display, children[i])});
        }
        if (children != nullptr) XFree(children);
    }
    XCloseDisplay(display);
    return shown;
}

// Compares the pid exactly, so pid 0 matches windows that have no _NET_WM_PID.
size_t countShown(long pid, const std::string& title) {
    size_t n = 0;
    for (const ShownWindow& w : shownWindows()) {
        if (w.pid == pid && w.title == title) ++n;
    }
    return n;
}

// Acts on the first matching window only. Returns false when there is no display or no viewable
// window with that pid and title.
bool pressReturn(long pid, const std::string& title) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XSetErrorHandler(&ignoreErrors);
    bool pressed = false;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count && !pressed; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes) == 0) continue;
            if (attributes.map_state != IsViewable || attributes.override_redirect) continue;
            if (windowPid(display, children[i]) != pid || windowTitle(display, children[i]) != title) continue;
            XRaiseWindow(display, children[i]);
            XSetInputFocus(display, children[i], RevertToParent, CurrentTime);
            // Flushes the raise and focus requests before the key events, so the keys go to the
            // focused window.
            XSync(display, False);
            const KeyCode key = XKeysymToKeycode(display, XK_Return);
            XTestFakeKeyEvent(display, key, True, CurrentTime);
            XTestFakeKeyEvent(display, key, False, CurrentTime);
            // Flushes the press and release before the connection is closed.
            XSync(display, False);
            pressed = true;
        }
        if (children != nullptr) XFree(children);
    }
    XCloseDisplay(display);
    return pressed;
}

}  // namespace p2ptoolkit::test
