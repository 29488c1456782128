/*
 * Tests the KTX loader on files assembled in memory. SKtxFields holds the header values, ktxFile
 * turns them and a list of images into bytes, and the tests pass those bytes to loadHeader, then
 * create a null texture from the description and fill it with loadData. That order matters, as the
 * texture's size and format come from the header. A RecordingLogger made before a call catches its
 * messages, so a test can tell a reported failure from a silent one.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "ArchiveFixtures.h"
#include "RecordingLogger.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CNullTexture.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/ImageFormats.h"
#include "tessel/video/SPixelFormatDesc.h"
#include "tessel/video/STextureDesc.h"

namespace ktx_image_test {

using namespace tessel;
using namespace tessel::video;
using tesseltest::memoryFile;
using tesseltest::RecordingLogger;

// The defaults describe a valid 4x4 RGBA texture with one face and one level, so a test sets only
// the fields it is about.
struct SKtxFields {
    u32 glType = 0x1401;
    u32 glFormat = 0x1908;
    u32 internalFormat = 0x8058;
    u32 width = 4;
    u32 height = 4;
    u32 depth = 0;
    u32 arrays = 0;
    u32 faces = 1;
    u32 levels = 1;
    bool bigEndian = false;
};

// Overwrites four existing bytes and never grows the string, so the caller must size it first.
// 0x04030201 becomes 01 02 03 04, or 04 03 02 01 when bigEndian is set.
void putWord(std::string& bytes, size_t at, u32 value, bool bigEndian)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + (bigEndian ? 3 - i : i)] = static_cast<char>(value >> (8 * i));
    }
}

// A KTX file: the header, 5 bytes of key and value data, then `images` in
// file order (level by level, faces inside a level), each preceded at the
// level's first face by its size and padded to 4 bytes.
std::string ktxFile(const SKtxFields& f, const std::vector<std::string>& images = {})
{
    std::string bytes = "\xAB\x4B\x54\x58\x20\x31\x31\xBB\x0D\x0A\x1A\x0A";
    // The header is 64 bytes: 12 of identifier and 13 words of 4.
    bytes.resize(64);
    // The first word goes through putWord like the rest, so its byte order tells the reader how to
    // read the others. The third word is 1 for every pixel type. The last is the size of the key
    // and value data and must match the 5 bytes appended below.
    const u32 words[] = {0x04030201, f.glType, 1,        f.glFormat, f.internalFormat, f.glFormat, f.width,
                         f.height,   f.depth,  f.arrays, f.faces,    f.levels,         5};
    for (size_t i = 0; i < std::size(words); ++i) {
        putWord(bytes, 12 + 4 * i, words[i], f.bigEndian);
    }
    // The explicit length keeps the null bytes, which a plain literal would cut off.
    bytes += std::string("kv\0\0\0", 5);
    for (size_t i = 0; i < images.size(); ++i) {
        // The size word gives the size of one face, not of the whole level. With six faces it
        // precedes images 0, 6, 12 and so on.
        if (i % f.faces == 0) {
            std::string size(4, '\0');
            putWord(size, 0, static_cast<u32>(images[i].size()), f.bigEndian);
            bytes += size;
        }
        // The outer remainder avoids four needless bytes when the size is already a multiple of 4:
        // 5 bytes get 3 of padding, 16 get none. The filler is not zero, so padding mistaken for
        // pixels shows up in a comparison.
        bytes += images[i] + std::string((4 - images[i].size() % 4) % 4, '\xEE');
    }
    return bytes;
}

// In KTX, compressed data has a type and format of 0, and the internal format alone identifies it.
SKtxFields compressed(u32 internalFormat, u32 width, u32 height)
{
    SKtxFields f;
    f.glType = 0;
    f.glFormat = 0;
    f.internalFormat = internalFormat;
    f.width = width;
    f.height = height;
    return f;
}

TEST(KTXImage, HeadersGiveTheirDescriptionOrMessage)
{
    SKtxFields bigEndian;
    bigEndian.bigEndian = true;
    SKtxFields noLevels;
    noLevels.levels = 0;
    SKtxFields oneDimension;
    oneDimension.height = 0;
    SKtxFields volume;
    volume.depth = 4;
    SKtxFields cube;
    cube.faces = 6;
    SKtxFields fullChain;
    fullChain.width = fullChain.height = 256;
    fullChain.levels = 9;
    SKtxFields packed;
    // Here a pixel is one 32-bit word, so its byte order in memory follows the file's. The same
    // type therefore gives A8B8G8R8 in one order and R8G8B8A8 in the other.
    packed.glType = 0x8035;
    SKtxFields packedBig = packed;
    packedBig.bigEndian = true;
    SKtxFields packedBgraReversed;
    packedBgraReversed.glType = 0x8367;
    packedBgraReversed.glFormat = 0x80E1;
    SKtxFields shorts;
    shorts.glType = 0x8033;
    SKtxFields luminance;
    luminance.glFormat = 0x1909;
    luminance.glType = 0x1403;
    SKtxFields unknown = compressed(0x9999, 4, 4);
    SKtxFields arrays;
    arrays.arrays = 2;
    SKtxFields noWidth;
    noWidth.width = 0;
    SKtxFields depthWithoutHeight;
    depthWithoutHeight.height = 0;
    depthWithoutHeight.depth = 2;
    // A 256x256 chain needs 9 levels to reach 1x1. One level or the full chain is accepted, but 5
    // levels are not.
    SKtxFields shortChain = fullChain;
    shortChain.levels = 5;
    SKtxFields deepCube = cube;
    deepCube.depth = 1;
    SKtxFields threeFaces;
    threeFaces.faces = 3;
    // A null message means the header must load and match the other columns. With a message,
    // loading must fail and the zeros are not looked at.
    const struct {
        const char* what;
        SKtxFields fields;
        u32 format;
        u32 type;
        s32 height;
        s32 depth;
        const char* message;
    } cases[] = {
        {"RGBA bytes", SKtxFields(), EPF_R8G8B8A8, ETT_2D, 4, 1, nullptr},
        {"RGBA bytes, other byte order", bigEndian, EPF_R8G8B8A8, ETT_2D, 4, 1, nullptr},
        {"0 levels mean one", noLevels, EPF_R8G8B8A8, ETT_2D, 4, 1, nullptr},
        {"1D", oneDimension, EPF_R8G8B8A8, ETT_1D, 1, 1, nullptr},
        {"volume", volume, EPF_R8G8B8A8, ETT_3D, 4, 4, nullptr},
        {"cube", cube, EPF_R8G8B8A8, ETT_CUBE_MAP, 4, 1, nullptr},
        {"full chain", fullChain, EPF_R8G8B8A8, ETT_2D, 256, 1, nullptr},
        {"8-8-8-8 in this order", packed, EPF_A8B8G8R8, ETT_2D, 4, 1, nullptr},
        {"8-8-8-8 in the other order", packedBig, EPF_R8G8B8A8, ETT_2D, 4, 1, nullptr},
        {"BGRA 8-8-8-8 reversed", packedBgraReversed, EPF_B8G8R8A8, ETT_2D, 4, 1, nullptr},
        {"4-4-4-4", shorts, EPF_R4G4B4A4, ETT_2D, 4, 1, nullptr},
        {"luminance 16", luminance, EPF_L16, ETT_2D, 4, 1, nullptr},
        {"DXT5", compressed(0x83F3, 4, 4), EPF_COMPRESSED_RGBA_S3TC_DXT5, ETT_2D, 4, 1, nullptr},
        {"ETC1", compressed(0x8D64, 4, 4), EPF_COMPRESSED_RGB8_ETC, ETT_2D, 4, 1, nullptr},
        {"PVRTC 512x256", compressed(0x8C00, 512, 256), EPF_COMPRESSED_RGB_PVRTC_4BPP, ETT_2D, 256, 1, nullptr},
        {"unknown internal format", unknown, EPF_UNKNOWN, ETT_2D, 4, 1, nullptr},
        {"arrays", arrays, 0, 0, 0, 0, "loading x.ktx: texture arrays not supported"},
        {"no width", noWidth, 0, 0, 0, 0, "loading x.ktx: null width in file"},
        {"depth without height", depthWithoutHeight, 0, 0, 0, 0,
         "loading x.ktx: invalid dimensions in file (height == 0 while detph > 0)"},
        {"short chain", shortChain, 0, 0, 0, 0, "loading x.ktx: incomplete mipmap chain not supported"},
        {"cube with depth", deepCube, 0, 0, 0, 0, "loading x.ktx: invalid cube map dimensions"},
        {"three faces", threeFaces, 0, 0, 0, 0, "loading x.ktx: invalid number of faces in file"},
        {"PVRTC 300x256", compressed(0x8C02, 300, 256), 0, 0, 0, 0, "loading x.ktx: NPOT PVRTC tetures not supported"},
    };
    boost::intrusive_ptr<IImageLoader> loader(createKTXImageLoader());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingLogger logger;
        STextureDesc desc;
        // The file has no images here, so loadHeader must manage with the header alone.
        const bool loaded = loader->loadHeader(memoryFile(ktxFile(c.fields), "x.ktx").get(), desc);
        if (c.message) {
            EXPECT_FALSE(loaded);
            ASSERT_EQ(logger.messages.size(), 1u);
            // The text is compared exactly, so the spelling in the table has to stay the same as
            // the loader's.
            EXPECT_EQ(logger.messages[0].text, c.message);
            continue;
        }
        ASSERT_TRUE(loaded);
        EXPECT_TRUE(logger.messages.empty());
        EXPECT_EQ(desc.pixelFormat, c.format);
        EXPECT_EQ(desc.type, c.type);
        EXPECT_EQ(desc.height, c.height);
        EXPECT_EQ(desc.depth, c.depth);
        // A level count of 0 is treated like 1: neither sets hasMipmaps.
        EXPECT_EQ(desc.hasMipmaps, c.fields.levels > 1);
        EXPECT_EQ(desc.layout, c.format == EPF_COMPRESSED_RGB_PVRTC_4BPP ? u32(ETL_SWIZZLED) : u32(ETL_LINEAR));
    }
    // A short header or another identifier fails silently; no whole images.
    RecordingLogger logger;
    STextureDesc desc;
    // 63 bytes is one short of a full header.
    EXPECT_FALSE(loader->loadHeader(memoryFile(ktxFile(SKtxFields()).substr(0, 63), "x.ktx").get(), desc));
    std::string other = ktxFile(SKtxFields());
    other[1] = 'X';
    EXPECT_FALSE(loader->loadHeader(memoryFile(other, "x.ktx").get(), desc));
    EXPECT_FALSE(loader->isALoadableFileFormat(memoryFile(other, "x.ktx").get()));
    // The name has no extension, so the identifier bytes alone must be enough.
    EXPECT_TRUE(loader->isALoadableFileFormat(memoryFile(ktxFile(SKtxFields()), "x").get()));
    EXPECT_TRUE(logger.messages.empty());
    EXPECT_FALSE(loader->canLoadImages());
    EXPECT_FALSE(loader->loadImage(memoryFile(ktxFile(SKtxFields()), "x.ktx").get()));
}

// Bytes need no swapping; 16-bit pixels written in the other byte order are
// swapped on the way into the texture.
TEST(KTXImage, TheOtherByteOrderSwapsWidePixelsOnly)
{
    boost::intrusive_ptr<IImageLoader> loader(createKTXImageLoader());
    struct Case {
        const char* what;
        u32 glType;
        std::string stored;
        std::string loaded;
    };
    // In the second case each pixel is two bytes wide, so the swap stays within a pixel: 12 34 AB
    // CD becomes 34 12 CD AB.
    const Case cases[] = {
        {"bytes", 0x1401, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8),
         std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)},
        {"4-4-4-4", 0x8033, std::string("\x12\x34\xAB\xCD", 4), std::string("\x34\x12\xCD\xAB", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SKtxFields f;
        f.bigEndian = true;
        // ktxFile writes the same third header word for both cases, so the width of the swap has
        // to follow from the pixel type or format.
        f.glType = c.glType;
        f.width = 2;
        f.height = 1;
        const std::string file = ktxFile(f, {c.stored});
        STextureDesc desc;
        ASSERT_TRUE(loader->loadHeader(memoryFile(file, "x.ktx").get(), desc));
        const auto texture = createNullTexture("t", nullptr, desc);
        RecordingLogger logger;
        ASSERT_TRUE(loader->loadData(memoryFile(file, "x.ktx").get(), desc, texture))
            << (logger.messages.empty() ? "" : logger.messages[0].text);
        const u8* data = static_cast<const u8*>(texture->getData(0, 0));
        ASSERT_TRUE(data);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), c.loaded.size()), c.loaded);
    }
}

// A level whose stored size is larger than the level would write past the
// level's memory: refused. Truncated data and hostile sizes fail too.
TEST(KTXImage, BadLevelsFail)
{
    boost::intrusive_ptr<IImageLoader> loader(createKTXImageLoader());
    SKtxFields f;
    f.width = 2;
    f.height = 2;
    const std::string good = ktxFile(f, {std::string(16, 'a')});
    // A 2x2 level takes 16 bytes. All 20 stored bytes are really there, so the failure comes from
    // the size word and not from a short file.
    std::string oversized = ktxFile(f, {std::string(20, 'a')});
    std::string hostileKeyValues = good;
    // Offset 60 is the last header word, the size of the key and value data. This value would move
    // the read position far past the end of the file.
    putWord(hostileKeyValues, 60, 0x7FFFFFF0u, false);
    const struct {
        const char* what;
        std::string file;
        bool loads;
    } cases[] = {
        {"good", good, true},
        {"stored size above the level's", oversized, false},
        {"truncated data", good.substr(0, good.size() - 3), false},
        {"missing size word", good.substr(0, 64 + 5 + 2), false},
        {"hostile key and value size", hostileKeyValues, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        STextureDesc desc;
        // Every header here is intact, so loadHeader must succeed even for the bad files, and the
        // failure has to come from loadData.
        ASSERT_TRUE(loader->loadHeader(memoryFile(c.file, "x.ktx").get(), desc));
        const auto texture = createNullTexture("t", nullptr, desc);
        EXPECT_EQ(loader->loadData(memoryFile(c.file, "x.ktx").get(), desc, texture), c.loads);
    }
}

// A 256x256 cube map with its whole chain into a 64x64 texture: file levels
// 2 to 8 of each face, byte for byte.
TEST(KTXImage, SmallerTexturesTakeTheFilesLowerLevels)
{
    SKtxFields f;
    f.width = f.height = 256;
    f.levels = 9;
    f.faces = 6;
    std::vector<std::string> images;
    for (u8 level = 0; level < 9; ++level) {
        for (u32 face = 0; face < 6; ++face) {
            // Each image is filled with a byte of its own, 16 * face + level. Levels stay below
            // 16, so no two images share a value, and the largest, 88, fits in a signed char.
            images.emplace_back(computeMipLevelSize(EPF_R8G8B8A8, 256, 256, level, false),
                                static_cast<char>(16 * face + level));
        }
    }
    const std::string file = ktxFile(f, images);
    boost::intrusive_ptr<IImageLoader> loader(createKTXImageLoader());
    STextureDesc read;
    ASSERT_TRUE(loader->loadHeader(memoryFile(file, "x.ktx").get(), read));
    // The copy keeps the cube type, format and mipmap flag and changes only the size. Level 2 of
    // the file is 64x64, so loadData has to skip two levels of every face.
    STextureDesc small = read;
    small.width = small.height = 64;
    const auto texture = createNullTexture("t", nullptr, small);
    ASSERT_TRUE(loader->loadData(memoryFile(file, "x.ktx").get(), small, texture));
    ASSERT_EQ(texture->getLevelCount(), 7);
    for (u8 face = 0; face < 6; ++face) {
        for (u8 level = 0; level < 7; ++level) {
            const u8* data = static_cast<const u8*>(texture->getData(face, level));
            ASSERT_TRUE(data);
            // Texture level n is file level n + 2: face 3, level 1 must hold 48 + 1 + 2 = 51.
            const std::string expected(texture->getLevelSize(level), static_cast<char>(16 * face + level + 2));
            // EXPECT_TRUE on the comparison keeps a failure from printing both strings, which are
            // 16384 bytes long at level 0.
            EXPECT_TRUE(std::string(reinterpret_cast<const char*>(data), expected.size()) == expected)
                << int(face) << " " << int(level);
        }
    }
}

}  // namespace ktx_image_test
