/*
 * Runs CWin32GLDriver and its texture class against GLStub, which records GL calls as text, so the
 * tests can check exact calls, flags, memory counters and logged messages. The fixture starts a
 * driver with a given extension list and version; a test then creates a texture, usually fills it
 * with zeroes, binds it and reads back what was recorded. A texture gets its GL name at its first
 * bind, not at creation, and the call list is often cleared just before the step under test. The
 * last tests use loader threads and drain the graphics task queue by hand, with the test thread
 * acting as the main thread.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "GLRecordingDispatch.h"
#include "RecordingLogger.h"
#include "tessel/EngineTaskManagers.h"
#include "tessel/video/E_VIDEO_DRIVER_FEATURE.h"
#include "tessel/video/opengl/CCommonGLDriverTexture.h"
#include "tessel/video/opengl/CWin32GLDriver.h"
#include "zkf/task/TaskManager.h"

namespace {

using tessel::s32;
using tessel::u32;
using tessel::u8;
using tesseltest::GLStub;
namespace video = tessel::video;
using GLTexture = video::CCommonGLDriver::CTexture;

// The literals are joined into one space-separated list. The trailing space lets a test append one
// more extension, as the NPOT cases do; without it two names would run together.
constexpr const char* kExtensions =
    "GL_ARB_depth_texture GL_ARB_texture_non_power_of_two GL_ARB_framebuffer_object GL_ARB_texture_storage "
    "GL_EXT_texture3D GL_EXT_texture_filter_anisotropic GL_EXT_texture_compression_s3tc ";

// A loader thread marks itself as one without a GL context.
thread_local bool t_withoutContext = false;

// Installed as the driver's context query. The flag is thread local, so the answer depends on the
// calling thread: the test thread and unmarked loaders count as having a context, and a mark set
// in one thread cannot leak into another or into a later test.
bool contextUnlessMarked()
{
    return !t_withoutContext;
}

class GLTextureObjectTest : public ::testing::Test {
protected:
    void SetUp() override { startDriver(kExtensions); }
    void TearDown() override
    {
        // The driver goes first, so GL calls made by its destruction still meet a stub that is set
        // up. The reset then wipes them, and nothing carries over to the next test.
        driver = nullptr;
        GLStub::get().reset();
    }
    // Can be called again inside a test to swap the driver, because the strings and limits must be
    // in the stub before init runs. The ASSERT leaves just this function, so in a test body that
    // calls it a failed init does not end the test by itself.
    void startDriver(const std::string& extensions, const char* version = "4.5 (Compatibility Profile) Mesa 22.3.6")
    {
        driver = nullptr;
        GLStub::get().reset();
        GLStub& stub = GLStub::get();
        stub.strings[video::gl::VERSION] = version;
        stub.strings[video::gl::SHADING_LANGUAGE_VERSION] = "4.50";
        stub.strings[video::gl::EXTENSIONS] = extensions;
        stub.strings[video::gl::RENDERER] = "llvmpipe";
        stub.strings[video::gl::VENDOR] = "Mesa";
        // Eight units make 0 to 7 valid. UnitBindingGoesThroughTheCaches relies on this when it
        // expects unit 8 to be refused.
        stub.integers[video::gl::MAX_TEXTURE_IMAGE_UNITS] = 8;
        stub.integers[video::gl::MAX_TEXTURE_SIZE] = 4096;
        stub.integers[video::gl::MAX_COLOR_ATTACHMENTS] = 4;
        stub.integers[video::gl::MAX_VERTEX_ATTRIBS] = 16;
        driver =
            new video::CWin32GLDriver(nullptr, tesseltest::makeRecordingGL11Dispatch(), tesseltest::recordingLookup);
        ASSERT_TRUE(driver->init(video::SGLWindowHandles(), tessel::core::dimension2di(128, 128)));
        driver->setContextQuery(&contextUnlessMarked);
        // Drops whatever init recorded, so the counts in a test begin with its first texture call.
        stub.calls.clear();
    }
    // Returns null when the driver refuses the description, so callers that expect success may
    // assert on it. With data, the texture gets one zeroed buffer of its full data size and is
    // marked dirty throughout, which makes the next bind upload its levels.
    boost::intrusive_ptr<GLTexture> make(const video::STextureDesc& desc, bool withData = true)
    {
        boost::intrusive_ptr<video::ITexture> made = driver->createTexture("t", desc);
        auto* texture = static_cast<GLTexture*>(made.get());
        if (texture != nullptr && withData) {
            texture->setData(new u8[texture->getDataSize()](), true, false);
            texture->markAllDirty(false);
        }
        // The returned pointer takes its own reference before the local one is released, so the
        // texture survives leaving this function.
        return texture;
    }
    // Fields not set here, such as type, depth, layout and isRenderTarget, keep the defaults of
    // STextureDesc; tests that need others change them on the result.
    static video::STextureDesc desc2D(s32 width, s32 height, u32 format = video::EPF_A8R8G8B8, bool mipmaps = false)
    {
        video::STextureDesc desc;
        desc.width = width;
        desc.height = height;
        desc.pixelFormat = format;
        desc.hasMipmaps = mipmaps;
        return desc;
    }
    // Gives an empty string when nothing was logged, so a table row can use "" to say that no
    // message is expected.
    std::string lastLogged() const { return log.messages.empty() ? "" : log.messages.back().text; }
    const std::vector<std::string>& calls() const { return GLStub::get().calls; }
    // Matches by prefix: a bare "glTexSubImage2D(" counts the calls whatever their arguments, and
    // adding leading arguments narrows the count to one target or level.
    size_t count(const std::string& prefix) const { return GLStub::get().count(prefix); }

    // Declared before the driver, so it is constructed first and destroyed last and can take
    // messages during the driver's whole life.
    tesseltest::RecordingLogger log;
    boost::intrusive_ptr<video::CWin32GLDriver> driver;
};

// Each row starts a fresh driver and creates one texture, which is refused with null, accepted as
// asked, or accepted with a substitute. Swizzled shows the last: the texture is made with a linear
// layout and a message, while the requested layout stays readable.
TEST_F(GLTextureObjectTest, ValidationRefusesOrSubstitutesWithItsMessage)
{
    // The stored format and layout are compared for accepted rows alone, so the zeroes in refused
    // rows mean nothing.
    struct SCase {
        const char* name;
        const char* extensions;
        u32 type;
        s32 width, height, depth;
        u32 format;
        u32 layout;
        bool renderTarget;
        bool accepted;
        const char* message;
        u32 storedFormat;
        u32 storedLayout;
    };
    // Must outlive the table, which keeps a pointer into this string. The added extension is what
    // makes the 100x64x4 texture fail while the 100x64 one in two dimensions still passes.
    const std::string limited = std::string(kExtensions) + "GL_APPLE_texture_2D_limited_npot";
    const SCase cases[] = {
        {"limited NPOT 3D", limited.c_str(), video::ETT_3D, 100, 64, 4, video::EPF_A8R8G8B8, 0, false, false,
         "creating t: 3D NPOT (100x64x4) texture not supported", 0, 0},
        {"limited NPOT 2D", limited.c_str(), video::ETT_2D, 100, 64, 1, video::EPF_A8R8G8B8, 0, false, true, "",
         video::EPF_A8R8G8B8, 0},
        {"depth 3D", kExtensions, video::ETT_3D, 8, 8, 8, video::EPF_DEPTH24, 0, false, false,
         "creating t: depth formats can only be used with 2D textures", 0, 0},
        {"depth cube", kExtensions, video::ETT_CUBE_MAP, 8, 8, 1, video::EPF_DEPTH24, 0, false, true, "",
         video::EPF_DEPTH24, 0},
        {"swizzled", kExtensions, video::ETT_2D, 64, 64, 1, video::EPF_A8R8G8B8, video::ETL_SWIZZLED, false, true,
         "creating t: Swizzled layout not supported (will convert to linear)", video::EPF_A8R8G8B8, video::ETL_LINEAR},
        {"swizzled NPOT", kExtensions, video::ETT_2D, 60, 64, 1, video::EPF_A8R8G8B8, video::ETL_SWIZZLED, false, false,
         "creating t: swizzled textures must have power-of-two size (provided: 60x64x1)", 0, 0},
        {"tiled", kExtensions, video::ETT_2D, 64, 64, 1, video::EPF_A8R8G8B8, video::ETL_TILED_32, false, false,
         "creating t: Tiled 32 layout not supported", 0, 0},
    };
    for (const SCase& c : cases) {
        startDriver(c.extensions);
        // Cleared after the driver has started, so a message from its start cannot be taken for
        // one about the texture, and the empty expectation really means silence.
        log.messages.clear();
        video::STextureDesc desc = desc2D(c.width, c.height, c.format);
        desc.type = c.type;
        desc.depth = c.depth;
        desc.layout = c.layout;
        desc.isRenderTarget = c.renderTarget;
        boost::intrusive_ptr<video::ITexture> texture = driver->createTexture("t", desc);
        ASSERT_EQ(texture != nullptr, c.accepted) << c.name;
        EXPECT_EQ(lastLogged(), c.message) << c.name;
        if (texture) {
            EXPECT_EQ(texture->getPixelFormat(), c.storedFormat) << c.name;
            EXPECT_EQ(texture->getLayout(), c.storedLayout) << c.name;
            // The requested values must equal the description even where the stored ones were
            // substituted; a swizzled request still reports ETL_SWIZZLED here.
            EXPECT_EQ(texture->getRequestedPixelFormat(), c.format) << c.name;
            EXPECT_EQ(texture->getRequestedLayout(), c.layout) << c.name;
        }
    }
}

// Edits the driver's format table and checks that creation and reset both follow it. The table
// holds one format for plain textures and another for render targets, so R8G8B8 can be kept for
// the first and replaced by A8R8G8B8 for the second.
TEST_F(GLTextureObjectTest, FormatsTheTableCannotHoldAreSubstitutedOrRefused)
{
    const video::SGLFormatRecord& argb = driver->getFormatRecord(video::EPF_A8R8G8B8);
    // R8G8B8 as a render target is held as A8R8G8B8; L8 not at all.
    driver->setFormatRecord(video::EPF_R8G8B8, video::EPF_R8G8B8, video::EPF_A8R8G8B8, argb.InternalFormat, argb.Format,
                            argb.Type, -1);
    // Unknown in both places leaves no substitute to fall back on, so L8 is an error instead of a
    // warning.
    driver->setFormatRecord(video::EPF_L8, video::EPF_UNKNOWN, video::EPF_UNKNOWN, 0, 0, 0, -1);
    video::STextureDesc target = desc2D(8, 8, video::EPF_R8G8B8);
    target.isRenderTarget = true;
    boost::intrusive_ptr<video::ITexture> texture = driver->createTexture("t", target);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->getPixelFormat(), video::EPF_A8R8G8B8);
    EXPECT_EQ(lastLogged(), "creating t: R8G8B8 is not a supported render target pixel format; using A8R8G8B8 instead");
    EXPECT_EQ(log.messages.back().level, tessel::ELL_WARNING);
    // The same format as a plain texture is its own.
    EXPECT_EQ(driver->createTexture("t", desc2D(8, 8, video::EPF_R8G8B8))->getPixelFormat(), video::EPF_R8G8B8);

    EXPECT_FALSE(driver->createTexture("t", desc2D(8, 8, video::EPF_L8)));
    EXPECT_EQ(lastLogged(), "creating t: pixel format L8 not supported");
    EXPECT_EQ(log.messages.back().level, tessel::ELL_ERROR);
    // The refused reset must leave the object usable: the next reset to a supported 16x16
    // description succeeds on the same texture.
    EXPECT_FALSE(driver->resetTexture(texture.get(), desc2D(8, 8, video::EPF_L8)));
    EXPECT_TRUE(driver->resetTexture(texture.get(), desc2D(16, 16)));
    EXPECT_EQ(texture->getSize().Width, 16);
}

// Follows one 8x8 texture through its first bind and a later partial update. Its levels are 8, 4,
// 2 and 1 pixels wide, which gives the 4 in the storage call and the four uploads.
TEST_F(GLTextureObjectTest, MipmappedStorageTakesEveryLevelAndTheLinearFilterComesBack)
{
    boost::intrusive_ptr<GLTexture> texture = make(desc2D(8, 8, video::EPF_A8R8G8B8, true));
    texture->setMinFilter(video::ETF_LINEAR);
    texture->bind(0, 0);
    ASSERT_TRUE(texture->getFlags() & video::ITexture::EF_BOUND);
    const u32 sized = driver->getFormatRecord(video::EPF_A8R8G8B8).StorageInternalFormat;
    EXPECT_EQ(count("glTexStorage2D(3553,4," + std::to_string(sized) + ",8,8)"), 1u);
    EXPECT_EQ(count("glTexSubImage2D(3553,"), 4u);
    // The storage call has already allocated the levels, so their contents must arrive through
    // glTexSubImage2D; glTexImage2D would try to allocate again.
    EXPECT_EQ(count("glTexImage2D("), 0u);
    // Nearest-mipmap while the levels are made, Linear again afterwards.
    std::vector<std::string> filters;
    for (const std::string& call : calls()) {
        // Searching backwards from position 0 can match at the very start and nowhere else, so
        // this is a prefix test.
        if (call.rfind("glTexParameteri(3553,10241,", 0) == 0) {
            filters.push_back(call);
        }
    }
    EXPECT_EQ(filters,
              (std::vector<std::string>{"glTexParameteri(3553,10241,9984)", "glTexParameteri(3553,10241,9729)"}));
    EXPECT_EQ(texture->getMinFilter(), video::ETF_LINEAR);
    // Flags must be clean after the bind; a leftover sampler or upload bit would repeat the work
    // at the next one.
    EXPECT_EQ(texture->getDirtyFlags() & (GLTexture::SAMPLER_DIRTY | video::ITexture::ED_UPLOAD), 0);
    EXPECT_FALSE(texture->isFaceLevelDirty(0, 3));

    // A changed level goes up alone at the next bind.
    GLStub::get().calls.clear();
    texture->markLevelDirty(2, false);
    texture->bind(0, 0);
    const video::SGLFormatRecord& record = driver->getFormatRecord(video::EPF_A8R8G8B8);
    // Level 2 of an 8x8 texture is 8 >> 2 = 2 pixels wide and high. Comparing the whole call list
    // also proves that no storage, filter or bind call goes with the upload; the data pointer is
    // recorded as p.
    EXPECT_EQ(calls(), std::vector<std::string>{"glTexSubImage2D(3553,2,0,0,2,2," + std::to_string(record.Format) +
                                                "," + std::to_string(record.Type) + ",p)"});
}

// Level 1 of a 12x8 texture is 6x4, and 6 is not a multiple of the 4-pixel DXT1 block. Without
// immutable storage the changed level is sent again as a whole image; with it the same change has
// to go through a sub-image call.
TEST_F(GLTextureObjectTest, ACompressedNPOTLevelIsResentWholeOnlyWithoutImmutableStorage)
{
    struct SCase {
        const char* extensions;
        const char* version;
        const char* resend;
    };
    // Leaves out GL_ARB_texture_storage and is paired with version 3.0, so neither the list nor
    // the version offers immutable storage.
    const std::string withoutStorage =
        "GL_ARB_texture_non_power_of_two GL_ARB_framebuffer_object "
        "GL_EXT_texture_compression_s3tc";
    const SCase cases[] = {
        // A second glTexStorage on an immutable texture would fail it.
        {kExtensions, "4.5", "glCompressedTexSubImage2D(3553,1,"},
        {withoutStorage.c_str(), "3.0", "glCompressedTexImage2D(3553,1,"},
    };
    for (const SCase& c : cases) {
        startDriver(c.extensions, c.version);
        // Local to the loop body, so the texture is gone before the next row replaces the driver.
        boost::intrusive_ptr<GLTexture> texture =
            make(desc2D(12, 8, tessel::video::EPF_COMPRESSED_RGB_S3TC_DXT1, true));
        ASSERT_TRUE(texture) << c.extensions;
        // Guards the step below: marking level 1 dirty would test nothing if the texture had a
        // single level.
        ASSERT_GT(texture->getLevelCount(), 1) << c.extensions;
        texture->bind(0, 0);
        GLStub::get().calls.clear();
        texture->markLevelDirty(1, false);
        texture->bind(0, 0);
        EXPECT_EQ(count("glTexStorage2D("), 0u) << c.extensions;
        EXPECT_EQ(count(c.resend), 1u) << c.extensions;
        EXPECT_TRUE(texture->getFlags() & video::ITexture::EF_BOUND) << c.extensions;
        EXPECT_FALSE(texture->getFlags() & video::ITexture::EF_BIND_FAILED) << c.extensions;
    }
}

// The rows depend on their order, because the alignment set by one is what the next one finds. The
// values follow the largest of 1, 2 and 4 that divides the row pitch: 3 gives 1, 9 keeps 1, 6
// gives 2 and 12 gives 4. Reordering or removing a row changes what the others should expect.
TEST_F(GLTextureObjectTest, UnpackAlignmentChangesOnlyWhenAPitchNeedsIt)
{
    struct SCase {
        s32 width;
        u32 format;
        const char* expected;
    };
    // The cache starts at 4.
    const SCase cases[] = {
        {2, video::EPF_A8R8G8B8, ""},      // pitch 8
        {1, video::EPF_R8G8B8, "3317,1"},  // pitch 3
        {3, video::EPF_R8G8B8, ""},        // pitch 9: 1 already
        {2, video::EPF_R8G8B8, "3317,2"},  // pitch 6
        {4, video::EPF_R8G8B8, "3317,4"},  // pitch 12
    };
    for (const SCase& c : cases) {
        // One pixel high, so the pitch of a single row decides the alignment. The driver is the
        // same for the whole table, and so is its cached value.
        boost::intrusive_ptr<GLTexture> texture = make(desc2D(c.width, 1, c.format));
        GLStub::get().calls.clear();
        texture->bind(0, 0);
        const std::string expected = c.expected;
        // The first check limits the total number of changes; the second, for rows that expect
        // one, checks the value sent.
        EXPECT_EQ(count("glPixelStorei("), expected.empty() ? 0u : 1u) << c.width << " " << c.format;
        if (!expected.empty()) {
            EXPECT_EQ(count("glPixelStorei(" + expected + ")"), 1u) << c.width << " " << c.format;
        }
    }
}

// Does not use make, which would supply data for the whole chain and mark it dirty. Here the
// buffer holds level zero alone, 8 * 8 * 4 = 256 bytes, and the last setData argument is true
// where make passes false, so the smaller levels have to come from GL.
TEST_F(GLTextureObjectTest, MipmapsAreGeneratedFromLevelZero)
{
    boost::intrusive_ptr<video::ITexture> made = driver->createTexture("t", desc2D(8, 8, video::EPF_A8R8G8B8, true));
    auto* texture = static_cast<GLTexture*>(made.get());
    texture->setData(new u8[texture->getLevelSize(0)](), true, true);
    texture->markLevelDirty(0, false);
    texture->bind(0, 0);
    EXPECT_EQ(count("glTexSubImage2D("), 1u);
    EXPECT_EQ(count("glGenerateMipmap(3553)"), 1u);
    // glFinish would stall until GL has done its work; generating mipmaps in a bind on the main
    // thread must not cost that.
    EXPECT_EQ(count("glFinish("), 0u);
}

TEST_F(GLTextureObjectTest, TheRWrapIsSentOnlyWithThreeDimensionalTextures)
{
    for (bool has3D : {true, false}) {
        driver->setFeature(video::EVDF_TEXTURE_3D, has3D);
        boost::intrusive_ptr<GLTexture> texture = make(desc2D(4, 4));
        // The first bind sends the initial sampler state, so what is counted after the clear comes
        // from the changed wrap alone.
        texture->bind(0, 0);
        texture->setWrap(2, video::ETW_CLAMP_TO_EDGE);
        GLStub::get().calls.clear();
        ASSERT_TRUE(driver->setTexture(0, texture.get(), video::ETT_2D));
        EXPECT_EQ(count("glTexParameteri(3553,32882,33071)"), has3D ? 1u : 0u) << has3D;
        // The bit is cleared even when the wrap is not sent. Left set, it would keep the texture
        // dirty on a driver that never sends it.
        EXPECT_EQ(texture->getDirtyFlags() & video::ITexture::ED_WRAP_R, 0) << has3D;
    }
}

// Makes the storage call fail and checks that the bind undoes its work: the name is deleted and
// reads 0, no level is uploaded, and no bytes stay on the counters. The same bind is repeated
// later, so the failure must not be permanent.
TEST_F(GLTextureObjectTest, AFailedStorageIsNeitherBoundNorLoaded)
{
    GLStub::get().failOn = "glTexStorage2D(";
    boost::intrusive_ptr<GLTexture> texture = make(desc2D(4, 4));
    texture->bind(4, 0);
    EXPECT_TRUE(texture->getFlags() & video::ITexture::EF_BIND_FAILED);
    EXPECT_FALSE(texture->getFlags() & video::ITexture::EF_BOUND);
    EXPECT_FALSE(texture->getFlags() & video::ITexture::EF_LOADED);
    EXPECT_EQ(texture->getGLName(), 0u);
    EXPECT_EQ(count("glDeleteTextures("), 1u);
    EXPECT_EQ(count("glTexSubImage2D("), 0u);
    // getVideoMemory adds the counters named in the mask; 2 holds the actual texture bytes and 3
    // the requested ones.
    EXPECT_EQ(driver->getVideoMemory(1u << 2 | 1u << 3), 0u);

    // Once GL has room, the next bind succeeds.
    GLStub::get().failOn.clear();
    texture->bind(4, 0);
    EXPECT_TRUE(texture->getFlags() & video::ITexture::EF_BOUND);
    EXPECT_TRUE(texture->getFlags() & video::ITexture::EF_LOADED);
    // The failure flag has to go with the successful retry, or the texture would be reported as
    // bound and failed at once.
    EXPECT_FALSE(texture->getFlags() & video::ITexture::EF_BIND_FAILED);
}

TEST_F(GLTextureObjectTest, UnitBindingGoesThroughTheCaches)
{
    boost::intrusive_ptr<GLTexture> first = make(desc2D(4, 4));
    boost::intrusive_ptr<GLTexture> second = make(desc2D(4, 4));
    driver->beginScene();
    ASSERT_TRUE(driver->setTexture(0, first.get(), video::ETT_2D));
    EXPECT_EQ(driver->getBoundTexture(video::ETT_2D, 0), first.get());
    // Two textures exist by now, but just the one that was set has a GL name.
    EXPECT_EQ(count("glGenTextures("), 1u);
    GLStub::get().calls.clear();
    ASSERT_TRUE(driver->setTexture(0, first.get(), video::ETT_2D));
    // Setting the same texture on the same unit again must be answered from the cache without a
    // single GL call.
    EXPECT_TRUE(calls().empty());

    ASSERT_TRUE(driver->setTexture(1, second.get(), video::ETT_2D));
    ASSERT_TRUE(driver->setTexture(0, second.get(), video::ETT_2D));
    // Once to reach unit 1 and once to come back to unit 0. The calls were cleared after the first
    // set, so these two are the whole switching cost.
    EXPECT_EQ(count("glActiveTexture("), 2u);
    EXPECT_EQ(count("glBindTexture(3553," + std::to_string(second->getGLName()) + ")"), 2u);
    EXPECT_TRUE(driver->setTexture(0, nullptr, video::ETT_2D));
    EXPECT_EQ(driver->getBoundTexture(video::ETT_2D, 0), nullptr);
    EXPECT_FALSE(driver->setTexture(8, first.get(), video::ETT_2D));
    driver->endScene();
    // Three sets changed a unit to a texture: first on 0, second on 1 and second on 0. The
    // repeated set, the null and the refused unit 8 do not count.
    EXPECT_EQ(driver->getTextureBindingCount(), 3u);

    // A texture that goes leaves no entry behind.
    second = nullptr;
    // This was the last reference, so a remaining cache entry would be a dangling pointer and
    // could wrongly match a later texture at the same address.
    EXPECT_EQ(driver->getBoundTexture(video::ETT_2D, 1), nullptr);
}

TEST_F(GLTextureObjectTest, MemoryCountersFollowTheStorage)
{
    boost::intrusive_ptr<GLTexture> texture = make(desc2D(8, 8, video::EPF_A8R8G8B8, true));
    texture->bind(0, 0);
    const u32 bytes = texture->getStorageSize(true, true);
    // Level zero takes 8 * 8 * 4 = 256 bytes, so a larger sum shows that the smaller levels are
    // charged too.
    EXPECT_GT(bytes, 256u);
    EXPECT_EQ(driver->getVideoMemory(1u << 2), bytes);
    EXPECT_EQ(driver->getVideoMemory(1u << 3), bytes);
    texture->unbind(0, 0);
    EXPECT_EQ(driver->getVideoMemory(1u << 2 | 1u << 3), 0u);
    EXPECT_EQ(count("glDeleteTextures("), 1u);
    // Everything is dirty again, for a later bind to start over.
    EXPECT_TRUE(texture->isFaceLevelDirty(0, 3));
    // A later bind makes a new GL name with default sampler state, so the filters must be sent
    // again along with the levels.
    EXPECT_NE(texture->getDirtyFlags() & video::ITexture::ED_MIN_FILTER, 0);
}

// A reset can go wrong by charging kept storage twice or by releasing it without taking its bytes
// off. The counters are therefore checked after the reset and again at zero after the unbind,
// where a double charge would leave a remainder.
TEST_F(GLTextureObjectTest, ResettingToTheSameDescriptionKeepsTheStorageAndTheCountersExact)
{
    boost::intrusive_ptr<GLTexture> texture = make(desc2D(8, 8, video::EPF_A8R8G8B8, true));
    texture->bind(0, 0);
    const u32 bytes = texture->getStorageSize(true, true);
    const u32 name = texture->getGLName();
    ASSERT_TRUE(driver->resetTexture(texture.get(), desc2D(8, 8, video::EPF_A8R8G8B8, true)));
    EXPECT_EQ(texture->getGLName(), name);
    EXPECT_TRUE(texture->getFlags() & video::ITexture::EF_BOUND);
    EXPECT_EQ(driver->getVideoMemory(1u << 2), bytes);
    texture->unbind(0, 0);
    EXPECT_EQ(driver->getVideoMemory(1u << 2 | 1u << 3), 0u);

    // Another description lets the storage go and charges the new one.
    texture->bind(0, 0);
    ASSERT_TRUE(driver->resetTexture(texture.get(), desc2D(4, 4, video::EPF_A8R8G8B8, true)));
    // The old storage is released by the reset itself, while the new one is made and charged at
    // the next bind.
    EXPECT_EQ(texture->getGLName(), 0u);
    EXPECT_EQ(driver->getVideoMemory(1u << 2 | 1u << 3), 0u);
    texture->bind(0, 0);
    EXPECT_EQ(driver->getVideoMemory(1u << 2), texture->getStorageSize(true, true));
    // Dropping the last reference to a bound texture must give its bytes back as an explicit
    // unbind does.
    texture = nullptr;
    EXPECT_EQ(driver->getVideoMemory(1u << 2 | 1u << 3), 0u);
}

// Whether a loader may delete depends on where the texture is bound, not just on having a context.
// The first half uses a texture sitting on a unit of the main thread, the second one that no unit
// holds.
TEST_F(GLTextureObjectTest, ALoaderReleasingATextureBoundOnAUnitLeavesTheDeletionToTheMainThread)
{
    zkf::TaskManager& queue = tessel::getEngineTaskManager(tessel::EETK_GRAPHICS);
    boost::intrusive_ptr<GLTexture> texture = make(desc2D(4, 4));
    ASSERT_TRUE(driver->setTexture(0, texture.get(), video::ETT_2D));
    GLStub::get().calls.clear();
    // This loader is not marked, so it counts as having a context, and still the deletion is
    // deferred. The join lets the test read the recorded calls without a race.
    std::thread loader([&] { texture->unbind(0, 0); });
    loader.join();
    EXPECT_EQ(count("glDeleteTextures("), 0u);
    // The unit cache is the main thread's: the loader leaves its clearing to
    // the main thread too.
    EXPECT_EQ(driver->getBoundTexture(video::ETT_2D, 0), texture.get());
    // Plays the main thread: tasks run here until the queue is empty, which performs the deferred
    // clearing of the unit and then the deletion can be counted.
    while (queue.RunOneTask()) {}
    EXPECT_EQ(driver->getBoundTexture(video::ETT_2D, 0), nullptr);
    EXPECT_EQ(count("glDeleteTextures("), 1u);
    EXPECT_EQ(driver->getVideoMemory(1u << 2 | 1u << 3), 0u);

    // Bound on no unit of the main context (a loader made it), a loader
    // with a context deletes at once.
    std::thread maker([&] { texture->bind(0, 0); });
    maker.join();
    ASSERT_TRUE(texture->getFlags() & video::ITexture::EF_BOUND);
    GLStub::get().calls.clear();
    std::thread other([&] { texture->unbind(0, 0); });
    other.join();
    EXPECT_EQ(count("glDeleteTextures("), 1u);
}

TEST_F(GLTextureObjectTest, ALoaderBindsWithItsContextOrHandsTheBindToTheMainThread)
{
    zkf::TaskManager& queue = tessel::getEngineTaskManager(tessel::EETK_GRAPHICS);
    boost::intrusive_ptr<GLTexture> direct = make(desc2D(4, 4));
    std::thread withContext([&] { direct->bind(0, 0); });
    withContext.join();
    EXPECT_TRUE(direct->getFlags() & video::ITexture::EF_BOUND);
    // The loader bound it in its own context, so the main thread still has to bind it before it
    // can rely on the contents.
    EXPECT_TRUE(direct->mustRebind());
    // The loader leaves target 3553 unbound and flushes, so its commands are submitted for other
    // contexts. It also selects no texture unit, as the unit cache belongs to the main thread.
    EXPECT_EQ(count("glBindTexture(3553,0)"), 1u);
    EXPECT_EQ(count("glFlush("), 1u);
    EXPECT_EQ(count("glActiveTexture("), 0u);

    boost::intrusive_ptr<GLTexture> handed = make(desc2D(4, 4));
    GLStub::get().calls.clear();
    std::thread withoutContext([&] {
        // The mark ends with this thread, so it needs no cleanup.
        t_withoutContext = true;
        handed->bind(0, 0);
    });
    withoutContext.join();
    EXPECT_TRUE(calls().empty());
    EXPECT_FALSE(handed->getFlags() & video::ITexture::EF_BOUND);
    while (queue.RunOneTask()) {}
    EXPECT_TRUE(handed->getFlags() & video::ITexture::EF_BOUND);
    // The queued bind ran on the main thread itself, so no second bind is needed, unlike for the
    // texture above.
    EXPECT_FALSE(handed->mustRebind());
}

}  // namespace
