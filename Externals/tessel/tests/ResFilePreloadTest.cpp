/*
 * Builds small resource files in memory, writes them to a test folder and loads them through the
 * resource file manager to check how data blocks, material effect references and raw reads behave.
 * Each test follows the same path: fill a writer, call finish for the file's bytes, store them
 * under a name, load that name, then query the loaded image. A block can be read while the file
 * loads, when the manager gets a flag for it, or later through a reader made from the file.
 * Positions come in two kinds, offsets in the file's bytes and offsets in the loaded image, and
 * the two must not be mixed.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "RecordingLogger.h"
#include "bdae/Writer.h"
#include "tessel/collada/CColladaOnDemandReader.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/collada/res/onDemandBlock.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/io/IReadFile.h"

namespace {

using tessel::collada::CColladaOnDemandReader;
using tessel::collada::CColladaResFile;
using tessel::collada::CColladaResFileManager;
using tessel::collada::res::onDemandBlock;
namespace lay = tessel::collada::res::layout;
constexpr uint32_t Root = bdae::Writer::Root;

// Twelve bytes, three little-endian words. The cases of MalformedBlocksAreRefused depend on this
// length and on the fix-up sitting at byte 4, so check them when changing the data.
const std::vector<uint8_t> kData = {1, 2, 3, 4, 4, 0, 0, 0, 7, 7, 7, 7};  // word 1: +4 to word 2

// A file with two stored meshes: one unpacked with a fix-up, one packed.
struct MeshFile {
    // Tests keep this object after finish, because the positions of the two records can only be
    // translated through its writer.
    bdae::Writer writer;
    uint32_t stored = 0;
    uint32_t packed = 0;
    MeshFile()
    {
        writer.putString(Root + lay::RootVersion, lay::VersionText);
        const uint32_t geometries = writer.allocateArray(Root + lay::RootGeometries, 2, lay::GeometrySize);
        stored = writer.allocate(lay::BlockSize);
        packed = writer.allocate(lay::BlockSize);
        writer.putString(geometries, "stored");
        // A geometry record holds its name at offset 0 and, at offset 12, the distance from that
        // field to its block record.
        writer.putSelfRelative(geometries + 12, stored);
        writer.putString(geometries + lay::GeometrySize, "packed");
        writer.putSelfRelative(geometries + lay::GeometrySize + 12, packed);
        // The list gives the byte offsets of words to fix up. The word at 4 holds 4, so it points
        // at 4 + 4 = 8, the third word. The packed block has an empty list, since a packed block
        // with relocations is refused.
        writer.putTailBlock(stored, kData, {4}, false);
        writer.putTailBlock(packed, kData, {}, true);
    }
    // Turns a writer position into an offset in the loaded image, which lacks the four bytes per
    // relocation that the file carries. With 6 relocations, file offset 200 becomes 200 - 24 =
    // 176. Call it only once everything is written, as each further relocation changes the result.
    uint32_t image(uint32_t position) const { return writer.fileOffset(position) - 4 * writer.relocationCount(); }
};

class ResFilePreloadTest : public ::testing::Test {
protected:
    ResFilePreloadTest()
        : fileSystem(new tessel::io::CFileSystem(&folder.fs())), manager(new CColladaResFileManager(fileSystem.get()))
    {
    }
    void write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        folder.write(name, std::string(bytes.begin(), bytes.end()));
    }

    // The order of these members matters: the file system is built on the folder's file access and
    // the manager on the file system, so each must be constructed after, and destroyed before, the
    // one it uses.
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<tessel::io::CFileSystem> fileSystem;
    boost::intrusive_ptr<CColladaResFileManager> manager;
};

TEST_F(ResFilePreloadTest, StoredAndPackedBlocksAreReadAndPublishedOnce)
{
    MeshFile mesh;
    const std::vector<uint8_t> resource = mesh.writer.finish();
    write("bare.bdae", resource);
    write("packed.bdae", bdae::writePackage(resource));
    // The same resource is loaded bare and wrapped in a package. The record offsets are the same
    // for both, because they count from the start of the resource's image and not of the file on
    // disk.
    for (const char* name : {"bare.bdae", "packed.bdae"}) {
        boost::intrusive_ptr<CColladaResFile> file = manager->load(name, CColladaResFileManager::LOAD_MESH_BLOCKS);
        ASSERT_TRUE(file) << name;
        for (uint32_t record : {mesh.image(mesh.stored), mesh.image(mesh.packed)}) {
            const uint32_t* data = onDemandBlock::get(*file, record);
            ASSERT_NE(data, nullptr) << name;
            // The comparison includes the fixed-up word: the loaded block still holds the distance
            // 4 there, not an address.
            EXPECT_EQ(std::memcmp(data, kData.data(), kData.size()), 0) << name;
        }
        EXPECT_EQ(file->getPublishedBlockCount(), 2u);
        EXPECT_EQ(file->getImage().readU32(file->getRootOffset() + lay::RootPreloaded), 1u);
        // A cached file is not preloaded again, whatever the flags.
        manager->load(name, CColladaResFileManager::LOAD_SKIN_BLOCKS);
        EXPECT_EQ(file->getPublishedBlockCount(), 2u);
    }
    // The earlier names are already loaded with both blocks published, so the same bytes get a new
    // name to start from a count of 0.
    write("lazy.bdae", resource);
    boost::intrusive_ptr<CColladaResFile> lazy = manager->load("lazy.bdae", 0);
    ASSERT_TRUE(lazy);
    EXPECT_EQ(lazy->getPublishedBlockCount(), 0u);
    CColladaOnDemandReader reader(lazy.get());
    EXPECT_NE(onDemandBlock::load(*lazy, mesh.image(mesh.stored), reader, false), nullptr);
    // The block was loaded by the line before, so the order in which the two arguments are
    // evaluated does not matter. A second load returns the published pointer and leaves the count
    // at 1.
    EXPECT_EQ(onDemandBlock::load(*lazy, mesh.image(mesh.stored), reader, false),
              onDemandBlock::get(*lazy, mesh.image(mesh.stored)));
    EXPECT_EQ(lazy->getPublishedBlockCount(), 1u);
}

// A block record whose data field the file fills with a handle names no
// slot: it reads, drops and takes nothing of the block that handle belongs
// to, and gets its own data when loaded. Records off a 4-byte boundary are
// refused.
TEST_F(ResFilePreloadTest, AHandleFromTheFileNamesNoOtherBlock)
{
    MeshFile mesh;
    std::vector<uint8_t> bytes = mesh.writer.finish();
    // This patches the file's bytes, so it uses the file offset without the relocation adjustment.
    // The calls on the loaded file below need image offsets instead.
    bytes[mesh.writer.fileOffset(mesh.packed + lay::BlockData)] = 1;
    write("handle.bdae", bytes);
    boost::intrusive_ptr<CColladaResFile> file = manager->load("handle.bdae", 0);
    ASSERT_TRUE(file);
    CColladaOnDemandReader reader(file.get());
    // The stored block is loaded first so that a live block exists which the forged handle in the
    // other record could wrongly reach.
    const uint32_t* stored = onDemandBlock::load(*file, mesh.image(mesh.stored), reader, false);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(onDemandBlock::get(*file, mesh.image(mesh.packed)), nullptr);
    uint8_t* packedFields = file->blockFields(mesh.image(mesh.packed));
    ASSERT_NE(packedFields, nullptr);
    EXPECT_EQ(file->takeBlockBytesAt(packedFields), nullptr);
    // The grab and drop go through the record with the forged handle. If they were counted against
    // the stored block, the drop could release it, which the next check would show as a changed or
    // null pointer.
    file->grabBlock(packedFields);
    file->dropBlock(packedFields);
    EXPECT_EQ(onDemandBlock::get(*file, mesh.image(mesh.stored)), stored);
    const uint32_t* packed = onDemandBlock::load(*file, mesh.image(mesh.packed), reader, false);
    ASSERT_NE(packed, nullptr);
    EXPECT_NE(packed, stored);
    EXPECT_EQ(std::memcmp(packed, kData.data(), kData.size()), 0);
    EXPECT_EQ(onDemandBlock::get(*file, mesh.image(mesh.stored)), stored);

    uint8_t* storedFields = file->blockFields(mesh.image(mesh.stored));
    // The fields pointer itself is accepted, so shifts of 1 to 3 cover every misaligned position
    // within one word.
    for (uint32_t shift : {1u, 2u, 3u}) {
        EXPECT_EQ(file->getBlockDataAt(storedFields + shift), nullptr) << shift;
        EXPECT_EQ(onDemandBlock::loadAt(*file, storedFields + shift, reader, false), nullptr) << shift;
    }
}

TEST_F(ResFilePreloadTest, MalformedBlocksAreRefused)
{
    struct Case {
        const char* name;
        uint32_t field;
        uint32_t value;
        bool packedBlock;
    };
    // Each case damages one field of one record. The values are chosen against the 12 bytes of
    // data: 10 is no multiple of 4, 4 leaves the fix-up at byte 4 just past the end, and 16 asks
    // for four bytes more than the packed block inflates to.
    const Case cases[] = {
        {"size not a multiple of 4", lay::BlockUnpackedSize, 10, false},
        {"block outside the window", lay::BlockPosition, 0x7ffffff0, false},
        {"hostile unpacked size", lay::BlockUnpackedSize, 0xfffffff0u, false},
        {"fix-up outside the data", lay::BlockUnpackedSize, 4, false},
        {"packed block with relocations", lay::BlockRelocationCount, 1, true},
        {"short inflate", lay::BlockUnpackedSize, 16, true},
        {"packed size outside the window", lay::BlockPackedSize, 0x7ffffff0, true},
        // Refused before anything that size is allocated.
        {"packed block claiming more than zlib inflates", lay::BlockUnpackedSize, 0xfffffff0u, true},
    };
    for (const Case& c : cases) {
        MeshFile mesh;
        const uint32_t record = c.packedBlock ? mesh.packed : mesh.stored;
        std::vector<uint8_t> bytes = mesh.writer.finish();
        const uint32_t at = mesh.writer.fileOffset(record + c.field);
        // The relocation count is 16 bits wide; writing four bytes would also overwrite the two
        // that follow it and spoil more than the field under test.
        const int width = c.field == lay::BlockRelocationCount ? 2 : 4;
        // Writes the value low byte first, so 0x7ffffff0 becomes f0 ff ff 7f.
        for (int i = 0; i < width; ++i) {
            bytes[at + static_cast<uint32_t>(i)] = static_cast<uint8_t>(c.value >> (8 * i));
        }
        write("bad.bdae", bytes);
        boost::intrusive_ptr<CColladaResFile> file = manager->load("bad.bdae", 0);
        // The file itself must load: with flags 0 neither block is read yet, and the damage only
        // counts when the block is asked for.
        ASSERT_TRUE(file) << c.name;
        CColladaOnDemandReader reader(file.get());
        EXPECT_EQ(onDemandBlock::load(*file, mesh.image(record), reader, false), nullptr) << c.name;
        EXPECT_EQ(onDemandBlock::get(*file, mesh.image(record)), nullptr) << c.name;
        // All cases share one file name, so the file has to leave the manager's cache or the next
        // case would get this one's image.
        manager->unload("bad.bdae", true);
    }
}

TEST_F(ResFilePreloadTest, MaterialEffectsResolve)
{
    // Must exist before main.bdae is loaded, since the message about the missing file is logged
    // during that load.
    tesseltest::RecordingLogger logger;
    bdae::Writer other;
    other.putString(Root + lay::RootVersion, lay::VersionText);
    const uint32_t otherEffects = other.allocateArray(Root + lay::RootEffects, 2, lay::EffectSize);
    other.putString(otherEffects, "a");
    other.putString(otherEffects + lay::EffectSize, "b");
    write("other.bdae", other.finish());

    bdae::Writer writer;
    writer.putString(Root + lay::RootVersion, lay::VersionText);
    const uint32_t effects = writer.allocateArray(Root + lay::RootEffects, 2, lay::EffectSize);
    const uint32_t materials = writer.allocateArray(Root + lay::RootMaterials, 4, lay::MaterialSize);
    // The word at offset 24 of a material is its effect index. The four materials cover a valid
    // index, one equal to the count, and -1 twice, where the strings at offsets 8 and 12 name a
    // file and an effect in it.
    writer.putS32(materials + 24, 1);
    writer.putS32(materials + lay::MaterialSize + 24, 2);  // the effect count: none
    writer.putS32(materials + 2 * lay::MaterialSize + 24, -1);
    writer.putString(materials + 2 * lay::MaterialSize + 8, "missing.bdae");
    writer.putS32(materials + 3 * lay::MaterialSize + 24, -1);
    writer.putString(materials + 3 * lay::MaterialSize + 8, "other.bdae");
    writer.putString(materials + 3 * lay::MaterialSize + 12, "#b");
    write("main.bdae", writer.finish());

    boost::intrusive_ptr<CColladaResFile> file = manager->load("main.bdae", 0);
    ASSERT_TRUE(file);
    const uint32_t shift = 4 * writer.relocationCount();
    const auto field = [&](uint32_t m) { return writer.fileOffset(materials + m * lay::MaterialSize + 24) - shift; };
    // Loading replaces the index 1 by a distance: the field's own offset plus its value gives the
    // offset of the second effect. A value of 0 in the next two checks means that no effect was
    // found.
    EXPECT_EQ(field(0) + file->getImage().readU32(field(0)), writer.fileOffset(effects + lay::EffectSize) - shift);
    EXPECT_EQ(file->getImage().readU32(field(1)), 0u);
    EXPECT_EQ(file->getImage().readU32(field(2)), 0u);
    const std::string missing = "File : [missing.bdae] not found";
    EXPECT_TRUE(std::any_of(logger.messages.begin(), logger.messages.end(),
                            [&](const auto& m) { return m.text == missing && m.level == tessel::ELL_ERROR; }));
    // An effect in another file cannot be reached by a distance within this image, so the link
    // gives the file and the effect's offset in it. That the name there reads "b" shows that the
    // fragment chose the second effect, not the first.
    const auto link = file->getLink(field(3));
    ASSERT_NE(link.first, nullptr);
    EXPECT_EQ(link.first->getName(), folder / "other.bdae");
    EXPECT_STREQ(link.first->getImage().resolveString(link.first->getImage().readU32(link.second)), "b");
    // Only other.bdae counts as a dependency; the file that was not found adds none.
    EXPECT_EQ(file->getDependencies().size(), 1u);
}

TEST_F(ResFilePreloadTest, InlineAnimationBlocksArePublishedKept)
{
    bdae::Writer writer;
    writer.putString(Root + lay::RootVersion, lay::VersionText);
    writer.allocateArray(Root + lay::RootChannels, 1, lay::ChannelSize);
    const uint32_t table = writer.allocate(8);
    // The chain runs from the root to the table, which holds a count and its entries, then to the
    // block record at offset 8 of the entry, and from there to the 8 bytes of keys.
    writer.putSelfRelative(Root + lay::RootBlockTable, table);
    const uint32_t entries = writer.allocate(lay::BlockTableEntrySize);
    writer.putArray(table, 1, entries);
    const uint32_t keys = writer.allocate(8);
    writer.putU32(keys, 0xfeed);
    writer.putInlineBlock(entries + 8, keys, 8);
    write("anim.bdae", writer.finish());

    boost::intrusive_ptr<CColladaResFile> file = manager->load("anim.bdae", 0);
    ASSERT_TRUE(file);
    const uint32_t record = writer.fileOffset(entries + 8) - 4 * writer.relocationCount();
    // No flag was passed and no load was called, so a non-null result here means that loading the
    // file published the inline block by itself.
    const uint32_t* data = onDemandBlock::get(*file, record);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data[0], 0xfeedu);
    EXPECT_EQ(*file->getImage().at(record + lay::BlockKept, 1), 1);
}

TEST_F(ResFilePreloadTest, OnDemandReaderReadsInsideTheResource)
{
    MeshFile mesh;
    const std::vector<uint8_t> resource = mesh.writer.finish();
    write("bare.bdae", resource);
    write("packed.bdae", bdae::writePackage(resource));
    for (const char* name : {"bare.bdae", "packed.bdae"}) {
        boost::intrusive_ptr<CColladaResFile> file = manager->load(name, 0);
        ASSERT_TRUE(file);
        CColladaOnDemandReader reader(file.get());
        ASSERT_NE(reader.getSource(), nullptr);
        // Compares two truth values: the source is called "onDemand" exactly when the file is the
        // package.
        EXPECT_EQ(std::string(reader.getSource()->getFileName()) == "onDemand", std::string(name) == "packed.bdae");
        char magic[4] = {};
        // Positions count from the start of the resource, even inside a package, so 0 finds the
        // magic and size - 1 the last byte in both files. Reads starting at the end or far beyond
        // it return 0 bytes.
        EXPECT_EQ(reader.read(4, 0, magic), 4);
        EXPECT_EQ(std::memcmp(magic, "BRES", 4), 0);
        char last = 0;
        EXPECT_EQ(reader.read(1, static_cast<uint32_t>(resource.size()) - 1, &last, 0, 0), 1);
        EXPECT_EQ(static_cast<uint8_t>(last), resource.back());
        EXPECT_EQ(reader.read(4, static_cast<uint32_t>(resource.size()), magic), 0);
        EXPECT_EQ(reader.read(4, 0xfffffff0u, magic), 0);
    }
}

}  // namespace
