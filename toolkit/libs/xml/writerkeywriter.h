// WriterKeyWriter: the keyed writer that turns an object's keyed form into
// indented XML text. One writer stands for one nesting level; a level creates
// the writer of the next on its first `key` and reuses it for later keys.
//
// The keyed XML file format: no declaration; the root element is named after
// the root key; each key is a child element whose text is the value; objects
// and lists are nested elements, each level indented by one blank more; lines
// are separated by CR LF, with no line break after the root's end tag.
// Values are escaped ("&", "<", ">", and blanks at either end as character
// references; see entities.h); names are written as given.
//
// Elements are closed lazily: an end tag goes out when the next key of the
// same level is opened or when a level above is closed. The text is complete
// once the root writer has been closed. All levels write into one buffer that
// is handed to the output in large pieces and when the root is closed.
//
// Destructors never throw: call close() on the root writer to learn of a
// failed output; a destructor that meets a failure only logs it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "toolkit/libs/base/serialize.h"
#include "toolkit/libs/base/string.h"

namespace p2ptoolkit::xml {

class WriterKeyWriter : public IKeyWriter {
public:
    // A root writer over `output` (not owned). `indent` goes before each line
    // of this level's children: empty for a document.
    WriterKeyWriter(IWriter* output, const String& indent);
    ~WriterKeyWriter() override;
    WriterKeyWriter(const WriterKeyWriter&) = delete;
    WriterKeyWriter& operator=(const WriterKeyWriter&) = delete;

    // Writes a pending ">", closes the levels below and this level's open
    // element. On the root writer, then hands all buffered text to the output,
    // where an exception of the output passes through.
    void close();

    using IWriter::write;

    // IKeyWriter: the writer of the new child element, into which its value
    // or object is then written.
    IKeyWriter* key(const String& name) override;
    IKeyWriter* key(const char* name) override;
    // Writes name="value" into the start tag just opened by `key` (call it
    // before any value); returns this writer.
    IKeyWriter* addAttribute(const String& name, const String& value) override;

    // IWriter: values as text. Numbers in decimal, booleans "true"/"false",
    // blobs and Memory in Base64, texts and bytes escaped.
    void write(const void* data, unsigned n) override;
    void write(const Memory& m, unsigned n) override;
    void write(ISerialize& object) override;
    void writeBlob(const Memory& m) override;
    void write(const String& s) override;
    void write(char c) override;
    void write(unsigned char c) override;
    void write(bool b) override;
    void write(int v) override;
    void write(short v) override;
    void write(unsigned v) override;
    void write(unsigned short v) override;

private:
    class Sink;

    WriterKeyWriter(const std::shared_ptr<Sink>& sink, const String& indent);

    IKeyWriter* openKey(const char* name, uint32_t n);
    // Steps shared by key and close: a pending ">", the level below, the
    // open element's end tag.
    void closeLevel();
    void closePendingTag();
    void put(const char* p, uint32_t n);
    void putValue(const char* p, uint32_t n, bool attribute);
    template <class T>
    void putNumber(T v);

    std::unique_ptr<WriterKeyWriter> m_child;
    std::shared_ptr<Sink> m_sink;
    String m_indent;
    // The name of the element opened by the last key (its bytes are kept:
    // the caller's text may not live as long).
    std::string m_openName;
    bool m_elementOpen;
    bool m_startTagClosed;
    bool m_hasChildElements;
    bool m_root;
};

}  // namespace p2ptoolkit::xml
