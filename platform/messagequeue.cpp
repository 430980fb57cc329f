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
    Item item;
    item.kind = Item::Kind::Quit;
    item.code = code;
    push(std::move(item));
}

size_t MessageQueue::dispatchPending() {
    size_t count = 0;
    for (;;) {
        Item item;
        std::function<void(int)> quitHandler;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_items.empty()) {
                break;
            }
            item = std::move(m_items.front());
            m_items.pop_front();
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
