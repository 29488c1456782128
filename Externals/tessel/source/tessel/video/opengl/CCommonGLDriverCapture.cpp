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
using debugger::SGPUCapture;

constexpr gl::GLenum kTransformFeedback = 0x8E22;
constexpr gl::GLenum kTransformFeedbackBuffer = 0x8C8E;
// GL_POINTS, GL_LINES, GL_TRIANGLES by the analyzer's primitive class;
// class 0 records points.
constexpr gl::GLenum kFeedbackModes[] = {0x0000, 0x0000, 0x0001, 0x0004};

// Colour clears of the coverage passes, and the markers the masks compare
// the read-backs with.
constexpr u32 kMarkerWhite = SGPUCapture::kColorMarkerWhite;
constexpr u32 kMarkerFill = SGPUCapture::kColorMarkerFill;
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
    SGPUCapture* capture = getGPUAnalyzer()->getCurrentCapture();
    SCaptureDrawRecord* draw = getGPUAnalyzer()->getCurrentDrawCall();
    if (capture == nullptr || draw == nullptr) {
        return false;
    }
    const u32 fbEnable = getGPUAnalyzer()->registerValueName("fb_enable");
    switch (capture->mode) {
    case SGPUCapture::EM_QUERIES:
        CGPUAnalyzer::setDrawValue(draw->values, fbEnable, 0);
        if (pass == 0) {
            beginQueries(*draw);
            return true;
        }
        if (pass == 1) {
            CGPUAnalyzer::endPendingQueries(*this, *draw);
        }
        return false;
    case SGPUCapture::EM_COLOR_COVERAGE:
        CGPUAnalyzer::setDrawValue(draw->values, fbEnable, 1);
        return runColorCoveragePass(pass, *capture, *draw);
    case SGPUCapture::EM_STENCIL_COVERAGE:
        CGPUAnalyzer::setDrawValue(draw->values, fbEnable, 1);
        return runStencilCoveragePass(pass, *capture, *draw);
    default:
        return false;
    }
}

bool CCommonGLDriver::runColorCoveragePass(u32 pass, SGPUCapture& capture, SCaptureDrawRecord& draw)
{
    SRenderState state = getRequestedRenderState();
    switch (pass) {
    case 0:
        // The frame as it was before this draw.
        readCaptureCopy(2, false);
        pushPendingStates();
        switchSubstituteMode(kForceTrivialSubstitutes);
        getGPUAnalyzer()->keptDepthTest = state.getDepthTestEnable();
        state.setDepthMask(false);
        state.setBlendEnable(false);
        state.setDepthTestEnable(false);
        setRequestedRenderState(state);
        setStencilMask(0);
        CGPUAnalyzer::clearMask(capture);
        setClearColor(SColor(kMarkerWhite));
        clearImpl(1);
        break;
    case 1:
        readCaptureCopy(1, false);
        capture.buildColorCoverageMask(1, &kMarkerWhite, draw);
        getGPUAnalyzer()->storeMaskRegions(kGeneratedNames, 1, draw);
        state.setDepthTestEnable(getGPUAnalyzer()->keptDepthTest);
        setRequestedRenderState(state);
        CGPUAnalyzer::clearMask(capture);
        setClearColor(SColor(kMarkerWhite));
        clearImpl(1);
        break;
    case 2:
        readCaptureCopy(1, false);
        capture.buildColorCoverageMask(1, &kMarkerWhite, draw);
        getGPUAnalyzer()->storeMaskRegions(kProcessedNames, 1, draw);
        restoreKeptSubstituteMode();
        CGPUAnalyzer::clearMask(capture);
        setClearColor(SColor(kMarkerFill));
        clearImpl(1);
        break;
    case 3:
        readCaptureCopy(1, false);
        capture.buildColorCoverageMask(1, &kMarkerFill, draw);
        getGPUAnalyzer()->storeMaskRegions(kPassedNames, 1, draw);
        beginMeasuredDraw(false, 0x1, capture, draw);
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

bool CCommonGLDriver::runStencilCoveragePass(u32 pass, SGPUCapture& capture, SCaptureDrawRecord& draw)
{
    SRenderState state = getRequestedRenderState();
    switch (pass) {
    case 0:
        readCaptureCopy(2, true);
        pushPendingStates();
        switchSubstituteMode(kForceTrivialSubstitutes);
        state = getRequestedRenderState();
        setColorMask(false, false, false, false);
        getGPUAnalyzer()->keptDepthTest = state.getDepthTestEnable();
        state.setDepthMask(false);
        state.setDepthTestEnable(false);
        state.setBlendEnable(false);
        CGPUAnalyzer::clearMask(capture);
        setClearStencil(0);
        clearImpl(4);
        // Every fragment that reaches the stencil stage writes the bits of
        // the write mask: 1 now, 2 with the depth test, 4 for the real
        // program.
        state.setStencilFunc(ECFN_ALWAYS);
        state.setStencilFuncRef(255);
        state.setStencilOpFail(ESO_KEEP);
        state.setStencilOpZFail(ESO_KEEP);
        state.setStencilOpZPass(ESO_REPLACE);
        state.setStencilTestEnable(true);
        setRequestedRenderState(state);
        setStencilMask(1);
        break;
    case 1:
        state.setDepthTestEnable(getGPUAnalyzer()->keptDepthTest);
        setRequestedRenderState(state);
        setStencilMask(2);
        break;
    case 2:
        restoreKeptSubstituteMode();
        setStencilMask(4);
        break;
    case 3:
        readCaptureCopy(1, true);
        capture.buildStencilCoverageMask(1, nullptr, draw);
        getGPUAnalyzer()->storeMaskRegions(kStencilNames, 3, draw);
        beginMeasuredDraw(true, 0x4, capture, draw);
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
// run with the substitute mode the capture found, and keep the states the
// pass set up.
void CCommonGLDriver::restoreKeptSubstituteMode()
{
    pushPendingStates();
    switchSubstituteMode(getGPUAnalyzer()->keptSubstituteMode);
    popPendingStates();
}

// After the last coverage pass the draw runs for real: onto the frame as it
// was before it, with its pixels marked in the copy, under the states the
// passes changed, measured by the queries and the transform feedback.
void CCommonGLDriver::beginMeasuredDraw(bool stencil, u32 drawBit, SGPUCapture& capture, SCaptureDrawRecord& draw)
{
    CGPUAnalyzer::markDrawPixels(capture, drawBit, draw);
    writeCaptureCopy(2, stencil);
    popPendingStates();
    beginQueries(draw);
    beginCaptureTransformFeedback(draw);
}

void CCommonGLDriver::endMeasuredDraw(SCaptureDrawRecord& draw)
{
    endCaptureTransformFeedback();
    CGPUAnalyzer::endPendingQueries(*this, draw);
}

void CCommonGLDriver::pushPendingStates()
{
    debugger::SPendingDriverStates states;
    states.renderState = getRequestedRenderState();
    states.clearColor = getClearColor();
    states.stencilMask = getStencilMask();
    for (u32 channel = 0; channel < 4; ++channel) {
        states.colorMask[channel] = getColorMask(channel);
    }
    states.clearStencil = getClearStencil();
    getGPUAnalyzer()->pushStates(states);
}

void CCommonGLDriver::popPendingStates()
{
    debugger::SPendingDriverStates states;
    if (!getGPUAnalyzer()->popStates(states)) {
        return;
    }
    setRequestedRenderState(states.renderState);
    setClearColor(states.clearColor);
    setStencilMask(states.stencilMask);
    setColorMask(states.colorMask[0], states.colorMask[1], states.colorMask[2], states.colorMask[3]);
    setClearStencil(states.clearStencil);
}

void CCommonGLDriver::switchSubstituteMode(s32 mode)
{
    const s32 previous = getGlobalShaderSubstituteType();
    if (mode == kForceTrivialSubstitutes) {
        getGPUAnalyzer()->keptSubstituteMode = previous;
    }
    if (previous == mode) {
        return;
    }
    setGlobalShaderSubstituteType(mode);
    if (getCurrentMaterial() != nullptr && getCurrentTechnique() != 255) {
        setMaterialInternal(getCurrentMaterial(), getCurrentTechnique(), getCurrentAttributeMap());
        rebindMaterialPass();
    }
}

void CCommonGLDriver::readCaptureCopy(u32 copy, bool stencil)
{
    SGPUCapture* capture = getGPUAnalyzer()->getCurrentCapture();
    const IRenderTarget* target = getCurrentRenderTarget();
    if (capture == nullptr || target == nullptr || copy >= SGPUCapture::kCopyCount) {
        return;
    }
    debugger::SFrameBufferCopy& frame = capture->copies[copy];
    const core::dimension2di size = target->getSize();
    frame.format = stencil ? EPF_STENCIL8 : EPF_R8G8B8A8;
    frame.bytesPerPixel = stencil ? 1 : 4;
    frame.width = u32(std::max(size.Width, 0));
    frame.height = u32(std::max(size.Height, 0));
    frame.data.assign(size_t(frame.width) * frame.height * frame.bytesPerPixel, 0);
    if (frame.data.empty() || !readPixels(core::recti(0, 0, size.Width, size.Height), frame.format,
                                          frame.width * frame.bytesPerPixel, 0, 0, frame.data.data())) {
        frame.data.clear();
    }
}

void CCommonGLDriver::writeCaptureCopy(u32 copy, bool stencil)
{
    SGPUCapture* capture = getGPUAnalyzer()->getCurrentCapture();
    if (capture == nullptr || copy >= SGPUCapture::kCopyCount) {
        return;
    }
    const debugger::SFrameBufferCopy& frame = capture->copies[copy];
    if (frame.data.empty() || frame.bytesPerPixel != (stencil ? 1u : 4u)) {
        return;
    }
    writePixels(core::recti(0, 0, s32(frame.width), s32(frame.height)), frame.format, frame.width * frame.bytesPerPixel,
                0, frame.data.data());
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
