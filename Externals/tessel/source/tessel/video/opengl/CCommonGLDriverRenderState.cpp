/*
 * Brings GL from the last committed render state to a requested one, and caches the active texture
 * unit and the buffer bindings. commitRenderState walks the state group by group, sends what
 * differs, and at the end copies the whole request into m_shadowRenderState. A group that is
 * switched off sends only its disable, so the shadow can hold parameters GL has not received; for
 * that reason a group that comes back on sends all its parameters. setActiveTextureUnit and
 * bindBuffer keep their own members and do not touch that shadow.
 */
#include "tessel/video/opengl/CCommonGLDriver.h"
#include "tessel/video/opengl/GLRenderStateValues.h"

// Render-state application of the GL driver: every setter compares with the
// shadow of what GL holds, so an unchanged state costs no GL call.
namespace tessel::video {

namespace {

// glBlendColor takes floats from 0 to 1, so a channel of 255 becomes 1.0 and one of 51 becomes
// 0.2.
constexpr f32 kColorByteScale = 1.0f / 255.0f;

// The inequality acts as an exclusive or. With EFF_CW and flipped false, true != false picks CW;
// with EFF_CW and flipped true, true != true is false and picks CCW.
gl::GLenum frontFaceOf(const SRenderState& state, bool flipped)
{
    // Rendering into a texture mirrors Y, which turns the winding around.
    return (state.getFrontFace() == EFF_CW) != flipped ? gl::CW : gl::CCW;
}

// Most commits change nothing: one comparison of the whole state settles
// them before any group is looked at.
bool sameRenderState(const SRenderState& a, const SRenderState& b)
{
    // Each member that commitRenderState sends has to take part here. A new member left out of
    // this test would, when it alone changed, cause an early return and not reach GL.
    return a.Words[0] == b.Words[0] && a.Words[1] == b.Words[1] && a.BlendColor == b.BlendColor &&
           a.LineWidth == b.LineWidth && a.PointSize == b.PointSize && a.PolygonOffsetFactor == b.PolygonOffsetFactor &&
           a.PolygonOffsetUnits == b.PolygonOffsetUnits && a.SampleCoverageValue == b.SampleCoverageValue;
}

}  // namespace

void CCommonGLDriver::commitRenderState(const SRenderState& p)
{
    SRenderState& c = m_shadowRenderState;
    if (sameRenderState(p, c)) {
        return;
    }
    const gl::SDispatch& g = m_gl;

    // Blend: the full group when blending comes on, else what differs.
    if (p.getBlendEnable()) {
        // Equation, factors and colour may have changed while blending was off, and the shadow
        // then took them without a GL call. Comparing alone would miss them: a factor set while
        // off equals the shadow, yet GL still has the older one.
        const bool full = !c.getBlendEnable();
        if (full) {
            gl::call(g.glEnable, gl::BLEND);
        }
        if (full || p.getBlendEquation() != c.getBlendEquation()) {
            // The mask keeps the table index within 0 to 7 whatever the field holds; the other
            // table lookups of this method are bounded the same way.
            gl::call(g.glBlendEquation, gl::kBlendEquations[p.getBlendEquation() & 7]);
        }
        if (full || p.getBlendFactorSrc() != c.getBlendFactorSrc() ||
            p.getBlendFactorDest() != c.getBlendFactorDest()) {
            gl::call(g.glBlendFunc, gl::kBlendFactors[p.getBlendFactorSrc() & 15],
                     gl::kBlendFactors[p.getBlendFactorDest() & 15]);
        }
        if (full || p.BlendColor != c.BlendColor) {
            gl::call(g.glBlendColor, p.BlendColor.getRed() * kColorByteScale, p.BlendColor.getGreen() * kColorByteScale,
                     p.BlendColor.getBlue() * kColorByteScale, p.BlendColor.getAlpha() * kColorByteScale);
        }
    } else if (c.getBlendEnable()) {
        gl::call(g.glDisable, gl::BLEND);
    }

    if (p.getCullFaceEnable()) {
        if (!c.getCullFaceEnable()) {
            gl::call(g.glEnable, gl::CULL_FACE);
            gl::call(g.glCullFace, gl::kCullFaces[p.getCullFace() & 3]);
        } else if (p.getCullFace() != c.getCullFace()) {
            gl::call(g.glCullFace, gl::kCullFaces[p.getCullFace() & 3]);
        }
    } else if (c.getCullFaceEnable()) {
        gl::call(g.glDisable, gl::CULL_FACE);
    }

    if (p.getDepthTestEnable()) {
        const bool full = !c.getDepthTestEnable();
        if (full) {
            gl::call(g.glEnable, gl::DEPTH_TEST);
        }
        if (full || p.getDepthFunc() != c.getDepthFunc()) {
            gl::call(g.glDepthFunc, gl::kCompareFunctions[p.getDepthFunc() & 7]);
        }
        if (full || p.getDepthMask() != c.getDepthMask()) {
            gl::call(g.glDepthMask, static_cast<gl::GLboolean>(p.getDepthMask() ? 1 : 0));
        }
    } else if (c.getDepthTestEnable()) {
        gl::call(g.glDisable, gl::DEPTH_TEST);
    }

    const bool offsetWanted =
        p.getPolygonOffsetFillEnable() || p.getPolygonOffsetLineEnable() || p.getPolygonOffsetPointEnable();
    const bool offsetWasOn =
        c.getPolygonOffsetFillEnable() || c.getPolygonOffsetLineEnable() || c.getPolygonOffsetPointEnable();
    // Fill, line and point offset are separate GL capabilities, so each is switched on its own
    // change.
    auto toggle = [&g](gl::GLenum capability, bool on, bool was) {
        if (on != was) {
            gl::call(on ? g.glEnable : g.glDisable, capability);
        }
    };
    if (offsetWanted) {
        toggle(gl::POLYGON_OFFSET_FILL, p.getPolygonOffsetFillEnable(), c.getPolygonOffsetFillEnable());
        toggle(gl::POLYGON_OFFSET_LINE, p.getPolygonOffsetLineEnable(), c.getPolygonOffsetLineEnable());
        toggle(gl::POLYGON_OFFSET_POINT, p.getPolygonOffsetPointEnable(), c.getPolygonOffsetPointEnable());
        // Factor and units are shared by the three capabilities. They are sent when the first of
        // these comes on, as they may have changed while all were off, and otherwise only when one
        // of the two differs.
        if (!offsetWasOn || p.PolygonOffsetFactor != c.PolygonOffsetFactor ||
            p.PolygonOffsetUnits != c.PolygonOffsetUnits) {
            gl::call(g.glPolygonOffset, p.PolygonOffsetFactor, p.PolygonOffsetUnits);
        }
    } else {
        toggle(gl::POLYGON_OFFSET_FILL, false, c.getPolygonOffsetFillEnable());
        toggle(gl::POLYGON_OFFSET_LINE, false, c.getPolygonOffsetLineEnable());
        toggle(gl::POLYGON_OFFSET_POINT, false, c.getPolygonOffsetPointEnable());
    }

    if (p.getSampleCoverageEnable()) {
        const bool full = !c.getSampleCoverageEnable();
        if (full) {
            gl::call(g.glEnable, gl::SAMPLE_COVERAGE);
        }
        if (full || p.SampleCoverageValue != c.SampleCoverageValue ||
            p.getSampleCoverageInvert() != c.getSampleCoverageInvert()) {
            gl::call(g.glSampleCoverage, p.SampleCoverageValue,
                     static_cast<gl::GLboolean>(p.getSampleCoverageInvert() ? 1 : 0));
        }
    } else if (c.getSampleCoverageEnable()) {
        gl::call(g.glDisable, gl::SAMPLE_COVERAGE);
    }

    if (p.getStencilTestEnable()) {
        const bool full = !c.getStencilTestEnable();
        if (full) {
            gl::call(g.glEnable, gl::STENCIL_TEST);
        }
        if (full || p.getStencilFunc() != c.getStencilFunc() || p.getStencilFuncRef() != c.getStencilFuncRef() ||
            p.getStencilFuncMask() != c.getStencilFuncMask()) {
            gl::call(g.glStencilFunc, gl::kCompareFunctions[p.getStencilFunc() & 7],
                     static_cast<gl::GLint>(p.getStencilFuncRef()), static_cast<gl::GLuint>(p.getStencilFuncMask()));
        }
        if (full || p.getStencilOpFail() != c.getStencilOpFail() || p.getStencilOpZFail() != c.getStencilOpZFail() ||
            p.getStencilOpZPass() != c.getStencilOpZPass()) {
            gl::call(g.glStencilOp, gl::kStencilOperations[p.getStencilOpFail() & 7],
                     gl::kStencilOperations[p.getStencilOpZFail() & 7],
                     gl::kStencilOperations[p.getStencilOpZPass() & 7]);
        }
    } else if (c.getStencilTestEnable()) {
        gl::call(g.glDisable, gl::STENCIL_TEST);
    }

    if (p.getFrontFace() != c.getFrontFace()) {
        gl::call(g.glFrontFace, frontFaceOf(p, m_flipped));
    }
    if (p.LineWidth != c.LineWidth) {
        gl::call(g.glLineWidth, p.LineWidth);
    }
    if (p.PointSize != c.PointSize) {
        gl::call(g.glPointSize, p.PointSize);
    }
    if (p.getPolygonModeFront() != c.getPolygonModeFront()) {
        gl::call(g.glPolygonMode, gl::FRONT, gl::kPolygonModes[p.getPolygonModeFront() & 3]);
    }
    if (p.getPolygonModeBack() != c.getPolygonModeBack()) {
        gl::call(g.glPolygonMode, gl::BACK, gl::kPolygonModes[p.getPolygonModeBack() & 3]);
    }
    toggle(gl::SAMPLE_ALPHA_TO_COVERAGE, p.getSampleAlphaToCoverageEnable(), c.getSampleAlphaToCoverageEnable());

    // The whole request is stored, including parameters of groups that are off. This must come
    // last, since c is the reference for each comparison above.
    c = p;
}

void CCommonGLDriver::setActiveTextureUnit(u32 unit)
{
    if (unit == m_activeTextureUnit) {
        return;
    }
    gl::call(m_gl.glActiveTexture, gl::TEXTURE0 + unit);
    m_activeTextureUnit = unit;
}

u32 CCommonGLDriver::bindBuffer(u32 target, u32 name, u32 flags)
{
    // kBufferTargets is indexed by target, so a target above 3 is turned away with its flags
    // untouched and no GL call.
    if (target >= 4) {
        return flags;
    }
    // Bit 0 of flags forces the bind even when the cached name matches. After a bind the bit comes
    // back cleared, so flags of 5 return 4; without a bind they return as they came.
    if ((flags & 1) == 0 && m_boundBuffers[target] == name) {
        return flags;
    }
    gl::call(m_gl.glBindBuffer, gl::kBufferTargets[target], name);
    m_boundBuffers[target] = name;
    return flags & ~1u;
}

}  // namespace tessel::video
