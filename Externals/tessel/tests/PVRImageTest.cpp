/*
 * Builds PVR files in memory and checks what the loader makes of them as a header, an image and a
 * texture, and which bytes the writer produces. Header fields go through pvrFile into a memory
 * file. The writer's output is collected in a vector, then compared with expected bytes or loaded
 * again. Where a texture is filled, loadHeader comes first, because its description decides the
 * texture's size and format. A RecordingLogger must exist before the calls whose messages are
 * checked.
 */
#include <algorithm>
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

namespace pvr_image_test {

using namespace tessel;
using namespace tessel::video;
using tesseltest::memoryFile;
using tesseltest::RecordingLogger;

// The defaults form a valid file: 4 x 4 pixels of 4 bytes make the 64 bytes of data. mipmaps
// counts the levels below level 0, so 0 means a single level, and dataSize is the size of one
// surface, not of all of them.
struct SPvrFields {
    u32 width = 4;
    u32 height = 4;
    u32 mipmaps = 0;
    // The low byte is the pixel type. Above it the tests use 0x100 for mipmaps, 0x200 for
    // twiddled, 0x1000 for a cube, 0x4000 for a volume and 0x8000 for alpha.
    u32 flags = 0x8012;  // R8G8B8A8
    u32 dataSize = 64;
    u32 surfaces = 1;
};

// Words are stored least significant byte first. The four bytes at the offset must already exist,
// as nothing is appended.
void putWord(std::string& bytes, size_t at, u32 value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>(value >> (8 * i));
    }
}

// A PVR file of the given header fields followed by `surfaces` x data size
// bytes (or `data` when given).
std::string pvrFile(const SPvrFields& f, const std::string* data = nullptr)
{
    std::string bytes(52, '\0');
    // Thirteen words fill the 52 bytes. Height comes before width, the flags are at byte 16, the
    // data size at 20 and the surface count at 48. The word at byte 44 reads "PVR!" in the file.
    const u32 words[] = {52, f.height, f.width, f.mipmaps, f.flags,     f.dataSize, 32,
                         0,  0,        0,       0,         0x21525650u, f.surfaces};
    for (size_t i = 0; i < std::size(words); ++i) {
        putWord(bytes, 4 * i, words[i]);
    }
    // Given data is appended whatever its length, so a test can make a file that contradicts its
    // own header.
    if (data) {
        return bytes + *data;
    }
    // The cast comes before the multiplication, so the product is not limited to 32 bits.
    std::string pixels(static_cast<size_t>(f.surfaces) * f.dataSize, '\0');
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<char>(i * 13);
    }
    return bytes + pixels;
}

SPvrFields ofType(u32 flags, u32 dataSize)
{
    SPvrFields f;
    f.flags = flags;
    f.dataSize = dataSize;
    return f;
}

// The texture column and the image column of the pixel types, and the
// header checks that refuse a file.
TEST(PVRImage, HeadersAndImagesGiveTheirFormatOrMessage)
{
    SPvrFields mipmapped;
    mipmapped.width = 256;
    mipmapped.height = 128;
    // Eight levels below the first make nine in all, the full chain from 256 down to 1, which is
    // why the size is computed for 9.
    mipmapped.mipmaps = 8;
    mipmapped.flags = 0x8112;
    mipmapped.dataSize = computeMipChainSize(EPF_R8G8B8A8, 256, 128, 9, false);
    // One level fewer than the full chain, with the data size left as it was: the incomplete chain
    // is reported before any size mismatch.
    SPvrFields shortChain = mipmapped;
    shortChain.mipmaps = 7;
    SPvrFields cube = ofType(0x9012, 64);
    cube.surfaces = 6;
    SPvrFields npot = ofType(0x19, 32);
    npot.width = 12;
    // The header and the image are judged separately. A file one byte too long is refused by
    // loadHeader and still gives an image, while the old type 0x0D passes as a header and gives
    // none. PVRTC without the alpha flag is RGBA as a texture but RGB as an image.
    const struct {
        const char* what;
        SPvrFields fields;
        int extraBytes;
        u32 textureFormat;  // EPF_UNKNOWN: loadHeader refuses with `message`
        u32 imageFormat;    // EPF_UNKNOWN: loadImage refuses
        const char* message;
    } cases[] = {
        {"PVRTC 4 bpp with alpha", ofType(0x8019, 32), 0, EPF_COMPRESSED_RGBA_PVRTC_4BPP,
         EPF_COMPRESSED_RGBA_PVRTC_4BPP, nullptr},
        {"PVRTC 4 bpp", ofType(0x19, 32), 0, EPF_COMPRESSED_RGBA_PVRTC_4BPP, EPF_COMPRESSED_RGB_PVRTC_4BPP, nullptr},
        {"PVRTC 4 bpp, old type", ofType(0x0D, 32), 0, EPF_COMPRESSED_RGBA_PVRTC_4BPP, EPF_UNKNOWN, nullptr},
        {"565, old type", ofType(0x02, 32), 0, EPF_R5G6B5, EPF_UNKNOWN, nullptr},
        {"565", ofType(0x13, 32), 0, EPF_R5G6B5, EPF_R5G6B5, nullptr},
        {"L8A8", ofType(0x17, 32), 0, EPF_L8A8, EPF_L8A8, nullptr},
        {"PVRTC II 2 bpp with alpha", ofType(0x801C, 32), 0, EPF_COMPRESSED_RGBA_PVRTCII_2BPP,
         EPF_COMPRESSED_RGBA_PVRTCII_2BPP, nullptr},
        {"DXT1", ofType(0x20, 8), 0, EPF_COMPRESSED_RGB_S3TC_DXT1, EPF_UNKNOWN, nullptr},
        {"ETC1", ofType(0x36, 8), 0, EPF_COMPRESSED_RGB8_ETC, EPF_COMPRESSED_RGB8_ETC, nullptr},
        {"twiddled PVRTC", ofType(0x8219, 32), 0, EPF_COMPRESSED_RGBA_PVRTC_4BPP, EPF_COMPRESSED_RGBA_PVRTC_4BPP,
         nullptr},
        {"256x128 with 9 levels", mipmapped, 0, EPF_R8G8B8A8, EPF_R8G8B8A8, nullptr},
        {"cube", cube, 0, EPF_R8G8B8A8, EPF_R8G8B8A8, nullptr},
        {"256x128 with 8 levels", shortChain, 0, EPF_UNKNOWN, EPF_UNKNOWN,
         "loading x.pvr: incomplete mipmap chain not supported"},
        {"one byte too long", ofType(0x8012, 64), 1, EPF_UNKNOWN, EPF_R8G8B8A8,
         "loading x.pvr: file size mismatches header info"},
        {"twiddled R8G8B8A8", ofType(0x8212, 64), 0, EPF_UNKNOWN, EPF_R8G8B8A8,
         "loading x.pvr: twiddled format not supported"},
        {"NPOT PVRTC", npot, 0, EPF_UNKNOWN, EPF_COMPRESSED_RGB_PVRTC_4BPP,
         "loading x.pvr: NPOT PVRTC tetures not supported"},
        {"unknown type", ofType(0x63, 64), 0, EPF_UNKNOWN, EPF_UNKNOWN,
         "loading x.pvr: pixel format 0x63 not supported"},
    };
    boost::intrusive_ptr<IImageLoader> loader(createPVRImageLoader());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The extra bytes go behind the data that the header announces, so only the file's total
        // size is wrong.
        const std::string file = pvrFile(c.fields) + std::string(static_cast<size_t>(c.extraBytes), '\0');
        RecordingLogger logger;
        STextureDesc desc;
        const bool loaded = loader->loadHeader(memoryFile(file, "x.pvr").get(), desc);
        if (c.message) {
            EXPECT_FALSE(loaded);
            ASSERT_FALSE(logger.messages.empty());
            // The message is checked before loadImage runs, since that call may log messages of
            // its own.
            EXPECT_EQ(logger.messages[0].text, c.message);
        } else {
            ASSERT_TRUE(loaded);
            EXPECT_EQ(desc.pixelFormat, c.textureFormat);
            EXPECT_EQ(desc.hasMipmaps, c.fields.mipmaps > 0);
            EXPECT_EQ(desc.type, c.fields.surfaces == 6 ? u32(ETT_CUBE_MAP) : u32(ETT_2D));
            // Twiddled data is accepted for PVRTC and reported as a swizzled layout; for R8G8B8A8
            // the same flag is refused.
            EXPECT_EQ(desc.layout, (c.fields.flags & 0x200) != 0 ? u32(ETL_SWIZZLED) : u32(ETL_LINEAR));
        }
        boost::intrusive_ptr<CImage> image = loader->loadImage(memoryFile(file, "x.pvr").get());
        if (c.imageFormat == EPF_UNKNOWN) {
            EXPECT_FALSE(image);
            continue;
        }
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getPixelFormat(), c.imageFormat);
        EXPECT_EQ(image->hasMipmaps(), c.fields.mipmaps > 0);
    }
    // Another magic, or a mipmap flag without levels, fails silently.
    RecordingLogger logger;
    STextureDesc desc;
    std::string magic = pvrFile(SPvrFields());
    // Byte 44 is the first character of the magic.
    magic[44] = 'X';
    EXPECT_FALSE(loader->loadHeader(memoryFile(magic, "x.pvr").get(), desc));
    EXPECT_FALSE(loader->isALoadableFileFormat(memoryFile(magic, "x.pvr").get()));
    // The name has no extension here, so the check has to go by the content.
    EXPECT_TRUE(loader->isALoadableFileFormat(memoryFile(pvrFile(SPvrFields()), "x").get()));
    // The flags announce mipmaps while the level count stays 0.
    EXPECT_FALSE(loader->loadHeader(memoryFile(pvrFile(ofType(0x8112, 64)), "x.pvr").get(), desc));
    EXPECT_TRUE(logger.messages.empty());
}

// The image's levels follow from the format: a surface smaller than its
// chain, or a file shorter than its surface, gives no image.
TEST(PVRImage, ShortSurfacesGiveNoImage)
{
    boost::intrusive_ptr<IImageLoader> loader(createPVRImageLoader());
    SPvrFields chain;
    chain.mipmaps = 2;
    chain.flags = 0x8112;
    // The chain is 64 + 16 + 4 bytes for 4x4, 2x2 and 1x1.
    chain.dataSize = 64;  // level 0 alone; the chain needs 84
    const std::string shortData(64, 'a');
    // The header keeps its default of 64 bytes, but only 32 follow.
    SPvrFields truncated;
    const std::string halfData(32, 'a');
    SPvrFields hostile;
    // A size close to the largest signed 32-bit value, with just 64 bytes behind it: the loader
    // must compare it with the file's real length.
    hostile.dataSize = 0x7FFFFFF0u;
    for (const std::string& file :
         {pvrFile(chain, &shortData), pvrFile(truncated, &halfData), pvrFile(hostile, &shortData)}) {
        RecordingLogger logger;
        EXPECT_FALSE(loader->loadImage(memoryFile(file, "x.pvr").get()));
        ASSERT_FALSE(logger.messages.empty());
        EXPECT_EQ(logger.messages[0].text, "corrupt PVR file");
    }
}

// A write file that takes only so many bytes.
class FullWriteFile : public tesseltest::VectorWriteFile {
public:
    // The room is the total for the whole file, not for one write.
    explicit FullWriteFile(size_t room) : m_room(room) {}
    s32 write(const void* buffer, u32 size) override
    {
        // The inner minimum keeps the subtraction from wrapping once the file is full. With room
        // for 70 bytes and 52 stored, a write of 32 takes 18. The base class is asked for the
        // shortened size, so the caller has to notice the short count itself.
        const u32 taken = static_cast<u32>(std::min<size_t>(size, m_room - std::min(m_room, data.size())));
        return VectorWriteFile::write(buffer, taken);
    }

private:
    size_t m_room;
};

TEST(PVRImage, WriterFlagsAndRefusals)
{
    boost::intrusive_ptr<IImageWriter> writer(createPVRImageWriter());
    boost::intrusive_ptr<IImageLoader> loader(createPVRImageLoader());
    const std::string block(32, '\x5A');  // 4x4 PVRTC takes one 32-byte block grid
    const void* levels[] = {block.data()};
    STextureDesc desc;
    desc.pixelFormat = EPF_COMPRESSED_RGB_PVRTC_4BPP;
    desc.width = desc.height = 4;
    {
        tesseltest::VectorWriteFile out;
        ASSERT_TRUE(writer->writeData(&out, desc, levels, 1, 0));
        ASSERT_EQ(out.data.size(), 52u + 32u);
        // The two low bytes of the flags combine to type 0x0D with the twiddled bit 0x200.
        EXPECT_EQ(out.data[16] | (out.data[17] << 8), 0x20D);
        const std::string file(out.data.begin(), out.data.end());
        STextureDesc read;
        ASSERT_TRUE(loader->loadHeader(memoryFile(file, "x.pvr").get(), read));
        // The alpha-less format does not survive the round trip: the loader reports this type as
        // RGBA.
        EXPECT_EQ(read.pixelFormat, static_cast<u32>(EPF_COMPRESSED_RGBA_PVRTC_4BPP));
        // Its pixel type (13, twiddled) has no image format.
        EXPECT_FALSE(loader->loadImage(memoryFile(file, "x.pvr").get()));
    }
    {
        RecordingLogger logger;
        tesseltest::VectorWriteFile out;
        // The description is shared by the blocks of this test, so the PVRTC format has to be put
        // back before the short writes below.
        desc.pixelFormat = EPF_B8G8R8;
        EXPECT_FALSE(writer->writeData(&out, desc, levels, 1, 0));
        EXPECT_TRUE(out.data.empty());
        ASSERT_EQ(logger.messages.size(), 1u);
        EXPECT_EQ(logger.messages[0].text, "Pixel format 0x000c not supported by PVR");
    }
    // A short write is a failure, in the header or in the data.
    desc.pixelFormat = EPF_COMPRESSED_RGB_PVRTC_4BPP;
    // Room for 10 bytes ends inside the 52-byte header, and room for 70 ends 18 bytes into the 32
    // bytes of data.
    for (size_t room : {10u, 70u}) {
        FullWriteFile out(room);
        EXPECT_FALSE(writer->writeData(&out, desc, levels, 1, 0)) << room;
    }
    EXPECT_TRUE(writer->isAWriteableFileExtension("a.PVR"));
}

// A 256x256 file with its whole chain, written by our writer, into a 64x64
// texture: file levels 2 to 8, byte for byte.
TEST(PVRImage, SmallerTexturesTakeTheFilesLowerLevels)
{
    STextureDesc desc;
    desc.pixelFormat = EPF_R8G8B8A8;
    desc.width = desc.height = 256;
    desc.hasMipmaps = true;
    std::vector<std::string> levels;
    std::vector<const void*> pointers;
    for (u8 level = 0; level < 9; ++level) {
        // Each level is filled with its own number, so a byte taken from the wrong level shows up
        // in the comparison.
        levels.emplace_back(computeMipLevelSize(EPF_R8G8B8A8, 256, 256, level, false), static_cast<char>(level));
    }
    // The pointers are collected only when the vector is complete. Growing it moves the strings,
    // and a short one such as the 4-byte last level may keep its characters inside the object, so
    // an earlier pointer could dangle.
    for (const std::string& level : levels) {
        pointers.push_back(level.data());
    }
    tesseltest::VectorWriteFile out;
    boost::intrusive_ptr<IImageWriter> writer(createPVRImageWriter());
    ASSERT_TRUE(writer->writeData(&out, desc, pointers.data(), 9, 0));
    const std::string file(out.data.begin(), out.data.end());

    boost::intrusive_ptr<IImageLoader> loader(createPVRImageLoader());
    STextureDesc read;
    ASSERT_TRUE(loader->loadHeader(memoryFile(file, "x.pvr").get(), read));
    // Only the size changes; format and mipmap flag stay as the file's header gave them.
    STextureDesc small = read;
    small.width = small.height = 64;
    const auto texture = createNullTexture("t", nullptr, small);
    ASSERT_TRUE(loader->loadData(memoryFile(file, "x.pvr").get(), small, texture));
    // 64 down to 1 makes seven levels.
    ASSERT_EQ(texture->getLevelCount(), 7);
    for (u8 level = 0; level < 7; ++level) {
        const u8* data = static_cast<const u8*>(texture->getData(0, level));
        ASSERT_TRUE(data);
        // 256 >> 2 is 64, so texture level 0 is file level 2, and the offset of two holds for the
        // whole chain.
        const std::string expected(texture->getLevelSize(level), static_cast<char>(level + 2));
        EXPECT_TRUE(std::string(reinterpret_cast<const char*>(data), expected.size()) == expected) << int(level);
    }
}

// Volumes are kept slice by slice: surface s holds its own chain, whose level
// l is the level-l slice covering s. The file is built here by hand in that
// order; our writer makes the same surfaces, and the loader gathers each level
// of the volume back, whole or from a lower level on.
TEST(PVRImage, VolumesWithMipmapsAreStoredSliceBySlice)
{
    struct SVolume {
        u32 width, height, depth;
    };
    // The largest side sets the number of levels: three for 4x4x4, four for the others. In 4x2x8
    // it is the depth that lasts longest, in 8x2x2 the width, so sides reach 1 at different
    // levels.
    const SVolume volumes[] = {{4, 4, 4}, {4, 2, 8}, {8, 2, 2}};
    // One byte value per (level, slice) of the volume; every pixel of the
    // slice carries it.
    const auto value = [](u8 level, u32 slice) { return static_cast<char>(0x10 * (level + 1) + slice); };
    // Level 0, slice 3 gives 0x13 and level 1, slice 0 gives 0x20. With at most eight slices the
    // low digit never runs into the level's digit.
    boost::intrusive_ptr<IImageWriter> writer(createPVRImageWriter());
    boost::intrusive_ptr<IImageLoader> loader(createPVRImageLoader());
    for (const SVolume& v : volumes) {
        SCOPED_TRACE(testing::Message() << v.width << "x" << v.height << "x" << v.depth);
        const u8 levelCount = static_cast<u8>(getMipmapLevelCount(v.width, v.height, v.depth));
        // This is the size of one slice; the depth is left out and handled by the slice count.
        const auto sliceSize = [&](u8 level) {
            return computeMipLevelSize(EPF_R8G8B8A8, v.width, v.height, level, false);
        };
        // The depth halves per level but never falls below one slice: a depth of 2 gives 2, 1, 1,
        // 1.
        const auto slices = [&](u8 level) { return std::max(1u, v.depth >> level); };
        std::vector<std::string> levels;
        std::vector<const void*> pointers;
        for (u8 level = 0; level < levelCount; ++level) {
            std::string bytes;
            // Here a level is one block with its slices in order, which is the form that the
            // writer takes and the texture returns.
            for (u32 slice = 0; slice < slices(level); ++slice) {
                bytes += std::string(sliceSize(level), value(level, slice));
            }
            levels.push_back(bytes);
        }
        // As above, pointers are taken once the strings no longer move.
        for (const std::string& level : levels) {
            pointers.push_back(level.data());
        }
        SPvrFields fields;
        fields.width = v.width;
        fields.height = v.height;
        fields.mipmaps = levelCount - 1u;
        fields.flags = 0xC112;  // R8G8B8A8, mipmaps, volume, alpha
        // Every surface carries a complete flat chain, so the size does not depend on the depth,
        // and there are as many surfaces as level 0 has slices.
        fields.dataSize = computeMipChainSize(EPF_R8G8B8A8, v.width, v.height, levelCount, false);
        fields.surfaces = v.depth;
        std::string data;
        for (u32 surface = 0; surface < v.depth; ++surface) {
            for (u8 level = 0; level < levelCount; ++level) {
                // Deeper levels have fewer slices than there are surfaces, so slices repeat. With
                // a depth of 4, surfaces 0 and 1 both carry slice 0 of level 1, and surfaces 2 and
                // 3 carry slice 1.
                data += std::string(sliceSize(level), value(level, std::min(surface >> level, slices(level) - 1)));
            }
        }
        const std::string file = pvrFile(fields, &data);

        STextureDesc desc;
        desc.type = ETT_3D;
        desc.pixelFormat = EPF_R8G8B8A8;
        desc.width = static_cast<s32>(v.width);
        desc.height = static_cast<s32>(v.height);
        desc.depth = static_cast<s32>(v.depth);
        desc.hasMipmaps = true;
        tesseltest::VectorWriteFile out;
        ASSERT_TRUE(writer->writeData(&out, desc, pointers.data(), levelCount, 0));
        const std::string written(out.data.begin(), out.data.end());
        // Equal sizes are required first, so the tail comparisons below cover the same range in
        // both files.
        ASSERT_EQ(written.size(), file.size());
        EXPECT_EQ(written.substr(16, 8), file.substr(16, 8));  // flags, data size
        EXPECT_EQ(written.substr(48), file.substr(48));        // surface count, surfaces

        STextureDesc read;
        // The loader reads the file built by hand, not the written one, so a mistake shared by
        // writer and loader cannot hide itself.
        ASSERT_TRUE(loader->loadHeader(memoryFile(file, "v.pvr").get(), read));
        EXPECT_EQ(read.type, u32(ETT_3D));
        EXPECT_EQ(read.depth, static_cast<s32>(v.depth));
        // The whole volume, then from level 1 on (a texture half the size).
        for (u8 first : {0, 1}) {
            SCOPED_TRACE(int(first));
            STextureDesc wanted = read;
            // Sides are clamped to 1, as 8x2x2 halves to 4x1x1. That leaves three levels, one
            // fewer than the file has.
            wanted.width = std::max(1, read.width >> first);
            wanted.height = std::max(1, read.height >> first);
            wanted.depth = std::max(1, read.depth >> first);
            const auto texture = createNullTexture("t", nullptr, wanted);
            ASSERT_TRUE(loader->loadData(memoryFile(file, "v.pvr").get(), wanted, texture));
            ASSERT_EQ(texture->getLevelCount(), levelCount - first);
            for (u8 level = 0; level < texture->getLevelCount(); ++level) {
                const char* bytes = static_cast<const char*>(texture->getData(0, level));
                ASSERT_TRUE(bytes);
                // Level 0 of the smaller texture corresponds to level 1 of the file. The whole
                // level is compared, so a slice in the wrong place fails too.
                EXPECT_TRUE(std::string(bytes, levels[level + first].size()) == levels[level + first]) << int(level);
            }
        }
    }
}

// A volume whose surfaces are smaller than their chain, or whose file ends
// early, loads nothing and says so.
TEST(PVRImage, BrokenVolumesAreRefused)
{
    SPvrFields fields;
    fields.width = fields.height = 2;
    fields.mipmaps = 1;
    fields.flags = 0xC112;
    fields.surfaces = 2;
    // A 2x2 level takes 16 bytes and the 1x1 level another 4.
    fields.dataSize = 16;  // level 0 alone; the chain needs 20
    boost::intrusive_ptr<IImageLoader> loader(createPVRImageLoader());
    RecordingLogger logger;
    const std::string file = pvrFile(fields);
    STextureDesc read;
    // The header passes because the file's length agrees with its fields, 52 + 2 * 16 bytes. The
    // missing level is found only when loadData reads the surfaces.
    ASSERT_TRUE(loader->loadHeader(memoryFile(file, "v.pvr").get(), read));
    const auto texture = createNullTexture("t", nullptr, read);
    EXPECT_FALSE(loader->loadData(memoryFile(file, "v.pvr").get(), read, texture));
    ASSERT_FALSE(logger.messages.empty());
    EXPECT_EQ(logger.messages.back().text, "loading v.pvr: read error");
}

}  // namespace pvr_image_test
