/*
 * Checks loading textures from files and archives, together with default textures, color keys and
 * path names, against a real file system over a temporary test folder. LoadingFixture joins that
 * folder, a test driver whose texture manager is the object under test, and two image loaders that
 * accept different content. A typical test sets manager options first, writes a file whose texels
 * all share one byte, asks the manager for the texture, and then compares texels, log messages and
 * registration. Options must be set before the request they should affect. With deferred loading,
 * texels arrive at a bind or a lock, so those tests check the state on both sides of that call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "RecordingLogger.h"
#include "TestImageLoaders.h"
#include "TestTextureDriver.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/os/Timer.h"
#include "tessel/video/E_VIDEO_DRIVER_FEATURE.h"
#include "tessel/video/ITexture.h"
#include "zktest/RunProgram.h"

using namespace tessel;
using namespace tessel::video;
using tesseltest::makeTestImage;
using tesseltest::TestImageLoader;

namespace {

// A texture manager over a test folder, with a loader for each test format
// and a driver that has every texture type and size.
struct LoadingFixture {
    // The file system is built over the folder, so it depends on the member order below: folder is
    // declared first, is constructed first and is destroyed last.
    LoadingFixture() : fileSystem(new io::CFileSystem(&folder.fs())), driver(new tesseltest::TestTextureDriver)
    {
        // Walks the enumerators as plain numbers, so each feature declared between EVDF_TEXTURE_1D
        // and EVDF_TEXTURE_NPOT is switched on, both ends included. Moving either one in the enum
        // changes what the tests run with.
        for (u32 feature = EVDF_TEXTURE_1D; feature <= EVDF_TEXTURE_NPOT; ++feature) {
            driver->setFeature(feature, true);
        }
        manager().setFileSystem(fileSystem.get());
        manager().addImageLoader(loaderA);
        manager().addImageLoader(loaderB);
    }
    // The manager is a member of the driver, so the reference is good only while the fixture holds
    // the driver.
    CTextureManager& manager() { return driver->textures; }

    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<io::CFileSystem> fileSystem;
    boost::intrusive_ptr<tesseltest::TestTextureDriver> driver;
    boost::intrusive_ptr<TestImageLoader> loaderA{new TestImageLoader('A')};
    boost::intrusive_ptr<TestImageLoader> loaderB{new TestImageLoader('B')};
};

// Copies the texels of face 0 at one level. A texture without data gives an empty vector, so a
// comparison with expected texels fails with a readable message instead of reading through null.
std::vector<u8> texelsOf(ITexture& texture, u8 level = 0)
{
    const u8* data = static_cast<const u8*>(texture.getData(0, level));
    return data ? std::vector<u8>(data, data + texture.getLevelSize(level)) : std::vector<u8>();
}

// Compares the whole text, not a part of it, and ignores the level and the order of messages.
bool loadingLogHas(const tesseltest::RecordingLogger& log, const std::string& text)
{
    for (const auto& message : log.messages) {
        if (message.text == text) {
            return true;
        }
    }
    return false;
}

// Builds the content of a SPLIT entry: the channel as four little-endian bytes, then cut or
// zero-padded to size. splitWord(3) is 03 00 00 00, splitWord(3, 5) adds one more zero byte to
// make a wrong length, and splitWord(-1) becomes four FF bytes through the unsigned cast.
std::string splitWord(int32_t channel, size_t size = 4)
{
    std::string bytes;
    tesseltest::putLittleEndian(bytes, static_cast<uint32_t>(channel), 4);
    bytes.resize(size, '\0');
    return bytes;
}

}  // namespace

TEST(TextureLoading, TheLoaderIsChosenByContentThenByExtension)
{
    struct Case {
        const char* file;
        std::string bytes;
        const char* loader;  // "A", "B" or null for none
    };
    // The first case sets content against extension: a .txa file with B content must go to loader
    // B. Content that neither loader knows falls back to the extension, and when that is unknown
    // too there is no loader.
    const Case cases[] = {
        {"b-inside.txa", makeTestImage('B', 2, 2), "B"},
        {"plain.txa", makeTestImage('A', 2, 2), "A"},
        {"unknown.txb", "not an image at all", "B"},
        {"unknown.bin", "not an image at all", nullptr},
    };
    LoadingFixture fixture;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        fixture.folder.write(c.file, c.bytes);
        boost::intrusive_ptr<io::IReadFile> file = fixture.fileSystem->createAndOpenFile(c.file);
        ASSERT_TRUE(file);
        boost::intrusive_ptr<IImageLoader> loader = fixture.manager().findLoader(file.get());
        // Probing the content must leave the file at its start, since whoever loads the image next
        // reads from the current position.
        EXPECT_EQ(file->getPos(), 0);
        if (!c.loader) {
            EXPECT_EQ(loader, nullptr);
        } else {
            EXPECT_EQ(loader.get(), c.loader[0] == 'A' ? fixture.loaderA.get() : fixture.loaderB.get());
        }
    }
}

TEST(TextureLoading, GetTextureLoadsHeaderThenDataOnceAndRegistersTheFile)
{
    LoadingFixture fixture;
    fixture.folder.write("wood.txa", makeTestImage('A', 4, 2, EPF_A8R8G8B8, 1, 0x44));
    tesseltest::RecordingLogger log;
    boost::intrusive_ptr<ITexture> texture = fixture.manager().getTexture("wood.txa");
    ASSERT_TRUE(texture);
    // One load asks for the header twice before the data. The list is exact, so an extra or
    // missing read by the loader fails here.
    EXPECT_EQ(fixture.loaderA->calls, (std::vector<std::string>{"header", "header", "data"}));
    EXPECT_EQ(texture->getSize(), core::dimension2di(4, 2));
    // 4 x 2 texels of 4 bytes each make 32 bytes.
    EXPECT_EQ(texelsOf(*texture), std::vector<u8>(32, 0x44));
    EXPECT_TRUE(texture->getFlags() & ITexture::EF_LOADED);
    EXPECT_STREQ(fixture.manager().getTextureFileName(texture->getId()), "wood.txa");
    EXPECT_TRUE(loadingLogHas(log, "Loaded texture: wood.txa"));

    // The second request must be answered from the registry: it gives the same object, and the
    // driver's count of created textures stays at 1.
    EXPECT_EQ(fixture.manager().getTexture("wood.txa"), texture);
    EXPECT_EQ(fixture.driver->created, 1);

    // A texture made from a description has no source file, so its file name is null rather than
    // an empty string.
    boost::intrusive_ptr<ITexture> made = fixture.manager().addTexture("made", STextureDesc());
    EXPECT_EQ(fixture.manager().getTextureFileName(made->getId()), nullptr);
}

TEST(TextureLoading, FailedLoadsRegisterNothing)
{
    struct Case {
        const char* file;
        std::string bytes;
        const char* message;
    };
    // Each case stops at a later or earlier stage. Thirty bytes are enough for the header but not
    // for the 4 x 4 image data, four bytes fail within the header, and the last file matches no
    // loader by content or extension.
    const Case cases[] = {
        {"short.txa", makeTestImage('A', 4, 4).substr(0, 30), "loading short.txa: failed to load data"},
        {"header.txa", "TXA1", "loading header.txa: corrupt header"},
        {"nothing.bin", "no loader reads this", "loading nothing.bin: no available loader"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A new fixture for each case makes the entry count start at zero, so the final check
        // speaks for this load alone.
        LoadingFixture fixture;
        fixture.folder.write(c.file, c.bytes);
        tesseltest::RecordingLogger log;
        EXPECT_EQ(fixture.manager().getTexture(c.file), nullptr);
        // A failure leaves two messages: the specific reason, and a general one that names the
        // file.
        EXPECT_TRUE(loadingLogHas(log, c.message));
        EXPECT_TRUE(loadingLogHas(log, std::string("Could not load texture: ") + c.file));
        EXPECT_EQ(fixture.manager().getEntryCount(), 0u);
    }
}

TEST(TextureLoading, DeferredTexturesLoadAtTheirFirstBind)
{
    LoadingFixture fixture;
    // The option has to be on before getTexture, which otherwise loads the data at once.
    fixture.manager().setFlag(CTextureManager::ETMO_DEFERRED_LOAD, true);
    fixture.folder.write("late.txa", makeTestImage('A', 2, 2, EPF_A8R8G8B8, 1, 0x21));
    boost::intrusive_ptr<ITexture> texture = fixture.manager().getTexture("late.txa");
    ASSERT_TRUE(texture);
    // The texture exists and can be handed out, but it has no texels yet; the dirty flag records
    // that they still have to come from the file.
    EXPECT_EQ(texture->getClientData(), nullptr);
    EXPECT_TRUE(texture->getDirtyFlags() & ITexture::ED_LOAD_FROM_SOURCE);

    // The bind does the pending load and clears the flag, so a later bind has no reason to read
    // the file again.
    texture->bind(0, 0);
    EXPECT_FALSE(texture->getDirtyFlags() & ITexture::ED_LOAD_FROM_SOURCE);
    EXPECT_EQ(texelsOf(*texture), std::vector<u8>(16, 0x21));
}

TEST(TextureLoading, ALockWithoutClientDataLoadsFromTheSourceFile)
{
    LoadingFixture fixture;
    // Both options are needed here: the first leaves the texture without client data, the second
    // lets a lock fetch it.
    fixture.manager().setFlag(CTextureManager::ETMO_DEFERRED_LOAD | CTextureManager::ETMO_LOAD_ON_LOCK, true);
    fixture.folder.write("locked.txa", makeTestImage('A', 2, 2, EPF_A8R8G8B8, 1, 0x37));
    boost::intrusive_ptr<ITexture> texture = fixture.manager().getTexture("locked.txa");
    ASSERT_TRUE(texture);
    // No bind comes before this, so the texels can only have been read by the lock itself.
    const u8* texels = static_cast<const u8*>(texture->lock(1, 0, 0));
    ASSERT_NE(texels, nullptr);
    EXPECT_EQ(std::vector<u8>(texels, texels + 16), std::vector<u8>(16, 0x37));
    texture->unlock();
    // The option is the manager's again after the load.
    EXPECT_TRUE(fixture.manager().getFlag(CTextureManager::ETMO_LOAD_ON_LOCK));
    // This test never sets the keep option. Finding it on here would mean that the load had
    // changed the manager's settings and not put them back.
    EXPECT_FALSE(fixture.manager().getFlag(CTextureManager::ETMO_KEEP_CLIENT_DATA));
}

TEST(TextureLoading, DefaultTexturesAreMadeOnceAndSilently)
{
    LoadingFixture fixture;
    tesseltest::RecordingLogger log;
    boost::intrusive_ptr<ITexture> notFound =
        fixture.manager().getDefaultTexture(CTextureManager::EDT_NOT_FOUND, ETT_2D);
    boost::intrusive_ptr<ITexture> cube =
        fixture.manager().getDefaultTexture(CTextureManager::EDT_BIND_FAILED, ETT_CUBE_MAP);
    ASSERT_TRUE(notFound);
    ASSERT_TRUE(cube);
    EXPECT_STREQ(notFound->getName(), "tessel::texture-not-found-2d");
    EXPECT_STREQ(cube->getName(), "tessel::texture-bind-failed-cube-map");
    // Bytes are in the order alpha, red, green, blue, so this is one opaque texel with red 0,
    // green 128 and blue 255.
    EXPECT_EQ(texelsOf(*notFound), (std::vector<u8>{255, 0, 128, 255}));
    // A cube map has to be filled on all six faces; texelsOf reads face 0 alone, so the faces are
    // read directly.
    for (u8 face = 0; face < 6; ++face) {
        const u8* texel = static_cast<const u8*>(cube->getData(face, 0));
        ASSERT_NE(texel, nullptr);
        EXPECT_EQ(std::vector<u8>(texel, texel + 4), (std::vector<u8>{55, 215, 55, 255}));
    }
    EXPECT_EQ(notFound->getMinFilter(), ETF_NEAREST);
    EXPECT_EQ(notFound->getMagFilter(), ETF_NEAREST);
    // Asking again for the same kind and type returns the stored texture. With three requests in
    // this test, the driver therefore creates two.
    EXPECT_EQ(fixture.manager().getDefaultTexture(CTextureManager::EDT_NOT_FOUND, ETT_2D), notFound);
    EXPECT_TRUE(log.messages.empty());
    // The silence must not cost the caller its log: after the textures are made, the level has to
    // read ELL_INFORMATION.
    EXPECT_EQ(log.level, ELL_INFORMATION);
    EXPECT_EQ(fixture.driver->created, 2);
}

TEST(TextureLoading, RemoveAllUnregistersTexturesWithOneOtherHolder)
{
    LoadingFixture fixture;
    // The registry holds one reference to each added texture. So held has a count of 2, while
    // shared has 3 because of the second pointer to it, and that difference decides which one
    // removeAll takes out.
    boost::intrusive_ptr<ITexture> held = fixture.manager().addTexture("held", STextureDesc());
    boost::intrusive_ptr<ITexture> shared = fixture.manager().addTexture("shared", STextureDesc());
    boost::intrusive_ptr<ITexture> sharedAgain = shared;
    // The result is dropped at once, yet the texture stays registered because the manager's
    // default slot keeps its own reference.
    fixture.manager().getDefaultTexture(CTextureManager::EDT_NOT_FOUND, ETT_2D);
    // The default texture leaves with its slot's reference, before the
    // count; of the others only the texture with one holder goes.
    EXPECT_EQ(fixture.manager().removeAll(), 1u);
    EXPECT_FALSE(held->isRegistered());
    EXPECT_TRUE(shared->isRegistered());
    // The default texture is gone from the registry too, although the returned count of 1 does not
    // include it.
    EXPECT_EQ(fixture.manager().findTexture("tessel::texture-not-found-2d"), nullptr);
    // The registry's reference went with the registration, which leaves the one in this test.
    EXPECT_EQ(held->getReferenceCount(), 1);
}

TEST(TextureLoading, ReleaseHardwareUnbindsEveryRegisteredTexture)
{
    LoadingFixture fixture;
    boost::intrusive_ptr<ITexture> texture = fixture.manager().addTexture("t", STextureDesc());
    fixture.manager().releaseHardware();
    EXPECT_EQ(texture->getFlags() & ITexture::EF_BOUND, 0);
    // Losing the hardware side does not touch the registration, so the texture can still be found
    // by name or id.
    EXPECT_TRUE(texture->isRegistered());
}

TEST(TextureLoading, SplitArchivesRegisterTheColourAndItsAlpha)
{
    LoadingFixture fixture;
    fixture.manager().setFlag(CTextureManager::ETMO_ARCHIVES, true);
    // The archive carries its own description: the SPLIT word names the alpha channel, here 3, and
    // the two images sit beside it. They use different loaders and different fill bytes, so a swap
    // of colour and alpha would show in the texels.
    fixture.folder.write("leaf.zip", tesseltest::makeStoredZip({{"SPLIT", splitWord(3)},
                                                                {"rgb.txa", makeTestImage('A', 2, 2, 13, 1, 0x01)},
                                                                {"alpha.txb", makeTestImage('B', 2, 2, 13, 1, 0x02)}}));
    tesseltest::RecordingLogger log;
    boost::intrusive_ptr<ITexture> texture = fixture.manager().getTexture("leaf.zip", "leaf");
    ASSERT_TRUE(texture);
    // The alpha image is registered as a texture of its own, under the colour texture's name with
    // "-alpha" added.
    boost::intrusive_ptr<ITexture> alpha = fixture.manager().findTexture("leaf-alpha");
    ASSERT_TRUE(alpha);
    EXPECT_EQ(texture->getAlphaTexture(), alpha);
    EXPECT_EQ(texture->getAlphaChannel(), 3u);
    EXPECT_EQ(texelsOf(*texture), std::vector<u8>(16, 0x01));
    EXPECT_EQ(texelsOf(*alpha), std::vector<u8>(16, 0x02));
    // The log names the entry inside the archive, while the registered file name of the alpha
    // texture is the archive itself.
    EXPECT_TRUE(loadingLogHas(log, "Loaded texture: leaf.zip/rgb.txa"));
    EXPECT_TRUE(loadingLogHas(log, "Loaded texture: leaf.zip/alpha.txb"));
    EXPECT_STREQ(fixture.manager().getTextureFileName(alpha->getId()), "leaf.zip");
}

TEST(TextureLoading, BrokenSplitArchivesAreRefused)
{
    // One valid image serves for both the colour and the alpha entry, so a refusal can only come
    // from the SPLIT word or from an absent entry.
    const std::string rgb = makeTestImage('A', 2, 2);
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> entries;
        const char* message;
    };
    // Channels 4 and -1 lie just outside the range 0 to 3. The cases with absent images use the
    // valid channel 0, so they get past the channel check and reach the check for completeness.
    const Case cases[] = {
        {"five-byte SPLIT",
         {{"SPLIT", splitWord(3, 5)}, {"rgb.txa", rgb}, {"alpha.txa", rgb}},
         "loading broken.zip: corrupt SPLIT file"},
        {"channel 4",
         {{"SPLIT", splitWord(4)}, {"rgb.txa", rgb}, {"alpha.txa", rgb}},
         "loading broken.zip: invalid alpha channel: 4"},
        {"negative channel",
         {{"SPLIT", splitWord(-1)}, {"rgb.txa", rgb}, {"alpha.txa", rgb}},
         "loading broken.zip: invalid alpha channel: -1"},
        {"no alpha",
         {{"SPLIT", splitWord(0)}, {"rgb.txa", rgb}},
         "loading broken.zip: incomplete split texture (no alpha)"},
        {"no rgb",
         {{"SPLIT", splitWord(0)}, {"alpha.txa", rgb}},
         "loading broken.zip: incomplete split texture (no rgb)"},
        {"neither", {{"SPLIT", splitWord(0)}}, "loading broken.zip: incomplete split texture (no rgb and no alpha)"},
    };
    for (const Case& c : cases) {
        // Every case writes the same archive name, so the description is what tells a failing case
        // apart.
        SCOPED_TRACE(c.what);
        LoadingFixture fixture;
        fixture.manager().setFlag(CTextureManager::ETMO_ARCHIVES, true);
        fixture.folder.write("broken.zip", tesseltest::makeStoredZip(c.entries));
        tesseltest::RecordingLogger log;
        EXPECT_EQ(fixture.manager().getTexture("broken.zip"), nullptr);
        ASSERT_FALSE(log.messages.empty());
        // The specific reason has to be the first message; later ones are not compared.
        EXPECT_EQ(log.messages[0].text, c.message);
        EXPECT_EQ(fixture.manager().getEntryCount(), 0u);
    }
}

TEST(TextureLoading, AMultiArchiveLoadsTheEntryNamedLikeTheArchive)
{
    LoadingFixture fixture;
    fixture.manager().setFlag(CTextureManager::ETMO_ARCHIVES | CTextureManager::ETMO_DEFERRED_LOAD, true);
    // The decoy entry comes first and differs in size and fill, so taking the first image instead
    // of the one named like the archive would be noticed. Both image entries end in .zip, which
    // leaves their content to identify the loader.
    fixture.folder.write("pack.zip", tesseltest::makeStoredZip({{"MULTI", ""},
                                                                {"other.zip", makeTestImage('A', 2, 2, 13, 1, 0x05)},
                                                                {"pack.zip", makeTestImage('A', 4, 4, 13, 1, 0x06)}}));
    boost::intrusive_ptr<ITexture> texture = fixture.manager().getTexture("pack.zip");
    ASSERT_TRUE(texture);
    // 4 x 4 belongs to the entry pack.zip; the decoy is 2 x 2.
    EXPECT_EQ(texture->getSize(), core::dimension2di(4, 4));
    // The entry starts somewhere inside the archive, and the texture has to remember where for its
    // deferred load.
    EXPECT_GT(texture->getSourceOffset(), 0);
    // The deferred load reads the entry back from the archive.
    texture->bind(0, 0);
    EXPECT_EQ(texelsOf(*texture), std::vector<u8>(64, 0x06));
}

// The other archive tests use makeStoredZip, whose entries are not compressed. Here the zip
// program packs the files, so a deferred load cannot copy bytes straight from the source offset
// but has to inflate them first.
TEST(TextureLoading, DeferredLoadsOfDeflatedArchiveEntriesAreInflated)
{
    LoadingFixture fixture;
    fixture.manager().setFlag(CTextureManager::ETMO_ARCHIVES | CTextureManager::ETMO_DEFERRED_LOAD, true);
    fixture.folder.write("SPLIT", splitWord(0));
    fixture.folder.write("rgb.txa", makeTestImage('A', 8, 8, 13, 1, 0x0A));
    fixture.folder.write("alpha.txa", makeTestImage('A', 8, 8, 13, 1, 0x0B));
    // Runs inside the test folder, so the entries get plain names without directories. If the zip
    // program is absent or fails, the test stops here and does not go on with an archive that was
    // never made.
    ASSERT_EQ(zktest::RunProgram({"zip", "-9", "-X", "-q", "leaf.zip", "SPLIT", "rgb.txa", "alpha.txa"},
                                 fixture.folder.path()),
              0);
    boost::intrusive_ptr<ITexture> texture = fixture.manager().getTexture("leaf.zip", "leaf");
    ASSERT_TRUE(texture);
    boost::intrusive_ptr<ITexture> alpha = texture->getAlphaTexture();
    ASSERT_TRUE(alpha);
    // No texels after getTexture, so the ones compared below come from the binds.
    EXPECT_EQ(texture->getClientData(), nullptr);
    texture->bind(0, 0);
    alpha->bind(0, 0);
    // 8 x 8 texels of 4 bytes make 256 bytes of a single value, which deflate shrinks well.
    EXPECT_EQ(texelsOf(*texture), std::vector<u8>(256, 0x0A));
    EXPECT_EQ(texelsOf(*alpha), std::vector<u8>(256, 0x0B));
}

TEST(TextureLoading, ColorKeyClearsTheKeyAndMakesTheRestOpaque)
{
    LoadingFixture fixture;
    STextureDesc desc;
    desc.width = 4;
    desc.height = 2;
    boost::intrusive_ptr<ITexture> texture = fixture.manager().addTexture("keyed", desc);
    // A8R8G8B8 texels in memory: alpha, red, green, blue.
    const u8 magenta[4] = {0x10, 255, 0, 255};
    const u8 other[4] = {0x10, 1, 2, 3};
    u8* texels = static_cast<u8*>(texture->lock(1, 0, 0));
    ASSERT_NE(texels, nullptr);
    // Texels 0, 3 and 6 get the key color, the other five do not.
    for (int i = 0; i < 8; ++i) {
        memcpy(texels + i * 4, i % 3 == 0 ? magenta : other, 4);
    }
    texture->unlock();
    // The key's alpha is 7 and the texels' is 0x10, yet they must match: only red, green and blue
    // are compared.
    EXPECT_TRUE(fixture.manager().makeColorKeyTexture(texture.get(), SColor(7, 255, 0, 255)));
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        // Reads through the pointer from the earlier lock, which relies on the color key being
        // applied in place to the same client data.
        const std::vector<u8> texel(texels + i * 4, texels + i * 4 + 4);
        const std::vector<u8> expected = i % 3 == 0 ? std::vector<u8>{0, 0, 0, 0} : std::vector<u8>{255, 1, 2, 3};
        EXPECT_EQ(texel, expected);
    }

    tesseltest::RecordingLogger log;
    // Takes the key from a texel position. Column 4 is one past the end of a row of 4, so the call
    // is refused with one message and the texels stay as they are.
    EXPECT_FALSE(fixture.manager().makeColorKeyTexture(texture.get(), core::vector2di(4, 0)));
    EXPECT_EQ(log.messages.size(), 1u);
    // Texel 1 now holds 255, 1, 2, 3, so that becomes the key and its four bytes, at offset 4, are
    // cleared.
    EXPECT_TRUE(fixture.manager().makeColorKeyTexture(texture.get(), core::vector2di(1, 0)));
    EXPECT_EQ(std::vector<u8>(texels + 4, texels + 8), (std::vector<u8>{0, 0, 0, 0}));

    // A format without an alpha channel has nowhere to store the result, so the call must fail and
    // say so.
    desc.pixelFormat = EPF_R8G8B8;
    boost::intrusive_ptr<ITexture> rgb = fixture.manager().addTexture("rgb", desc);
    EXPECT_FALSE(fixture.manager().makeColorKeyTexture(rgb.get(), SColor(255, 0, 0, 0)));
    EXPECT_TRUE(loadingLogHas(log, "Error: Unsupported texture color format for making color key channel."));
}

TEST(TextureLoading, NamesResolveAsTheOptionsSayAndOpenFilesLoadToo)
{
    LoadingFixture fixture;
    fixture.folder.write("named.txa", makeTestImage('A', 2, 2));
    EXPECT_EQ(fixture.manager().resolvePath("named.txa"), "named.txa");
    fixture.manager().setFlag(CTextureManager::ETMO_ABSOLUTE_PATH_NAMES, true);
    EXPECT_EQ(fixture.manager().resolvePath("named.txa"), fixture.fileSystem->getAbsolutePath("named.txa"));
    // The absolute path option is still on here. With both set, the name reported by the opened
    // file is the expected one.
    fixture.manager().setFlag(CTextureManager::ETMO_OPENED_FILE_NAMES, true);
    boost::intrusive_ptr<io::IReadFile> file = fixture.fileSystem->createAndOpenFile("named.txa");
    ASSERT_TRUE(file);
    EXPECT_EQ(fixture.manager().resolvePath("named.txa"), file->getFileName());
    // Back to plain names, so that the lookups below depend on the given name alone.
    fixture.manager().setFlag(CTextureManager::ETMO_ABSOLUTE_PATH_NAMES | CTextureManager::ETMO_OPENED_FILE_NAMES,
                              false);

    boost::intrusive_ptr<ITexture> texture = fixture.manager().getTexture(file.get(), "opened");
    ASSERT_TRUE(texture);
    EXPECT_STREQ(texture->getName(), "opened");
    // The same open file is passed again, but the name is already registered, so the existing
    // texture comes back.
    EXPECT_EQ(fixture.manager().getTexture(file.get(), "opened"), texture);

    // The usage option applies to textures made after it is set.
    fixture.manager().setFlag(CTextureManager::ETMO_USAGE_DYNAMIC, true);
    boost::intrusive_ptr<ITexture> made = fixture.manager().addTexture("made", 8, 4, EPF_L8);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getUsage(), ETU_DYNAMIC);
    EXPECT_EQ(made->getPixelFormat(), EPF_L8);
    EXPECT_EQ(made->getSize(), core::dimension2di(8, 4));
}

// With one alpha bit, a texel becomes either fully opaque or zero. The 8-bit key is matched in the
// 5-bit format: 255, 0, 255 becomes 31, 0, 31, and (31 << 10) | 31 is 0x7C1F.
TEST(TextureLoading, ColorKeyOnA1R5G5B5SetsTheAlphaBitOrClearsTheTexel)
{
    LoadingFixture fixture;
    boost::intrusive_ptr<ITexture> texture = fixture.manager().addTexture("keyed16", 2, 1, EPF_A1R5G5B5);
    ASSERT_TRUE(texture);
    u16* texels = static_cast<u16*>(texture->lock(1, 0, 0));
    ASSERT_NE(texels, nullptr);
    texels[0] = 0x7C1F;  // red and blue full, alpha clear: the key
    texels[1] = 0x0001;
    texture->unlock();
    EXPECT_TRUE(fixture.manager().makeColorKeyTexture(texture.get(), SColor(0, 255, 0, 255)));
    EXPECT_EQ(texels[0], 0u);
    // Not the key: bit 15, the alpha bit, is set and the color bits are kept, so 0x0001 becomes
    // 0x8001.
    EXPECT_EQ(texels[1], 0x8001u);
}
