/*
 * Checks how the GL driver builds, binds, resolves and releases render targets, and how it moves
 * pixels to and from them, by counting recorded GL calls. Stubs for the frame buffer entries
 * extend the shared recording ones, and their answers live in SFramebufferStub, which is reset
 * together with GLStub. A typical test creates a target, attaches a texture or render buffer, then
 * pushes and commits it and pops and commits again. Creation alone gives a texture no GL name; the
 * first bind does, so names are read after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "GLRecordingDispatch.h"
#include "RecordingLogger.h"
#include "tessel/EngineTaskManagers.h"
#include "tessel/video/E_ANTIALIASING_MODE.h"
#include "tessel/video/E_ATTACHMENT_TYPE.h"
#include "tessel/video/SPixelFormatDesc.h"
#include "tessel/video/opengl/CCommonGLDriverTexture.h"
#include "tessel/video/opengl/CGLFrameBufferRenderTarget.h"
#include "tessel/video/opengl/CGLMultisampleRenderTarget.h"
#include "tessel/video/opengl/CWin32GLDriver.h"
#include "tessel/video/opengl/GLFramebufferValues.h"
#include "zkf/task/TaskManager.h"

namespace {

using tessel::s32;
using tessel::u32;
using tessel::u8;
using tessel::core::dimension2di;
using tessel::core::recti;
using tesseltest::GLStub;
namespace video = tessel::video;
namespace gl = tessel::video::gl;
using GLTexture = video::CCommonGLDriver::CTexture;

// The space at the end matters: the discard test appends another extension name directly, and
// without it the two names would run together.
constexpr const char* kFramebufferExtensions =
    "GL_ARB_depth_texture GL_ARB_texture_non_power_of_two GL_ARB_framebuffer_object GL_EXT_packed_depth_stencil ";
constexpr const char* kTargetTestVersion = "4.5 (Compatibility Profile) Mesa 22.3.6";

// What the GL stubs beyond the recording ones answer.
struct SFramebufferStub {
    gl::GLenum status = gl::FRAMEBUFFER_COMPLETE;
    // Answers for glGetBooleanv, keyed by the queried name. The vector's length is the number of
    // bytes written, one for a switch and four for the colour mask.
    std::map<gl::GLenum, std::vector<gl::GLboolean>> booleans;
    // The block the last glReadPixels wrote into.
    void* readInto = nullptr;

    // One instance serves the stubs, which are plain functions and have no object to keep state
    // in. Assigning a fresh SFramebufferStub resets it.
    static SFramebufferStub& get()
    {
        static SFramebufferStub stub;
        return stub;
    }
};

gl::GLenum stubCheckFramebufferStatus(gl::GLenum target)
{
    GLStub::get().calls.push_back("glCheckFramebufferStatus(" + std::to_string(target) + ")");
    return SFramebufferStub::get().status;
}

// Frame buffers and render buffers draw from the same counter, so no two of them share a name in
// one run. Counting up before storing keeps 0, GL's name for no object, out of the results.
void stubGenNames(const char* entry, gl::GLsizei count, gl::GLuint* names)
{
    GLStub& stub = GLStub::get();
    stub.calls.push_back(std::string(entry) + "(" + std::to_string(count) + ")");
    for (gl::GLsizei i = 0; i < count; ++i) {
        names[i] = ++stub.lastName;
    }
}

void stubGenFramebuffers(gl::GLsizei count, gl::GLuint* names)
{
    stubGenNames("glGenFramebuffers", count, names);
}

void stubGenRenderbuffers(gl::GLsizei count, gl::GLuint* names)
{
    stubGenNames("glGenRenderbuffers", count, names);
}

// The list itself is what matters: "glDrawBuffers(2,[36064,36065])".
void stubDrawBuffers(gl::GLsizei count, const gl::GLenum* buffers)
{
    std::string text = "glDrawBuffers(" + std::to_string(count) + ",[";
    for (gl::GLsizei i = 0; i < count; ++i) {
        text += (i == 0 ? "" : ",") + std::to_string(buffers[i]);
    }
    GLStub::get().calls.push_back(text + "])");
}

void stubDiscardFramebuffer(gl::GLenum target, gl::GLsizei count, const gl::GLenum* attachments)
{
    std::string text = "glDiscardFramebufferEXT(" + std::to_string(target) + "," + std::to_string(count) + ",[";
    for (gl::GLsizei i = 0; i < count; ++i) {
        text += (i == 0 ? "" : ",") + std::to_string(attachments[i]);
    }
    GLStub::get().calls.push_back(text + "])");
}

// A name without an answer leaves the caller's memory as it was and is still recorded.
void stubGetBooleanv(gl::GLenum name, gl::GLboolean* values)
{
    GLStub::get().calls.push_back("glGetBooleanv(" + std::to_string(name) + ")");
    const auto& answers = SFramebufferStub::get().booleans;
    auto found = answers.find(name);
    if (found != answers.end()) {
        std::memcpy(values, found->second.data(), found->second.size());
    }
}

// Fills the block with bytes 1, 2, 3, ... and remembers it.
void stubReadPixels(gl::GLint x, gl::GLint y, gl::GLsizei width, gl::GLsizei height, gl::GLenum format, gl::GLenum type,
                    void* pixels)
{
    // The pointer is not part of the recorded text here. Tests that care where the pixels went
    // compare readInto instead.
    GLStub::get().calls.push_back("glReadPixels(" + std::to_string(x) + "," + std::to_string(y) + "," +
                                  std::to_string(width) + "," + std::to_string(height) + "," + std::to_string(format) +
                                  "," + std::to_string(type) + ")");
    SFramebufferStub::get().readInto = pixels;
    auto* bytes = static_cast<u8*>(pixels);
    // Writes four bytes per pixel whatever the format, so the block must hold width * height * 4
    // bytes. The values wrap: byte 255 of the block gets 0.
    for (gl::GLsizei i = 0; i < width * height * 4; ++i) {
        bytes[i] = static_cast<u8>(i + 1);
    }
}

// Answers the frame buffer entries that need special stubs and passes other names on to the common
// lookup. The cast to void* hides the signature from the compiler, so each stub has to match the
// GL entry it replaces exactly.
void* framebufferLookup(const char* name)
{
    const std::string entry = name;
    if (entry == "glCheckFramebufferStatus") {
        GLStub::get().lookups.push_back(name);
        return reinterpret_cast<void*>(&stubCheckFramebufferStatus);
    }
    if (entry == "glGenFramebuffers") {
        GLStub::get().lookups.push_back(name);
        return reinterpret_cast<void*>(&stubGenFramebuffers);
    }
    if (entry == "glGenRenderbuffers") {
        GLStub::get().lookups.push_back(name);
        return reinterpret_cast<void*>(&stubGenRenderbuffers);
    }
    if (entry == "glDrawBuffers") {
        GLStub::get().lookups.push_back(name);
        return reinterpret_cast<void*>(&stubDrawBuffers);
    }
    if (entry == "glDiscardFramebufferEXT") {
        GLStub::get().lookups.push_back(name);
        return reinterpret_cast<void*>(&stubDiscardFramebuffer);
    }
    return tesseltest::recordingLookup(name);
}

// A loader thread marks itself as one without a GL context.
thread_local bool t_targetLoaderWithoutContext = false;

// Handed to the driver as its context query. The mark is thread_local, so a loader that sets it
// gets false while the main thread still gets true.
bool targetContextUnlessMarked()
{
    return !t_targetLoaderWithoutContext;
}

class GLRenderTargetTest : public ::testing::Test {
protected:
    void SetUp() override { startDriver(kFramebufferExtensions); }
    void TearDown() override
    {
        // A texture never outlives the driver that made it.
        texture = nullptr;
        driver = nullptr;
        GLStub::get().reset();
        SFramebufferStub::get() = SFramebufferStub();
    }
    // Replaces the driver with one that sees other extensions, version or sample limit. SetUp has
    // already started a default one, so the old texture and driver are released before the stubs
    // are reset and refilled.
    void startDriver(const std::string& extensions, const char* version = kTargetTestVersion, s32 maxSamples = 4)
    {
        texture = nullptr;
        driver = nullptr;
        GLStub::get().reset();
        SFramebufferStub::get() = SFramebufferStub();
        GLStub& stub = GLStub::get();
        stub.strings[gl::VERSION] = version;
        stub.strings[gl::SHADING_LANGUAGE_VERSION] = "4.50";
        stub.strings[gl::EXTENSIONS] = extensions;
        stub.strings[gl::RENDERER] = "llvmpipe";
        stub.strings[gl::VENDOR] = "Mesa";
        stub.integers[gl::MAX_TEXTURE_IMAGE_UNITS] = 8;
        stub.integers[gl::MAX_TEXTURE_SIZE] = 4096;
        // This limit shows up in the depth-only test, where the draw buffer list has four entries.
        stub.integers[gl::MAX_COLOR_ATTACHMENTS] = 4;
        stub.integers[gl::MAX_VERTEX_ATTRIBS] = 16;
        stub.integers[gl::MAX_SAMPLES] = maxSamples;
        // The two entries are replaced in the table before the driver is constructed from it.
        gl::SDispatch entries = tesseltest::makeRecordingGL11Dispatch();
        entries.glGetBooleanv = &stubGetBooleanv;
        entries.glReadPixels = &stubReadPixels;
        driver = new video::CWin32GLDriver(nullptr, entries, framebufferLookup);
        ASSERT_TRUE(driver->init(video::SGLWindowHandles(), dimension2di(128, 128)));
        driver->setContextQuery(&targetContextUnlessMarked);
        // Settles the window as the bound target before the log is emptied, so that this first
        // bind is not counted in a test.
        driver->commitRenderTarget();
        stub.calls.clear();
    }
    boost::intrusive_ptr<video::ITexture> makeTexture(u32 format = video::EPF_R8G8B8A8, bool renderTarget = true)
    {
        video::STextureDesc desc;
        // The height of 64 differs from the window's 128 on purpose: rows counted from the wrong
        // target's bottom then give a different y.
        desc.width = 128;
        desc.height = 64;
        desc.pixelFormat = format;
        desc.isRenderTarget = renderTarget;
        return driver->createTexture("rt", desc);
    }
    // A target on a new 128 x 64 colour texture.
    boost::intrusive_ptr<video::CGLFrameBufferRenderTarget> makeTextureTarget()
    {
        texture = makeTexture();
        // The texture stays in the fixture so tests can read its GL name. If the factory refuses,
        // the cast keeps the null pointer and the caller gets an empty result to check.
        boost::intrusive_ptr<video::IRenderTarget> target = driver->createTextureRenderTarget(texture.get(), 0, 0);
        return static_cast<video::CGLFrameBufferRenderTarget*>(target.get());
    }
    // Binds `target` (pushed), then the window again.
    void bindAndLeave(const boost::intrusive_ptr<video::IRenderTarget>& target)
    {
        // Pushing and popping choose the target and the commits carry the choice out. The log of
        // one round therefore holds both the calls for binding the target and those for leaving
        // it.
        driver->pushRenderTarget(target);
        driver->commitRenderTarget();
        driver->popRenderTarget();
        driver->commitRenderTarget();
    }
    // Builds the expected text for a 2D texture (3553) at level 0. For example, (36160, 36064, 5)
    // gives "glFramebufferTexture2D(36160,36064,3553,5,0)".
    static std::string framebufferTexture(u32 framebufferTarget, u32 point, u32 name)
    {
        return "glFramebufferTexture2D(" + std::to_string(framebufferTarget) + "," + std::to_string(point) + ",3553," +
               std::to_string(name) + ",0)";
    }
    u32 glName(const boost::intrusive_ptr<video::ITexture>& t) const
    {
        return static_cast<const GLTexture*>(t.get())->getGLName();
    }
    // Takes the number of a counter, while the driver wants a mask with one bit for each: counter
    // 5 becomes 1 << 5 = 32.
    u32 memory(u32 counter) const { return driver->getVideoMemory(1u << counter); }
    size_t count(const std::string& prefix) const { return GLStub::get().count(prefix); }
    const std::vector<std::string>& calls() const { return GLStub::get().calls; }
    // Keeps messages of error level only and joins text and hint with ": ", so one string shows
    // both parts of a message.
    std::vector<std::string> errorsLogged() const
    {
        std::vector<std::string> texts;
        for (const auto& message : log.messages) {
            if (message.level == tessel::ELL_ERROR) {
                texts.push_back(message.text + (message.hint.empty() ? "" : ": " + message.hint));
            }
        }
        return texts;
    }

    // Members are destroyed in reverse order, so the logger is still there if the driver is
    // released with the fixture.
    tesseltest::RecordingLogger log;
    boost::intrusive_ptr<video::CWin32GLDriver> driver;
    boost::intrusive_ptr<video::ITexture> texture;
};

TEST_F(GLRenderTargetTest, ATextureTargetBuildsItsFrameBufferOnceAndAgainWhenTheTextureLostItsStorage)
{
    boost::intrusive_ptr<video::CGLFrameBufferRenderTarget> target = makeTextureTarget();
    ASSERT_TRUE(target);
    EXPECT_EQ(glName(texture), 0u);
    bindAndLeave(target);
    // The texture got its storage on the way, on the last unit.
    const u32 textureName = glName(texture);
    ASSERT_NE(textureName, 0u);
    const u32 framebuffer = target->getFrameBufferName();
    ASSERT_NE(framebuffer, 0u);
    EXPECT_EQ(count("glGenFramebuffers("), 1u);
    EXPECT_EQ(count(framebufferTexture(gl::FRAMEBUFFER, gl::COLOR_ATTACHMENT0, textureName)), 1u);
    EXPECT_EQ(count("glDrawBuffers(1,[36064])"), 1u);
    EXPECT_EQ(count("glReadBuffer("), 0u);
    EXPECT_EQ(count("glBindFramebuffer(36160," + std::to_string(framebuffer) + ")"), 1u);

    // With nothing changed, a second round costs one bind of the same frame buffer and attaches
    // nothing.
    GLStub::get().calls.clear();
    bindAndLeave(target);
    EXPECT_EQ(count("glBindFramebuffer(36160," + std::to_string(framebuffer) + ")"), 1u);
    EXPECT_EQ(count("glFramebufferTexture2D("), 0u);

    // Takes the GL name away from the texture, which the next line confirms. The attachment made
    // earlier is then stale, so the next bind must give the texture a new name and attach that one
    // to the existing frame buffer.
    texture->unbind(0, 0);
    ASSERT_EQ(glName(texture), 0u);
    GLStub::get().calls.clear();
    bindAndLeave(target);
    EXPECT_EQ(count("glGenFramebuffers("), 0u) << "the frame buffer stays";
    EXPECT_EQ(count(framebufferTexture(gl::FRAMEBUFFER, gl::COLOR_ATTACHMENT0, glName(texture))), 1u);
    EXPECT_NE(glName(texture), 0u);

    target = nullptr;
    EXPECT_EQ(count("glDeleteFramebuffers(1,"), 1u);
}

// Without a colour attachment, draw and read buffers have to be set to none (0), or older GL
// versions report the frame buffer as incomplete. The list is as long as the four colour
// attachments the stub allows.
TEST_F(GLRenderTargetTest, ADepthOnlyTargetDrawsAndReadsNoColour)
{
    boost::intrusive_ptr<video::IRenderTarget> made = driver->createRenderTarget(video::EAAM_NONE);
    auto* target = static_cast<video::CGLFrameBufferRenderTarget*>(made.get());
    boost::intrusive_ptr<video::IRenderBuffer> depth =
        driver->createRenderBuffer(video::EPF_DEPTH24, dimension2di(128, 64), 0);
    ASSERT_TRUE(depth);
    ASSERT_TRUE(target->setRenderBuffer(video::EAT_DEPTH, depth.get(), 255, false));
    bindAndLeave(made);
    EXPECT_EQ(count("glDrawBuffers(4,[0,0,0,0])"), 1u);
    EXPECT_EQ(count("glReadBuffer(0)"), 1u);
    ASSERT_NE(depth->getName(), 0u);
    EXPECT_EQ(count("glFramebufferRenderbuffer(36160,36096,36161," + std::to_string(depth->getName()) + ")"), 1u);
    EXPECT_EQ(count("glFramebufferRenderbuffer(36160,36128,"), 0u) << "no stencil attachment";
}

TEST_F(GLRenderTargetTest, EachIncompleteStatusIsLoggedOnceWithItsText)
{
    struct SCase {
        gl::GLenum status;
        const char* text;
    };
    // The last two rows expect silence: a complete frame buffer, and a status value that has no
    // text.
    const SCase cases[] = {
        {gl::FRAMEBUFFER_INCOMPLETE_ATTACHMENT, "Some attachments are incomplete"},
        {gl::FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT, "Some attachments are missing"},
        {gl::FRAMEBUFFER_INCOMPLETE_DIMENSIONS, "Dimensions are not the same"},
        {gl::FRAMEBUFFER_INCOMPLETE_FORMATS, "Some attachments formats are not legal"},
        {gl::FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER, "Draw buffer is not set"},
        {gl::FRAMEBUFFER_INCOMPLETE_READ_BUFFER, "Read buffer is not set"},
        {gl::FRAMEBUFFER_UNSUPPORTED, "Unsupported framebuffer configuration"},
        {gl::FRAMEBUFFER_INCOMPLETE_MULTISAMPLE, "The number of samples is not the same for all attachments"},
        {gl::FRAMEBUFFER_INCOMPLETE_MULTISAMPLE_IMG, "The number of samples is not the same for all attachments"},
        {gl::FRAMEBUFFER_COMPLETE, nullptr},
        {0x1234, nullptr},
    };
    for (const SCase& c : cases) {
        SFramebufferStub::get().status = c.status;
        // The status is asked for when a frame buffer is built, not on each bind, so every case
        // needs a new target. Binding it twice then shows that neither the query nor the message
        // is repeated.
        boost::intrusive_ptr<video::CGLFrameBufferRenderTarget> target = makeTextureTarget();
        log.messages.clear();
        bindAndLeave(target);
        bindAndLeave(target);
        const std::vector<std::string> expected =
            c.text != nullptr ? std::vector<std::string>{std::string("error binding render target: ") + c.text}
                              : std::vector<std::string>{};
        EXPECT_EQ(errorsLogged(), expected) << c.status;
        EXPECT_EQ(count("glCheckFramebufferStatus(36160)"), 1u) << c.status;
        GLStub::get().calls.clear();
    }
}

TEST_F(GLRenderTargetTest, RenderBufferStorageIsChargedToItsCountersAndGivenBack)
{
    struct SCase {
        const char* name;
        u32 mode;
        bool internal;
        // Storage is expected at both counters. A debug buffer has a single one, listed twice so
        // that the same two checks fit every case.
        u32 counters[2];
        u32 samples;
    };
    const SCase cases[] = {
        {"plain", video::EAAM_NONE, false, {5, 7}, 1},
        {"debug", video::EAAM_NONE, true, {9, 9}, 1},
        {"multisampled", video::EAAM_4X, false, {6, 8}, 4},
        {"multisampled debug", video::EAAM_4X, true, {10, 10}, 4},
    };
    const u32 bytes = video::computeImageSize(video::EPF_DEPTH24, 128, 64);
    // 0x7E0 has bits 5 to 10 set, which takes in every counter in the table.
    constexpr u32 kAllRenderBuffers = 0x7E0;
    for (const SCase& c : cases) {
        boost::intrusive_ptr<video::IRenderTarget> made = driver->createRenderTarget(c.mode);
        auto* target = static_cast<video::CFrameBufferRenderTarget*>(made.get());
        boost::intrusive_ptr<video::IRenderBuffer> depth =
            driver->createRenderBuffer(video::EPF_DEPTH24, dimension2di(128, 64), c.internal ? 1 : 0);
        ASSERT_TRUE(depth) << c.name;
        ASSERT_TRUE(target->setRenderBuffer(video::EAT_DEPTH, depth.get(), 255, true)) << c.name;
        driver->pushRenderTarget(made);
        driver->commitRenderTarget();
        // A multisampled buffer is charged for each sample, so the 4X cases expect four times the
        // size of the plain image.
        EXPECT_EQ(memory(c.counters[0]), c.samples * bytes) << c.name;
        EXPECT_EQ(memory(c.counters[1]), c.samples * bytes) << c.name;
        driver->popRenderTarget();
        driver->commitRenderTarget();
        // The target refers to the buffer as well, so both pointers have to be dropped before the
        // counters can return to zero.
        made = nullptr;
        depth = nullptr;
        EXPECT_EQ(driver->getVideoMemory(kAllRenderBuffers), 0u) << c.name;
        EXPECT_EQ(driver->getRenderBufferCount(), 0u) << c.name;
    }
}

TEST_F(GLRenderTargetTest, ALoaderReleasingARenderBufferLeavesTheDeletionToTheMainThread)
{
    zkf::TaskManager& queue = tessel::getEngineTaskManager(tessel::EETK_GRAPHICS);
    boost::intrusive_ptr<video::IRenderTarget> made = driver->createRenderTarget(video::EAAM_NONE);
    boost::intrusive_ptr<video::IRenderBuffer> depth =
        driver->createRenderBuffer(video::EPF_DEPTH24, dimension2di(128, 64), 0);
    ASSERT_TRUE(static_cast<video::CFrameBufferRenderTarget*>(made.get())
                    ->setRenderBuffer(video::EAT_DEPTH, depth.get(), 255, false));
    bindAndLeave(made);
    // Dropping the target first leaves depth as the last reference, so the loader's assignment
    // below is what destroys the buffer.
    made = nullptr;
    ASSERT_NE(memory(5), 0u);
    GLStub::get().calls.clear();
    std::thread loader([&] {
        t_targetLoaderWithoutContext = true;
        depth = nullptr;
    });
    // The join puts the loader's work before the checks. At this point the buffer has left the
    // driver's count, but its GL name and its memory charge remain until the queued task runs.
    loader.join();
    EXPECT_EQ(count("glDeleteRenderbuffers("), 0u);
    EXPECT_NE(memory(5), 0u);
    EXPECT_EQ(driver->getRenderBufferCount(), 0u);
    // Runs the graphics queue on this thread until it is empty. The thread has a context, so the
    // deletion can reach GL and the memory is given back.
    while (queue.RunOneTask()) {}
    EXPECT_EQ(count("glDeleteRenderbuffers(1,"), 1u);
    EXPECT_EQ(memory(5), 0u);
    EXPECT_EQ(memory(7), 0u);
}

TEST_F(GLRenderTargetTest, AMultisampledTargetResolvesByBlitIntoItsTexture)
{
    boost::intrusive_ptr<video::IRenderTarget> made = driver->createRenderTarget(video::EAAM_4X);
    auto* target = static_cast<video::CGLMultisampleRenderTarget*>(made.get());
    texture = makeTexture();
    ASSERT_TRUE(target->attachTexture(video::EAT_COLOR, texture.get(), 0));
    bindAndLeave(made);
    // This is the GL name of the multisampled colour buffer, not a number of samples.
    const u32 samples = target->getMultisampleBufferName(video::CFrameBufferRenderTarget::FIRST_COLOR_RECORD);
    ASSERT_NE(samples, 0u);
    EXPECT_EQ(count("glRenderbufferStorageMultisample(36161,4,6408,128,64)"), 1u);
    EXPECT_EQ(count("glFramebufferRenderbuffer(36160,36064,36161," + std::to_string(samples) + ")"), 1u);
    const u32 resolve = target->getResolveFrameBufferName();
    ASSERT_NE(resolve, 0u);
    EXPECT_EQ(count("glBindFramebuffer(36009," + std::to_string(resolve) + ")"), 1u);
    EXPECT_EQ(count(framebufferTexture(gl::DRAW_FRAMEBUFFER, gl::COLOR_ATTACHMENT0, glName(texture))), 1u);
    // Mask 16384 is the colour bit and filter 9728 is GL_NEAREST. Source and destination have the
    // same size, which a multisample resolve needs.
    EXPECT_EQ(count("glBlitFramebuffer(0,0,128,64,0,0,128,64,16384,9728)"), 1u);

    // The resolve frame buffer is built once.
    GLStub::get().calls.clear();
    bindAndLeave(made);
    EXPECT_EQ(count("glBlitFramebuffer("), 1u);
    EXPECT_EQ(count("glFramebufferTexture2D("), 0u);
    EXPECT_EQ(count("glRenderbufferStorageMultisample("), 0u);

    // Multisampling switched off: the next bind rebuilds with the texture
    // itself, and nothing is resolved.
    driver->setOption(video::EDO_MULTISAMPLING_OFF, true);
    GLStub::get().calls.clear();
    bindAndLeave(made);
    EXPECT_TRUE(target->isMultisamplingOff());
    EXPECT_EQ(count(framebufferTexture(gl::FRAMEBUFFER, gl::COLOR_ATTACHMENT0, glName(texture))), 1u);
    EXPECT_EQ(count("glBlitFramebuffer("), 0u);
    // Switching back on attaches the multisampled buffer under its earlier name, so it was kept
    // while the option was set.
    driver->setOption(video::EDO_MULTISAMPLING_OFF, false);
    GLStub::get().calls.clear();
    bindAndLeave(made);
    EXPECT_EQ(count("glFramebufferRenderbuffer(36160,36064,36161," + std::to_string(samples) + ")"), 1u);
    EXPECT_EQ(count("glBlitFramebuffer("), 1u);

    const u32 bytes = video::computeImageSize(video::EPF_R8G8B8A8, 128, 64);
    // Charged once although the target was rebuilt twice: an R8G8B8A8 image of 128 x 64 takes
    // 32768 bytes, and four samples make 131072.
    EXPECT_EQ(memory(6), 4 * bytes);
    made = nullptr;
    EXPECT_EQ(memory(6), 0u);
    EXPECT_EQ(memory(8), 0u);
}

// A mode asking for more samples than the stub's limit of 2 has to settle for 2, both in
// getSampleCount and in the storage call. The blit still goes out when nothing is to be resolved,
// with a mask of 0.
TEST_F(GLRenderTargetTest, TheSamplesAreCappedByTheDriversMaximum)
{
    startDriver(kFramebufferExtensions, kTargetTestVersion, 2);
    boost::intrusive_ptr<video::IRenderTarget> made = driver->createRenderTarget(video::EAAM_4XR);
    auto* target = static_cast<video::CGLMultisampleRenderTarget*>(made.get());
    EXPECT_EQ(target->getSampleCount(), 2u);
    boost::intrusive_ptr<video::IRenderBuffer> depth =
        driver->createRenderBuffer(video::EPF_DEPTH24, dimension2di(128, 64), 0);
    ASSERT_TRUE(target->setRenderBuffer(video::EAT_DEPTH, depth.get(), 255, true));
    bindAndLeave(made);
    EXPECT_EQ(count("glRenderbufferStorageMultisample(36161,2,"), 1u);
    // A discardable depth buffer is not resolved: nothing to blit.
    EXPECT_EQ(count("glBlitFramebuffer(0,0,128,64,0,0,128,64,0,9728)"), 1u);
}

// A packed depth and stencil buffer counts as two attachments, so 36096 and 36128 are both listed
// although there is one buffer. 36008 is GL_READ_FRAMEBUFFER, and the final true in
// setRenderBuffer marks the contents as not worth keeping.
TEST_F(GLRenderTargetTest, WithTheDiscardExtensionAttachmentsAreDiscardedOnTheReadBindingPoint)
{
    const std::string extensions = std::string(kFramebufferExtensions) + "GL_EXT_discard_framebuffer";
    startDriver(extensions);
    boost::intrusive_ptr<video::CGLFrameBufferRenderTarget> target = makeTextureTarget();
    boost::intrusive_ptr<video::IRenderBuffer> depth =
        driver->createRenderBuffer(video::EPF_DEPTH24_STENCIL8, dimension2di(128, 64), 0);
    ASSERT_TRUE(target->setRenderBuffer(video::EAT_DEPTH_STENCIL, depth.get(), 255, true));
    bindAndLeave(target);
    EXPECT_EQ(count("glDiscardFramebufferEXT(36008,2,[36096,36128])"), 1u);

    // The explicit resolve without the APPLE entry point blits, then
    // discards what need not be kept.
    boost::intrusive_ptr<video::IRenderTarget> made = driver->createRenderTarget(video::EAAM_4X);
    auto* multisampled = static_cast<video::CGLMultisampleRenderTarget*>(made.get());
    texture = makeTexture();
    ASSERT_TRUE(multisampled->attachTexture(video::EAT_COLOR, texture.get(), 0));
    ASSERT_TRUE(multisampled->setRenderBuffer(video::EAT_DEPTH_STENCIL, depth.get(), 255, true));
    // Drops the first target's discard, so the counts below belong to the multisampled target
    // alone.
    GLStub::get().calls.clear();
    bindAndLeave(made);
    EXPECT_EQ(count("glBlitFramebuffer(0,0,128,64,0,0,128,64,16384,9728)"), 1u);
    EXPECT_EQ(count("glDiscardFramebufferEXT(36008,2,[36096,36128])"), 1u);
    // The packed buffer is one multisampled buffer at both points.
    EXPECT_EQ(count("glRenderbufferStorageMultisample(36161,4,35056,128,64)"), 1u);
}

// The version is lowered along with the extension list because frame buffer objects are part of
// core GL from 3.0 on. Creating the target still works, but render buffers cannot be made.
TEST_F(GLRenderTargetTest, WithoutFrameBufferObjectsTheWindowIsCopiedIntoTheTexture)
{
    startDriver("GL_ARB_depth_texture GL_ARB_texture_non_power_of_two", "2.1 Mesa 22.3.6");
    ASSERT_FALSE(driver->queryFeature(video::EVDF_FRAMEBUFFER_OBJECT));
    boost::intrusive_ptr<video::CGLFrameBufferRenderTarget> target = makeTextureTarget();
    ASSERT_TRUE(target);
    bindAndLeave(target);
    EXPECT_EQ(count("glGenFramebuffers("), 0u);
    // Copies 128 x 64 pixels, the size of the texture and not of the 128 x 128 window, into level
    // 0.
    EXPECT_EQ(count("glCopyTexSubImage2D(3553,0,0,0,0,0,128,64)"), 1u);
    EXPECT_FALSE(driver->createRenderBuffer(video::EPF_DEPTH24, dimension2di(128, 64), 0));
}

TEST_F(GLRenderTargetTest, FactoriesRefuseFormatsGLCannotRenderInto)
{
    // Made as a render target it would be stored as R8G8B8A8.
    boost::intrusive_ptr<video::ITexture> argb = makeTexture(video::EPF_A8R8G8B8, false);
    ASSERT_EQ(argb->getPixelFormat(), video::EPF_A8R8G8B8);
    log.messages.clear();
    EXPECT_FALSE(driver->createTextureRenderTarget(argb.get(), 0, 0));
    EXPECT_EQ(errorsLogged(), std::vector<std::string>{"Texture has an unsupported render target pixel format: "
                                                       "A8R8G8B8 (R8G8B8A8 is suggested instead)"});

    // Leaves out GL_EXT_packed_depth_stencil, which is what makes the packed format below
    // unavailable even though the version string says 4.5.
    startDriver("GL_ARB_depth_texture GL_ARB_framebuffer_object");
    log.messages.clear();
    EXPECT_FALSE(driver->createRenderBuffer(video::EPF_DEPTH24_STENCIL8, dimension2di(8, 8), 0));
    EXPECT_EQ(errorsLogged(), std::vector<std::string>{"Render buffer format not supported: DEPTH24_STENCIL8"});
    log.messages.clear();
    // Unlike the packed format, this one has a replacement. The call succeeds with DEPTH16, keeps
    // the requested format readable and still logs an error.
    boost::intrusive_ptr<video::IRenderBuffer> substituted =
        driver->createRenderBuffer(video::EPF_DEPTH16_NONLINEAR, dimension2di(8, 8), 0);
    ASSERT_TRUE(substituted);
    EXPECT_EQ(substituted->getPixelFormat(), video::EPF_DEPTH16);
    EXPECT_EQ(substituted->getRequestedPixelFormat(), video::EPF_DEPTH16_NONLINEAR);
    ASSERT_EQ(errorsLogged().size(), 1u);
    EXPECT_EQ(errorsLogged()[0].rfind("Render buffer format not supported: using ", 0), 0u);
}

// Both glFrontFace calls come from committing the target, with no render state commit in between.
// Otherwise triangles drawn right after a change of target would be culled on the wrong side.
TEST_F(GLRenderTargetTest, BindingTheWindowAfterATextureTargetRestoresTheWinding)
{
    boost::intrusive_ptr<video::CGLFrameBufferRenderTarget> target = makeTextureTarget();
    driver->pushRenderTarget(target);
    driver->commitRenderTarget();
    EXPECT_TRUE(driver->isFlipped());
    EXPECT_EQ(count("glFrontFace(2304)"), 1u) << "counterclockwise turns clockwise";
    driver->popRenderTarget();
    driver->commitRenderTarget();
    EXPECT_FALSE(driver->isFlipped());
    EXPECT_EQ(count("glFrontFace(2305)"), 1u);
}

TEST_F(GLRenderTargetTest, ReadingPixelsPlacesAndConvertsTheRows)
{
    // Room for 16 x 16 pixels. The largest read here, 8 x 4, fills 128 bytes of it.
    std::vector<u8> pixels(16 * 16 * 4);
    // One row of the window is counted from the bottom and never flipped.
    ASSERT_TRUE(driver->readPixelsChecked(recti(0, 10, 4, 11), video::EPF_R8G8B8A8, 0, pixels.data(), 0, 1, true));
    // The lower edge is 11, so y = 128 - 11 = 117.
    EXPECT_EQ(count("glReadPixels(0,117,4,1,6408,5121)"), 1u);
    EXPECT_EQ(SFramebufferStub::get().readInto, pixels.data()) << "a tight read goes straight to the caller";

    // Another format is read as R8G8B8A8 into scratch memory and converted.
    ASSERT_TRUE(driver->readPixelsChecked(recti(0, 0, 2, 2), video::EPF_A8R8G8B8, 0, pixels.data(), 0, 1, true));
    // The caller's block must not be the one GL wrote to, since the bytes still need reordering.
    // The row is 128 - 2 = 126.
    EXPECT_NE(SFramebufferStub::get().readInto, pixels.data());
    EXPECT_EQ(count("glReadPixels(0,126,2,2,6408,5121)"), 1u);

    // Flipped rows of a texture target count from the target's own bottom,
    // not from the window's.
    boost::intrusive_ptr<video::CGLFrameBufferRenderTarget> target = makeTextureTarget();
    // Pushed without a commit, yet the reads below already use the new target's height: 64 - 4 =
    // 60, where the window would give 124.
    driver->pushRenderTarget(target);
    ASSERT_TRUE(driver->readPixelsChecked(recti(0, 0, 8, 4), video::EPF_R8G8B8A8, 0, pixels.data(), 1, 1, false));
    EXPECT_EQ(count("glReadPixels(0,60,8,4,6408,5121)"), 1u);
    // With 0 in place of the 1 the rows are not counted from the bottom, and the upper edge 0 is
    // used as y directly.
    ASSERT_TRUE(driver->readPixelsChecked(recti(0, 0, 8, 4), video::EPF_R8G8B8A8, 0, pixels.data(), 0, 1, false));
    EXPECT_EQ(count("glReadPixels(0,0,8,4,6408,5121)"), 1u);
    driver->popRenderTarget();
}

// Reading converts between layouts, but writing does not: A8R8G8B8 is refused although its pitch
// is right, and a refused write must not reach glDrawPixels.
TEST_F(GLRenderTargetTest, WritingPixelsRefusesOtherLayouts)
{
    struct SCase {
        const char* name;
        u32 format;
        recti rect;
        u32 pitch;
        bool written;
    };
    // Four R8G8B8A8 pixels take 16 bytes, so a pitch of 20 leaves a gap after each row and is
    // refused for two rows. With one row no second row depends on the pitch, and the same value is
    // accepted.
    const SCase cases[] = {
        {"R8G8B8A8", video::EPF_R8G8B8A8, recti(0, 0, 4, 2), 16, true},
        {"STENCIL8", video::EPF_STENCIL8, recti(0, 0, 4, 2), 4, true},
        {"A8R8G8B8", video::EPF_A8R8G8B8, recti(0, 0, 4, 2), 16, false},
        {"pitch of two rows", video::EPF_R8G8B8A8, recti(0, 0, 4, 2), 20, false},
        {"pitch of one row", video::EPF_R8G8B8A8, recti(0, 0, 4, 1), 20, true},
    };
    std::vector<u8> pixels(64);
    for (const SCase& c : cases) {
        GLStub::get().calls.clear();
        EXPECT_EQ(driver->writePixelsChecked(c.rect, c.format, c.pitch, pixels.data(), 0), c.written) << c.name;
        EXPECT_EQ(count("glDrawPixels("), c.written ? 1u : 0u) << c.name;
    }
}

// Drawing pixels goes through the GL tests and masks, so the driver saves and changes them around
// the draw. The stub's answers stand for the state found beforehand, and the calls after the draw
// must bring that state back.
TEST_F(GLRenderTargetTest, WritingPixelsPlacesThemAndRestoresEveryTestAndMask)
{
    SFramebufferStub& stub = SFramebufferStub::get();
    // Only blending and the depth test are reported as on. In the expected list they are the two
    // glEnable calls, and the other switches are disabled.
    stub.booleans[gl::BLEND] = {1};
    stub.booleans[gl::DEPTH_TEST] = {1};
    stub.booleans[gl::COLOR_WRITEMASK] = {1, 0, 1, 0};
    stub.booleans[gl::DEPTH_WRITEMASK] = {1};
    // The stencil mask is read as an integer, not as a boolean, because its bits matter: 0x0F
    // comes back as glStencilMask(15).
    GLStub::get().integers[gl::STENCIL_WRITEMASK] = 0x0F;
    std::vector<u8> pixels(4 * 2 * 4);
    ASSERT_TRUE(driver->writePixelsChecked(recti(3, 5, 7, 7), video::EPF_R8G8B8A8, 16, pixels.data(), 0));
    const std::vector<std::string>& all = calls();
    auto drawn = std::find(all.begin(), all.end(), "glDrawPixels(4,2,6408,5121,p)");
    // Has to hold before the neighbours of the draw call are looked at, since stepping from end()
    // would leave the log. The lower edge is 7, so the raster position is y = 128 - 7 = 121, set
    // directly before the draw.
    ASSERT_NE(drawn, all.end());
    // The window's rows count from the bottom: the lowest row of the two.
    EXPECT_EQ(*(drawn - 1), "glWindowPos2i(3,121)");
    // Takes everything after the draw, so the comparison fixes the order of the restoring calls
    // and rules out further ones.
    const std::vector<std::string> restored(drawn + 1, all.end());
    const std::vector<std::string> expected = {
        "glDisable(3008)", "glEnable(3042)",       "glEnable(2929)", "glDisable(2896)",   "glDisable(3089)",
        "glDisable(2960)", "glColorMask(1,0,1,0)", "glDepthMask(1)", "glStencilMask(15)", "glUseProgram(0)"};
    EXPECT_EQ(restored, expected);
    // One of the two is the restoring call in the list above, as no program was in use. The other
    // comes before the draw.
    EXPECT_EQ(count("glUseProgram(0)"), 2u) << "no program while the pixels are drawn";
}

}  // namespace
