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
    // Any thread: ends the loop with `code` once what was posted before is
    // dispatched. Every modal loop running now (message box, modal dialog,
    // menu) ends first, and until the outermost has ended nothing queued is
    // dispatched: what was posted (the main window's close, the quit) runs
    // once the boxes and dialogs are gone, not inside them. Until the quit
    // is dispatched, a modal loop ends at once.
    void postQuit(int code);

    // Each modal loop of the desktop runs between enterModal and leaveModal
    // (user-interface thread) and ends as soon as modalLoopsEnding holds.
    void enterModal();
    void leaveModal();
    bool modalLoopsEnding() const;
    int modalDepth() const;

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
    int m_modalDepth = 0;
    bool m_endingModals = false;
    bool m_quitRequested = false;
};

// A modal loop's stretch: enterModal and leaveModal of the queue.
class ModalLoopScope {
public:
    ModalLoopScope() { MessageQueue::instance().enterModal(); }
    ~ModalLoopScope() { MessageQueue::instance().leaveModal(); }
    ModalLoopScope(const ModalLoopScope&) = delete;
    ModalLoopScope& operator=(const ModalLoopScope&) = delete;
    bool ending() const { return MessageQueue::instance().modalLoopsEnding(); }
};

// PostMessage to a handle, from any thread.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// Ends the user-interface loop after what is already posted (any thread).
void PostQuitMessage(int exitCode);

}  // namespace p2ptoolkit::platform
