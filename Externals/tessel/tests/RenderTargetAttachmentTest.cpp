/*
 * Checks the rules a frame buffer render target applies when textures and render buffers are
 * attached: matching sizes and formats, free slots, and what the driver can do. A refusal returns
 * false, leaves the target unchanged and, null and 3D textures aside, logs an error. The first
 * accepted attachment gives the target its size, viewport and scissor. A test driver supplies
 * features and limits and records the calls that reach it, so these have to be set before the
 * attachment they are meant to affect.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingLogger.h"
#include "RenderTargetTestDriver.h"
#include "tessel/video/CNullTexture.h"
#include "tessel/video/E_ANTIALIASING_MODE.h"
#include "tessel/video/IRenderBuffer.h"

namespace {

using namespace tessel::video;
using tessel::u32;
using tessel::core::dimension2di;
using tessel::core::recti;
using tesseltest::RecordingLogger;
using tesseltest::RecordingTarget;
using tesseltest::RenderTargetTestDriver;

// Format numbers as the buffers and textures take them. The expected error texts print these same
// names, so a number that no longer fits its name makes the message comparison fail.
constexpr u32 R8G8B8A8 = 15;
constexpr u32 A8R8G8B8 = 13;
constexpr u32 DEPTH16 = 45;
constexpr u32 DEPTH24 = 47;
constexpr u32 DEPTH24_STENCIL8 = 50;
constexpr u32 STENCIL8 = 53;
constexpr u32 NEXT = CFrameBufferRenderTarget::NEXT_COLOR_SLOT;

// Width and height default to those of makeTexture(), so attachments differ in size just where a
// test asks for it.
boost::intrusive_ptr<IRenderBuffer> makeBuffer(IVideoDriver* driver, u32 format, int width = 64, int height = 32)
{
    return new IRenderBuffer(driver, format, format, dimension2di(width, height), false);
}

boost::intrusive_ptr<ITexture> makeTexture(IVideoDriver* driver, u32 format, u32 type = ETT_2D, bool mipmaps = false)
{
    STextureDesc desc;
    desc.type = type;
    desc.pixelFormat = format;
    desc.width = 64;
    desc.height = 32;
    desc.hasMipmaps = mipmaps;
    return new CNullTexture("rt", driver, desc);
}

// With just a type and a format this means the next slot, not discardable, 64 wide. The height is
// fixed at 32, as a different width is enough to break the size rule.
struct SAttach {
    E_ATTACHMENT_TYPE type;
    u32 format;
    u32 slot = NEXT;
    bool discardable = false;
    int width = 64;
};

// The attachments in before must all be accepted, and refused must fail with exactly this message.
// The defaults describe a driver with frame buffer objects and one colour slot; a case changes
// them when its rule needs other limits.
struct SAttachmentRuleCase {
    const char* name;
    std::vector<SAttach> before;
    SAttach refused;
    const char* message;
    // One slot is what makes the overflow case overflow. The colour format and discard mismatches
    // raise it to 2, or the second colour would have no slot to go to.
    u32 maxColorAttachments = 1;
    u32 antialiasing = EAAM_NONE;
    u32 maxSamples = 0;
    bool framebufferObjects = true;
};

// Every refusal logs one error and leaves the target as it was.
TEST(RenderTargetAttachmentTest, EveryRuleRefusesWithItsMessage)
{
    // Messages are compared whole, so they also tell which rule answered. In the size case the
    // depth format is valid and just 128 against 64 is wrong. In the packed against stencil case
    // the format suits depth, but another buffer already holds stencil. The multisampled case asks
    // for 4 samples on a driver that allows 4 but lacks the depth/stencil multisample feature, so
    // a depth buffer that is to be kept is refused.
    const SAttachmentRuleCase cases[] = {
        {"size",
         {{tessel::video::EAT_COLOR, R8G8B8A8}},
         {tessel::video::EAT_DEPTH, DEPTH24, NEXT, false, 128},
         "Textures or render buffers attached to the same render target must have the same size (current size is "
         "64x32, trying to add one with size 128x32)"},
        {"second depth",
         {{tessel::video::EAT_DEPTH, DEPTH24}},
         {tessel::video::EAT_DEPTH, DEPTH16},
         "Depth attachement already added"},
        {"second stencil",
         {{tessel::video::EAT_STENCIL, STENCIL8}},
         {tessel::video::EAT_STENCIL, STENCIL8},
         "Stencil attachement already added"},
        {"overflow",
         {{tessel::video::EAT_COLOR, R8G8B8A8}},
         {tessel::video::EAT_COLOR, R8G8B8A8},
         "Color attachment overflow"},
        {"slot",
         {{tessel::video::EAT_COLOR, R8G8B8A8}},
         {tessel::video::EAT_COLOR, R8G8B8A8, 1},
         "color attachment index out of bounds"},
        {"depth format",
         {},
         {tessel::video::EAT_DEPTH, R8G8B8A8},
         "invalid pixel format (R8G8B8A8) for EAT_DEPTH attachment"},
        {"stencil format",
         {},
         {tessel::video::EAT_STENCIL, DEPTH24},
         "invalid pixel format (DEPTH24) for EAT_STENCIL attachment"},
        {"colour format",
         {},
         {tessel::video::EAT_COLOR, DEPTH16},
         "invalid pixel format (DEPTH16) for EAT_COLOR attachment"},
        {"colour mismatch",
         {{tessel::video::EAT_COLOR, R8G8B8A8}},
         {tessel::video::EAT_COLOR, A8R8G8B8},
         "Textures or render buffers attached to the same render target must have the same color format (current "
         "format is R8G8B8A8, trying to add one with format A8R8G8B8",
         2},
        {"depth-stencil twice",
         {{tessel::video::EAT_DEPTH, DEPTH24}},
         {tessel::video::EAT_DEPTH_STENCIL, DEPTH24_STENCIL8},
         "depth or stencil attachment already added"},
        {"depth-stencil format",
         {},
         {tessel::video::EAT_DEPTH_STENCIL, R8G8B8A8},
         "wrong pixel format (R8G8B8A8) for attachment to EAT_DEPTH_STENCIL"},
        {"packed against stencil",
         {{tessel::video::EAT_STENCIL, STENCIL8}},
         {tessel::video::EAT_DEPTH, DEPTH24_STENCIL8},
         "invalid packed depth stencil attachment (does not match added Stencil attachment)"},
        {"plain against packed",
         {{tessel::video::EAT_DEPTH_STENCIL, DEPTH24_STENCIL8}},
         {tessel::video::EAT_DEPTH, DEPTH24, 0},
         "invalid Depth attachment (does not match added packed depth stencil attachment)"},
        {"discard mismatch",
         {{tessel::video::EAT_COLOR, R8G8B8A8, NEXT, true}},
         {tessel::video::EAT_COLOR, R8G8B8A8, NEXT, false},
         "render target color attachments discard setting mismatch",
         2},
        {"multisampled depth",
         {},
         {tessel::video::EAT_DEPTH, DEPTH24},
         "can not assign non-discardable render buffer for Depth because video driver does not support "
         "multisampling depth/stencil as output",
         1,
         EAAM_4X,
         4},
        {"no frame-buffer objects",
         {},
         {tessel::video::EAT_COLOR, R8G8B8A8},
         "can not set render buffer, video driver does not support frame buffer objects",
         1,
         EAAM_NONE,
         0,
         false},
    };
    for (const SAttachmentRuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        RenderTargetTestDriver driver;
        driver.setFeature(EVDF_FRAMEBUFFER_OBJECT, c.framebufferObjects);
        driver.setFramebufferLimits(static_cast<tessel::u8>(c.maxColorAttachments),
                                    static_cast<tessel::u8>(c.maxSamples));
        RecordingTarget target(&driver, "T", c.antialiasing);
        std::vector<boost::intrusive_ptr<IRenderBuffer>> buffers;
        auto attach = [&](const SAttach& a) {
            buffers.push_back(makeBuffer(&driver, a.format, a.width));
            return target.setRenderBuffer(a.type, buffers.back().get(), a.slot, a.discardable);
        };
        for (const SAttach& a : c.before) {
            // A failed setup step ends the test here, since the refusal would then prove nothing.
            ASSERT_TRUE(attach(a));
        }
        const dimension2di size = target.getSize();
        const u32 colorCount = target.getColorAttachmentCount();
        u32 formats[4];
        for (u32 type = 0; type < 4; ++type) {
            formats[type] = target.getAttachmentPixelFormat(type, 0);
        }
        // A successful attachment raises this flag, so it is lowered here; if it is up again at
        // the end, the refused attempt raised it.
        target.setNeedsRebind(false);

        // Created this late so that it holds nothing but the refusal's message.
        RecordingLogger logger;
        EXPECT_FALSE(attach(c.refused));
        ASSERT_EQ(logger.messages.size(), 1u);
        EXPECT_EQ(logger.messages[0].text, c.message);
        EXPECT_EQ(logger.messages[0].level, tessel::ELL_ERROR);
        EXPECT_EQ(target.getSize(), size);
        EXPECT_EQ(target.getColorAttachmentCount(), colorCount);
        for (u32 type = 0; type < 4; ++type) {
            EXPECT_EQ(target.getAttachmentPixelFormat(type, 0), formats[type]) << type;
        }
        EXPECT_FALSE(target.needsRebind());
    }
}

// Members are built in this order and destroyed in reverse, so the fixture lets go of the target
// before the driver it was given is destroyed.
class FrameBufferTargetTest : public ::testing::Test {
protected:
    // Runs after target is built, so the feature has to be looked up when something is attached,
    // not when the target is created.
    FrameBufferTargetTest() { driver.setFeature(EVDF_FRAMEBUFFER_OBJECT, true); }

    RenderTargetTestDriver driver;
    boost::intrusive_ptr<RecordingTarget> target{new RecordingTarget(&driver, "T")};
    RecordingLogger logger;
};

TEST_F(FrameBufferTargetTest, TheFirstAttachmentSizesTheTarget)
{
    // -1 by -1 marks a target that has no size yet.
    EXPECT_EQ(target->getSize(), dimension2di(-1, -1));
    auto colour = makeTexture(&driver, R8G8B8A8);
    ASSERT_TRUE(target->setTexture(tessel::video::EAT_COLOR, colour.get(), 0, 0, NEXT));
    EXPECT_EQ(target->getSize(), dimension2di(64, 32));
    EXPECT_EQ(target->getViewport(), recti(0, 0, 64, 32));
    EXPECT_EQ(target->getScissor(), recti(0, 0, 64, 32));
    EXPECT_TRUE(target->needsRebind());
    const SRenderTargetAttachment* record = target->getAttachment(tessel::video::EAT_COLOR, 0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Kind, SRenderTargetAttachment::EK_TEXTURE);
    EXPECT_EQ(record->Texture, colour);
    // An empty slot gives a null record, while asking for the format of an empty attachment gives
    // a marker value instead.
    EXPECT_EQ(target->getAttachment(tessel::video::EAT_COLOR, 1), nullptr);
    EXPECT_EQ(target->getAttachmentPixelFormat(tessel::video::EAT_DEPTH, 0),
              CFrameBufferRenderTarget::NO_ATTACHMENT_FORMAT);
}

// A refused first attachment must not size the target, or the next, valid
// one of another size would be refused too.
TEST_F(FrameBufferTargetTest, ARefusedFirstAttachmentLeavesTheTargetUnsized)
{
    auto wrong = makeBuffer(&driver, R8G8B8A8, 128, 128);
    // Refused for its colour format: with no size set yet, 128x128 alone would be acceptable.
    EXPECT_FALSE(target->setRenderBuffer(tessel::video::EAT_DEPTH, wrong.get(), NEXT, false));
    EXPECT_EQ(target->getSize(), dimension2di(-1, -1));
    auto depth = makeBuffer(&driver, DEPTH24, 64, 32);
    EXPECT_TRUE(target->setRenderBuffer(tessel::video::EAT_DEPTH, depth.get(), NEXT, false));
    EXPECT_EQ(target->getSize(), dimension2di(64, 32));
    EXPECT_EQ(target->getViewport(), recti(0, 0, 64, 32));
}

TEST_F(FrameBufferTargetTest, APackedDepthStencilBufferFillsBothRecords)
{
    auto packed = makeBuffer(&driver, DEPTH24_STENCIL8);
    ASSERT_TRUE(target->setRenderBuffer(tessel::video::EAT_DEPTH_STENCIL, packed.get(), NEXT, true));
    const SRenderTargetAttachment* depth = target->getAttachment(tessel::video::EAT_DEPTH, 0);
    const SRenderTargetAttachment* stencil = target->getAttachment(tessel::video::EAT_STENCIL, 0);
    EXPECT_EQ(depth->RenderBuffer, packed);
    EXPECT_EQ(stencil->RenderBuffer, packed);
    EXPECT_TRUE(stencil->Discardable);
    // Asked for the pair, the target answers with the depth record when there is one.
    EXPECT_EQ(target->getAttachment(tessel::video::EAT_DEPTH_STENCIL, 0), depth);
    EXPECT_EQ(target->getAttachmentPixelFormat(tessel::video::EAT_DEPTH_STENCIL, 0), DEPTH24_STENCIL8);
    // One reference here in the test, one in the depth record and one in the stencil record.
    EXPECT_EQ(packed->getReferenceCount(), 3);

    // A stencil-only target answers its stencil record.
    boost::intrusive_ptr<RecordingTarget> other(new RecordingTarget(&driver, "S"));
    auto stencilOnly = makeBuffer(&driver, STENCIL8);
    // A stencil-only format given for the pair is accepted and fills just the stencil record.
    ASSERT_TRUE(other->setRenderBuffer(tessel::video::EAT_DEPTH_STENCIL, stencilOnly.get(), NEXT, false));
    EXPECT_EQ(other->getAttachment(tessel::video::EAT_DEPTH_STENCIL, 0),
              other->getAttachment(tessel::video::EAT_STENCIL, 0));
    // 4 is past the last attachment type and yields null without a log entry.
    EXPECT_EQ(other->getAttachment(4, 0), nullptr);
    EXPECT_TRUE(logger.messages.empty());
}

TEST_F(FrameBufferTargetTest, WithoutFrameBufferObjectsOnlyOneColourTexture)
{
    driver.setFeature(EVDF_FRAMEBUFFER_OBJECT, false);
    // Two colour slots are allowed, so the refusals come from the missing frame buffer objects and
    // not from the limit.
    driver.setFramebufferLimits(2, 0);
    auto colour = makeTexture(&driver, R8G8B8A8);
    auto depth = makeTexture(&driver, DEPTH24);
    EXPECT_TRUE(target->setTexture(tessel::video::EAT_COLOR, colour.get(), 0, 0, NEXT));
    // The next slot would be index 1, and just index 0 is usable here; naming slot 0 below
    // replaces what is there.
    EXPECT_FALSE(target->setTexture(tessel::video::EAT_COLOR, colour.get(), 0, 0, NEXT));
    EXPECT_TRUE(target->setTexture(tessel::video::EAT_COLOR, colour.get(), 0, 0, 0))
        << "replacing the first is allowed";
    EXPECT_FALSE(target->setTexture(tessel::video::EAT_DEPTH, depth.get(), 0, 0, NEXT));
    ASSERT_EQ(logger.messages.size(), 2u);
    EXPECT_EQ(logger.messages[0].text,
              "rendering to attachment type Color not supported because driver does not support framebuffer "
              "objects and only one color attachment is su");
    EXPECT_EQ(logger.messages[1].text,
              "rendering to attachment type Depth not supported because driver does not support framebuffer "
              "objects");
}

TEST_F(FrameBufferTargetTest, TextureLevelsAndFaces)
{
    auto plain = makeTexture(&driver, R8G8B8A8, ETT_2D, true);
    auto cube = makeTexture(&driver, R8G8B8A8, ETT_CUBE_MAP);
    auto volume = makeTexture(&driver, R8G8B8A8, ETT_3D);
    EXPECT_FALSE(target->setTexture(tessel::video::EAT_COLOR, nullptr, 0, 0, NEXT));
    EXPECT_FALSE(target->setTexture(tessel::video::EAT_COLOR, volume.get(), 0, 0, NEXT));
    // The plain texture has mipmaps, so level 1 is refused for the missing driver feature alone.
    // Next, face 2 needs a cube map, and face 6 is past the cube's faces 0 to 5.
    EXPECT_FALSE(target->setTexture(tessel::video::EAT_COLOR, plain.get(), 0, 1, NEXT));
    EXPECT_FALSE(target->setTexture(tessel::video::EAT_COLOR, plain.get(), 2, 0, NEXT));
    EXPECT_FALSE(target->setTexture(tessel::video::EAT_COLOR, cube.get(), 6, 0, NEXT));
    ASSERT_EQ(logger.messages.size(), 3u) << "null and 3D textures are refused silently";
    EXPECT_EQ(logger.messages[0].text,
              "rendering to texture mipmap level 1 not supported because driver does not support rendering to "
              "texture mipmap levels");
    EXPECT_EQ(logger.messages[1].text, "can not render to texture face Position Y on non cube map texture");

    driver.setFeature(EVDF_FRAMEBUFFER_WITH_TEXTURE_MIPMAP_LEVEL, true);
    // The same level now passes. The last argument is the level, and the face stays 0; the record
    // lands in slot 0 because the refused attempts took none.
    EXPECT_TRUE(target->attachTexture(tessel::video::EAT_COLOR, plain.get(), 1));
    const SRenderTargetAttachment* record = target->getAttachment(tessel::video::EAT_COLOR, 0);
    EXPECT_EQ(record->Level, 1);
    EXPECT_EQ(record->Face, 0);
    EXPECT_EQ(record->Kind, SRenderTargetAttachment::EK_TEXTURE);

    boost::intrusive_ptr<RecordingTarget> faces(new RecordingTarget(&driver, "F"));
    EXPECT_TRUE(faces->setTexture(tessel::video::EAT_COLOR, cube.get(), 3, 0, NEXT));
    EXPECT_EQ(faces->getAttachment(tessel::video::EAT_COLOR, 0)->Face, 3);
}

TEST_F(FrameBufferTargetTest, AMultisampledTargetOnADriverWithOneSampleTakesAnyDepthBuffer)
{
    // With a limit of one sample the 4X request cannot turn into real multisampling, so the rule
    // against kept depth buffers does not apply.
    driver.setFramebufferLimits(1, 1);
    boost::intrusive_ptr<RecordingTarget> multisampled(new RecordingTarget(&driver, "M", EAAM_4X));
    auto depth = makeBuffer(&driver, DEPTH24);
    EXPECT_TRUE(multisampled->setRenderBuffer(tessel::video::EAT_DEPTH, depth.get(), NEXT, false));

    // Now four samples are possible, and the depth/stencil multisample feature is what makes the
    // buffer acceptable. Without it the same setup is refused, as in the table above.
    driver.setFramebufferLimits(1, 4);
    driver.setFeature(EVDF_FRAMEBUFFER_DEPTH_STENCIL_MULTISAMPLE, true);
    boost::intrusive_ptr<RecordingTarget> capable(new RecordingTarget(&driver, "C", EAAM_4X));
    EXPECT_TRUE(capable->setRenderBuffer(tessel::video::EAT_DEPTH, depth.get(), NEXT, false));
    EXPECT_TRUE(logger.messages.empty());
}

TEST_F(FrameBufferTargetTest, ViewportAndScissorClampAndReachOnlyTheTopTarget)
{
    auto colour = makeBuffer(&driver, R8G8B8A8);
    ASSERT_TRUE(target->setRenderBuffer(tessel::video::EAT_COLOR, colour.get(), NEXT, false));
    target->setViewport(recti(-10, 40, 100, 20));
    // Left goes from -10 to 0 and right from 100 to 64. The top of 40 lies below the bottom of 20
    // and is pulled up to it, leaving a rectangle of no height instead of an inverted one.
    EXPECT_EQ(target->getViewport(), recti(0, 20, 64, 20));
    target->setScissor(recti(5, 5, 10, 10));
    target->setScissorEnabled(true);
    EXPECT_TRUE(driver.calls.empty()) << "the target is not on the stack";

    driver.pushRenderTarget(target);
    driver.beginBatch();
    target->setViewport(recti(0, 0, 32, 16));
    target->setScissor(recti(1, 1, 2, 2));
    target->setScissorEnabled(true);
    target->setScissorEnabled(false);
    // The pending batch is drawn before the viewport changes, so its geometry keeps the old one,
    // and later changes find no batch left. Scissoring was already enabled before the push, so the
    // new rectangle and the repeated enable give one "scissor on" between them.
    EXPECT_EQ(driver.calls, (std::vector<std::string>{"draw batch", "viewport 32x16", "scissor on", "scissor off"}));
    target->setScissor(recti(0, 0, 4, 4));
    EXPECT_EQ(driver.calls.size(), 4u) << "a disabled scissor reaches nothing";
    // The rectangle is still stored while scissoring is off.
    EXPECT_EQ(target->getScissor(), recti(0, 0, 4, 4));
}

TEST(AttachmentTypeTest, Names)
{
    EXPECT_STREQ(getAttachmentTypeName(tessel::video::EAT_DEPTH_STENCIL), "Depth+Stencil");
    // A value outside the known types gets a fallback name instead of null.
    EXPECT_STREQ(getAttachmentTypeName(255), "unknown");
}

}  // namespace
