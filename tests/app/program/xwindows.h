// What the display shows: the top-level windows that are mapped and
// viewable, with their titles and processes, read through Xlib from the
// display of $DISPLAY (which other tests may share).
#pragma once

#include <string>
#include <vector>

namespace korvelconnect::test {

struct ShownWindow {
    std::string title;
    int x = 0;  // on the screen
    int y = 0;
    int width = 0;
    int height = 0;
    long pid = 0;  // _NET_WM_PID, 0 when not set
};

// Empty when no display can be opened.
std::vector<ShownWindow> shownWindows();
bool displayAvailable();
// The windows of process `pid` with that title.
size_t countShown(long pid, const std::string& title);

}  // namespace korvelconnect::test
