#pragma once

#include "tessel/core/matrix4.h"
#include "tessel/core/tessel_types.h"
#include "tessel/video/CLightFwd.h"
#include "tessel/video/ITextureFwd.h"

namespace tessel::video {

struct SShaderParameterDef;

// How the values of shader parameters sit in a value storage (a renderer's, a
// material's or the global manager's) and how they are written there.
//
// `value` below is the storage at the parameter's value offset. Element i of
// a number or colour parameter starts at value + i x its element size.
// Elements of float4x4, sampler and light parameters are one pointer each, in
// consecutive pointer-sized slots from `value`, whatever the array size: the
// writers here, the global manager and the upload that reads matrices all use
// that one rule. A float4x4 element still reserves a whole matrix in the
// layout, so the slots of any array fit in its bytes. A float4x4 slot points
// at a block of the matrix block pool (null reads as the identity); a sampler
// slot holds one reference to its texture, a light slot one to its light.
// Value offsets need not be aligned, so slots are read and written bytewise.

// The sampler type a texture binds to: sampler1D plus the texture's type
// (1D, 2D, 3D, cube map, rectangle). Types beyond the rectangle give values
// that no sampler parameter has. 255 for null.
u8 getTextureSamplerType(const ITexture* texture);
constexpr bool isSamplerParameterType(u32 type)
{
    return type >= 12 && type <= 16;
}

// Slot accessors; the element must lie inside the parameter's array.
core::matrix4* getParameterMatrixBlock(const u8* value, u32 element);
// The identity when the element has no block.
const core::matrix4& getParameterMatrix(const u8* value, u32 element);
// Copies `matrix` into the element's block, taking one from the pool first
// when it has none. False, and the slot left null, when no block can be had.
bool setParameterMatrix(u8* value, u32 element, const core::matrix4& matrix);
ITexture* getParameterTexture(const u8* value, u32 element);
// Stores `texture` (which gains a reference) and releases the previous one.
// No type check: see getTextureSamplerType.
void setParameterTexture(u8* value, u32 element, ITexture* texture);
CLight* getParameterLight(const u8* value, u32 element);
// Stores `light` (which gains a reference) and releases the previous one.
void setParameterLight(u8* value, u32 element, CLight* light);

// Writes elements first .. first + count - 1 of `parameter` from the source
// elements at source + (i - first) x sourceStride. False, with nothing
// written, when the range leaves the parameter's array or the source is null;
// false also when an element was refused (a texture of another sampler type,
// reported, the other elements still written).
using ParameterElementCopier = bool (*)(const SShaderParameterDef& parameter, u8* value, const void* source, u32 first,
                                        u32 count, u32 sourceStride);

// The copier that writes values of `sourceType` into a parameter of
// `parameterType`; null when isParameterTypeCompatible refuses the pair.
// Values of the parameter's own width are copied as they are; a colour into
// float4 or colorf becomes each byte times the f32 nearest 1/255; float4 or
// colorf into a colour is clamped to 0..255 and truncated per channel (see
// SColorf::toClampedSColor). Textures and lights are stored with their
// reference counts kept; a texture of another sampler type is refused with
// "Material Parameter Error: trying to set parameter %s of type %s from type
// %s". Matrices go into pooled blocks.
ParameterElementCopier getParameterElementCopier(u32 parameterType, u32 sourceType);

// After the parameter's values were copied bytewise from another storage:
// every texture and light gains a reference, and every float4x4 element gets
// a block of its own holding the same matrix, so that both storages can be
// released. Other types are left alone.
void grabParameterValues(const SShaderParameterDef& parameter, u8* value);
// Returns every float4x4 block to the pool and releases every texture and
// light, leaving null slots. Other types are left alone.
void releaseParameterValues(const SShaderParameterDef& parameter, u8* value);

}  // namespace tessel::video
