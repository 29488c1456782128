#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "bdae/Writer.h"
#include "tessel/collada/SResFileImage.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/io/CMemoryReadFile.h"
#include "tessel/io/CZipReader.h"

namespace {

namespace lay = tessel::collada::res::layout;
using tessel::collada::SResFileImage;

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
    EXPECT_EQ(le32(file.data() + lay::HeaderRelocationCount), 5u);
    // Entry 0 names the header's table field, entry 1 the root reference.
    EXPECT_EQ(le32(file.data() + lay::HeaderSize), lay::HeaderTableSlot);
    EXPECT_EQ(le32(file.data() + lay::HeaderSize + 4), lay::HeaderRoot);

    SResFileImage image;
    auto reader = memoryFile(file);
    ASSERT_FALSE(image.load(reader.get(), nullptr)) << image.Error;
    const uint32_t rootOffset = image.readU32(lay::HeaderRoot) - 4 * 5;
    const uint8_t* array = image.at(rootOffset + lay::RootEffects, 8);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(le32(array), 2u);
    const uint32_t first = rootOffset + lay::RootEffects + 4 + le32(array + 4);
    EXPECT_STREQ(image.resolveString(image.readU32(first)), "fx");
    EXPECT_EQ(image.readU32(first), image.readU32(first + 4));
}

TEST(BdaeWriter, TailBlocksStoredAndPacked)
{
    bdae::Writer writer;
    const uint32_t blocks = writer.allocate(2 * lay::BlockSize);
    const std::vector<uint8_t> data = {1, 2, 3, 4, 0, 0, 0, 0, 9, 9, 9, 9};
    writer.putTailBlock(blocks, data, {4}, false);
    writer.putTailBlock(blocks + lay::BlockSize, data, {}, true);
    const std::vector<uint8_t> file = writer.finish();
    const uint32_t tail = le32(file.data() + lay::HeaderTailSize);
    ASSERT_GT(tail, 0u);
    const uint8_t* stored = file.data() + writer.fileOffset(blocks);
    const uint32_t position = le32(stored + lay::BlockPosition);
    EXPECT_EQ(position, file.size() - tail);
    EXPECT_EQ(le32(stored + lay::BlockUnpackedSize), data.size());
    EXPECT_EQ(stored[lay::BlockRelocationCount], 1);
    // One entry, relative to itself, then the data.
    EXPECT_EQ(position + le32(file.data() + position), position + 4 + 4);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + position + 4, file.begin() + position + 16), data);

    const uint8_t* packed = stored + lay::BlockSize;
    std::vector<uint8_t> inflated(data.size());
    uLongf size = inflated.size();
    ASSERT_EQ(uncompress(inflated.data(), &size, file.data() + le32(packed + lay::BlockPosition),
                         le32(packed + lay::BlockPackedSize)),
              Z_OK);
    EXPECT_EQ(inflated, data);
}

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
    char text[16] = {};
    EXPECT_EQ(version->read(text, 15), 9);
    EXPECT_STREQ(text, "0,0,0,893");
}

}  // namespace
