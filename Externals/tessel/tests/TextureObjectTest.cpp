/*
 * Checks the texture object on its own: which levels, filters and wraps a description turns into,
 * how client memory is laid out and locked, and what a reset, an attribute dump and the last
 * release do. The fixture creates textures through a test driver whose feature switches decide
 * what is granted. A refusal shows in the texture's state and often in the recorded log, so
 * several tests compare the two. A feature has to be set before the call that depends on it, and
 * the log is cleared where earlier refusals would spoil a count.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "RecordingLogger.h"
#include "TestTextureDriver.h"
#include "tessel/io/CAttributes.h"
#include "tessel/video/E_VIDEO_DRIVER_FEATURE.h"
#include "tessel/video/ITexture.h"

using namespace tessel;
using namespace tessel::video;
using tesseltest::RecordingLogger;
using tesseltest::TestTextureDriver;

namespace {

// Leaves the pixel format at the default of STextureDesc. The byte sizes expected below rest on
// that default being A8R8G8B8 with four bytes per pixel, so a 4x2 texture takes 32 bytes.
STextureDesc describe(s32 width, s32 height, bool mipmaps = false, u32 type = ETT_2D)
{
    STextureDesc desc;
    desc.type = type;
    desc.width = width;
    desc.height = height;
    desc.hasMipmaps = mipmaps;
    return desc;
}

class TextureObjectTest : public ::testing::Test {
protected:
    // Asks the driver directly instead of driver->textures.addTexture, so the texture gets no id
    // from the manager; AttributeDump relies on that for its 0xFFFF. The fixed name t is part of
    // the messages the tests look for.
    boost::intrusive_ptr<ITexture> make(const STextureDesc& desc) { return driver->createTexture("t", desc); }

    // Compares the whole text, so a message that differs in one letter counts as absent.
    size_t countMessages(const std::string& text) const
    {
        return static_cast<size_t>(std::count_if(log.messages.begin(), log.messages.end(),
                                                 [&](const RecordingLogger::Message& m) { return m.text == text; }));
    }

    // Declared before the driver, so it is built first and destroyed last and still exists while
    // the driver goes down.
    RecordingLogger log;
    boost::intrusive_ptr<TestTextureDriver> driver{new TestTextureDriver};
};

}  // namespace

TEST_F(TextureObjectTest, NonPowerOfTwoMipmapsNeedTheDriverFeature)
{
    const std::string message =
        "initializing texture t: disabling mipmaps because driver does not support NPOT mipmaps";
    // The request does not fail without the feature: the texture is made with one level and a
    // filter that needs no mipmaps, and the loss is only logged.
    boost::intrusive_ptr<ITexture> without = make(describe(300, 200, true));
    EXPECT_EQ(without->getLevelCount(), 1);
    EXPECT_EQ(without->getMinFilter(), ETF_LINEAR);
    EXPECT_EQ(countMessages(message), 1u);
    EXPECT_EQ(log.messages.front().level, ELL_ERROR);

    driver->setFeature(EVDF_TEXTURE_NPOT_MIPMAP, true);
    boost::intrusive_ptr<ITexture> with = make(describe(300, 200, true));
    // The larger side halves, rounding down, through 300, 150, 75, 37, 18, 9, 4, 2 and 1: nine
    // levels, so the largest LOD is 8.
    EXPECT_EQ(with->getLevelCount(), 9);
    EXPECT_EQ(with->getMaxLOD(), 8.0f);
    // Still one, because the second creation was granted its levels and added no refusal of its
    // own.
    EXPECT_EQ(countMessages(message), 1u);
}

TEST_F(TextureObjectTest, RepeatWrapsOnlyForPowerOfTwoSizes)
{
    struct Case {
        s32 width;
        s32 height;
        u32 type;
        bool repeatedNpot;
        E_TEXTURE_WRAP wrap;
        // Number of logged refusals expected: 3 when Repeat is asked for and refused on each of
        // the three axes, otherwise 0.
        size_t refusals;
    };
    const Case cases[] = {
        {256, 64, ETT_2D, false, ETW_REPEAT, 0},
        {300, 200, ETT_2D, false, ETW_CLAMP_TO_EDGE, 3},
        {300, 200, ETT_2D, true, ETW_REPEAT, 0},
        // Cube maps never ask for Repeat.
        {300, 300, ETT_CUBE_MAP, false, ETW_CLAMP_TO_EDGE, 0},
        {256, 256, ETT_CUBE_MAP, false, ETW_CLAMP_TO_EDGE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " type " << c.type);
        // The log lives as long as the fixture, so without this the three refusals of the second
        // case would be counted again in the later ones.
        log.messages.clear();
        // Has to come before make, since the wraps are chosen while the texture is created and are
        // read back without any setWrap call.
        driver->setFeature(EVDF_TEXTURE_REPEATED_NPOT, c.repeatedNpot);
        boost::intrusive_ptr<ITexture> texture = make(describe(c.width, c.height, false, c.type));
        for (u32 axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(texture->getWrap(axis), c.wrap);
        }
        EXPECT_EQ(countMessages("set wrap mode Repeat failed"), c.refusals);
        // The total equals the refusals, so creation must log nothing else either.
        EXPECT_EQ(log.messages.size(), c.refusals);
    }

    // Mirror needs its own feature even at power-of-two sizes.
    boost::intrusive_ptr<ITexture> square = make(describe(4, 4));
    square->setWrap(0, ETW_MIRROR);
    // A refused wrap leaves the old one in place, here the Repeat that a 4x4 texture starts with.
    EXPECT_EQ(square->getWrap(0), ETW_REPEAT);
    EXPECT_EQ(countMessages("set wrap mode Mirror failed"), 1u);
    driver->setFeature(EVDF_TEXTURE_MIRROR, true);
    square->setWrap(0, ETW_MIRROR);
    EXPECT_EQ(square->getWrap(0), ETW_MIRROR);
}

// setWrapAll skips textures already wrapped that way; a change of any axis,
// and a refusal, still go through setWrap.
TEST_F(TextureObjectTest, SetWrapAllChangesOnlyWhatDiffers)
{
    // With this feature off Repeat still works on the 4x4 texture, whose sides are powers of two,
    // but is refused on the 6x4 one used further down.
    driver->setFeature(EVDF_TEXTURE_REPEATED_NPOT, false);
    boost::intrusive_ptr<ITexture> texture = make(describe(4, 4));
    texture->setWrapAll(ETW_CLAMP_TO_EDGE);
    // Taken after the first change, so that the repeated call can be shown to mark nothing new as
    // dirty.
    const u16 dirty = texture->getDirtyFlags();
    texture->setWrapAll(ETW_CLAMP_TO_EDGE);
    EXPECT_EQ(texture->getDirtyFlags(), dirty);
    // Makes a single middle axis differ. A shortcut that looked at axis 0 alone would skip the
    // next call and leave axis 1 on Repeat.
    texture->setWrap(1, ETW_REPEAT);
    texture->setWrapAll(ETW_CLAMP_TO_EDGE);
    for (u32 axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(texture->getWrap(axis), ETW_CLAMP_TO_EDGE);
    }

    boost::intrusive_ptr<ITexture> wide = make(describe(6, 4));
    wide->setWrapAll(ETW_CLAMP_TO_EDGE);
    // Creating the 6x4 texture may already have logged refusals of Repeat; they must not enter the
    // count of six.
    log.messages.clear();
    wide->setWrapAll(ETW_REPEAT);
    wide->setWrapAll(ETW_REPEAT);
    // Two calls times three axes. A refused wrap is not stored, so the second call still finds a
    // difference and tries again instead of being skipped.
    EXPECT_EQ(countMessages("set wrap mode Repeat failed"), 6u);
    EXPECT_EQ(wide->getWrap(0), ETW_CLAMP_TO_EDGE);
}

// The levels of a 4x2 texture are 4x2, 2x1 and 1x1, at four bytes per pixel 32, 8 and 4 bytes,
// together 44. A side that reaches 1 stays there.
TEST_F(TextureObjectTest, LevelSizesAndPitches)
{
    boost::intrusive_ptr<ITexture> texture = make(describe(4, 2, true));
    ASSERT_EQ(texture->getLevelCount(), 3);
    EXPECT_EQ(texture->getLevelSize(0), 32u);
    EXPECT_EQ(texture->getLevelSize(1), 8u);
    EXPECT_EQ(texture->getLevelSize(2), 4u);
    // A level past the end has size 0, while its dimension, asked for level 5 below, is still 1x1.
    EXPECT_EQ(texture->getLevelSize(3), 0u);
    EXPECT_EQ(texture->getFaceSize(), 44u);
    EXPECT_EQ(texture->getDataSize(), 44u);
    EXPECT_EQ(texture->getPitch(), 16u);
    EXPECT_EQ(texture->getLevelPitch(1), 8u);
    EXPECT_EQ(texture->getSlicePitch(), 32u);
    EXPECT_EQ(texture->getLevelSlicePitch(1), 8u);
    EXPECT_EQ(texture->getLevelDimension(5), core::dimension2di(1, 1));
    // Nothing has been locked or set yet. The sizes above come from the description alone and do
    // not mean that memory is held.
    EXPECT_EQ(texture->getClientMemorySize(), 0u);
    EXPECT_EQ(texture->getStorageSize(true, false), 0u);
}

TEST_F(TextureObjectTest, CubeFacesStartOn128ByteBoundaries)
{
    boost::intrusive_ptr<ITexture> cube = make(describe(4, 4, false, ETT_CUBE_MAP));
    ASSERT_EQ(cube->getFaceCount(), 6u);
    EXPECT_EQ(cube->getFaceSize(), 64u);
    // A 4x4 face needs 64 bytes but the next one starts 128 bytes on. The last face is not padded,
    // so the total is 5 * 128 + 64 = 704 and not 768.
    EXPECT_EQ(cube->getDataSize(), 128u * 5 + 64u);
    // The arguments after the first are face and level. The lock is what brings the client memory
    // into being, so it has to precede the getData calls.
    u8* first = static_cast<u8*>(cube->lock(0, 0, 0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cube->getClientData(), first);
    cube->unlock();
    for (u8 face = 1; face < 6; ++face) {
        EXPECT_EQ(cube->getData(face, 0), first + face * 128);
    }
    // Only face 0 was locked, yet the last face counts as dirty too, since the memory of the whole
    // cube is new.
    EXPECT_TRUE(cube->isFaceLevelDirty(5, 0));
}

TEST_F(TextureObjectTest, FacesAndLevelsOutOfRangeGiveNull)
{
    boost::intrusive_ptr<ITexture> texture = make(describe(4, 2, true));
    // Gets client memory first, so that the nulls below can only come from the indexes and not
    // from missing data.
    ASSERT_NE(texture->lock(0, 0, 1), nullptr);
    texture->unlock();
    EXPECT_EQ(texture->getData(0, 3), nullptr);
    EXPECT_EQ(texture->getData(1, 0), nullptr);
    EXPECT_EQ(texture->getData(0, 255), nullptr);
    EXPECT_EQ(texture->getLevelData(3), nullptr);
    EXPECT_EQ(texture->lock(0, 0, 3), nullptr);
    EXPECT_EQ(texture->lock(0, 7, 0), nullptr);
    // A refused lock does not count, so the caller must not pair it with an unlock.
    EXPECT_EQ(texture->getLockDepth(), 0u);
    // Level 1 follows level 0 directly, after its 4 * 2 * 4 = 32 bytes.
    EXPECT_EQ(texture->getLevelData(1), static_cast<u8*>(texture->getClientData()) + 32);
}

TEST_F(TextureObjectTest, LocksNestOnOneFaceAndLevelUpTo31Deep)
{
    boost::intrusive_ptr<ITexture> texture = make(describe(4, 2, true));
    void* level1 = texture->lock(2, 0, 1);
    ASSERT_NE(level1, nullptr);
    // Locking one level gives memory for the full chain of 32 + 8 + 4 bytes.
    EXPECT_EQ(texture->getDataSize(), 44u);
    EXPECT_TRUE(texture->isFaceLevelDirty(0, 1));
    // The flag tells of a lock on level 0 only; a lock on another level leaves it clear.
    EXPECT_EQ(texture->getFlags() & ITexture::EF_LOCKED_LEVEL0, 0);
    // Another level while locked is refused and leaves the lock as it was.
    EXPECT_EQ(texture->lock(2, 0, 0), nullptr);
    // Starts at 2 because the first lock above already counts as depth 1. Nested locks return the
    // same pointer.
    for (u32 depth = 2; depth <= ITexture::MAX_LOCK_DEPTH; ++depth) {
        ASSERT_EQ(texture->lock(2, 0, 1), level1);
    }
    EXPECT_EQ(texture->getLockDepth(), 31u);
    // The 32nd lock is refused and the depth stays at 31, so 31 unlocks are still enough.
    EXPECT_EQ(texture->lock(2, 0, 1), nullptr);
    EXPECT_EQ(texture->getLockDepth(), 31u);
    // Runs 30 times, from 31 down to 2, and leaves one lock open.
    for (u32 depth = 31; depth > 1; --depth) {
        texture->unlock();
    }
    EXPECT_EQ(texture->getLockDepth(), 1u);
    texture->unlock();
    EXPECT_EQ(texture->getLockDepth(), 0u);
    // Unlocked, another level may be locked again.
    EXPECT_NE(texture->lock(0, 0, 0), nullptr);
    EXPECT_NE(texture->getFlags() & ITexture::EF_LOCKED_LEVEL0, 0);
    texture->unlock();
    EXPECT_EQ(texture->getFlags() & ITexture::EF_LOCKED_LEVEL0, 0);
}

// Data for level 0 alone can serve a mipmapped texture only if the other levels can be generated.
// When they cannot, setData drops the levels instead of leaving them without content.
TEST_F(TextureObjectTest, LevelZeroOnlyDataWithoutMipmapGenerationDropsTheLevels)
{
    struct Case {
        u32 format;
        bool generate;
        const char* message;
    };
    // The strings are compared in full and have to match the logged text letter for letter. The
    // second case shows that the feature does not help a compressed format.
    const Case cases[] = {
        {EPF_A8R8G8B8, false,
         "texture t: disablin mipmaps for texture with level 0 only data because mipmap generation is not supported"},
        {EPF_COMPRESSED_RGB_S3TC_DXT1, true,
         "texture t: disablin mipmaps for texture with level 0 only data because compressed pixel format mipmap "
         "generation is not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        driver->setFeature(EVDF_GENERATE_MIPMAPS, c.generate);
        STextureDesc desc = describe(4, 4, true);
        desc.pixelFormat = c.format;
        boost::intrusive_ptr<ITexture> texture = make(desc);
        texture->setData(new u8[texture->getLevelSize(0)](), true, true);
        EXPECT_EQ(countMessages(c.message), 1u);
        EXPECT_EQ(texture->getLevelCount(), 1);
        // Here the filter falls back to Nearest, unlike the Linear that a texture gets when its
        // levels are refused at creation.
        EXPECT_EQ(texture->getMinFilter(), ETF_NEAREST);
        // With a single level left the data is complete, so the mark for partial data has to be
        // gone.
        EXPECT_EQ(texture->getFlags() & ITexture::EF_LEVEL0_ONLY, 0);
        EXPECT_EQ(texture->getDataSize(), texture->getLevelSize(0));
        EXPECT_TRUE(texture->isFaceLevelDirty(0, 0));
    }
    driver->setFeature(EVDF_GENERATE_MIPMAPS, true);
    boost::intrusive_ptr<ITexture> generated = make(describe(4, 4, true));
    generated->setData(new u8[64](), true, true);
    EXPECT_EQ(generated->getLevelCount(), 3);
    // Only the 4 * 4 * 4 bytes of level 0 are held, not the 84 of the whole chain, so a request
    // for level 2 gives the start of the same memory.
    EXPECT_EQ(generated->getFaceSize(), 64u);
    EXPECT_EQ(generated->getData(0, 2), generated->getClientData());
}

TEST_F(TextureObjectTest, ResetKeepsNameIdAndSamplingState)
{
    // Added through the manager, since the test needs a real id to see it survive the reset.
    boost::intrusive_ptr<ITexture> texture = driver->textures.addTexture("wood", describe(4, 4, true));
    const u16 id = texture->getId();
    ASSERT_NE(id, ITexture::INVALID_ID);
    texture->setMinFilter(ETF_NEAREST_MIPMAP_LINEAR);
    texture->setMagFilter(ETF_NEAREST);
    texture->setWrap(1, ETW_CLAMP);
    texture->setLODBias(0.5f);
    texture->setMaxLOD(1.0f);
    // Creates client memory, so that the null after the reset shows it was dropped.
    texture->lock(0, 0, 0);
    texture->unlock();

    texture->reset(describe(8, 16, true), EPF_A8R8G8B8, ETL_LINEAR);
    EXPECT_STREQ(texture->getName(), "wood");
    EXPECT_EQ(texture->getId(), id);
    EXPECT_EQ(texture->getSize(), core::dimension2di(8, 16));
    // The longer side of 8x16 gives 16, 8, 4, 2 and 1, five levels. The LOD limit of 1 set earlier
    // is kept and not raised to fit them.
    EXPECT_EQ(texture->getLevelCount(), 5);
    EXPECT_EQ(texture->getClientData(), nullptr);
    EXPECT_EQ(texture->getMinFilter(), ETF_NEAREST_MIPMAP_LINEAR);
    EXPECT_EQ(texture->getMagFilter(), ETF_NEAREST);
    EXPECT_EQ(texture->getWrap(0), ETW_REPEAT);
    EXPECT_EQ(texture->getWrap(1), ETW_CLAMP);
    EXPECT_EQ(texture->getLODBias(), 0.5f);
    EXPECT_EQ(texture->getMaxLOD(), 1.0f);

    // A mipmap filter does not survive into a texture with one level.
    texture->reset(describe(8, 16, false), EPF_A8R8G8B8, ETL_LINEAR);
    // Only the mipmap part of the filter is given up; the magnification filter has none and stays
    // Nearest.
    EXPECT_EQ(texture->getMinFilter(), ETF_LINEAR);
    EXPECT_EQ(texture->getMagFilter(), ETF_NEAREST);
}

TEST_F(TextureObjectTest, AttributeDump)
{
    boost::intrusive_ptr<ITexture> texture = make(describe(4, 2));
    // Axis 2 is the one dumped as Wrap R; axes 0 and 1 are S and T.
    texture->setWrap(2, ETW_CLAMP_TO_BORDER);
    boost::intrusive_ptr<io::CAttributes> out(new io::CAttributes(driver.get()));
    texture->serializeAttributes(out.get());
    EXPECT_EQ(out->getString("Name"), "t");
    EXPECT_EQ(out->getInt("Id"), 0xFFFF);
    EXPECT_STREQ(out->getEnum("Type"), "2D");
    EXPECT_STREQ(out->getEnum("Layout"), "Linear");
    EXPECT_STREQ(out->getEnum("Usage"), "Static");
    EXPECT_STREQ(out->getEnum("Pixel Format"), "A8R8G8B8");
    EXPECT_EQ(out->getInt("Size"), 32);
    EXPECT_EQ(out->getInt("Pitch"), 16);
    EXPECT_EQ(out->getInt("Slice Pitch"), 32);
    EXPECT_EQ(out->getInt("Mipmap Count"), 1);
    EXPECT_FALSE(out->getBool("Has Only Client Level 0"));
    EXPECT_EQ(out->getString("Bind Status"), "not bound");
    // Counts the top level only; the sampling values sit in a group of their own.
    EXPECT_EQ(out->getAttributeCount(), 16);

    // Until endGroup the count, the indexes and the lookups by name refer to this group.
    out->beginGroup("Sampling State");
    const std::vector<std::string> sampling = {
        "Min Filter",   "Max Filter", "Wrap S",   "Wrap T",  "Wrap R", "Compare R To Texture",
        "Compare Mode", "Anisotropy", "LOD Bias", "Min LOD", "Max LOD"};
    ASSERT_EQ(out->getAttributeCount(), static_cast<s32>(sampling.size()));
    for (s32 i = 0; i < out->getAttributeCount(); ++i) {
        EXPECT_EQ(out->getAttributeName(i), sampling[static_cast<size_t>(i)]);
    }
    EXPECT_STREQ(out->getEnum("Min Filter"), "Linear");
    EXPECT_STREQ(out->getEnum("Wrap S"), "Repeat");
    EXPECT_STREQ(out->getEnum("Wrap R"), "Clamp to Border");
    EXPECT_STREQ(out->getEnum("Compare Mode"), "Never");
    EXPECT_EQ(out->getFloat("Anisotropy"), 1.0f);
    out->endGroup();
}

TEST_F(TextureObjectTest, ReturnToManagerKeepsAlphaAndProxyAliveThroughTheHandBack)
{
    boost::intrusive_ptr<ITexture> texture = driver->textures.addTexture("main", describe(4, 4));
    {
        boost::intrusive_ptr<ITexture> alpha = driver->createTexture("alpha", describe(4, 4));
        boost::intrusive_ptr<ITexture> proxy = driver->createTexture("proxy", describe(2, 2));
        ASSERT_TRUE(texture->setAlphaTexture(alpha, 0));
        // From the end of this block the texture holds the only references to its alpha texture
        // and proxy.
        texture->setProxy(proxy);
    }
    EXPECT_EQ(texture->getAlphaChannel(), 0u);
    EXPECT_FALSE(texture->setAlphaTexture(driver->createTexture("cube", describe(4, 4, false, ETT_CUBE_MAP)), 0));
    // Channel 4 is refused even with no texture given, so the index is checked in that case too.
    EXPECT_FALSE(texture->setAlphaTexture(nullptr, 4));
    EXPECT_EQ(texture->getReferenceCount(), 2);

    // Count 2 with the manager's entry: the release hands the texture back,
    // and with the last holder gone it takes its alpha texture and proxy.
    texture = nullptr;
    // Names of destroyed textures. The search ignores their order, which is not part of the rule.
    const std::vector<std::string>& gone = driver->destroyed();
    for (const char* name : {"main", "alpha", "proxy"}) {
        EXPECT_TRUE(std::find(gone.begin(), gone.end(), name) != gone.end()) << name;
    }
}
