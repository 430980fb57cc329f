// SerializeItem<T>: how the serialisable containers write and read one item.
// Texts, numbers and characters go through the archive's own operations, a
// Memory as a blob, and an ISerialize object through write(ISerialize&), so
// that the archive picks its form. A type with another form specialises this
// template; `present` says whether a keyed dictionary writes an item's value
// child at all (always, unless specialised).
#pragma once

#include <type_traits>

#include "toolkit/libs/base/memory.h"
#include "toolkit/libs/base/serialize.h"

namespace p2ptoolkit {

template <class T>
struct SerializeItem {
    static void write(IWriter& writer, T& item) {
        if constexpr (std::is_base_of_v<ISerialize, T>)
            writer.write(static_cast<ISerialize&>(item));
        else if constexpr (std::is_same_v<T, Memory>)
            writer.writeBlob(item);
        else
            writer.write(item);
    }
    static void read(IReader& reader, T& item) {
        if constexpr (std::is_base_of_v<ISerialize, T>)
            reader.read(static_cast<ISerialize&>(item));
        else if constexpr (std::is_same_v<T, Memory>)
            reader.readBlob(item);
        else
            reader.read(item);
    }
    static bool present(const T&) { return true; }
};

}  // namespace p2ptoolkit
