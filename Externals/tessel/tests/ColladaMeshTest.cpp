// The static Collada mesh: hardware buffers made once per geometry, mesh
// buffers shared or not, the interface's answers, buffer policies, index
// widths, malformed geometry blocks and vertex data kept by another holder.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "ColladaMeshFixtures.h"
#include "FileTestFolder.h"
#include "RecordingLogger.h"
#include "bdae/Scene.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaFactory.h"
#include "tessel/collada/CColladaMesh.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/collada/res/onDemandBlock.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CNullBuffer.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/SBufferDesc.h"

namespace tessel::collada {
namespace {

namespace lay = res::layout;

// A buffer of client data that notes the flags it was bound (uploaded) with.
class CBindNotingBuffer final : public video::IBuffer {
public:
    CBindNotingBuffer(video::IVideoDriver* driver, const video::SBufferDesc& desc) : IBuffer(driver, desc) {}
    boost::intrusive_ptr<video::IBuffer> clone(const video::SBufferDesc& desc) const override
    {
        // A clone is a plain null buffer that keeps no record of its binding, so only buffers that
        // come straight from the counting driver's createBuffer() may be cast to this class.
        return video::createNullBuffer(getDriver(), desc);
    }
    // Wider than the u32 flags it stores, so -1 can stand for "not bound yet" without clashing
    // with a real flag value. Only the latest binding is kept.
    s64 boundWith = -1;

protected:
    void bindImpl(u32 bindFlags, u32 /*extra*/) override { boundWith = bindFlags; }
    void unbindImpl(u32 /*a*/, u32 /*b*/) override {}
    // Mapping yields no memory here, so the tests read a buffer's contents through getClientData()
    // instead.
    void* mapImpl(u32 /*access*/, u32 /*offset*/, u32 /*size*/, u32 /*mapFlags*/) override { return nullptr; }
    void unmapImpl() override {}
    void flushMappedRangeImpl(u32 /*offset*/, u32 /*size*/) override {}
    void updateRangeImpl(u32 /*offset*/, u32 /*size*/, const void* /*data*/, u32 /*mode*/, u32 /*extra*/) override {}
    void addDirtyRangesImpl(const CDirtyRangeSet& /*ranges*/, u32 /*gap*/, u32 /*updateFlags*/) override {}
};

// The null driver, counting the buffers it makes by type; its buffers note
// their binding.
class CBufferCountingDriver : public video::CNullDriver {
public:
    CBufferCountingDriver() : video::CNullDriver(nullptr) {}
    boost::intrusive_ptr<video::IBuffer> createBuffer(const video::SBufferDesc& desc) override
    {
        // The conditional picks which counter is incremented. Every type other than EBT_INDEX
        // lands in vertexBuffers, so that count is really "not an index buffer".
        ++(desc.type == video::EBT_INDEX ? indexBuffers : vertexBuffers);
        // The descriptor is passed on unchanged, so usage and contents are those the mesh asked
        // for. The cast to CBindNotingBuffer in the descriptor test relies on this being the class
        // made here.
        return new CBindNotingBuffer(this, desc);
    }
    u32 vertexBuffers = 0;
    u32 indexBuffers = 0;
};

// GoogleTest makes a new fixture for each test, so the folder, the driver and its counters start
// fresh in each one. Within a test they are shared, which is why loops that count buffers reset
// the counters on every pass.
class ColladaMeshTest : public ::testing::Test {
protected:
    ColladaMeshTest()
        : fileSystem(new io::CFileSystem(&folder.fs())),
          manager(new CColladaResFileManager(fileSystem.get())),
          driver(new CBufferCountingDriver)
    {
    }

    // A database over a new file holding `resource`.
    CColladaDatabase open(const std::vector<u8>& resource, u32 flags = 0)
    {
        // The counter is raised first, so the files are geometry1.bdae, geometry2.bdae and so on.
        // A name of its own for each call keeps a test that opens several resources from getting
        // an earlier one back by name.
        const std::string name = "geometry" + std::to_string(++files) + ".bdae";
        // Built from an iterator range because the resource is binary: a string made from a plain
        // char pointer would end at the first zero byte.
        folder.write(name, std::string(resource.begin(), resource.end()));
        return CColladaDatabase(manager->load(name.c_str(), flags), nullptr);
    }
    static const u8* geometryOf(const CColladaDatabase& db)
    {
        // Returns null when the database has no resource file, so a test can stop at an ASSERT_NE
        // instead of reading through a missing root. Otherwise it is element 0, the only geometry
        // these resources hold.
        return db.getResFile()
                   ? db.getArrayElement(db.getResFile()->getRoot() + lay::RootGeometries, lay::GeometrySize, 0)
                   : nullptr;
    }
    // Constructs the mesh directly instead of going through CColladaFactory, which lets a test
    // choose sharing and the buffer policy. The one descriptor is passed twice, so vertex and
    // index buffers follow the same policy.
    boost::intrusive_ptr<CColladaMesh> build(const CColladaDatabase& db, bool sharing,
                                             SBufferDescriptor descriptor = {4, false, 6})
    {
        return new CColladaMesh(db, driver.get(), geometryOf(db), descriptor, descriptor, sharing, 0);
    }

    // Members are constructed in this order and destroyed in reverse: the file system is built on
    // folder.fs() and the manager on the file system, so moving folder below them would hand out a
    // reference to an object not yet constructed.
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<io::CFileSystem> fileSystem;
    boost::intrusive_ptr<CColladaResFileManager> manager;
    boost::intrusive_ptr<CBufferCountingDriver> driver;
    int files = 0;
};

// The first mesh of a geometry makes its vertex buffer and both index
// buffers; the second makes none. With sharing it holds the same mesh
// buffers, without it mesh buffers of its own over the same hardware buffers.
TEST_F(ColladaMeshTest, TwoMeshesOfOneGeometryMakeTheHardwareBuffersOnce)
{
    for (const bool sharing : {true, false}) {
        SCOPED_TRACE(sharing);
        CColladaDatabase db = open(tesseltest::geometryResource(tesseltest::quadMeshData()));
        ASSERT_NE(geometryOf(db), nullptr);
        // Both passes use the same driver; without the reset the second pass would see 2 vertex
        // and 4 index buffers.
        driver->vertexBuffers = driver->indexBuffers = 0;
        boost::intrusive_ptr<CColladaMesh> first = build(db, sharing);
        boost::intrusive_ptr<CColladaMesh> second = build(db, sharing);
        // The quad has one vertex input and two groups, which gives one vertex buffer and one
        // index buffer per group. The counts are taken after both meshes are built, so anything
        // made by the second would show.
        EXPECT_EQ(driver->vertexBuffers, 1u);
        EXPECT_EQ(driver->indexBuffers, 2u);
        ASSERT_TRUE(first->isValid());
        ASSERT_EQ(first->getMeshBufferCount(), 2u);
        ASSERT_EQ(second->getMeshBufferCount(), 2u);
        EXPECT_STREQ(first->getName(), "quad");
        for (u32 i = 0; i < 2; ++i) {
            scene::CMeshBuffer* a = first->getMeshBuffer(i);
            scene::CMeshBuffer* b = second->getMeshBuffer(i);
            ASSERT_NE(a, nullptr);
            ASSERT_NE(b, nullptr);
            // Compares addresses: the same objects when sharing, distinct ones otherwise. The
            // hardware buffers compared next must be identical in both cases.
            EXPECT_EQ(a == b, sharing) << i;
            EXPECT_EQ(a->getIndexStream().Buffer, b->getIndexStream().Buffer);
            EXPECT_EQ(a->getVertexStreams()->getStreams()[0].Buffer, b->getVertexStreams()->getStreams()[0].Buffer);
            EXPECT_TRUE(a->getIndexStream().Buffer);
            EXPECT_EQ(a->getIndexStream().IndexCount, 3u);
        }
        // Guards against both groups being given one index buffer, which the comparisons between
        // the two meshes above would not notice.
        EXPECT_NE(first->getMeshBuffer(0)->getIndexStream().Buffer, first->getMeshBuffer(1)->getIndexStream().Buffer);
        EXPECT_EQ(first->getBoundingBox(), core::aabbox3df(0, 0, 0, 1, 1, 0));
        EXPECT_NE(first->getGeometryData(), nullptr);
        EXPECT_EQ(first->getGeometryData(), second->getGeometryData());
    }
}

// A mesh that does not share after one that did still shares nothing; a
// sharing mesh after one that did not keeps its buffers for the next ones.
TEST_F(ColladaMeshTest, TheFirstSharingMeshKeepsItsBuffersForTheNextOnes)
{
    CColladaDatabase db = open(tesseltest::geometryResource(tesseltest::quadMeshData()));
    // The order of the three builds matters: the mesh that does not share comes first, so the test
    // can tell whether the first sharing mesh wrongly picks up its mesh buffers.
    boost::intrusive_ptr<CColladaMesh> alone = build(db, false);
    boost::intrusive_ptr<CColladaMesh> keeper = build(db, true);
    boost::intrusive_ptr<CColladaMesh> sharer = build(db, true);
    for (u32 i = 0; i < 2; ++i) {
        EXPECT_NE(alone->getMeshBuffer(i), keeper->getMeshBuffer(i));
        EXPECT_EQ(keeper->getMeshBuffer(i), sharer->getMeshBuffer(i));
    }
    // Three meshes in both modes still lead to a single vertex buffer, since the hardware buffers
    // belong to the geometry and not to the sharing of mesh buffers.
    EXPECT_EQ(driver->vertexBuffers, 1u);
}

// An empty mesh is a valid result, not a failure: the block passes its checks, and the box is
// still read from it.
TEST_F(ColladaMeshTest, ZeroGroupsGiveAnEmptyMeshWithTheBlocksBox)
{
    bdae::MeshData mesh = tesseltest::quadMeshData(0.0f, 0);
    // Differs from the extent of the four vertices, which run from 0 to 1 in x and y, so the
    // expected box can only come from the stored one.
    mesh.box = {-1, -2, -3, 4, 5, 6};
    CColladaDatabase db = open(tesseltest::geometryResource(mesh));
    boost::intrusive_ptr<CColladaMesh> built = build(db, true);
    EXPECT_TRUE(built->isValid());
    EXPECT_EQ(built->getMeshBufferCount(), 0u);
    EXPECT_EQ(built->getBoundingBox(), core::aabbox3df(-1, -2, -3, 4, 5, 6));
    EXPECT_EQ(driver->indexBuffers, 0u);
}

// Tells apart what a clone takes along (mesh buffers, materials, box, geometry record) and what it
// leaves behind (the name and the hold on the geometry data).
TEST_F(ColladaMeshTest, AClonesSharesTheEntriesButHoldsNoGeometryData)
{
    CColladaDatabase db = open(tesseltest::geometryResource(tesseltest::quadMeshData()));
    boost::intrusive_ptr<CColladaMesh> mesh = build(db, true);
    boost::intrusive_ptr<video::CMaterial> material(new video::CMaterial(nullptr, "paint"));
    // Set before cloning and only on entry 1, so the copy must carry the material over for the
    // comparison below to hold.
    mesh->setMaterial(1, material, nullptr);
    boost::intrusive_ptr<scene::IMesh> copy = mesh->clone();
    // clone() returns the general mesh interface; the cast checks that the copy is again a
    // CColladaMesh and gives access to its geometry getters.
    auto* collada = dynamic_cast<CColladaMesh*>(copy.get());
    ASSERT_NE(collada, nullptr);
    ASSERT_EQ(copy->getMeshBufferCount(), 2u);
    EXPECT_EQ(copy->getMeshBuffer(0), mesh->getMeshBuffer(0));
    EXPECT_EQ(copy->getMaterial(1), material);
    EXPECT_EQ(copy->getBoundingBox(), mesh->getBoundingBox());
    EXPECT_EQ(collada->getGeometry(), mesh->getGeometry());
    EXPECT_EQ(collada->getGeometryData(), nullptr);
    EXPECT_STREQ(collada->getName(), "");
    EXPECT_EQ(driver->vertexBuffers, 1u);
}

// The interface's answers: counts, out-of-range indices, the kind, the
// buffer state, and the world transform and box handed to the driver.
TEST_F(ColladaMeshTest, TheInterfaceAnswersAsTheStaticMesh)
{
    CColladaDatabase db = open(tesseltest::geometryResource(tesseltest::quadMeshData()));
    boost::intrusive_ptr<CColladaMesh> mesh = build(db, true);
    IColladaMesh& face = *mesh;
    boost::intrusive_ptr<video::CMaterial> material(new video::CMaterial(nullptr, "paint"));
    // With two buffers, index 2 is the first one out of range. The call must come before the
    // table, whose rows then check that it stored nothing and left entries 0 and 1 null.
    face.setMaterial(2, material, nullptr);
    const struct {
        const char* what;
        // Evaluated while the table is being initialized, not in the loop, so each row describes
        // the mesh before the valid setMaterial() call further down.
        bool holds;
    } cases[] = {
        {"two buffers", face.getMeshBufferCount() == 2},
        {"buffer past the count", face.getMeshBuffer(2) == nullptr},
        {"material past the count", face.getMaterial(2) == nullptr},
        {"map past the count", face.getMaterialVertexAttributeMap(2) == nullptr},
        {"materials null until set", face.getMaterial(0) == nullptr && face.getMaterial(1) == nullptr},
        {"static kind", face.getMeshType() == IColladaMesh::ECMT_STATIC && face.getColladaMeshType() == 0},
        {"drawn unchanged when registering", face.getBufferState(0, driver.get(), 0) == 16},
        {"drawn unchanged when drawing", face.getBufferState(1, driver.get(), 1) == 16},
        {"no buffer flags", face.getBufferFlags() == 0},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.holds) << c.what;
    }
    face.setMaterial(0, material, nullptr);
    EXPECT_EQ(face.getMaterial(0), material);

    core::matrix4 matrix;
    matrix.setTranslation(core::vector3df(3, 4, 5));
    const core::aabbox3df box(1, 2, 3, 4, 5, 6);
    face.setWorldTransform(driver.get(), matrix, box);
    EXPECT_EQ(driver->getTransform(video::ETS_WORLD), matrix);
    EXPECT_EQ(driver->getWorldBoundingBox(), box);
    core::aabbox3df moved;
    face.getTransformedBoundingBox(moved, matrix);
    // The quad's box runs from (0, 0, 0) to (1, 1, 0); moved by (3, 4, 5) it runs from (3, 4, 5)
    // to (4, 5, 5).
    EXPECT_EQ(moved, core::aabbox3df(3, 4, 5, 4, 5, 5));
}

// {0, true, 6} gives static buffers bound (uploaded) at once; {4, false, 6},
// the default, gives buffers of usage None, bound at their first draw.
TEST_F(ColladaMeshTest, BufferDescriptorsChooseUsageAndBindingAtCreation)
{
    const struct {
        SBufferDescriptor descriptor;
        u8 usage;
        bool bound;
    } cases[] = {{{0, true, 6}, video::EBU_STATIC, true}, {{4, false, 6}, video::EBU_NONE, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.descriptor.usage);
        // A new database for each policy: hardware buffers are made once per geometry, so reusing
        // one would return buffers made with the previous descriptor.
        CColladaDatabase db = open(tesseltest::geometryResource(tesseltest::quadMeshData()));
        boost::intrusive_ptr<CColladaMesh> mesh = build(db, true, c.descriptor);
        ASSERT_EQ(mesh->getMeshBufferCount(), 2u);
        const scene::CMeshBuffer& buffer = *mesh->getMeshBuffer(0);
        video::IBuffer* vertices = buffer.getVertexStreams()->getStreams()[0].Buffer.get();
        video::IBuffer* indices = buffer.getIndexStream().Buffer.get();
        for (video::IBuffer* b : {vertices, indices}) {
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->getUsage(), c.usage);
            // The 6 is the descriptor's third value, arriving as the bind flags. Nothing is drawn
            // in this test, so a buffer that waits for its first draw still holds -1.
            EXPECT_EQ(static_cast<CBindNotingBuffer*>(b)->boundWith, c.bound ? 6 : -1);
        }
    }
}

// Indices are 16-bit for a vertex range of up to 65535 vertices and 32-bit
// above.
TEST_F(ColladaMeshTest, IndexWidthFollowsTheVertexRange)
{
    // 65535 is the last count that keeps 16-bit indices, with 65534 as its highest index; 70000
    // needs index 69999, which does not fit in 16 bits.
    for (const u32 vertices : {65535u, 70000u}) {
        SCOPED_TRACE(vertices);
        bdae::MeshData mesh;
        mesh.inputs = {bdae::MeshInput{12, 0, 6, 3}};
        // The contents do not matter, but the size does: at 12 bytes per vertex the data must
        // cover the whole range, or the mesh would be refused.
        mesh.vertices.assign(static_cast<size_t>(vertices) * 12, 0);
        bdae::MeshGroup group;
        // The range end is inclusive, hence one less than the number of vertices.
        group.largest = vertices - 1;
        const std::vector<u32> indices = {0, vertices / 2, vertices - 1};
        group.indexCount = 3;
        // The bytes must be written in the width the mesh derives from the vertex range, since the
        // test expects it to choose by that same limit.
        group.indices = vertices > 65535 ? bdae::indices32(indices) : bdae::indices16(indices);
        mesh.groups = {group};
        CColladaDatabase db = open(tesseltest::geometryResource(mesh));
        boost::intrusive_ptr<CColladaMesh> built = build(db, true);
        ASSERT_EQ(built->getMeshBufferCount(), 1u);
        EXPECT_EQ(built->getMeshBuffer(0)->getIndexStream().IndexType,
                  vertices > 65535 ? video::EIT_32BIT : video::EIT_16BIT);
        EXPECT_EQ(built->getMeshBuffer(0)->getVertexStreams()->getVertexCount(), vertices);
    }
}

// Every count, offset, stride and source index is checked against the
// block: a geometry that fails builds no mesh, makes no buffer and is
// reported.
TEST_F(ColladaMeshTest, MalformedGeometryBlocksBuildNoMesh)
{
    // Finds the first group record in the written block. The word at MeshParts + 4 is an offset
    // relative to its own position, so a stored 20 means MeshParts + 24. It reads without a bounds
    // check, so callers must not pass an empty vector.
    const auto groupsAt = [](const std::vector<u8>& bytes) {
        u32 relative = 0;
        std::memcpy(&relative, bytes.data() + lay::MeshParts + 4, 4);
        return lay::MeshParts + 4 + relative;
    };
    using Mutation = std::function<void(bdae::MeshData&, std::vector<u8>&)>;
    // Each mutates the mesh description, or the written block when given
    // an empty description of bytes.
    const struct {
        const char* what;
        Mutation mutate;
        // A fragment of the logged message, so a case passes only if the geometry was refused for
        // the intended reason and not by some other check.
        const char* reason;
    } cases[] = {
        {"source index past the source count", [](bdae::MeshData& m, std::vector<u8>&) { m.groups[0].normal = 1; },
         "vertex source past the source count"},
        {"stride of 0", [](bdae::MeshData& m, std::vector<u8>&) { m.inputs[0].stride = 0; }, "stride of 0"},
        {"vertex range past the vertex data", [](bdae::MeshData& m, std::vector<u8>&) { m.groups[1].largest = 4; },
         "past the vertex data"},
        {"reversed vertex range", [](bdae::MeshData& m, std::vector<u8>&) { m.groups[0].smallest = 4; }, "reversed"},
        {"group array outside the block",
         [](bdae::MeshData&, std::vector<u8>& b) { tesseltest::putMeshWord(b, lay::MeshParts + 4, 0x10000); },
         "primitive groups lie outside"},
        {"corrupt group count",
         [](bdae::MeshData&, std::vector<u8>& b) { tesseltest::putMeshWord(b, lay::MeshParts, 0x7FFFFFF); },
         "primitive groups lie outside"},
        {"source array outside the block",
         [](bdae::MeshData&, std::vector<u8>& b) { tesseltest::putMeshWord(b, lay::MeshStrides - 4, 0x40000000); },
         "vertex source array lies outside"},
        {"unknown primitive type",
         [&](bdae::MeshData&, std::vector<u8>& b) {
             // The mutation is also called with an empty vector, where groupsAt() would read past
             // the end. Cases that write at a fixed offset need no such guard because
             // putMeshWord() ignores writes that do not fit.
             if (!b.empty()) {
                 tesseltest::putMeshWord(b, groupsAt(b), 9);
             }
         },
         "unknown primitive type"},
        {"indices past the index data",
         [&](bdae::MeshData&, std::vector<u8>& b) {
             if (!b.empty()) {
                 // The group holds three 16-bit indices, 6 bytes in all, so a count of 100 would
                 // need 200 bytes.
                 tesseltest::putMeshWord(b, groupsAt(b) + lay::MeshPartIndexCount, 100);
             }
         },
         "indices lie past"},
        {"unknown component type", [](bdae::MeshData& m, std::vector<u8>&) { m.inputs[0].valueType = 12; },
         "unknown component type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bdae::MeshData mesh = tesseltest::quadMeshData();
        // Packed: the block's offsets reach the mesh without the loader's
        // relocation checks.
        mesh.packed = true;
        std::vector<u8> none;
        // First of two calls: with no bytes to work on, only the cases that change the description
        // take effect, and they do so before the block is written.
        c.mutate(mesh, none);
        // The second call needs a description too, but the block has already been built from mesh
        // by then, so changes to this copy go nowhere and only the byte edits count.
        bdae::MeshData ignored = mesh;
        CColladaDatabase db = open(tesseltest::geometryResource(mesh, [&](std::vector<u8>& bytes) {
            if (!bytes.empty()) {
                c.mutate(ignored, bytes);
            }
        }));
        // The geometry record itself must be found, so that the refusal below comes from the
        // checks on its block and not from a missing record.
        ASSERT_NE(geometryOf(db), nullptr);
        driver->vertexBuffers = driver->indexBuffers = 0;
        // Created after the file is opened, just before the call under test, so the messages
        // searched below belong to building the mesh.
        tesseltest::RecordingLogger logger;
        EXPECT_FALSE(CColladaFactory::getDefault().createMesh(db, driver.get(), geometryOf(db)));
        // Holds even when an earlier group is sound. In the case with largest = 4, group 0 is
        // valid but group 1 needs five vertices, 60 bytes out of 48, so checking must be complete
        // before the first buffer is made.
        EXPECT_EQ(driver->vertexBuffers + driver->indexBuffers, 0u);
        bool reported = false;
        for (const auto& message : logger.messages) {
            // Both fragments must occur in the same message; two separate messages with one each
            // do not count.
            reported = reported || (message.text.find("builds no mesh") != std::string::npos &&
                                    message.text.find(c.reason) != std::string::npos);
        }
        EXPECT_TRUE(reported);
    }
}

// The vertex and index bytes go to the new buffers: moved out of their
// blocks when the mesh holds the last reference, copied when another holder
// still reads them (a buffer made without contents would draw garbage).
TEST_F(ColladaMeshTest, BufferBytesAreMovedOrCopiedButNeverLost)
{
    const bdae::MeshData quad = tesseltest::quadMeshData();
    for (const bool otherHolder : {false, true}) {
        SCOPED_TRACE(otherHolder);
        CColladaDatabase db = open(tesseltest::geometryResource(quad), CColladaResFileManager::LOAD_MESH_BLOCKS);
        CColladaResFile& file = *db.getResFile();
        // Offset 12 of the geometry record is where geometryResource() stores the self-relative
        // link to the block.
        u8* blockFields = db.getSelfRelative(geometryOf(db) + 12, lay::BlockSize);
        const u32* block = file.getBlockDataAt(blockFields);
        ASSERT_NE(block, nullptr);
        const u32 size = res::onDemandBlock::unpackedSize(blockFields);
        // The vertex bytes lie in a block nested inside the geometry's block; these are the fields
        // by which the file finds, grabs and drops it.
        u8* vertexFields = res::onDemandBlock::nestedFields(block, size, lay::MeshInnerBlock);
        ASSERT_NE(file.getBlockDataAt(vertexFields), nullptr);
        if (otherHolder) {
            // Must happen before the mesh is built: this extra reference is what makes the mesh
            // copy the bytes instead of moving them out.
            file.grabBlock(vertexFields);
        }
        boost::intrusive_ptr<CColladaMesh> mesh = build(db, true);
        ASSERT_EQ(mesh->getMeshBufferCount(), 2u);
        video::IBuffer* vertices = mesh->getMeshBuffer(0)->getVertexStreams()->getStreams()[0].Buffer.get();
        ASSERT_NE(vertices, nullptr);
        ASSERT_NE(vertices->getClientData(), nullptr);
        EXPECT_EQ(std::memcmp(vertices->getClientData(), quad.vertices.data(), quad.vertices.size()), 0);
        // Buffer 1 is used because its indices 0, 2, 3 differ from group 0's 0, 1, 2, so a mix-up
        // of the groups would show. Three 16-bit indices make the 6 bytes compared.
        video::IBuffer* indices = mesh->getMeshBuffer(1)->getIndexStream().Buffer.get();
        ASSERT_NE(indices, nullptr);
        EXPECT_EQ(std::memcmp(indices->getClientData(), quad.groups[1].indices.data(), 6), 0);
        // The other holder still reads the data; without one it left the block.
        EXPECT_EQ(file.getBlockDataAt(vertexFields) != nullptr, otherHolder);
        if (otherHolder) {
            // Gives back the reference taken by grabBlock() above, keeping the block's count
            // balanced.
            file.dropBlock(vertexFields);
        }
    }
}

// A geometry with no block at all is not treated like one with a malformed block: it yields a
// valid mesh without buffers or geometry data.
TEST_F(ColladaMeshTest, AGeometryWithoutMeshDataGivesAnEmptyMesh)
{
    bdae::Writer writer;
    writer.putString(bdae::Writer::Root + lay::RootVersion, lay::VersionText);
    const u32 record = writer.allocateArray(bdae::Writer::Root + lay::RootGeometries, 1, lay::GeometrySize);
    // Only the name is filled in; the link at record + 12, which geometryResource() points at a
    // block, is left unwritten.
    writer.putString(record, "bare");
    CColladaDatabase db = open(writer.finish());
    boost::intrusive_ptr<CColladaMesh> mesh = build(db, true);
    EXPECT_TRUE(mesh->isValid());
    EXPECT_EQ(mesh->getMeshBufferCount(), 0u);
    EXPECT_EQ(mesh->getGeometryData(), nullptr);
}

// The writer's flag at record offset 8 marks a geometry that is not a
// triangle mesh: the database builds no mesh for it.
TEST_F(ColladaMeshTest, NonTriangleGeometriesBuildNoMesh)
{
    for (const u32 flag : {0u, 1u}) {
        SCOPED_TRACE(flag);
        bdae::Scene scene;
        // The mesh data is the same sound quad in both passes, so the flag alone decides the
        // outcome.
        scene.geometries = {{"quad", tesseltest::quadMeshData(), flag}};
        CColladaDatabase db = open(bdae::buildResource(scene));
        const u8* geometry = geometryOf(db);
        ASSERT_NE(geometry, nullptr);
        // Confirms that the flag reached byte 8 of the record, so the result below can be put down
        // to it.
        EXPECT_EQ(geometry[8], flag);
        EXPECT_EQ(db.constructMesh(driver.get(), geometry) != nullptr, flag == 0);
    }
}

}  // namespace
}  // namespace tessel::collada
