#include "toolkit/libs/xml/writerkeywriter.h"

#include <charconv>
#include <cstring>

#include "toolkit/libs/base/base64.h"
#include "toolkit/libs/base/exception.h"
#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/stringaddition.h"
#include "toolkit/libs/xml/entities.h"

namespace p2ptoolkit::xml {

// The buffer that all levels of one document write into. It goes to the
// output when full and when the root is closed; a large piece passes
// straight through. After the output has failed once, the rest is dropped:
// the failure has already reached the caller.
class WriterKeyWriter::Sink {
public:
    static constexpr uint32_t kCapacity = 64 * 1024;

    explicit Sink(IWriter* output) : m_output(output), m_used(0), m_failed(false) {}

    void put(const char* p, uint32_t n) {
        if (n <= kCapacity - m_used) {
            if (!m_buffer) m_buffer.reset(new char[kCapacity]);
            std::memcpy(m_buffer.get() + m_used, p, n);
            m_used += n;
            return;
        }
        flush();
        if (n >= kCapacity) {
            pass(p, n);
            return;
        }
        std::memcpy(m_buffer.get(), p, n);
        m_used = n;
    }

    void flush() {
        if (m_used == 0) return;
        uint32_t n = m_used;
        m_used = 0;
        pass(m_buffer.get(), n);
    }

private:
    void pass(const char* p, uint32_t n) {
        if (m_failed || !m_output) return;
        try {
            m_output->write(static_cast<const void*>(p), n);
        } catch (...) {
            m_failed = true;
            throw;
        }
    }

    IWriter* m_output;
    std::unique_ptr<char[]> m_buffer;
    uint32_t m_used;
    bool m_failed;
};

WriterKeyWriter::WriterKeyWriter(IWriter* output, const String& indent)
    : m_sink(std::make_shared<Sink>(output)),
      m_indent(indent),
      m_elementOpen(false),
      m_startTagClosed(true),
      m_hasChildElements(false),
      m_root(true) {}

WriterKeyWriter::WriterKeyWriter(const std::shared_ptr<Sink>& sink, const String& indent)
    : m_sink(sink),
      m_indent(indent),
      m_elementOpen(false),
      m_startTagClosed(true),
      m_hasChildElements(false),
      m_root(false) {}

WriterKeyWriter::~WriterKeyWriter() {
    try {
        closeLevel();
        if (m_root) m_sink->flush();
    } catch (const Exception& e) {
        P2P_LOG_CAUGHT(e);
    } catch (...) {
        log(kLogTrace, "xml.WriterKeyWriter", "close", "the output failed");
    }
}

void WriterKeyWriter::put(const char* p, uint32_t n) { m_sink->put(p, n); }

void WriterKeyWriter::closePendingTag() {
    if (!m_startTagClosed) {
        put(">", 1);
        m_startTagClosed = true;
    }
}

void WriterKeyWriter::closeLevel() {
    closePendingTag();
    bool childHadElements = false;
    if (m_child) {
        childHadElements = m_child->m_hasChildElements;
        m_child->close();
    }
    if (m_elementOpen) {
        if (childHadElements) {
            put("\r\n", 2);
            put(m_indent.data(), m_indent.length());
        }
        put("</", 2);
        put(m_openName.data(), static_cast<uint32_t>(m_openName.size()));
        put(">", 1);
        m_elementOpen = false;
    }
}

void WriterKeyWriter::close() {
    closeLevel();
    m_hasChildElements = false;
    m_startTagClosed = true;
    m_openName.clear();
    if (m_root) m_sink->flush();
}

IKeyWriter* WriterKeyWriter::openKey(const char* name, uint32_t n) {
    closeLevel();
    if (!m_indent.isEmpty()) {
        put("\r\n", 2);
        put(m_indent.data(), m_indent.length());
    }
    if (!m_child) m_child.reset(new WriterKeyWriter(m_sink, m_indent + ' '));
    m_openName.assign(name, n);
    m_elementOpen = true;
    put("<", 1);
    put(name, n);
    m_child->m_startTagClosed = false;
    return m_child.get();
}

IKeyWriter* WriterKeyWriter::key(const String& name) { return openKey(name.data(), name.length()); }

IKeyWriter* WriterKeyWriter::key(const char* name) {
    return openKey(name, name ? static_cast<uint32_t>(std::strlen(name)) : 0);
}

IKeyWriter* WriterKeyWriter::addAttribute(const String& name, const String& value) {
    put(" ", 1);
    put(name.data(), name.length());
    put("=\"", 2);
    putValue(value.data(), value.length(), true);
    put("\"", 1);
    return this;
}

void WriterKeyWriter::putValue(const char* p, uint32_t n, bool attribute) {
    if (isPlainValue(p, n, attribute)) {
        put(p, n);
        return;
    }
    escapeValue(p, n, attribute, [this](const char* q, uint32_t m) { put(q, m); });
}

template <class T>
void WriterKeyWriter::putNumber(T v) {
    closePendingTag();
    char text[16];
    auto r = std::to_chars(text, text + sizeof text, v);
    put(text, static_cast<uint32_t>(r.ptr - text));
}

void WriterKeyWriter::write(ISerialize& object) {
    closePendingTag();
    object.writeKeyed(*this);
    m_hasChildElements = true;
}

void WriterKeyWriter::write(const String& s) {
    closePendingTag();
    putValue(s.data(), s.length(), false);
}

void WriterKeyWriter::write(const void* data, unsigned n) {
    closePendingTag();
    putValue(static_cast<const char*>(data), n, false);
}

void WriterKeyWriter::write(char c) {
    closePendingTag();
    putValue(&c, 1, false);
}

void WriterKeyWriter::write(const Memory& m, unsigned n) {
    closePendingTag();
    String text = base64Encode(m.data(), n);
    put(text.data(), text.length());
}

void WriterKeyWriter::writeBlob(const Memory& m) {
    closePendingTag();
    String text = base64Encode(m);
    put(text.data(), text.length());
}

void WriterKeyWriter::write(bool b) {
    closePendingTag();
    if (b)
        put("true", 4);
    else
        put("false", 5);
}

void WriterKeyWriter::write(unsigned char c) { putNumber(static_cast<unsigned>(c)); }
void WriterKeyWriter::write(unsigned short v) { putNumber(static_cast<unsigned>(v)); }
void WriterKeyWriter::write(unsigned v) { putNumber(v); }
void WriterKeyWriter::write(short v) { putNumber(static_cast<int>(v)); }
void WriterKeyWriter::write(int v) { putNumber(v); }

}  // namespace p2ptoolkit::xml
