#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::video {

// Vertex attributes; bit a of an attribute mask is attribute a.
enum E_VERTEX_ATTRIBUTE : u16 {
    EVA_POSITION = 0,
    EVA_TEXCOORD0 = 1,  // TexCoord0 to TexCoord13 follow in order
    EVA_TEXCOORD13 = 14,
    EVA_NORMAL = 15,
    EVA_COLOR0 = 16,
    EVA_COLOR1 = 17,
    EVA_TANGENT0 = 18,   // Tangent0 to Tangent3
    EVA_BINORMAL0 = 22,  // Binormal0 to Binormal3
    EVA_SKIN_WEIGHTS = 26,
    EVA_SKIN_INDICES = 27,
    EVA_CUSTOM = 28,
    EVA_INSTANCE_ID = 29,
    EVA_COUNT = 30,
};

// Texture coordinate sets that an attribute mask can name.
inline constexpr u32 MAX_TEXCOORD_SET_COUNT = 14;

// Component types of a vertex stream.
enum E_COMPONENT_TYPE : u16 {
    ECT_BYTE = 0,
    ECT_UNSIGNED_BYTE = 1,
    ECT_SHORT = 2,
    ECT_UNSIGNED_SHORT = 3,
    ECT_INT = 4,
    ECT_UNSIGNED_INT = 5,
    ECT_FLOAT = 6,
    // The entry has no stream.
    ECT_NONE = 255,
};

// Bytes of one component of `type`; 0 for a type outside the table.
constexpr u32 getComponentTypeSize(u32 type)
{
    constexpr u8 kSizes[] = {1, 1, 2, 2, 4, 4, 4};
    return type <= ECT_FLOAT ? kSizes[type] : 0;
}

}  // namespace tessel::video
