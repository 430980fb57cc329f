#include "platform/messagequeue.h"

#include "platform/desktop.h"
#include "platform/wnd.h"

namespace p2ptoolkit::platform {

MessageQueue& MessageQueue::instance() {
    static MessageQueue queue;
    return queue;
}

void MessageQueue::push(Item item) {
    bool wasEmpty;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        wasEmpty = m_items.empty();
        m_items.push_back(std::move(item));
    }
    if (wasEmpty && hasDesktop()) {
        desktop().wakeUp();
    }
}

bool MessageQueue::post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hwnd == 0) {
        return false;
    }
    Item item;
    item.kind = Item::Kind::Message;
    item.msg = MSG{hwnd, message, wParam, lParam};
    push(std::move(item));
    return true;
}

void MessageQueue::postTask(std::function<void()> task) {
    Item item;
    item.kind = Item::Kind::Task;
    item.task = std::move(task);
    push(std::move(item));
}

void MessageQueue::postQuit(int code) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quitRequested = true;
        m_endingModals = m_modalDepth > 0;
    }
    Item item;
    item.kind = Item::Kind::Quit;
    item.code = code;
    push(std::move(item));
    // A modal loop may be waiting for an event that never comes.
    if (hasDesktop()) {
        desktop().wakeUp();
    }
}

void MessageQueue::enterModal() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_modalDepth;
}

void MessageQueue::leaveModal() {
    bool resume = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_modalDepth > 0 && --m_modalDepth == 0 && m_endingModals) {
            m_endingModals = false;
            resume = !m_items.empty();
        }
    }
    // What was held back is dispatched by the loop that goes on.
    if (resume && hasDesktop()) {
        desktop().wakeUp();
    }
}

bool MessageQueue::modalLoopsEnding() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_endingModals || m_quitRequested;
}

int MessageQueue::modalDepth() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_modalDepth;
}

size_t MessageQueue::dispatchPending() {
    size_t count = 0;
    for (;;) {
        Item item;
        std::function<void(int)> quitHandler;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Held back while the modal loops end.
            if (m_items.empty() || (m_endingModals && m_modalDepth > 0)) {
                break;
            }
            item = std::move(m_items.front());
            m_items.pop_front();
            if (item.kind == Item::Kind::Quit) {
                // The loop ends now: what runs after it may show boxes again.
                m_quitRequested = false;
            }
            quitHandler = m_quitHandler;
        }
        ++count;
        switch (item.kind) {
            case Item::Kind::Message:
                if (CWnd* wnd = CWnd::FromHandle(item.msg.hwnd)) {
                    wnd->SendMessage(item.msg.message, item.msg.wParam, item.msg.lParam);
                }
                break;
            case Item::Kind::Task:
                if (item.task) {
                    item.task();
                }
                break;
            case Item::Kind::Quit:
                if (quitHandler) {
                    quitHandler(item.code);
                }
                break;
        }
    }
    return count;
}

size_t MessageQueue::pendingCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_items.size();
}

void MessageQueue::clear() {
    std::deque<Item> dropped;
    std::lock_guard<std::mutex> lock(m_mutex);
    dropped.swap(m_items);
    m_endingModals = false;
    m_quitRequested = false;
}

void MessageQueue::setQuitHandler(std::function<void(int)> handler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_quitHandler = std::move(handler);
}

void MessageQueue::setUiThread(std::thread::id id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_uiThread = id;
}

bool MessageQueue::isUiThread() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_uiThread == std::this_thread::get_id();
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return MessageQueue::instance().post(hwnd, message, wParam, lParam) ? TRUE : FALSE;
}

void PostQuitMessage(int exitCode) { MessageQueue::instance().postQuit(exitCode); }

}  // namespace p2ptoolkit::platform
