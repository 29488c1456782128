/*
 * Checks that loaded textures follow changes to their files on disk. WatchFixture joins a driver's
 * texture manager to a temporary folder and a hand-stepped clock. A test writes a file, loads it,
 * overwrites it and calls settle(), or passes an event straight to onFileChanged. Texel fill bytes
 * then tell whether the content was reloaded, and pointer comparisons whether the texture object
 * stayed the same.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "TestImageLoaders.h"
#include "TestTextureDriver.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/video/E_VIDEO_DRIVER_FEATURE.h"
#include "tessel/video/ITexture.h"
#include "zkf/io/FileMonitorListener.h"
#include "zktest/AssertRecorder.h"

using namespace tessel;
using namespace tessel::video;
using tesseltest::makeTestImage;

namespace {

// Reads the fixture's counter afresh on each call, so adding to that counter moves the monitor's
// time without real waiting.
uint64_t steppedClock(void* user)
{
    return *static_cast<uint64_t*>(user);
}

// Texture files in a real temporary folder, watched by the manager's
// monitor on a clock the test steps.
struct WatchFixture {
    // Members are initialised in declaration order, so folder exists before the file system that
    // refers to it. They are released in reverse, which lets go of the driver before the folder
    // and the clock value.
    WatchFixture() : fileSystem(new io::CFileSystem(&folder.fs())), driver(new tesseltest::TestTextureDriver)
    {
        // Turns on each value in the range, which takes in the type and size features, so that
        // test images are not refused for their shape.
        for (u32 feature = EVDF_TEXTURE_1D; feature <= EVDF_TEXTURE_NPOT; ++feature) {
            driver->setFeature(feature, true);
        }
        // Passes the address of now, which the clock reads later, so the fixture must not be
        // copied or moved while its manager is in use.
        manager().setFileMonitorClock(&steppedClock, &now);
        manager().setFileSystem(fileSystem.get());
        manager().addImageLoader(loader);
    }
    CTextureManager& manager() { return driver->textures; }
    // Lets the monitor's quiet time pass and delivers what is due.
    void settle()
    {
        // Two updates are needed: one to notice the write and one to deliver it after the quiet
        // time. On the first call the clock goes from 1000 to 6000 in between.
        manager().update();
        now += 5000;
        manager().update();
    }
    // Returns 0 when there is no data, so test images use non-zero fills to stay distinguishable.
    u8 firstTexel(const boost::intrusive_ptr<ITexture>& texture) const
    {
        const u8* data = static_cast<const u8*>(texture->getData(0, 0));
        return data ? data[0] : 0;
    }

    uint64_t now = 1000;
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<io::CFileSystem> fileSystem;
    boost::intrusive_ptr<tesseltest::TestTextureDriver> driver;
    boost::intrusive_ptr<tesseltest::TestImageLoader> loader{new tesseltest::TestImageLoader('A')};
};

// Builds an archive whose SPLIT entry sits beside a colour and an alpha image. The two fills
// differ, so a test can tell which image reached which texture.
std::string splitArchive(uint8_t rgbFill, uint8_t alphaFill)
{
    std::string channel;
    tesseltest::putLittleEndian(channel, 0, 4);
    return tesseltest::makeStoredZip({{"SPLIT", channel},
                                      {"rgb.txa", makeTestImage('A', 2, 2, 13, 1, rgbFill)},
                                      {"alpha.txa", makeTestImage('A', 2, 2, 13, 1, alphaFill)}});
}

}  // namespace

// The new file is larger as well, so the reload has to change the texture's size from 2x2 to 4x4
// and not just its bytes. Holders keep their pointer, since the name still finds the same object.
TEST(TextureFileWatch, AnOverwrittenFileIsReloadedAfterTheNextUpdate)
{
    WatchFixture fixture;
    fixture.folder.write("w.txa", makeTestImage('A', 2, 2, 13, 1, 0x11));
    boost::intrusive_ptr<ITexture> texture = fixture.manager().getTexture("w.txa");
    ASSERT_TRUE(texture);
    EXPECT_EQ(fixture.firstTexel(texture), 0x11);

    fixture.folder.write("w.txa", makeTestImage('A', 4, 4, 13, 1, 0x22));
    fixture.settle();
    EXPECT_EQ(texture->getSize(), core::dimension2di(4, 4));
    EXPECT_EQ(fixture.firstTexel(texture), 0x22);
    EXPECT_EQ(fixture.manager().findTexture("w.txa"), texture);
}

TEST(TextureFileWatch, RemovalsDisabledWatchingAndStaleIdsReloadNothing)
{
    WatchFixture fixture;
    fixture.folder.write("w.txa", makeTestImage('A', 2, 2, 13, 1, 0x11));
    boost::intrusive_ptr<ITexture> texture = fixture.manager().getTexture("w.txa");
    ASSERT_TRUE(texture);
    fixture.manager().setFileWatching(false);
    fixture.folder.write("w.txa", makeTestImage('A', 2, 2, 13, 1, 0x33));
    fixture.settle();
    EXPECT_EQ(fixture.firstTexel(texture), 0x11);

    fixture.manager().setFileWatching(true);
    // Events are fed in directly, with 1 as the watch id, so no settling is needed. The file
    // already holds 0x33: a deletion leaves the old 0x11 in place, while a modification reloads at
    // once.
    fixture.manager().onFileChanged(1, fixture.folder.path(), "w.txa", zkf::FileMonitorListener::kDeleted);
    EXPECT_EQ(fixture.firstTexel(texture), 0x11);
    fixture.manager().onFileChanged(1, fixture.folder.path(), "w.txa", zkf::FileMonitorListener::kModified);
    EXPECT_EQ(fixture.firstTexel(texture), 0x33);

    // The texture goes with its watch: a late event of that watch is
    // reported as a bookkeeping error and reloads nothing.
    texture.reset();
    // Must be in place before the late event, so that the assertion is recorded here.
    zktest::AssertRecorder asserts;
    fixture.manager().onFileChanged(1, fixture.folder.path(), "w.txa", zkf::FileMonitorListener::kModified);
    EXPECT_TRUE(asserts.Saw("watch id/texture management error, @tessel: fix your logic/buf"));
    EXPECT_EQ(fixture.manager().getEntryCount(), 0u);
}

// One file feeds two textures, so a single overwrite has to refresh both while the colour texture
// keeps pointing to the same alpha object.
TEST(TextureFileWatch, ASplitArchiveReloadsItsColourAndSharedAlpha)
{
    WatchFixture fixture;
    fixture.manager().setFlag(CTextureManager::ETMO_ARCHIVES, true);
    fixture.folder.write("leaf.zip", splitArchive(0x01, 0x02));
    boost::intrusive_ptr<ITexture> texture = fixture.manager().getTexture("leaf.zip", "leaf");
    ASSERT_TRUE(texture);
    // This extra reference keeps the alpha texture alive after the colour texture is released
    // below.
    boost::intrusive_ptr<ITexture> alpha = texture->getAlphaTexture();
    ASSERT_TRUE(alpha);

    fixture.folder.write("leaf.zip", splitArchive(0x05, 0x06));
    fixture.settle();
    EXPECT_EQ(fixture.firstTexel(texture), 0x05);
    EXPECT_EQ(texture->getAlphaTexture(), alpha);
    EXPECT_EQ(fixture.firstTexel(alpha), 0x06);

    // The colour texture leaves; the alpha texture keeps the shared watch.
    texture.reset();
    EXPECT_TRUE(alpha->isRegistered());
    fixture.folder.write("leaf.zip", splitArchive(0x07, 0x08));
    fixture.settle();
}
