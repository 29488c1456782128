#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::io {
class IReadFile;
}

// The KTX 1.1 container: a 64-byte header of OpenGL enumerants, key and
// value data, then each level's size followed by its faces.
namespace tessel::video::ktx {

constexpr u32 HEADER_SIZE = 64;
constexpr u8 IDENTIFIER[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};

// The header's twelve words from offset 16, in this machine's byte order.
struct SHeader {
    u32 glType;
    u32 glTypeSize;
    u32 glFormat;
    u32 glInternalFormat;
    u32 glBaseInternalFormat;
    u32 pixelWidth;
    u32 pixelHeight;
    u32 pixelDepth;
    u32 numberOfArrayElements;
    u32 numberOfFaces;
    u32 numberOfMipmapLevels;
    u32 bytesOfKeyValueData;
};

inline u32 swap32(u32 value)
{
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

// Reads and checks the header at offset 0 (messages as the loader logs
// them); `hostOrder` tells whether the file's words are this machine's.
bool readHeader(io::IReadFile* file, SHeader& header, bool& hostOrder);

// The pixel format of a header, EPF_UNKNOWN for a combination the engine
// has no format for.
u32 pixelFormatOf(const SHeader& header, bool hostOrder);

// The number of levels the file stores (0 in the header means one).
inline u32 levelCountOf(const SHeader& header)
{
    return header.numberOfMipmapLevels > 1 ? header.numberOfMipmapLevels : 1;
}

}  // namespace tessel::video::ktx
