#pragma once

#include <cstddef>

#include "tessel/core/tessel_types.h"

namespace tessel::video {

// The value types of shader parameters, in value order: X(enumerator, display
// name, bytes one element takes in a value storage). Texture and light
// elements hold a pointer; a float4x4 element reserves a whole matrix although
// it holds only a pointer to a pooled matrix block.
#define TESSEL_SHADER_PARAMETER_TYPES(X)              \
    X(ESPT_UBYTE, "ubyte", 1)                         \
    X(ESPT_INT, "int", 4)                             \
    X(ESPT_INT2, "int2", 8)                           \
    X(ESPT_INT3, "int3", 12)                          \
    X(ESPT_INT4, "int4", 16)                          \
    X(ESPT_FLOAT, "float", 4)                         \
    X(ESPT_FLOAT2, "float2", 8)                       \
    X(ESPT_FLOAT3, "float3", 12)                      \
    X(ESPT_FLOAT4, "float4", 16)                      \
    X(ESPT_FLOAT2X2, "float2x2", 16)                  \
    X(ESPT_FLOAT3X3, "float3x3", 36)                  \
    X(ESPT_FLOAT4X4, "float4x4", 64)                  \
    X(ESPT_SAMPLER1D, "sampler1D", sizeof(void*))     \
    X(ESPT_SAMPLER2D, "sampler2D", sizeof(void*))     \
    X(ESPT_SAMPLER3D, "sampler3D", sizeof(void*))     \
    X(ESPT_SAMPLERCUBE, "samplerCUBE", sizeof(void*)) \
    X(ESPT_SAMPLERRECT, "samplerRECT", sizeof(void*)) \
    X(ESPT_COLOR, "color", 4)                         \
    X(ESPT_COLORF, "colorf", 16)                      \
    X(ESPT_LIGHT, "light", sizeof(void*))

enum E_SHADER_PARAMETER_TYPE : u8 {
#define TESSEL_SHADER_PARAMETER_TYPE_ENUMERATOR(enumerator, name, size) enumerator,
    TESSEL_SHADER_PARAMETER_TYPES(TESSEL_SHADER_PARAMETER_TYPE_ENUMERATOR)
#undef TESSEL_SHADER_PARAMETER_TYPE_ENUMERATOR
        ESPT_COUNT,
    // Stored where a parameter has no value type.
    ESPT_NONE = 255,
};

static_assert(ESPT_COUNT == 20, "the type names are stored by position");

// The names, in value order, followed by a null.
const char* const* getParameterTypeNames();

// The name of `type`; "unknown" for 255 and anything else outside the table.
const char* getParameterTypeName(u32 type);

// Whether a value of `sourceType` may be written into a parameter of
// `parameterType`: every type takes only itself, except that float4, color
// and colorf take one another. False when either is outside the table.
constexpr bool isParameterTypeCompatible(u32 sourceType, u32 parameterType)
{
    // Bit s of entry t: type t takes source type s.
    constexpr u32 colourLike = (1u << ESPT_FLOAT4) | (1u << ESPT_COLOR) | (1u << ESPT_COLORF);
    constexpr u32 masks[] = {
#define TESSEL_SHADER_PARAMETER_TYPE_MASK(enumerator, name, size) \
    ((1u << (enumerator)) & colourLike) != 0 ? colourLike : 1u << (enumerator),
        TESSEL_SHADER_PARAMETER_TYPES(TESSEL_SHADER_PARAMETER_TYPE_MASK)
#undef TESSEL_SHADER_PARAMETER_TYPE_MASK
    };
    static_assert(sizeof(masks) / sizeof(masks[0]) == ESPT_COUNT);
    return parameterType < ESPT_COUNT && sourceType < ESPT_COUNT && ((masks[parameterType] >> sourceType) & 1u) != 0;
}

// Bytes one element of `type` takes in a value storage; 0 outside the table.
constexpr std::size_t getParameterTypeElementSize(u32 type)
{
    constexpr std::size_t sizes[] = {
#define TESSEL_SHADER_PARAMETER_TYPE_SIZE(enumerator, name, size) size,
        TESSEL_SHADER_PARAMETER_TYPES(TESSEL_SHADER_PARAMETER_TYPE_SIZE)
#undef TESSEL_SHADER_PARAMETER_TYPE_SIZE
    };
    return type < ESPT_COUNT ? sizes[type] : 0;
}

}  // namespace tessel::video
