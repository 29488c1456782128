/*
 * Drives a Win32 GL driver object against recorded GL entry points and compares the calls it makes
 * for render state, viewport, scissor, clears and pixel reads. The fixture fills the shared GLStub
 * with the answers init needs, builds a driver on a 128 x 128 window and empties the call log, so
 * a test starts from default state with nothing recorded. Tests then change state, commit or
 * clear, and compare the log as text. Since the log keeps growing, clearing it between steps
 * decides which step a recorded call belongs to.
 */
#include <gtest/gtest.h>

#include "GLRecordingDispatch.h"
#include "RecordingLogger.h"
#include "tessel/video/CScreenRenderTarget.h"
#include "tessel/video/STextureDesc.h"
#include "tessel/video/opengl/CWin32GLDriver.h"
#include "tessel/video/opengl/GLRenderStateValues.h"

namespace {

using tessel::u32;
using tesseltest::GLStub;
namespace video = tessel::video;
using tessel::core::recti;

// The driver with its render-target hooks in reach.
class StateTestDriver : public video::CWin32GLDriver {
public:
    // The table covers the GL 1.1 entries and the lookup finds others by name. Both have to
    // record, or part of the driver's calls would miss the log.
    StateTestDriver()
        : video::CWin32GLDriver(nullptr, tesseltest::makeRecordingGL11Dispatch(), tesseltest::recordingLookup)
    {
    }
    using video::CCommonGLDriver::clearImpl;
    using video::CCommonGLDriver::setScissorImpl;
    using video::CCommonGLDriver::setViewportImpl;
    // Stands in for the texture binding that fills the cache.
    void setBoundTexture(u32 type, u32 unit, video::ITexture* texture) { m_boundTextures[type * 8 + unit] = texture; }
};

class GLRenderStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The answers have to be in place before init, which depends on the version, the
        // extensions and the limits.
        GLStub& stub = GLStub::get();
        stub.reset();
        stub.strings[video::gl::VERSION] = "4.5 (Compatibility Profile) Mesa 22.3.6";
        stub.strings[video::gl::SHADING_LANGUAGE_VERSION] = "4.50";
        stub.strings[video::gl::EXTENSIONS] = "GL_ARB_framebuffer_object GL_ARB_sync";
        // Forty attributes reach past index 31, so the restore test also covers arrays that a
        // 32-bit mask could not hold.
        stub.integers[video::gl::MAX_VERTEX_ATTRIBS] = 40;
        stub.integers[video::gl::MAX_TEXTURE_IMAGE_UNITS] = 16;
        driver = new StateTestDriver;
        ASSERT_TRUE(driver->init(video::SGLWindowHandles(), tessel::core::dimension2di(128, 128)));
        stub.calls.clear();
    }
    void TearDown() override
    {
        // The driver goes first, so anything it records while being destroyed is wiped by the
        // reset and does not reach the next test.
        driver = nullptr;
        GLStub::get().reset();
    }
    const std::vector<std::string>& calls() const { return GLStub::get().calls; }

    // Declared ahead of the driver, so it is constructed before it and destroyed after it.
    tesseltest::RecordingLogger log;
    boost::intrusive_ptr<StateTestDriver> driver;
};

// The cases run in order on one driver, and each starts from a fresh SRenderState. The expected
// calls are therefore the step from the previous case's state to this one, so moving or removing a
// case changes what its successor must send.
TEST_F(GLRenderStateTest, CommitsSendOnlyWhatDiffers)
{
    struct Case {
        const char* name;
        void (*change)(video::SRenderState&);
        std::vector<std::string> expected;
    } cases[] = {
        {"nothing", [](video::SRenderState&) {}, {}},
        {"stencil reference",
         [](video::SRenderState& s) {
             s.setStencilTestEnable(true);
             s.setStencilFuncRef(0);
         },
         {"glEnable(2960)", "glStencilFunc(519,0,255)", "glStencilOp(7680,7680,7680)"}},
        {"only the reference",
         [](video::SRenderState& s) { s.setStencilTestEnable(true), s.setStencilFuncRef(3); },
         {"glStencilFunc(519,3,255)"}},
        {"blend on",
         [](video::SRenderState& s) {
             // Repeats the stencil settings of the previous case so that only blending differs.
             // Without them the list would also need glDisable(2960).
             s.setStencilTestEnable(true), s.setStencilFuncRef(3);
             s.setBlendEnable(true);
             s.setBlendFactors(video::EBF_SRC_ALPHA, video::EBF_ONE_MINUS_SRC_ALPHA);
         },
         {"glEnable(3042)", "glBlendEquation(32774)", "glBlendFunc(770,771)", "glBlendColor(0,0,0,0)"}},
        {"blend and stencil off", [](video::SRenderState&) {}, {"glDisable(3042)", "glDisable(2960)"}},
        {"line offset while fill is on",
         [](video::SRenderState& s) {
             // Only the factor is set, so the 1 in glPolygonOffset(2,1) is the default. The case
             // before shows the other direction: the stencil reference fell from 3 to 0, yet
             // nothing but the two disables went out, because parameters of a disabled test are
             // not sent.
             s.setPolygonOffsetFillEnable(true);
             s.PolygonOffsetFactor = 2.0f;
         },
         {"glEnable(32823)", "glPolygonOffset(2,1)"}},
        {"line too, equal values",
         [](video::SRenderState& s) {
             s.setPolygonOffsetFillEnable(true), s.setPolygonOffsetLineEnable(true);
             s.PolygonOffsetFactor = 2.0f;
         },
         {"glEnable(10754)"}},
        {"depth off, cull on, clockwise",
         [](video::SRenderState& s) {
             s.setDepthTestEnable(false);
             s.setCullFaceEnable(true);
             s.setFrontFace(video::EFF_CW);
         },
         {"glEnable(2884)", "glCullFace(1029)", "glDisable(2929)", "glDisable(32823)", "glDisable(10754)",
          "glFrontFace(2304)"}},
    };
    for (const Case& c : cases) {
        video::SRenderState state;
        c.change(state);
        GLStub::get().calls.clear();
        driver->commitRenderState(state);
        EXPECT_EQ(calls(), c.expected) << c.name;
        // A second commit of the same state is free.
        GLStub::get().calls.clear();
        driver->commitRenderState(state);
        EXPECT_TRUE(calls().empty()) << c.name;
    }
}

// Flipping an image reverses the winding of its triangles, so the default counterclockwise state
// has to reach GL as 2304, which is GL_CW.
TEST_F(GLRenderStateTest, FrontFaceIsInvertedWhileFlipped)
{
    video::SRenderState clockwise;
    clockwise.setFrontFace(video::EFF_CW);
    driver->commitRenderState(clockwise);
    driver->setFlipped(true);
    GLStub::get().calls.clear();
    driver->commitRenderState(video::SRenderState());
    EXPECT_EQ(calls(), std::vector<std::string>{"glFrontFace(2304)"});
}

TEST_F(GLRenderStateTest, ActiveUnitAndBufferBindingsAreCached)
{
    // Unit 0 is already active after init, so this sends nothing. Unit 2 becomes 33984 + 2 = 33986
    // and is sent once for two requests.
    driver->setActiveTextureUnit(0);
    driver->setActiveTextureUnit(2);
    driver->setActiveTextureUnit(2);
    EXPECT_EQ(calls(), std::vector<std::string>{"glActiveTexture(33986)"});
    GLStub::get().calls.clear();
    // Four calls give three binds. The repeat with 0x10 is skipped, while 0x11 binds buffer 7
    // again and returns 0x10, without its low bit. Target 1 has a binding of its own and needs its
    // own call.
    EXPECT_EQ(driver->bindBuffer(0, 7, 0x10), 0x10u);
    EXPECT_EQ(driver->bindBuffer(0, 7, 0x10), 0x10u);
    EXPECT_EQ(driver->bindBuffer(0, 7, 0x11), 0x10u);
    EXPECT_EQ(driver->bindBuffer(1, 7, 0), 0u);
    EXPECT_EQ(calls(),
              (std::vector<std::string>{"glBindBuffer(34962,7)", "glBindBuffer(34962,7)", "glBindBuffer(34963,7)"}));
    EXPECT_EQ(driver->getBoundBuffer(1), 7u);
}

TEST_F(GLRenderStateTest, ViewportAndScissorInWindowCoordinates)
{
    // GL counts rows from the bottom, so the lower edge 60 gives y = 128 - 60 = 68. The repeat is
    // skipped, and so is the third rectangle, whose width is 10 - 10 = 0.
    driver->setViewportImpl(recti(10, 20, 50, 60));
    driver->setViewportImpl(recti(10, 20, 50, 60));
    driver->setViewportImpl(recti(10, 20, 10, 60));
    EXPECT_EQ(calls(), std::vector<std::string>{"glViewport(10,68,40,40)"});

    // The same engine rectangle on another target is another GL rectangle.
    GLStub::get().calls.clear();
    // This target does not turn rows over: the upper edge 20 goes out as y = 20, where a flip
    // would give 64 - 60 = 4.
    driver->pushRenderTarget(new video::CScreenRenderTarget(driver.get(), tessel::core::dimension2di(64, 64)));
    driver->setViewportImpl(recti(10, 20, 50, 60));
    EXPECT_EQ(calls(), std::vector<std::string>{"glViewport(10,20,40,40)"});
    driver->popRenderTarget();

    GLStub::get().calls.clear();
    // Here y = 128 - 28 = 100. Disabling drops the remembered rectangle, so enabling again repeats
    // glScissor with the same numbers.
    driver->setScissorImpl(true, recti(0, 0, 128, 28));
    driver->setScissorImpl(true, recti(0, 0, 128, 28));
    driver->setScissorImpl(false, recti(0, 0, 128, 28));
    driver->setScissorImpl(true, recti(0, 0, 128, 28));
    EXPECT_EQ(calls(), (std::vector<std::string>{"glEnable(3089)", "glScissor(0,100,128,28)", "glDisable(3089)",
                                                 "glEnable(3089)", "glScissor(0,100,128,28)"}));
}

TEST_F(GLRenderStateTest, AQuarterTurnExchangesWidthAndHeight)
{
    video::IRenderTarget* window = driver->getWindowRenderTarget(0);
    window->setOrientation(1);
    GLStub::get().calls.clear();
    const recti wide(10, 20, 50, 30);
    // Asking the target for the position keeps the test independent of the direction of the turn.
    // The exchanged size and the count from the bottom are what it pins down.
    const recti device = window->toDeviceSpace(wide);
    driver->setViewportImpl(wide);
    // Forty wide and ten high on the engine's side, ten wide and forty high
    // on the turned device, counted from its bottom.
    const std::string expected = "glViewport(" + std::to_string(device.UpperLeftCorner.X) + "," +
                                 std::to_string(128 - 40 - device.UpperLeftCorner.Y) + ",10,40)";
    EXPECT_EQ(calls(), std::vector<std::string>{expected});
    // The same rectangle after turning back is another GL rectangle.
    window->setOrientation(0);
    GLStub::get().calls.clear();
    driver->setViewportImpl(wide);
    EXPECT_EQ(calls(), std::vector<std::string>{"glViewport(10,98,40,10)"});
}

TEST_F(GLRenderStateTest, ClearsSendChangedClearValuesOnly)
{
    driver->setClearColor(video::SColor(255, 255, 0, 0));
    driver->clearImpl(1);
    driver->clearImpl(1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"glClearColor(1,0,0,1)", "glClear(16384)", "glClear(16384)"}));

    // Depth writes are forced on for a depth clear while the depth mask is
    // off, and put back afterwards.
    video::SRenderState noDepthWrites;
    noDepthWrites.setDepthMask(false);
    driver->commitRenderState(noDepthWrites);
    GLStub::get().calls.clear();
    // Bits 2 and 4 stand for depth and stencil, 256 + 1024 = 1280 in GL. The stencil mask is still
    // full, so only the depth mask has to be opened first.
    driver->clearImpl(2 | 4);
    EXPECT_EQ(calls(), (std::vector<std::string>{"glDepthMask(1)", "glClear(1280)", "glDepthMask(0)"}));
}

// The setters mark the state dirty, and the commit sends it and removes the mark. Despite its
// name, isClearColorDirty covers these values too: no clear colour is set here, yet it turns true.
TEST_F(GLRenderStateTest, FramebufferCommitSendsDepthRangeStencilMaskAndDither)
{
    driver->setDepthRange(0.25f, 0.75f);
    driver->setStencilMask(15);
    driver->setDitherEnable(false);
    EXPECT_TRUE(driver->isClearColorDirty());
    driver->commitFramebufferState();
    EXPECT_EQ(calls(), (std::vector<std::string>{"glDepthRange(0.25,0.75)", "glStencilMask(15)", "glDisable(3024)"}));
    EXPECT_FALSE(driver->isClearColorDirty());

    // Unchanged values are neither marked dirty nor sent again.
    GLStub::get().calls.clear();
    driver->setDepthRange(0.25f, 0.75f);
    driver->setStencilMask(15);
    driver->setDitherEnable(false);
    EXPECT_FALSE(driver->isClearColorDirty());
    driver->commitFramebufferState();
    EXPECT_TRUE(calls().empty());

    // A stencil clear writes every bit, then puts the mask back.
    driver->clearImpl(4);
    EXPECT_EQ(calls(), (std::vector<std::string>{"glStencilMask(255)", "glClear(1024)", "glStencilMask(15)"}));
    GLStub::get().calls.clear();
    driver->setDitherEnable(true);
    driver->commitFramebufferState();
    EXPECT_EQ(calls(), std::vector<std::string>{"glEnable(3024)"});
}

TEST_F(GLRenderStateTest, ColourMaskAndClearStencilAreSentOnlyWhenTheyChange)
{
    struct SStep {
        bool mask[4];
        tessel::u8 stencil;
        std::vector<std::string> expected;
    };
    // Each step is compared with the one before. The third changes just the mask and the fourth
    // just the stencil value, so either one alone must mark the state dirty and send a single
    // call.
    const SStep steps[] = {
        {{true, false, true, false}, 7, {"glColorMask(1,0,1,0)", "glClearStencil(7)"}},
        {{true, false, true, false}, 7, {}},
        {{true, true, true, true}, 7, {"glColorMask(1,1,1,1)"}},
        {{true, true, true, true}, 0, {"glClearStencil(0)"}},
    };
    for (const SStep& step : steps) {
        GLStub::get().calls.clear();
        driver->setColorMask(step.mask[0], step.mask[1], step.mask[2], step.mask[3]);
        driver->setClearStencil(step.stencil);
        EXPECT_EQ(driver->isClearColorDirty(), !step.expected.empty());
        driver->commitFramebufferState();
        EXPECT_EQ(calls(), step.expected);
    }
}

TEST_F(GLRenderStateTest, ReadBacksCountWindowRowsFromTheBottomAndFailOnGLErrors)
{
    tessel::u8 pixels[4 * 4 * 4] = {};
    struct SCase {
        const char* name;
        u32 format;
        recti rect;
        std::vector<std::string> expected;
    };
    // The lower edge 4 gives y = 128 - 4 = 124, and the stencil case gives 128 - 1 = 127. Its row
    // has 3 bytes, which a pack alignment of 4 would pad to 4, hence the switch to 1 and back.
    const SCase cases[] = {
        {"colour", video::EPF_R8G8B8A8, recti(1, 2, 5, 4), {"glReadPixels(1,124,4,2,6408,5121,p)"}},
        // One byte per pixel: rows are packed tight for the read.
        {"stencil",
         video::EPF_STENCIL8,
         recti(0, 0, 3, 1),
         {"glPixelStorei(3333,1)", "glReadPixels(0,127,3,1,6401,5121,p)", "glPixelStorei(3333,4)"}},
    };
    for (const SCase& c : cases) {
        GLStub::get().calls.clear();
        EXPECT_TRUE(driver->readPixelsChecked(c.rect, c.format, 0, pixels, 0, 0, true)) << c.name;
        std::vector<std::string> sent;
        for (const std::string& call : calls()) {
            // A prefix test: error polls are left out so that the expected lists hold only the
            // calls that do the reading.
            if (call.rfind("glGetError", 0) != 0) {
                sent.push_back(call);
            }
        }
        EXPECT_EQ(sent, c.expected) << c.name;
    }
    GLStub::get().errors = {video::gl::INVALID_OPERATION};
    EXPECT_FALSE(driver->readPixelsChecked(recti(0, 0, 4, 4), video::EPF_A8R8G8B8, 0, pixels, 0, 0, true));
    ASSERT_FALSE(log.messages.empty());
    EXPECT_EQ(log.messages.back().text, "GL_INVALID_OPERATION");
}

TEST_F(GLRenderStateTest, RestoreResendsEverythingAndDisablesHighAttributeArrays)
{
    // The cache is only compared, never followed.
    int marker = 0;
    video::ITexture* texture = reinterpret_cast<video::ITexture*>(&marker);
    driver->setBoundTexture(video::ETT_2D, 0, texture);
    driver->setBoundTexture(video::ETT_CUBE_MAP, 7, texture);
    ASSERT_EQ(driver->getBoundTexture(video::ETT_2D, 0), texture);
    driver->restoreShadowState();
    EXPECT_EQ(driver->getBoundTexture(video::ETT_2D, 0), nullptr);
    EXPECT_EQ(driver->getBoundTexture(video::ETT_CUBE_MAP, 7), nullptr);
    // Blending and the stencil test are off here, and an ordinary commit would leave their
    // parameters out. A restore cannot rely on what GL holds, so it sends them regardless.
    EXPECT_EQ(GLStub::get().count("glBlendFunc(1,0)"), 1u);
    EXPECT_EQ(GLStub::get().count("glDepthFunc(515)"), 1u);
    EXPECT_EQ(GLStub::get().count("glStencilFunc(519,0,255)"), 1u);
    EXPECT_EQ(GLStub::get().count("glFrontFace(2305)"), 1u);
    EXPECT_EQ(GLStub::get().count("glBindBuffer("), 4u);
    EXPECT_EQ(GLStub::get().count("glDisableVertexAttribArray("), 40u);
    EXPECT_EQ(GLStub::get().count("glDisableVertexAttribArray(39)"), 1u);
    EXPECT_EQ(GLStub::get().count("glEnableVertexAttribArray("), 0u);
}

}  // namespace
