// tls::SCallback: an OpenSSL BIO whose reads and writes are answered by a
// toolkit object (SCallback::Notify), so that OpenSSL never touches a socket
// itself. The BIO carries a record {write, read, control trampolines, owner};
// the trampolines turn the toolkit's exceptions into BIO results and retry
// flags, and nothing thrown ever crosses OpenSSL's C code.
#pragma once

#include <openssl/bio.h>

namespace p2ptoolkit::tls {

class SCallback {
public:
    // What the BIO calls. An ESocketWouldBlock from read or write becomes a
    // retry, an ESocketNullByteRecv from read the end of the stream, any
    // other toolkit exception a failed call.
    class Notify {
    public:
        virtual ~Notify() = default;
        virtual int write(const void* data, int length) = 0;
        virtual int read(void* buffer, int length) = 0;
        virtual void close() = 0;
    };

    using WriteTrampoline = int (*)(SCallback* owner, const void* data, int length);
    using ReadTrampoline = int (*)(SCallback* owner, void* buffer, int length);
    using ControlTrampoline = void (*)(SCallback* owner);

    // The record that the BIO carries in its data field.
    struct Record {
        WriteTrampoline write;
        ReadTrampoline read;
        ControlTrampoline control;
        SCallback* owner;
    };

    // A new BIO of the callback method with its record; no Notify yet. The
    // BIO is null when OpenSSL could not make one.
    SCallback() noexcept;
    // Cuts the BIO off from this object (its calls then do nothing) and
    // drops this object's reference; a connection that still holds the BIO
    // frees it later.
    ~SCallback();
    SCallback(const SCallback&) = delete;
    SCallback& operator=(const SCallback&) = delete;

    BIO* bio() const noexcept { return m_bio; }
    Notify* notify() const noexcept { return m_notify; }
    void setNotify(Notify* notify) noexcept { m_notify = notify; }
    // BIO_FLAGS_READ | BIO_FLAGS_SHOULD_RETRY.
    void setRetryRead() noexcept;
    // BIO_FLAGS_WRITE | BIO_FLAGS_SHOULD_RETRY.
    void setRetryWrite() noexcept;

    static int callWrite(SCallback* owner, const void* data, int length);
    static int callRead(SCallback* owner, void* buffer, int length);
    static void callCtrl(SCallback* owner);

    // The one callback method (type 48, "callback method").
    static const BIO_METHOD* method() noexcept;

private:
    BIO* m_bio;
    Notify* m_notify;
};

}  // namespace p2ptoolkit::tls
