#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::video {

// How one engine pixel format maps onto GL. A substitute of 54 (no format)
// means the format cannot be used that way.
struct SGLFormatRecord {
    // The format a texture of this format is created with.
    u16 Substitute = 54;
    // The same for textures that are render targets.
    u16 RenderTargetFormat = 54;
    // For glTexImage and glCompressedTexImage.
    u32 InternalFormat = 0;
    // For glTexStorage.
    u32 StorageInternalFormat = 0;
    // The format and type arguments of uploads and read-backs.
    u32 Format = 0;
    u32 Type = 0;
    // For glRenderbufferStorage; 0 when it cannot be a render buffer.
    u32 RenderBufferFormat = 0;
};

}  // namespace tessel::video
