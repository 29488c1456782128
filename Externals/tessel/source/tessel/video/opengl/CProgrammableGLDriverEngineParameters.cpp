/*
 * Uploads engine-maintained values to a shader's uniforms, one parameter per call, choosing the
 * value by the parameter's semantic and the GL call mostly by its value type. Matrix semantics are
 * tested first, then the vertex attribute normalisers, both returning early, and a switch on the
 * semantic handles the rest. Irradiance and global illumination values are computed on first use
 * and kept in driver members behind valid flags, so parameters that draw on the same set share one
 * computation. The glUniform calls write to the program in use, so the parameter's program has to
 * be current beforehand.
 */
#include <algorithm>

#include "tessel/os/Timer.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/opengl/CGLEngineMatrices.h"
#include "tessel/video/opengl/CProgrammableGLDriver.h"

namespace tessel::video {

namespace {

// The vertex attribute each normaliser semantic (Position first) reads.
constexpr u8 kNormalisedAttribute[] = {
    EVA_POSITION,      EVA_NORMAL,        EVA_TANGENT0,      EVA_TANGENT0 + 1,  EVA_TANGENT0 + 2,  EVA_TANGENT0 + 3,
    EVA_BINORMAL0,     EVA_BINORMAL0 + 1, EVA_BINORMAL0 + 2, EVA_BINORMAL0 + 3, EVA_COLOR0,        EVA_COLOR1,
    EVA_TEXCOORD0,     EVA_TEXCOORD0 + 1, EVA_TEXCOORD0 + 2, EVA_TEXCOORD0 + 3, EVA_TEXCOORD0 + 4, EVA_TEXCOORD0 + 5,
    EVA_TEXCOORD0 + 6, EVA_TEXCOORD0 + 7, EVA_SKIN_WEIGHTS,  EVA_SKIN_INDICES,
};
// The entries are single bytes, so sizeof equals their count, and a semantic added to the range
// without an entry here breaks the build. Only the length is checked: the order of the entries
// must be kept in step with the enum by hand.
static_assert(sizeof(kNormalisedAttribute) ==
              ESPS_SKIN_INDICES_VERTEX_ATTRIBUTE_NORMALIZER - ESPS_POSITION_VERTEX_ATTRIBUTE_NORMALIZER + 1);

}  // namespace

// Looks up the parameter by stage and index, then writes its uniform. The streams matter only to
// the normaliser and texture coordinate semantics. Where a branch tests the type and finds no
// match, nothing is written and the uniform keeps its former value.
void CProgrammableGLDriver::uploadEngineParameter(const IShaderProgram& program, u32 stage, u32 index,
                                                  const CVertexStreams& streams)
{
    const SShaderParameterDef* target = program.getParameter(stage, index);
    // A negative index is no usable uniform location, and a valueType of 255 is likewise skipped
    // before any value is worked out.
    if (target == nullptr || target->index < 0 || target->valueType == 255) {
        return;
    }
    const gl::GLint location = target->index;
    const u8 type = target->valueType;
    const u8 semantic = target->semantic;
    if (semantic >= CGLEngineMatrices::FIRST_SEMANTIC && semantic <= CGLEngineMatrices::LAST_SEMANTIC) {
        const core::matrix4& m = getEngineMatrix(semantic);
        if (type == ESPT_FLOAT4X4) {
            gl::call(m_gl.glUniformMatrix4fv, location, 1, gl::GLboolean(0), m.pointer());
        } else if (type == ESPT_FLOAT3X3) {
            // GL reads nine tightly packed floats here, so the matrix memory can't be passed
            // directly: elements 3, 7 and 11, the fourth of each group, have to be dropped first.
            const gl::GLfloat upper[9] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
            gl::call(m_gl.glUniformMatrix3fv, location, 1, gl::GLboolean(0), upper);
        } else if (type == ESPT_FLOAT2X2) {
            const gl::GLfloat upper[4] = {m[0], m[1], m[4], m[5]};
            gl::call(m_gl.glUniformMatrix2fv, location, 1, gl::GLboolean(0), upper);
        }
        return;
    }
    if (semantic >= ESPS_POSITION_VERTEX_ATTRIBUTE_NORMALIZER &&
        semantic <= ESPS_SKIN_INDICES_VERTEX_ATTRIBUTE_NORMALIZER) {
        // The range test above keeps the subtraction inside the table; the position normaliser
        // gives index 0 and so EVA_POSITION.
        const SVertexStream* stream =
            streams.getStream(kNormalisedAttribute[semantic - ESPS_POSITION_VERTEX_ATTRIBUTE_NORMALIZER]);
        // An attribute with no stream or no buffer has no component type to go by, so it gets the
        // neutral factor 1.
        const f32 factor = stream != nullptr && stream->Buffer ? getNormalisationFactor(stream->ComponentType) : 1.0f;
        gl::call(m_gl.glUniform1f, location, factor);
        return;
    }
    const IRenderTarget* renderTarget = getCurrentRenderTarget();
    const core::recti viewport = renderTarget != nullptr ? renderTarget->getViewport() : core::recti();
    const s32 width = viewport.getWidth();
    const s32 height = viewport.getHeight();
    switch (semantic) {
    case ESPS_TEXCOORD_SCALE_OFFSET:
    case ESPS_TEXCOORD_SCALE:
    case ESPS_TEXCOORD_OFFSET: {
        // The decode of the coordinates the parameter is tied to, for a
        // shader that decodes them itself; none is the identity.
        const u32 record = CGLTexCoordDecode::findRecord(streams, target->extra);
        CVertexStreams::SScaleOffset decode{core::vector3df(1, 1, 1), core::vector3df(0, 0, 0)};
        // RECORD_COUNT is the "not found" result and must not be used as an index.
        if (record != CGLTexCoordDecode::RECORD_COUNT) {
            decode = streams.getScaleOffsets()[record];
        }
        if (semantic == ESPS_TEXCOORD_SCALE_OFFSET) {
            const gl::GLfloat values[4] = {decode.Scale.X, decode.Scale.Y, decode.Offset.X, decode.Offset.Y};
            gl::call(m_gl.glUniform4fv, location, 1, values);
            break;
        }
        const core::vector3df& v = semantic == ESPS_TEXCOORD_SCALE ? decode.Scale : decode.Offset;
        const gl::GLfloat values[3] = {v.X, v.Y, v.Z};
        // The array holds three floats; the two-component call reads just X and Y, and every type
        // other than ESPT_FLOAT2 takes the three-component call.
        gl::call(type == ESPT_FLOAT2 ? m_gl.glUniform2fv : m_gl.glUniform3fv, location, 1, values);
        break;
    }
    case ESPS_POINT_SIZE:
        gl::call(m_gl.glUniform1f, location, getShadowRenderState().PointSize);
        break;
    case ESPS_IRRADIANCE_CAR:
    case ESPS_IRRADIANCE_CAG:
    case ESPS_IRRADIANCE_CAB:
    case ESPS_IRRADIANCE_CBR:
    case ESPS_IRRADIANCE_CBG:
    case ESPS_IRRADIANCE_CBB: {
        const SIrradianceValues& values = uploadIrradiance();
        // This relies on the six semantics being consecutive in the order of the labels:
        // ESPS_IRRADIANCE_CBG gives k = 4 and therefore cB[1].
        const u32 k = semantic - ESPS_IRRADIANCE_CAR;
        gl::call(m_gl.glUniform4fv, location, 1, k < 3 ? values.cA[k] : values.cB[k - 3]);
        break;
    }
    case ESPS_IRRADIANCE_CC:
    case ESPS_IRRADIANCE_SPECULAR_DIRECTION:
    case ESPS_IRRADIANCE_SPECULAR_INTENSITY: {
        const SIrradianceValues& values = uploadIrradiance();
        const f32* value = semantic == ESPS_IRRADIANCE_CC                   ? values.cC
                           : semantic == ESPS_IRRADIANCE_SPECULAR_DIRECTION ? values.specularDirection
                                                                            : values.specularIntensity;
        gl::call(m_gl.glUniform3fv, location, 1, value);
        break;
    }
    case ESPS_GI_BASIS_COLORS: {
        // An array reads as many basis colours as it holds, four at most.
        const gl::GLsizei count = std::clamp<gl::GLsizei>(target->arraySize == 0xFFFF ? 1 : target->arraySize, 1, 4);
        // GL reads count * 3 consecutive floats from the first colour. An arraySize of 0xFFFF
        // counts as one element instead of being clamped to four, while 0 becomes 1 and 9 becomes
        // 4.
        gl::call(m_gl.glUniform3fv, location, count, &uploadGlobalIllumination().basisColors[0][0]);
        break;
    }
    case ESPS_GI_HOTSPOT_POSITION:
        gl::call(m_gl.glUniform3fv, location, 1, uploadGlobalIllumination().hotspotPosition);
        break;
    case ESPS_GI_HOTSPOT_COLOR:
        gl::call(m_gl.glUniform3fv, location, 1, uploadGlobalIllumination().hotspotColor);
        break;
    case ESPS_CAMERA_NEAR_AND_FAR: {
        f32 nearFar[2];
        getCameraNearFar(getTransform(ETS_PROJECTION), nearFar);
        if (type == ESPT_FLOAT2) {
            gl::call(m_gl.glUniform2fv, location, 1, nearFar);
        } else if (type == ESPT_INT2) {
            // The casts drop the fraction, so a near distance of 0.1 arrives as 0 and a far
            // distance of 2000.7 as 2000.
            const gl::GLint truncated[2] = {static_cast<gl::GLint>(nearFar[0]), static_cast<gl::GLint>(nearFar[1])};
            gl::call(m_gl.glUniform2iv, location, 1, truncated);
        }
        break;
    }
    case ESPS_EYE_POSITION:
    case ESPS_EYE_POSITION_IN_OBJECT_SPACE: {
        // The camera's place is the translation of the inverse view (or
        // model-view) matrix.
        const core::matrix4& inverse = getEngineMatrix(semantic == ESPS_EYE_POSITION ? 85 : 87);
        // The translation starts at element 12; the four-component form also sends element 15,
        // which is 1 for an affine matrix.
        if (type == ESPT_FLOAT4) {
            gl::call(m_gl.glUniform4fv, location, 1, inverse.pointer() + 12);
        } else {
            gl::call(m_gl.glUniform3fv, location, 1, inverse.pointer() + 12);
        }
        break;
    }
    case ESPS_VIEWPORT: {
        const s32 x0 = viewport.UpperLeftCorner.X;
        const s32 y0 = viewport.UpperLeftCorner.Y;
        // The values are a corner followed by a size, not two corners: a rectangle from (10, 20)
        // to (110, 70) is sent as 10, 20, 100, 50.
        if (type == ESPT_FLOAT4) {
            const gl::GLfloat values[4] = {static_cast<f32>(x0), static_cast<f32>(y0), static_cast<f32>(width),
                                           static_cast<f32>(height)};
            gl::call(m_gl.glUniform4fv, location, 1, values);
        } else if (type == ESPT_INT4) {
            const gl::GLint values[4] = {x0, y0, width, height};
            gl::call(m_gl.glUniform4iv, location, 1, values);
        }
        break;
    }
    case ESPS_VIEWPORT_DIMENSIONS:
        if (type == ESPT_FLOAT2) {
            const gl::GLfloat values[2] = {static_cast<f32>(width), static_cast<f32>(height)};
            gl::call(m_gl.glUniform2fv, location, 1, values);
        } else if (type == ESPT_INT2) {
            const gl::GLint values[2] = {width, height};
            gl::call(m_gl.glUniform2iv, location, 1, values);
        }
        break;
    case ESPS_VIEWPORT_DIMENSIONS_INVERSE:
        if (type == ESPT_FLOAT2) {
            // For an 800 by 600 viewport this gives 0.00125 and about 0.00167, the size of one
            // pixel when the viewport spans 0 to 1.
            const gl::GLfloat values[2] = {1.0f / static_cast<f32>(width), 1.0f / static_cast<f32>(height)};
            gl::call(m_gl.glUniform2fv, location, 1, values);
        }
        break;
    case ESPS_TIME: {
        const u32 milliseconds = os::Timer::getTime();
        if (type == ESPT_FLOAT) {
            gl::call(m_gl.glUniform1f, location, getTimeSeconds(milliseconds));
        } else if (type == ESPT_INT) {
            // The integer form stays in milliseconds, whereas the float form goes through
            // getTimeSeconds.
            const gl::GLint value = static_cast<gl::GLint>(milliseconds);
            gl::call(m_gl.glUniform1iv, location, 1, &value);
        }
        break;
    }
    default:
        break;
    }
}

// Returns a reference to the driver's own copy, so a later recomputation changes what a held
// reference shows.
const SIrradianceValues& CProgrammableGLDriver::uploadIrradiance()
{
    if (!m_uploadIrradianceValid) {
        // Resetting first means that any field computeIrradiance leaves alone holds its default,
        // not a value from the previous computation.
        m_uploadIrradiance = SIrradianceValues();
        computeIrradiance(m_uploadIrradiance);
        m_uploadIrradianceValid = true;
    }
    return m_uploadIrradiance;
}

// Works like uploadIrradiance but has its own flag, so clearing one set doesn't force the other to
// be recomputed.
const SGlobalIlluminationValues& CProgrammableGLDriver::uploadGlobalIllumination()
{
    if (!m_uploadGlobalIlluminationValid) {
        m_uploadGlobalIllumination = SGlobalIlluminationValues();
        computeGlobalIllumination(m_uploadGlobalIllumination);
        m_uploadGlobalIlluminationValid = true;
    }
    return m_uploadGlobalIllumination;
}

}  // namespace tessel::video
