#pragma once

#include <cstring>

#include "tessel/core/tessel_types.h"
#include "tessel/io/IReadFile.h"
#include "tessel/io/IWriteFile.h"

// Small byte helpers the image loaders and writers share.
namespace tessel::video::imagefile {

inline const char* nameOf(io::IReadFile* file)
{
    return file && file->getFileName() ? file->getFileName() : "";
}

// True when exactly `size` bytes came.
inline bool readExact(io::IReadFile* file, void* buffer, u64 size)
{
    if (size > 0x7FFFFFFFu) {
        return false;
    }
    return size == 0 || file->read(buffer, static_cast<u32>(size)) == static_cast<s32>(size);
}

inline bool writeExact(io::IWriteFile* file, const void* buffer, u64 size)
{
    if (size > 0x7FFFFFFFu) {
        return false;
    }
    return size == 0 || file->write(buffer, static_cast<u32>(size)) == static_cast<s32>(size);
}

// Bytes left between the position and the end.
inline u64 bytesLeft(io::IReadFile* file)
{
    const s32 size = file->getSize();
    const s32 position = file->getPos();
    return size > position ? static_cast<u64>(size - position) : 0u;
}

inline u16 le16(const u8* bytes)
{
    return static_cast<u16>(bytes[0] | bytes[1] << 8);
}

inline u32 le32(const u8* bytes)
{
    return static_cast<u32>(bytes[0]) | static_cast<u32>(bytes[1]) << 8 | static_cast<u32>(bytes[2]) << 16 |
           static_cast<u32>(bytes[3]) << 24;
}

inline void putLe16(u8* bytes, u32 value)
{
    bytes[0] = static_cast<u8>(value);
    bytes[1] = static_cast<u8>(value >> 8);
}

inline void putLe32(u8* bytes, u32 value)
{
    putLe16(bytes, value);
    putLe16(bytes + 2, value >> 16);
}

// Case-sensitive substring search in the whole name.
inline bool nameContains(const char* name, const char* text)
{
    return name && std::strstr(name, text) != nullptr;
}

// The text from the last '.' to the end, or "" without one.
inline const char* extensionOf(const char* name)
{
    const char* dot = name ? std::strrchr(name, '.') : nullptr;
    return dot ? dot : "";
}

}  // namespace tessel::video::imagefile
