#include "toolkit/libs/transports/bio_s_callback_wrapper.h"

#include <cstring>
#include <new>

#include "toolkit/libs/base/exception.h"
#include "toolkit/libs/base/log.h"
#include "toolkit/libs/net/errors.h"

namespace p2ptoolkit::tls {

namespace {

constexpr int kMethodType = 48;
constexpr int kReadWriteSpecialRetry = BIO_FLAGS_READ | BIO_FLAGS_WRITE | BIO_FLAGS_IO_SPECIAL | BIO_FLAGS_SHOULD_RETRY;

SCallback::Record* recordOf(BIO* bio) noexcept { return static_cast<SCallback::Record*>(BIO_get_data(bio)); }

int callbackCreate(BIO* bio) {
    BIO_set_init(bio, 1);
    BIO_set_data(bio, nullptr);
    BIO_clear_flags(bio, ~0);
    BIO_set_shutdown(bio, 0);
    return 1;
}

int callbackDestroy(BIO* bio) {
    if (!bio) return 0;
    SCallback::Record* record = recordOf(bio);
    if (!record) return 1;
    delete record;
    BIO_set_data(bio, nullptr);
    BIO_set_init(bio, 0);
    BIO_clear_flags(bio, ~0);
    return 1;
}

int callbackWrite(BIO* bio, const char* data, int length) {
    if (!bio) return 0;
    SCallback::Record* record = recordOf(bio);
    if (!record) return 0;
    BIO_clear_flags(bio, kReadWriteSpecialRetry);
    if (!record->write) return -1;
    if (!data) return 0;
    try {
        return record->write(record->owner, data, length);
    } catch (...) {
        log(kLogError, "BIO_CALLBACK", "call_write", "uncaught exception");
        return -1;
    }
}

int callbackRead(BIO* bio, char* buffer, int length) {
    if (!bio) return 0;
    SCallback::Record* record = recordOf(bio);
    if (!record) return 0;
    BIO_clear_flags(bio, kReadWriteSpecialRetry);
    if (!record->read) return -1;
    if (!buffer) return 0;
    try {
        return record->read(record->owner, buffer, length);
    } catch (...) {
        log(kLogError, "BIO_CALLBACK", "call_read", "uncaught exception");
        return -1;
    }
}

int callbackPuts(BIO* bio, const char* text) {
    return callbackWrite(bio, text, text ? static_cast<int>(std::strlen(text)) : 0);
}

long callbackCtrl(BIO* bio, int command, long number, void*) {
    if (!bio) return 0;
    SCallback::Record* record = recordOf(bio);
    if (!record || command < BIO_CTRL_RESET || command > BIO_CTRL_WPENDING) return 0;
    switch (command) {
        case BIO_CTRL_RESET:
            if (record->control) {
                try {
                    record->control(record->owner);
                } catch (...) {
                    log(kLogError, "BIO_CALLBACK", "call_ctrl", "uncaught exception");
                }
            }
            return 1;
        case BIO_CTRL_GET_CLOSE:
            return BIO_get_shutdown(bio);
        case BIO_CTRL_SET_CLOSE:
            BIO_set_shutdown(bio, static_cast<int>(number));
            return 1;
        case BIO_CTRL_PENDING:
        case BIO_CTRL_WPENDING:
            log(kLogError, "BIO_CALLBACK", "call_ctrl", "implement PENDING or WPENDING");
            return 0;
        case BIO_CTRL_FLUSH:
        case BIO_CTRL_DUP:
            return 1;
        default:
            return 0;
    }
}

// The method table, made once. It is never freed: a BIO of a connection that
// outlives the statics still points at it.
BIO_METHOD* makeMethod() noexcept {
    BIO_METHOD* method = BIO_meth_new(kMethodType, "callback method");
    if (!method) return nullptr;
    BIO_meth_set_write(method, &callbackWrite);
    BIO_meth_set_read(method, &callbackRead);
    BIO_meth_set_puts(method, &callbackPuts);
    BIO_meth_set_ctrl(method, &callbackCtrl);
    BIO_meth_set_create(method, &callbackCreate);
    BIO_meth_set_destroy(method, &callbackDestroy);
    return method;
}

}  // namespace

const BIO_METHOD* SCallback::method() noexcept {
    static BIO_METHOD* const table = makeMethod();
    return table;
}

SCallback::SCallback() noexcept : m_bio(nullptr), m_notify(nullptr) {
    const BIO_METHOD* table = method();
    if (!table) return;
    m_bio = BIO_new(table);
    if (!m_bio) return;
    Record* record = new (std::nothrow) Record{&SCallback::callWrite, &SCallback::callRead, &SCallback::callCtrl, this};
    if (!record) {
        BIO_free(m_bio);
        m_bio = nullptr;
        return;
    }
    BIO_set_data(m_bio, record);
}

SCallback::~SCallback() {
    if (!m_bio) return;
    if (Record* record = recordOf(m_bio)) record->owner = nullptr;
    BIO_free(m_bio);
    m_bio = nullptr;
}

void SCallback::setRetryRead() noexcept {
    if (m_bio) BIO_set_flags(m_bio, BIO_FLAGS_READ | BIO_FLAGS_SHOULD_RETRY);
}

void SCallback::setRetryWrite() noexcept {
    if (m_bio) BIO_set_flags(m_bio, BIO_FLAGS_WRITE | BIO_FLAGS_SHOULD_RETRY);
}

int SCallback::callWrite(SCallback* owner, const void* data, int length) {
    if (!owner || !owner->m_notify) return 0;
    try {
        return owner->m_notify->write(data, length);
    } catch (const ESocketWouldBlock&) {
        owner->setRetryWrite();
        return -1;
    } catch (const Exception&) {
        return -1;
    }
}

int SCallback::callRead(SCallback* owner, void* buffer, int length) {
    if (!owner || !owner->m_notify) return 0;
    try {
        return owner->m_notify->read(buffer, length);
    } catch (const ESocketWouldBlock&) {
        owner->setRetryRead();
        return -1;
    } catch (const ESocketNullByteRecv&) {
        return 0;
    } catch (const Exception&) {
        return -1;
    }
}

void SCallback::callCtrl(SCallback* owner) {
    if (!owner || !owner->m_notify) return;
    owner->m_notify->close();
}

}  // namespace p2ptoolkit::tls
