#pragma once

#include "tessel/core/tessel_types.h"
#include "tessel/video/BufferTypes.h"

namespace tessel::video {

// What the driver's buffer creation is asked for.
struct SBufferDesc {
    SBufferDesc() = default;
    SBufferDesc(u16 type, u8 usage, u32 size, void* clientData = nullptr, bool ownClientData = true,
                u8 hostBufferCount = 1)
        : type(type),
          usage(usage),
          size(size),
          clientData(clientData),
          ownClientData(ownClientData),
          hostBufferCount(hostBufferCount)
    {
    }

    // E_BUFFER_TYPE in bits 0-3, EBT_MEMORY_CATEGORY in bit 15.
    u16 type = EBT_VERTEX;
    u8 usage = EBU_STATIC;
    u32 size = 0;
    // Initial content of `size` bytes, or null. An owned block must come from
    // `new u8[]`: the buffer frees it with delete[].
    void* clientData = nullptr;
    bool ownClientData = true;
    // 1 to TESSEL_MAX_HOST_BUFFER_COUNT; other values are clamped.
    u8 hostBufferCount = 1;
};

using SBufferDescription = SBufferDesc;

}  // namespace tessel::video
