/*
 * Writes a material's shader parameters and their current values as attribute groups.
 * serializeMaterialParameters walks the parameter ids, writes each description and locates the
 * value by its byte offset in the value block; writeElement then turns one array element into an
 * attribute of the matching type. Plain numbers are copied out of the block, while 4x4 matrices,
 * lights and textures are fetched through helpers by element index.
 */
#include "MaterialParameterDump.h"

#include <cstdio>
#include <cstring>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/matrix2.h"
#include "tessel/core/matrix3.h"
#include "tessel/core/vector2d.h"
#include "tessel/core/vector3d.h"
#include "tessel/core/vector4d.h"
#include "tessel/io/IAttributes.h"
#include "tessel/io/SAttributeReadWriteOptions.h"
#include "tessel/video/CLight.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SColor.h"
#include "tessel/video/ShaderParameterValues.h"

namespace tessel::video {

namespace {

// The texture-not-found kind of the texture manager's default textures.
constexpr u32 kTextureNotFound = 0;

void writeElement(io::IAttributes* out, const char* name, const SShaderParameterDef& parameter, const u8* value,
                  u32 element, const CMaterialRenderer& renderer, const io::SAttributeReadWriteOptions* options)
{
    // Used only for types stored in place; the 4x4 matrix, light and texture cases index from
    // value itself.
    const u8* at = value + element * getParameterTypeElementSize(parameter.valueType);
    s32 ints[4];
    f32 floats[4];
    switch (parameter.valueType) {
    case ESPT_INT:
        // The block is plain bytes with no promised alignment for s32 or f32, so the numeric cases
        // copy into locals rather than cast the pointer.
        std::memcpy(ints, at, 1 * sizeof(s32));
        out->addInt(name, ints[0]);
        break;
    case ESPT_INT2:
        std::memcpy(ints, at, 2 * sizeof(s32));
        out->addVector2di(name, core::vector2di(ints[0], ints[1]));
        break;
    case ESPT_INT3:
        std::memcpy(ints, at, 3 * sizeof(s32));
        out->addVector3di(name, core::vector3di(ints[0], ints[1], ints[2]));
        break;
    case ESPT_INT4:
        std::memcpy(ints, at, 4 * sizeof(s32));
        out->addVector4di(name, core::vector4d<s32>(ints[0], ints[1], ints[2], ints[3]));
        break;
    case ESPT_FLOAT:
        std::memcpy(floats, at, 1 * sizeof(f32));
        out->addFloat(name, floats[0]);
        break;
    case ESPT_FLOAT2:
        std::memcpy(floats, at, 2 * sizeof(f32));
        out->addVector2d(name, core::vector2df(floats[0], floats[1]));
        break;
    case ESPT_FLOAT3:
        std::memcpy(floats, at, 3 * sizeof(f32));
        out->addVector3d(name, core::vector3df(floats[0], floats[1], floats[2]));
        break;
    case ESPT_FLOAT4:
        std::memcpy(floats, at, 4 * sizeof(f32));
        out->addVector4d(name, core::vector4df(floats[0], floats[1], floats[2], floats[3]));
        break;
    case ESPT_FLOAT2X2:
        std::memcpy(floats, at, 4 * sizeof(f32));
        out->addMatrix2(name, core::matrix2(floats[0], floats[1], floats[2], floats[3]));
        break;
    case ESPT_FLOAT3X3: {
        core::matrix3 matrix;
        // The copy fills the whole of M, so the elements keep their stored order.
        std::memcpy(matrix.M, at, sizeof(matrix.M));
        out->addMatrix3(name, matrix);
        break;
    }
    case ESPT_FLOAT4X4:
        // Matrix elements are pointer slots from the value's start.
        out->addMatrix(name, getParameterMatrix(value, element));
        break;
    case ESPT_COLOR: {
        // A colour is packed into one 32-bit word, unlike ESPT_COLORF, which holds four floats.
        u32 word = 0;
        std::memcpy(&word, at, sizeof(word));
        out->addColor(name, SColor(word));
        break;
    }
    case ESPT_COLORF:
        std::memcpy(floats, at, 4 * sizeof(f32));
        out->addColorf(name, SColorf(floats[0], floats[1], floats[2], floats[3]));
        break;
    case ESPT_LIGHT:
        out->addLight(name, boost::intrusive_ptr<CLight>(getParameterLight(value, element)));
        break;
    default:
        // Samplers come in several types, so a predicate picks them out here instead of a case for
        // each; a type that matches nothing writes no attribute.
        if (isSamplerParameterType(parameter.valueType)) {
            boost::intrusive_ptr<ITexture> texture(getParameterTexture(value, element));
            const IVideoDriver* driver = renderer.getVideoDriver();
            // The default texture is shown only for a null sampler, with the flag set and a
            // texture manager at hand; otherwise the null texture itself is written.
            if (!texture && options != nullptr && (options->Flags & io::EARWF_WRITE_SHADERS) != 0 &&
                driver != nullptr && driver->getTextureManager() != nullptr) {
                // The distance from ESPT_SAMPLER1D selects the texture's type: ESPT_SAMPLER1D
                // gives 0 and the next value 1, so the sampler types must stay in the order the
                // manager uses.
                texture = driver->getTextureManager()->getDefaultTexture(kTextureNotFound,
                                                                         parameter.valueType - ESPT_SAMPLER1D);
            }
            out->addTexture(name, texture);
        }
        // A ubyte parameter has no entry of its own.
        break;
    }
}

}  // namespace

void serializeMaterialParameters(io::IAttributes* out, const CMaterialRenderer& renderer, const u8* values,
                                 const io::SAttributeReadWriteOptions* options)
{
    if (out == nullptr) {
        return;
    }
    for (u16 id = 0; id < renderer.getParameterCount(); ++id) {
        const SShaderParameterDef& parameter = *renderer.getParameterDef(id);
        // A nameless parameter gets a group too, under an empty name, and the endGroup below must
        // run for every group opened here to keep the nesting balanced.
        out->beginGroup(parameter.getName() != nullptr ? parameter.getName() : "");
        out->addInt("Id", id, 1);
        out->addEnum("Type", parameter.semantic, getParameterSemanticNames(), 1);
        out->addEnum("Value Type", parameter.valueType, getParameterTypeNames(), 1);
        out->addInt("Array Size", parameter.arraySize, 1);
        // Without a value block, or with a negative index, the group holds the description alone.
        if (values != nullptr && parameter.index >= 0) {
            const u8* value = values + parameter.index;
            for (u32 element = 0; element < parameter.arraySize; ++element) {
                // The longest possible name, "[4294967295]", takes 12 characters and a terminator,
                // so 16 bytes are enough.
                char name[16];
                if (parameter.arraySize == 1) {
                    std::snprintf(name, sizeof(name), "value");
                } else {
                    std::snprintf(name, sizeof(name), "[%u]", element);
                }
                writeElement(out, name, parameter, value, element, renderer, options);
            }
        }
        out->endGroup();
    }
}

}  // namespace tessel::video
