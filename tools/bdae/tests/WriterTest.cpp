/*
 * Builds small resources with bdae::Writer and checks them from the reading side. Fields, strings,
 * arrays and tail blocks are put into a writer first, finish() then returns the file's bytes, and
 * the tests read those bytes at the layout's offsets or through the engine's own image loader and
 * zip reader. Packed data is inflated with zlib, and quantized animation keys are decoded again
 * and compared with their source values. The tests share only two small helpers and no state.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "bdae/AnimationRecords.h"
#include "bdae/Writer.h"
#include "tessel/collada/SResFileImage.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/io/CMemoryReadFile.h"
#include "tessel/io/CZipReader.h"

namespace {

namespace lay = tessel::collada::res::layout;
using tessel::collada::SResFileImage;

// Puts the value together byte by byte, so the result does not depend on the host's byte order or
// on alignment. The caller must make sure four bytes are there. The top byte is cast first because
// shifting it as an int could run into the sign bit.
uint32_t le32(const uint8_t* at)
{
    return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

boost::intrusive_ptr<tessel::io::IReadFile> memoryFile(const std::vector<uint8_t>& bytes)
{
    return tessel::io::createMemoryReadFile(bytes.data(), static_cast<tessel::s32>(bytes.size()), "m", false);
}

TEST(BdaeWriter, HeaderStringsAndArrays)
{
    bdae::Writer writer;
    writer.putString(bdae::Writer::Root + lay::RootVersion, lay::VersionText);
    const uint32_t effects = writer.allocateArray(bdae::Writer::Root + lay::RootEffects, 2, lay::EffectSize);
    writer.putString(effects, "fx");
    writer.putString(effects + 4, "fx");  // pooled once
    const std::vector<uint8_t> file = writer.finish();

    EXPECT_EQ(le32(file.data() + lay::HeaderTotalSize), file.size());
    // Two entries belong to the header, as checked below, and the other three match the three
    // putString calls. The array reference adds none because it is stored relative to its own
    // position.
    EXPECT_EQ(le32(file.data() + lay::HeaderRelocationCount), 5u);
    // Entry 0 names the header's table field, entry 1 the root reference.
    EXPECT_EQ(le32(file.data() + lay::HeaderSize), lay::HeaderTableSlot);
    EXPECT_EQ(le32(file.data() + lay::HeaderSize + 4), lay::HeaderRoot);

    SResFileImage image;
    auto reader = memoryFile(file);
    ASSERT_FALSE(image.load(reader.get(), nullptr)) << image.Error;
    // The relocation table follows the header with five entries of four bytes. The stored root
    // offset still counts those 20 bytes while offsets into the loaded image do not, so they are
    // taken off here.
    const uint32_t rootOffset = image.readU32(lay::HeaderRoot) - 4 * 5;
    const uint8_t* array = image.at(rootOffset + lay::RootEffects, 8);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(le32(array), 2u);
    // An array field is a count followed by an offset, and the offset is measured from the offset
    // word itself, hence the extra 4.
    const uint32_t first = rootOffset + lay::RootEffects + 4 + le32(array + 4);
    EXPECT_STREQ(image.resolveString(image.readU32(first)), "fx");
    EXPECT_EQ(image.readU32(first), image.readU32(first + 4));
}

TEST(BdaeWriter, TailBlocksStoredAndPacked)
{
    bdae::Writer writer;
    const uint32_t blocks = writer.allocate(2 * lay::BlockSize);
    const std::vector<uint8_t> data = {1, 2, 3, 4, 0, 0, 0, 0, 9, 9, 9, 9};
    // The first block is stored as it is, with the word at offset 4 of its data marked for
    // relocation. The second holds the same data packed and without relocations.
    writer.putTailBlock(blocks, data, {4}, false);
    writer.putTailBlock(blocks + lay::BlockSize, data, {}, true);
    const std::vector<uint8_t> file = writer.finish();
    const uint32_t tail = le32(file.data() + lay::HeaderTailSize);
    ASSERT_GT(tail, 0u);
    const uint8_t* stored = file.data() + writer.fileOffset(blocks);
    const uint32_t position = le32(stored + lay::BlockPosition);
    // The tail is the last part of the file, so the block added first begins exactly where the
    // tail does.
    EXPECT_EQ(position, file.size() - tail);
    EXPECT_EQ(le32(stored + lay::BlockUnpackedSize), data.size());
    EXPECT_EQ(stored[lay::BlockRelocationCount], 1);
    // One entry, relative to itself, then the data.
    EXPECT_EQ(position + le32(file.data() + position), position + 4 + 4);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + position + 4, file.begin() + position + 16), data);

    const uint8_t* packed = stored + lay::BlockSize;
    std::vector<uint8_t> inflated(data.size());
    // uncompress reads this as the room available and writes back the size it produced, so it has
    // to be set before the call.
    uLongf size = inflated.size();
    ASSERT_EQ(uncompress(inflated.data(), &size, file.data() + le32(packed + lay::BlockPosition),
                         le32(packed + lay::BlockPackedSize)),
              Z_OK);
    EXPECT_EQ(inflated, data);
}

// Each component's extremes take the ends of the stored range, every key
// decodes to within half a step of its value, and a constant component
// stores 0 with scale 0 (no division by its empty range).
TEST(BdaeWriter, QuantizedKeysSpanEachComponent)
{
    // Three keys of three components each, key after key. Component 0 runs 0, 10, 2.5, component 1
    // stays at 3, and component 2 runs -1, 1, 0.25.
    const std::vector<float> values = {0, 3, -1, 10, 3, 1, 2.5f, 3, 0.25f};
    const struct {
        int32_t encoding;
        int size;
        int32_t limit;
    } cases[] = {{1, 2, 32767}, {0, 1, 127}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        // Each key's values are followed by 4 bytes that belong to other data, giving a stride of
        // 10 for 16-bit values and 7 for 8-bit ones.
        const uint16_t stride = static_cast<uint16_t>(4 + 3 * c.size);
        const bdae::QuantizedKeys keys = bdae::quantizeKeyValues(values, 3, c.encoding, 4, stride);
        EXPECT_EQ(keys.quantization.encoding, c.encoding);
        ASSERT_EQ(keys.quantization.scale.size(), 3u);
        ASSERT_EQ(keys.quantization.bias.size(), 3u);
        // The buffer ends right after the last key's values, without a full last stride: 4 + 20 +
        // 6 = 30 bytes for 16-bit values and 4 + 14 + 3 = 21 for 8-bit ones.
        ASSERT_EQ(keys.bytes.size(), 4u + 2u * stride + 3u * static_cast<size_t>(c.size));
        const auto stored = [&](size_t key, size_t component) {
            const uint8_t* at = keys.bytes.data() + 4 + key * stride + component * static_cast<size_t>(c.size);
            // The narrow signed casts restore the sign before widening. Without them a stored -127
            // would read as 129.
            return c.size == 1 ? static_cast<int32_t>(static_cast<int8_t>(at[0]))
                               : static_cast<int32_t>(static_cast<int16_t>(at[0] | (at[1] << 8)));
        };
        EXPECT_EQ(stored(0, 0), -c.limit);
        EXPECT_EQ(stored(1, 0), c.limit);
        EXPECT_EQ(keys.quantization.scale[1], 0.0f);
        EXPECT_EQ(keys.quantization.bias[1], 3.0f);
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(stored(k, 1), 0);
            for (size_t i = 0; i < 3; ++i) {
                const float decoded =
                    static_cast<float>(stored(k, i)) * keys.quantization.scale[i] + keys.quantization.bias[i];
                // The small addition leaves room for float rounding. In 8 bits, component 0 has a
                // step of 10 / 254, and 2.5 falls halfway between two steps at -63.5, so its error
                // is already the full half step.
                EXPECT_NEAR(decoded, values[3 * k + i], keys.quantization.scale[i] / 2 + 1e-6f) << k << ' ' << i;
            }
        }
    }
}

// Opens the package with the engine's zip reader and then compares the resource directly with the
// package bytes at the reported position. That match holds only if the entry is stored without
// compression.
TEST(BdaeWriter, PackageIsAStoredZip)
{
    const std::vector<uint8_t> resource = bdae::Writer().finish();
    const std::vector<uint8_t> package = bdae::writePackage(resource);
    tessel::io::CZipReader zip(memoryFile(package), true, true, 0, true);
    tessel::s32 position = -1;
    auto entry = zip.createAndOpenFile(lay::EntryNotQuantized, &position);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->getSize(), static_cast<tessel::s32>(resource.size()));
    EXPECT_EQ(std::vector<uint8_t>(package.begin() + position, package.begin() + position + resource.size()), resource);
    auto version = zip.createAndOpenFile(lay::EntryVersion);
    ASSERT_TRUE(version);
    // The buffer starts zeroed and at most 15 bytes are read, so the text stays terminated. The
    // entry holds just the 9 characters, with no terminator of its own.
    char text[16] = {};
    EXPECT_EQ(version->read(text, 15), 9);
    EXPECT_STREQ(text, "0,0,0,893");
}

}  // namespace
