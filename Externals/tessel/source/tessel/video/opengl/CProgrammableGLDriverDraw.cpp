/*
 * Turns a draw request into GL calls for the bound material. drawImpl commits the render target
 * and state, then for each pass binds the program, uploads material, global and engine parameters,
 * points the attributes at the vertex streams and issues the draw call; redrawImpl repeats just
 * that last step. Uploads go through sendParameter, which picks the GL call by value type and
 * hands on the next free texture unit. The caches for the current program, enabled arrays and
 * render state are shared by the methods here and must match GL, or needed calls are left out.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

#include "tessel/debugger/CGPUAnalyzer.h"
#include "tessel/debugger/CGPUDebugger.h"
#include "tessel/debugger/CScopedProfileEvent.h"
#include "tessel/debugger/EngineProfilerCategories.h"
#include "tessel/debugger/SCaptureFilter.h"
#include "tessel/video/CGlobalMaterialParameterManager.h"
#include "tessel/video/CLight.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/E_PRIMITIVE_TYPE.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/ShaderParameterValues.h"
#include "tessel/video/opengl/CBuffer.h"
#include "tessel/video/opengl/CGLEngineMatrices.h"
#include "tessel/video/opengl/CGLSLProgram.h"
#include "tessel/video/opengl/CProgrammableGLDriver.h"
#include "tessel/video/opengl/GLRenderStateValues.h"
#include "zkf/core/ProfilerScope.h"

namespace tessel::video {

namespace {

// Indexed by primitive type, so the order has to follow that enum; drawPrimitives turns away types
// above EPT_QUADS before it reads the table.
constexpr gl::GLenum kPrimitiveModes[] = {
    0x0000 /* POINTS */,    0x0003 /* LINE_STRIP */,     0x0002 /* LINE_LOOP */,
    0x0001 /* LINES */,     0x0005 /* TRIANGLE_STRIP */, 0x0006 /* TRIANGLE_FAN */,
    0x0004 /* TRIANGLES */, 0x0008 /* QUAD_STRIP */,     0x0007 /* QUADS */,
};
// Indexed by index type. Types above EIT_32BIT do not reach this table: drawPrimitives draws them
// without indices.
constexpr gl::GLenum kIndexTypes[] = {gl::UNSIGNED_BYTE, gl::UNSIGNED_SHORT, gl::UNSIGNED_INT};
// Indexed by a stream's component type; setupAttributes gives streams with a type above ECT_FLOAT
// the default value before the table is read.
constexpr gl::GLenum kComponentTypes[] = {gl::BYTE, gl::UNSIGNED_BYTE, gl::SHORT, gl::UNSIGNED_SHORT,
                                          gl::INT,  gl::UNSIGNED_INT,  gl::FLOAT};

// Integer data of these attributes reads as 0..1 or -1..1 (Normal, Color0,
// Color1, Tangent0-3, Binormal0-3, SkinWeights, Custom); indices and
// positions keep their integer values.
constexpr u32 kNormalisedAttributes = 0xD7FF8000u;

// What a program reads for an attribute no stream supplies.
struct SAttributeDefault {
    f32 value[4];
};
// The defaults for tangent, binormal and normal are the X, Y and Z axes, which together form a
// valid basis. White colours leave a product unchanged. The last component is 1 except for the
// instance id, which is zero throughout.
SAttributeDefault attributeDefault(u32 attribute)
{
    if (attribute == EVA_NORMAL) {
        return {{0.0f, 0.0f, 1.0f, 1.0f}};
    }
    if (attribute == EVA_COLOR0 || attribute == EVA_COLOR1 || attribute == EVA_CUSTOM) {
        return {{1.0f, 1.0f, 1.0f, 1.0f}};
    }
    if (attribute >= EVA_TANGENT0 && attribute <= EVA_TANGENT0 + 3) {
        return {{1.0f, 0.0f, 0.0f, 1.0f}};
    }
    if (attribute >= EVA_BINORMAL0 && attribute <= EVA_BINORMAL0 + 3) {
        return {{0.0f, 1.0f, 0.0f, 1.0f}};
    }
    if (attribute == EVA_INSTANCE_ID) {
        return {{0.0f, 0.0f, 0.0f, 0.0f}};
    }
    return {{0.0f, 0.0f, 0.0f, 1.0f}};
}

// The GL program of `program`, 0 when it is not a linked GLSL program (the
// pink fallback of a driver without GLSL, say).
gl::GLuint glProgramOf(const IShaderProgram* program)
{
    // The linked flag is checked before the cast, so a program that has not linked counts as none
    // even when it is a GLSL one.
    if (program == nullptr || (program->getFlags() & IShaderProgram::FLAG_LINKED) == 0) {
        return 0;
    }
    const auto* glsl = dynamic_cast<const CGLSLProgram*>(program);
    return glsl != nullptr ? glsl->getGLProgram() : 0;
}

// Where a draw reads a buffer's bytes: its client data when it has no GL
// object (or is client memory by usage), else offset 0 of its bound GL
// object. `glName` receives the GL object, 0 for client memory.
const u8* bufferBase(IBuffer& buffer, u32& glName)
{
    glName = 0;
    if ((buffer.getUsage() & EBU_KIND_MASK) != EBU_NONE) {
        // The GL name is read after the bind, and the buffer is marked as drawn only when GL will
        // really read from its object.
        buffer.bind(0, 0);
        if (auto* hardware = dynamic_cast<CBuffer*>(&buffer)) {
            glName = hardware->getCurrentGLName();
            if (glName != 0) {
                hardware->markDrawn();
                // Null together with a nonzero name stands for offset 0 in the bound object. Null
                // with name 0 means that there are no bytes at all, and callers must skip the
                // source.
                return nullptr;
            }
        }
    }
    return static_cast<const u8*>(buffer.getClientData());
}

// The warning a draw that feeds GL from client memory shows under in
// profiler captures; null when every source is a buffer object.
const char* clientDataWarningLabel(u64 clientMask, u64 bufferMask, bool clientIndex)
{
    // Tests the vertex side first: with no client-memory attribute only the index source can call
    // for a warning.
    if (clientMask == 0) {
        return clientIndex ? "[Tessel] perf warning: client index" : nullptr;
    }
    if (bufferMask == 0) {
        return clientIndex ? "[Tessel] perf warning: all client only" : "[Tessel] perf warning: vertex client only";
    }
    return clientIndex ? "[Tessel] perf warning: mix client/buffer vertex | client index"
                       : "[Tessel] perf warning: mix client/buffer vertex";
}

// Brackets one GL draw call with its client-data warning, while the render
// category records.
class CClientDataWarning {
public:
    CClientDataWarning(u64 clientMask, u64 bufferMask, bool clientIndex)
    {
        const char* label = clientDataWarningLabel(clientMask, bufferMask, clientIndex);
        if (label != nullptr) {
            // The scope is opened only when there is a label, and it closes with this object,
            // which therefore has to live across the GL call.
            m_scope.emplace(label, nullptr, debugger::getProfilerCategory(debugger::EPC_DRIVER_RENDER));
        }
    }

private:
    std::optional<zkf::debugger::ProfilerScope> m_scope;
};

// Model-inverse matrix among the engine matrices.
constexpr u32 kModelInverseSemantic = 84;

// Applies the upper 3 x 3 part of a matrix whose columns lie one after another. The translation in
// elements 12 to 14 is left out and the last component is 0, as fits a direction.
void rotate3x3(const core::matrix4& m, const f32 in[3], f32 out[4])
{
    out[0] = in[0] * m[0] + in[1] * m[4] + in[2] * m[8];
    out[1] = in[0] * m[1] + in[1] * m[5] + in[2] * m[9];
    out[2] = in[0] * m[2] + in[1] * m[6] + in[2] * m[10];
    out[3] = 0.0f;
}

// Adds the translation as well and computes the fourth component, without dividing by it. With a
// matrix that only moves by 5 along X, the point (1, 0, 0) becomes (6, 0, 0, 1), where rotate3x3
// would leave it at (1, 0, 0, 0).
void transformPoint(const core::matrix4& m, const f32 in[3], f32 out[4])
{
    for (u32 row = 0; row < 4; ++row) {
        out[row] = in[0] * m[row] + in[1] * m[4 + row] + in[2] * m[8 + row] + m[12 + row];
    }
}

}  // namespace

// Fills `out` with a light's position or direction, in world or object space. The light's matrix
// supplies both: its third column is the direction and its fourth the position. Returns false,
// with `out` untouched, for a semantic that is none of the four, so the caller can skip the
// upload.
bool CProgrammableGLDriver::getLightVector(u32 semantic, u16 lightType, const core::matrix4& light,
                                           const core::matrix4& inverseModel, f32 out[4])
{
    const f32 direction[3] = {light[8], light[9], light[10]};
    const f32 position[3] = {light[12], light[13], light[14]};
    const bool directional = lightType == ELT_DIRECTIONAL;
    switch (semantic) {
    case ESPS_LIGHT_POSITION:
    case ESPS_LIGHT_DIRECTION: {
        // A directional light has no position, so a request for one gets the direction. The last
        // component tells a shader which it received: 0 for a direction, 1 for a point.
        const bool useDirection = semantic == ESPS_LIGHT_DIRECTION || directional;
        const f32* source = useDirection ? direction : position;
        out[0] = source[0];
        out[1] = source[1];
        out[2] = source[2];
        out[3] = useDirection ? 0.0f : 1.0f;
        return true;
    }
    case ESPS_LIGHT_POSITION_IN_OBJECT_SPACE:
    case ESPS_LIGHT_DIRECTION_IN_OBJECT_SPACE:
        if (directional) {
            rotate3x3(inverseModel, direction, out);
            return true;
        }
        transformPoint(inverseModel, position, out);
        // For lights with a position this is the unit vector from the object's origin to the
        // light, not the axis the light shines along. An object-space position of (3, 0, 4) has
        // length 5 and gives (0.6, 0, 0.8, 0); a light exactly at the origin gives zeros instead
        // of a division by 0.
        if (semantic == ESPS_LIGHT_DIRECTION_IN_OBJECT_SPACE) {
            const f32 length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
            for (u32 i = 0; i < 3; ++i) {
                out[i] = length > 0.0f ? out[i] / length : 0.0f;
            }
            out[3] = 0.0f;
        }
        return true;
    default:
        return false;
    }
}

// Sends a property of a texture, such as its size or level count, to a uniform. Returns the next
// free texture unit, which moves on only for ESPS_TEXTURE_ALPHA, the one case that binds a
// sampler. A null texture leaves the uniform at its old value and takes no unit.
u32 CProgrammableGLDriver::sendTextureSemantic(const SShaderParameterDef& target, ITexture* texture, u32 unit)
{
    if (texture == nullptr) {
        return unit;
    }
    const gl::GLint location = target.index;
    const s32 w = texture->getSize().Width;
    const s32 h = texture->getSize().Height;
    const s32 d = texture->getDepth();
    // The depth converts as unsigned where it is a float of its own.
    const f32 depth = static_cast<f32>(static_cast<u32>(d));
    const bool asInt = target.valueType == ESPT_INT;
    // GL rejects a float call on an int uniform and the reverse, so the type the program declares
    // decides the call.
    const auto intOrFloat = [&](s32 value) {
        if (asInt) {
            gl::call(m_gl.glUniform1i, location, gl::GLint(value));
        } else {
            gl::call(m_gl.glUniform1f, location, static_cast<gl::GLfloat>(value));
        }
    };
    switch (target.semantic) {
    case ESPS_TEXTURE_BIAS:
        gl::call(m_gl.glUniform1f, location, texture->getLODBias());
        break;
    case ESPS_TEXTURE_SIZE: {
        const gl::GLint sizes[3] = {w, h, d};
        const gl::GLfloat sizesF[3] = {static_cast<f32>(w), static_cast<f32>(h), depth};
        // The declared type picks one of four calls; for another type the uniform is left as it
        // is.
        if (target.valueType == ESPT_INT2) {
            gl::call(m_gl.glUniform2iv, location, 1, sizes);
        } else if (target.valueType == ESPT_INT3) {
            gl::call(m_gl.glUniform3iv, location, 1, sizes);
        } else if (target.valueType == ESPT_FLOAT2) {
            gl::call(m_gl.glUniform2fv, location, 1, sizesF);
        } else if (target.valueType == ESPT_FLOAT3) {
            gl::call(m_gl.glUniform3fv, location, 1, sizesF);
        }
        break;
    }
    case ESPS_TEXTURE_SIZE_INV: {
        const gl::GLfloat inverse[3] = {1.0f / static_cast<f32>(w), 1.0f / static_cast<f32>(h), 1.0f / depth};
        if (target.valueType == ESPT_FLOAT2) {
            gl::call(m_gl.glUniform2fv, location, 1, inverse);
        } else {
            gl::call(m_gl.glUniform3fv, location, 1, inverse);
        }
        break;
    }
    case ESPS_TEXTURE_SIZE_PLUS_INV: {
        const gl::GLfloat values[4] = {static_cast<f32>(w), static_cast<f32>(h), 1.0f / static_cast<f32>(w),
                                       1.0f / static_cast<f32>(h)};
        gl::call(m_gl.glUniform4fv, location, 1, values);
        break;
    }
    case ESPS_TEXTURE_WIDTH:
        intOrFloat(w);
        break;
    case ESPS_TEXTURE_WIDTH_INV:
        gl::call(m_gl.glUniform1f, location, 1.0f / static_cast<f32>(w));
        break;
    case ESPS_TEXTURE_HEIGHT:
        intOrFloat(h);
        break;
    case ESPS_TEXTURE_HEIGHT_INV:
        gl::call(m_gl.glUniform1f, location, 1.0f / static_cast<f32>(h));
        break;
    case ESPS_TEXTURE_DEPTH:
        intOrFloat(d);
        break;
    case ESPS_TEXTURE_DEPTH_INV:
        gl::call(m_gl.glUniform1f, location, 1.0f / depth);
        break;
    case ESPS_TEXTURE_MIPMAP_COUNT:
        intOrFloat(texture->getLevelCount());
        break;
    case ESPS_TEXTURE_ALPHA: {
        // A texture without a separate alpha texture stands in for it itself, so the shader can
        // sample in either case.
        ITexture* alpha = texture->getAlphaTexture() ? texture->getAlphaTexture().get() : texture;
        return bindSampler(target, alpha, unit);
    }
    case ESPS_TEXTURE_ALPHA_CHANNEL:
        gl::call(m_gl.glUniform1i, location, gl::GLint(texture->getAlphaChannel()));
        break;
    case ESPS_TEXTURE_ALPHA_CHANNEL_MASK: {
        gl::GLfloat mask[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        // Gives a mask a shader can multiply with a sample to pick out one channel: channel 3
        // gives (0, 0, 0, 1). The & 3 keeps the index inside the array.
        mask[texture->getAlphaChannel() & 3] = 1.0f;
        gl::call(m_gl.glUniform4fv, location, 1, mask);
        break;
    }
    case ESPS_TEXTURE_OFFSET:
    case ESPS_TEXTURE_SCALE:
    case ESPS_TEXTURE_SCALE_OFFSET: {
        core::vector3df scale;
        core::vector3df offset;
        texture->getTextureMatrixScaleOffset(scale, offset);
        if (target.semantic == ESPS_TEXTURE_SCALE_OFFSET) {
            // Packs X and Y of both vectors into one uniform; their Z parts are sent only by the
            // separate scale and offset semantics.
            const gl::GLfloat values[4] = {scale.X, scale.Y, offset.X, offset.Y};
            gl::call(m_gl.glUniform4fv, location, 1, values);
            break;
        }
        const core::vector3df& chosen = target.semantic == ESPS_TEXTURE_SCALE ? scale : offset;
        const gl::GLfloat values[3] = {chosen.X, chosen.Y, chosen.Z};
        gl::call(m_gl.glUniform3fv, location, 1, values);
        break;
    }
    default:
        break;
    }
    return unit;
}

// Sends one property of a light to a uniform. Scalars, the attenuation factors and the lookup
// tables are sent inside the switch and return there; colours and vectors are gathered in `values`
// and sent at the end by the declared type. A null light leaves the uniform unchanged.
void CProgrammableGLDriver::uploadLightParameter(CLight* light, const SShaderParameterDef& target)
{
    if (light == nullptr) {
        return;
    }
    f32 values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // All four components are scaled, alpha too: intensity 2 turns (0.5, 0.25, 0, 1) into (1, 0.5,
    // 0, 2).
    const auto premultiplied = [&](const SColorf& color) {
        values[0] = color.r * light->getIntensity();
        values[1] = color.g * light->getIntensity();
        values[2] = color.b * light->getIntensity();
        values[3] = color.a * light->getIntensity();
    };
    const auto plain = [&](const SColorf& color) {
        values[0] = color.r;
        values[1] = color.g;
        values[2] = color.b;
        values[3] = color.a;
    };
    switch (target.semantic) {
    case ESPS_LIGHT_ATTENUATION: {
        const core::vector3df& a = light->getAttenuation();
        const f32 factors[3] = {a.X, a.Y, a.Z};
        gl::call(m_gl.glUniform3fv, target.index, 1, factors);
        return;
    }
    case ESPS_LIGHT_INTENSITY:
        gl::call(m_gl.glUniform1f, target.index, light->getIntensity());
        return;
    case ESPS_LIGHT_SPOT_EXPONENT:
        // Reading the falloff for writing marks the spot table stale: the
        // shader and the table then agree on it.
        gl::call(m_gl.glUniform1f, target.index, light->getFalloff());
        return;
    case ESPS_LIGHT_SPOT_CUTOFF:
        gl::call(m_gl.glUniform1f, target.index, light->getOuterConeAngle());
        return;
    case ESPS_LIGHT_ATTENUATION_LOOKUP_TABLE:
    case ESPS_LIGHT_SPOTLIGHT_LOOKUP_TABLE: {
        // Lookup tables sit on the unit the program fixed for them (its
        // Extra field: the SubID is the light number) and leave the running
        // unit count alone.
        const boost::intrusive_ptr<ITexture> table = target.semantic == ESPS_LIGHT_ATTENUATION_LOOKUP_TABLE
                                                         ? light->getAttenuationTable(this)
                                                         : light->getSpotTable();
        const u16 unit = target.extra;
        // An extra value of 0xFFFF means that no unit was fixed. The sampler is pointed at the
        // unit only after the texture has really been set there.
        if (table && unit < 0xFFFF && setTexture(unit, table.get(), table->getType())) {
            gl::call(m_gl.glUniform1i, target.index, gl::GLint(unit));
        }
        return;
    }
    case ESPS_LIGHT_AMBIENT_COLOR:
        plain(light->getAmbientColor());
        break;
    case ESPS_LIGHT_DIFFUSE_COLOR:
        plain(light->getDiffuseColor());
        break;
    case ESPS_LIGHT_SPECULAR_COLOR:
        plain(light->getSpecularColor());
        break;
    case ESPS_PREMULTIPLIED_LIGHT_AMBIENT_COLOR:
        premultiplied(light->getAmbientColor());
        break;
    case ESPS_PREMULTIPLIED_LIGHT_DIFFUSE_COLOR:
        premultiplied(light->getDiffuseColor());
        break;
    case ESPS_PREMULTIPLIED_LIGHT_SPECULAR_COLOR:
        premultiplied(light->getSpecularColor());
        break;
    default:
        // Semantics that are no colour are tried as a vector; if getLightVector does not know them
        // either, nothing is sent.
        if (!getLightVector(target.semantic, light->getType(), light->getTransformation(),
                            getEngineMatrix(kModelInverseSemantic), values)) {
            return;
        }
        break;
    }
    // Three or four components, as the program declares.
    if (target.valueType == ESPT_FLOAT3) {
        gl::call(m_gl.glUniform3fv, target.index, 1, values);
    } else if (target.valueType == ESPT_FLOAT4) {
        gl::call(m_gl.glUniform4fv, target.index, 1, values);
    }
}

void CProgrammableGLDriver::rebindMaterialPass()
{
    // Technique 255 stands for none selected; bindPassProgram looks up a pass by technique and
    // relies on this check.
    if (getCurrentMaterial() != nullptr && getCurrentTechnique() != 255) {
        bindPassProgram(0);
    }
}

void CProgrammableGLDriver::commitRequestedRenderState()
{
    if (!isRenderStateDirty()) {
        return;
    }
    // The flag is cleared after the commit, so further calls cost nothing until a new state is
    // requested.
    commitRenderState(getRequestedRenderState());
    clearRenderStateDirty();
}

// Makes the program of a pass current and uploads the pass's static material values. The pass
// really drawn may differ from the material's own, since resolveDrawnPass can put another in its
// place. Needs a bound material and a valid technique, and does nothing when the technique has no
// such pass.
void CProgrammableGLDriver::bindPassProgram(u8 passIndex)
{
    const SRenderPass* ownPass = getCurrentMaterial()->getMaterialRenderer()->getPass(getCurrentTechnique(), passIndex);
    if (ownPass == nullptr) {
        return;
    }
    u32 globalEnd = 0;
    const SRenderPass* pass = &resolveDrawnPass(*ownPass, globalEnd);
    IShaderProgram* program = const_cast<IShaderProgram*>(pass->program);
    // The cache is compared by program object, so a switch between two programs that cannot be
    // drawn still updates it, with GL program 0 in use.
    if (program != m_currentProgram.get()) {
        gl::call(m_gl.glUseProgram, glProgramOf(program));
        m_currentProgram = program;
    }
    // Done even when the program did not change: uniforms belong to the program, and another
    // material that shares it may have left its own values there.
    if (glProgramOf(program) != 0) {
        uploadMaterialBindings(*pass, 0, pass->getStaticCount(), 0);
    }
}

// Binds a texture to `unit` and points the sampler uniform at that unit. The order of replacement
// matters: a substitute is chosen first, and the placeholder then takes its type from the
// substitute.
u32 CProgrammableGLDriver::bindSampler(const SShaderParameterDef& target, ITexture* texture, u32 unit)
{
    // A substitute the developer tools set is sampled in the texture's place.
    if (texture != nullptr && texture->getSubstitute()) {
        texture = texture->getSubstitute().get();
    }
    // With texture fetches switched off by the capture filter, every texture
    // reads as its type's 1 x 1 placeholder (the placeholder is kept by the
    // debugger module for its life, so the raw pointer stays good).
    if (texture != nullptr && debugger::getCaptureFilter().textureFetchOff) {
        if (debugger::CGPUDebugger* tools = debugger::CGPUDebugger::getInstance()) {
            if (const boost::intrusive_ptr<ITexture> placeholder = tools->getPlaceholderTexture(texture->getType())) {
                texture = placeholder.get();
            }
        }
    }
    // The unit is used up even when nothing could be bound, so the samplers that follow keep the
    // same unit numbers whether or not this texture is present.
    if (texture == nullptr || !setTexture(unit, texture, texture->getType())) {
        return unit + 1;
    }
    gl::call(m_gl.glUniform1i, target.index, gl::GLint(unit));
    return unit + 1;
}

// Uploads the bound entries from `first` up to but not including `end`, with values from the
// current material. A pass lists its static entries first, then the per-draw ones, then the global
// ones; callers choose a group by the range. Returns the next free texture unit.
u32 CProgrammableGLDriver::uploadMaterialBindings(const SRenderPass& pass, u32 first, u32 end, u32 unit)
{
    const u32* entries = pass.getBoundEntries();
    const CMaterialRenderer& renderer = *getCurrentMaterial()->getMaterialRenderer();
    const u8* values = getCurrentMaterial()->getValues();
    if (entries == nullptr || values == nullptr || pass.program == nullptr) {
        return unit;
    }
    for (u32 i = first; i < end; ++i) {
        const u32 entry = entries[i];
        // An entry packs three numbers: the source parameter in the upper 16 bits, the shader
        // stage in bits 14 and 15, and the stage's parameter in the low 14 bits. So 0x00054003
        // sends material parameter 5 to parameter 3 of stage 1.
        const SShaderParameterDef* target = pass.program->getParameter((entry >> 14) & 3, entry & 0x3FFF);
        const SShaderParameterDef* source = renderer.getParameterDef(static_cast<u16>(entry >> 16));
        if (target == nullptr || source == nullptr || target->valueType == 255 || source->index < 0) {
            continue;
        }
        // The source's index is a byte offset into the material's value block, which is why
        // negative ones are skipped above.
        unit = sendParameter(*target, source->valueType, values + source->index, unit);
    }
    return unit;
}

// Folds the scale and offset of packed texture coordinates into a texture matrix, scale or offset,
// so the shader gets final coordinates from the stored ones. Returns false when nothing was
// decoded; the caller then sends the raw value.
bool CProgrammableGLDriver::decodeTexCoordValue(const SShaderParameterDef& target, u8 valueType, const f32* value,
                                                f32* out)
{
    // The streams are set only while drawImpl uploads per-draw and global values, so static
    // uploads from bindPassProgram are not decoded.
    if (m_uploadStreams == nullptr) {
        return false;
    }
    const bool matrix = valueType == ESPT_FLOAT3X3 || valueType == ESPT_FLOAT4X4;
    if (matrix ? target.semantic != ESPS_TEXTURE_MATRIX
               : (target.semantic < ESPS_TEXCOORD_SCALE_OFFSET || target.semantic > ESPS_TEXCOORD_OFFSET)) {
        return false;
    }
    // The uniform's extra field names the vertex attribute it belongs to. RECORD_COUNT comes back
    // when that set is not packed or does not exist.
    const u32 record = CGLTexCoordDecode::findRecord(*m_uploadStreams, target.extra);
    if (record == CGLTexCoordDecode::RECORD_COUNT) {
        return false;
    }
    const CVertexStreams::SScaleOffset& decode = m_uploadStreams->getScaleOffsets()[record];
    const f32 s[3] = {decode.Scale.X, decode.Scale.Y, decode.Scale.Z};
    const f32 o[3] = {decode.Offset.X, decode.Offset.Y, decode.Offset.Z};
    if (matrix) {
        CGLTexCoordDecode::decodeThenTransform(valueType == ESPT_FLOAT3X3 ? 3 : 4, value, s, o, out);
    } else {
        // The value type gives the component count: ESPT_FLOAT2 gives 2. The scale must be
        // uploaded before the offset, as apply multiplies the stored offset by the scale it has
        // seen. With stored scale 2 and offset 0.5, a material scale of 3 is sent as 6, and a
        // material offset of 0.1 as 0.1 + 0.5 * 3 = 1.6.
        m_texCoordDecode.apply(target.semantic, valueType - ESPT_FLOAT2 + 2, record, s, o, value, out);
    }
    return true;
}

// Like uploadMaterialBindings, but the values come from the global parameter manager by id. Starts
// where the per-draw entries end and runs to the `end` that resolveDrawnPass gave; `unit` carries
// on from the material's textures so the two do not overlap.
u32 CProgrammableGLDriver::uploadGlobalBindings(const SRenderPass& pass, u32 end, u32 unit)
{
    const u32* entries = pass.getBoundEntries();
    const CGlobalMaterialParameterManager* globals = getGlobalMaterialParameterManager();
    if (entries == nullptr || globals == nullptr || pass.program == nullptr) {
        return unit;
    }
    for (u32 i = pass.getStaticCount() + pass.getPerDrawCount(); i < end; ++i) {
        const u32 entry = entries[i];
        const SShaderParameterDef* target = pass.program->getParameter((entry >> 14) & 3, entry & 0x3FFF);
        const u16 id = static_cast<u16>(entry >> 16);
        const SShaderParameterDef* source = globals->getParameterDef(id);
        const u8* values = globals->getParameterValues(id);
        if (target == nullptr || source == nullptr || values == nullptr || target->valueType == 255) {
            continue;
        }
        unit = sendParameter(*target, source->valueType, values, unit);
    }
    return unit;
}

// Sends one value to a uniform. `valueType` describes the bytes at `v` and picks the GL call,
// while `target` gives the location, the array length and, in some cases, the type the program
// declares. Types without a case are ignored. Returns the next free texture unit, which only
// sampler types can change.
u32 CProgrammableGLDriver::sendParameter(const SShaderParameterDef& target, u8 valueType, const u8* v, u32 unit)
{
    const gl::GLint location = target.index;
    // An array size of 65535 marks a parameter that is not an array and counts as one element.
    const gl::GLsizei n = target.arraySize == 65535 ? 1 : target.arraySize;
    // Value offsets need not be aligned: copy a bounded prefix first.
    alignas(16) u8 scratch[16 * 16 * sizeof(f32)];
    // The buffer holds 1024 bytes, enough for 64 four-component vectors or 16 matrices of 4 x 4,
    // and the copy stops there. floats, ints, colours and matrices share it, so a result must be
    // sent before the next one is made.
    const auto floats = [&](u32 size) {
        std::memcpy(scratch, v, std::min<size_t>(size * sizeof(f32) * n, sizeof scratch));
        return reinterpret_cast<const gl::GLfloat*>(scratch);
    };
    const auto ints = [&](u32 size) {
        std::memcpy(scratch, v, std::min<size_t>(size * sizeof(s32) * n, sizeof scratch));
        return reinterpret_cast<const gl::GLint*>(scratch);
    };
    f32 decodedValue[16];
    bool decoded = false;
    if (valueType == ESPT_FLOAT4X4) {
        // Only a single matrix is decoded, not an array. The matrix is fetched through
        // getParameterMatrix, not read at `v` like the other types.
        decoded = n == 1 && decodeTexCoordValue(target, valueType, getParameterMatrix(v, 0).pointer(), decodedValue);
    } else if (valueType >= ESPT_FLOAT2 && valueType <= ESPT_FLOAT3X3 && valueType != ESPT_FLOAT2X2) {
        const u32 size = valueType == ESPT_FLOAT3X3 ? 9u : valueType - ESPT_FLOAT2 + 2u;
        decoded = decodeTexCoordValue(target, valueType, floats(size), decodedValue);
    }
    switch (valueType) {
    case ESPT_INT:
        gl::call(m_gl.glUniform1iv, location, n, ints(1));
        break;
    case ESPT_INT2:
        gl::call(m_gl.glUniform2iv, location, n, ints(2));
        break;
    case ESPT_INT3:
        gl::call(m_gl.glUniform3iv, location, n, ints(3));
        break;
    case ESPT_INT4:
        gl::call(m_gl.glUniform4iv, location, n, ints(4));
        break;
    case ESPT_FLOAT:
        gl::call(m_gl.glUniform1fv, location, n, floats(1));
        break;
    case ESPT_FLOAT2:
        // A decoded value is always a single element, so the count drops to 1 with it.
        gl::call(m_gl.glUniform2fv, location, decoded ? 1 : n, decoded ? decodedValue : floats(2));
        break;
    case ESPT_FLOAT3:
        if (decoded) {
            // A three-component value may feed a two-component uniform. GL refuses a call of the
            // wrong size, so the two-component call is used with one element and Z is dropped.
            if (target.valueType == ESPT_FLOAT2) {
                gl::call(m_gl.glUniform2fv, location, 1, decodedValue);
            } else {
                gl::call(m_gl.glUniform3fv, location, 1, decodedValue);
            }
        } else if (target.valueType == ESPT_FLOAT2) {
            gl::call(m_gl.glUniform2fv, location, 1, floats(3));
        } else {
            gl::call(m_gl.glUniform3fv, location, n, floats(3));
        }
        break;
    case ESPT_FLOAT4:
    case ESPT_COLORF:
        gl::call(m_gl.glUniform4fv, location, decoded ? 1 : n, decoded ? decodedValue : floats(4));
        break;
    case ESPT_COLOR: {
        // Packed 8-bit colours reach the shader as 0..1 floats.
        auto* out = reinterpret_cast<gl::GLfloat*>(scratch);
        // Each colour grows from 4 bytes to 16, so the 1024 bytes of the buffer take at most 64
        // colours.
        const gl::GLsizei count = std::min<gl::GLsizei>(n, 64);
        for (gl::GLsizei k = 0; k < count; ++k) {
            SColor color;
            std::memcpy(&color, v + k * sizeof(SColor), sizeof(SColor));
            // 255 becomes 1.0 and 51 becomes 0.2.
            out[4 * k + 0] = color.getRed() / 255.0f;
            out[4 * k + 1] = color.getGreen() / 255.0f;
            out[4 * k + 2] = color.getBlue() / 255.0f;
            out[4 * k + 3] = color.getAlpha() / 255.0f;
        }
        gl::call(m_gl.glUniform4fv, location, count, out);
        break;
    }
    case ESPT_FLOAT2X2:
        gl::call(m_gl.glUniformMatrix2fv, location, n, gl::GLboolean(0), floats(4));
        break;
    case ESPT_FLOAT3X3:
        gl::call(m_gl.glUniformMatrix3fv, location, decoded ? 1 : n, gl::GLboolean(0),
                 decoded ? decodedValue : floats(9));
        break;
    case ESPT_FLOAT4X4:
        if (decoded) {
            gl::call(m_gl.glUniformMatrix4fv, location, 1, gl::GLboolean(0), decodedValue);
            break;
        }
        // The matrices are gathered one by one into a row without gaps, as GL expects for an
        // array, up to the 16 that fit.
        for (gl::GLsizei k = 0; k < n && k < 16; ++k) {
            std::memcpy(scratch + k * 16 * sizeof(f32), getParameterMatrix(v, k).pointer(), 16 * sizeof(f32));
        }
        gl::call(m_gl.glUniformMatrix4fv, location, std::min<gl::GLsizei>(n, 16), gl::GLboolean(0),
                 reinterpret_cast<const gl::GLfloat*>(scratch));
        break;
    case ESPT_SAMPLER1D:
    case ESPT_SAMPLER2D:
    case ESPT_SAMPLER3D:
    case ESPT_SAMPLERCUBE:
    case ESPT_SAMPLERRECT:
        // These semantics ask for a property of the texture and not for the texture as a sampler,
        // so the value goes to sendTextureSemantic.
        if (target.semantic >= ESPS_TEXTURE_BIAS && target.semantic <= ESPS_TEXTURE_SCALE_OFFSET) {
            unit = sendTextureSemantic(target, getParameterTexture(v, 0), unit);
            break;
        }
        // Each element of a sampler array reads the parameter's texture.
        for (gl::GLsizei k = 0; k < n; ++k) {
            unit = bindSampler(target, getParameterTexture(v, 0), unit);
        }
        break;
    case ESPT_LIGHT:
        uploadLightParameter(getParameterLight(v, 0), target);
        break;
    default:
        break;
    }
    return unit;
}

// Uploads the parameters that the engine supplies, such as matrices. A pass with an engine list
// names them one by one; the fallback below covers a pass that has neither that list nor binding
// ids. With binding ids but no list, nothing is sent.
void CProgrammableGLDriver::uploadEngineParameters(const SRenderPass& pass, const CVertexStreams& streams)
{
    if (pass.program == nullptr) {
        return;
    }
    // Both flags are cleared for every pass, so nothing marked valid for an earlier draw is taken
    // over into this one.
    m_uploadIrradianceValid = false;
    m_uploadGlobalIlluminationValid = false;
    const u16* entries = pass.getEngineEntries();
    if (entries != nullptr) {
        for (u32 i = 0; i < pass.getEngineCount(); ++i) {
            // These 16-bit entries use the same stage and parameter bits as the material entries,
            // without a source: 0x4002 is parameter 2 of stage 1.
            uploadEngineParameter(*pass.program, entries[i] >> 14, entries[i] & 0x3FFF, streams);
        }
        return;
    }
    // A pass made without binding tables (the pink fallback) binds nothing:
    // every parameter of its program is the engine's to supply.
    if (pass.getBindingIds() == nullptr) {
        for (u32 stage = 0; stage < 2; ++stage) {
            for (u32 k = 0; k < pass.program->getStage(stage).count; ++k) {
                uploadEngineParameter(*pass.program, stage, k, streams);
            }
        }
    }
}

// Connects each vertex input of the program to its stream, or to a constant when there is none. It
// gathers the arrays in use in a bit mask by location, then switches only those that differ from
// the last draw. The client and buffer masks tell drawPrimitives, and redrawImpl after it, which
// warning applies.
void CProgrammableGLDriver::setupAttributes(const IShaderProgram& program, const CVertexStreams& streams)
{
    u64 enabled = 0;
    m_clientAttributeMask = 0;
    m_bufferAttributeMask = 0;
    for (u32 i = 0; i < program.getVertexAttributeCount(); ++i) {
        const SShaderVertexAttribute& attribute = program.getVertexAttributes()[i];
        const SVertexStream* stream = streams.getStream(attribute.type);
        // A location past the masks gets no array (the shadow-state restore
        // keeps those off): it reads its default value like a missing stream.
        if (stream == nullptr || !stream->hasStream() || stream->ComponentType > ECT_FLOAT ||
            attribute.location >= kMaskedAttributeLocations) {
            const SAttributeDefault fallback = attributeDefault(attribute.type);
            // GL reads this constant for a location whose array is off. The bit is not set in
            // `enabled`, so the loop below switches off an array left on by an earlier draw.
            gl::call(m_gl.glVertexAttrib4f, gl::GLuint(attribute.location), fallback.value[0], fallback.value[1],
                     fallback.value[2], fallback.value[3]);
            continue;
        }
        u32 glName = 0;
        const u8* base = bufferBase(*stream->Buffer, glName);
        // Without a GL object and without client bytes there is nothing to point at; the array
        // ends up off.
        if (glName == 0 && base == nullptr) {
            continue;
        }
        // Has to come before glVertexAttribPointer, which remembers the buffer bound at that
        // moment. Name 0 makes GL take the pointer as an address in client memory.
        bindBuffer(0, glName, 0);
        // With normalising, an unsigned byte of 255 in a colour reaches the shader as 1.0, without
        // it as 255.0. Float streams need no conversion.
        const bool normalise =
            stream->ComponentType != ECT_FLOAT && (kNormalisedAttributes & (1u << attribute.type)) != 0;
        // A stream wider than the program's input passes only what it reads.
        const u16 size = std::min(stream->ComponentCount, std::max<u16>(attribute.componentCount, 1));
        const u64 bit = u64(1) << attribute.location;
        (glName == 0 ? m_clientAttributeMask : m_bufferAttributeMask) |= bit;
        // With a GL object `base` is null, so the pointer argument is simply the stream's byte
        // offset in that object.
        gl::call(m_gl.glVertexAttribPointer, gl::GLuint(attribute.location), gl::GLint(size),
                 kComponentTypes[stream->ComponentType], gl::GLboolean(normalise ? 1 : 0), gl::GLsizei(stream->Stride),
                 static_cast<const void*>(base + stream->Offset));
        enabled |= bit;
    }
    // Only the locations whose bit changed, lowest first.
    for (u64 changed = enabled ^ m_enabledAttributeMask; changed != 0; changed &= changed - 1) {
        const u32 location = static_cast<u32>(std::countr_zero(changed));
        if ((enabled & (u64(1) << location)) != 0) {
            gl::call(m_gl.glEnableVertexAttribArray, gl::GLuint(location));
        } else {
            gl::call(m_gl.glDisableVertexAttribArray, gl::GLuint(location));
        }
    }
    // Must match what GL now holds, as the next call works out its changes from it.
    m_enabledAttributeMask = enabled;
}

// Issues the one GL draw call, indexed or not. The program, uniforms and attribute arrays must
// already be in place, since only the index buffer is bound here.
void CProgrammableGLDriver::drawPrimitives(const SIndexStream& primitives)
{
    // Skipped draws were prepared and counted all the same.
    if (primitives.PrimitiveType > EPT_QUADS || debugger::getCaptureFilter().drawOff) {
        return;
    }
    const gl::GLenum mode = kPrimitiveModes[primitives.PrimitiveType];
    // Without a usable index buffer IndexCount serves as the number of vertices, read in order
    // from FirstVertex.
    if (!primitives.Buffer || primitives.IndexType > EIT_32BIT) {
        CClientDataWarning warning(m_clientAttributeMask, m_bufferAttributeMask, false);
        gl::call(m_gl.glDrawArrays, mode, gl::GLint(primitives.FirstVertex), gl::GLsizei(primitives.IndexCount));
        return;
    }
    u32 glName = 0;
    const u8* base = bufferBase(*primitives.Buffer, glName);
    // An index buffer with neither a GL object nor client bytes gives nothing to read, so nothing
    // is drawn.
    if (glName == 0 && base == nullptr) {
        return;
    }
    // Slot 1 is the index buffer. Binding 0 for client indices makes GL read the last argument
    // below as an address and not as an offset.
    bindBuffer(1, glName, 0);
    CClientDataWarning warning(m_clientAttributeMask, m_bufferAttributeMask, glName == 0);
    gl::call(m_gl.glDrawElements, mode, gl::GLsizei(primitives.IndexCount), kIndexTypes[primitives.IndexType],
             static_cast<const void*>(base + primitives.Offset));
}

// Draws the streams with every pass of the current technique. Returns false only when there is no
// material, technique or stream to draw with; a draw hidden by the analyzer's filters still
// returns true, as does one whose programs are not linked.
bool CProgrammableGLDriver::drawImpl(const boost::intrusive_ptr<CVertexStreams>& streams,
                                     const SIndexStream& primitives, u32 /*argument*/)
{
    CMaterial* material = getCurrentMaterial();
    const u8 technique = getCurrentTechnique();
    // Without a bound material there is no pass to draw with: debug
    // primitives drawn before any setMaterial draw nothing.
    if (material == nullptr || technique == 255 || !streams) {
        return false;
    }
    // The target is committed ahead of the frame and render state, which then apply to the surface
    // that is really drawn to.
    commitRenderTarget();
    // The frame state's colour-write mask holds for draws as for clears
    // (stencil-only passes write no colour).
    commitFramebufferState();
    debugger::CScopedProfileEvent scope(debugger::EPS_DRAW_IMPL);
    const CMaterialRenderer& renderer = *material->getMaterialRenderer();
    const u8 passCount = renderer.getPassCount(technique);
    // The analyzer's filters hide draws also outside captures; the draws
    // are only hashed while a filter or a capture needs it.
    bool captured = false;
    if (debugger::CGPUAnalyzer* analyzer = getGPUAnalyzer();
        analyzer != nullptr && (analyzer->hasDrawFilters() || analyzer->isFrameCaptureActive())) {
        // Identifies the draw by material state, technique, streams and index range, so the same
        // draw can be found again in a later frame.
        const u32 uid =
            analyzer->computeDrawUid(material->getStateKey(technique), technique, streams.get(), primitives);
        const u32 key = debugger::CGPUAnalyzer::makeMaterialKey(renderer.getId(), technique, 0);
        if (analyzer->hasDrawFilters() && (analyzer->isMaterialKeyFiltered(key) || analyzer->isDrawUidFiltered(uid))) {
            return true;
        }
        if (analyzer->isFrameCaptureActive()) {
            // A refused draw is skipped without setting `captured`, so endCapturedDraw runs only
            // for draws that were really begun.
            if (!beginCapturedDraw(uid, key, renderer.getRenderState(technique, 0).getBlendEnable(), primitives,
                                   streams->getVertexCount())) {
                return true;
            }
            captured = true;
        }
    }
    // Counted once, outside the loops, however many passes follow; draws hidden above do not reach
    // it.
    countDraw(primitives, is2DMode());
    // While the GPU analyzer captures a frame, the body runs as often as
    // its capture passes ask; otherwise once.
    for (u32 capturePass = 0; beginCapturePass(capturePass); ++capturePass) {
        for (u8 p = 0; p < passCount; ++p) {
            const SRenderPass* ownPass = renderer.getPass(technique, p);
            u32 globalEnd = 0;
            const SRenderPass* pass = &resolveDrawnPass(*ownPass, globalEnd);
            // Pass 0 draws with the state already requested; each later pass has to request its
            // own.
            if (p > 0) {
                requestPassRenderState(pass->renderState);
            }
            // The tools' visualisation modes override the pass's state for
            // this draw; the pass's own state is requested again after it.
            const s32 visualisation = debugger::getCaptureFilter().mode;
            // Kept by value, because the override below replaces the requested state and this one
            // has to be put back after the draw.
            const SRenderState ownState = getRequestedRenderState();
            if (debugger::isOverrideMode(visualisation)) {
                SRenderState overridden = ownState;
                debugger::overrideRenderState(visualisation, overridden);
                requestPassRenderState(overridden);
            }
            // Comes after the override, so that one commit covers both the pass's own state and
            // the tools' changes.
            commitRequestedRenderState();
            // Later passes are bound each time, which also uploads their static values. Pass 0 is
            // normally current already, with its static values in place, and is bound again only
            // if the resolved program differs.
            if (p > 0) {
                bindPassProgram(p);
            } else if (pass->program != m_currentProgram.get()) {
                // The substitute mode may have changed since the material was
                // bound.
                bindPassProgram(0);
            }
            if (glProgramOf(pass->program) == 0) {
                if (debugger::isOverrideMode(visualisation)) {
                    // A pass without a drawable program is skipped, but the overridden state must
                    // still be undone, or it would leak into the next pass or draw.
                    requestPassRenderState(ownState);
                }
                continue;
            }
            // Lets decodeTexCoordValue see the streams during the two uploads below. It is set
            // back to null after them, so no pointer outlives the draw.
            m_uploadStreams = streams.get();
            // Forgets the scales seen for an earlier pass or draw; they would otherwise multiply
            // this pass's texture offsets.
            m_texCoordDecode.reset();
            const u32 unit = uploadMaterialBindings(*pass, pass->getStaticCount(),
                                                    pass->getStaticCount() + pass->getPerDrawCount(), 0);
            // Global textures start at the unit after the material's per-draw ones, hence the
            // returned count.
            uploadGlobalBindings(*pass, globalEnd, unit);
            m_uploadStreams = nullptr;
            uploadEngineParameters(*pass, *streams);
            // Runs after the uploads and right before the draw, and leaves behind the masks that
            // drawPrimitives reads for its warning.
            setupAttributes(*pass->program, *streams);
            drawPrimitives(primitives);
            if (debugger::isOverrideMode(visualisation)) {
                requestPassRenderState(ownState);
            }
        }
        // Passes past the first leave their state and program in GL: the next
        // draw starts from pass 0's again.
        if (passCount > 1) {
            // Only requested here and committed by a later draw. Inside a capture it also prepares
            // the next turn of the outer loop, which expects pass 0's program and state.
            requestPassRenderState(renderer.getRenderState(technique, 0));
            bindPassProgram(0);
        }
    }
    if (captured) {
        endCapturedDraw();
    }
    return true;
}

// Repeats the last draw with another index range. No state is committed and no parameter or
// attribute is sent, so it relies on what the preceding drawImpl left in GL: a change of material,
// streams or render state in between needs a full drawImpl instead.
bool CProgrammableGLDriver::redrawImpl(const SIndexStream& primitives, u32 /*argument*/)
{
    zkf::debugger::ProfilerScope scope("[Tessel] CCommonGLDriver : redrawImpl", nullptr,
                                       debugger::getProfilerCategory(debugger::EPC_DRIVER_RENDER));
    // A repeat keeps the driver's 2D or 3D mode as it is.
    countDraw(primitives, is2DMode());
    drawPrimitives(primitives);
    return true;
}

}  // namespace tessel::video
