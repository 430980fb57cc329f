// The user-interface thread's message queue: messages posted from any
// thread are dispatched in posting order on the user-interface thread, to
// the window whose handle they carry (dropped when it no longer exists).
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/win32.h"

namespace p2ptoolkit::platform {

class MessageQueue {
public:
    static MessageQueue& instance();

    // Any thread. False when the handle is 0.
    bool post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // Any thread: `task` runs on the user-interface thread in posting order.
    void postTask(std::function<void()> task);
    // Any thread: ends the loop with `code` once what was posted before is dispatched.
    void postQuit(int code);

    // User-interface thread: dispatches until the queue is empty; returns the count.
    size_t dispatchPending();
    size_t pendingCount() const;
    // Drops everything queued (tests).
    void clear();

    // Called for a dispatched quit request.
    void setQuitHandler(std::function<void(int)> handler);

    void setUiThread(std::thread::id id);
    bool isUiThread() const;

private:
    struct Item {
        enum class Kind { Message, Task, Quit } kind = Kind::Message;
        MSG msg;
        std::function<void()> task;
        int code = 0;
    };
    void push(Item item);

    mutable std::mutex m_mutex;
    std::deque<Item> m_items;
    std::function<void(int)> m_quitHandler;
    std::thread::id m_uiThread;
};

// PostMessage to a handle, from any thread.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// Ends the user-interface loop after what is already posted (any thread).
void PostQuitMessage(int exitCode);

}  // namespace p2ptoolkit::platform
