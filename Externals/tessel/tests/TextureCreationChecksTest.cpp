/*
 * Checks how a video driver vets texture descriptions and query types before making anything,
 * comparing the exact log text along with the result. Most tests build a CheckingDriver, switch on
 * chosen features, and call a checked entry point, so the outcome follows from the feature set.
 * RecordingLogger collects messages while it is alive, which is why it has to exist before the
 * call under test. The remaining tests follow a bind through to forceCommitTexture and drive the
 * null driver through its public interface.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "RecordingLogger.h"
#include "TestTextureDriver.h"
#include "tessel/io/CAttributes.h"
#include "tessel/io/IAttributeExchangingObject.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/E_VIDEO_DRIVER_FEATURE.h"
#include "tessel/video/IQuery.h"
#include "tessel/video/ITexture.h"

using namespace tessel;
using namespace tessel::video;

namespace {

// Makes queries of the asked type and records forced commits.
class CheckingDriver : public tesseltest::TestTextureDriver {
public:
    // Hands out the asked type without looking at features, so a refusal or substitution seen in
    // the query test comes from createQueryChecked.
    boost::intrusive_ptr<IQuery> createQuery(u32 type) override { return new IQuery(type); }
    bool forceCommitTexture(ITexture* texture) override
    {
        commits.push_back(texture);
        return true;
    }
    // Accepts any description and applies it in place, keeping its own format and layout. A false
    // from resetTextureChecked therefore has to come from the check that runs before this.
    bool resetTexture(ITexture* texture, const STextureDesc& desc) override
    {
        texture->reset(desc, desc.pixelFormat, desc.layout);
        return true;
    }
    // Plain pointers without a reference, meant for counting and identity comparison; the texture
    // must still be alive if one is to be dereferenced.
    std::vector<ITexture*> commits;
};

// A texture whose bind always reaches its storage.
class BindingTexture : public CNullTexture {
public:
    using CNullTexture::CNullTexture;

protected:
    // Stands in for an upload: the texture counts as bound and its pending upload is done. Because
    // ED_UPLOAD is cleared here, a test must dirty the texture again before the next bind has
    // anything to send.
    bool bindImpl(u32 /*bindFlags*/, u32 /*argument*/) override
    {
        setFlags(EF_BOUND, true);
        clearDirty(ED_UPLOAD);
        return true;
    }
};

// Builds the description for one table row; the layout and other fields left unset keep the
// defaults of STextureDesc.
STextureDesc checkedDesc(u32 type, s32 width, s32 height, s32 depth = 1, u32 format = EPF_A8R8G8B8)
{
    STextureDesc desc;
    desc.type = type;
    desc.width = width;
    desc.height = height;
    desc.depth = depth;
    desc.pixelFormat = format;
    return desc;
}

}  // namespace

// Each row expects at most one message, so validation has to stop at the first failing check. A
// row aimed at a late check must therefore enable the features that carry it past the earlier
// ones.
TEST(TextureCreationChecks, EachCheckRefusesWithItsMessageInOrder)
{
    struct Case {
        const char* what;
        STextureDesc desc;
        std::vector<u32> features;
        const char* message;  // null: accepted
    };
    // Supports four texture types but no 1D, which the first row relies on. Shape and format
    // features are left out too, so rows add just the ones they need.
    const std::vector<u32> base = {EVDF_TEXTURE_2D, EVDF_TEXTURE_3D, EVDF_TEXTURE_CUBE_MAP, EVDF_TEXTURE_RECTANGLE};
    // Takes its list by value and appends the base features to that copy, leaving base unchanged
    // for the next row. The order does not matter, since each entry is simply switched on.
    auto with = [&base](std::vector<u32> more) {
        more.insert(more.end(), base.begin(), base.end());
        return more;
    };
    // The 6x8 DXT row needs both NSQUARE and NPOT to reach the block check, where 6 is not a
    // multiple of 4. The 100x100 cube map passes as square but fails because 100 lies between 64
    // and 128. The 100x60 rectangle is accepted without NPOT, while a 64x32 cube map is refused
    // even with NSQUARE.
    const Case cases[] = {
        {"1D without the feature", checkedDesc(ETT_1D, 4, 1), base, "adding texture t: 1D type not supported"},
        {"zero height", checkedDesc(ETT_2D, 4, 0), base,
         "adding texture t: null dimension not supported (provided: 4x0x1)"},
        {"3D 64x64x32 without texture_nsquare", checkedDesc(ETT_3D, 64, 64, 32), base,
         "adding texture t: non square dimension for 3D type not supported (provided: 64x64x32)"},
        {"3D 64x64x32 with texture_nsquare", checkedDesc(ETT_3D, 64, 64, 32), with({EVDF_TEXTURE_NSQUARE}), nullptr},
        {"cube map never non-square", checkedDesc(ETT_CUBE_MAP, 64, 32), with({EVDF_TEXTURE_NSQUARE}),
         "adding texture t: non square dimension for Cube Map type not supported (provided: 64x32x1)"},
        {"rectangle 100x60 without texture_npot", checkedDesc(ETT_RECTANGLE, 100, 60), with({EVDF_TEXTURE_NSQUARE}),
         nullptr},
        {"cube map 100x100 without texture_npot", checkedDesc(ETT_CUBE_MAP, 100, 100), base,
         "adding texture t: non power-of-two dimension not supported (provided: 100x100x1)"},
        {"DXT 6 wide", checkedDesc(ETT_2D, 6, 8, 1, EPF_COMPRESSED_RGB_S3TC_DXT1),
         with({EVDF_TEXTURE_NSQUARE, EVDF_TEXTURE_NPOT}),
         "adding texture t: texture size is not a multiple of its pixel format's (COMPRESSED_RGB_S3TC_DXT1) block size "
         "(4x4x1)"},
        {"3D depth texture", checkedDesc(ETT_3D, 16, 16, 16, EPF_DEPTH16), with({EVDF_DEPTH_TEXTURE}),
         "adding texture t: pixel format DEPTH16 is not supported"},
        {"depth cube map without its feature", checkedDesc(ETT_CUBE_MAP, 16, 16, 1, EPF_DEPTH16),
         with({EVDF_DEPTH_TEXTURE}), "adding texture t: pixel format DEPTH16 is not supported"},
        {"float without float_texture", checkedDesc(ETT_2D, 16, 16, 1, EPF_RGBA32F), base,
         "adding texture t: pixel format RGBA32F is not supported"},
        {"float with float_texture", checkedDesc(ETT_2D, 16, 16, 1, EPF_RGBA32F), with({EVDF_FLOAT_TEXTURE}), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh driver for each row keeps features from leaking into the next one.
        boost::intrusive_ptr<CheckingDriver> driver(new CheckingDriver);
        for (u32 feature : c.features) {
            driver->setFeature(feature, true);
        }
        tesseltest::RecordingLogger log;
        const bool valid = driver->validateTextureDescription("t", c.desc);
        EXPECT_EQ(valid, c.message == nullptr);
        if (c.message) {
            // Fatal on purpose: messages[0] must not be read from an empty log. A failure here
            // ends the whole test, so later rows do not run.
            ASSERT_EQ(log.messages.size(), 1u);
            EXPECT_EQ(log.messages[0].text, c.message);
            EXPECT_EQ(log.messages[0].level, ELL_ERROR);
        } else {
            EXPECT_TRUE(log.messages.empty());
        }
    }
}

// With just the 2D feature on, sizes must be square powers of two. The test shows that a refusal
// happens before the driver's own create or reset is reached.
TEST(TextureCreationChecks, CheckedCreateAndResetCreateNothingForARefusedDescription)
{
    boost::intrusive_ptr<CheckingDriver> driver(new CheckingDriver);
    driver->setFeature(EVDF_TEXTURE_2D, true);
    tesseltest::RecordingLogger log;
    EXPECT_EQ(driver->createTextureChecked("odd", checkedDesc(ETT_2D, 3, 4)), nullptr);
    // A count of 0 shows that 3x4 was turned away before any texture object was made.
    EXPECT_EQ(driver->created, 0);

    boost::intrusive_ptr<ITexture> texture = driver->createTextureChecked("even", checkedDesc(ETT_2D, 4, 4));
    ASSERT_TRUE(texture);
    // The 4x6 request must leave the texture at 4x4. The driver's resetTexture would have applied
    // the new size, so an unchanged height shows it was not called.
    EXPECT_FALSE(driver->resetTextureChecked(texture.get(), checkedDesc(ETT_2D, 4, 6)));
    EXPECT_EQ(texture->getSize().Height, 4);
    EXPECT_TRUE(driver->resetTextureChecked(texture.get(), checkedDesc(ETT_2D, 8, 8)));
    EXPECT_EQ(texture->getSize().Height, 8);
}

// A sample query can be replaced by another sample type the driver has, and the caller finds out
// from the type of the returned query and from one log message naming the asked type first and the
// substitute second.
TEST(TextureCreationChecks, QueriesFallBackToATypeTheDriverHas)
{
    struct Case {
        u32 asked;
        std::vector<u32> features;
        // Signed so that -1 can mark a row without a query; the types themselves are unsigned.
        s32 made;  // -1: none
        const char* message;
    };
    // EVDF_QUERY is the gate for all of them: without it the message speaks of hardware queries in
    // general. With it, SAMPLE_COUNT provides Samples Passed and PREDICATE provides Any Samples
    // Passed, so a conservative request ends at whichever of the two is present. Elapsed time
    // needs no further feature, and the bare value 6 yields no query and no message.
    const Case cases[] = {
        {EQT_SAMPLES_PASSED, {}, -1, "Hardware Queries not supported"},
        {EQT_SAMPLES_PASSED, {EVDF_QUERY, EVDF_QUERY_SAMPLE_COUNT}, EQT_SAMPLES_PASSED, nullptr},
        {EQT_SAMPLES_PASSED,
         {EVDF_QUERY, EVDF_QUERY_PREDICATE},
         EQT_ANY_SAMPLES_PASSED,
         "Query of type \"Samples Passed\" not supported; falling back to \"Any Samples Passed\""},
        {EQT_ANY_SAMPLES_PASSED,
         {EVDF_QUERY, EVDF_QUERY_SAMPLE_COUNT},
         EQT_SAMPLES_PASSED,
         "Query of type \"Any Samples Passed\" not supported; falling back to \"Samples Passed\""},
        {EQT_ANY_SAMPLES_PASSED_CONSERVATIVE,
         {EVDF_QUERY, EVDF_QUERY_PREDICATE},
         EQT_ANY_SAMPLES_PASSED,
         "Query of type \"Any Samples Passed Conservative\" not supported; falling back to \"Any Samples Passed\""},
        {EQT_ANY_SAMPLES_PASSED_CONSERVATIVE,
         {EVDF_QUERY, EVDF_QUERY_SAMPLE_COUNT},
         EQT_SAMPLES_PASSED,
         "Query of type \"Any Samples Passed Conservative\" not supported; falling back to \"Samples Passed\""},
        // Neither sample query: no fallback can be made.
        {EQT_SAMPLES_PASSED, {EVDF_QUERY}, -1, "Query of type \"Samples Passed\" not supported"},
        {EQT_ELAPSED_SERVER_TIME, {EVDF_QUERY}, EQT_ELAPSED_SERVER_TIME, nullptr},
        {6, {EVDF_QUERY}, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        boost::intrusive_ptr<CheckingDriver> driver(new CheckingDriver);
        for (u32 feature : c.features) {
            driver->setFeature(feature, true);
        }
        tesseltest::RecordingLogger log;
        boost::intrusive_ptr<IQuery> query = driver->createQueryChecked(c.asked);
        if (c.made < 0) {
            EXPECT_EQ(query, nullptr);
        } else {
            ASSERT_TRUE(query);
            // After a fallback the query reports the substituted type, so callers must read the
            // result by this type and not by the one they asked for. The cast is valid because
            // negative values took the other branch.
            EXPECT_EQ(query->getType(), static_cast<u32>(c.made));
        }
        if (c.message) {
            ASSERT_EQ(log.messages.size(), 1u);
            EXPECT_EQ(log.messages[0].text, c.message);
        } else {
            EXPECT_TRUE(log.messages.empty());
        }
    }
}

// Three binds lead to one commit: the first runs without the feature, the second with it, and the
// third opts out through its flags.
TEST(TextureCreationChecks, ABindCommitsTheTextureWhenTheDriverForcesIt)
{
    boost::intrusive_ptr<CheckingDriver> driver(new CheckingDriver);
    // Constructed directly instead of through the driver, so that the bindImpl override above is
    // the one that runs. The driver is declared first and its local reference is thus released
    // after the texture's.
    boost::intrusive_ptr<ITexture> texture(new BindingTexture("t", driver.get(), checkedDesc(ETT_2D, 4, 4)));
    texture->bind(0, 0);
    EXPECT_TRUE(driver->commits.empty());

    driver->setFeature(EVDF_FORCE_COMMIT_TEXTURE, true);
    // The first bind cleared the upload flag, so the texture is dirtied again to give this bind
    // something to commit.
    texture->markAllDirty(true);
    texture->bind(2, 0);
    texture->markAllDirty(true);
    // Flag 8 skips the commit.
    texture->bind(8, 0);
    ASSERT_EQ(driver->commits.size(), 1u);
    EXPECT_EQ(driver->commits[0], texture.get());
}

// The null driver answers each of these creation calls with null, so callers have to cope with a
// missing query, sync or render buffer.
TEST(TextureCreationChecks, TheNullDriverHasNoQueriesSyncsOrRenderBuffersAndResetsTexturesInPlace)
{
    boost::intrusive_ptr<IVideoDriver> driver = createNullDriver(nullptr);
    EXPECT_EQ(driver->createQuery(EQT_SAMPLES_PASSED), nullptr);
    EXPECT_EQ(driver->createSync(), nullptr);
    EXPECT_EQ(driver->createRenderBuffer(EPF_DEPTH16, core::dimension2di(4, 4), 0), nullptr);
    // Since no query can be made here, null is what a caller would pass on; these calls just have
    // to return.
    driver->beginQuery(nullptr);
    driver->endQuery(nullptr);
    driver->insertFence(nullptr);

    boost::intrusive_ptr<ITexture> texture = driver->createTexture("t", checkedDesc(ETT_2D, 4, 4));
    // The size goes from 4x4 to 8x2 in the same object, and the name given at creation survives
    // the reset.
    EXPECT_TRUE(driver->resetTexture(texture.get(), checkedDesc(ETT_2D, 8, 2)));
    EXPECT_EQ(texture->getSize(), core::dimension2di(8, 2));
    EXPECT_STREQ(texture->getName(), "t");
}

// Dumps the same driver twice, once through IVideoDriver and once through its base interface.
// Equal attribute counts show that the call through the base pointer writes as many entries as the
// direct one.
TEST(TextureCreationChecks, TheDriverDumpsItsStateThroughTheAttributeExchangingSlot)
{
    boost::intrusive_ptr<IVideoDriver> driver = createNullDriver(nullptr);
    // Holds no reference; the driver pointer above keeps the object alive.
    const io::IAttributeExchangingObject* exchanging = driver.get();
    boost::intrusive_ptr<io::CAttributes> direct(new io::CAttributes(driver.get()));
    boost::intrusive_ptr<io::CAttributes> throughSlot(new io::CAttributes(driver.get()));
    driver->serializeAttributes(direct.get());
    exchanging->serializeAttributes(throughSlot.get());
    EXPECT_STREQ(throughSlot->getEnum("Material Technique Map"), "(none)");
    EXPECT_EQ(throughSlot->getAttributeCount(), direct->getAttributeCount());
}
