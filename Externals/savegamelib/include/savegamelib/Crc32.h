#pragma once

#include <cstddef>
#include <cstdint>

namespace savegamelib {

// The reflected CRC-32 of zlib and PKZIP (polynomial 0xEDB88320, started at
// 0xFFFFFFFF, the complement stored) over a table built at first use. Every
// container object carries it over its uncompressed bytes.
uint32_t Crc32(const void* bytes, size_t size);

}  // namespace savegamelib
