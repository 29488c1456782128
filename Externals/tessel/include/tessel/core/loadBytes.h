#pragma once

#include <cstring>
#include <type_traits>

namespace tessel::core {

// A value of a loaded file image at any address: records inside ".bdae"
// images are packed, so fields are copied out rather than dereferenced.
template <class T>
inline T loadBytes(const void* bytes)
{
    static_assert(std::is_trivially_copyable_v<T>, "loadBytes copies the value's bytes");
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

}  // namespace tessel::core
