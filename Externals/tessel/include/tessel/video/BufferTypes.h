#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::video {

// Bits 0-3 of a buffer's type word. The OpenGL driver binds them to the
// array, element array, pixel pack and pixel unpack targets.
enum E_BUFFER_TYPE : u16 {
    EBT_VERTEX = 0,
    EBT_INDEX = 1,
    EBT_PIXEL_PACK = 2,
    EBT_PIXEL_UNPACK = 3,
    EBT_TYPE_MASK = 0xF,
    // Chooses which of the driver's two buffer-memory counters is charged;
    // passed on to the driver's buffer class unchanged.
    EBT_MEMORY_CATEGORY = 0x8000,
};

// The usage byte: the kind in bits 0-2, access bits 3-5. Bits 6-7 carry no
// named values but belong to the kind when kinds are compared.
enum E_BUFFER_USAGE : u8 {
    EBU_STATIC = 0,
    EBU_DYNAMIC = 1,
    EBU_STREAM = 2,
    EBU_SYSTEM = 3,
    // Never dirtied and never bound: the content lives in client data only.
    EBU_NONE = 4,

    EBU_KIND_MASK = 0xC7,
    // The content is read back through mapping.
    EBU_READ = 0x8,
    // The content is written through mapping.
    EBU_WRITE = 0x10,
    // Writes must reach every host buffer.
    EBU_WRITE_ALL_HOSTS = 0x20,
    EBU_ACCESS_MASK = 0x38,

    EBU_UNKNOWN = 255,
};

// Access of a mapping.
enum E_BUFFER_MAP_ACCESS : u8 {
    EBMA_READ = 0,
    EBMA_WRITE = 1,
    EBMA_READ_WRITE = 2,
};

// Flags of IBuffer::map, handed on to the driver's mapImpl.
enum E_BUFFER_MAP_FLAG : u32 {
    EBMF_DISCARD = 0x1,
    // Temporary copies come from the tracked heap, not the scratch heap.
    EBMF_TRACKED_COPY = 0x2,
    EBMF_UNSYNCHRONIZED = 0x4,
    EBMF_EXPLICIT_FLUSH = 0x8,
    // The last unmap of a client-data mapping uploads the range at once.
    EBMF_UPLOAD_AT_UNMAP = 0x10,
    // The last unmap of a client-data mapping only records the range.
    EBMF_RECORD_RANGE = 0x100,
};

// Flags of IBuffer::bind, handed on to the driver's bindImpl.
enum E_BUFFER_BIND_FLAG : u32 {
    // The driver's class may drop the client data once it is uploaded.
    EBBF_RELEASE_CLIENT_DATA = 0x1,
};

// A buffer rotates among at most this many driver-side stores.
inline constexpr u32 TESSEL_MAX_HOST_BUFFER_COUNT = 3;

// "Static", "Dynamic (R)", ...; "unknown" for EBU_UNKNOWN. Callers pass 0 to
// 63 or 255; anything else also answers "unknown".
const char* getBufferUsageName(u8 usage);

}  // namespace tessel::video
