#pragma once

#include "tessel/core/tessel_types.h"
#include "tessel/video/E_PIXEL_FORMAT.h"

namespace tessel::video {

// Bits 0-2 of a texture's state word.
enum E_TEXTURE_TYPE : u32 {
    ETT_1D = 0,
    ETT_2D = 1,
    ETT_3D = 2,
    ETT_CUBE_MAP = 3,
    ETT_RECTANGLE = 4,
    ETT_SHADOW_2D = 5,
    ETT_SHADOW_CUBE = 6,
    ETT_PROJECTION = 7,
};

enum E_TEXTURE_LAYOUT : u32 {
    ETL_LINEAR = 0,
    ETL_LINEAR_UNIFORM_PITCH = 1,
    ETL_TILED_32 = 2,
    ETL_SWIZZLED = 3,
    ETL_PSP2_RAW = 4,
};

enum E_TEXTURE_USAGE : u32 {
    ETU_STATIC = 0,
    ETU_DYNAMIC = 1,
    ETU_STREAM = 2,
    ETU_SYSTEM = 3,
};

// What a texture is: the record passed to IVideoDriver::createTexture and
// filled from a texture by ITexture::getDescription.
struct STextureDesc {
    u32 type = ETT_2D;
    u32 pixelFormat = EPF_A8R8G8B8;
    u32 layout = ETL_LINEAR;
    u32 usage = ETU_STATIC;
    s32 width = 1;
    s32 height = 1;
    // Only a 3D texture keeps it; every other type gets depth 1.
    s32 depth = 1;
    bool hasMipmaps = false;
    bool isRenderTarget = false;
    // Set by callers that want the texture in the manager's listed textures;
    // the texture itself never reads it.
    u8 listed = 0;
    // Chooses which of the driver's texture-memory counters is charged.
    bool memoryClass = false;
};

}  // namespace tessel::video
