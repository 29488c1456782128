/*
 * Writes, initializes and resets parameter values inside one raw byte block, finding each by the
 * offset in its definition. Writes from outside go through writeArray, which checks the types and
 * leaves conversion to a copier picked by type pair, or through writeColor for a single colour.
 * resetToNeutral builds on initialize and adds what zeroing alone cannot do: it releases what is
 * held first and sets colours to white last.
 */
#include "CMaterialValueBlock.h"

#include <cstring>

#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"
#include "tessel/video/ShaderParameterValues.h"

namespace tessel::video::material_values {

namespace {

constexpr f32 kIdentity2[4] = {1.0f, 0.0f, 0.0f, 1.0f};
constexpr f32 kIdentity3[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
constexpr f32 kOnes[4] = {1.0f, 1.0f, 1.0f, 1.0f};
// The packed form of kOnes: each channel is 255, and 255 / 255 is 1.0.
constexpr u32 kOpaqueWhite = 0xFFFFFFFFu;

// Repeats one element over the whole array. `size` must be the parameter's element width, as it is
// also the step between elements.
void fill(const SShaderParameterDef& parameter, u8* block, const void* element, std::size_t size)
{
    u8* value = at(parameter, block);
    for (u32 i = 0; i < parameter.arraySize; ++i) {
        std::memcpy(value + static_cast<std::size_t>(i) * size, element, size);
    }
}

// Two sampler types fit each other even when `exact` is set; the texture's own type is left for
// the copier to judge.
bool fitsType(const SShaderParameterDef& parameter, u8 sourceType, bool exact)
{
    if (isSamplerParameterType(sourceType) && isSamplerParameterType(parameter.valueType)) {
        return true;
    }
    return exact ? sourceType == parameter.valueType : isParameterTypeCompatible(sourceType, parameter.valueType);
}

}  // namespace

// Three float4 elements take 3 * 16 = 48 bytes.
u32 byteSize(const SShaderParameterDef& parameter)
{
    return static_cast<u32>(getParameterTypeElementSize(parameter.valueType)) * parameter.arraySize;
}

bool writeArray(const SShaderParameterDef& parameter, u8* block, u8 sourceType, const void* source, u32 first,
                u32 count, u32 stride, bool exact)
{
    if (!fitsType(parameter, sourceType, exact)) {
        return false;
    }
    // A texture's own sampler type decides, whatever sampler type the
    // caller named, so any sampler source goes through the parameter's copier.
    const u8 copierSource = isSamplerParameterType(sourceType) ? parameter.valueType : sourceType;
    const ParameterElementCopier copy = getParameterElementCopier(parameter.valueType, copierSource);
    // A pair can pass the type check and still have no copier, in which case nothing is written.
    if (copy == nullptr) {
        return false;
    }
    const u32 width = static_cast<u32>(getParameterTypeElementSize(sourceType));
    return copy(parameter, at(parameter, block), source, first, count, stride != 0 ? stride : width);
}

bool writeColor(const SShaderParameterDef& parameter, u8* block, u16 element, SColor color)
{
    if (element >= parameter.arraySize) {
        return false;
    }
    u8* value = at(parameter, block);
    if (parameter.valueType == ESPT_COLOR) {
        // Elements lie packed at their own width: element 2 starts at byte 8 for a packed colour,
        // but at byte 32 for four floats.
        std::memcpy(value + static_cast<std::size_t>(element) * sizeof(u32), &color.color, sizeof(u32));
        return true;
    }
    if (parameter.valueType != ESPT_FLOAT4 && parameter.valueType != ESPT_COLORF) {
        return false;
    }
    const SColorf floats(color);
    const f32 channels[4] = {floats.r, floats.g, floats.b, floats.a};
    std::memcpy(value + static_cast<std::size_t>(element) * sizeof channels, channels, sizeof channels);
    return true;
}

void initialize(const SShaderParameterDef& parameter, u8* block)
{
    // Overwrites without releasing, so a reference still held here would be lost without its count
    // going down.
    std::memset(at(parameter, block), 0, byteSize(parameter));
    if (parameter.valueType == ESPT_FLOAT2X2) {
        fill(parameter, block, kIdentity2, sizeof kIdentity2);
    } else if (parameter.valueType == ESPT_FLOAT3X3) {
        fill(parameter, block, kIdentity3, sizeof kIdentity3);
    }
}

void resetToNeutral(const SShaderParameterDef& parameter, u8* block)
{
    // Must come before the zeroing, which wipes the pointers needed for the release.
    releaseParameterValues(parameter, at(parameter, block));
    initialize(parameter, block);
    // Other types keep what initialize wrote: the identity for 2x2 and 3x3 matrices, zero for the
    // rest.
    if (parameter.valueType == ESPT_FLOAT4 || parameter.valueType == ESPT_COLORF) {
        fill(parameter, block, kOnes, sizeof kOnes);
    } else if (parameter.valueType == ESPT_COLOR) {
        fill(parameter, block, &kOpaqueWhite, sizeof kOpaqueWhite);
    }
}

}  // namespace tessel::video::material_values
