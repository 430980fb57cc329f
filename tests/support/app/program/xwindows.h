// What the display shows: the top-level windows that are mapped and
// viewable, with their titles and processes, read through Xlib from the
// display of $DISPLAY (which other tests may share).
#pragma once

#include <string>
#include <vector>

namespace p2ptoolkit::test {

struct ShownWindow {
    std::string title;
    int x = 0;  // on the screen
    int y = 0;
    int width = 0;
    int height = 0;
    long pid = 0;  // _NET_WM_PID, 0 when not set
};

// A connection to the display held for a test's length. A display server
// that is not told otherwise starts afresh whenever its last client leaves,
// and refuses the clients that arrive meanwhile; while one connection stays
// open it never does, so the clients a test starts always get in. Opening
// it is tried again for up to 30 s, for it may itself meet such a restart.
class DisplayHold {
public:
    DisplayHold();
    ~DisplayHold();
    DisplayHold(const DisplayHold&) = delete;
    DisplayHold& operator=(const DisplayHold&) = delete;
    bool held() const { return m_display != nullptr; }

private:
    void* m_display = nullptr;
};

// Empty when no display can be opened.
std::vector<ShownWindow> shownWindows();
bool displayAvailable();
// The windows of process `pid` with that title.
size_t countShown(long pid, const std::string& title);
// Gives the window of process `pid` with that title the keyboard focus and
// presses and releases Return in it (XTest). False when no such window is shown.
bool pressReturn(long pid, const std::string& title);

}  // namespace p2ptoolkit::test
