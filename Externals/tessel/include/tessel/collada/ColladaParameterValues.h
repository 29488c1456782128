#pragma once

#include "tessel/core/matrix4.h"
#include "tessel/core/tessel_types.h"
#include "tessel/core/vector2d.h"

namespace tessel::video {
class CMaterial;
class CMaterialRenderer;
class ITexture;
}  // namespace tessel::video

namespace tessel::collada {

class CColladaDatabase;
class CRootSceneNode;

// The value types of effect and material parameters in ".bdae" files.
enum E_COLLADA_VALUE_TYPE : u32 {
    ECVT_INT = 0,
    ECVT_INT2,
    ECVT_INT3,
    ECVT_INT4,
    ECVT_FLOAT,
    ECVT_FLOAT2,
    ECVT_FLOAT3,
    ECVT_FLOAT4,
    ECVT_FLOAT2X2,
    ECVT_FLOAT3X3,
    ECVT_FLOAT4X4,
    ECVT_MATRIX_TEXTURE,
    ECVT_SAMPLER1D,
    ECVT_SAMPLER2D,
    ECVT_SAMPLER3D,
    ECVT_SAMPLERCUBE,
    ECVT_SAMPLERRECT,
    ECVT_COLOR,
    ECVT_COLORF,
    ECVT_LIGHT,
    ECVT_SURFACE,
    ECVT_URL,
    ECVT_TECHNIQUE,
    ECVT_COUNT
};

// "int" ... "technique"; "unknown" past the table.
const char* getColladaValueTypeName(u32 type);
// Whether a value of Collada type `colladaType` may be written into an engine
// parameter of type `engineType` (E_SHADER_PARAMETER_TYPE).
bool isColladaValueAccepted(u32 engineType, u32 colladaType);

// A sampler's settings: wrap S, T and R, minification and magnification
// filters; 255 leaves a setting as it is.
struct STextureSampler {
    u32 wrap[3] = {255, 255, 255};
    u32 minFilter = 255;
    u32 magFilter = 255;
};
void applyTextureSampler(video::ITexture* texture, const STextureSampler& sampler);

// The 2D texture transform: rotation by `angle` radians about `centre`,
// then the offset, scaled by `repeat`.
core::matrix4 buildTextureMatrix(f32 angle, const core::vector2df& centre, const core::vector2df& offset,
                                 const core::vector2df& repeat);
// The texture matrix of a texture transform's five floats (translation u
// and v, rotation in degrees, scale u and v), rotating about the texture's
// centre: what an effect's default transform and an animated one set.
core::matrix4 buildTextureTransform(const f32* value);

// Writes the value of an effect parameter record as the default of the
// renderer's parameter `index`. Too few elements are reported and what
// there is is written; a type the parameter does not accept is reported and
// answers false. Light references are resolved through a scene root only.
bool setRendererParameterDefault(const CColladaDatabase& db, video::CMaterialRenderer* renderer, u16 index,
                                 const u8* parameter, CRootSceneNode* root);
// The same for a material parameter record, into one material.
bool setMaterialParameter(const CColladaDatabase& db, video::CMaterial* material, u16 index, const u8* parameter,
                          CRootSceneNode* root);

}  // namespace tessel::collada
