// Mesh buffers built for a primitive group of a geometry's mesh data, from
// files our writer makes.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "bdae/MeshData.h"
#include "bdae/Writer.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/collada/res/onDemandBlock.h"
#include "tessel/core/EngineThreadState.h"
#include "tessel/core/ProcessBuffer.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/video/CNullBuffer.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/SBufferDesc.h"
#include "zktest/AssertRecorder.h"

namespace tessel::scene {
namespace {

namespace lay = collada::res::layout;
using collada::CColladaResFile;
using collada::CColladaResFileManager;
using collada::res::onDemandBlock;

// Attribute masks carry one bit per attribute, at the position of its number; further texture
// coordinate sets follow the first.
constexpr u32 kPosition = 1u << video::EVA_POSITION;
constexpr u32 kTexCoord0 = 1u << video::EVA_TEXCOORD0;
constexpr u32 kTexCoord1 = 1u << (video::EVA_TEXCOORD0 + 1);
constexpr u32 kNormal = 1u << video::EVA_NORMAL;

bdae::MeshInput floatInput(u32 stride, u32 offset, u32 count)
{
    bdae::MeshInput input;
    input.stride = stride;
    input.offset = offset;
    input.valueType = video::ECT_FLOAT;
    input.componentCount = count;
    return input;
}

// Both `smallest` and `largest` belong to the range, so 1 to 3 means three vertices. The index
// count is passed apart from the index bytes, which lets a case claim more indices than its data
// holds.
bdae::MeshGroup group(u32 kind, u32 smallest, u32 largest, std::vector<u8> indices, u32 indexCount)
{
    bdae::MeshGroup made;
    made.kind = kind;
    made.smallest = smallest;
    made.largest = largest;
    made.indices = std::move(indices);
    made.indexCount = indexCount;
    return made;
}

// Four vertices of 32 bytes: a position (input 0, decoded), a normal
// (input 1) and a texture coordinate (input 2, decoded). Groups 0 to 2 are
// sound; 3 to 7 are not.
bdae::MeshData sampleMesh(bool packed)
{
    bdae::MeshData mesh;
    mesh.packed = packed;
    // One switch packs both kinds of block, so the same mesh can be loaded either way and must
    // give the same buffers.
    mesh.packedVertices = packed;
    mesh.inputs = {floatInput(32, 0, 3), floatInput(32, 12, 3), floatInput(32, 24, 2)};
    // Decoded inputs carry a scale and an offset, which the mesh buffer must hand on with its
    // streams.
    mesh.inputs[0].decoded = true;
    mesh.inputs[0].scale = {2.f, 2.f, 2.f};
    mesh.inputs[0].decodeOffset = {1.f, 0.f, 0.f};
    mesh.inputs[2].decoded = true;
    mesh.inputs[2].scale = {0.5f, 0.25f, 1.f};
    // Zeros are enough, because the tests look at offsets, counts and buffers and never at vertex
    // values.
    mesh.vertices.assign(4 * 32, 0);
    const std::vector<u8> three = bdae::indices16({0, 1, 2});

    // Starts at vertex 1, so the expected stream offsets are one stride of 32 bytes past the
    // inputs' own offsets.
    bdae::MeshGroup withAll = group(0, 1, 3, three, 3);
    withAll.normal = 1;
    withAll.texCoords = {2, -1, 2, 2};  // the list ends at its first negative entry
    bdae::MeshGroup positions = group(3, 0, 3, bdae::indices16({0, 1, 2, 3}), 4);
    bdae::MeshGroup strip = group(1, 0, 2, three, 3);
    strip.normal = 1;
    strip.texCoords = {2, -1, -1, -1};
    bdae::MeshGroup badInput = group(0, 0, 2, three, 3);
    // The mesh has just inputs 0 to 2.
    badInput.position = 5;
    mesh.groups = {withAll,
                   positions,
                   strip,
                   group(0, 3, 1, three, 3),  // largest below smallest
                   group(0, 1, 4, three, 3),  // a vertex past the data
                   group(0, 0, 2, three, 5),  // indices past the index data (8 bytes)
                   group(9, 0, 2, three, 3),  // an unknown kind
                   badInput};
    return mesh;
}

// Provides the path from a mesh description to loaded data: the mesh is written to a file in a
// test folder, loaded through the resource manager and, if asked, given buffers. `load` leaves the
// file in `file` and the unpacked size in `size`, and the tests pass both to the mesh buffer along
// with the returned data. A second load replaces them.
class MeshBufferGeometryTest : public ::testing::Test {
protected:
    MeshBufferGeometryTest()
        : fileSystem(new io::CFileSystem(&folder.fs())), manager(new CColladaResFileManager(fileSystem.get()))
    {
    }

    // Writes `mesh` as a file's only geometry, loads it with its mesh data
    // and, with `withBuffers`, gives the vertex data and each group's index
    // data a buffer of their size in the file's side table, as the mesh that
    // first uses a geometry does.
    const u8* load(const bdae::MeshData& mesh, bool withBuffers = true)
    {
        bdae::Writer writer;
        writer.putString(bdae::Writer::Root + lay::RootVersion, lay::VersionText);
        const u32 block = bdae::putGeometries(writer, {{"mesh", mesh}}).front();
        const std::vector<u8> bytes = writer.finish();
        // The counter gives each load a new name, so a test that loads two meshes does not write
        // over the first file.
        const std::string name = "mesh" + std::to_string(++files) + ".bdae";
        folder.write(name, std::string(bytes.begin(), bytes.end()));
        file = manager->load(name.c_str(), CColladaResFileManager::LOAD_MESH_BLOCKS);
        if (!file) {
            return nullptr;
        }
        // Turns the writer's offset into the one the loaded file uses for the block, by taking off
        // 4 bytes for each relocation entry. With 10 relocations that is 40 bytes less.
        const u32 record = writer.fileOffset(block) - 4 * writer.relocationCount();
        const u32* data = onDemandBlock::get(*file, record);
        size = onDemandBlock::unpackedSize(file->blockFields(record));
        if (data == nullptr || !withBuffers) {
            return reinterpret_cast<const u8*>(data);
        }
        // The handles are written into the loaded data itself, so the const has to be cast away.
        u8* bytesOfData = reinterpret_cast<u8*>(const_cast<u32*>(data));
        // The order matters to the tests: the vertex buffer is added first and they look it up as
        // handle 1, while group g has handle 2 + g.
        storeHandle(bytesOfData + lay::MeshVertexBuffer, lay::MeshInnerBlock, data, video::EBT_VERTEX);
        u32 first = 0;
        // The value read is an offset counted from the field that holds it. A value of 12 would
        // put the first group at MeshParts + 4 + 12.
        std::memcpy(&first, bytesOfData + lay::MeshParts + 4, 4);
        for (u32 g = 0; g < mesh.groups.size(); ++g) {
            const u32 part = lay::MeshParts + 4 + first + g * lay::MeshPartSize;
            storeHandle(bytesOfData + part + lay::MeshPartIndexBuffer, part + lay::MeshPartBlock, data,
                        video::EBT_INDEX);
        }
        return bytesOfData;
    }

    // Creates a buffer as large as the unpacked nested block and stores its handle at `field`. It
    // is a separate void function because ASSERT macros cannot be used in one that returns a
    // value, as `load` does.
    void storeHandle(u8* field, u32 blockOffset, const u32* data, u16 type)
    {
        const u8* fields = onDemandBlock::nestedFields(data, size, blockOffset);
        ASSERT_NE(file->getBlockDataAt(fields), nullptr);
        // The size comes from the block's own fields, so it is the unpacked size for packed meshes
        // too.
        const u32 handle = file->addBuffer(video::createNullBuffer(
            nullptr, video::SBufferDesc(type, video::EBU_STATIC, onDemandBlock::unpackedSize(fields))));
        // Copied bytewise, so `field` need not be aligned.
        std::memcpy(field, &handle, 4);
    }

    // The order of these members matters. The folder must exist before the file system made from
    // it, and that before the manager; destruction runs the other way, so the loaded file is
    // released first.
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<io::CFileSystem> fileSystem;
    boost::intrusive_ptr<CColladaResFileManager> manager;
    boost::intrusive_ptr<CColladaResFile> file;
    u32 size = 0;
    int files = 0;
};

TEST_F(MeshBufferGeometryTest, GroupsBecomeStreamsFromTheirSmallestVertex)
{
    struct Case {
        const char* name;
        u32 group;
        u32 extra;
        u32 mask;
        u32 vertexCount;
        u32 indexCount;
        u16 primitive;
        // Offsets of the position, texture coordinate and normal entries
        // (0 where the entry is empty).
        u32 position;
        u32 texCoord;
        u32 normal;
        u16 decodeFlags;
    };
    // Offsets are smallest * stride + input offset. Group 0 starts at vertex 1, giving 32 + 0 for
    // the position, 32 + 24 = 56 for the texture coordinate and 32 + 12 = 44 for the normal.
    // Decode bit 0x4 stands for the position and 0x8 for the first texture coordinate.
    const Case cases[] = {
        {"all inputs", 0, 0, kPosition | kTexCoord0 | kNormal, 3, 3, video::EPT_TRIANGLES, 32, 56, 44, 0x4 | 0x8},
        {"positions with an extra normal", 1, kNormal, kPosition | kNormal, 4, 4, video::EPT_LINE_STRIP, 0, 0, 0, 0x4},
        // An extra attribute before one of the group's keeps its own entry.
        {"an extra set between", 2, kTexCoord1, kPosition | kTexCoord0 | kTexCoord1 | kNormal, 3, 3,
         video::EPT_TRIANGLE_STRIP, 0, 24, 12, 0x4 | 0x8},
    };
    for (const bool packed : {false, true}) {
        const u8* data = load(sampleMesh(packed));
        ASSERT_NE(data, nullptr);
        // The first handle that `load` gives out, the vertex data's.
        const video::IBuffer* vertices = file->getBuffer(1);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (packed ? " (packed)" : ""));
            zktest::AssertRecorder asserts;
            boost::intrusive_ptr<CMeshBuffer> buffer(new CMeshBuffer(*file, data, size, c.group, c.extra));
            EXPECT_EQ(asserts.Count(), 0) << asserts.Last();
            EXPECT_EQ(buffer->getFlag(), 0);
            const video::SIndexStream& indices = buffer->getIndexStream();
            EXPECT_EQ(indices.Buffer.get(), file->getBuffer(2 + c.group));
            EXPECT_EQ(indices.Offset, 0u);
            EXPECT_EQ(indices.IndexCount, c.indexCount);
            // Since the streams already begin at the group's smallest vertex, the range restarts
            // at 0 and ends at the vertex count, even for group 0, which covers vertices 1 to 3.
            EXPECT_EQ(indices.FirstVertex, 0u);
            EXPECT_EQ(indices.EndVertex, c.vertexCount);
            EXPECT_EQ(indices.IndexType, video::EIT_16BIT);
            EXPECT_EQ(indices.PrimitiveType, c.primitive);

            video::CVertexStreams* streams = buffer->getVertexStreams();
            ASSERT_NE(streams, nullptr);
            EXPECT_EQ(streams->getAttributeMask(), c.mask);
            EXPECT_EQ(streams->getVertexCount(), c.vertexCount);
            // Masks off the two lowest flags, so the comparison covers the decode bits and the
            // rest of the low byte.
            EXPECT_EQ(streams->getFlags() & 0xFC, c.decodeFlags);
            const video::SVertexStream* position = streams->getStream(video::EVA_POSITION);
            EXPECT_EQ(position->Buffer.get(), vertices);
            EXPECT_EQ(position->Offset, c.position);
            EXPECT_EQ(position->ComponentType, video::ECT_FLOAT);
            EXPECT_EQ(position->ComponentCount, 3);
            EXPECT_EQ(position->Stride, 32);
            const video::SVertexStream* texCoord = streams->getStream(video::EVA_TEXCOORD0);
            if ((c.mask & kTexCoord0) != 0) {
                EXPECT_EQ(texCoord->Buffer.get(), vertices);
                EXPECT_EQ(texCoord->Offset, c.texCoord);
                EXPECT_EQ(texCoord->ComponentCount, 2);
            }
            const video::SVertexStream* normal = streams->getStream(video::EVA_NORMAL);
            if ((c.mask & kNormal) != 0) {
                // An attribute that was merely asked for as an extra has an entry without a
                // buffer. In this table a normal offset of 0 marks that case, as the real normals
                // lie at 12 or 44.
                EXPECT_EQ(normal->hasStream(), c.normal != 0);
                EXPECT_EQ(normal->Offset, c.normal);
            }
            if ((c.mask & kTexCoord1) != 0) {
                // No group has a second texture coordinate set, so this entry comes from the extra
                // mask and stays empty.
                EXPECT_FALSE(streams->getStream(video::EVA_TEXCOORD0 + 1)->hasStream());
            }
            const video::CVertexStreams::SScaleOffset* decode = streams->getScaleOffsets();
            // The position's decode values come first and the first texture coordinate's second.
            EXPECT_EQ(decode[0].Scale, core::vector3df(2.f, 2.f, 2.f));
            EXPECT_EQ(decode[0].Offset, core::vector3df(1.f, 0.f, 0.f));
            if ((c.decodeFlags & 0x8) != 0) {
                EXPECT_EQ(decode[1].Scale, core::vector3df(0.5f, 0.25f, 1.f));
            }
        }
    }
}

TEST_F(MeshBufferGeometryTest, GroupsTheDataCannotHoldAreRefused)
{
    struct Case {
        const char* name;
        u32 group;
        const char* report;
    };
    // Each report names the numbers that failed. Group 4 asks for vertex 4 where the data ends at
    // vertex 3, and group 5 needs 5 * 2 = 10 bytes of indices where 8 exist. Group 8 is one past
    // the last of the eight groups.
    const Case cases[] = {
        {"largest below smallest", 3, "vertices 3 to 1 of primitive group 3"},
        {"a vertex past the data", 4, "vertices 1 to 4 of primitive group 4"},
        {"indices past the index data", 5, "5 indices of primitive group 5"},
        {"an unknown kind", 6, "primitive group 6 has the unknown kind 9"},
        {"an input the geometry lacks", 7, "input 5 of primitive group 7"},
        {"no such group", 8, "the geometry has no primitive group 8"},
    };
    const u8* data = load(sampleMesh(false));
    ASSERT_NE(data, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zktest::AssertRecorder asserts;
        boost::intrusive_ptr<CMeshBuffer> buffer(new CMeshBuffer(*file, data, size, c.group, 0));
        // One report is expected, so checking has to stop at the first problem.
        EXPECT_EQ(asserts.Count(), 1);
        EXPECT_TRUE(asserts.Saw(c.report)) << asserts.Last();
        EXPECT_EQ(buffer->getIndexStream().Buffer, nullptr);
        EXPECT_EQ(buffer->getIndexStream().IndexCount, 0u);
        // A refused group still has a streams object, with no vertices and no buffer, so callers
        // can ask for it without a null check.
        ASSERT_NE(buffer->getVertexStreams(), nullptr);
        EXPECT_EQ(buffer->getVertexStreams()->getVertexCount(), 0u);
        EXPECT_FALSE(buffer->getVertexStreams()->getStreams()[0].hasStream());
    }
    // Data shorter than its header holds no group at all.
    zktest::AssertRecorder asserts;
    // The size passed ends where the group list's header would begin, so even group 0 must be
    // refused before the list is read.
    boost::intrusive_ptr<CMeshBuffer> buffer(new CMeshBuffer(*file, data, lay::MeshParts, 0, 0));
    EXPECT_TRUE(asserts.Saw("the geometry has no primitive group 0"));
    EXPECT_EQ(buffer->getIndexStream().Buffer, nullptr);
}

TEST_F(MeshBufferGeometryTest, MissingBuffersAreReportedAndTheGroupStillBuilt)
{
    // Loads without storing any buffer handles.
    const u8* data = load(sampleMesh(false), false);
    ASSERT_NE(data, nullptr);
    zktest::AssertRecorder asserts;
    boost::intrusive_ptr<CMeshBuffer> buffer(new CMeshBuffer(*file, data, size, 0, 0));
    // One report for each kind of buffer. Unlike a refused group, this one keeps its index count
    // and attribute mask; just the buffer pointers are missing.
    EXPECT_EQ(asserts.messages.size(), 2u);
    EXPECT_TRUE(asserts.Saw("index buffer is expected to be already created"));
    EXPECT_TRUE(asserts.Saw("vertex buffer is expected to be already created"));
    EXPECT_EQ(buffer->getIndexStream().Buffer, nullptr);
    EXPECT_EQ(buffer->getIndexStream().IndexCount, 3u);
    ASSERT_NE(buffer->getVertexStreams(), nullptr);
    EXPECT_EQ(buffer->getVertexStreams()->getAttributeMask(), kPosition | kTexCoord0 | kNormal);
    EXPECT_FALSE(buffer->getVertexStreams()->getStreams()[0].hasStream());
}

// One vertex repeated (stride 0) covers any range: 65535 vertices keep
// 16-bit indices, 65536 take 32-bit ones.
TEST_F(MeshBufferGeometryTest, IndexWidthFollowsTheVertexRange)
{
    bdae::MeshData mesh;
    mesh.inputs = {floatInput(0, 0, 3)};
    mesh.vertices.assign(12, 0);
    // Counts are largest - smallest + 1: 65535 for the first group and 65536 for the other two.
    // The last starts at vertex 1, so its largest vertex is 65536 while its count equals the
    // second group's.
    mesh.groups = {group(0, 0, 65534, bdae::indices16({0, 1, 2}), 3), group(0, 0, 65535, bdae::indices32({0, 1, 2}), 3),
                   group(0, 1, 65536, bdae::indices32({0, 1, 2}), 3)};
    const u8* data = load(mesh);
    ASSERT_NE(data, nullptr);
    const u16 expected[] = {video::EIT_16BIT, video::EIT_32BIT, video::EIT_32BIT};
    for (u32 g = 0; g < 3; ++g) {
        zktest::AssertRecorder asserts;
        boost::intrusive_ptr<CMeshBuffer> buffer(new CMeshBuffer(*file, data, size, g, 0));
        EXPECT_EQ(asserts.Count(), 0) << g << ": " << asserts.Last();
        EXPECT_EQ(buffer->getIndexStream().IndexType, expected[g]) << g;
        EXPECT_EQ(buffer->getVertexStreams()->getVertexCount(), g == 0 ? 65535u : 65536u) << g;
    }
}

// The stream descriptions are assembled in the thread's scratch heap with
// its fallback on: a thread whose heap has no area and no fallback still
// builds buffers, and keeps its fallback setting.
TEST_F(MeshBufferGeometryTest, ScratchEntriesNeverFailForWantOfAHeapArea)
{
    const u8* data = load(sampleMesh(false));
    ASSERT_NE(data, nullptr);
    // Gives this thread a fresh engine state, with no heap area set up for it.
    core::startEngineThreadState();
    core::setProcessBufferHeapFallbackEnabled(false);
    // Confirms the setup: with the fallback off, a plain scratch allocation fails here, so the
    // build below cannot succeed by way of an existing area.
    ASSERT_EQ(core::allocProcessBuffer(16), nullptr);
    boost::intrusive_ptr<CMeshBuffer> buffer(new CMeshBuffer(*file, data, size, 0, 0));
    // Building has to turn the fallback on for itself and then put back the caller's setting,
    // which was off.
    EXPECT_FALSE(core::isProcessBufferHeapFallbackEnabled());
    core::setProcessBufferHeapFallbackEnabled(true);
    core::exitEngineThreadState();
    ASSERT_NE(buffer->getVertexStreams(), nullptr);
    // The streams must be complete, not just present: the first one refers to the vertex buffer,
    // handle 1.
    EXPECT_EQ(buffer->getVertexStreams()->getStreams()[0].Buffer.get(), file->getBuffer(1));
}

}  // namespace
}  // namespace tessel::scene
