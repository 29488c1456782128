#pragma once

#include "tessel/core/tessel_types.h"
#include "tessel/video/SColor.h"
#include "tessel/video/SShaderParameterDef.h"

namespace tessel::video::material_values {

// The value storage of a renderer (its defaults) and of a material use one
// layout: each parameter's elements start at the byte offset its definition
// holds in `index`. These write and reset them for both.

inline u8* at(const SShaderParameterDef& parameter, u8* block)
{
    return block + parameter.index;
}
inline const u8* at(const SShaderParameterDef& parameter, const u8* block)
{
    return block + parameter.index;
}

// Bytes the parameter takes in the block.
u32 byteSize(const SShaderParameterDef& parameter);

// Writes elements first .. first + count - 1 from a source of `sourceType`
// whose elements lie `stride` bytes apart (0: the source type's element
// width, pointer-sized for textures and lights). `exact` takes only the
// parameter's own type (any sampler type for a sampler); otherwise float4,
// color and colorf convert into one another. False when the type pair or
// the element range does not fit, or a texture of another sampler type was
// refused.
bool writeArray(const SShaderParameterDef& parameter, u8* block, u8 sourceType, const void* source, u32 first,
                u32 count, u32 stride, bool exact);

// A colour into a float4 or colorf (bytes / 255) or color element; false
// for other types.
bool writeColor(const SShaderParameterDef& parameter, u8* block, u16 element, SColor color);

// Zeroes the parameter, then 2x2 and 3x3 matrices become the identity. The
// parameter must hold no references.
void initialize(const SShaderParameterDef& parameter, u8* block);
// Releases the parameter's references and blocks, then writes its type's
// neutral value.
void resetToNeutral(const SShaderParameterDef& parameter, u8* block);

}  // namespace tessel::video::material_values
