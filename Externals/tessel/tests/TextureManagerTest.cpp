/*
 * Checks how the texture manager registers, names, shares and releases textures, using a test
 * driver that counts created textures and records destroyed ones. The registry holds one reference
 * to each registered texture, so a count of 2 means one user; when that user lets go, the texture
 * is unregistered and destroyed. Most expectations on counts and ids follow from this rule.
 * Textures made directly by the driver bypass the registry and serve as the contrast. The last
 * tests look at the texture itself: dirty flags, client data, filters, wrap modes and mipmap
 * levels.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "RecordingLogger.h"
#include "TestTextureDriver.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/video/ILookupTableGenerator.h"
#include "tessel/video/ITexture.h"

using namespace tessel;
using namespace tessel::video;
using tesseltest::TestTextureDriver;

namespace {

// Stands both for a texture that has no registration and for a name that the manager does not
// know.
constexpr u16 NO_TEXTURE_ID = ITexture::INVALID_ID;

// The manager under test is a member of the driver, so each test keeps the returned pointer for as
// long as it uses driver->textures.
boost::intrusive_ptr<TestTextureDriver> makeDriver()
{
    return boost::intrusive_ptr<TestTextureDriver>(new TestTextureDriver);
}

// Sets the size alone; type, pixel format and mipmaps keep the defaults of STextureDesc.
STextureDesc desc2d(s32 width = 4, s32 height = 4)
{
    STextureDesc desc;
    desc.width = width;
    desc.height = height;
    return desc;
}

// A generator that writes each sample's index and counts how often it was asked, so a test can
// tell a shared table from a newly filled one.
class Ramp : public ILookupTableGenerator {
public:
    explicit Ramp(const char* key) : m_key(key) {}
    void fill(f32* values, u32 count) const override
    {
        ++fills;
        for (u32 i = 0; i < count; ++i) {
            values[i] = static_cast<f32>(i);
        }
    }
    const std::string& getKey() const override { return m_key; }
    // Mutable because fill is const in the interface but still has to count.
    mutable int fills = 0;

private:
    std::string m_key;
};

}  // namespace

TEST(TextureManager, ReleasingTheLastUserUnregistersAndDestroysTheTexture)
{
    auto driver = makeDriver();
    CTextureManager& manager = driver->textures;
    boost::intrusive_ptr<ITexture> texture = manager.addTexture("wood", desc2d());
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->getId(), 0);
    // One reference belongs to the registry and one to this pointer.
    EXPECT_EQ(texture->getReferenceCount(), 2);
    EXPECT_STREQ(manager.getTextureName(0), "wood");
    EXPECT_EQ(manager.getId("wood"), 0);

    // The count drops to the registry's own reference, which must not keep the texture alive. The
    // name, the id and the entry go with it.
    texture.reset();
    EXPECT_EQ(driver->destroyed(), std::vector<std::string>{"wood"});
    EXPECT_EQ(manager.getId("wood"), NO_TEXTURE_ID);
    EXPECT_EQ(manager.getTextureName(0), nullptr);
    EXPECT_EQ(manager.getEntryCount(), 0u);
}

TEST(TextureManager, ATextureStaysRegisteredWhileAnotherUserHoldsIt)
{
    auto driver = makeDriver();
    boost::intrusive_ptr<ITexture> first = driver->textures.addTexture("stone", desc2d());
    boost::intrusive_ptr<ITexture> second = driver->textures.findTexture("stone");
    EXPECT_EQ(first, second);
    // Registry, first and second: finding a texture by name adds a holder like any other.
    EXPECT_EQ(first->getReferenceCount(), 3);

    // The count goes from 3 to 2, so one user is left and the registration has to stay.
    first.reset();
    EXPECT_TRUE(driver->destroyed().empty());
    EXPECT_EQ(driver->textures.getId("stone"), 0);
    EXPECT_EQ(second->getReferenceCount(), 2);

    second.reset();
    EXPECT_EQ(driver->destroyed().size(), 1u);
    EXPECT_EQ(driver->textures.getId("stone"), NO_TEXTURE_ID);
}

TEST(TextureManager, AnUnregisteredTextureHeldTwiceIsOnlyDecremented)
{
    auto driver = makeDriver();
    // Made by the driver and not by the manager. Both references now belong to users, although a
    // registered texture with the same count of 2 would have just one user. A release that looked
    // at the count without asking for registration would destroy this texture while second still
    // points to it.
    boost::intrusive_ptr<ITexture> first = driver->createTexture("loose", desc2d());
    boost::intrusive_ptr<ITexture> second = first;
    EXPECT_EQ(first->getId(), NO_TEXTURE_ID);
    first.reset();
    EXPECT_EQ(second->getReferenceCount(), 1);
    EXPECT_TRUE(driver->destroyed().empty());
    second.reset();
    EXPECT_EQ(driver->destroyed().size(), 1u);
}

TEST(TextureManager, IdsFreedByReleasesAreReusedLowestFirst)
{
    auto driver = makeDriver();
    CTextureManager& manager = driver->textures;
    auto a = manager.addTexture("a", desc2d());
    auto b = manager.addTexture("b", desc2d());
    auto c = manager.addTexture("c", desc2d());
    EXPECT_EQ(c->getId(), 2);
    // Frees id 1 between two ids in use. The next texture must fill that gap, and the one after it
    // gets 3, since 0 to 2 are taken again.
    b.reset();
    auto d = manager.addTexture("d", desc2d());
    EXPECT_EQ(d->getId(), 1);
    auto e = manager.addTexture("e", desc2d());
    EXPECT_EQ(e->getId(), 3);
    EXPECT_EQ(manager.getTextureByIndex(1), d);
    // An index past the last entry gives null.
    EXPECT_EQ(manager.getTextureByIndex(9), nullptr);
}

TEST(TextureManager, RemoveTextureNeedsTheRegistryToBeTheOnlyHolderUnlessForced)
{
    auto driver = makeDriver();
    CTextureManager& manager = driver->textures;
    boost::intrusive_ptr<ITexture> texture = manager.addTexture("grass", desc2d());
    // The pointer above is a second holder, so the unforced call is refused.
    EXPECT_FALSE(manager.removeTexture(0, false));
    // Forcing overrides the holder check, but id 5 has no entry to remove.
    EXPECT_FALSE(manager.removeTexture(5, true));

    EXPECT_TRUE(manager.removeTexture(0, true));
    // The id may now go to another texture: the removed one no longer claims it.
    EXPECT_EQ(texture->getId(), NO_TEXTURE_ID);
    EXPECT_EQ(texture->getReferenceCount(), 1);
    // Takes over id 0 while the removed texture is still alive, which sets up the check below.
    boost::intrusive_ptr<ITexture> other = manager.addTexture("sand", desc2d());
    EXPECT_EQ(other->getId(), 0);

    // Dropping the copy takes the removed texture from 2 references to 1, the same step that
    // unregisters a registered texture. Had it kept its old id, this would release slot 0, which
    // now belongs to "sand".
    boost::intrusive_ptr<ITexture> copy = texture;
    copy.reset();
    texture.reset();
    EXPECT_EQ(driver->destroyed(), std::vector<std::string>{"grass"});
    EXPECT_EQ(manager.getTextureByIndex(0), other);
}

TEST(TextureManager, ReleaseIfUnusedAnswersWhetherTheRegistrationWent)
{
    auto driver = makeDriver();
    CTextureManager& manager = driver->textures;
    EXPECT_FALSE(manager.releaseIfUnused(nullptr));
    boost::intrusive_ptr<ITexture> loose = driver->createTexture("loose", desc2d());
    // The count is 1, but there is no registration that could go.
    EXPECT_FALSE(manager.releaseIfUnused(loose.get()));

    boost::intrusive_ptr<ITexture> texture = manager.addTexture("t", desc2d());
    boost::intrusive_ptr<ITexture> extra = texture;
    // Registry, texture and extra make 3, so the texture still counts as used.
    EXPECT_FALSE(manager.releaseIfUnused(texture.get()));
    extra.reset();
    // Now 2: the registry and the caller's own pointer. The registration goes while the caller's
    // reference stays valid, which leaves a count of 1.
    EXPECT_TRUE(manager.releaseIfUnused(texture.get()));
    EXPECT_EQ(texture->getId(), NO_TEXTURE_ID);
    EXPECT_EQ(texture->getReferenceCount(), 1);
}

TEST(TextureManager, AnUnknownNameWithoutFileSystemIsNotFound)
{
    auto driver = makeDriver();
    tesseltest::RecordingLogger log;
    // No file system has been set, so the lookup ends with one error and a null result instead of
    // a crash.
    EXPECT_EQ(driver->textures.getTexture("missing.png"), nullptr);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0],
              (tesseltest::RecordingLogger::Message{"Could not find texture file", "missing.png", ELL_ERROR}));
}

TEST(TextureManager, AnUnknownNameIsOpenedThroughTheFileSystem)
{
    tesseltest::FileTestFolder folder;
    folder.write("present.png", "not decoded yet");
    boost::intrusive_ptr<io::CFileSystem> fileSystem(new io::CFileSystem(&folder.fs()));
    auto driver = makeDriver();
    driver->textures.setFileSystem(fileSystem.get());

    tesseltest::RecordingLogger log;
    EXPECT_EQ(driver->textures.getTexture("absent.png"), nullptr);
    ASSERT_FALSE(log.messages.empty());
    // Looks at the last message only, since opening the file may log something of its own first.
    EXPECT_EQ(log.messages.back(),
              (tesseltest::RecordingLogger::Message{"Could not find texture file", "absent.png", ELL_ERROR}));

    // The file opens, but there is no image loader to read it: nothing is
    // registered and the caller gets null.
    log.messages.clear();
    EXPECT_EQ(driver->textures.getTexture("present.png"), nullptr);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].text, "No image loader can read texture file");
    EXPECT_EQ(log.messages[0].level, ELL_ERROR);
    EXPECT_EQ(driver->textures.getEntryCount(), 0u);
    // The failure comes before the driver is asked for a texture, so there is nothing to clean up.
    EXPECT_EQ(driver->created, 0);
}

TEST(TextureManager, GetTextureFindsTheRegisteredNameBeforeTheFile)
{
    auto driver = makeDriver();
    boost::intrusive_ptr<ITexture> texture = driver->textures.addTexture("road", desc2d());
    tesseltest::RecordingLogger log;
    // The second argument is the name to look up. It is registered, so the path, which leads to no
    // file, is never tried and no error is logged.
    EXPECT_EQ(driver->textures.getTexture("elsewhere/road.png", "road"), texture);
    // Without a separate name, the path itself is looked up as the name.
    EXPECT_EQ(driver->textures.getTexture("road"), texture);
    EXPECT_TRUE(log.messages.empty());
}

TEST(TextureManager, AddingAnExistingNameReusesItOrMakesAUniqueOne)
{
    auto driver = makeDriver();
    CTextureManager& manager = driver->textures;
    // Keeps all textures alive. A dropped one would be unregistered at once and free its name, and
    // the sequence of unique names would never get past the first.
    std::vector<boost::intrusive_ptr<ITexture>> held;
    held.push_back(manager.addTexture("t", desc2d()));
    {
        tesseltest::RecordingLogger log;
        // With true as the last argument, the existing texture is returned and the clash is
        // logged.
        EXPECT_EQ(manager.addTexture("t", desc2d(), true), held[0]);
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_EQ(log.messages[0].text, "adding texture t: name exists already");
    }
    std::vector<std::string> names;
    // 53 names, one past the point where the two-letter suffixes run out.
    for (int i = 0; i < 26 + 27; ++i) {
        held.push_back(manager.addTexture("t", desc2d(), false));
        names.push_back(held.back()->getName());
    }
    // The sequence is fixed exactly: indices 0 to 25 add A to Z, 26 to 51 add AA to AZ, and index
    // 52 gives tBAA, not tBA.
    EXPECT_EQ(names[0], "tA");
    EXPECT_EQ(names[25], "tZ");
    EXPECT_EQ(names[26], "tAA");
    EXPECT_EQ(names[51], "tAZ");
    EXPECT_EQ(names[52], "tBAA");
    EXPECT_EQ(manager.getId("tBAA"), held.back()->getId());
}

TEST(TextureManager, LookupTablesAreSharedByKey)
{
    auto driver = makeDriver();
    CTextureManager& manager = driver->textures;
    boost::intrusive_ptr<Ramp> ramp(new Ramp("ramp"));
    boost::intrusive_ptr<ITexture> table = manager.getLookupTableTexture(ramp.get());
    ASSERT_TRUE(table);
    EXPECT_EQ(ramp->fills, 1);
    // The entry keeps the generator that filled the table.
    EXPECT_EQ(ramp->getReferenceCount(), 2);
    EXPECT_STREQ(table->getName(), "ramp");
    // The table is one row of 512 samples, so the ramp ends at 511.
    EXPECT_EQ(table->getSize(), core::dimension2di(512, 1));
    EXPECT_EQ(table->getType(), ETT_1D);
    EXPECT_EQ(table->getPixelFormat(), EPF_LF);
    EXPECT_EQ(table->getLevelCount(), 1);
    const f32* samples = static_cast<const f32*>(table->getClientData());
    ASSERT_NE(samples, nullptr);
    EXPECT_EQ(samples[0], 0.0f);
    EXPECT_EQ(samples[511], 511.0f);

    // A different object with an equal key. The key decides, so it gets the existing table, is not
    // asked to fill anything and causes no new texture.
    boost::intrusive_ptr<Ramp> same(new Ramp("ramp"));
    EXPECT_EQ(manager.getLookupTableTexture(same.get()), table);
    EXPECT_EQ(same->fills, 0);
    EXPECT_EQ(driver->created, 1);

    // The last user leaves, so the entry goes, and with it the reference to the generator: its
    // count falls from 2 to 1.
    table.reset();
    EXPECT_EQ(manager.getId("ramp"), NO_TEXTURE_ID);
    EXPECT_EQ(ramp->getReferenceCount(), 1);
    EXPECT_EQ(manager.getLookupTableTexture(nullptr), nullptr);
}

TEST(TextureManager, ATextureThatOutlivesItsManagerIsNoLongerRegistered)
{
    // Declared outside the block so that it lives longer than the driver and its manager.
    boost::intrusive_ptr<ITexture> texture;
    std::shared_ptr<std::vector<std::string>> destroyed;
    {
        auto driver = makeDriver();
        // Shares ownership of the record, which can then still be read after the driver is gone.
        destroyed = driver->destroyedRecord;
        texture = driver->textures.addTexture("kept", desc2d());
        // Nobody keeps the result: the release of the returned pointer hands it
        // straight back.
        driver->textures.addTexture("dropped", desc2d());
        EXPECT_EQ(driver->destroyed(), std::vector<std::string>{"dropped"});
    }
    // The end of the driver must not destroy a texture that still has a user; "dropped" is still
    // the one entry in the record.
    EXPECT_EQ(destroyed->size(), 1u);
    EXPECT_EQ(texture->getId(), NO_TEXTURE_ID);
    EXPECT_EQ(texture->getReferenceCount(), 1);
    // The manager no longer exists, so this last release has to destroy the texture without going
    // through it.
    texture.reset();
    EXPECT_EQ(destroyed->size(), 2u);
}

TEST(TextureManager, ANullTextureKeepsItsClientDataAndIsNeverBound)
{
    auto driver = makeDriver();
    boost::intrusive_ptr<ITexture> texture = driver->createTexture("data", desc2d(2, 2));
    EXPECT_EQ(texture->getDirtyFlags() & ITexture::ED_UPLOAD, ITexture::ED_UPLOAD);
    // 2 x 2 texels of 4 bytes, zeroed by the parentheses.
    u8* block = new u8[16]();
    texture->setData(block, true, false);
    // The bind settles the pending upload although nothing reaches any hardware: the flag is
    // cleared, the texture does not become bound, and the client data stays at the same address.
    texture->bind(0, 0);
    EXPECT_EQ(texture->getDirtyFlags() & ITexture::ED_UPLOAD, 0);
    EXPECT_EQ(texture->getFlags() & ITexture::EF_BOUND, 0);
    EXPECT_EQ(texture->getClientData(), block);

    STextureDesc described = texture->getDescription();
    EXPECT_EQ(described.width, 2);
    EXPECT_EQ(described.type, ETT_2D);
    EXPECT_EQ(described.pixelFormat, EPF_A8R8G8B8);
    EXPECT_FALSE(described.hasMipmaps);
}

TEST(TextureManager, TextureShapes)
{
    auto driver = makeDriver();
    STextureDesc mipmapped = desc2d(256, 64);
    mipmapped.hasMipmaps = true;
    boost::intrusive_ptr<ITexture> texture = driver->createTexture("m", mipmapped);
    // The longer side decides: 256, 128, 64, 32, 16, 8, 4, 2, 1 are nine levels, and the shorter
    // side stays at 1 once it gets there.
    EXPECT_EQ(texture->getLevelCount(), 9);
    EXPECT_EQ(texture->getMinFilter(), ETF_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(texture->getWrap(0), ETW_REPEAT);
    texture->setWrapAll(ETW_CLAMP);
    for (u32 axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(texture->getWrap(axis), ETW_CLAMP);
    }

    boost::intrusive_ptr<ITexture> flat = driver->createTexture("f", desc2d());
    // Without mipmaps there are no levels to blend, so the filter is reduced to its plain linear
    // form.
    flat->setMinFilter(ETF_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(flat->getMinFilter(), ETF_LINEAR);

    STextureDesc cube = desc2d();
    cube.type = ETT_CUBE_MAP;
    // A depth that makes no sense for a cube map; it must be replaced by 1 and not be kept.
    cube.depth = 7;
    boost::intrusive_ptr<ITexture> cubeMap = driver->createTexture("c", cube);
    EXPECT_EQ(cubeMap->getWrap(2), ETW_CLAMP_TO_EDGE);
    EXPECT_EQ(cubeMap->getDepth(), 1);

    EXPECT_EQ(getMipmapLevelCount(1, 1, 1), 1u);
    // Halving rounds down: 300, 150, 75, 37, 18, 9, 4, 2, 1 are nine levels.
    EXPECT_EQ(getMipmapLevelCount(300, 1, 1), 9u);
    // An empty image has no levels, even when its other sides are not zero.
    EXPECT_EQ(getMipmapLevelCount(0, 4, 4), 0u);
}
