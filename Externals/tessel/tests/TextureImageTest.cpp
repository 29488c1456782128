/*
 * Checks the path from image files and in-memory images to textures: decoding, level copying,
 * pixel sharing, format conversion, layout overrides, and the manager's bookkeeping of names,
 * slots and writers. ImageFixture supplies a manager with two loaders, and makeLevelledImage
 * builds images whose fill byte gives away the level. Tests set manager flags and driver options
 * first, because createTextureFromImage acts on them when it is called. They then compare texel
 * bytes, texture flags and log messages.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "RecordingLogger.h"
#include "TestImageLoaders.h"
#include "TestTextureDriver.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/video/CImage.h"
#include "tessel/video/E_VIDEO_DRIVER_FEATURE.h"
#include "tessel/video/IImageWriter.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/SPixelFormatDesc.h"

using namespace tessel;
using namespace tessel::video;
using tesseltest::makeTestImage;
using tesseltest::TestImageLoader;

namespace {

// A test driver that stores textures of one format in another, as drivers
// without an upload format do.
class FormatChangingTextureDriver : public tesseltest::TestTextureDriver {
public:
    FormatChangingTextureDriver(u32 requested, u32 stored)
        : TestTextureDriver(EDO_MIPMAPS), m_requested(requested), m_stored(stored)
    {
    }

    // Swaps the format in a copy of the description, and just for the one requested format; others
    // pass through unchanged. The manager then meets a texture whose format differs from its
    // image's, which forces a conversion.
    boost::intrusive_ptr<ITexture> createTexture(const char* name, const STextureDesc& desc) override
    {
        STextureDesc stored = desc;
        if (stored.pixelFormat == m_requested) {
            stored.pixelFormat = m_stored;
        }
        return TestTextureDriver::createTexture(name, stored);
    }

private:
    u32 m_requested;
    u32 m_stored;
};

// A writer that only answers to its extension.
class ExtensionOnlyImageWriter : public IImageWriter {
public:
    explicit ExtensionOnlyImageWriter(const char* extension) : m_extension(extension) {}

    bool isAWriteableFileExtension(const char* fileName) const override
    {
        return std::string(fileName).find(m_extension) != std::string::npos;
    }
    // The writers here are registered and looked up but not asked to write, so all three write
    // calls simply report failure.
    bool writeImage(io::IWriteFile*, const boost::intrusive_ptr<CImage>&, u32) const override { return false; }
    bool writeData(io::IWriteFile*, const STextureDesc&, const void* const*, u8, u32) const override { return false; }
    bool writeTexture(io::IWriteFile*, const boost::intrusive_ptr<ITexture>&, u32) const override { return false; }

private:
    std::string m_extension;
};

// Given to the manager as its context query, this claims that a GL context is current, one of the
// conditions for sharing an image's pixels with a texture.
bool answerContextCurrent()
{
    return true;
}

// A manager over a test folder with a loader of format A that decodes into
// images and one of format B that fills textures.
struct ImageFixture {
    // Takes over the passed driver through a counted pointer, so callers can hand in a new object
    // without releasing it.
    explicit ImageFixture(tesseltest::TestTextureDriver* testDriver = new tesseltest::TestTextureDriver(EDO_MIPMAPS))
        : fileSystem(new io::CFileSystem(&folder.fs())), driver(testDriver)
    {
        for (u32 feature = EVDF_TEXTURE_1D; feature <= EVDF_TEXTURE_NPOT; ++feature) {
            driver->setFeature(feature, true);
        }
        // Needed by the rows in which the driver, and not the image, provides the smaller levels.
        driver->setFeature(EVDF_GENERATE_MIPMAPS, true);
        manager().setFileSystem(fileSystem.get());
        manager().addImageLoader(imageLoader);
        manager().addImageLoader(textureLoader);
    }
    CTextureManager& manager() { return driver->textures; }

    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<io::CFileSystem> fileSystem;
    boost::intrusive_ptr<tesseltest::TestTextureDriver> driver;
    boost::intrusive_ptr<TestImageLoader> imageLoader{new TestImageLoader('A', true)};
    boost::intrusive_ptr<TestImageLoader> textureLoader{new TestImageLoader('B')};
};

// An image whose level i is filled with the byte 0x10 + i.
boost::intrusive_ptr<CImage> makeLevelledImage(u32 format, u32 width, u32 height, u32 levels)
{
    // Builds a whole test file and cuts off its header, which leaves the texel bytes of all levels
    // one after another.
    const std::string file = makeTestImage('A', width, height, format, levels);
    std::string block = file.substr(tesseltest::TEST_IMAGE_HEADER_SIZE);
    // The image counts levels beyond the base, so 4 levels are passed as 3, and levels must be at
    // least 1 or the subtraction wraps. Because block is gone on return while tests go on reading
    // the pixels, the image has to keep its own copy.
    return new CImage(format, core::dimension2du(width, height), block.data(), static_cast<u32>(block.size()),
                      levels - 1, false, true);
}

// Copies one level's bytes for comparison. A texture without data gives an empty vector, so the
// comparison fails cleanly instead of reading through null.
std::vector<u8> imageTexelsOf(ITexture& texture, u8 level)
{
    const u8* data = static_cast<const u8*>(texture.getData(0, level));
    return data ? std::vector<u8>(data, data + texture.getLevelSize(level)) : std::vector<u8>();
}

// Looks for the text at the given level anywhere in the log and tolerates other messages; tests
// that allow no extras compare the whole list instead.
bool imageLogHas(const tesseltest::RecordingLogger& log, const std::string& text, ELogLevel level)
{
    for (const auto& message : log.messages) {
        if (message.text == text && message.level == level) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Covers both the successful paths and the three ways of getting no image: truncated content,
// content no loader recognises, and a missing file.
TEST(TextureImage, ImagesComeFromTheLoaderThatReadsTheFile)
{
    ImageFixture fixture;
    fixture.folder.write("stone.txa", makeTestImage('A', 4, 2, EPF_A8R8G8B8, 2, 0x30));
    fixture.folder.write("stone.txb", makeTestImage('B', 4, 2));
    // Cut to 24 bytes, so the loader recognises the file but finds too few texels for 4x2.
    fixture.folder.write("short.txa", makeTestImage('A', 4, 2).substr(0, 24));
    fixture.folder.write("nothing.bin", "no loader reads this");

    tesseltest::RecordingLogger log;
    boost::intrusive_ptr<CImage> image = fixture.manager().createImageFromFile("stone.txa");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getDimension(), core::dimension2du(4, 2));
    EXPECT_EQ(image->getPixelFormat(), static_cast<u32>(EPF_A8R8G8B8));
    // The file has two levels, and this count leaves out the base level, hence 1. Level 1 is
    // filled with the base fill plus one, 0x31.
    EXPECT_EQ(image->getMipLevelCount(), 1u);
    EXPECT_EQ(image->getData()[0], 0x30);
    EXPECT_EQ(image->getLevelData(1)[0], 0x31);
    // Both loaders make images; the content picks the second one.
    EXPECT_TRUE(fixture.manager().createImageFromFile("stone.txb"));
    EXPECT_EQ(fixture.textureLoader->calls, (std::vector<std::string>{"image"}));

    EXPECT_FALSE(fixture.manager().createImageFromFile("short.txa"));
    EXPECT_FALSE(fixture.manager().createImageFromFile("nothing.bin"));
    EXPECT_FALSE(fixture.manager().createImageFromFile("missing.txa"));
    // The missing file was tried last, so its warning is the newest entry.
    EXPECT_EQ(log.messages.back(),
              (tesseltest::RecordingLogger::Message{"Could not open file of image", "missing.txa", ELL_WARNING}));

    boost::intrusive_ptr<CImage> blank = CTextureManager::createImage(EPF_R8G8B8A8, core::dimension2du(3, 2));
    // 3 x 2 texels of 4 bytes each make 24.
    EXPECT_EQ(blank->getDataSize(), 24u);
    u8 pixels[4] = {1, 2, 3, 4};
    boost::intrusive_ptr<CImage> copy =
        CTextureManager::createImage(EPF_R8G8B8A8, core::dimension2du(1, 1), pixels, false, false);
    // With both flags false the image copies the caller's pixels: the address differs but the
    // bytes are equal, so the local array may go away.
    EXPECT_NE(copy->getData(), pixels);
    EXPECT_EQ(copy->getData()[3], 4);
}

// An 8x8 texture has the full chain 8, 4, 2, 1, so four levels. The image's smaller levels are
// used when file mipmaps are on and the image has all of them; otherwise just level 0 is copied.
TEST(TextureImage, ImageLevelsAreCopiedOnlyWhenTheFileMipmapOptionAsksForThem)
{
    struct Case {
        const char* name;
        bool fileMipmaps;
        bool driverMipmaps;
        u32 imageLevels;
        u32 textureLevels;
        u32 copiedLevels;
    };
    // In the short chain the image stops at 2x2, one level before the end, so its smaller levels
    // are dropped altogether and not partly used. With both options off the texture has a single
    // level, whatever the image holds.
    const Case cases[] = {
        {"whole chain used", true, false, 4, 4, 4},
        {"driver makes the rest", false, true, 4, 4, 1},
        {"one level", false, false, 4, 1, 1},
        {"short chain", true, false, 3, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageFixture fixture;
        fixture.manager().setFlag(CTextureManager::ETMO_FILE_MIPMAPS, c.fileMipmaps);
        fixture.driver->setOption(EDO_MIPMAPS, c.driverMipmaps);
        boost::intrusive_ptr<CImage> image = makeLevelledImage(EPF_A8R8G8B8, 8, 8, c.imageLevels);
        boost::intrusive_ptr<ITexture> texture =
            fixture.manager().createTextureFromImage("levels", image.get(), 0, nullptr, 0);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->getLevelCount(), c.textureLevels);
        // The flag marks a texture that has more levels than were filled. It stays clear for a
        // one-level texture, where copying level 0 completes it.
        EXPECT_EQ(texture->getFlags() & ITexture::EF_LEVEL0_ONLY,
                  c.copiedLevels == 1 && c.textureLevels > 1 ? ITexture::EF_LEVEL0_ONLY : 0);
        EXPECT_TRUE(texture->getFlags() & ITexture::EF_LOADED);
        // Checks the copied levels alone. Level 3, for example, is one texel, so four bytes of
        // 0x13.
        for (u32 level = 0; level < c.copiedLevels; ++level) {
            const u8 index = static_cast<u8>(level);
            EXPECT_EQ(imageTexelsOf(*texture, index),
                      std::vector<u8>(texture->getLevelSize(index), static_cast<u8>(0x10 + level)));
        }
    }
}

// Sharing takes three conditions together: a current context, no request to keep client data, and
// a bind on creation. If one is missing, the texture has to own a copy, because the image may be
// gone before the upload.
TEST(TextureImage, ImagePixelsAreSharedOnlyWhenTheTextureUploadsThemAtOnce)
{
    struct Case {
        const char* name;
        bool contextCurrent;
        bool keepClientData;
        bool bindOnCreate;
        // The texture gets levels the image lacks.
        bool driverMipmaps;
        bool shared;
        bool repacked;
    };
    // The image has one level, while driver mipmaps give a 4x4 texture three. This mismatch is
    // announced as repacking in the row without a context, but not when the pixels are shared or
    // when client data is kept after an immediate bind.
    const Case cases[] = {
        {"shared", true, false, true, false, true, false},
        {"shared level 0", true, false, true, true, true, false},
        {"no GL context", false, false, true, false, false, false},
        {"no GL context, more levels", false, false, true, true, false, true},
        {"client data kept", true, true, true, true, false, false},
        {"not bound at once", true, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageFixture fixture;
        // Without a query installed the manager takes it that no context is current, which is what
        // the other rows rely on.
        if (c.contextCurrent) {
            fixture.manager().setContextQuery(answerContextCurrent);
        }
        fixture.manager().setFlag(CTextureManager::ETMO_KEEP_CLIENT_DATA, c.keepClientData);
        fixture.manager().setFlag(CTextureManager::ETMO_BIND_ON_CREATE, c.bindOnCreate);
        fixture.driver->setOption(EDO_MIPMAPS, c.driverMipmaps);
        boost::intrusive_ptr<CImage> image = makeLevelledImage(EPF_A8R8G8B8, 4, 4, 1);
        tesseltest::RecordingLogger log;
        boost::intrusive_ptr<ITexture> texture =
            fixture.manager().createTextureFromImage("shared", image.get(), 0, nullptr, 0);
        ASSERT_TRUE(texture);
        // Equal addresses mean that the texture uses the image's memory itself. The ownership flag
        // must then be clear, or the texture would free pixels that belong to the image.
        EXPECT_EQ(texture->getClientData() == image->getData(), c.shared);
        EXPECT_EQ((texture->getFlags() & ITexture::EF_OWNS_DATA) != 0, !c.shared);
        // 4 x 4 texels of 4 bytes give 64 bytes, and the content must be the same whether shared
        // or copied.
        EXPECT_EQ(imageTexelsOf(*texture, 0), std::vector<u8>(64, 0x10));
        if (c.repacked) {
            EXPECT_EQ(log.messages, (std::vector<tesseltest::RecordingLogger::Message>{
                                        {"adding texture shared: repacking", "", ELL_WARNING}}));
        } else {
            EXPECT_TRUE(log.messages.empty());
        }
    }
}

// Conversions and layout changes cost time, so each leaves a warning; a conversion that cannot be
// done yields no texture.
TEST(TextureImage, ConversionAndRepackingAreAnnounced)
{
    {
        ImageFixture fixture(new FormatChangingTextureDriver(EPF_A8R8G8B8, EPF_B8G8R8A8));
        boost::intrusive_ptr<CImage> image = makeLevelledImage(EPF_A8R8G8B8, 2, 2, 2);
        // Four different bytes make the channel order visible: A, R, G, B stored as 1, 2, 3, 4
        // must come out as B, G, R, A, so 4, 3, 2, 1.
        image->getData()[0] = 1;  // A
        image->getData()[1] = 2;  // R
        image->getData()[2] = 3;  // G
        image->getData()[3] = 4;  // B
        tesseltest::RecordingLogger log;
        boost::intrusive_ptr<ITexture> texture =
            fixture.manager().createTextureFromImage("swizzled", image.get(), 0, nullptr, 0);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->getPixelFormat(), static_cast<u32>(EPF_B8G8R8A8));
        EXPECT_TRUE(imageLogHas(log,
                                std::string("adding texture swizzled: slow path pixel format conversion from ") +
                                    getPixelFormatName(EPF_A8R8G8B8) + " to " + getPixelFormatName(EPF_B8G8R8A8),
                                ELL_WARNING));
        const std::vector<u8> texels = imageTexelsOf(*texture, 0);
        EXPECT_EQ(std::vector<u8>(texels.begin(), texels.begin() + 4), (std::vector<u8>{4, 3, 2, 1}));
        // Level 1 is a single texel of equal bytes, so reordering leaves it the same; this shows
        // that the second level was filled too.
        EXPECT_EQ(imageTexelsOf(*texture, 1), std::vector<u8>(4, 0x11));
    }
    {
        // The texture has levels the image lacks: its client data is laid out
        // differently.
        ImageFixture fixture;
        fixture.driver->setOption(EDO_MIPMAPS, true);
        boost::intrusive_ptr<CImage> image = makeLevelledImage(EPF_A8R8G8B8, 4, 4, 1);
        tesseltest::RecordingLogger log;
        ASSERT_TRUE(fixture.manager().createTextureFromImage("repacked", image.get(), 0, nullptr, 0));
        EXPECT_TRUE(imageLogHas(log, "adding texture repacked: repacking", ELL_WARNING));
    }
    {
        // DXT1 blocks have no decoder: the half-made texture goes.
        ImageFixture fixture(new FormatChangingTextureDriver(EPF_COMPRESSED_RGB_S3TC_DXT1, EPF_A8R8G8B8));
        boost::intrusive_ptr<CImage> image = makeLevelledImage(EPF_COMPRESSED_RGB_S3TC_DXT1, 4, 4, 1);
        // Goes through addTexture and not createTextureFromImage, so the failure has to undo the
        // registration as well. The entry count returns to 0 and the driver is told to destroy the
        // texture it had already made.
        EXPECT_FALSE(fixture.manager().addTexture("refused", image.get()));
        EXPECT_EQ(fixture.manager().getEntryCount(), 0u);
        EXPECT_EQ(fixture.driver->destroyed(), (std::vector<std::string>{"refused"}));
    }
}

// A layout override that does not suit the image is dropped with a warning, and the texture is
// still created with the layout its format gets by default.
TEST(TextureImage, LayoutOverridesTheImageCannotHaveAreRefused)
{
    struct Case {
        const char* name;
        u32 format;
        u32 levels;
        u32 layoutOverride;
        u32 layout;
        const char* warning;
    };
    // Uniform pitch works for one level but not for the four of a full 8x8 chain. The PVRTC rows
    // end up swizzled whatever is asked, and asking for swizzled outright brings no warning. The
    // value 255 matches no layout name, so the message calls it unknown.
    const Case cases[] = {
        {"uniform pitch", EPF_A8R8G8B8, 1, ETL_LINEAR_UNIFORM_PITCH, ETL_LINEAR_UNIFORM_PITCH, nullptr},
        {"uniform pitch with mipmaps", EPF_A8R8G8B8, 4, ETL_LINEAR_UNIFORM_PITCH, ETL_LINEAR,
         "adding texture layout: ignoring layout override Linear Uniform Pitch (not supported when creating textures "
         "from images with mipmaps)"},
        {"tiled", EPF_A8R8G8B8, 1, ETL_TILED_32, ETL_LINEAR,
         "adding texture layout: ignoring layout override Tiled 32 (not supported when creating textures from "
         "images)"},
        {"PVRTC", EPF_COMPRESSED_RGBA_PVRTC_4BPP, 1, ETL_LINEAR, ETL_SWIZZLED,
         "adding texture layout: ignore layout override Linear (not supported when creating textures from images "
         "in some PVRTC format)"},
        {"PVRTC unknown", EPF_COMPRESSED_RGBA_PVRTC_4BPP, 1, 255, ETL_SWIZZLED,
         "adding texture layout: ignore layout override unknown (not supported when creating textures from images "
         "in some PVRTC format)"},
        {"PVRTC swizzled", EPF_COMPRESSED_RGBA_PVRTC_4BPP, 1, ETL_SWIZZLED, ETL_SWIZZLED, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageFixture fixture;
        // Switched on so that uniform pitch is refused because of the image's levels and not
        // because the driver lacks the feature.
        fixture.driver->setFeature(EVDF_TEXTURE_LINEAR_UNIFORM_PITCH, true);
        // Keeps single-level images from getting a texture with more levels, which would add a
        // repacking warning to rows that expect an empty log.
        fixture.driver->setOption(EDO_MIPMAPS, false);
        boost::intrusive_ptr<CImage> image = makeLevelledImage(c.format, 8, 8, c.levels);
        tesseltest::RecordingLogger log;
        boost::intrusive_ptr<ITexture> texture =
            fixture.manager().createTextureFromImage("layout", image.get(), c.layoutOverride, nullptr, 0);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->getLayout(), c.layout);
        if (c.warning) {
            EXPECT_TRUE(imageLogHas(log, c.warning, ELL_WARNING));
        } else {
            EXPECT_TRUE(log.messages.empty());
        }
    }
}

// Follows a file from its first load through a reload to a failing load, with the loader producing
// an image each time and the manager making the texture from it.
TEST(TextureImage, FilesOfImageLoadersBecomeRegisteredTexturesThroughImages)
{
    ImageFixture fixture;
    fixture.folder.write("brick.txa", makeTestImage('A', 4, 2, EPF_A8R8G8B8, 1, 0x55));
    fixture.folder.write("broken.txa", makeTestImage('A', 4, 2).substr(0, 24));
    tesseltest::RecordingLogger log;
    boost::intrusive_ptr<ITexture> texture = fixture.manager().getTexture("brick.txa");
    ASSERT_TRUE(texture);
    // The sole recorded call is the image one, so the loader was not asked to fill a texture
    // directly.
    EXPECT_EQ(fixture.imageLoader->calls, (std::vector<std::string>{"image"}));
    EXPECT_EQ(imageTexelsOf(*texture, 0), std::vector<u8>(32, 0x55));
    EXPECT_TRUE(texture->getFlags() & ITexture::EF_LOADED);
    EXPECT_STREQ(fixture.manager().getTextureFileName(texture->getId()), "brick.txa");
    // A second request for the same file returns the registered texture.
    EXPECT_EQ(fixture.manager().getTexture("brick.txa"), texture);

    // A reload goes through the image again into the same texture.
    fixture.folder.write("brick.txa", makeTestImage('A', 2, 2, EPF_A8R8G8B8, 1, 0x66));
    // The size shrinks from 4x2 to 2x2, so the data goes from 32 to 16 bytes, yet holders of the
    // old pointer see the new content.
    EXPECT_TRUE(fixture.manager().reloadTexture(texture.get(), "brick.txa"));
    EXPECT_EQ(texture->getSize(), core::dimension2di(2, 2));
    EXPECT_EQ(imageTexelsOf(*texture, 0), std::vector<u8>(16, 0x66));
    EXPECT_EQ(fixture.manager().findTexture("brick.txa"), texture);
    // Still 1 after the reload, which shows that the existing texture was reset and not replaced
    // by a new one.
    EXPECT_EQ(fixture.driver->created, 1);

    EXPECT_FALSE(fixture.manager().getTexture("broken.txa"));
    EXPECT_TRUE(imageLogHas(log, "Could not load texture: broken.txa", ELL_ERROR));
    // A failed load must leave no entry behind, or a later lookup would find a texture without
    // content.
    EXPECT_FALSE(fixture.manager().findTexture("broken.txa"));
}

TEST(TextureImage, ImagesAddedByNameAreReusedOrRenamed)
{
    ImageFixture fixture;
    boost::intrusive_ptr<CImage> image = makeLevelledImage(EPF_A8R8G8B8, 2, 2, 1);
    boost::intrusive_ptr<ITexture> first = fixture.manager().addTexture("tile", image.get());
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isRegistered());
    // Registered by name from memory, so there is no file to report and the result is null.
    EXPECT_EQ(fixture.manager().getTextureFileName(first->getId()), nullptr);
    EXPECT_EQ(fixture.manager().addTexture("tile", image.get()), first);
    // Passing false declines reuse of the existing texture. As names must stay unique in the
    // registry, the newcomer gets a letter appended and "tile" becomes "tileA".
    boost::intrusive_ptr<ITexture> second = fixture.manager().addTexture("tile", image.get(), 0, false);
    ASSERT_TRUE(second);
    EXPECT_STREQ(second->getName(), "tileA");
}

// Shows how a slot empties once the last outside reference is given back through releaseReference.
TEST(TextureImage, SlotsAndReleasesFollowTheRegistry)
{
    ImageFixture fixture;
    boost::intrusive_ptr<ITexture> texture = fixture.manager().addTexture("slot", 2, 2, EPF_A8R8G8B8);
    // Copied now because the texture pointer is empty by the time the slot is checked again.
    const u16 id = texture->getId();
    EXPECT_EQ(fixture.manager().getTextureSlot(id), texture);
    EXPECT_FALSE(fixture.manager().getTextureSlot(static_cast<u16>(id + 1)));
    EXPECT_FALSE(fixture.manager().getTextureSlot(ITexture::INVALID_ID));

    boost::intrusive_ptr<ITexture> other = texture;
    // The passed pointer is cleared either way; the result tells whether the texture left the
    // registry. Here it is false, since the first pointer still holds the texture.
    EXPECT_FALSE(CTextureManager::releaseReference(other));
    EXPECT_FALSE(other);
    // Now the last outside reference goes, so the result is true and the slot becomes empty.
    // Calling it once more with the empty pointer is allowed and returns false.
    EXPECT_TRUE(CTextureManager::releaseReference(texture));
    EXPECT_FALSE(texture);
    EXPECT_FALSE(fixture.manager().getTextureSlot(id));
    EXPECT_FALSE(CTextureManager::releaseReference(texture));
}

// Index order matches the order of adding, so a caller walking the writers meets the earliest one
// first.
TEST(TextureImage, WritersAreKeptInTheOrderTheyWereAdded)
{
    ImageFixture fixture;
    EXPECT_EQ(fixture.manager().getImageWriterCount(), 0u);
    boost::intrusive_ptr<IImageWriter> first(new ExtensionOnlyImageWriter(".txa"));
    boost::intrusive_ptr<IImageWriter> second(new ExtensionOnlyImageWriter(".txb"));
    fixture.manager().addImageWriter(first);
    // A null writer is skipped and takes no index, which is why the second writer ends up at 1. An
    // index past the end gives null.
    fixture.manager().addImageWriter(nullptr);
    fixture.manager().addImageWriter(second);
    ASSERT_EQ(fixture.manager().getImageWriterCount(), 2u);
    EXPECT_EQ(fixture.manager().getImageWriter(0), first.get());
    EXPECT_EQ(fixture.manager().getImageWriter(1), second.get());
    EXPECT_EQ(fixture.manager().getImageWriter(2), nullptr);
    // One reference belongs to this test and one to the manager. The pointers returned by
    // getImageWriter add none, so they stay valid just as long as some owner keeps the writer.
    EXPECT_EQ(first->getReferenceCount(), 2);
}
