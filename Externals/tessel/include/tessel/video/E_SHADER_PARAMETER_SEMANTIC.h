/*
 * Keeps a numbered list of shader parameter meanings and their display names in one X-macro, so
 * that a value and its text sit on the same row. The list takes another macro as its argument and
 * applies it to each row. Here that produces the enumeration, whose values are simply row
 * positions, and the same rows can supply the texts for the name table declared at the end. A
 * value below the count is therefore also an index into that table, which makes the order of rows
 * matter as much as their content. A compile-time check pins the number of rows.
 */
#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::video {

// What a shader parameter means to the engine, in value order, with its
// display name. The names are stored in attribute files exactly as written
// here, misspellings included, so the texts are part of the format.
#define TESSEL_SHADER_PARAMETER_SEMANTICS(X)                                                                     \
    X(ESPS_CONSTANT, "Constant")                                                                                 \
    X(ESPS_COLOR, "Color")                                                                                       \
    X(ESPS_TEXTURE, "Texture")                                                                                   \
    X(ESPS_TEXTURE_MATRIX, "Texture Matrix")                                                                     \
    X(ESPS_TEXTURE_ENV_COLOR, "Texture Env Color")                                                               \
    X(ESPS_AMBIENT_COLOR, "Ambient Color")                                                                       \
    X(ESPS_DIFFUSE_COLOR, "Diffuse Color")                                                                       \
    X(ESPS_SPECULAR_COLOR, "Specular Color")                                                                     \
    X(ESPS_SECOND_SPECULAR_COLOR, "Second Specular Color")                                                       \
    X(ESPS_EMISSION_COLOR, "Emsission Color")                                                                    \
    X(ESPS_SHININESS, "Shininess")                                                                               \
    X(ESPS_SECOND_SHININESS, "Second Shininess")                                                                 \
    X(ESPS_ALPHA_REF, "Alpha Ref")                                                                               \
    X(ESPS_BONE_MATRICES, "Bone Matrices")                                                                       \
    X(ESPS_BONE_TEXTURE, "Bone Texture")                                                                         \
    X(ESPS_BONE_TEXTURE_PARAMS, "Bone Texture Params")                                                           \
    X(ESPS_BONE_QUATERNIONS, "Bone Quaternions")                                                                 \
    X(ESPS_WEIGHT_MASK, "Weight Mask")                                                                           \
    X(ESPS_COLORGEN_CONSTANT_COLOR, "ColorGen Constant Color")                                                   \
    X(ESPS_MATERIAL_SPECULAR_D0_LOOKUP_TABLE, "Material Specualr D0 LookupTable")                                \
    X(ESPS_MATERIAL_SPECULAR_D1_LOOKUP_TABLE, "Material Specualr D1 LookupTable")                                \
    X(ESPS_MATERIAL_REFLECTION_R_LOOKUP_TABLE, "Material Reflection R LookupTable")                              \
    X(ESPS_MATERIAL_REFLECTION_G_LOOKUP_TABLE, "Material Reflection G LookupTable")                              \
    X(ESPS_MATERIAL_REFLECTION_B_LOOKUP_TABLE, "Material Reflection B LookupTable")                              \
    X(ESPS_MATERIAL_FRESNEL_LOOKUP_TABLE, "Material fresnel LookupTable")                                        \
    X(ESPS_BUFFER_COLOR, "Buffer Color")                                                                         \
    X(ESPS_INSTANCE_TABLE, "Instance Table")                                                                     \
    X(ESPS_LIGHT, "Light")                                                                                       \
    X(ESPS_LIGHT_POSITION, "Light Position")                                                                     \
    X(ESPS_LIGHT_POSITION_IN_OBJECT_SPACE, "Light Position in Object Space")                                     \
    X(ESPS_LIGHT_DIRECTION, "Light Direction")                                                                   \
    X(ESPS_LIGHT_DIRECTION_IN_OBJECT_SPACE, "Light Direction in Object Space")                                   \
    X(ESPS_LIGHT_ATTENUATION, "Light Attenuation")                                                               \
    X(ESPS_LIGHT_INTENSITY, "Light Intensity")                                                                   \
    X(ESPS_LIGHT_AMBIENT_COLOR, "Light Ambient Color")                                                           \
    X(ESPS_LIGHT_DIFFUSE_COLOR, "Light Diffuse Color")                                                           \
    X(ESPS_LIGHT_SPECULAR_COLOR, "Light Specular Color")                                                         \
    X(ESPS_LIGHT_SECOND_SPECULAR_COLOR, "Light Second Specular Color")                                           \
    X(ESPS_PREMULTIPLIED_LIGHT_AMBIENT_COLOR, "Premultiplied Light Ambient Color")                               \
    X(ESPS_PREMULTIPLIED_LIGHT_DIFFUSE_COLOR, "Premultiplied Light Diffuse Color")                               \
    X(ESPS_PREMULTIPLIED_LIGHT_SPECULAR_COLOR, "Premultiplied Light Specular Color")                             \
    X(ESPS_PREMULTIPLIED_LIGHT_SECOND_SPECULAR_COLOR, "Premultiplied Light Second Specular Color")               \
    X(ESPS_USE_LIGHT_FOR_SHADOW, "Use Light For Shadow")                                                         \
    X(ESPS_LIGHT_SPOT_EXPONENT, "Light Spot Exponent")                                                           \
    X(ESPS_LIGHT_SPOT_CUTOFF, "Light Spot Cutoff")                                                               \
    X(ESPS_LIGHT_CONE_ANGLES, "Light Cone Angles")                                                               \
    X(ESPS_LIGHT_ATTENUATION_LOOKUP_TABLE, "Light Atenuation LookupTable")                                       \
    X(ESPS_LIGHT_SPOTLIGHT_LOOKUP_TABLE, "Light spotlight LookupTable")                                          \
    X(ESPS_SCENE_AMBIENT_LIGHT, "Scene Ambient Light")                                                           \
    X(ESPS_COLOR_MATRIX, "Color Matrix")                                                                         \
    X(ESPS_FOG_COLOR, "Fog Color")                                                                               \
    X(ESPS_FOG_DENSITY, "Fog Density")                                                                           \
    X(ESPS_FOG_START_END, "Fog Start End")                                                                       \
    X(ESPS_FRAMEBUFFER_COLOR, "Framebuffer Color")                                                               \
    X(ESPS_FRAMEBUFFER_DEPTH, "Framebuffer Depth")                                                               \
    X(ESPS_TEXCOORD_SCALE_OFFSET, "TexCoord Scale Offset")                                                       \
    X(ESPS_TEXCOORD_SCALE, "TexCoord Scale")                                                                     \
    X(ESPS_TEXCOORD_OFFSET, "TexCoord Offset")                                                                   \
    X(ESPS_CLIP_PLANE, "Clip Plane")                                                                             \
    X(ESPS_TEXTURE_BIAS, "Texture Bias")                                                                         \
    X(ESPS_TEXTURE_SIZE, "Texture Size")                                                                         \
    X(ESPS_TEXTURE_SIZE_INV, "Texture Size Inv")                                                                 \
    X(ESPS_TEXTURE_SIZE_PLUS_INV, "Texture Size Plus Inv")                                                       \
    X(ESPS_TEXTURE_WIDTH, "Texture Width")                                                                       \
    X(ESPS_TEXTURE_WIDTH_INV, "Texture Width Inv")                                                               \
    X(ESPS_TEXTURE_HEIGHT, "Texture Height")                                                                     \
    X(ESPS_TEXTURE_HEIGHT_INV, "Texture Height Inv")                                                             \
    X(ESPS_TEXTURE_DEPTH, "Texture Depth")                                                                       \
    X(ESPS_TEXTURE_DEPTH_INV, "Texture Depth Inv")                                                               \
    X(ESPS_TEXTURE_MIPMAP_COUNT, "Texture Mipmap Count")                                                         \
    X(ESPS_TEXTURE_ALPHA, "Texture Alpha")                                                                       \
    X(ESPS_TEXTURE_ALPHA_CHANNEL, "Texture Alpha Channel")                                                       \
    X(ESPS_TEXTURE_ALPHA_CHANNEL_MASK, "Texture Alpha Channel Mask")                                             \
    X(ESPS_TEXTURE_OFFSET, "Texture Offset")                                                                     \
    X(ESPS_TEXTURE_SCALE, "Texture Scale")                                                                       \
    X(ESPS_TEXTURE_SCALE_OFFSET, "Texture Scale Offset")                                                         \
    X(ESPS_POINT_SIZE, "Point Size")                                                                             \
    X(ESPS_PROJECTION_COMPENSATION_MATRIX, "Projection Compensation Matrix")                                     \
    X(ESPS_PROJECTION_MATRIX, "Projection Matrix")                                                               \
    X(ESPS_VIEW_MATRIX, "View Matrix")                                                                           \
    X(ESPS_MODEL_MATRIX, "Model Matrix")                                                                         \
    X(ESPS_MODEL_VIEW_MATRIX, "Model View Matrix")                                                               \
    X(ESPS_MODEL_VIEW_PROJECTION_MATRIX, "Model View Projection Matrix")                                         \
    X(ESPS_VIEW_PROJECTION_MATRIX, "View Projection Matrix")                                                     \
    X(ESPS_MODEL_MATRIX_INVERSE, "Model Matrix Inverse")                                                         \
    X(ESPS_VIEW_MATRIX_INVERSE, "View Matrix Inverse")                                                           \
    X(ESPS_VIEW_PROJECTION_MATRIX_INVERSE, "View Projection Matrix Inverse")                                     \
    X(ESPS_MODEL_VIEW_INVERSE, "Model View Inverse")                                                             \
    X(ESPS_MODEL_VIEW_PROJECTION_INVERSE, "Model View Projection Inverse")                                       \
    X(ESPS_MODEL_MATRIX_INVERSE_TRANSPOSE, "Model Matrix Inverse Transpose")                                     \
    X(ESPS_VIEW_MATRIX_INVERSE_TRANSPOSE, "View Matrix Inverse Transpose")                                       \
    X(ESPS_VIEW_PROJECTION_MATRIX_INVERSE_TRANSPOSE, "View Projection Matrix Inverse Transpose")                 \
    X(ESPS_VIEW_PROJECTION_MATRIX_TRANSPOSE, "View Projection Matrix Transpose")                                 \
    X(ESPS_MODEL_VIEW_MATRIX_INVERSE_TRANSPOSE, "Model View Matrix Inverse Transpose")                           \
    X(ESPS_MODEL_VIEW_PROJECTION_INVERSE_TRANSPOSE, "Model View Projection Inverse Transpose")                   \
    X(ESPS_MODEL_MATRIX_TRANSPOSE, "Model Matrix Transpose")                                                     \
    X(ESPS_VIEW_MATRIX_TRANSPOSE, "View Matrix Transpose")                                                       \
    X(ESPS_MODEL_VIEW_MATRIX_TRANSPOSE, "Model View Matrix Transpose")                                           \
    X(ESPS_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE, "Model View Projection Matrix Transpose")                     \
    X(ESPS_PROJECTION_MATRIX_INVERSE, "Projection Matrix Inverse")                                               \
    X(ESPS_PROJECTION_MATRIX_TRANSPOSE, "Projection Matrix Transpose")                                           \
    X(ESPS_PROJECTION_MATRIX_INVERSE_TRANSPOSE, "Projection Matrix Inverse Transpose")                           \
    X(ESPS_PROJECTION_COMPENSATION_MATRIX_INVERSE, "Projection Compensation Matrix Inverse")                     \
    X(ESPS_PROJECTION_COMPENSATION_MATRIX_TRANSPOSE, "Projection Compensation Matrix Transpose")                 \
    X(ESPS_PROJECTION_COMPENSATION_MATRIX_INVERSE_TRANSPOSE, "Projection Compensation Matrix Inverse Transpose") \
    X(ESPS_CAMERA_NEAR_AND_FAR, "Camera Near and Far")                                                           \
    X(ESPS_EYE_POSITION, "Eye Position")                                                                         \
    X(ESPS_EYE_POSITION_IN_OBJECT_SPACE, "Eye Position in Object Space")                                         \
    X(ESPS_VIEWPORT, "Viewport")                                                                                 \
    X(ESPS_VIEWPORT_DIMENSIONS, "Viewport Dimensions")                                                           \
    X(ESPS_VIEWPORT_DIMENSIONS_INVERSE, "Viewport Dimensions Inverse")                                           \
    X(ESPS_TIME, "Time")                                                                                         \
    X(ESPS_POSITION_VERTEX_ATTRIBUTE_NORMALIZER, "Position Vertex Attribute Normalizer")                         \
    X(ESPS_NORMAL_VERTEX_ATTRIBUTE_NORMALIZER, "Normal Vertex Attribute Normalizer")                             \
    X(ESPS_TANGENT_0_VERTEX_ATTRIBUTE_NORMALIZER, "Tangent 0 Vertex Attribute Normalizer")                       \
    X(ESPS_TANGENT_1_VERTEX_ATTRIBUTE_NORMALIZER, "Tangent 1 Vertex Attribute Normalizer")                       \
    X(ESPS_TANGENT_2_VERTEX_ATTRIBUTE_NORMALIZER, "Tangent 2 Vertex Attribute Normalizer")                       \
    X(ESPS_TANGENT_3_VERTEX_ATTRIBUTE_NORMALIZER, "Tangent 3 Vertex Attribute Normalizer")                       \
    X(ESPS_BINORMAL_0_VERTEX_ATTRIBUTE_NORMALIZER, "Binormal 0 Vertex Attribute Normalizer")                     \
    X(ESPS_BINORMAL_1_VERTEX_ATTRIBUTE_NORMALIZER, "Binormal 1 Vertex Attribute Normalizer")                     \
    X(ESPS_BINORMAL_2_VERTEX_ATTRIBUTE_NORMALIZER, "Binormal 2 Vertex Attribute Normalizer")                     \
    X(ESPS_BINORMAL_3_VERTEX_ATTRIBUTE_NORMALIZER, "Binormal 3 Vertex Attribute Normalizer")                     \
    X(ESPS_COLOR_0_VERTEX_ATTRIBUTE_NORMALIZER, "Color 0 Vertex Attribute Normalizer")                           \
    X(ESPS_COLOR_1_VERTEX_ATTRIBUTE_NORMALIZER, "Color 1 Vertex Attribute Normalizer")                           \
    X(ESPS_TEXCOORD_0_VERTEX_ATTRIBUTE_NORMALIZER, "TexCoord 0 Vertex Attribute Normalizer")                     \
    X(ESPS_TEXCOORD_1_VERTEX_ATTRIBUTE_NORMALIZER, "TexCoord 1 Vertex Attribute Normalizer")                     \
    X(ESPS_TEXCOORD_2_VERTEX_ATTRIBUTE_NORMALIZER, "TexCoord 2 Vertex Attribute Normalizer")                     \
    X(ESPS_TEXCOORD_3_VERTEX_ATTRIBUTE_NORMALIZER, "TexCoord 3 Vertex Attribute Normalizer")                     \
    X(ESPS_TEXCOORD_4_VERTEX_ATTRIBUTE_NORMALIZER, "TexCoord 4 Vertex Attribute Normalizer")                     \
    X(ESPS_TEXCOORD_5_VERTEX_ATTRIBUTE_NORMALIZER, "TexCoord 5 Vertex Attribute Normalizer")                     \
    X(ESPS_TEXCOORD_6_VERTEX_ATTRIBUTE_NORMALIZER, "TexCoord 6 Vertex Attribute Normalizer")                     \
    X(ESPS_TEXCOORD_7_VERTEX_ATTRIBUTE_NORMALIZER, "TexCoord 7 Vertex Attribute Normalizer")                     \
    X(ESPS_SKIN_WEIGHTS_VERTEX_ATTRIBUTE_NORMALIZER, "Skin Weights Vertex Attribute Normalizer")                 \
    X(ESPS_SKIN_INDICES_VERTEX_ATTRIBUTE_NORMALIZER, "Skin Indices Vertex Attribute Normalizer")                 \
    X(ESPS_IRRADIANCE_CAR, "Irradiance cAr")                                                                     \
    X(ESPS_IRRADIANCE_CAG, "Irradiance cAg")                                                                     \
    X(ESPS_IRRADIANCE_CAB, "Irradiance cAb")                                                                     \
    X(ESPS_IRRADIANCE_CBR, "Irradiance cBr")                                                                     \
    X(ESPS_IRRADIANCE_CBG, "Irradiance cBg")                                                                     \
    X(ESPS_IRRADIANCE_CBB, "Irradiance cBb")                                                                     \
    X(ESPS_IRRADIANCE_CC, "Irradiance cC")                                                                       \
    X(ESPS_IRRADIANCE_SPECULAR_DIRECTION, "Irradiance Specular Direction")                                       \
    X(ESPS_IRRADIANCE_SPECULAR_INTENSITY, "Irradiance Specular Intensity")                                       \
    X(ESPS_IRRADIANCE_CAMERA, "Irradiance camera")                                                               \
    X(ESPS_GI_BASIS_COLORS, "GI Basis Colors")                                                                   \
    X(ESPS_GI_HOTSPOT_POSITION, "GI Hotspot Position")                                                           \
    X(ESPS_GI_HOTSPOT_COLOR, "GI Hotspot Color")

// A row's value is its position, counted from 0: ESPS_CONSTANT is 0, ESPS_COLOR is 1, ESPS_TEXTURE
// is 2, and the last row, ESPS_GI_HOTSPOT_COLOR, is 146. The u8 base keeps a stored semantic to
// one byte and limits how far the list can grow: with 255 rows the count itself would become 255
// and equal ESPS_NONE, which C++ accepts silently because enumerators may share a value.
// ESPS_COUNT and ESPS_NONE are not semantics and have no row, so rule both out before a value is
// used to index the names.
enum E_SHADER_PARAMETER_SEMANTIC : u8 {
// Turns one row into one enumerator and drops the text, so X(ESPS_COLOR, "Color") becomes just
// "ESPS_COLOR,". No explicit value is written, which is what makes the compiler number the rows by
// position. The comma belongs to the expansion because the rows in the list have no separator
// between them; it also separates the last row from ESPS_COUNT. The helper is needed for this
// single expansion and is undefined right after it, so the name does not leak into files that
// include this header. Another use of the list passes its own macro with the same two parameters.
#define TESSEL_SHADER_PARAMETER_SEMANTIC_ENUMERATOR(enumerator, name) enumerator,
    // Expands to the whole run of enumerators in row order. ESPS_COUNT comes directly after it
    // without a value, so it takes the last row's value plus one, 146 + 1 = 147, and follows the
    // list by itself when rows are added. Anything placed between this expansion and ESPS_COUNT
    // would be counted as a semantic although it has no name, and an enumerator put before the
    // expansion would shift each value away from the position of its text. ESPS_NONE has an
    // explicit value and stands after the count, so it does not affect it.
    TESSEL_SHADER_PARAMETER_SEMANTICS(TESSEL_SHADER_PARAMETER_SEMANTIC_ENUMERATOR)
#undef TESSEL_SHADER_PARAMETER_SEMANTIC_ENUMERATOR
        ESPS_COUNT,
    // Stored where a parameter has no semantic.
    ESPS_NONE = 255,
};

// Stops the build when a row is added or removed without this number being changed too, as a
// reminder that later values move. A new row after ESPS_TEXTURE, for example, would push
// ESPS_TEXTURE_MATRIX from 3 to 4 and the count to 148. A row appended after ESPS_GI_HOTSPOT_COLOR
// leaves the existing values alone and needs only the new number here. The check sees nothing but
// the count: swapping two rows or editing a text still compiles, although the first changes values
// and the second changes what attribute files must contain, so both need care by hand.
static_assert(ESPS_COUNT == 147, "the semantic names are stored by position");

// The names, in value order, followed by a null.
const char* const* getParameterSemanticNames();

}  // namespace tessel::video
