/*
 * Checks how the bytes of a resource file become a relocated image in memory. bdae::Writer builds
 * a file, loadBytes feeds it through a memory reader into SResFileImage::load, and the tests read
 * the result back. Offsets stored in a file count the relocation table, which the image leaves
 * out, so a stored value has to go through resolve before it serves as a pointer. Broken inputs
 * are good files altered afterwards with patchU32, and load answers true when it fails.
 */
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bdae/Writer.h"
#include "tessel/collada/SResFileImage.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/io/CMemoryReadFile.h"

namespace {

using tessel::collada::SResFileImage;
namespace lay = tessel::collada::res::layout;

// Overwrites four bytes in place, lowest byte first: 0x1234 becomes 34 12 00 00. The vector is not
// grown, so at + 4 must not pass its size.
void patchU32(std::vector<uint8_t>& file, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        file[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint32_t fileU32(const std::vector<uint8_t>& file, size_t at)
{
    // The bytes are promoted to int before the shift; a top byte of 0x80 or more moved up by 24
    // would reach the sign bit, hence the cast on that one.
    return file[at] | (file[at + 1] << 8) | (file[at + 2] << 16) | (static_cast<uint32_t>(file[at + 3]) << 24);
}

// A small main file: a version string in the root and one record it refers to.
std::vector<uint8_t> smallFile(bdae::Writer& writer)
{
    writer.putString(bdae::Writer::Root + lay::RootVersion, lay::VersionText);
    const uint32_t record = writer.allocate(8);
    writer.putU32(record, 0x1234);
    // The record's second word refers to the record itself, so both the slot and its target lie in
    // the data.
    writer.putReference(record + 4, record);
    // The writer belongs to the caller, who can still ask it for the relocation count after this.
    return writer.finish();
}

uint32_t bytesU32(const uint8_t* at)
{
    // Copying the bytes means the pointer needs no alignment, but four bytes must be readable
    // there.
    return fileU32(std::vector<uint8_t>(at, at + 4), 0);
}

bool loadBytes(SResFileImage& image, const std::vector<uint8_t>& file,
               const SResFileImage::DependencyLoader& loader = nullptr)
{
    // The reader is gone when this function returns, so later lookups in the image cannot depend
    // on it.
    auto reader = tessel::io::createMemoryReadFile(file.data(), static_cast<tessel::s32>(file.size()), "t.bdae", false);
    return image.load(reader.get(), loader);
}

TEST(ResFileImage, LoadsWriterOutputAndResolvesTheRoot)
{
    bdae::Writer writer;
    const std::vector<uint8_t> file = smallFile(writer);
    SResFileImage image;
    ASSERT_FALSE(loadBytes(image, file)) << image.Error;
    EXPECT_TRUE(image.Valid);
    EXPECT_TRUE(image.isRelocated());
    // Each relocation entry takes four bytes in the file and none in the image.
    EXPECT_EQ(image.LoadedSize, file.size() - 4 * writer.relocationCount());
    const uint8_t* root = image.resolve(image.readU32(lay::HeaderRoot), lay::RootSize);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(image.resolveString(bytesU32(root + lay::RootVersion)), lay::VersionText);
    // The string pool starts right before the root record.
    EXPECT_EQ(image.readU32(lay::HeaderStringsStart) + 12, image.readU32(lay::HeaderRoot));
}

TEST(ResFileImage, RelocationEdgeCases)
{
    // A reference equal to base + data start resolves to the first data byte.
    bdae::Writer writer;
    const std::vector<uint8_t> file = smallFile(writer);
    SResFileImage image;
    ASSERT_FALSE(loadBytes(image, file));
    // File offset getDataStart() lies behind the table, yet it maps to the image byte right after
    // the header.
    EXPECT_EQ(image.resolve(image.getDataStart(), 4), image.Image.get() + image.getHeaderSize());
    // The relocation table between the header and the data is not loaded.
    EXPECT_EQ(image.resolve(image.getHeaderSize(), 4), nullptr);
    // The first two bytes asked for exist, the last two do not: the whole range has to fit, not
    // just its start.
    EXPECT_EQ(image.resolve(static_cast<uint32_t>(file.size()) - 2, 4), nullptr);

    // A second relocate changes nothing.
    const std::vector<uint8_t> before(image.Image.get(), image.Image.get() + image.LoadedSize);
    EXPECT_EQ(image.relocate(nullptr, 0), 0);
    EXPECT_EQ(std::memcmp(before.data(), image.Image.get(), before.size()), 0);

    // A file with no relocation entries loads as a plain block, flagged.
    std::vector<uint8_t> plain = file;
    const uint32_t count = fileU32(plain, lay::HeaderRelocationCount);
    // The count was read beforehand because the next line zeroes it. The total size is patched
    // after the erase, and the dependency name block now follows the header directly.
    plain.erase(plain.begin() + lay::HeaderSize, plain.begin() + lay::HeaderSize + 4 * count);
    patchU32(plain, lay::HeaderRelocationCount, 0);
    patchU32(plain, lay::HeaderTotalSize, static_cast<uint32_t>(plain.size()));
    patchU32(plain, lay::HeaderDependencyName, lay::HeaderSize);
    SResFileImage plainImage;
    ASSERT_FALSE(loadBytes(plainImage, plain)) << plainImage.Error;
    EXPECT_TRUE(plainImage.isRelocated());
    EXPECT_EQ(plainImage.LoadedSize, plain.size());
}

TEST(ResFileImage, DependencyReferences)
{
    bdae::Writer depWriter(lay::DependencyBit);
    const uint32_t depRecord = depWriter.allocate(4);
    depWriter.putU32(depRecord, 0xabcd);
    const std::vector<uint8_t> depFile = depWriter.finish();
    SResFileImage dependency;
    ASSERT_FALSE(loadBytes(dependency, depFile)) << dependency.Error;

    bdae::Writer writer;
    writer.setDependency("dep.bdae");
    const uint32_t field = writer.allocate(4);
    // A reference into the dependency is bit 31 plus the offset in that file: offset 60 would be
    // stored as 0x8000003c.
    writer.putStoredValue(field, lay::DependencyBit | depWriter.fileOffset(depRecord));
    const std::vector<uint8_t> file = writer.finish();

    std::string asked;
    SResFileImage image;
    // The loader hands out a plain pointer to a local object; dependency is declared before image
    // and so outlives it.
    ASSERT_FALSE(loadBytes(image, file, [&](const char* name) {
        asked = name;
        return &dependency;
    })) << image.Error;
    EXPECT_EQ(asked, "dep.bdae");
    // The field's file offset counts the table, so four bytes per entry come off to get its place
    // in the image.
    const uint8_t* target = image.resolve(image.readU32(writer.fileOffset(field) - 4 * writer.relocationCount()), 4);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(bytesU32(target), 0xabcdu);

    // Without the dependency the bit-31 reference points at nothing: the load fails.
    SResFileImage orphan;
    EXPECT_TRUE(loadBytes(orphan, file, [](const char*) { return nullptr; }));

    // A name length of 1 (an empty name) loads nothing.
    bdae::Writer emptyName;
    emptyName.setDependencyLength(1);
    bool called = false;
    SResFileImage noDependency;
    EXPECT_FALSE(loadBytes(noDependency, emptyName.finish(), [&](const char*) {
        called = true;
        return nullptr;
    }));
    EXPECT_FALSE(called);
}

TEST(ResFileImage, BadImagesFailTheirLoad)
{
    bdae::Writer writer;
    const std::vector<uint8_t> good = smallFile(writer);
    const uint32_t count = writer.relocationCount();
    // Entries are four bytes each and follow the header, so with two of them the last sits at
    // HeaderSize + 4. Its value is the file offset of a slot: patching lastEntry moves the slot,
    // patching lastSlot changes the reference stored in it.
    const uint32_t lastEntry = lay::HeaderSize + 4 * (count - 1);
    const uint32_t lastSlot = fileU32(good, lastEntry);
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> spoil;
    };
    // The large values are picked around 32-bit arithmetic: 4 * 0x40000000 is 2^32, which wraps to
    // 0 and would look like an empty table, and 0xffffff00 wraps once 0x100 is added. The overlong
    // name goes through the header field to reach the length word in front of the name.
    const Case cases[] = {
        {"truncated header", [](auto& f) { f.resize(20); }},
        {"truncated data", [](auto& f) { f.resize(f.size() - 8); }},
        {"wrong magic", [](auto& f) { f[0] = 'X'; }},
        {"header size below 44", [](auto& f) { patchU32(f, lay::HeaderHeaderSize, 8); }},
        {"header size past the end", [](auto& f) { patchU32(f, lay::HeaderHeaderSize, 0x7fffffff); }},
        {"total size past the file", [](auto& f) { patchU32(f, lay::HeaderTotalSize, 0xfffffff0u); }},
        {"corrupt relocation count", [](auto& f) { patchU32(f, lay::HeaderRelocationCount, 0x40000000u); }},
        {"hostile tail size", [](auto& f) { patchU32(f, lay::HeaderTailSize, 0xffffff00u); }},
        {"dependency name offset outside", [](auto& f) { patchU32(f, lay::HeaderDependencyName, 0x7ffffff0); }},
        {"dependency name too long", [](auto& f) { patchU32(f, fileU32(f, lay::HeaderDependencyName), 4000); }},
        {"relocation slot outside", [=](auto& f) { patchU32(f, lastEntry, static_cast<uint32_t>(f.size()) + 100); }},
        {"relocation slot in the table", [=](auto& f) { patchU32(f, lastEntry, lay::HeaderSize); }},
        {"stored reference outside", [=](auto& f) { patchU32(f, lastSlot, static_cast<uint32_t>(f.size()) + 8); }},
        {"bit-31 reference without a dependency", [=](auto& f) { patchU32(f, lastSlot, lay::DependencyBit | 60); }},
    };
    for (const Case& c : cases) {
        // A fresh copy per case keeps one case's damage out of the next.
        std::vector<uint8_t> file = good;
        c.spoil(file);
        SResFileImage image;
        EXPECT_TRUE(loadBytes(image, file, [](const char*) { return nullptr; })) << c.name;
        EXPECT_FALSE(image.Valid) << c.name;
        EXPECT_FALSE(image.Error.empty()) << c.name;
    }
}

}  // namespace
