/*
 * Copies parameter values from Collada records into the defaults of a material renderer or into a
 * single material. The two entry points at the end read the record into a plain value, wrap the
 * destination in a target object and pass both to one shared writer. The writer checks the value's
 * type against a table of accepted pairs, then sends it on as matrices, textures, light
 * references, converted numbers or a plain array. Lights are merely queued with the scene's root,
 * to be resolved later. The texture sampler and texture matrix helpers serve the same path and can
 * also be called on their own.
 */
#include "tessel/collada/ColladaParameterValues.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaFactory.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/core/loadBytes.h"
#include "tessel/os/Printer.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/SShaderParameterDef.h"
#include "tessel/video/ShaderParameterValues.h"

namespace tessel::collada {

namespace {

// Describes how a Collada type is named in messages and stored in a record. `words` gives both the
// step from one element to the next and the size of the range check, so it must match the file's
// layout.
struct SColladaValueType {
    const char* name;
    // E_SHADER_PARAMETER_TYPE; 255 none.
    u8 engineType;
    // 32-bit words per element.
    u8 words;
};

// Indexed by the Collada type number from the file, so the rows must stay in the order of the
// enum. A row with 0 words, such as "surface", has no values to read.
constexpr SColladaValueType ColladaValueTypes[ECVT_COUNT] = {
    {"int", video::ESPT_INT, 1},
    {"int2", video::ESPT_INT2, 2},
    {"int3", video::ESPT_INT3, 3},
    {"int4", video::ESPT_INT4, 4},
    {"float", video::ESPT_FLOAT, 1},
    {"float2", video::ESPT_FLOAT2, 2},
    {"float3", video::ESPT_FLOAT3, 3},
    {"float4", video::ESPT_FLOAT4, 4},
    {"float2x2", video::ESPT_FLOAT2X2, 4},
    {"float3x3", video::ESPT_FLOAT3X3, 9},
    {"float4x4", video::ESPT_FLOAT4X4, 16},
    {"matrixTexture", video::ESPT_FLOAT4X4, 5},
    {"sampler1D", video::ESPT_SAMPLER1D, 4},
    {"sampler2D", video::ESPT_SAMPLER2D, 5},
    {"sampler3D", video::ESPT_SAMPLER3D, 6},
    {"samplerCube", video::ESPT_SAMPLERCUBE, 6},
    {"samplerRect", video::ESPT_SAMPLERRECT, 5},
    {"color", video::ESPT_COLOR, 4},
    {"colorf", video::ESPT_COLORF, 4},
    {"light", video::ESPT_LIGHT, 1},
    {"surface", video::ESPT_NONE, 0},
    {"url", video::ESPT_NONE, 1},
    {"technique", video::ESPT_NONE, 2},
};

constexpr u32 bitOf(E_COLLADA_VALUE_TYPE type)
{
    // The masks are 32 bits wide, so a type must stay below 32. The table above has 23 rows, which
    // makes 22 the largest shift.
    return 1u << type;
}

// The Collada types each engine type accepts, by engine type.
constexpr u32 AcceptedColladaTypes[video::ESPT_COUNT] = {
    0,
    bitOf(ECVT_INT) | bitOf(ECVT_INT2) | bitOf(ECVT_INT3) | bitOf(ECVT_INT4) | bitOf(ECVT_FLOAT),
    bitOf(ECVT_INT2) | bitOf(ECVT_INT3) | bitOf(ECVT_INT4),
    bitOf(ECVT_INT3) | bitOf(ECVT_INT4),
    bitOf(ECVT_INT4),
    bitOf(ECVT_INT) | bitOf(ECVT_FLOAT) | bitOf(ECVT_FLOAT2) | bitOf(ECVT_FLOAT3) | bitOf(ECVT_FLOAT4),
    bitOf(ECVT_FLOAT2) | bitOf(ECVT_FLOAT3) | bitOf(ECVT_FLOAT4),
    bitOf(ECVT_FLOAT3) | bitOf(ECVT_FLOAT4),
    bitOf(ECVT_FLOAT4) | bitOf(ECVT_COLOR) | bitOf(ECVT_COLORF),
    bitOf(ECVT_FLOAT2X2),
    bitOf(ECVT_FLOAT3X3),
    bitOf(ECVT_FLOAT4X4) | bitOf(ECVT_MATRIX_TEXTURE),
    bitOf(ECVT_SAMPLER1D),
    bitOf(ECVT_SAMPLER2D),
    bitOf(ECVT_SAMPLER3D),
    bitOf(ECVT_SAMPLERCUBE),
    bitOf(ECVT_SAMPLERRECT),
    bitOf(ECVT_INT3) | bitOf(ECVT_INT4) | bitOf(ECVT_FLOAT3) | bitOf(ECVT_FLOAT4) | bitOf(ECVT_COLOR) |
        bitOf(ECVT_COLORF),
    bitOf(ECVT_INT3) | bitOf(ECVT_INT4) | bitOf(ECVT_FLOAT3) | bitOf(ECVT_FLOAT4) | bitOf(ECVT_COLOR) |
        bitOf(ECVT_COLORF),
    bitOf(ECVT_LIGHT) | bitOf(ECVT_URL),
};

// Degrees to radians as the content pipeline's tools convert them.
constexpr f32 DegreesToRadians = 3.1415960788726807f / 180.0f;

// A parameter value as the record gives it.
struct SRecordValue {
    // May be null when the record has no readable name; writeValue then uses an empty string.
    const char* name = nullptr;
    // Taken from the file without a check, so it has to be compared with ECVT_COUNT before it
    // indexes a table.
    u32 type = ECVT_COUNT;
    u32 count = 0;
    // Points at the database's own data and is not owned here, so the value must not outlive the
    // database.
    const u8* values = nullptr;
};

// Effect and material records keep the Collada type at different offsets, which is why the caller
// passes `typeField`. The name, the element count and the values are read at the same offsets for
// both kinds.
SRecordValue readRecordValue(const CColladaDatabase& db, const u8* record, u32 typeField)
{
    SRecordValue value;
    value.name = db.getString(record);
    value.type = core::loadBytes<u32>(record + typeField);
    const u8* count = db.getSelfRelative(record + res::layout::EffectParameterElementCount, 4);
    value.count = count != nullptr ? core::loadBytes<u32>(count) : 0;
    // An unknown type gets 0 words and therefore no values. The limit of 0xFFFF elements below
    // keeps the byte count within 32 bits, at most 65535 * 16 * 4 = 4194240, and lets element
    // numbers fit in 16 bits.
    const u32 words = value.type < ECVT_COUNT ? ColladaValueTypes[value.type].words : 0;
    // Values that do not lie in the file count as none.
    value.values = words != 0 && value.count != 0 && value.count <= 0xFFFF
                       ? db.getSelfRelative(record + res::layout::EffectParameterValues, value.count * words * 4)
                       : nullptr;
    // Keeps the two fields in step: a count above zero means that `values` covers that many whole
    // elements. The writers below rely on this and do no range checks of their own.
    if (value.values == nullptr) {
        value.count = 0;
    }
    return value;
}

// Where a value goes: a renderer's defaults or one material.
class CValueTarget {
public:
    virtual ~CValueTarget() = default;
    virtual const char* getName() const = 0;
    // May be null when the target has no such parameter. writeValue asks for this first and gives
    // up on null, before it uses the driver or a setter.
    virtual const video::SShaderParameterDef* getDefinition() const = 0;
    virtual video::IVideoDriver* getDriver() const = 0;
    // Takes `count` elements laid out as `sourceType`, with `stride` bytes from the start of one
    // to the start of the next.
    virtual bool setArray(u8 sourceType, const void* source, u32 count, u32 stride) = 0;
    virtual bool setMatrix(u16 element, const core::matrix4& matrix) = 0;
    virtual bool setTexture(u16 element, video::ITexture* texture) = 0;
    // Queues a light reference with the scene's root for element `element`.
    virtual void addPendingLight(CRootSceneNode& root, u32 element, const char* reference) = 0;
};

// Refers to the renderer without owning it. The entry point keeps this object on the stack for a
// single write.
class CRendererValueTarget : public CValueTarget {
public:
    CRendererValueTarget(video::CMaterialRenderer& renderer, u16 id) : m_renderer(renderer), m_id(id) {}
    const char* getName() const override { return m_renderer.getName(); }
    const video::SShaderParameterDef* getDefinition() const override { return m_renderer.getParameterDef(m_id); }
    video::IVideoDriver* getDriver() const override { return m_renderer.getVideoDriver(); }
    bool setArray(u8 sourceType, const void* source, u32 count, u32 stride) override
    {
        return m_renderer.setParameter(m_id, sourceType, source, 0, count, stride);
    }
    bool setMatrix(u16 element, const core::matrix4& matrix) override
    {
        return m_renderer.setParameter(m_id, element, matrix);
    }
    bool setTexture(u16 element, video::ITexture* texture) override
    {
        return m_renderer.setParameter(m_id, element, texture);
    }
    void addPendingLight(CRootSceneNode& root, u32 element, const char* reference) override
    {
        // The root is handed the renderer itself and not this target, which is gone long before
        // the lights are resolved.
        root.addPendingLightParameter(&m_renderer, m_id, element, reference);
    }

private:
    video::CMaterialRenderer& m_renderer;
    u16 m_id;
};

class CMaterialValueTarget : public CValueTarget {
public:
    CMaterialValueTarget(video::CMaterial& material, u16 id) : m_material(material), m_id(id) {}
    // The name ends up in "%s" of log messages, so a null one becomes an empty string.
    const char* getName() const override { return m_material.getName() != nullptr ? m_material.getName() : ""; }
    const video::SShaderParameterDef* getDefinition() const override
    {
        // A material without a renderer has no parameter definitions. The null returned here makes
        // writeValue refuse the value.
        return m_material.getMaterialRenderer() != nullptr ? m_material.getMaterialRenderer()->getParameterDef(m_id)
                                                           : nullptr;
    }
    video::IVideoDriver* getDriver() const override
    {
        return m_material.getMaterialRenderer() != nullptr ? m_material.getMaterialRenderer()->getVideoDriver()
                                                           : nullptr;
    }
    bool setArray(u8 sourceType, const void* source, u32 count, u32 stride) override
    {
        return m_material.setParameterConverted(m_id, sourceType, source, 0, count, stride);
    }
    bool setMatrix(u16 element, const core::matrix4& matrix) override
    {
        return m_material.setParameterMatrix(m_id, element, matrix);
    }
    bool setTexture(u16 element, video::ITexture* texture) override
    {
        return m_material.setParameterTexture(m_id, element, texture);
    }
    void addPendingLight(CRootSceneNode& root, u32 element, const char* reference) override
    {
        root.addPendingLightParameter(&m_material, m_id, element, reference);
    }

private:
    video::CMaterial& m_material;
    u16 m_id;
};

bool isIdentity(const core::matrix4& m)
{
    for (u32 i = 0; i < 16; ++i) {
        // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, the multiples of 5 below 16.
        const f32 expected = i % 5 == 0 ? 1.0f : 0.0f;
        if (std::fabs(m[i] - expected) > 0.000001f) {
            return false;
        }
    }
    return true;
}

void writeSamplers(const CColladaDatabase& db, CValueTarget& target, const SRecordValue& value, u32 elements)
{
    const u32 words = ColladaValueTypes[value.type].words;
    // The number of wrap modes follows from the sampler type: 1 for sampler1D with 4 words, 2 for
    // sampler2D with 5, 3 for sampler3D with 6. In a sampler2D element the image is at byte 0, the
    // wraps at 4 and 8, the minifying filter at 12 and the magnifying one at 16.
    const u32 wraps = words - 3;  // the image reference and two filters
    for (u32 i = 0; i < elements; ++i) {
        const u8* element = value.values + i * words * 4;
        // A zero reference means that no image is given, and the target keeps what it has for this
        // element.
        if (core::loadBytes<u32>(element) == 0) {
            continue;
        }
        const u8* image = db.getSelfRelative(element, res::layout::ImageSize);
        boost::intrusive_ptr<video::ITexture> texture =
            image != nullptr ? db.constructImage(target.getDriver(), image) : nullptr;
        // Called with null as well, when an image is named but cannot be constructed. There is
        // then no texture to take the sampler settings.
        target.setTexture(static_cast<u16>(i), texture.get());
        if (!texture) {
            continue;
        }
        STextureSampler sampler;
        // Axes that the sampler type does not have keep the initial values of STextureSampler.
        for (u32 w = 0; w < wraps; ++w) {
            sampler.wrap[w] = core::loadBytes<u32>(element + 4 + w * 4);
        }
        sampler.minFilter = core::loadBytes<u32>(element + 4 + wraps * 4);
        sampler.magFilter = core::loadBytes<u32>(element + 8 + wraps * 4);
        // The factory is shown the settings first. They are then stored in the texture object and
        // not in the parameter, so if two parameters use the same texture, the one written last
        // decides.
        db.getFactory().onTextureSampler(db, texture.get(), sampler);
        applyTextureSampler(texture.get(), sampler);
    }
}

// Whole numbers and floats of one to four components: the target takes the
// leading components of each element, converted between int and float.
void writeNumbers(CValueTarget& target, const SRecordValue& value, u8 engineType, u32 elements)
{
    // Both tests rely on the enum order, with the whole-number types before the float ones. The
    // caller lets through no Collada type beyond ECVT_FLOAT4.
    const bool sourceFloat = value.type >= ECVT_FLOAT;
    const bool targetFloat = engineType >= video::ESPT_FLOAT;
    const u32 sourceWords = ColladaValueTypes[value.type].words;
    // The component count comes from the distance to the first type of the group, so those enum
    // values must be consecutive: ESPT_FLOAT3 lies two after ESPT_FLOAT and gives 3.
    const u32 targetWords = targetFloat ? engineType - video::ESPT_FLOAT + 1u : engineType - video::ESPT_INT + 1u;
    std::vector<u32> converted(static_cast<size_t>(elements) * targetWords);
    for (u32 i = 0; i < elements; ++i) {
        // The accepted pairs never offer fewer components than the target has, so each one is
        // filled. A float4 going into a float2 target gives its first two components, while the
        // source still advances by four words per element.
        for (u32 c = 0; c < targetWords && c < sourceWords; ++c) {
            const u32 word = core::loadBytes<u32>(value.values + (i * sourceWords + c) * 4);
            u32& out = converted[static_cast<size_t>(i) * targetWords + c];
            if (sourceFloat == targetFloat) {
                out = word;
            } else if (sourceFloat) {
                f32 f;
                std::memcpy(&f, &word, 4);
                // The cast cuts towards zero, so 2.9 becomes 2 and -2.9 becomes -2.
                const s32 n = static_cast<s32>(f);
                std::memcpy(&out, &n, 4);
            } else {
                // The word is made signed first. Otherwise a stored -1 would become about
                // 4294967296 and not -1.0.
                const f32 f = static_cast<f32>(static_cast<s32>(word));
                std::memcpy(&out, &f, 4);
            }
        }
    }
    target.setArray(engineType, converted.data(), elements, targetWords * 4u);
}

// Returns false when the target has no such parameter or does not accept the type. A record with
// too few elements, or none, is logged but does not count as a failure.
bool writeValue(const CColladaDatabase& db, CValueTarget& target, const SRecordValue& value, CRootSceneNode* root)
{
    const video::SShaderParameterDef* definition = target.getDefinition();
    if (definition == nullptr) {
        return false;
    }
    const char* parameterName = value.name != nullptr ? value.name : "";
    const u32 size = definition->arraySize;
    if (value.count < size) {
        os::Printer::logf(ELL_ERROR, "Not enough elements in parameter array \"%s/%s\"", target.getName(),
                          parameterName);
    }
    const u8 engineType = definition->valueType;
    // Past this point the type is a valid index for ColladaValueTypes, which the branches below
    // use without checking again.
    if (value.type >= ECVT_COUNT || !isColladaValueAccepted(engineType, value.type)) {
        os::Printer::logf(ELL_ERROR, "parameter type mismatch when setting \"%s/%s\": want %s, got %s",
                          target.getName(), parameterName, video::getParameterTypeName(engineType),
                          getColladaValueTypeName(value.type));
        return false;
    }
    // Never more elements than the record holds or the target has room for.
    const u32 elements = value.count < size ? value.count : size;
    if (elements == 0) {
        return true;
    }
    // Has to come before the general matrix case, which reads 64 bytes per element, whereas a
    // matrix texture stores five floats in 20 bytes. Just the first element is used.
    if (engineType == video::ESPT_FLOAT4X4 && value.type == ECVT_MATRIX_TEXTURE) {
        f32 t[5];
        std::memcpy(t, value.values, sizeof t);
        target.setMatrix(0, buildTextureTransform(t));
    } else if (engineType == video::ESPT_FLOAT4X4) {
        for (u32 i = 0; i < elements; ++i) {
            core::matrix4 m;
            std::memcpy(m.pointer(), value.values + i * 64, 64);
            // An identity matrix is not written, so the target keeps the matrix it already has for
            // this element.
            if (!isIdentity(m)) {
                target.setMatrix(static_cast<u16>(i), m);
            }
        }
    } else if (video::isSamplerParameterType(engineType)) {
        writeSamplers(db, target, value, elements);
    } else if (engineType == video::ESPT_LIGHT) {
        // Light references are resolved once the scene is complete, which
        // needs the scene's root; without one they are ignored. An empty
        // reference or "#" alone ends the list.
        for (u32 i = 0; root != nullptr && i < elements; ++i) {
            // The step of 4 bytes fits both accepted types, as "light" and "url" each take one
            // word holding a string reference.
            const char* reference = db.getString(value.values + i * 4u);
            if (reference == nullptr || reference[0] == '\0' || std::strcmp(reference, "#") == 0) {
                break;
            }
            target.addPendingLight(*root, i, reference);
        }
    } else if (engineType >= video::ESPT_INT && engineType <= video::ESPT_FLOAT4 && value.type <= ECVT_FLOAT4) {
        writeNumbers(target, value, engineType, elements);
    } else {
        // Colours are stored as four floats per element.
        const bool colour = value.type == ECVT_COLOR || value.type == ECVT_COLORF;
        // The table row for "color" names ESPT_COLOR, which would describe the stored floats
        // wrongly, so both colour types are passed as ESPT_COLORF. The remaining types use the
        // engine type of their row, and any conversion is left to the target.
        const u8 sourceType = colour ? u8{video::ESPT_COLORF} : ColladaValueTypes[value.type].engineType;
        target.setArray(sourceType, value.values, elements, ColladaValueTypes[value.type].words * 4u);
    }
    // Reports that the types matched and the value was dealt with. The results of the individual
    // setters do not enter into it.
    return true;
}

}  // namespace

const char* getColladaValueTypeName(u32 type)
{
    // Type mismatch messages pass the number straight from the file, so one outside the table has
    // to be handled here.
    return type < ECVT_COUNT ? ColladaValueTypes[type].name : "unknown";
}

bool isColladaValueAccepted(u32 engineType, u32 colladaType)
{
    // The range checks must come first: they guard the table index and keep the shift below 32.
    // For ESPT_FLOAT2 the mask has bits 5, 6 and 7 set, so "float3" (6) is accepted and "float"
    // (4) is not.
    return engineType < video::ESPT_COUNT && colladaType < ECVT_COUNT &&
           ((AcceptedColladaTypes[engineType] >> colladaType) & 1u) != 0;
}

void applyTextureSampler(video::ITexture* texture, const STextureSampler& sampler)
{
    if (texture == nullptr) {
        return;
    }
    for (u32 axis = 0; axis < 3; ++axis) {
        // 255 means that nothing is specified, and the texture keeps its present setting. The two
        // filters follow the same rule.
        if (sampler.wrap[axis] != 255) {
            texture->setWrap(axis, static_cast<video::E_TEXTURE_WRAP>(sampler.wrap[axis]));
        }
    }
    if (sampler.minFilter != 255) {
        texture->setMinFilter(static_cast<video::E_TEXTURE_FILTER>(sampler.minFilter));
    }
    if (sampler.magFilter != 255) {
        texture->setMagFilter(static_cast<video::E_TEXTURE_FILTER>(sampler.magFilter));
    }
}

core::matrix4 buildTextureTransform(const f32* value)
{
    // Expects five floats: the offset in x and y, the angle in degrees, then the repeat in x and
    // y. Rotation and scaling are about the middle of the texture, at (0.5, 0.5).
    return buildTextureMatrix(value[2] * DegreesToRadians, core::vector2df(0.5f, 0.5f),
                              core::vector2df(value[0], value[1]), core::vector2df(value[3], value[4]));
}

// Adds the offset to a coordinate, rotates the result about `centre` by `angle` in radians, and
// then scales it from `centre` by `repeat`. With angle 0, no offset, centre 0.5 and repeat 2, e[0]
// is 2 and e[8] is (0 - 0.5) * 2 + 0.5 = -0.5. So u = 0.5 stays in place and u = 1 becomes 1.5.
core::matrix4 buildTextureMatrix(f32 angle, const core::vector2df& centre, const core::vector2df& offset,
                                 const core::vector2df& repeat)
{
    const f32 c = std::cos(angle);
    const f32 s = std::sin(angle);
    core::matrix4 m;
    f32* e = m.pointer();
    std::memset(e, 0, 16 * sizeof(f32));
    e[0] = c * repeat.X;
    e[1] = s * repeat.Y;
    e[4] = -s * repeat.X;
    e[5] = c * repeat.Y;
    // The shift is in elements 8 and 9, not in 12 and 13 as for a position, so it takes effect
    // through a third coordinate of 1.
    e[8] = (c * (offset.X - centre.X) - s * (offset.Y - centre.Y)) * repeat.X + centre.X;
    e[9] = (s * (offset.X - centre.X) + c * (offset.Y - centre.Y)) * repeat.Y + centre.Y;
    e[10] = 1.0f;
    e[15] = 1.0f;
    return m;
}

// `index` selects the parameter in the renderer, and `parameter` is the effect's record that
// supplies the value. The caller has to pair them up, as setParameterDefaults does by name; the
// names are not compared here.
bool setRendererParameterDefault(const CColladaDatabase& db, video::CMaterialRenderer* renderer, u16 index,
                                 const u8* parameter, CRootSceneNode* root)
{
    if (renderer == nullptr || parameter == nullptr) {
        return false;
    }
    CRendererValueTarget target(*renderer, index);
    return writeValue(db, target, readRecordValue(db, parameter, res::layout::EffectParameterColladaType), root);
}

bool setMaterialParameter(const CColladaDatabase& db, video::CMaterial* material, u16 index, const u8* parameter,
                          CRootSceneNode* root)
{
    if (material == nullptr || parameter == nullptr) {
        return false;
    }
    CMaterialValueTarget target(*material, index);
    // Differs from the renderer's version in the target and in the offset of the Collada type,
    // since a material's record keeps its type elsewhere. Passing an effect's record here would
    // read the wrong field as the type.
    return writeValue(db, target, readRecordValue(db, parameter, res::layout::MaterialParameterColladaType), root);
}

}  // namespace tessel::collada
