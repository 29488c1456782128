#include "tessel/debugger/CGPUAnalyzer.h"
#include "tessel/video/E_PRIMITIVE_TYPE.h"
#include "tessel/video/E_VIDEO_DRIVER_FEATURE.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/IShaderManager.h"
#include "tessel/video/SIndexStream.h"
#include "tessel/video/SPixelFormatDesc.h"
#include "tessel/video/opengl/CBuffer.h"
#include "tessel/video/opengl/CCommonGLDriver.h"

namespace tessel::video {

namespace {

using debugger::CGPUAnalyzer;
using debugger::SCaptureDrawRecord;

constexpr gl::GLenum kTransformFeedback = 0x8E22;
constexpr gl::GLenum kTransformFeedbackBuffer = 0x8C8E;
// GL_POINTS, GL_LINES, GL_TRIANGLES by the analyzer's primitive class;
// class 0 records points.
constexpr gl::GLenum kFeedbackModes[] = {0x0000, 0x0000, 0x0001, 0x0004};

// Colour clears of the coverage passes, and the markers the masks compare
// the read-backs with.
constexpr u32 kMarkerWhite = CGPUAnalyzer::CFrame::kColorMarkerWhite;
constexpr u32 kMarkerFill = CGPUAnalyzer::CFrame::kColorMarkerFill;
// Substitute mode of the passes that look for every generated fragment:
// each program draws its flat colour.
constexpr s32 kForceTrivialSubstitutes = 4;

constexpr const char* kGeneratedNames[] = {"fb_sample_generated"};
constexpr const char* kProcessedNames[] = {"fb_sample_processed"};
constexpr const char* kPassedNames[] = {"fb_sample_passed"};
constexpr const char* kStencilNames[] = {"fb_sample_generated", "fb_sample_processed", "fb_sample_passed"};

}  // namespace

bool CCommonGLDriver::beginCapturedDraw(u32 uid, u32 key, bool transparent, const SIndexStream& primitives,
                                        u32 vertexCount)
{
    if (!isFrameCaptureActive()) {
        return true;
    }
    const IRenderTarget* target = getCurrentRenderTarget();
    const core::recti viewport = target != nullptr ? target->getViewport() : core::recti();
    return getGPUAnalyzer()->beginDrawCall(
        uid, key, transparent ? 1 : 0, viewport, primitives.PrimitiveType,
        ::tessel::video::getPrimitiveCount(primitives.PrimitiveType, primitives.IndexCount), vertexCount,
        primitives.IndexCount);
}

bool CCommonGLDriver::beginCapturedDraw(u32 primitiveType)
{
    SIndexStream primitives;
    primitives.PrimitiveType = u16(primitiveType);
    return beginCapturedDraw(0, 0, false, primitives, 0);
}

void CCommonGLDriver::endCapturedDraw()
{
    if (isFrameCaptureActive()) {
        getGPUAnalyzer()->endDraw(*this);
    }
}

bool CCommonGLDriver::runCapturePass(u32 pass)
{
    if (!isFrameCaptureActive()) {
        return pass == 0;
    }
    SCaptureDrawRecord* draw = getGPUAnalyzer()->getCurrentDrawCall();
    if (draw == nullptr || draw->frame == nullptr) {
        return false;
    }
    CGPUAnalyzer::CFrame& frame = *draw->frame;
    const u32 fbEnable = getGPUAnalyzer()->getColumnId("fb_enable");
    switch (frame.Mode) {
    case CGPUAnalyzer::CFrame::EM_QUERIES:
        draw->setValue(fbEnable, 0);
        if (pass == 0) {
            beginQueries(*draw);
            return true;
        }
        if (pass == 1) {
            draw->endQueries(*this);
        }
        return false;
    case CGPUAnalyzer::CFrame::EM_COLOR_COVERAGE:
        draw->setValue(fbEnable, 1);
        return runColorCoveragePass(pass, frame, *draw);
    case CGPUAnalyzer::CFrame::EM_STENCIL_COVERAGE:
        draw->setValue(fbEnable, 1);
        return runStencilCoveragePass(pass, frame, *draw);
    default:
        return false;
    }
}

// The passes clear the whole target, not only the draw's viewport, so the
// frame is kept whole in slot 2 and written back whole: a draw with a
// viewport smaller than the frame leaves every pixel outside it as it was.
bool CCommonGLDriver::runColorCoveragePass(u32 pass, CGPUAnalyzer::CFrame& frame, SCaptureDrawRecord& draw)
{
    CGPUAnalyzer& analyzer = *getGPUAnalyzer();
    switch (pass) {
    case 0: {
        readCaptureCopy(2, false);
        analyzer.pushRenderState();
        analyzer.setShaderSubstituteType(kForceTrivialSubstitutes);
        SRenderState state = getRequestedRenderState();
        state.setDepthMask(false);
        state.setBlendEnable(false);
        setRequestedRenderState(state);
        setStencilMask(0);
        analyzer.setDepthTest(false);
        frame.clearMask();
        setClearColor(SColor(kMarkerWhite));
        clearImpl(1);
        break;
    }
    case 1:
        frame.readFrameBuffer(CGPUAnalyzer::CFrame::ERT_COLOR, 1, &draw);
        frame.computeColorMask(1, kMarkerWhite, draw);
        analyzer.recordMaskStatistics(kGeneratedNames, 1, draw);
        analyzer.restoreDepthTest();
        frame.clearMask();
        setClearColor(SColor(kMarkerWhite));
        clearImpl(1);
        break;
    case 2:
        frame.readFrameBuffer(CGPUAnalyzer::CFrame::ERT_COLOR, 1, &draw);
        frame.computeColorMask(1, kMarkerWhite, draw);
        analyzer.recordMaskStatistics(kProcessedNames, 1, draw);
        restoreKeptSubstituteMode();
        frame.clearMask();
        setClearColor(SColor(kMarkerFill));
        clearImpl(1);
        break;
    case 3:
        frame.readFrameBuffer(CGPUAnalyzer::CFrame::ERT_COLOR, 1, &draw);
        frame.computeColorMask(1, kMarkerFill, draw);
        analyzer.recordMaskStatistics(kPassedNames, 1, draw);
        beginMeasuredDraw(false, 0x1, frame, draw);
        break;
    case 4:
        endMeasuredDraw(draw);
        return false;
    default:
        return false;
    }
    commitFramebufferState();
    return true;
}

bool CCommonGLDriver::runStencilCoveragePass(u32 pass, CGPUAnalyzer::CFrame& frame, SCaptureDrawRecord& draw)
{
    CGPUAnalyzer& analyzer = *getGPUAnalyzer();
    switch (pass) {
    case 0: {
        readCaptureCopy(2, true);
        analyzer.pushRenderState();
        analyzer.setShaderSubstituteType(kForceTrivialSubstitutes);
        setColorMask(false, false, false, false);
        SRenderState state = getRequestedRenderState();
        state.setDepthMask(false);
        state.setBlendEnable(false);
        setRequestedRenderState(state);
        analyzer.setDepthTest(false);
        frame.clearMask();
        setClearStencil(0);
        clearImpl(4);
        // Every fragment that reaches the stencil stage writes the bits of
        // the write mask: 1 now, 2 with the depth test, 4 for the real
        // program.
        state = getRequestedRenderState();
        state.setStencilFunc(ECFN_ALWAYS);
        state.setStencilFuncRef(255);
        state.setStencilOpFail(ESO_KEEP);
        state.setStencilOpZFail(ESO_KEEP);
        state.setStencilOpZPass(ESO_REPLACE);
        state.setStencilTestEnable(true);
        setRequestedRenderState(state);
        setStencilMask(1);
        break;
    }
    case 1:
        analyzer.restoreDepthTest();
        setStencilMask(2);
        break;
    case 2:
        restoreKeptSubstituteMode();
        setStencilMask(4);
        break;
    case 3:
        frame.readFrameBuffer(CGPUAnalyzer::CFrame::ERT_STENCIL, 1, &draw);
        frame.computeStencilMask(1, draw);
        analyzer.recordMaskStatistics(kStencilNames, 3, draw);
        beginMeasuredDraw(true, 0x4, frame, draw);
        break;
    case 4:
        endMeasuredDraw(draw);
        return false;
    default:
        return false;
    }
    commitFramebufferState();
    return true;
}

// The coverage passes switched to trivial programs; the draws that follow
// run with the substitute type the capture found, and keep the states the
// pass set up.
void CCommonGLDriver::restoreKeptSubstituteMode()
{
    getGPUAnalyzer()->pushRenderState();
    getGPUAnalyzer()->restoreShaderSubstituteType();
    getGPUAnalyzer()->popRenderState();
}

// After the last coverage pass the draw runs for real: onto the frame as it
// was before it, with its pixels marked in the owner map, under the states
// the passes changed, measured by the queries and the transform feedback.
void CCommonGLDriver::beginMeasuredDraw(bool stencil, u32 drawBit, CGPUAnalyzer::CFrame& frame,
                                        SCaptureDrawRecord& draw)
{
    frame.markOwner(u8(drawBit), draw);
    writeCaptureCopy(2, stencil);
    getGPUAnalyzer()->popRenderState();
    beginQueries(draw);
    beginCaptureTransformFeedback(draw);
}

void CCommonGLDriver::endMeasuredDraw(SCaptureDrawRecord& draw)
{
    endCaptureTransformFeedback();
    draw.endQueries(*this);
}

void CCommonGLDriver::pushPendingStates()
{
    getGPUAnalyzer()->pushRenderState();
}

void CCommonGLDriver::popPendingStates()
{
    getGPUAnalyzer()->popRenderState();
}

void CCommonGLDriver::switchSubstituteMode(s32 mode)
{
    getGPUAnalyzer()->setShaderSubstituteType(mode);
}

// The whole frame of the current draw's frame, read into or written from
// one of its slots.
void CCommonGLDriver::readCaptureCopy(u32 copy, bool stencil)
{
    const SCaptureDrawRecord* draw = getGPUAnalyzer() != nullptr ? getGPUAnalyzer()->getCurrentDrawCall() : nullptr;
    if (draw != nullptr && draw->frame != nullptr) {
        draw->frame->readFrameBuffer(stencil ? CGPUAnalyzer::CFrame::ERT_STENCIL : CGPUAnalyzer::CFrame::ERT_COLOR,
                                     copy, nullptr);
    }
}

void CCommonGLDriver::writeCaptureCopy(u32 copy, bool stencil)
{
    const SCaptureDrawRecord* draw = getGPUAnalyzer() != nullptr ? getGPUAnalyzer()->getCurrentDrawCall() : nullptr;
    if (draw == nullptr || draw->frame == nullptr || copy >= CGPUAnalyzer::CFrame::kBufferCount ||
        draw->frame->buffers[copy].BytesPerPixel != (stencil ? 1 : 4)) {
        return;
    }
    draw->frame->writeFrameBuffer(copy, nullptr);
}

void CCommonGLDriver::beginQueries(SCaptureDrawRecord& draw)
{
    getGPUAnalyzer()->registerQuery(*this, draw, "gpu_sample_passed", EQT_SAMPLES_PASSED);
    getGPUAnalyzer()->registerQuery(*this, draw, "gpu_primitive_generated", EQT_EMITTED_VERTEX);
    getGPUAnalyzer()->registerQuery(*this, draw, "gpu_primitive_written", EQT_PRIMITIVES_WRITTEN);
    getGPUAnalyzer()->registerQuery(*this, draw, "gpu_time_elapsed", EQT_ELAPSED_SERVER_TIME);
    CGPUAnalyzer::beginPendingQueries(*this, draw);
}

void CCommonGLDriver::beginCaptureTransformFeedback(SCaptureDrawRecord& draw)
{
    if (!queryFeature(EVDF_TRANSFORM_FEEDBACK)) {
        return;
    }
    if (getGPUAnalyzer()->transformFeedbackObject == 0) {
        s32 object = -1;
        if (m_gl.glGenTransformFeedbacks != nullptr) {
            gl::GLuint name = 0;
            gl::call(m_gl.glGenTransformFeedbacks, 1, &name);
            object = s32(name);
        }
        getGPUAnalyzer()->transformFeedbackObject = object;
    }
    IBuffer* buffer = draw.getFeedbackBuffer(*this);
    // Nothing to capture into (a quad draw has no feedback class): the draw
    // runs without feedback.
    if (buffer == nullptr || buffer->getSize() == 0) {
        m_captureFeedbackRunning = false;
        return;
    }
    m_captureFeedbackRunning = true;
    if (getGPUAnalyzer()->transformFeedbackObject >= 0) {
        gl::call(m_gl.glBindTransformFeedback, kTransformFeedback,
                 gl::GLuint(getGPUAnalyzer()->transformFeedbackObject));
    }
    if (auto* glBuffer = dynamic_cast<video::CBuffer*>(buffer)) {
        gl::call(m_gl.glBindBufferBase, kTransformFeedbackBuffer, 0u, gl::GLuint(glBuffer->rotate()));
    }
    gl::call(m_gl.glBeginTransformFeedback, kFeedbackModes[draw.getVerticesPerPrimitive()]);
}

void CCommonGLDriver::endCaptureTransformFeedback()
{
    if (!queryFeature(EVDF_TRANSFORM_FEEDBACK) || !m_captureFeedbackRunning) {
        return;
    }
    m_captureFeedbackRunning = false;
    gl::call(m_gl.glEndTransformFeedback);
    gl::call(m_gl.glBindTransformFeedback, kTransformFeedback, 0u);
}

}  // namespace tessel::video
