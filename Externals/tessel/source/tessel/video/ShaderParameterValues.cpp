/*
 * Reads and writes shader parameter values kept in a raw byte buffer. Plain types lie in it
 * directly, while matrices, textures and lights are pointer slots: a matrix slot owns a pooled
 * block, and a texture or light slot holds a counted reference. A caller picks a copier for a pair
 * of types, and the copier checks the range before storing elements through the setters. Buffers
 * that were duplicated byte by byte must then be grabbed, and every buffer's slots must be
 * released, to keep blocks and references balanced.
 */
#include "tessel/video/ShaderParameterValues.h"

#include <cstring>
#include <new>

#include "tessel/core/CMatrixBlockPool.h"
#include "tessel/os/Printer.h"
#include "tessel/video/CLight.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/SColor.h"
#include "tessel/video/SShaderParameterDef.h"

namespace tessel::video {

namespace {

static_assert(sizeof(core::matrix4) <= core::CMatrixBlockPool::BLOCK_SIZE, "a matrix fits one pooled block");
// Slots are packed at pointer size from the start of the value, so an element must have room for
// at least one pointer.
static_assert(getParameterTypeElementSize(ESPT_FLOAT4X4) >= sizeof(void*), "a float4x4 element holds its slot");

// Copies the pointer out with memcpy because the byte buffer need not be aligned for one.
template <class T>
T* loadSlot(const u8* value, u32 element)
{
    T* pointer;
    std::memcpy(&pointer, value + static_cast<std::size_t>(element) * sizeof(T*), sizeof pointer);
    return pointer;
}

template <class T>
void storeSlot(u8* value, u32 element, T* pointer)
{
    std::memcpy(value + static_cast<std::size_t>(element) * sizeof(T*), &pointer, sizeof pointer);
}

// Puts a reference-counted object into a slot, holding a reference for the
// slot and dropping the one the previous object held.
template <class T>
void replaceCountedSlot(u8* value, u32 element, T* object)
{
    T* previous = loadSlot<T>(value, element);
    // Taken before the previous one goes, in case both are the same.
    if (object != nullptr) {
        intrusive_ptr_add_ref(object);
    }
    // The slot is changed before the old reference is dropped, so it never points at an object
    // that the release may have destroyed.
    storeSlot(value, element, object);
    if (previous != nullptr) {
        intrusive_ptr_release(previous);
    }
}

const core::matrix4& identity()
{
    static const core::matrix4 matrix;
    return matrix;
}

// The index counts from the start of the source, not from the parameter's first element. The
// stride is in bytes, and a stride of 0 reads the same element every time.
const u8* sourceElement(const void* source, u32 index, u32 stride)
{
    return static_cast<const u8*>(source) + static_cast<std::size_t>(index) * stride;
}

// An empty copy is accepted even with a null source, since nothing will be read.
bool inRange(const SShaderParameterDef& parameter, const void* source, u32 first, u32 count)
{
    if (count == 0) {
        return true;
    }
    // Written as a subtraction so that a large first plus count cannot wrap around. With an
    // arraySize of 4, first 2 and count 3, the test is 3 <= 2 and fails.
    return source != nullptr && first < parameter.arraySize && count <= parameter.arraySize - first;
}

// Size is the element's size in the parameter; the source may be spaced more widely through its
// stride.
template <std::size_t Size>
bool copyBytes(const SShaderParameterDef& parameter, u8* value, const void* source, u32 first, u32 count, u32 stride)
{
    if (!inRange(parameter, source, first, count)) {
        return false;
    }
    for (u32 i = 0; i < count; ++i) {
        std::memcpy(value + (static_cast<std::size_t>(first) + i) * Size, sourceElement(source, i, stride), Size);
    }
    return true;
}

bool copyColorToFloats(const SShaderParameterDef& parameter, u8* value, const void* source, u32 first, u32 count,
                       u32 stride)
{
    if (!inRange(parameter, source, first, count)) {
        return false;
    }
    for (u32 i = 0; i < count; ++i) {
        SColor color;
        std::memcpy(&color.color, sourceElement(source, i, stride), sizeof color.color);
        const SColorf floats(color);
        const f32 channels[4] = {floats.r, floats.g, floats.b, floats.a};
        // Each packed colour grows into four floats, so the target advances by 16 bytes per
        // element.
        std::memcpy(value + (static_cast<std::size_t>(first) + i) * sizeof channels, channels, sizeof channels);
    }
    return true;
}

bool copyFloatsToColor(const SShaderParameterDef& parameter, u8* value, const void* source, u32 first, u32 count,
                       u32 stride)
{
    if (!inRange(parameter, source, first, count)) {
        return false;
    }
    for (u32 i = 0; i < count; ++i) {
        f32 channels[4];
        std::memcpy(channels, sourceElement(source, i, stride), sizeof channels);
        // Clamped first, because a packed channel cannot hold values outside its range.
        const u32 word = SColorf(channels[0], channels[1], channels[2], channels[3]).toClampedSColor().color;
        std::memcpy(value + (static_cast<std::size_t>(first) + i) * sizeof word, &word, sizeof word);
    }
    return true;
}

bool copyMatrices(const SShaderParameterDef& parameter, u8* value, const void* source, u32 first, u32 count, u32 stride)
{
    if (!inRange(parameter, source, first, count)) {
        return false;
    }
    bool all = true;
    for (u32 i = 0; i < count; ++i) {
        // Left unset on purpose, as all sixteen floats are overwritten at once.
        core::matrix4 matrix(core::EMC_NOTHING);
        std::memcpy(matrix.pointer(), sourceElement(source, i, stride), sizeof(f32) * 16);
        // The call stands before && so that an earlier failure does not keep the remaining
        // matrices from being stored.
        all = setParameterMatrix(value, first + i, matrix) && all;
    }
    return all;
}

bool copyTextures(const SShaderParameterDef& parameter, u8* value, const void* source, u32 first, u32 count, u32 stride)
{
    if (!inRange(parameter, source, first, count)) {
        return false;
    }
    bool all = true;
    for (u32 i = 0; i < count; ++i) {
        ITexture* texture;
        std::memcpy(&texture, sourceElement(source, i, stride), sizeof texture);
        const u8 samplerType = getTextureSamplerType(texture);
        // A null texture is let through and empties the slot. One of the wrong kind is logged and
        // skipped, leaving its slot as it was, while the others are still set.
        if (texture != nullptr && samplerType != parameter.valueType) {
            const char* name = parameter.getName();
            os::Printer::logf(ELL_ERROR, "Material Parameter Error: trying to set parameter %s of type %s from type %s",
                              name != nullptr ? name : "", getParameterTypeName(parameter.valueType),
                              getParameterTypeName(samplerType));
            all = false;
            continue;
        }
        setParameterTexture(value, first + i, texture);
    }
    return all;
}

bool copyLights(const SShaderParameterDef& parameter, u8* value, const void* source, u32 first, u32 count, u32 stride)
{
    if (!inRange(parameter, source, first, count)) {
        return false;
    }
    for (u32 i = 0; i < count; ++i) {
        CLight* light;
        std::memcpy(&light, sourceElement(source, i, stride), sizeof light);
        setParameterLight(value, first + i, light);
    }
    return true;
}

// The copier of a parameter type for sources of its own type, by type.
constexpr ParameterElementCopier SAME_TYPE_COPIERS[] = {
    copyBytes<1>,   // ubyte
    copyBytes<4>,   // int
    copyBytes<8>,   // int2
    copyBytes<12>,  // int3
    copyBytes<16>,  // int4
    copyBytes<4>,   // float
    copyBytes<8>,   // float2
    copyBytes<12>,  // float3
    copyBytes<16>,  // float4
    copyBytes<16>,  // float2x2
    copyBytes<36>,  // float3x3
    copyMatrices,   // float4x4
    copyTextures,   // sampler1D
    copyTextures,   // sampler2D
    copyTextures,   // sampler3D
    copyTextures,   // samplerCUBE
    copyTextures,   // samplerRECT
    copyBytes<4>,   // color
    copyBytes<16>,  // colorf
    copyLights,     // light
};
// Only the count is checked here. The order must follow the ESPT_ values too, because the table is
// indexed by parameter type.
static_assert(sizeof(SAME_TYPE_COPIERS) / sizeof(SAME_TYPE_COPIERS[0]) == ESPT_COUNT);

}  // namespace

u8 getTextureSamplerType(const ITexture* texture)
{
    // Relies on texture types being numbered in the same order as the sampler types.
    return texture != nullptr ? static_cast<u8>(ESPT_SAMPLER1D + texture->getType()) : u8{ESPT_NONE};
}

core::matrix4* getParameterMatrixBlock(const u8* value, u32 element)
{
    return loadSlot<core::matrix4>(value, element);
}

// The reference leads into the slot's own block, so it must not be used after the values are
// released.
const core::matrix4& getParameterMatrix(const u8* value, u32 element)
{
    const core::matrix4* matrix = getParameterMatrixBlock(value, element);
    return matrix != nullptr ? *matrix : identity();
}

// Overwrites the slot's block if it has one and takes one from the pool otherwise, so later sets
// need no memory. It returns false, with the slot still empty, when the pool has none to give.
bool setParameterMatrix(u8* value, u32 element, const core::matrix4& matrix)
{
    core::matrix4* block = getParameterMatrixBlock(value, element);
    if (block != nullptr) {
        *block = matrix;
        return true;
    }
    void* memory = core::CMatrixBlockPool::take();
    if (memory == nullptr) {
        return false;
    }
    // Constructed in pool memory, so releaseParameterValues calls the destructor itself instead of
    // using delete.
    storeSlot(value, element, new (memory) core::matrix4(matrix));
    return true;
}

ITexture* getParameterTexture(const u8* value, u32 element)
{
    return loadSlot<ITexture>(value, element);
}

void setParameterTexture(u8* value, u32 element, ITexture* texture)
{
    replaceCountedSlot(value, element, texture);
}

CLight* getParameterLight(const u8* value, u32 element)
{
    return loadSlot<CLight>(value, element);
}

void setParameterLight(u8* value, u32 element, CLight* light)
{
    replaceCountedSlot(value, element, light);
}

// Returns null when the source type cannot feed the parameter type. Packed colours need a
// conversion in either direction; other compatible pairs use the copier of the parameter's type.
ParameterElementCopier getParameterElementCopier(u32 parameterType, u32 sourceType)
{
    if (!isParameterTypeCompatible(sourceType, parameterType)) {
        return nullptr;
    }
    if (sourceType == ESPT_COLOR && parameterType != ESPT_COLOR) {
        return copyColorToFloats;
    }
    if (parameterType == ESPT_COLOR && sourceType != ESPT_COLOR) {
        return copyFloatsToColor;
    }
    // float4 and colorf share their layout.
    return SAME_TYPE_COPIERS[parameterType];
}

// Makes a bytewise copy of a value independent of its original. It has to run once per copy:
// counted objects gain a reference, and matrices get a block of their own.
void grabParameterValues(const SShaderParameterDef& parameter, u8* value)
{
    for (u32 i = 0; i < parameter.arraySize; ++i) {
        if (isSamplerParameterType(parameter.valueType)) {
            if (ITexture* texture = getParameterTexture(value, i)) {
                intrusive_ptr_add_ref(texture);
            }
        } else if (parameter.valueType == ESPT_LIGHT) {
            if (CLight* light = getParameterLight(value, i)) {
                intrusive_ptr_add_ref(light);
            }
        } else if (parameter.valueType == ESPT_FLOAT4X4) {
            if (const core::matrix4* shared = getParameterMatrixBlock(value, i)) {
                const core::matrix4 matrix = *shared;
                // Emptied first, or setParameterMatrix would find the original's block and write
                // into that. If the pool has none left, the slot stays empty and reads as the
                // identity.
                storeSlot<core::matrix4>(value, i, nullptr);
                setParameterMatrix(value, i, matrix);
            }
        } else {
            // The type is the same for every element, so a plain type is finished at the first
            // one.
            return;
        }
    }
}

// Gives up what the slots hold and leaves them null, so releasing the same value again does
// nothing.
void releaseParameterValues(const SShaderParameterDef& parameter, u8* value)
{
    for (u32 i = 0; i < parameter.arraySize; ++i) {
        if (isSamplerParameterType(parameter.valueType)) {
            setParameterTexture(value, i, nullptr);
        } else if (parameter.valueType == ESPT_LIGHT) {
            setParameterLight(value, i, nullptr);
        } else if (parameter.valueType == ESPT_FLOAT4X4) {
            core::matrix4* block = getParameterMatrixBlock(value, i);
            storeSlot<core::matrix4>(value, i, nullptr);
            if (block != nullptr) {
                block->~matrix4();
                core::CMatrixBlockPool::give(block);
            }
        } else {
            return;
        }
    }
}

}  // namespace tessel::video
