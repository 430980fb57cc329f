// The serialisation interfaces. An ISerialize object knows how to write itself
// to an archive and read itself back, in two forms: positional (IWriter,
// IReader, joined in IArchive) and keyed (IKeyWriter, IKeyReader), where every
// field sits under a named child. The archive, not the object, picks the form:
// a binary archive's write(ISerialize&) calls the object's write(IWriter&), a
// keyed archive's calls writeKeyed(IKeyWriter&); reading likewise.
#pragma once

#include <cstdint>

#include "toolkit/libs/base/memory.h"
#include "toolkit/libs/base/string.h"

namespace p2ptoolkit {

class IReader;
class IWriter;
class IKeyReader;
class IKeyWriter;

class ISerialize {
public:
    virtual ~ISerialize() = default;
    virtual void readKeyed(IKeyReader& reader) = 0;
    virtual void read(IReader& reader) = 0;
    virtual void writeKeyed(IKeyWriter& writer) = 0;
    virtual void write(IWriter& writer) = 0;

protected:
    ISerialize() = default;
    ISerialize(const ISerialize&) = default;
    ISerialize& operator=(const ISerialize&) = default;
};

class IWriter {
public:
    virtual ~IWriter() = default;
    // Raw bytes, without a length.
    virtual void write(const void* data, unsigned n) = 0;
    // The first n bytes of m, without a length; n must be within m.
    virtual void write(const Memory& m, unsigned n) = 0;
    // An object, in the form that this archive uses.
    virtual void write(ISerialize& object) = 0;
    // A whole Memory, with its size.
    virtual void writeBlob(const Memory& m) = 0;
    virtual void write(const String& s) = 0;
    virtual void write(char c) = 0;
    virtual void write(unsigned char c) = 0;
    virtual void write(bool b) = 0;
    virtual void write(int v) = 0;
    virtual void write(short v) = 0;
    virtual void write(unsigned v) = 0;
    virtual void write(unsigned short v) = 0;
    // A hint no archive acts on; kept so that every writer has the same
    // operations. Does nothing.
    virtual void hint(unsigned) {}

protected:
    IWriter() = default;
    IWriter(const IWriter&) = default;
    IWriter& operator=(const IWriter&) = default;
};

class IReader {
public:
    virtual ~IReader() = default;
    virtual void read(void* data, unsigned n) = 0;
    // A new Memory of n bytes.
    virtual void read(Memory& m, unsigned n) = 0;
    // An object, in the form that this archive uses.
    virtual void read(ISerialize& object) = 0;
    virtual void readBlob(Memory& m) = 0;
    virtual void read(String& s) = 0;
    virtual void read(char& c) = 0;
    virtual void read(unsigned char& c) = 0;
    virtual void read(bool& b) = 0;
    virtual void read(int& v) = 0;
    virtual void read(short& v) = 0;
    virtual void read(unsigned& v) = 0;
    virtual void read(unsigned short& v) = 0;
    // Bytes left to read.
    virtual unsigned remaining() = 0;
    // The current position.
    virtual unsigned tell() = 0;
    // Moves to an absolute position.
    virtual void seek(unsigned position) = 0;

protected:
    IReader() = default;
    IReader(const IReader&) = default;
    IReader& operator=(const IReader&) = default;
};

class IKeyWriter : public IWriter {
public:
    using IWriter::write;
    // The writer of a new child named `name`, owned by this writer.
    virtual IKeyWriter* key(const String& name) = 0;
    virtual IKeyWriter* key(const char* name) = 0;
    // An attribute of the child that was just opened; returns this writer.
    virtual IKeyWriter* addAttribute(const String& name, const String& value) = 0;
};

class IKeyReader : public IReader {
public:
    using IReader::read;
    // Children of that name not yet read.
    virtual unsigned count(const String& name) = 0;
    virtual unsigned count(const char* name) = 0;
    // Whether such a child remains.
    virtual bool has(const String& name) = 0;
    virtual bool has(const char* name) = 0;
    // The reader of the next such child, owned by this reader.
    virtual IKeyReader* key(const String& name) = 0;
    virtual IKeyReader* key(const char* name) = 0;
    virtual bool hasAttribute(const char* name) = 0;
    virtual String attributeValue(const char* name) = 0;
};

// A writer and a reader in one object.
class IArchive : public IWriter, public IReader {
public:
    using IReader::read;
    using IWriter::write;
    ~IArchive() override = default;
};

}  // namespace p2ptoolkit
