/*
 * Checks the DDS loader and writer against files built in memory. Hand-made headers come from a
 * struct of fields that is laid out as a 128-byte header, and they drive the tables of accepted
 * and refused files together with the log message each refusal leaves. The later cases let the
 * writer produce the file and read it back through a header read followed by a data read into a
 * null texture. Each mip level is filled with its own byte value, so a level that lands in the
 * wrong place shows up in the comparison.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "ArchiveFixtures.h"
#include "RecordingLogger.h"
#include "VectorWriteFile.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CNullTexture.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/ImageFormats.h"
#include "tessel/video/SPixelFormatDesc.h"
#include "tessel/video/STextureDesc.h"

namespace dds_image_test {

using namespace tessel;
using namespace tessel::video;
using Bytes = std::vector<u8>;
using tesseltest::memoryFile;
using tesseltest::RecordingLogger;

// The header values a case can vary. The defaults describe a 4x4 RGB image without alpha or
// mipmaps, so a case sets only what it is about.
struct SHeaderFields {
    u32 width = 4;
    u32 height = 4;
    u32 mipmaps = 0;
    u32 pixelFlags = 0x40;
    // Must point to at least four characters, since ddsFile copies exactly four and does not stop
    // at a zero byte.
    const char* fourCC = "\0\0\0\0";
    u32 masks[4] = {0xFF0000, 0xFF00, 0xFF, 0};
    u32 caps2 = 0;
    u32 depth = 0;
};

// Stores a value as four bytes, lowest first, over bytes that must already exist: 0x1007 at offset
// 8 becomes 07 10 00 00. The string is not grown, so `at + 3` has to lie inside it.
void putWord(std::string& bytes, size_t at, u32 value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>(value >> (8 * i));
    }
}

// A DDS file of the given header fields followed by `data`.
std::string ddsFile(const SHeaderFields& h, const std::string& data = std::string())
{
    // The header is 4 bytes of magic plus the 124 bytes whose size is stored at offset 4. Fields
    // not written below stay zero, among them the bit count at offset 88, so the header cases have
    // to be told apart by flags, masks and FourCC.
    std::string bytes(128, '\0');
    bytes.replace(0, 4, "DDS ");
    putWord(bytes, 4, 124);
    // The depth and mipmap bits are set only when their fields are nonzero. A depth of 4 without
    // mipmaps gives 0x801007.
    putWord(bytes, 8, 0x1007 | (h.depth ? 0x800000u : 0u) | (h.mipmaps ? 0x20000u : 0u));
    putWord(bytes, 12, h.height);
    putWord(bytes, 16, h.width);
    putWord(bytes, 24, h.depth);
    putWord(bytes, 28, h.mipmaps);
    putWord(bytes, 76, 32);
    putWord(bytes, 80, h.pixelFlags);
    bytes.replace(84, 4, h.fourCC, 4);
    // The four masks go to offsets 92, 96, 100 and 104 in the order red, green, blue, alpha.
    for (int i = 0; i < 4; ++i) {
        putWord(bytes, 92 + 4 * i, h.masks[i]);
    }
    putWord(bytes, 112, h.caps2);
    return bytes + data;
}

// Switches the pixel flags to the FourCC kind. The RGB masks keep their defaults, so these cases
// also show that the masks do not matter once a FourCC is announced.
SHeaderFields withFourCC(const char* code)
{
    SHeaderFields h;
    h.pixelFlags = 0x4;
    h.fourCC = code;
    return h;
}

TEST(DDSImage, HeadersGiveTheirDescriptionOrMessage)
{
    SHeaderFields luminance;
    luminance.pixelFlags = 0x20000;
    // Only the red mask changes; the green and blue defaults stay in the header, and the result
    // must still be L8.
    luminance.masks[0] = 0xFF;
    SHeaderFields bgra;
    bgra.pixelFlags = 0x41;
    bgra.masks[3] = 0xFF000000;
    SHeaderFields cube = bgra;
    // 0xFC00 has six bits set, one for each cube face. The partial cube below uses 0x7C00, which
    // has five, and must be refused.
    cube.caps2 = 0x200 | 0xFC00;
    SHeaderFields partialCube = bgra;
    partialCube.caps2 = 0x200 | 0x7C00;
    SHeaderFields shortChain = bgra;
    shortChain.width = shortChain.height = 256;
    // A side of 256 halves down to 1 in nine levels (256, 128, 64 and so on), so a count of 5 is
    // refused and the 9 of the next case is accepted.
    shortChain.mipmaps = 5;
    SHeaderFields fullChain = shortChain;
    fullChain.mipmaps = 9;
    SHeaderFields volume = bgra;
    volume.caps2 = 0x200000;
    volume.depth = 4;
    SHeaderFields oddMasks = bgra;
    oddMasks.masks[0] = 0x7;
    SHeaderFields npot = withFourCC("PTC4");
    npot.width = 12;
    // A null message marks a header that must load, and then format and type are compared. With a
    // message the load must fail, and the zeros in those two columns are not looked at.
    const struct {
        const char* what;
        SHeaderFields fields;
        u32 format;
        u32 type;
        const char* message;
    } cases[] = {
        {"luminance", luminance, EPF_L8, ETT_2D, nullptr},
        {"flags 0x41 with BGRA masks", bgra, EPF_B8G8R8A8, ETT_2D, nullptr},
        {"cube", cube, EPF_B8G8R8A8, ETT_CUBE_MAP, nullptr},
        {"volume", volume, EPF_B8G8R8A8, ETT_3D, nullptr},
        {"full chain", fullChain, EPF_B8G8R8A8, ETT_2D, nullptr},
        {"DXT1", withFourCC("DXT1"), EPF_COMPRESSED_RGBA_S3TC_DXT1, ETT_2D, nullptr},
        {"DXT2", withFourCC("DXT2"), EPF_COMPRESSED_RGBA_S3TC_DXT3, ETT_2D, nullptr},
        {"DXT3", withFourCC("DXT3"), EPF_COMPRESSED_RGBA_S3TC_DXT3, ETT_2D, nullptr},
        {"DXT4", withFourCC("DXT4"), EPF_COMPRESSED_RGBA_S3TC_DXT5, ETT_2D, nullptr},
        {"DXT5", withFourCC("DXT5"), EPF_COMPRESSED_RGBA_S3TC_DXT5, ETT_2D, nullptr},
        {"PTC2", withFourCC("PTC2"), EPF_COMPRESSED_RGBA_PVRTC_2BPP, ETT_2D, nullptr},
        {"PTC4", withFourCC("PTC4"), EPF_COMPRESSED_RGBA_PVRTC_4BPP, ETT_2D, nullptr},
        {"ETC0", withFourCC("ETC0"), EPF_COMPRESSED_RGB8_ETC, ETT_2D, nullptr},
        {"ATC", withFourCC("ATC "), EPF_COMPRESSED_ATC_RGB, ETT_2D, nullptr},
        {"ATCA", withFourCC("ATCA"), EPF_COMPRESSED_ATC_RGBA_EXPLICIT_ALPHA, ETT_2D, nullptr},
        {"ATCI", withFourCC("ATCI"), EPF_COMPRESSED_ATC_RGBA_INTERPOLATED_ALPHA, ETT_2D, nullptr},
        {"ATI1", withFourCC("ATI1"), EPF_COMPRESSED_3DC_X, ETT_2D, nullptr},
        {"ATI2", withFourCC("ATI2"), EPF_COMPRESSED_3DC_XY, ETT_2D, nullptr},
        {"five faces", partialCube, 0, 0, "loading x.dds: partial cube map not supported"},
        {"short chain", shortChain, 0, 0,
         "loading x.dds: only complete mipmap chains are supported; expected 9, got 5"},
        {"masks", oddMasks, 0, 0,
         "loading x.dds: unknown pixel format (0x00000007, 0x0000ff00, 0x000000ff, 0xff000000)"},
        {"NPOT PVRTC", npot, 0, 0, "loading x.dds: NPOT PVRTC tetures not supported"},
        {"FourCC", withFourCC("XYZW"), 0, 0, "loading x.dds: unknown FourCC -- XYZW"},
    };
    boost::intrusive_ptr<IImageLoader> loader(createDDSImageLoader());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new logger for each case keeps the message count below tied to a single load.
        RecordingLogger logger;
        STextureDesc desc;
        const bool loaded = loader->loadHeader(memoryFile(ddsFile(c.fields), "x.dds").get(), desc);
        if (c.message) {
            EXPECT_FALSE(loaded);
            // Asserted rather than expected, because the next line reads the first message and
            // needs it to exist.
            ASSERT_EQ(logger.messages.size(), 1u);
            EXPECT_EQ(logger.messages[0].text, c.message);
            continue;
        }
        ASSERT_TRUE(loaded);
        EXPECT_TRUE(logger.messages.empty());
        EXPECT_EQ(desc.pixelFormat, c.format);
        EXPECT_EQ(desc.type, c.type);
        // A count of 0 means no mipmaps, while the full chain of 9 sets the flag.
        EXPECT_EQ(desc.hasMipmaps, c.fields.mipmaps > 1);
    }
    // A header read that comes short, or of other sizes, fails silently.
    RecordingLogger logger;
    STextureDesc desc;
    // 100 of the 128 header bytes are there, so the read ends early.
    EXPECT_FALSE(loader->loadHeader(memoryFile(ddsFile(bgra).substr(0, 100), "x.dds").get(), desc));
    std::string badSize = ddsFile(bgra);
    // Offset 76 holds the size of the pixel format block, normally 32. Changing its low byte to 31
    // spoils the size and leaves the rest of the header valid.
    badSize[76] = 31;
    EXPECT_FALSE(loader->loadHeader(memoryFile(badSize, "x.dds").get(), desc));
    EXPECT_TRUE(logger.messages.empty());
}

// Whole-image loading is narrower than header loading: ETC0 passes loadHeader in the case above
// but is refused here, without a message.
TEST(DDSImage, LoadsWholeImagesOfTheS3TCCodesOnly)
{
    boost::intrusive_ptr<IImageLoader> loader(createDDSImageLoader());
    SHeaderFields dxt5 = withFourCC("DXT5");
    dxt5.width = dxt5.height = 8;
    // 8x8 pixels in DXT5 are 2 x 2 blocks of 16 bytes, which makes 64 bytes.
    const std::string fourBlocks(64, 'x');
    {
        // A mipmap count of 0 reads one level.
        RecordingLogger logger;
        boost::intrusive_ptr<CImage> image = loader->loadImage(memoryFile(ddsFile(dxt5, fourBlocks), "x.dds").get());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getPixelFormat(), static_cast<u32>(EPF_COMPRESSED_RGBA_S3TC_DXT5));
        // The image counts the levels below the base level, so a single level gives 0 and the
        // chain of 4 further down gives 3.
        EXPECT_EQ(image->getMipLevelCount(), 0u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(image->getData()), 64), fourBlocks);
        ASSERT_EQ(logger.messages.size(), 1u);
        EXPECT_EQ(logger.messages[0].text, "DDS : EPF_DXT5 format");
    }
    SHeaderFields chain = dxt5;
    chain.mipmaps = 4;
    // The levels after the base are 4x4, 2x2 and 1x1. Each still takes one whole 16-byte block,
    // hence 48 more bytes.
    boost::intrusive_ptr<CImage> levels =
        loader->loadImage(memoryFile(ddsFile(chain, fourBlocks + std::string(48, 'y')), "x.dds").get());
    ASSERT_TRUE(levels);
    EXPECT_EQ(levels->getMipLevelCount(), 3u);

    SHeaderFields hostile = dxt5;
    // A side of 65535 needs 16384 blocks, and 16384 x 16384 x 16 bytes is exactly 2^32. In 32 bits
    // that size would wrap to 0, and a read of nothing would seem to succeed, so this case asks
    // for a read error.
    hostile.width = hostile.height = 0xFFFF;
    SHeaderFields volume = dxt5;
    // Depth alone makes this a volume here; caps2 stays 0.
    volume.depth = 2;
    // The truncated entry lacks just one byte of its 64, the smallest shortage that must be
    // noticed.
    const struct {
        const char* what;
        std::string file;
        const char* message;  // null: refused silently
    } refusals[] = {
        {"truncated", ddsFile(dxt5, fourBlocks.substr(0, 63)), "loading x.dds: read error"},
        {"hostile size", ddsFile(hostile, fourBlocks), "loading x.dds: read error"},
        {"volume", ddsFile(volume, fourBlocks), "UNSUPORTED DDS FORMAT TEXTURE"},
        {"masks", ddsFile(SHeaderFields{}, fourBlocks), "UNKNOWN DDS FORMAT TEXTURE"},
        {"ETC", ddsFile(withFourCC("ETC0"), fourBlocks), nullptr},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.what);
        RecordingLogger logger;
        EXPECT_FALSE(loader->loadImage(memoryFile(r.file, "x.dds").get()));
        if (r.message) {
            ASSERT_FALSE(logger.messages.empty());
            // Compares the last message only, so an earlier one from the same load does not
            // matter. The assertion before it keeps back() from being called on an empty list.
            EXPECT_EQ(logger.messages.back().text, r.message);
        } else {
            EXPECT_TRUE(logger.messages.empty());
        }
    }
}

TEST(DDSImage, WrittenFilesLoadBack)
{
    boost::intrusive_ptr<IImageWriter> writer(createDDSImageWriter());
    boost::intrusive_ptr<IImageLoader> loader(createDDSImageLoader());
    EXPECT_TRUE(writer->isAWriteableFileExtension("a.DDS"));
    EXPECT_FALSE(loader->isALoadableFileExtension("a.DDS"));
    // Each row gives the header words the writer must produce. The expected red mask is 0 for the
    // two compressed formats, and the loader must still get back the exact format from what was
    // written.
    const struct {
        u32 format;
        u32 pixelFlags;
        u32 redMask;
        u32 bitCount;
    } cases[] = {
        {EPF_L8, 0x20000, 0xFF, 8},
        {EPF_B8G8R8A8, 0x43, 0xFF0000, 32},
        // No FourCC of its own: an RGB header with zero masks, 4 bits.
        {EPF_COMPRESSED_RGB_S3TC_DXT1, 0x40, 0, 4},
        {EPF_COMPRESSED_RGBA_S3TC_DXT5, 0x4, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(getPixelFormatName(c.format));
        STextureDesc desc;
        desc.pixelFormat = c.format;
        desc.width = 8;
        desc.height = 4;
        desc.hasMipmaps = true;
        std::vector<std::string> levels;
        std::vector<const void*> pointers;
        // An 8x4 image has four levels: 8x4, 4x2, 2x1 and 1x1. They are filled with 'a' to 'd' so
        // that swapped levels cannot compare equal.
        for (u8 level = 0; level < 4; ++level) {
            levels.emplace_back(computeMipLevelSize(c.format, 8, 4, level, false), static_cast<char>('a' + level));
        }
        // The pointers are collected only once the vector is complete. Growing it moves the
        // strings, and a short one keeps its characters inside the string object, so a pointer
        // taken earlier could dangle.
        for (const std::string& level : levels) {
            pointers.push_back(level.data());
        }
        tesseltest::VectorWriteFile out;
        ASSERT_TRUE(writer->writeData(&out, desc, pointers.data(), 4, 0));
        const std::string file(out.data.begin(), out.data.end());
        // Reads a word back with the lowest byte first, the reverse of putWord. The casts to u8
        // stop bytes above 0x7F from being sign-extended, and the top byte is widened to u32
        // before its shift by 24.
        auto word = [&file](size_t at) {
            return static_cast<u32>(static_cast<u8>(file[at]) | static_cast<u8>(file[at + 1]) << 8 |
                                    static_cast<u8>(file[at + 2]) << 16 |
                                    static_cast<u32>(static_cast<u8>(file[at + 3])) << 24);
        };
        EXPECT_EQ(word(80), c.pixelFlags);
        EXPECT_EQ(word(92), c.redMask);
        EXPECT_EQ(word(88), c.bitCount);
        EXPECT_EQ(word(28), 4u);
        // The levels follow the 128-byte header without padding between them.
        EXPECT_EQ(file.size(), 128 + levels[0].size() + levels[1].size() + levels[2].size() + levels[3].size());

        STextureDesc read;
        ASSERT_TRUE(loader->loadHeader(memoryFile(file, "x.dds").get(), read));
        EXPECT_EQ(read.pixelFormat, c.format);
        EXPECT_TRUE(read.hasMipmaps);
        const auto texture = createNullTexture("t", nullptr, read);
        // loadData is given the whole file again, header included, from a fresh memory file, so it
        // does not depend on where the header read stopped.
        ASSERT_TRUE(loader->loadData(memoryFile(file, "x.dds").get(), read, texture));
        for (u8 level = 0; level < 4; ++level) {
            const char* data = static_cast<const char*>(texture->getData(0, level));
            ASSERT_TRUE(data);
            EXPECT_EQ(std::string(data, levels[level].size()), levels[level]) << int(level);
        }
    }
}

TEST(DDSImage, SmallerTexturesTakeTheFilesLowerLevels)
{
    // A 256x256 cube map with its whole chain, written by our writer: level
    // i of face f is filled with 16 x f + i.
    STextureDesc desc;
    desc.type = ETT_CUBE_MAP;
    desc.pixelFormat = EPF_B8G8R8A8;
    desc.width = desc.height = 256;
    desc.hasMipmaps = true;
    std::vector<std::string> levels;
    // Levels are listed face by face, each face with its full chain. Face 1, level 2 is filled
    // with 16 + 2 = 18, and since a face has only nine levels, no two of the 54 fills are the
    // same.
    for (u32 face = 0; face < 6; ++face) {
        for (u8 level = 0; level < 9; ++level) {
            levels.emplace_back(computeMipLevelSize(EPF_B8G8R8A8, 256, 256, level, false),
                                static_cast<char>(16 * face + level));
        }
    }
    std::vector<const void*> pointers;
    for (const std::string& level : levels) {
        pointers.push_back(level.data());
    }
    tesseltest::VectorWriteFile out;
    boost::intrusive_ptr<IImageWriter> writer(createDDSImageWriter());
    // The 9 is the number of levels per face, while the pointer array holds 6 x 9 = 54 entries.
    ASSERT_TRUE(writer->writeData(&out, desc, pointers.data(), 9, 0));
    const std::string file(out.data.begin(), out.data.end());

    boost::intrusive_ptr<IImageLoader> loader(createDDSImageLoader());
    STextureDesc read;
    ASSERT_TRUE(loader->loadHeader(memoryFile(file, "x.dds").get(), read));
    EXPECT_EQ(read.type, static_cast<u32>(ETT_CUBE_MAP));
    // The description keeps the format and type of the file but asks for a base of 64, which is
    // the file's level 2 (256, 128, 64). The loader has to skip two levels of every face.
    STextureDesc small = read;
    small.width = small.height = 64;
    const auto texture = createNullTexture("t", nullptr, small);
    ASSERT_TRUE(loader->loadData(memoryFile(file, "x.dds").get(), small, texture));
    // From 64 down to 1 there are seven levels, which match levels 2 to 8 of the file.
    ASSERT_EQ(texture->getLevelCount(), 7);
    for (u8 face = 0; face < 6; ++face) {
        for (u8 level = 0; level < 7; ++level) {
            const u8* data = static_cast<const u8*>(texture->getData(face, level));
            ASSERT_TRUE(data);
            // The + 2 accounts for the skipped levels: face 1, level 0 of the texture must hold 16
            // + 0 + 2 = 18.
            const std::string expected(texture->getLevelSize(level), static_cast<char>(16 * face + level + 2));
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), expected.size()), expected)
                << int(face) << " " << int(level);
        }
    }
}

}  // namespace dds_image_test
