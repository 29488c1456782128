// The drivers' texture managers read the engine's image files.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "VectorWriteFile.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/IImageWriter.h"
#include "tessel/video/ITexture.h"

namespace image_formats_test {

using namespace tessel;
using namespace tessel::video;

// Writes small images into a test folder, then has the null driver's texture manager load them
// back by name through a file system laid over that folder. Each loading test runs in the same
// order: fill the folder, wrap it, hand it to the manager, load, then take it away again. Files
// come from the manager's own writers where one takes the extension, and are put together byte by
// byte otherwise. The last test turns the writers on a file that runs out of room and expects each
// of them to return false.
TEST(ImageFormats, TheNullDriversTexturesLoadEveryWrittenFormat)
{
    CNullDriver driver(nullptr);
    CTextureManager& manager = *driver.getTextureManager();
    ASSERT_EQ(manager.getImageLoaderCount(), 7u);
    ASSERT_EQ(manager.getImageWriterCount(), 5u);

    tesseltest::FileTestFolder folder;
    u8 pixels[4 * 4 * 4];
    for (u32 i = 0; i < sizeof pixels; ++i) {
        // The product wraps at 256 (i = 37 gives 259, stored as 3), but 7 is odd, so all 64 bytes
        // still differ.
        pixels[i] = static_cast<u8>(i * 7);
    }
    boost::intrusive_ptr<CImage> image(new CImage(EPF_R8G8B8A8, core::dimension2du(4, 4), pixels, false, true));
    const char* names[] = {"a.jpg", "a.tga", "a.png"};
    // The order of the names matters: writer 0 must take .jpg, writer 1 .tga and writer 2 .png.
    for (u32 i = 0; i < 3; ++i) {
        IImageWriter* writer = manager.getImageWriter(i);
        ASSERT_TRUE(writer->isAWriteableFileExtension(names[i]));
        tesseltest::VectorWriteFile out;
        ASSERT_TRUE(writer->writeImage(&out, image, 0)) << names[i];
        folder.write(names[i], std::string(out.data.begin(), out.data.end()));
    }
    // A bitmap: no writer, so made here: 1x1, 24 bits.
    std::string bitmap(54, '\0');
    // The numbers are little-endian and each fits its lowest byte; the zeros of the string supply
    // the rest.
    bitmap[0] = 'B';
    bitmap[1] = 'M';
    bitmap[10] = 54;
    bitmap[14] = 40;
    bitmap[18] = 1;
    bitmap[22] = 1;
    bitmap[26] = 1;
    bitmap[28] = 24;
    // One 24-bit pixel is 3 bytes and rows are padded to 4. The explicit length keeps the closing
    // zero, which a plain literal would lose.
    folder.write("a.bmp", bitmap + std::string("\x01\x02\x03\x00", 4));

    boost::intrusive_ptr<io::CFileSystem> fileSystem(new io::CFileSystem(&folder.fs()));
    manager.setFileSystem(fileSystem.get());
    for (const char* name : {"a.jpg", "a.tga", "a.png", "a.bmp"}) {
        boost::intrusive_ptr<ITexture> texture = manager.getTexture(name);
        ASSERT_TRUE(texture) << name;
        const bool bitmapFile = std::string(name) == "a.bmp";
        EXPECT_EQ(texture->getSize().Width, bitmapFile ? 1 : 4) << name;
        EXPECT_EQ(texture->getSize().Height, bitmapFile ? 1 : 4) << name;
        EXPECT_TRUE(manager.createImageFromFile(name)) << name;
    }
    // The file system and the folder are destroyed before the driver, so its manager lets go of
    // them here.
    manager.setFileSystem(nullptr);
}

// A KTX file of 4x4 RGBA bytes with its three levels: byte value 16 + level.
std::string ktxChainFile()
{
    std::string bytes = "\xAB\x4B\x54\x58\x20\x31\x31\xBB\x0D\x0A\x1A\x0A";
    // The sides 4, 4 and the level count 3 must agree with the loop that appends the levels.
    const u32 words[] = {0x04030201, 0x1401, 1, 0x1908, 0x8058, 0x1908, 4, 4, 0, 0, 1, 3, 0};
    auto word = [&bytes](u32 value) {
        // Low byte first on every host: 0x04030201 becomes 01 02 03 04.
        for (int i = 0; i < 4; ++i) {
            bytes += static_cast<char>(value >> (8 * i));
        }
    };
    for (u32 value : words) {
        word(value);
    }
    for (u32 level = 0; level < 3; ++level) {
        const u32 side = 4u >> level;
        // Each level follows its own byte count: 64, 16, then 4. All are multiples of 4, so no
        // padding is needed between them.
        word(side * side * 4);
        bytes += std::string(side * side * 4, static_cast<char>(16 + level));
    }
    return bytes;
}

// The GPU containers load through getTexture: the PVR and DDS files from
// their writers, a KTX file with its mip chain; KTX makes no images. (Cube
// maps and lower levels are checked with the loaders themselves: the null
// driver makes no cube maps.)
TEST(ImageFormats, TheTextureManagerLoadsTheGpuContainers)
{
    CNullDriver driver(nullptr);
    CTextureManager& manager = *driver.getTextureManager();
    tesseltest::FileTestFolder folder;
    std::vector<u8> pixels(4 * 4 * 4, 9);
    boost::intrusive_ptr<CImage> image(new CImage(EPF_R8G8B8A8, core::dimension2du(4, 4), pixels.data(), false, true));
    // Writers are found by asking for the extension, so their order does not matter here.
    for (u32 i = 0; i < manager.getImageWriterCount(); ++i) {
        IImageWriter* writer = manager.getImageWriter(i);
        for (const char* name : {"a.pvr", "a.dds"}) {
            if (!writer->isAWriteableFileExtension(name)) {
                continue;
            }
            tesseltest::VectorWriteFile out;
            ASSERT_TRUE(writer->writeImage(&out, image, 0)) << name;
            folder.write(name, std::string(out.data.begin(), out.data.end()));
        }
    }
    folder.write("chain.ktx", ktxChainFile());
    boost::intrusive_ptr<io::CFileSystem> fileSystem(new io::CFileSystem(&folder.fs()));
    manager.setFileSystem(fileSystem.get());
    for (const char* name : {"a.pvr", "a.dds"}) {
        boost::intrusive_ptr<ITexture> texture = manager.getTexture(name);
        ASSERT_TRUE(texture) << name;
        EXPECT_EQ(texture->getPixelFormat(), static_cast<u32>(EPF_R8G8B8A8)) << name;
        EXPECT_EQ(static_cast<const u8*>(texture->getData(0, 0))[5], 9) << name;
    }
    boost::intrusive_ptr<ITexture> chain = manager.getTexture("chain.ktx");
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->getSize().Width, 4);
    EXPECT_EQ(static_cast<const u8*>(chain->getData(0, 0))[3], 16);
    EXPECT_FALSE(manager.createImageFromFile("chain.ktx"));
    manager.setFileSystem(nullptr);
}

// Takes `room` bytes, then refuses every write.
class FullWriteFile : public io::IWriteFile {
public:
    explicit FullWriteFile(u32 room) : m_room(room) {}
    s32 write(const void* /*buffer*/, u32 size) override
    {
        // A short count is the sign of a full file: with room for 10, writes of 8 return 8, then
        // 2, then 0.
        const u32 taken = size < m_room ? size : m_room;
        m_room -= taken;
        return static_cast<s32>(taken);
    }
    bool seek(s32, bool) override { return false; }
    s32 getPos() const override { return 0; }
    const char* getFileName() const override { return "full"; }
    const char* getFullPath() const override { return "full"; }

private:
    u32 m_room;
};

TEST(ImageFormats, WritersReportAFullFileInsteadOfEndingTheProcess)
{
    CNullDriver driver(nullptr);
    CTextureManager& manager = *driver.getTextureManager();
    std::vector<u8> pixels(64 * 64 * 4, 77);
    boost::intrusive_ptr<CImage> image(
        new CImage(EPF_R8G8B8A8, core::dimension2du(64, 64), pixels.data(), false, true));
    // Every file is longer than the largest room.
    for (u32 room : {0u, 10u, 40u}) {
        for (u32 i = 0; i < manager.getImageWriterCount(); ++i) {
            // A new file for each writer, since the room is used up by writing. Room 0 refuses the
            // first byte; 10 and 40 accept some before failing.
            FullWriteFile file(room);
            EXPECT_FALSE(manager.getImageWriter(i)->writeImage(&file, image, 0)) << i << " " << room;
        }
    }
}

}  // namespace image_formats_test
