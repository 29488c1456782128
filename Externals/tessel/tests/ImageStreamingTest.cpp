// Streaming a file's levels into textures through the generic reader, over
// files held in memory, into CPU-side textures of the null driver.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "RecordingLogger.h"
#include "tessel/io/CMemoryReadFile.h"
#include "tessel/video/CImageDataReader.h"
#include "tessel/video/CNullTexture.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/SPixelFormatDesc.h"
#include "tessel/video/STextureDesc.h"
#include "tessel/video/loadTextureData.h"

namespace image_streaming_test {

using namespace tessel;
using namespace tessel::video;

// Streams files made in memory into null textures and checks the bytes that arrive or the messages
// that are logged. One description tells how the file is laid out and another what the texture
// should be, so a test can ask for a smaller size, another format or something the file cannot
// give. The generated files carry their face and level number in every byte, which shows where a
// texture level was read from. The reader is built over the file's description, and the load fills
// the texture from it.
STextureDesc streamDesc(u32 type, u32 format, s32 width, s32 height, bool mipmaps)
{
    STextureDesc desc;
    desc.type = type;
    desc.pixelFormat = format;
    desc.width = width;
    desc.height = height;
    desc.hasMipmaps = mipmaps;
    return desc;
}

// Faces one after the other, each level filled with the byte
// 16 x face + level.
std::string levelFile(const STextureDesc& desc)
{
    // A 256x256 file with mipmaps has levels 0 to 8. Fewer than 16 levels per face keeps the fill
    // bytes of different faces apart.
    const u32 levels = desc.hasMipmaps ? getMipmapLevelCount(desc.width, desc.height, 1) : 1;
    std::string bytes;
    for (u32 face = 0; face < (desc.type == ETT_CUBE_MAP ? 6u : 1u); ++face) {
        for (u32 level = 0; level < levels; ++level) {
            bytes.append(
                computeMipLevelSize3D(desc.pixelFormat, desc.width, desc.height, 1, static_cast<u8>(level), false),
                static_cast<char>(16 * face + level));
        }
    }
    return bytes;
}

struct StreamResult {
    bool loaded;
    boost::intrusive_ptr<ITexture> texture;
    std::vector<std::string> messages;
};

StreamResult stream(const STextureDesc& fileDesc, const std::string& bytes, const STextureDesc& textureDesc,
                    bool flip = false)
{
    // Nothing below is handed the logger, so it must exist before the calls whose messages it
    // gathers.
    tesseltest::RecordingLogger log;
    // The name given here is the one that the expected messages quote.
    boost::intrusive_ptr<io::IReadFile> file(
        new io::CMemoryReadFile(bytes.data(), static_cast<s32>(bytes.size()), "level.bin", false));
    boost::intrusive_ptr<ITexture> texture = createNullTexture("streamed", nullptr, textureDesc);
    CImageDataReader reader(file.get(), fileDesc, flip, true);
    // The load runs while the result is being built, so the messages can be copied only
    // afterwards. The texture is returned even when loading fails.
    StreamResult result{loadTextureData(reader, fileDesc, texture.get()), texture, {}};
    for (const auto& message : log.messages) {
        result.messages.push_back(message.text);
    }
    return result;
}

// Every byte of (face, level) of the texture equals `value`.
bool levelHolds(ITexture& texture, u8 face, u8 level, u8 value)
{
    const u8* data = static_cast<const u8*>(texture.getData(face, level));
    // A level without data counts as a mismatch, not as a crash.
    if (!data) {
        return false;
    }
    for (u32 i = 0; i < texture.getLevelSize(level); ++i) {
        if (data[i] != value) {
            return false;
        }
    }
    return true;
}

TEST(ImageStreaming, SmallerTexturesTakeTheFilesLowerLevels)
{
    const STextureDesc file = streamDesc(ETT_2D, EPF_L8, 256, 256, true);
    const StreamResult result = stream(file, levelFile(file), streamDesc(ETT_2D, EPF_L8, 64, 64, true));
    ASSERT_TRUE(result.loaded);
    ASSERT_EQ(result.texture->getLevelCount(), 7);
    for (u8 level = 0; level < 7; ++level) {
        // 64 is 256 halved twice, so texture level 0 is file level 2, and the 1x1 level 6 is file
        // level 8.
        EXPECT_TRUE(levelHolds(*result.texture, 0, level, static_cast<u8>(level + 2))) << int(level);
    }
}

TEST(ImageStreaming, SizesTheFileCannotServeFail)
{
    struct Case {
        STextureDesc file;
        STextureDesc texture;
        const char* message;
    };
    // 512 exceeds the file's 256. A 128 texture needs level 1, which a file without mipmaps ends
    // before. Halving 256x128 gives 128x64 and then 64x32, so no level is 64x64.
    const Case cases[] = {
        {streamDesc(ETT_2D, EPF_L8, 256, 256, true), streamDesc(ETT_2D, EPF_L8, 512, 512, true),
         "loading level.bin: requested texture size too large"},
        {streamDesc(ETT_2D, EPF_L8, 256, 256, false), streamDesc(ETT_2D, EPF_L8, 128, 128, false),
         "loading level.bin: read error"},
        {streamDesc(ETT_2D, EPF_L8, 256, 128, false), streamDesc(ETT_2D, EPF_L8, 64, 64, false),
         "loading level.bin: requested texture size too large"},
    };
    for (const Case& c : cases) {
        const StreamResult result = stream(c.file, levelFile(c.file), c.texture);
        EXPECT_FALSE(result.loaded);
        // Comparing the whole list also proves that a failure is logged once.
        EXPECT_EQ(result.messages, std::vector<std::string>{c.message});
    }
}

TEST(ImageStreaming, TruncatedLevelsAreReadErrors)
{
    const STextureDesc file = streamDesc(ETT_2D, EPF_R8G8B8A8, 8, 8, true);
    const std::string bytes = levelFile(file);
    // The levels take 256, 64, 16 and 4 bytes, so the cut leaves the 1x1 level with 3 of its 4.
    // The first texture has the file's format, the second needs its channels reordered, and both
    // must notice.
    for (const STextureDesc& texture :
         {streamDesc(ETT_2D, EPF_R8G8B8A8, 8, 8, true), streamDesc(ETT_2D, EPF_B8G8R8A8, 8, 8, true)}) {
        const StreamResult result = stream(file, bytes.substr(0, bytes.size() - 1), texture);
        EXPECT_FALSE(result.loaded);
        EXPECT_EQ(result.messages, std::vector<std::string>{"loading level.bin: read error"});
    }
}

TEST(ImageStreaming, CubeFacesGoFaceByFace)
{
    // 4x4 R8G8B8A8 faces are 64 bytes: not whole 128-byte blocks.
    const STextureDesc file = streamDesc(ETT_CUBE_MAP, EPF_R8G8B8A8, 4, 4, false);
    const StreamResult result = stream(file, levelFile(file), file);
    ASSERT_TRUE(result.loaded);
    for (u8 face = 0; face < 6; ++face) {
        // Face 1 starts at byte 64 of the file, so a read rounded up to 128 bytes would run into
        // it.
        EXPECT_TRUE(levelHolds(*result.texture, face, 0, static_cast<u8>(16 * face))) << int(face);
    }
}

TEST(ImageStreaming, ConvertsFlipsAndMapsWithoutMixingPitches)
{
    // Two rows of L8: 1 2 / 3 4, stored bottom-up.
    const STextureDesc file = streamDesc(ETT_2D, EPF_L8, 2, 2, false);
    const std::string rows("\x03\x04\x01\x02", 4);
    StreamResult result = stream(file, rows, streamDesc(ETT_2D, EPF_L8, 2, 2, false), true);
    ASSERT_TRUE(result.loaded);
    // This points into the texture held by the result, which is assigned anew below, so it must
    // not be read after that.
    const u8* flipped = static_cast<const u8*>(result.texture->getData(0, 0));
    EXPECT_EQ(std::vector<u8>(flipped, flipped + 4), (std::vector<u8>{1, 2, 3, 4}));

    // A 128x128 L8 file is as large as a 64x64 R8G8B8A8 level 0: the level
    // still goes through a staging buffer, converted pixel by pixel.
    const STextureDesc large = streamDesc(ETT_2D, EPF_L8, 128, 128, true);
    result = stream(large, levelFile(large), streamDesc(ETT_2D, EPF_R8G8B8A8, 64, 64, true));
    ASSERT_TRUE(result.loaded);
    const u8* level0 = static_cast<const u8*>(result.texture->getData(0, 0));
    // The texture's level 0 is file level 1, filled with 1: luminance goes to red, green and blue,
    // and alpha becomes 255.
    EXPECT_EQ(std::vector<u8>(level0, level0 + 4), (std::vector<u8>{1, 1, 1, 255}));
    const u8* level1 = static_cast<const u8*>(result.texture->getData(0, 1));
    EXPECT_EQ(std::vector<u8>(level1, level1 + 4), (std::vector<u8>{2, 2, 2, 255}));
}

}  // namespace image_streaming_test
