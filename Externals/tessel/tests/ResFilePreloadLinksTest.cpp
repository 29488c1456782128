// The preload's walk over node trees, particle shapes and the blocks nested
// inside mesh and skin data, and the users' handles of on-demand blocks.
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
#include "tessel/collada/res/onDemandPointer.h"
#include "tessel/io/CFileSystem.h"
#include "zktest/AssertRecorder.h"

namespace {

using tessel::collada::CColladaOnDemandReader;
using tessel::collada::CColladaResFile;
using tessel::collada::CColladaResFileManager;
using tessel::collada::res::onDemandBlock;
using tessel::collada::res::onDemandPointer;
namespace lay = tessel::collada::res::layout;
// Body position of the root record, the base for the field offsets in the tests below.
constexpr uint32_t kRoot = bdae::Writer::Root;

// Packs the values as little-endian words, the form block data has in a file: {10, 11} becomes 0a
// 00 00 00 0b 00 00 00.
std::vector<uint8_t> words(std::initializer_list<uint32_t> values)
{
    std::vector<uint8_t> bytes;
    for (uint32_t value : values) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    }
    return bytes;
}

// Writes in the same byte order as words, into bytes that already exist; nothing is appended.
void storeWord(std::vector<uint8_t>& bytes, uint32_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<uint32_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// Image offset of a body position (the image keeps everything after the
// relocation table).
uint32_t imageOffset(const bdae::Writer& writer, uint32_t position)
{
    // With ten relocations a position lies 40 bytes lower in the image than in the file. The tests
    // call this after finish, when the relocation count is final.
    return writer.fileOffset(position) - 4 * writer.relocationCount();
}

// A file of the version the preload expects: it reports any other.
struct CurrentWriter : bdae::Writer {
    // Runs before anything else is put into the file, so a test that starts from this type need
    // not think of the version.
    CurrentWriter() { putString(kRoot + lay::RootVersion, lay::VersionText); }
};

class ResFilePreloadLinksTest : public ::testing::Test {
protected:
    ResFilePreloadLinksTest()
        : fileSystem(new tessel::io::CFileSystem(&folder.fs())), manager(new CColladaResFileManager(fileSystem.get()))
    {
    }
    void write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        folder.write(name, std::string(bytes.begin(), bytes.end()));
    }

    // Declared in the order they depend on each other: the file system uses the folder and the
    // manager uses the file system.
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<tessel::io::CFileSystem> fileSystem;
    boost::intrusive_ptr<CColladaResFileManager> manager;
};

// A level-of-detail instance naming a controller of another file is linked
// wherever it sits: on a top-level node, on a child, inside another level's
// further instances. One naming a missing file is logged and left at 0.
TEST_F(ResFilePreloadLinksTest, LevelOfDetailControllersOfOtherFilesAreLinked)
{
    tesseltest::RecordingLogger logger;
    CurrentWriter other;
    // The wanted controller is the second of two, so a link that simply took the first would be
    // noticed.
    const uint32_t controllers = other.allocateArray(kRoot + lay::RootControllers, 2, lay::ControllerSize);
    other.putU32(controllers, 3);
    other.putString(controllers + 4, "first");
    other.putU32(controllers + lay::ControllerSize, 3);
    other.putString(controllers + lay::ControllerSize + 4, "ctl");
    write("other.bdae", other.finish());

    CurrentWriter writer;
    const uint32_t library = writer.allocateArray(kRoot + lay::RootNodeLibraries, 1, lay::NodeLibrarySize);
    const uint32_t top = writer.allocateArray(library + 8, 1, lay::NodeSize);
    const uint32_t child = writer.allocateArray(top + lay::NodeChildren, 1, lay::NodeSize);
    // Adds a one-entry instance array at the given field. The entry holds the kind and a
    // self-relative offset to a data record, whose first two words name the file and the
    // controller in it. The position of that record is returned, because the link is later looked
    // up by its controller field.
    auto levelOfDetail = [&](uint32_t arrayField, const char* file) {
        const uint32_t entry = writer.allocateArray(arrayField, 1, lay::InstanceEntrySize);
        const uint32_t data = writer.allocate(lay::LevelOfDetailSize);
        writer.putU32(entry, lay::LevelOfDetailInstance);
        writer.putSelfRelative(entry + 4, data);
        writer.putString(data, file);
        writer.putString(data + 4, "#ctl");
        return data;
    };
    const uint32_t onTop = levelOfDetail(top + lay::NodeInstances, "other.bdae");
    const uint32_t onChild = levelOfDetail(child + lay::NodeInstances, "other.bdae");
    // Sits in the instance array of the child's own level-of-detail record, so the walk has to go
    // on into instances it has just handled.
    const uint32_t nested = levelOfDetail(onChild + lay::LevelOfDetailInstances, "other.bdae");
    // Hangs from the node embedded in the top record, which is reached through that record and not
    // through the node tree.
    const uint32_t missing = levelOfDetail(onTop + lay::LevelOfDetailNode + lay::NodeInstances, "missing.bdae");
    write("main.bdae", writer.finish());

    boost::intrusive_ptr<CColladaResFile> file = manager->load("main.bdae", 0);
    ASSERT_TRUE(file);
    for (uint32_t data : {onTop, onChild, nested}) {
        // Links are keyed by the image offset of the controller field and give the other file
        // together with an offset in that file's image.
        const auto link = file->getLink(imageOffset(writer, data + lay::LevelOfDetailController));
        ASSERT_NE(link.first, nullptr) << data;
        EXPECT_EQ(link.first->getName(), folder / "other.bdae");
        // Computed with the other writer, since the two files have different numbers of
        // relocations.
        EXPECT_EQ(link.second, imageOffset(other, controllers + lay::ControllerSize));
    }
    // The missing file leaves just its own link empty; the load as a whole and the three good
    // links are unaffected.
    EXPECT_EQ(file->getLink(imageOffset(writer, missing + lay::LevelOfDetailController)).first, nullptr);
    EXPECT_TRUE(std::any_of(logger.messages.begin(), logger.messages.end(), [](const auto& m) {
        return m.text == "File : [missing.bdae] not found" && m.level == tessel::ELL_ERROR;
    }));
    // Three links lead to other.bdae, but it is recorded as a dependency once.
    EXPECT_EQ(file->getDependencies().size(), 1u);
}

// A loop of child offsets ends the walk instead of the process.
TEST_F(ResFilePreloadLinksTest, NodeLoopsEndTheWalk)
{
    CurrentWriter writer;
    const uint32_t library = writer.allocateArray(kRoot + lay::RootNodeLibraries, 1, lay::NodeLibrarySize);
    const uint32_t top = writer.allocateArray(library + 8, 1, lay::NodeSize);
    // The child array of the node is the node itself, the shortest possible loop. Following it
    // without a limit would never come to an end.
    writer.putArray(top + lay::NodeChildren, 1, top);
    write("loop.bdae", writer.finish());
    // The load still succeeds: a loop stops the walk but does not reject the file.
    EXPECT_TRUE(manager->load("loop.bdae", 0));
}

// A particle emitter shaped like a mesh node gets the geometry reference of
// that node's first instance; one naming no node, or a node without
// instances, keeps its slot.
TEST_F(ResFilePreloadLinksTest, ParticleShapesTakeTheNodesGeometry)
{
    CurrentWriter writer;
    const uint32_t library = writer.allocateArray(kRoot + lay::RootNodeLibraries, 1, lay::NodeLibrarySize);
    const uint32_t top = writer.allocateArray(library + 8, 1, lay::NodeSize);
    writer.putString(top, "top");
    const uint32_t leaf = writer.allocateArray(top + lay::NodeChildren, 1, lay::NodeSize);
    writer.putString(leaf, "leaf");
    const uint32_t entry = writer.allocateArray(leaf + lay::NodeInstances, 1, lay::InstanceEntrySize);
    const uint32_t data = writer.allocate(28);
    writer.putU32(entry, 3);
    writer.putSelfRelative(entry + 4, data);
    // The reference that should end up in the emitter's slot.
    writer.putString(data + 4, "#geo");

    // One name for each outcome: leaf has an instance, nowhere matches no node, and top is found
    // but has a child and no instances of its own.
    const char* names[] = {"#leaf", "#nowhere", "#top"};
    const uint32_t systems = writer.allocateArray(kRoot + lay::RootParticleSystems, 3, lay::ParticleSystemSize);
    std::vector<uint32_t> slots;
    for (uint32_t p = 0; p < 3; ++p) {
        const uint32_t system = systems + p * lay::ParticleSystemSize;
        // The slot is a separate word holding the node's name, reached from the system through a
        // self-relative offset. The preload replaces the name in this word, so its position is
        // kept for the check.
        const uint32_t slot = writer.allocate(4);
        writer.putU8(system + lay::ParticleShapeKind, 1);
        writer.putSelfRelative(system + lay::ParticleShape, slot);
        writer.putString(slot, names[p]);
        slots.push_back(slot);
    }
    write("particles.bdae", writer.finish());

    boost::intrusive_ptr<CColladaResFile> file = manager->load("particles.bdae", 0);
    ASSERT_TRUE(file);
    const auto& image = file->getImage();
    const char* expected[] = {"#geo", "#nowhere", "#top"};
    for (uint32_t p = 0; p < 3; ++p) {
        // The slot holds a stored string reference, which has to be resolved before the texts can
        // be compared.
        EXPECT_STREQ(image.resolveString(image.readU32(imageOffset(writer, slots[p]))), expected[p]) << p;
    }
}

// Channels start without track handlers, whatever the file holds there.
TEST_F(ResFilePreloadLinksTest, ChannelsStartWithoutTrackHandlers)
{
    CurrentWriter writer;
    const uint32_t channels = writer.allocateArray(kRoot + lay::RootChannels, 2, lay::ChannelSize);
    // Both channels get a value other than zero at byte 20; a field that was zero from the start
    // would prove nothing. The second channel shows that the whole array is covered.
    writer.putU32(channels + 20, 0x1234);
    writer.putU32(channels + lay::ChannelSize + 20, 7);
    write("channels.bdae", writer.finish());
    boost::intrusive_ptr<CColladaResFile> file = manager->load("channels.bdae", 0);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->getImage().readU32(imageOffset(writer, channels + 20)), 0u);
    EXPECT_EQ(file->getImage().readU32(imageOffset(writer, channels + lay::ChannelSize + 20)), 0u);
}

// Mesh data carries one block and a part array of blocks; skin data two
// blocks. The preload reads the outer block for one user and the inner ones
// kept.
struct NestedFile {
    // The writer is kept with the positions because imageOffset needs it to turn them into image
    // offsets once the file is finished.
    CurrentWriter writer;
    // Body positions of the two outer block records, not of the data they describe.
    uint32_t meshBlock = 0;
    uint32_t skinBlock = 0;
    NestedFile()
    {
        const uint32_t geometries = writer.allocateArray(kRoot + lay::RootGeometries, 1, lay::GeometrySize);
        meshBlock = writer.allocate(lay::BlockSize);
        writer.putString(geometries, "mesh");
        // The geometry reaches its block record through a self-relative offset; the data itself is
        // attached further down as a tail block.
        writer.putSelfRelative(geometries + 12, meshBlock);
        const uint32_t controllers = writer.allocateArray(kRoot + lay::RootControllers, 1, lay::ControllerSize);
        skinBlock = writer.allocate(lay::BlockSize);
        writer.putString(controllers + 4, "skin");
        writer.putSelfRelative(controllers + 8, skinBlock);

        // Mesh data: inner block at 48, parts array at 76 (two parts from 88).
        bdae::Writer::TailBlock mesh{std::vector<uint8_t>(88 + 2 * lay::MeshPartSize, 0), {}, true, {}};
        storeWord(mesh.data, lay::MeshParts, 2);
        // The offset counts from the word that holds it. With the parts array at 76 this word is
        // at 80, so 88 - 80 = 8 is stored.
        storeWord(mesh.data, lay::MeshParts + 4, 88 - (lay::MeshParts + 4));
        mesh.nested.push_back({lay::MeshInnerBlock, {words({10, 11}), {}, false, {}}});
        mesh.nested.push_back({88 + lay::MeshPartBlock, {words({20}), {}, true, {}}});
        // The list {4} names the word at byte 4 as a fix-up. It holds 4 and is self-relative, so
        // it points to byte 8, the word with 32, still inside the 12 bytes.
        mesh.nested.push_back({88 + lay::MeshPartSize + lay::MeshPartBlock, {words({30, 4, 32}), {4}, false, {}}});
        writer.putTailBlock(meshBlock, mesh);

        // The data ends exactly where the second block record does, so that record touches the
        // limit of its parent.
        bdae::Writer::TailBlock skin{std::vector<uint8_t>(lay::SkinSecondBlock + lay::BlockSize, 0), {}, false, {}};
        skin.nested.push_back({lay::SkinFirstBlock, {words({40}), {}, false, {}}});
        skin.nested.push_back({lay::SkinSecondBlock, {words({50}), {}, true, {}}});
        writer.putTailBlock(skinBlock, skin);
    }
};

TEST_F(ResFilePreloadLinksTest, BlocksInsideMeshAndSkinDataAreReadKept)
{
    NestedFile nested;
    const std::vector<uint8_t> resource = nested.writer.finish();
    write("bare.bdae", resource);
    write("packed.bdae", bdae::writePackage(resource));
    // Offset of a nested block record in the outer data, and the first word its own data must
    // hold.
    struct Inner {
        uint32_t offset;
        uint32_t firstWord;
    };
    // The size is that of the outer block's data in bytes; nestedFields needs it as the bound for
    // the nested records.
    struct Case {
        const char* name;
        uint32_t outer;
        uint32_t size;
        std::vector<Inner> inner;
    };
    const Case cases[] = {
        {"mesh",
         nested.meshBlock,
         88 + 2 * lay::MeshPartSize,
         {{lay::MeshInnerBlock, 10}, {88 + lay::MeshPartBlock, 20}, {88 + lay::MeshPartSize + lay::MeshPartBlock, 30}}},
        {"skin",
         nested.skinBlock,
         lay::SkinSecondBlock + lay::BlockSize,
         {{lay::SkinFirstBlock, 40}, {lay::SkinSecondBlock, 50}}},
    };
    // The same resource bare and in a package: in the second its blocks do not start from the
    // beginning of the file on disk, so block reads have to add the window position.
    for (const char* name : {"bare.bdae", "packed.bdae"}) {
        boost::intrusive_ptr<CColladaResFile> file =
            manager->load(name, CColladaResFileManager::LOAD_MESH_BLOCKS | CColladaResFileManager::LOAD_SKIN_BLOCKS);
        ASSERT_TRUE(file) << name;
        for (const Case& c : cases) {
            const uint32_t record = imageOffset(nested.writer, c.outer);
            // Looks up data that is already in memory and takes no reader, so a null here means
            // the preload did not read the block.
            const uint32_t* outer = onDemandBlock::get(*file, record);
            ASSERT_NE(outer, nullptr) << name << " " << c.name;
            // The outer block is held for a user and is not marked kept, unlike the inner ones
            // checked below.
            EXPECT_EQ(*file->getImage().at(record + lay::BlockKept, 1), 0) << c.name;
            for (const Inner& inner : c.inner) {
                // The nested record lies in the outer block's data and not in the image, so it is
                // reached by pointer and has no image offset.
                const uint8_t* fields = onDemandBlock::nestedFields(outer, c.size, inner.offset);
                const uint32_t* data = file->getBlockDataAt(fields);
                ASSERT_NE(data, nullptr) << name << " " << c.name << " " << inner.offset;
                EXPECT_EQ(data[0], inner.firstWord);
                EXPECT_EQ(fields[lay::BlockKept], 1);
            }
        }
        // The fix-up of the last mesh part stays a checked self-relative offset.
        const uint32_t* mesh = onDemandBlock::get(*file, imageOffset(nested.writer, nested.meshBlock));
        const uint32_t* part = file->getBlockDataAt(
            onDemandBlock::nestedFields(mesh, 88 + 2 * lay::MeshPartSize, 88 + lay::MeshPartSize + lay::MeshPartBlock));
        // The word still reads 4: the data keeps the relative offset and no address has been
        // written over it.
        EXPECT_EQ(part[1], 4u);
    }
}

// A nested record that does not lie inside its parent's data is not read.
TEST(OnDemandBlockNesting, RecordsOutsideTheParentAreRefused)
{
    // Sixteen words make the 64 bytes passed as the size below.
    const uint32_t parent[16] = {};
    EXPECT_EQ(onDemandBlock::nestedFields(parent, 64, 44), nullptr);  // 44 + 24 > 64
    EXPECT_EQ(onDemandBlock::nestedFields(parent, 64, 2), nullptr);   // misaligned
    // This offset is aligned, but adding the 24 bytes of a record wraps to 8 in 32 bits, which
    // would pass a simple comparison with 64.
    EXPECT_EQ(onDemandBlock::nestedFields(parent, 64, 0xfffffff0u), nullptr);
    EXPECT_EQ(onDemandBlock::nestedFields(nullptr, 64, 0), nullptr);
    // The last offset that fits: 40 + 24 is exactly 64.
    EXPECT_NE(onDemandBlock::nestedFields(parent, 64, 40), nullptr);
}

// Users hold blocks through handles: the last user of a block read for users
// frees it (a later user reads it again); a block the preload kept stays.
TEST_F(ResFilePreloadLinksTest, HandlesCountTheirUsers)
{
    NestedFile nested;
    write("users.bdae", nested.writer.finish());
    boost::intrusive_ptr<CColladaResFile> file = manager->load("users.bdae", 0);
    ASSERT_TRUE(file);
    const uint32_t record = imageOffset(nested.writer, nested.meshBlock);
    CColladaOnDemandReader reader(file.get());
    onDemandPointer first(file.get(), record);
    onDemandPointer second(file.get(), record);
    // The file was loaded without block flags, so the data is not there yet, and get does not
    // fetch it.
    EXPECT_EQ(first.get(), nullptr);
    const uint32_t* data = first.acquire(reader);
    ASSERT_NE(data, nullptr);
    // The second user shares the data of the first and raises the count; a second read would have
    // given another pointer.
    EXPECT_EQ(second.acquire(reader), data);
    EXPECT_EQ(file->getImage().readU32(record + lay::BlockRefCount), 2u);
    first.release();
    // One user is left, so the pointer stays valid although the handle that caused the read has
    // let go.
    EXPECT_EQ(second.get(), data);
    second.release();
    EXPECT_EQ(second.get(), nullptr);
    EXPECT_EQ(file->getImage().readU32(record + lay::BlockRefCount), 0u);
    // After the count fell to 0 the data was freed, so this acquire has to read it again. Pointers
    // taken before that are dead and must not be used.
    EXPECT_NE(first.acquire(reader), nullptr);
    first.release();

    // Kept by the preload: released by users, still there.
    boost::intrusive_ptr<CColladaResFile> kept = manager->load("users.bdae", 0);
    // Marks the block as kept directly, which stands for the preload here. The manager returned
    // the cached file, so file and kept are the same object.
    onDemandBlock::load(*file, record, reader, true);
    onDemandPointer user(file.get(), record);
    ASSERT_NE(user.acquire(reader), nullptr);
    user.release();
    // The user count is back down, yet the data remains because the kept mark overrides it.
    EXPECT_NE(user.get(), nullptr);
}

TEST(OnDemandPointer, HandleWithoutBlockReports)
{
    // Set up before the handle is used, so the report raised by get is recorded. The call still
    // returns null to its caller.
    zktest::AssertRecorder asserts;
    onDemandPointer none;
    EXPECT_EQ(none.get(), nullptr);
    EXPECT_TRUE(asserts.Saw("res::onDemandPointer::get(): not properly set up"));
}

}  // namespace
