#include "platform/desktop.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/messagequeue.h"

namespace p2ptoolkit::platform {

namespace {

std::atomic<IDesktop*> g_desktop{nullptr};

struct ObjectHolders {
    std::mutex mutex;
    std::vector<IDesktopObjectHolder*> list;
};

ObjectHolders& objectHolders() {
    static ObjectHolders holders;
    return holders;
}

void tellObjectHolders() {
    std::vector<IDesktopObjectHolder*> holders;
    {
        std::lock_guard<std::mutex> lock(objectHolders().mutex);
        holders = objectHolders().list;
    }
    for (IDesktopObjectHolder* holder : holders) {
        holder->releaseDesktopObjects();
    }
}

}  // namespace

void addDesktopObjectHolder(IDesktopObjectHolder& holder) {
    std::lock_guard<std::mutex> lock(objectHolders().mutex);
    objectHolders().list.push_back(&holder);
}

void removeDesktopObjectHolder(IDesktopObjectHolder& holder) {
    std::lock_guard<std::mutex> lock(objectHolders().mutex);
    auto& list = objectHolders().list;
    list.erase(std::remove(list.begin(), list.end(), &holder), list.end());
}

IDesktop& desktop() {
    IDesktop* d = g_desktop.load(std::memory_order_acquire);
    if (d == nullptr) {
        std::fputs("platform: no desktop installed\n", stderr);
        std::abort();
    }
    return *d;
}

bool hasDesktop() { return g_desktop.load(std::memory_order_acquire) != nullptr; }

void setDesktop(IDesktop* d) {
    if (d == nullptr && hasDesktop()) {
        tellObjectHolders();
    }
    g_desktop.store(d, std::memory_order_release);
    MessageQueue::instance().setUiThread(std::this_thread::get_id());
}

int GetSystemMetrics(int index) {
    const RECT screen = desktop().screenRect();
    switch (index) {
        case SM_CXSCREEN:
            return screen.width();
        case SM_CYSCREEN:
            return screen.height();
        default:
            return 0;
    }
}

BOOL SystemParametersInfo(UINT action, UINT, void* param, UINT) {
    if (action != SPI_GETWORKAREA || param == nullptr) {
        return FALSE;
    }
    *static_cast<RECT*>(param) = desktop().workArea();
    return TRUE;
}

RECT GetWorkArea() { return desktop().workArea(); }

}  // namespace p2ptoolkit::platform
