/*
 * Drives the OpenGL driver's start-up against a stub GL, without a window or a real context, and
 * checks what it concludes from the strings and integers that GL reports. The fixture loads one
 * shared GLStub with a Mesa profile, a test overrides the values it cares about, and then either
 * runs the whole of init or calls single steps by hand. Steps called by hand keep one order:
 * version first, then the extension scan, then the entry points or format table, since the later
 * results depend on both earlier ones. Results are read back from the driver, from the stub's
 * record of lookups and calls, and from the captured log.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GLRecordingDispatch.h"
#include "RecordingLogger.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/opengl/CWin32GLDriver.h"
#include "tessel/video/opengl/checkGLError.h"

namespace {

using tessel::u32;
using tessel::video::CWin32GLDriver;
using tesseltest::GLStub;
namespace video = tessel::video;

// Read as 405, four times a hundred plus five. The whole string also comes back in the driver
// name, behind "OpenGL ".
constexpr const char* kMesaVersion = "4.5 (Compatibility Profile) Mesa 22.3.6";
// The adjacent literals join into one list, so each piece has to end in a space or two names would
// fuse into one unknown name.
constexpr const char* kMesaExtensions =
    "GL_ARB_multisample GL_ARB_depth_texture GL_ARB_occlusion_query GL_ARB_texture_non_power_of_two "
    "GL_ARB_texture_float GL_ARB_half_float_pixel GL_ARB_depth_buffer_float GL_ARB_framebuffer_object "
    "GL_ARB_map_buffer_range GL_ARB_sync GL_ARB_occlusion_query2 GL_ARB_texture_storage "
    "GL_EXT_texture_compression_s3tc GL_EXT_texture_filter_anisotropic GL_EXT_framebuffer_object "
    "GL_EXT_packed_depth_stencil GL_EXT_framebuffer_multisample GL_EXT_gpu_shader4 GL_EXT_texture_integer ";

// The stub is a singleton that outlives a test, while the fixture object, and with it the log, is
// built anew for each one. That is why the stub needs resetting here and the log does not.
class GLDriverStartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GLStub::get().reset();
        // Mesa's llvmpipe as the tests' Xvfb shows it.
        GLStub& stub = GLStub::get();
        stub.strings[video::gl::VERSION] = kMesaVersion;
        stub.strings[video::gl::SHADING_LANGUAGE_VERSION] = "4.50";
        stub.strings[video::gl::EXTENSIONS] = kMesaExtensions;
        stub.strings[video::gl::RENDERER] = "llvmpipe (LLVM 15.0.6, 256 bits)";
        stub.strings[video::gl::VENDOR] = "Mesa";
        // More than the driver will use: start-up is expected to bring 32 units down to 8, and the
        // 8 colour attachments below down to 4. Reporting values above those ceilings is what
        // makes the capping visible.
        stub.integers[video::gl::MAX_TEXTURE_IMAGE_UNITS] = 32;
        stub.integers[video::gl::MAX_TEXTURE_SIZE] = 16384;
        stub.integers[video::gl::STENCIL_BITS] = 8;
        stub.integers[video::gl::MAX_COLOR_ATTACHMENTS] = 8;
        stub.integers[video::gl::MAX_SAMPLES] = 4;
        stub.integers[video::gl::MAX_VERTEX_ATTRIBS] = 16;
    }
    // Clears the profile and anything a test changed, so that other tests in the same process
    // don't start from it.
    void TearDown() override { GLStub::get().reset(); }

    // Gives a driver that is constructed but not initialised. Tests that want a particular version
    // or extension list set them directly, without the Mesa profile getting in the way.
    boost::intrusive_ptr<CWin32GLDriver> makeDriver()
    {
        return new CWin32GLDriver(nullptr, tesseltest::makeRecordingGL11Dispatch(), tesseltest::recordingLookup);
    }
    // Runs the full init with default window handles. A failed init yields null and drops the
    // driver, so callers have to check the result before using it.
    boost::intrusive_ptr<CWin32GLDriver> startDriver()
    {
        boost::intrusive_ptr<CWin32GLDriver> driver = makeDriver();
        video::SGLWindowHandles handles;
        return driver->init(handles, tessel::core::dimension2di(128, 128)) ? driver : nullptr;
    }
    // Compares the whole text, including leading spaces and tabs. Level, order and repeats are
    // ignored, so tests that depend on those look at log.messages directly.
    bool logged(const std::string& text) const
    {
        for (const auto& message : log.messages) {
            if (message.text == text) {
                return true;
            }
        }
        return false;
    }

    // It is not handed to the driver, yet the driver's messages arrive here, so it has to exist
    // while the driver runs. As a member it is built before SetUp and lasts until after TearDown.
    tesseltest::RecordingLogger log;
};

TEST_F(GLDriverStartupTest, ExtensionNamesAreFoundInAnyLetterCase)
{
    // The near misses, one character short and one character long, must both give -1, so a match
    // on a prefix in either direction is not enough.
    struct Case {
        const char* name;
        int bit;
    } cases[] = {
        {"GL_ARB_sync", video::EGLE_ARB_SYNC},
        {"gl_arb_sync", video::EGLE_ARB_SYNC},
        {"GL_EXT_FRAMEBUFFER_OBJECT", video::EGLE_EXT_FRAMEBUFFER_OBJECT},
        {"GL_IMG_multisampled_render_to_texture", video::EGLE_IMG_MULTISAMPLED_RENDER_TO_TEXTURE},
        {"GL_ARB_syn", -1},
        {"GL_ARB_sync2", -1},
        {"", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(video::findGLExtension(c.name, std::strlen(c.name)), c.bit) << c.name;
    }
    // The length claims three characters, so the null pointer has to be noticed before the length
    // is relied on.
    EXPECT_EQ(video::findGLExtension(nullptr, 3), -1);
    EXPECT_STREQ(video::getGLExtensionName(video::EGLE_NV_FENCE), "GL_NV_fence");
    // This bit is worked out from version and extensions and has no extension string of its own,
    // hence the null name.
    EXPECT_EQ(video::getGLExtensionName(video::EGLE_DRAW_BUFFERS_AVAILABLE), nullptr);
}

TEST_F(GLDriverStartupTest, ScanMarksAndLogsEveryNameIncludingTheLast)
{
    boost::intrusive_ptr<CWin32GLDriver> driver = makeDriver();
    driver->setGLVersion(201);
    // Covers lower case, a double space, an unknown name and a last name with no space after it.
    // The double space must not produce an empty entry, and the last name must be handled when the
    // string ends rather than at a separator.
    driver->scanExtensions("gl_arb_sync GL_EXT_framebuffer_object  GL_VENDOR_unknown GL_NV_fence");
    EXPECT_TRUE(driver->hasExtension(video::EGLE_ARB_SYNC));
    EXPECT_TRUE(driver->hasExtension(video::EGLE_EXT_FRAMEBUFFER_OBJECT));
    EXPECT_TRUE(driver->hasExtension(video::EGLE_NV_FENCE));
    EXPECT_FALSE(driver->hasExtension(video::EGLE_APPLE_FENCE));
    EXPECT_FALSE(driver->hasExtension(video::EGLE_DRAW_BUFFERS_AVAILABLE));
    EXPECT_FALSE(driver->hasExtension(video::EGLE_TEXTURE_STORAGE_AVAILABLE));
    // One heading plus four names. The unknown name is logged although it sets no bit, and the
    // exact count also means that constructing the driver and setting its version log nothing.
    ASSERT_EQ(log.messages.size(), 5u);
    EXPECT_EQ(log.messages[0].text, "Available OpenGL extensions:");
    EXPECT_EQ(log.messages[3].text, "\tGL_VENDOR_unknown");
    EXPECT_EQ(log.messages[4].text, "\tGL_NV_fence");

    // Emptied first so the next check sees only the null scan, which must not write even the
    // heading.
    log.messages.clear();
    driver->scanExtensions(nullptr);
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(GLDriverStartupTest, DerivedBitsFollowVersionAndExtensions)
{
    // Each derived bit can come from the version or from an extension. Texture storage turns on
    // between 401 and 402, or at 201 through GL_EXT_texture_storage; draw buffers are present at
    // 300 without any extension, and at 201 through the ARB or NV name.
    struct Case {
        u32 version;
        const char* extensions;
        bool drawBuffers;
        bool storage;
    } cases[] = {
        {201, "", false, false},
        {201, "GL_ARB_draw_buffers", true, false},
        {201, "GL_NV_draw_buffers GL_EXT_texture_storage", true, true},
        {300, "", true, false},
        {401, "", true, false},
        {402, "", true, true},
        {405, "", true, true},
    };
    for (const Case& c : cases) {
        // A new driver for each row, so bits set by an earlier row can't satisfy a later one.
        boost::intrusive_ptr<CWin32GLDriver> driver = makeDriver();
        driver->setGLVersion(c.version);
        driver->scanExtensions(c.extensions);
        EXPECT_EQ(driver->hasExtension(video::EGLE_DRAW_BUFFERS_AVAILABLE), c.drawBuffers) << c.version;
        EXPECT_EQ(driver->hasExtension(video::EGLE_TEXTURE_STORAGE_AVAILABLE), c.storage) << c.version;
    }
}

TEST_F(GLDriverStartupTest, VersionNumbersAreMajorTimesHundredPlusMinor)
{
    // Parsing starts at the first digit and stops after the minor number: "2.1.2 NVIDIA 340.1"
    // gives 2 * 100 + 1 = 201, ignoring the rest. A missing minor counts as zero, so "4" gives
    // 400, and text without digits, empty text and null all give 0.
    struct Case {
        const char* text;
        u32 number;
    } cases[] = {
        {kMesaVersion, 405},
        {"2.1.2 NVIDIA 340.1", 201},
        {"OpenGL ES 3.0 Mesa", 300},
        {"3.2.0", 302},
        {"4", 400},
        {"no digits", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CWin32GLDriver::parseVersionNumber(c.text), c.number) << (c.text ? c.text : "(null)");
    }
}

TEST_F(GLDriverStartupTest, EntryPointsFollowVersionAndExtensions)
{
    // Lists names that must be requested and names that must not. Version 201 with the EXT
    // framebuffer extension asks for the suffixed names and leaves the core ones alone, while 302
    // asks for core names with no extension at all. Fence sync shows the boundary: 301 requests it
    // only with GL_ARB_sync, 302 without.
    struct Case {
        u32 version;
        const char* extensions;
        std::vector<std::string> looked;
        std::vector<std::string> notLooked;
    } cases[] = {
        {201,
         "GL_EXT_framebuffer_object",
         {"glBindFramebufferEXT", "glGenerateMipmapEXT", "glBlitFramebufferEXT", "glGenBuffers"},
         {"glBindFramebuffer", "glBeginTransformFeedback", "glFenceSync", "glRenderbufferStorageMultisample"}},
        {201,
         "GL_ANGLE_framebuffer_blit GL_APPLE_framebuffer_multisample",
         {"glBlitFramebufferANGLE", "glRenderbufferStorageMultisampleAPPLE", "glResolveMultisampleFramebufferAPPLE"},
         {}},
        {201, "GL_IMG_multisampled_render_to_texture", {"glFramebufferTexture2DMultisampleIMG"}, {}},
        {201, "GL_APPLE_sync GL_APPLE_fence", {"glFenceSyncAPPLE", "glSetFenceAPPLE"}, {"glFenceSync"}},
        {302,
         "",
         {"glBindFramebuffer", "glBlitFramebuffer", "glFenceSync", "glBeginTransformFeedback"},
         {"glGenTransformFeedbacks"}},
        {301, "", {}, {"glFenceSync"}},
        {301, "GL_ARB_sync GL_NV_fence", {"glFenceSync", "glSetFenceNV", "glTestFenceNV"}, {}},
        {400, "", {"glGenTransformFeedbacks", "glBindTransformFeedback", "glRenderbufferStorageMultisample"}, {}},
    };
    for (const Case& c : cases) {
        // The lookup record is shared by all rows. Without this, glFenceSync requested by the 302
        // row would still be there and fail the 301 row that follows.
        GLStub::get().lookups.clear();
        boost::intrusive_ptr<CWin32GLDriver> driver = makeDriver();
        driver->setGLVersion(c.version);
        driver->scanExtensions(c.extensions);
        driver->loadEntryPoints(tesseltest::recordingLookup);
        for (const std::string& name : c.looked) {
            EXPECT_TRUE(GLStub::get().looked(name)) << c.version << " " << c.extensions << ": " << name;
        }
        for (const std::string& name : c.notLooked) {
            EXPECT_FALSE(GLStub::get().looked(name)) << c.version << " " << c.extensions << ": " << name;
        }
    }
    // Entries whose names are not looked up stay null whatever the library
    // would answer.
    boost::intrusive_ptr<CWin32GLDriver> old = makeDriver();
    old->setGLVersion(201);
    old->scanExtensions("GL_EXT_framebuffer_object");
    old->loadEntryPoints(tesseltest::recordingLookup);
    // At this version only glBindFramebufferEXT is requested, as the first row above shows, yet
    // the unsuffixed field is filled. Calling code can therefore use one field whichever name
    // supplied it.
    EXPECT_NE(old->gl().glBindFramebuffer, nullptr);
    EXPECT_EQ(old->gl().glBeginTransformFeedback, nullptr);
    EXPECT_EQ(old->gl().glGenTransformFeedbacks, nullptr);
    EXPECT_EQ(old->gl().glFenceSync, nullptr);
}

TEST_F(GLDriverStartupTest, GLSLVersionCheck)
{
    // Here the minor part has two digits, so "4.50" becomes 450. A GL version of 199 is refused
    // with the GLSL version left at 0, although the string is good. "0.99" is parsed and kept as
    // 99 but still refused, so a nonzero GLSL version does not by itself mean acceptance.
    struct Case {
        u32 glVersion;
        const char* glsl;
        bool accepted;
        u32 glslVersion;
    } cases[] = {
        {405, "4.50", true, 450}, {201, "1.20 NVIDIA", true, 120}, {300, "OpenGL ES GLSL ES 3.00", true, 300},
        {199, "4.50", false, 0},  {300, "0.99", false, 99},        {300, "none", false, 0},
        {300, nullptr, false, 0},
    };
    for (const Case& c : cases) {
        // Removes the fixture's or the previous row's string, so that the null row really has
        // none.
        GLStub::get().strings.erase(video::gl::SHADING_LANGUAGE_VERSION);
        if (c.glsl != nullptr) {
            GLStub::get().strings[video::gl::SHADING_LANGUAGE_VERSION] = c.glsl;
        }
        boost::intrusive_ptr<CWin32GLDriver> driver = makeDriver();
        EXPECT_EQ(driver->checkGLSLVersion(c.glVersion), c.accepted) << c.glVersion;
        EXPECT_EQ(driver->getGLSLVersion(), c.glslVersion) << c.glVersion;
    }
    // The log gathers messages from all rows, so these can be checked after the loop. The second
    // one shows that the text before the number in "OpenGL ES GLSL ES 3.00" is not logged.
    EXPECT_TRUE(logged("    GLSL version: 4.50"));
    EXPECT_TRUE(logged("    GLSL version: 3.00"));
}

TEST_F(GLDriverStartupTest, CheckGLErrorLogsEachErrorByName)
{
    video::gl::SDispatch entries = tesseltest::makeRecordingDispatch();
    GLStub::get().errors = {video::gl::INVALID_OPERATION};
    EXPECT_TRUE(video::checkGLError(entries));
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].text, "GL_INVALID_OPERATION");
    EXPECT_EQ(log.messages[0].level, tessel::ELL_ERROR);

    log.messages.clear();
    // The call above consumed the queued error, so a second call finds nothing and logs nothing.
    EXPECT_FALSE(video::checkGLError(entries));
    EXPECT_TRUE(log.messages.empty());

    // One call must drain the whole queue in order, and a code without a known name is logged in
    // hexadecimal rather than dropped.
    GLStub::get().errors = {video::gl::OUT_OF_MEMORY, 0x1234};
    EXPECT_TRUE(video::checkGLError(entries));
    ASSERT_EQ(log.messages.size(), 2u);
    EXPECT_EQ(log.messages[0].text, "GL_OUT_OF_MEMORY");
    EXPECT_EQ(log.messages[1].text, "GL Unknown error 0x1234");

    // Without the entry there is nothing to read.
    entries.glGetError = nullptr;
    // An error is left waiting on purpose: the false result then comes from the missing entry and
    // not from an empty queue.
    GLStub::get().errors = {video::gl::INVALID_ENUM};
    EXPECT_FALSE(video::checkGLError(entries));
}

TEST_F(GLDriverStartupTest, ColorFormatFollowsTheWindowsBits)
{
    // Red bits choose between the 8-bit and the 5-bit layouts, and alpha bits decide whether the
    // format carries alpha. Without a context the bits are not used: 5 and 0 give R5G6B5 with one
    // but R8G8B8 without.
    struct Case {
        bool context;
        int red;
        int alpha;
        u32 format;
    } cases[] = {
        {true, 8, 8, video::EPF_A8R8G8B8}, {true, 5, 1, video::EPF_A1R5G5B5}, {true, 8, 0, video::EPF_R8G8B8},
        {true, 5, 0, video::EPF_R5G6B5},   {false, 5, 0, video::EPF_R8G8B8},
    };
    // Only its address matters, as a context handle that is not null.
    int context = 0;
    for (const Case& c : cases) {
        boost::intrusive_ptr<CWin32GLDriver> driver = makeDriver();
        video::SGLWindowHandles handles;
        handles.Context = c.context ? &context : nullptr;
        handles.RedBits = c.red;
        handles.AlphaBits = c.alpha;
        EXPECT_TRUE(driver->initFromWindow(handles));
        EXPECT_EQ(driver->getColorFormat(), c.format) << c.red << " " << c.alpha;
    }
}

TEST_F(GLDriverStartupTest, StartUpOverMesaReportsItsCapabilities)
{
    boost::intrusive_ptr<CWin32GLDriver> driver = startDriver();
    ASSERT_TRUE(driver);
    EXPECT_EQ(driver->getGLVersion(), 405u);
    EXPECT_EQ(driver->getGLSLVersion(), 450u);
    EXPECT_EQ(driver->getDriverType(), 16u);
    for (u32 feature :
         {video::EVDF_FRAMEBUFFER_OBJECT, video::EVDF_TEXTURE_NPOT, video::EVDF_FLOAT_TEXTURE, video::EVDF_QUERY,
          video::EVDF_SYNC, video::EVDF_TRANSFORM_FEEDBACK, video::EVDF_QUERY_TIME_ELAPSED,
          video::EVDF_HW_MAP_BUFFER_RANGE, video::EVDF_MULTIPLE_RENDER_TARGET, video::EVDF_FRAMEBUFFER_MULTISAMPLE,
          video::EVDF_BEST_WITH_FRONT_TO_BACK_SORTING}) {
        EXPECT_TRUE(driver->queryFeature(feature)) << feature;
    }
    EXPECT_FALSE(driver->queryFeature(video::EVDF_NV_COVERAGE_SAMPLE_AA));
    // Ceilings applied by the driver: 32 reported units become 8 and, below, 8 reported
    // attachments become 4. The 4 samples and 8 stencil bits pass through unchanged.
    EXPECT_EQ(driver->getLimits().MaxTextureUnits, 8u);
    EXPECT_EQ(driver->getLimits().MaxColorAttachments, 4u);
    EXPECT_EQ(driver->getLimits().MaxSamples, 4u);
    EXPECT_EQ(driver->getLimits().StencilBits, 8u);
    EXPECT_EQ(driver->getLimits().MaxTextureWidth, 16384u);
    EXPECT_EQ(driver->getLimits().FramebufferTextureCount, 8u);
    EXPECT_EQ(driver->getMaxVertexAttributes(), 16u);
    EXPECT_TRUE(driver->getOption(video::EDO_FORCE_COMMIT_TEXTURES));
    EXPECT_TRUE(driver->getOption(video::EDO_FORCE_COMMIT_SHADERS));
    // Straight after start-up the working feature word still equals the detected one.
    EXPECT_EQ(driver->getDetectedFeatureWord(0), driver->getFeatureWord(0));
    EXPECT_STREQ(driver->getDriverName(), "OpenGL 4.5 (Compatibility Profile) Mesa 22.3.6");
    EXPECT_STREQ(driver->getVendorName(), "Mesa");
    EXPECT_TRUE(logged("Driver informations:"));
    EXPECT_TRUE(logged("    Driver : OpenGL 4.5 (Compatibility Profile) Mesa 22.3.6"));
    EXPECT_TRUE(logged("    GLSL version: 4.50"));
    EXPECT_TRUE(logged("    Vendor  Mesa"));
    EXPECT_TRUE(logged("    OpenGL driver version is 2.0 or better."));
    // The stub records calls as text with their arguments in decimal, and this one must appear
    // exactly once over the whole start-up.
    EXPECT_EQ(GLStub::get().count("glPixelStorei(3333,1)"), 1u);
}

TEST_F(GLDriverStartupTest, StartUpEdgeCases)
{
    // The first row reports 0 colour attachments and expects 1, so the limit has a floor as well
    // as a ceiling. Multisampling is off with 1 sample and on with 8. The last row parses as 105,
    // below the required 2.0, so init fails and its remaining expectations are placeholders that
    // are not checked.
    struct Case {
        const char* version;
        const char* renderer;
        int colorAttachments;
        int samples;
        bool started;
        const char* driverName;
        u32 maxColorAttachments;
        bool multisample;
        bool frontToBack;
    } cases[] = {
        {"2.1.2 NVIDIA 340.1", "GeForce", 0, 1, true, "OpenGL 2.1.2 NVIDIA 340.1", 1, false, true},
        {"OpenGL ES 3.0 Mesa", "PowerVR SGX", 2, 8, true, "OpenGL ES 3.0 Mesa", 2, true, false},
        {"1.5 Old", "Any", 4, 4, false, "", 0, false, true},
    };
    for (const Case& c : cases) {
        // Only these four values change. Extensions, GLSL version and the other limits stay as the
        // fixture set them, so the differences between rows come from here.
        GLStub::get().strings[video::gl::VERSION] = c.version;
        GLStub::get().strings[video::gl::RENDERER] = c.renderer;
        GLStub::get().integers[video::gl::MAX_COLOR_ATTACHMENTS] = c.colorAttachments;
        GLStub::get().integers[video::gl::MAX_SAMPLES] = c.samples;
        boost::intrusive_ptr<CWin32GLDriver> driver = startDriver();
        // An assertion rather than an expectation, because a driver that wrongly failed to start
        // must not be dereferenced below.
        ASSERT_EQ(static_cast<bool>(driver), c.started) << c.version;
        if (!driver) {
            continue;
        }
        EXPECT_STREQ(driver->getDriverName(), c.driverName);
        EXPECT_EQ(driver->getLimits().MaxColorAttachments, c.maxColorAttachments) << c.version;
        EXPECT_EQ(driver->queryFeature(video::EVDF_FRAMEBUFFER_MULTISAMPLE), c.multisample) << c.version;
        EXPECT_EQ(driver->queryFeature(video::EVDF_BEST_WITH_FRONT_TO_BACK_SORTING), c.frontToBack) << c.version;
    }
}

TEST_F(GLDriverStartupTest, StencilFeatureFollowsTheWindowsStencilBits)
{
    // A single bit is enough for the feature, and zero bits turn it off without making start-up
    // fail.
    for (const int bits : {8, 1, 0}) {
        GLStub::get().integers[video::gl::STENCIL_BITS] = bits;
        boost::intrusive_ptr<CWin32GLDriver> driver = startDriver();
        ASSERT_TRUE(driver);
        EXPECT_EQ(driver->getLimits().StencilBits, static_cast<u32>(bits));
        EXPECT_EQ(driver->queryFeature(video::EVDF_STENCIL_BUFFER), bits > 0) << bits;
    }
}

TEST_F(GLDriverStartupTest, FormatTableRows)
{
    // Each row gives the format to use instead, the format for render targets, and the GL internal
    // and renderbuffer formats, with 0 where there is none. DXT5 without its extension falls back
    // to R8G8B8A8 with no GL format; with it, the internal format is 0x83F3. R5G6B5 changes from
    // RGB5 at 303 to RGB565 at 402. STENCIL8 is usable as a renderbuffer only: its internal format
    // is 0 but its renderbuffer format is not.
    struct Case {
        u32 version;
        const char* extensions;
        u32 format;
        u32 substitute;
        u32 renderTarget;
        u32 internal;
        u32 renderBuffer;
    } cases[] = {
        {201, "", video::EPF_COMPRESSED_RGBA_S3TC_DXT5, video::EPF_R8G8B8A8, 15, 0, 0},
        {201, "GL_EXT_texture_compression_s3tc", video::EPF_COMPRESSED_RGBA_S3TC_DXT5, 22, 15, 0x83F3, 0},
        {201, "GL_EXT_texture_compression_dxt1", video::EPF_COMPRESSED_RGB_S3TC_DXT1, 19, 15, 0x83F0, 0},
        {201, "", video::EPF_COMPRESSED_RGB_S3TC_DXT1, video::EPF_R5G6B5, 15, 0, 0},
        {201, "", video::EPF_DEPTH24_STENCIL8, 54, 54, 0, 0},
        {201, "GL_EXT_packed_depth_stencil", video::EPF_DEPTH24_STENCIL8, 50, 50, 0x88F0, 0x88F0},
        {303, "", video::EPF_R5G6B5, 5, 15, video::gl::RGB5, 0},
        {402, "", video::EPF_R5G6B5, 5, 15, video::gl::RGB565, 0},
        {201, "", video::EPF_LF, 54, 54, 0, 0},
        {201, "GL_ARB_texture_float", video::EPF_LF, 44, 44, video::gl::LUMINANCE32F_ARB, 0},
        {201, "", video::EPF_A8L8, 4, 4, 0xFFFFFFFF, 0},
        {201, "", video::EPF_L8, 0, 0, video::gl::LUMINANCE8, video::gl::LUMINANCE},
        {201, "", video::EPF_R8G8B8A8, 15, 15, video::gl::RGBA8, video::gl::RGBA},
        {201, "", video::EPF_DEPTH24, 47, 47, video::gl::DEPTH_COMPONENT24, video::gl::DEPTH_COMPONENT24},
        {201, "", video::EPF_B4G4R4A4, 54, 54, 0, 0},
        {201, "", video::EPF_COMPRESSED_RGB8_ETC, 11, 15, 0, 0},
        {201, "", video::EPF_RGBA32I, 15, 15, 0, 0},
        {300, "", video::EPF_RGBA32I, 39, 39, 0x8D82, 0x8D82},
        {201, "", video::EPF_STENCIL8, 54, 53, 0, video::gl::STENCIL_INDEX8},
    };
    for (const Case& c : cases) {
        boost::intrusive_ptr<CWin32GLDriver> driver = makeDriver();
        driver->setGLVersion(c.version);
        driver->scanExtensions(c.extensions);
        // Has to come after the version and the scan, because the rows are chosen from both.
        driver->fillFormatTable();
        const video::SGLFormatRecord& record = driver->getFormatRecord(c.format);
        // The five checks below carry no message of their own, so the trace tells which row
        // failed.
        SCOPED_TRACE(testing::Message() << "format " << c.format << " version " << c.version << " " << c.extensions);
        EXPECT_EQ(record.Substitute, c.substitute);
        EXPECT_EQ(record.RenderTargetFormat, c.renderTarget);
        EXPECT_EQ(record.InternalFormat, c.internal);
        // In all these rows the storage format equals the internal one, so the table needs no
        // separate column for it.
        EXPECT_EQ(record.StorageInternalFormat, c.internal);
        EXPECT_EQ(record.RenderBufferFormat, c.renderBuffer);
    }
}

}  // namespace
