// The segmented mesh: segments and variants of a writer-made record, the
// checks of damaged records, the grouping and interleaved layout of the
// combined buffers, their contents and the shared cache.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "ColladaMeshFixtures.h"
#include "FileTestFolder.h"
#include "RecordingLogger.h"
#include "bdae/Scene.h"
#include "bdae/Writer.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaMeshSceneNode.h"
#include "tessel/collada/CColladaModularMeshSceneNode.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/CSegmentedMesh.h"
#include "tessel/io/CAttributes.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/os/Timer.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ESceneNodeRenderPass.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CVertexProcessor.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/SBufferDesc.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace {

using namespace tessel;
using collada::CColladaDatabase;
using collada::CRootSceneNode;
using collada::CSegmentedMesh;

// Counts the createBuffer calls and otherwise behaves like the null driver. The cache test
// compares the count before and after making a second model to show that no new buffer was asked
// for.
class CCountingDriver : public video::CNullDriver {
public:
    CCountingDriver() : video::CNullDriver(nullptr) {}
    boost::intrusive_ptr<video::IBuffer> createBuffer(const video::SBufferDesc& desc) override
    {
        // Counted before the call is passed on, so the number is that of requests, whatever the
        // base driver answers.
        ++buffers;
        return video::CNullDriver::createBuffer(desc);
    }
    u32 buffers = 0;
};

bdae::Instance geometryInstance(const std::string& id)
{
    bdae::Instance i;
    i.type = 3;
    // The reference is the id with '#' in front. The variant later answers to the same text as its
    // name: \"head_a\" is found as \"#head_a\".
    i.ref = "#" + id;
    return i;
}

bdae::MeshSegment segment(s32 key, const std::string& name, const std::vector<std::string>& variants)
{
    bdae::MeshSegment s;
    // The key comes back from getSegmentKey and also names the segment's attribute when a modular
    // node is written out, as \"7\" for the first segment of model().
    s.key = key;
    s.name = name;
    for (const std::string& v : variants) {
        s.variants.push_back(geometryInstance(v));
    }
    return s;
}

// Segment 0 "#head_b" of variants head_a and head_b (starts on head_b),
// segment 1 "#legs" of variant body (starts empty), one empty slot.
bdae::Instance model()
{
    bdae::Instance i;
    i.type = 13;
    i.layer = 4;
    // \"#head_b\" equals the reference of the second variant, so segment 0 starts on index 1.
    // \"#legs\" equals no variant, so segment 1 starts on -1.
    i.meshSegments = {segment(7, "#head_b", {"head_a", "head_b"}), segment(9, "#legs", {"body"})};
    // The extra slot raises the slot count to 3 while the segment count stays 2.
    i.emptySlots = 1;
    return i;
}

// Gives each test a folder, a file system, a counting driver and a logger. A test describes models
// as instance records, build() writes them to a file and loads it back through the database, and
// the test then works on the loaded meshes. Skins must be put into extraSkins before build(),
// since the file is written there.
class SegmentedMeshTest : public ::testing::Test {
protected:
    SegmentedMeshTest()
        : fileSystem(new io::CFileSystem(&folder.fs())),
          manager(new collada::CColladaResFileManager(fileSystem.get())),
          driver(new CCountingDriver)
    {
    }

    // A scene of one node per instance over three quads; answers the
    // segmented meshes in node order (null where none was made).
    std::vector<boost::intrusive_ptr<CSegmentedMesh>> build(const std::vector<bdae::Instance>& instances)
    {
        bdae::Scene scene;
        std::vector<bdae::Node> nodes;
        for (size_t i = 0; i < instances.size(); ++i) {
            bdae::Node n;
            // The loaded nodes are looked up by these ids further down, which ties the result at
            // index i to instances[i].
            n.id = "n" + std::to_string(i);
            n.instances = {instances[i]};
            nodes.push_back(n);
        }
        scene.nodeLibraries = {{"lib", "Library", nodes}};
        scene.scenes = {{6, "#lib"}};
        // Copied into the scene at this point; skins added to the fixture after build() has run
        // are not in the file.
        scene.skinControllers = extraSkins;
        // The three quads stand apart along x: head_a from 0 to 1, head_b from 2 to 3 and body
        // from 4 to 5. One x value read from a buffer therefore tells whose vertex it is.
        scene.geometries = {bdae::Geometry{"head_a", tesseltest::quadMeshData(0.0f, 1), 0},
                            bdae::Geometry{"head_b", tesseltest::quadMeshData(2.0f, 1), 0},
                            bdae::Geometry{"body", tesseltest::quadMeshData(4.0f, 1), 0}};
        // The counter gives each build a new file name, so a test that builds several times does
        // not load a record under a name it used before.
        const std::string name = "model" + std::to_string(++files) + ".bdae";
        const std::vector<u8> bytes = bdae::writePackage(bdae::buildResource(scene));
        // The string is made from a pair of iterators, so zero bytes in the package do not cut it
        // short.
        folder.write(name, std::string(bytes.begin(), bytes.end()));
        // Replaces the scene of an earlier build. Meshes that a test still holds from it live on
        // through their own references.
        root = CColladaDatabase::constructScene(name.c_str(), driver.get());
        std::vector<boost::intrusive_ptr<CSegmentedMesh>> meshes;
        if (!root) {
            // A file that does not load gives an empty list, not a list of nulls. Callers check
            // the size or use at(0), which throws on an empty list and fails the test.
            return meshes;
        }
        for (size_t i = 0; i < instances.size(); ++i) {
            const boost::intrusive_ptr<scene::ISceneNode> n =
                root->getSceneNodeFromUID(("n" + std::to_string(i)).c_str());
            CSegmentedMesh* mesh = nullptr;
            if (n) {
                // The lock is taken before the child list is read and is held to the end of this
                // block.
                scene::SSceneGraphReadLock lock;
                for (scene::ISceneNode& child : n->getChildren()) {
                    if (auto* meshNode = dynamic_cast<collada::CColladaMeshSceneNode*>(&child)) {
                        // A mesh node with another kind of mesh gives null here, which ends up in
                        // the list like a missing mesh.
                        mesh = dynamic_cast<CSegmentedMesh*>(meshNode->getMesh().get());
                    }
                }
            }
            // The list takes references of its own, so a mesh can outlive root. A test that wants
            // a mesh gone has to drop both the list and the scene.
            meshes.emplace_back(mesh);
        }
        return meshes;
    }

    // An override as the modular node prepares it (zero-filled streams of
    // `mask` for `vertices` vertices, `indexCount` indices), then, for a
    // `processed` mask, given processed vertices of those attributes for
    // `capacity` vertices, as a driver's vertex processing attaches them.
    boost::intrusive_ptr<scene::CMeshBuffer> makeOverride(u32 mask, u32 vertices, u32 indexCount, u32 processed,
                                                          u32 capacity)
    {
        boost::intrusive_ptr<video::CVertexStreams> streams;
        EXPECT_TRUE(video::createVertexStreams(streams, mask));
        // Created with size 0 because the stride is not known until the streams are laid out in
        // it; reset() below gives it its real size.
        const boost::intrusive_ptr<video::IBuffer> data =
            driver->createBuffer(video::SBufferDesc(video::EBT_VERTEX, video::EBU_STATIC, 0));
        const u32 stride = streams->setInterleavedStreams(data, mask, false, false);
        // The parentheses after the array make its bytes zero. Positions alone take 12 bytes a
        // vertex, so 4 vertices need 48 bytes.
        data->reset(stride * vertices, new u8[stride * vertices](), true);
        // Indices are 16 bits wide, so the buffer has two bytes for each: 3 indices take 6 bytes.
        const boost::intrusive_ptr<video::IBuffer> indices = driver->createBuffer(
            video::SBufferDesc(video::EBT_INDEX, video::EBU_STATIC, 2 * indexCount, new u8[2 * indexCount](), true));
        // The streams carry the full count while the processed vertices are attached; it goes back
        // to 0 before the buffer is returned.
        streams->setVertexCount(vertices);
        boost::intrusive_ptr<scene::CMeshBuffer> buffer(new scene::CMeshBuffer(
            streams, video::SIndexStream(indices, 0, indexCount, 0, vertices, video::EIT_16BIT, video::EPT_TRIANGLES),
            0));
        // With an empty mask nothing is attached, which gives the case of an override without
        // processed vertices.
        if (processed != 0) {
            // The capacity is passed apart from the vertex count, so a test can attach room for 3
            // processed vertices to a buffer made for 4.
            driver->processVertices(capacity, processed, streams.get(), buffer->getProcessBufferSlot(), video::EBU_NONE,
                                    1, true);
        }
        // An override made by a modular node also starts with a count of 0. A test can then tell a
        // served override, whose count rises to 4, from one that was left alone.
        streams->setVertexCount(0);
        return buffer;
    }

    bool logged(const std::string& text) const
    {
        // Looks through the messages kept since the list was last cleared, so a test with several
        // cases has to clear it before each one.
        for (const tesseltest::RecordingLogger::Message& m : logger.messages) {
            if (m.text.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // The order of the members matters: the file system is built from the folder and the manager
    // from the file system. Destruction runs the other way, so the string heap goes last, after
    // the scene and the driver.
    zktest::tessel::SharedStringHeapScope heap;
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<io::CFileSystem> fileSystem;
    boost::intrusive_ptr<collada::CColladaResFileManager> manager;
    boost::intrusive_ptr<CCountingDriver> driver;
    boost::intrusive_ptr<CRootSceneNode> root;
    tesseltest::RecordingLogger logger;
    int files = 0;
    // Read by build() and not cleared by it, so the skins also go into later files of the same
    // test.
    std::vector<bdae::SkinController> extraSkins;
};

TEST_F(SegmentedMeshTest, SegmentsStartOnTheVariantNamedLikeThem)
{
    const auto meshes = build({model()});
    ASSERT_EQ(meshes.size(), 1u);
    ASSERT_TRUE(meshes[0]);
    CSegmentedMesh& mesh = *meshes[0];
    EXPECT_EQ(mesh.getMeshType(), collada::IColladaMesh::ECMT_SEGMENTED);
    EXPECT_EQ(mesh.getSegmentCount(), 2);
    // The slot count includes the empty slot; the segment count above does not.
    EXPECT_EQ(mesh.getSegmentSlotCount(), 3u);
    EXPECT_TRUE((mesh.getSkinFlags() & CSegmentedMesh::ESMF_GROUP) != 0);
    EXPECT_TRUE((mesh.getSkinFlags() & CSegmentedMesh::ESMF_REBUILD) == 0);

    // A shown value of -1 stands for a segment that shows nothing, and a null firstName marks the
    // rows without any variant, for which the name at index 0 must be null too.
    const struct {
        s32 segment;
        s32 key;
        s32 variants;
        s32 shown;
        const char* firstName;
    } cases[] = {
        {0, 7, 2, 1, "#head_a"},
        {1, 9, 1, -1, "#body"},
        // The empty slot and indices past the slots.
        {2, 0, 0, -1, nullptr},
        {3, 0, 0, -1, nullptr},
        {-1, 0, 0, -1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.segment);
        EXPECT_EQ(mesh.getSegmentKey(c.segment), c.key);
        EXPECT_EQ(mesh.getVariantCount(c.segment), c.variants);
        EXPECT_EQ(mesh.getSegmentVariant(c.segment), c.shown);
        if (c.firstName != nullptr) {
            EXPECT_STREQ(mesh.getVariantName(c.segment, 0), c.firstName);
            EXPECT_EQ(mesh.findVariant(c.segment, c.firstName), 0);
        } else {
            EXPECT_EQ(mesh.getVariantName(c.segment, 0), nullptr);
        }
        // This asks for the index just past the last variant. For a segment with two variants that
        // is index 2, for an empty slot it is index 0.
        EXPECT_EQ(mesh.getVariantName(c.segment, c.variants), nullptr);
        EXPECT_EQ(mesh.getVariantName(c.segment, -1), nullptr);
        EXPECT_EQ(mesh.findVariant(c.segment, "#nothing"), -1);
    }
    // One shown quad, drawn through one combined buffer.
    ASSERT_EQ(mesh.getMeshBufferCount(), 1u);
    // A member is a pair of segment and mesh buffer within that segment's mesh: here buffer 0 of
    // segment 0. Segment 1 shows nothing and adds no member.
    EXPECT_EQ(mesh.getCombinedBuffers()[0].members, (std::vector<std::pair<u32, u32>>{{0, 0}}));
    const core::aabbox3df& box = mesh.getBoundingBox();
    // The box runs from 2 to 3, the extent of head_b alone; the variants that are not shown do not
    // widen it.
    EXPECT_FLOAT_EQ(box.MinEdge.X, 2.0f);
    EXPECT_FLOAT_EQ(box.MaxEdge.X, 3.0f);
}

TEST_F(SegmentedMeshTest, ChangingVariantsRebuildsAtTheNextUpdate)
{
    const auto meshes = build({model()});
    ASSERT_TRUE(meshes.at(0));
    CSegmentedMesh& mesh = *meshes[0];
    // Holding a reference keeps the first mesh alive, so a rebuilt mesh could not turn up at the
    // same address and pass the comparison.
    const boost::intrusive_ptr<scene::IMesh> shown = mesh.getSegment(0).mesh;

    // The shown variant again: nothing happens.
    mesh.setSegmentVariant(0, 1, false);
    EXPECT_EQ(mesh.getSegment(0).mesh, shown);
    EXPECT_TRUE((mesh.getSkinFlags() & CSegmentedMesh::ESMF_REBUILD) == 0);

    // A new variant is built now and laid out at the next update.
    mesh.setSegmentVariant(1, 0, false);
    EXPECT_EQ(mesh.getSegmentVariant(1), 0);
    ASSERT_TRUE(mesh.getSegment(1).mesh);
    EXPECT_TRUE((mesh.getSkinFlags() & CSegmentedMesh::ESMF_REBUILD) != 0);
    // The segment already has its new mesh, but the combined buffer still lists one member until
    // onPrepareRegister lays the groups out again.
    EXPECT_EQ(mesh.getCombinedBuffers().at(0).members.size(), 1u);
    mesh.onPrepareRegister();
    EXPECT_TRUE((mesh.getSkinFlags() & CSegmentedMesh::ESMF_REBUILD) == 0);
    ASSERT_EQ(mesh.getMeshBufferCount(), 1u);
    EXPECT_EQ(mesh.getCombinedBuffers()[0].members, (std::vector<std::pair<u32, u32>>{{0, 0}, {1, 0}}));
    // Both segments are drawn by buffer 0, so segment 1 answers with material 0, and there is no
    // material at index 1.
    EXPECT_EQ(mesh.getSegmentMaterial(1), mesh.getMaterial(0));
    EXPECT_EQ(mesh.getMaterial(1), nullptr);

    // Notified, an empty choice rebuilds at once; -1 empties the segment.
    mesh.setSegmentVariant(0, -1, true);
    EXPECT_EQ(mesh.getSegment(0).mesh, nullptr);
    EXPECT_EQ(mesh.getCombinedBuffers().at(0).members, (std::vector<std::pair<u32, u32>>{{1, 0}}));

    // Shrinking the slots clears the dropped ones.
    mesh.setSegmentCount(1, true);
    EXPECT_EQ(mesh.getSegmentSlotCount(), 1u);
    EXPECT_EQ(mesh.getMeshBufferCount(), 0u);
    // Growing again gives back empty slots; the variant that slot 1 showed before is not restored.
    mesh.setSegmentCount(3, false);
    EXPECT_EQ(mesh.getSegmentVariant(1), -1);
    EXPECT_EQ(mesh.getSegment(1).mesh, nullptr);
}

TEST_F(SegmentedMeshTest, TheOverrideFollowsTheMaterialOfBufferZero)
{
    const auto meshes = build({model()});
    ASSERT_TRUE(meshes.at(0));
    CSegmentedMesh& mesh = *meshes[0];
    const boost::intrusive_ptr<video::CMaterial> material = mesh.getSegment(0).mesh->getMaterial(0);
    boost::intrusive_ptr<scene::CMeshBuffer> buffer(new scene::CMeshBuffer(1u, video::SIndexStream(), 0));
    // Setting an override records it for a material and does not touch the segment yet, as the
    // null check below shows. refreshSegmentOverrides then hands it to the segment and asks for a
    // rebuild.
    mesh.setSegmentOverride(0, material, buffer);
    mesh.setSegmentOverride(0, reinterpret_cast<video::CMaterial*>(0), buffer);
    EXPECT_EQ(mesh.getSegment(0).override, nullptr);
    mesh.refreshSegmentOverrides();
    EXPECT_EQ(mesh.getSegment(0).override, buffer);
    EXPECT_TRUE((mesh.getSkinFlags() & CSegmentedMesh::ESMF_REBUILD) != 0);
    // A variant shown later takes the override of its material at once.
    mesh.setSegmentVariant(0, 0, false);
    EXPECT_EQ(mesh.getSegment(0).override, buffer);
}

// Every count and reference of the record is checked against the file: a
// damaged record makes no mesh and is reported.
TEST_F(SegmentedMeshTest, DamagedRecordsMakeNoMesh)
{
    // A case pairs a damaged record with part of the message expected for it, so a record refused
    // for another reason does not pass.
    struct SCase {
        const char* what;
        bdae::Instance instance;
        const char* message;
    };
    std::vector<SCase> cases;
    bdae::Instance tooMany = model();
    // The declared count is written in place of the real one. The record still holds two segments
    // and claims 100000.
    tooMany.declaredSegments = 100000;
    cases.push_back({"segment count past the file", tooMany, "segments of a segmented mesh lie outside"});
    bdae::Instance negative = model();
    negative.declaredSegments = -2;
    cases.push_back({"negative segment count", negative, "segmented mesh with -2 segments"});
    bdae::Instance variants = model();
    // Damages the second segment alone, so the first one is still good when the check reaches it.
    variants.meshSegments[1].declaredVariants = 1000000;
    cases.push_back({"variant count past the file", variants, "variants outside the file"});
    bdae::Instance slots = model();
    // This is 2147483647, the largest value a signed 32-bit count can hold, so adding even one
    // segment to it would overflow.
    slots.emptySlots = 0x7FFFFFFF;
    cases.push_back({"absurd slot count", slots, "empty slots"});
    bdae::Instance reference = model();
    reference.meshSegments[0].variants[0].type = 0;
    cases.push_back({"variant without instance", reference, "has no instance record"});
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this a message from an earlier case could satisfy the search below.
        logger.messages.clear();
        const auto meshes = build({c.instance});
        // The scene itself still loads and the list has its one entry; the mesh in it is what is
        // missing.
        ASSERT_EQ(meshes.size(), 1u);
        EXPECT_EQ(meshes[0], nullptr);
        EXPECT_TRUE(logged(c.message));
    }
}

TEST_F(SegmentedMeshTest, CombinedBuffersHoldTheMembersOneAfterTheOther)
{
    bdae::Instance both = model();
    // The name now equals the reference of the segment's only variant, so both segments show
    // something from the start and the group has two members.
    both.meshSegments[1].name = "#body";
    const auto meshes = build({both});
    ASSERT_TRUE(meshes.at(0));
    const CSegmentedMesh& mesh = *meshes[0];
    ASSERT_EQ(mesh.getMeshBufferCount(), 1u);
    const collada::SCombinedBuffer& group = mesh.getCombinedBuffers()[0];
    EXPECT_EQ(group.kind, collada::SCombinedBuffer::ECBK_GPU);
    EXPECT_EQ(group.attributeMask, 1u);
    scene::CMeshBuffer* buffer = mesh.getMeshBuffer(0);
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer, group.meshBuffer.get());
    // Each member brings 4 vertices and 3 indices, which gives 8 and 6 for the group.
    EXPECT_EQ(buffer->getVertexStreams()->getVertexCount(), 8u);
    const video::SIndexStream& indexStream = buffer->getIndexStream();
    EXPECT_EQ(indexStream.IndexCount, 6u);
    EXPECT_EQ(indexStream.IndexType, video::EIT_16BIT);
    ASSERT_TRUE(indexStream.Buffer);
    std::vector<u16> indices(6);
    // Twelve bytes are the six 16-bit indices. They are copied out before unmap(), after which the
    // mapped pointer must not be used.
    const void* mapped = indexStream.Buffer->map(video::EBMA_READ, 0, 12, 0);
    ASSERT_NE(mapped, nullptr);
    std::memcpy(indices.data(), mapped, 12);
    indexStream.Buffer->unmap();
    // The second member's indices come after the first member's vertices.
    EXPECT_EQ(indices, (std::vector<u16>{0, 1, 2, 4, 5, 6}));
    ASSERT_TRUE(group.vertexBuffer);
    // The buffer holds positions alone, three floats or 12 bytes a vertex, so 8 vertices take 96
    // bytes.
    EXPECT_EQ(group.vertexBuffer->getSize(), 8u * 12u);
    std::vector<f32> positions(24);
    mapped = group.vertexBuffer->map(video::EBMA_READ, 0, 96, 0);
    ASSERT_NE(mapped, nullptr);
    std::memcpy(positions.data(), mapped, 96);
    group.vertexBuffer->unmap();
    // Three floats make a vertex, so entry 12 is the x of vertex 4, the first of the second
    // member, and entry 15 the x of vertex 5.
    EXPECT_EQ(positions[0], 2.0f);   // head_b's first corner
    EXPECT_EQ(positions[12], 4.0f);  // body's first corner
    EXPECT_EQ(positions[15], 5.0f);
}

// The combined buffers are made with the usage of the process description,
// which each new description rebuilds them with.
TEST_F(SegmentedMeshTest, CombinedBuffersTakeTheUsageOfTheProcessDescription)
{
    bdae::Instance both = model();
    both.meshSegments[1].name = "#body";
    const auto meshes = build({both});
    ASSERT_TRUE(meshes.at(0));
    CSegmentedMesh& mesh = *meshes[0];
    // The same mesh goes through the usages one after the other, so each pass has to replace the
    // buffers that the pass before it made.
    for (const u8 usage : {video::EBU_DYNAMIC, video::EBU_STREAM, video::EBU_NONE, video::EBU_STATIC}) {
        SCOPED_TRACE(int(usage));
        const collada::SStreamDescriptor description{usage, 2, false};
        mesh.prepareProcessBuffers(driver.get(), true, description, description);
        ASSERT_EQ(mesh.getCombinedBuffers().size(), 1u);
        // Fetched anew in each pass, because preparing the buffers may replace the list of groups
        // and a reference from the last pass could dangle.
        const collada::SCombinedBuffer& group = mesh.getCombinedBuffers()[0];
        ASSERT_TRUE(group.vertexBuffer && group.indexBuffer);
        // The mask leaves just the kind bits of the usage, so other bits that a buffer may carry
        // do not disturb the comparison.
        EXPECT_EQ(group.vertexBuffer->getUsage() & video::EBU_KIND_MASK, usage);
        EXPECT_EQ(group.indexBuffer->getUsage() & video::EBU_KIND_MASK, usage);
        // Whatever the usage, the content is the members' (head_b's first
        // corner first).
        const void* mapped = group.vertexBuffer->map(video::EBMA_READ, 0, 4, 0);
        ASSERT_NE(mapped, nullptr);
        f32 first = 0;
        std::memcpy(&first, mapped, 4);
        group.vertexBuffer->unmap();
        EXPECT_EQ(first, 2.0f);
    }
}

TEST_F(SegmentedMeshTest, IdenticalModelsShareOneSetOfBuffers)
{
    video::CSharedBatchCache& cache = video::CSharedBatchCache::getInstance();
    // The cache is one object shared by the whole program and may already hold entries, so the
    // test compares with this number and not with 0.
    const u32 entriesBefore = cache.getEntryCount();
    {
        auto first = build({model()});
        ASSERT_TRUE(first.at(0));
        // A copy of the key, because it is still needed after the first model has been released.
        const video::SBatchKey key = first[0]->getLayoutKey();
        EXPECT_EQ(cache.getUseCount(key), 1u);
        // Read after the first model is complete, so that its own buffers do not count against the
        // second.
        const u32 madeBefore = driver->buffers;
        // A second model of the same file and variants.
        const boost::intrusive_ptr<CSegmentedMesh> second(new CSegmentedMesh(
            first[0]->getDatabase(), driver.get(), first[0]->getInstance(), root.get(), true, {2, 2, false}));
        ASSERT_TRUE(second->isValid());
        EXPECT_EQ(second->getLayoutKey(), key);
        EXPECT_EQ(cache.getUseCount(key), 2u);
        // Two users, one entry: the second model raises the use count to 2 and leaves the number
        // of entries as it was.
        EXPECT_EQ(cache.getEntryCount(), entriesBefore + 1);
        // Only the second model's variant mesh was built; the combined
        // buffers come from the cache.
        ASSERT_EQ(second->getMeshBufferCount(), 1u);
        EXPECT_EQ(second->getCombinedBuffers()[0].indexBuffer, first[0]->getCombinedBuffers()[0].indexBuffer);
        // The mesh buffer object belongs to each model, while the vertex and index buffers it
        // draws from are the same objects.
        EXPECT_NE(second->getMeshBuffer(0), first[0]->getMeshBuffer(0));
        EXPECT_EQ(second->getCombinedBuffers()[0].vertexBuffer, first[0]->getCombinedBuffers()[0].vertexBuffer);
        EXPECT_EQ(driver->buffers, madeBefore);
        first.clear();
        // The loaded scene holds the first model as well, so clearing the list would not be enough
        // to bring the use count down.
        root = nullptr;
        EXPECT_EQ(cache.getUseCount(key), 1u);
    }
    // The second model ends with the block above. With its last user gone the entry leaves the
    // cache.
    EXPECT_EQ(cache.getEntryCount(), entriesBefore);
}

TEST_F(SegmentedMeshTest, ModularNodesFollowTheSkinnedMesh)
{
    const auto meshes = build({model()});
    ASSERT_TRUE(meshes.at(0));
    CSegmentedMesh& mesh = *meshes[0];
    ASSERT_TRUE(mesh.isSoftwareSkinning());
    // This scene manager hides the fixture's file manager of the same name for the rest of the
    // test.
    boost::intrusive_ptr<scene::CSceneManager> manager(new scene::CSceneManager(driver.get(), nullptr));
    manager->drawInit(driver.get());
    // The node is placed at x 10 on purpose: the checks below expect positions that come from the
    // mesh and not from this offset.
    boost::intrusive_ptr<collada::CColladaModularMeshSceneNode> node(
        new collada::CColladaModularMeshSceneNode(&mesh, 0, core::vector3df(10, 0, 0)));
    manager->getRootSceneNode()->addChild(node.get());
    node->updateAbsolutePosition();
    EXPECT_EQ(node->getType(), scene::makeSceneNodeType('d', 'a', 'e', 'M'));
    EXPECT_EQ(static_cast<u32>(node->getBatchKey()), 0xFFFF7FFEu);
    EXPECT_TRUE((node->getFlags() & scene::ESNF_BOUNDING_BOX_POSITION) != 0);
    // Software skinning: vertices are in world space already.
    EXPECT_EQ(node->getSkinTransformation(), core::matrix4());
    EXPECT_EQ(node->getTransformedBoundingBox().MinEdge, mesh.getBoundingBox().MinEdge);
    EXPECT_EQ(node->getTransformedBoundingBox().MaxEdge, mesh.getBoundingBox().MaxEdge);
    // The node stands in the centre of the mesh's box. head_b reaches from 2 to 3 in x and from 0
    // to 1 in y, which gives 2.5 and 0.5.
    EXPECT_EQ(node->getAbsolutePosition(), core::vector3df(2.5f, 0.5f, 0.0f));
    // The box follows the mesh every frame.
    mesh.setSegmentVariant(1, 0, true);
    // Showing body widens the mesh's box to x 5, and the node takes the new box over when it is
    // animated.
    node->onAnimate(16.0f);
    EXPECT_FLOAT_EQ(node->getTransformedBoundingBox().MaxEdge.X, 5.0f);

    // One render-list entry for the whole node, drawing every buffer.
    EXPECT_TRUE(node->registerWholeNode(0));
    // The automatic pass files a part without material with the solid ones.
    const auto& list = manager->getRenderList(scene::ESNRP_SOLID);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].part, collada::CColladaModularMeshSceneNode::WholeNode);
    EXPECT_EQ(list[0].material, nullptr);
    node->remove();
}

TEST_F(SegmentedMeshTest, ModularNodeAttributesChooseVariants)
{
    const auto meshes = build({model()});
    ASSERT_TRUE(meshes.at(0));
    CSegmentedMesh& mesh = *meshes[0];
    boost::intrusive_ptr<collada::CColladaModularMeshSceneNode> node(new collada::CColladaModularMeshSceneNode(&mesh));
    boost::intrusive_ptr<io::CAttributes> written(new io::CAttributes(driver.get()));
    node->serializeAttributes(written.get());
    // The attribute is named after the segment's key and holds the name of the shown variant, so
    // what is stored does not depend on the variant's index.
    EXPECT_STREQ(written->getEnum("7"), "#head_b");
    EXPECT_STREQ(written->getEnum("9"), "not used (-1)");

    // Reading back puts every segment on the written variant.
    mesh.setSegmentVariant(0, 0, true);
    mesh.setSegmentVariant(1, 0, true);
    node->deserializeAttributes(written.get());
    EXPECT_EQ(mesh.getSegmentVariant(0), 1);
    EXPECT_EQ(mesh.getSegmentVariant(1), -1);

    // A text that names no variant empties the segment.
    boost::intrusive_ptr<io::CAttributes> unknown(new io::CAttributes(driver.get()));
    // Stored as plain text under the key, where the node itself writes an enum; reading has to
    // cope with both.
    unknown->addString("7", "#hat");
    node->deserializeAttributes(unknown.get());
    EXPECT_EQ(mesh.getSegmentVariant(0), -1);
}

TEST_F(SegmentedMeshTest, SegmentOverridesAreSizedByTheLargestVariant)
{
    const auto meshes = build({model()});
    ASSERT_TRUE(meshes.at(0));
    CSegmentedMesh& mesh = *meshes[0];
    std::vector<collada::SVariantMaterialGroup> groups;
    mesh.collectVariantMaterialGroups(0, groups);
    ASSERT_EQ(groups.size(), 1u);
    // head_a and head_b have the same material and form one group. It is sized for the larger of
    // them, 4 vertices, and not for their sum of 8, since a segment shows one variant at a time.
    EXPECT_EQ(groups[0].vertexCount, 4u);
    EXPECT_EQ(groups[0].indexCount, 3u);

    boost::intrusive_ptr<scene::CSceneManager> manager(new scene::CSceneManager(driver.get(), nullptr));
    manager->drawInit(driver.get());
    boost::intrusive_ptr<collada::CColladaModularMeshSceneNode> node(new collada::CColladaModularMeshSceneNode(&mesh));
    manager->getRootSceneNode()->addChild(node.get());
    node->prepareSegmentOverrides();
    const scene::CMeshBuffer* override = mesh.getSegment(0).override.get();
    ASSERT_NE(override, nullptr);
    EXPECT_EQ(override->getIndexStream().IndexCount, 3u);
    ASSERT_TRUE(override->getIndexStream().Buffer);
    // Room for 3 indices of two bytes each.
    EXPECT_EQ(override->getIndexStream().Buffer->getSize(), 6u);
    // The count stays 0 until the layout puts a variant into the override, although the buffer
    // below already has room for 4 vertices of 12 bytes.
    EXPECT_EQ(override->getVertexStreams()->getVertexCount(), 0u);
    EXPECT_EQ(override->getVertexStreams()->getStreams()[0].Buffer->getSize(), 4u * 12u);
    node->remove();
}

// Two skinned parts in one group: the second part's joint indices follow the
// first part's joints, and a part with fewer weights writes zeros into the
// rest of the element.
TEST_F(SegmentedMeshTest, SkinnedMembersShareOneJointPalette)
{
    // Builds a skin over head_a's four vertices with identity bind matrices. Vertex v names joint
    // v % joints first: with 2 joints that gives 0, 1, 0, 1, with 3 joints 0, 1, 2, 0.
    const auto skin = [](const std::string& id, u32 joints, u32 influences) {
        bdae::SkinController controller;
        controller.id = id;
        controller.source = "#head_a";
        controller.influenceCount = influences;
        for (u32 j = 0; j < joints; ++j) {
            controller.joints.push_back("j" + std::to_string(j));
            controller.inverseBindMatrices.push_back({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
        }
        for (u32 v = 0; v < 4; ++v) {
            controller.influenceJoints.push_back({static_cast<uint8_t>(v % joints), 0, 0, 0});
            controller.influenceWeights.push_back(
                std::vector<float>(influences, 1.0f / static_cast<float>(influences)));
        }
        return controller;
    };
    extraSkins = {skin("two", 2, 1), skin("three", 3, 2)};
    bdae::Instance model;
    model.type = 13;
    for (const char* id : {"two", "three"}) {
        bdae::MeshSegment s;
        s.name = std::string("#") + id;
        bdae::Instance variant;
        // These variants refer to the skins by their ids, and the segment has the same name, so
        // both segments start on their variant.
        variant.type = 2;
        variant.ref = s.name;
        s.variants = {variant};
        model.meshSegments.push_back(s);
    }
    const auto meshes = build({model});
    ASSERT_TRUE(meshes.at(0));
    const CSegmentedMesh& mesh = *meshes[0];
    ASSERT_TRUE(mesh.getSegment(0).mesh);
    ASSERT_TRUE(mesh.getSegment(1).mesh);
    ASSERT_EQ(mesh.getMeshBufferCount(), 1u);
    const collada::SCombinedBuffer& group = mesh.getCombinedBuffers()[0];
    ASSERT_EQ(group.members.size(), 2u);
    ASSERT_TRUE(group.meshBuffer);
    const video::CVertexStreams* streams = group.meshBuffer->getVertexStreams();
    const video::SVertexStream* indices = streams->getStream(video::EVA_SKIN_INDICES);
    const video::SVertexStream* weights = streams->getStream(video::EVA_SKIN_WEIGHTS);
    // A stream that does not exist is reported by the end pointer and not by null, hence the
    // comparison with getStreamsEnd().
    ASSERT_NE(indices, streams->getStreamsEnd());
    ASSERT_NE(weights, streams->getStreamsEnd());
    ASSERT_TRUE(indices->Buffer);
    // The element is as wide as the member with the most weights needs: 1 and 2 influences give
    // two components for both.
    EXPECT_EQ(weights->ComponentCount, 2u);
    // The streams are interleaved in one buffer, so the weights below are read through the same
    // pointer with their own offset and stride.
    const auto* data = static_cast<const u8*>(indices->Buffer->getClientData());
    ASSERT_NE(data, nullptr);
    std::vector<u32> firstJoints;
    std::vector<f32> secondWeight;
    for (u32 v = 0; v < 8; ++v) {
        firstJoints.push_back(data[indices->Offset + v * indices->Stride]);
        f32 w;
        // The 4 skips the first float of the element, so this reads the second weight, which must
        // be 0 for the part with one influence.
        std::memcpy(&w, data + weights->Offset + v * weights->Stride + 4, 4);
        secondWeight.push_back(w);
    }
    // Part one: joints 0, 1, 0, 1; part two: 0, 1, 2, 0 after two joints.
    EXPECT_EQ(firstJoints, (std::vector<u32>{0, 1, 0, 1, 2, 3, 4, 2}));
    EXPECT_EQ(secondWeight, (std::vector<f32>{0, 0, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f}));
    auto* second = dynamic_cast<collada::ISkinnedMesh*>(mesh.getSegment(1).mesh.get());
    ASSERT_NE(second, nullptr);
    // The first part has two joints, so the second part's joint 0 is entry 2 of the palette. Its
    // influences are written with that shift.
    EXPECT_EQ(second->getJointPaletteOffset(0), 2u);
    EXPECT_EQ(second->getWeightCountOverride(0), 2u);
}

// The x and y of the first `count` positions of `buffer`, from the client
// data its Position stream reads.
std::vector<f32> positionsOf(const scene::CMeshBuffer& buffer, u32 count)
{
    // An empty result means that the stream or its client data is missing. Compared with the
    // expected corners it fails the test without reading through a null pointer.
    std::vector<f32> xy;
    const video::CVertexStreams* streams = buffer.getVertexStreams();
    const video::SVertexStream* stream = streams->getStream(video::EVA_POSITION);
    if (stream == streams->getStreamsEnd() || !stream->Buffer || !stream->Buffer->getClientData()) {
        return xy;
    }
    const auto* data = static_cast<const u8*>(stream->Buffer->getClientData());
    for (u32 v = 0; v < count; ++v) {
        f32 value[2];
        // Copied by bytes because an interleaved vertex need not be aligned for floats; the cast
        // widens the stride before it is multiplied.
        std::memcpy(value, data + stream->Offset + static_cast<size_t>(stream->Stride) * v, sizeof value);
        xy.push_back(value[0]);
        xy.push_back(value[1]);
    }
    return xy;
}

// A segment's override serves the segment in place of the combined buffer
// only when it has processed vertices of its own with room for the shown
// variant: then the variant's vertices and triangles go to the override,
// the combined buffer holds the other segments from its first vertex on,
// and the layout is told apart from the one that counts every segment.
TEST_F(SegmentedMeshTest, OverridesWithProcessedVerticesServeTheirSegment)
{
    constexpr u32 position = 1u << video::EVA_POSITION;
    constexpr u32 positionAndUv = position | (1u << video::EVA_TEXCOORD0);
    // The first two numbers size the override, the next two say which attributes are processed and
    // for how many vertices. The shown head_b needs 4 vertices and 3 indices, so a capacity of 3
    // or an index count of 2 must be refused, while an exact fit is enough.
    const struct {
        const char* what;
        u32 vertices;
        u32 indices;
        u32 processed;
        u32 capacity;
        bool served;
    } cases[] = {
        {"no processed vertices", 4, 3, 0, 0, false},
        {"processed vertices with room", 4, 3, position, 4, true},
        {"room to spare", 9, 12, position, 9, true},
        {"processed vertices for too few vertices", 4, 3, position, 3, false},
        {"too few indices", 4, 2, position, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bdae::Instance both = model();
        both.meshSegments[1].name = "#body";
        const auto meshes = build({both});
        ASSERT_TRUE(meshes.at(0));
        CSegmentedMesh& mesh = *meshes[0];
        // The key of the layout in which both segments are counted, taken before the override
        // exists and compared with the new key below.
        const video::SBatchKey counted = mesh.getLayoutKey();
        const boost::intrusive_ptr<scene::CMeshBuffer> override =
            makeOverride(positionAndUv, c.vertices, c.indices, c.processed, c.capacity);
        mesh.setSegmentOverride(0, mesh.getSegment(0).mesh->getMaterial(0), override);
        mesh.refreshSegmentOverrides();
        // The refresh gives the segment its override and marks the mesh; the new layout, in which
        // the override is served or refused, is made here.
        mesh.onPrepareRegister();
        ASSERT_EQ(mesh.getSegment(0).override, override);

        ASSERT_EQ(mesh.getMeshBufferCount(), 1u);
        const collada::SCombinedBuffer& group = mesh.getCombinedBuffers()[0];
        // A served segment stays a member of its group. What changes is the share of vertices and
        // indices it has in the combined buffer.
        EXPECT_EQ(group.members, (std::vector<std::pair<u32, u32>>{{0, 0}, {1, 0}}));
        const scene::CMeshBuffer& combined = *group.meshBuffer;
        // Without segment 0 the buffer holds the 4 vertices and 3 indices of body, and with it 8
        // and 6.
        EXPECT_EQ(combined.getVertexStreams()->getVertexCount(), c.served ? 4u : 8u);
        EXPECT_EQ(combined.getIndexStream().IndexCount, c.served ? 3u : 6u);
        // body's first corner is at x 4, head_b's at x 2.
        EXPECT_EQ(positionsOf(combined, 1), (std::vector<f32>{c.served ? 4.0f : 2.0f, 0.0f}));
        EXPECT_EQ((mesh.getSkinFlags() & CSegmentedMesh::ESMF_OVERRIDE_SERVED) != 0, c.served);
        EXPECT_NE(mesh.getSkinFlags() & CSegmentedMesh::ESMF_COUNTED, 0u);
        // The key may differ only when the override is served, since the combined buffers then
        // have other contents than those shared under the old key.
        EXPECT_EQ(mesh.getLayoutKey() == counted, !c.served);

        const video::SIndexStream& triangles = override->getIndexStream();
        if (c.served) {
            EXPECT_EQ(override->getVertexStreams()->getVertexCount(), 4u);
            EXPECT_EQ(triangles.IndexCount, 3u);
            EXPECT_EQ(triangles.EndVertex, 4u);
            // These are head_b's four corners as x and y pairs, written from the override's first
            // vertex on.
            EXPECT_EQ(positionsOf(*override, 4), (std::vector<f32>{2, 0, 3, 0, 3, 1, 2, 1}));
            const auto* written = static_cast<const u16*>(triangles.Buffer->getClientData());
            ASSERT_NE(written, nullptr);
            EXPECT_EQ(std::vector<u16>(written, written + 3), (std::vector<u16>{0, 1, 2}));
        } else {
            // Left as the owner made it.
            EXPECT_EQ(override->getVertexStreams()->getVertexCount(), 0u);
            EXPECT_EQ(triangles.IndexCount, c.indices);
        }
    }
}

// A joint of the skins below: a node found by its UID.
class CSegmentJoint : public scene::CEmptySceneNode {
public:
    explicit CSegmentJoint(std::string uid) : m_uid(std::move(uid)) {}
    // The pointer is into the node's own string and is valid as long as the node lives.
    const char* getUID() const override { return m_uid.c_str(); }

private:
    std::string m_uid;
};

// A processor-skinned group is skinned every frame straight into its
// combined buffer, each member at its own place: moving a joint moves the
// vertices bound to it, in every member, and nothing else.
TEST_F(SegmentedMeshTest, ProcessorSkinnedGroupsSkinIntoTheCombinedBuffer)
{
    // Even vertices follow j0, odd ones j1, with their whole weight.
    const auto skin = [](const std::string& id, const std::string& source) {
        bdae::SkinController controller;
        controller.id = id;
        controller.source = "#" + source;
        controller.influenceCount = 1;
        for (u32 j = 0; j < 2; ++j) {
            controller.joints.push_back("j" + std::to_string(j));
            // With an identity bind matrix and a single weight of 1, a vertex moves by exactly its
            // joint's transformation, which makes the expected positions easy to work out.
            controller.inverseBindMatrices.push_back({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
        }
        for (u32 v = 0; v < 4; ++v) {
            controller.influenceJoints.push_back({static_cast<uint8_t>(v % 2), 0, 0, 0});
            controller.influenceWeights.push_back({1.0f});
        }
        return controller;
    };
    extraSkins = {skin("left", "head_a"), skin("right", "head_b")};
    bdae::Instance model;
    model.type = 13;
    for (const char* id : {"left", "right"}) {
        bdae::MeshSegment s;
        s.name = std::string("#") + id;
        bdae::Instance variant;
        variant.type = 2;
        variant.ref = s.name;
        s.variants = {variant};
        model.meshSegments.push_back(s);
    }
    const auto meshes = build({model});
    ASSERT_TRUE(meshes.at(0));
    CSegmentedMesh& mesh = *meshes[0];
    boost::intrusive_ptr<CSegmentJoint> joints[2] = {new CSegmentJoint("j0"), new CSegmentJoint("j1")};
    // The skins name their joints j0 and j1, and the nodes with these UIDs are put into the scene
    // before the process buffers are prepared.
    for (const auto& joint : joints) {
        root->addChild(joint.get());
    }
    // Processed vertices kept in client data, where the test reads them.
    mesh.prepareProcessBuffers(driver.get(), false, {4, 1, true}, {4, 2, false});
    ASSERT_EQ(mesh.getMeshBufferCount(), 1u);
    const collada::SCombinedBuffer& group = mesh.getCombinedBuffers()[0];
    ASSERT_EQ(group.kind, collada::SCombinedBuffer::ECBK_CPU);
    ASSERT_EQ(group.members.size(), 2u);

    const auto positions = [&] {
        // The clock moves on before each call, so that each one stands for a frame of its own.
        os::Timer::tick();
        // Asking for the buffer's state in the register pass is what runs the skinning; the DONE
        // bit reports that it took place. The vertices must not be read before this call.
        const u32 state = mesh.getBufferState(collada::IColladaMesh::EBP_REGISTER, driver.get(), 0);
        EXPECT_NE(state & video::CVertexProcessor::EVPR_DONE, 0u);
        std::vector<f32> xs;
        const video::CVertexStreams* streams = group.meshBuffer->getVertexStreams();
        // The stream is looked up again for each frame, so the test reads from the buffer that the
        // stream names after the skinning.
        const video::SVertexStream* stream = streams->getStream(video::EVA_POSITION);
        if (stream == streams->getStreamsEnd() || !stream->Buffer || !stream->Buffer->getClientData()) {
            return xs;
        }
        const auto* data = static_cast<const u8*>(stream->Buffer->getClientData());
        // Two members of 4 vertices each. Just x and y are kept, so vertex v lies at entries 2 * v
        // and 2 * v + 1.
        for (u32 v = 0; v < 8; ++v) {
            f32 value[3];
            std::memcpy(value, data + stream->Offset + static_cast<size_t>(stream->Stride) * v, sizeof value);
            xs.push_back(value[0]);
            xs.push_back(value[1]);
        }
        return xs;
    };
    // At rest: the two quads one after the other, as their variants hold them.
    const std::vector<f32> rest{0, 0, 1, 0, 1, 1, 0, 1, 2, 0, 3, 0, 3, 1, 2, 1};
    EXPECT_EQ(positions(), rest);

    core::matrix4 moved;
    // Element 12 is the x part of the translation, so the joint moves by 10 along x.
    moved[12] = 10;
    joints[0]->setAbsoluteTransformation(moved);
    std::vector<f32> expected = rest;
    // Even vertices belong to j0 and entry 2 * v is their x. Vertex 2 goes from 1 to 11; vertex 4,
    // the first of the second member, goes from 2 to 12.
    for (u32 v = 0; v < 8; v += 2) {
        expected[2 * v] += 10;
    }
    EXPECT_EQ(positions(), expected);
    // Bit 0 stands for combined buffer 0, the one skinned on the processor.
    EXPECT_NE(mesh.getCpuMask() & 1u, 0u);
}

// A processor-skinned segment served through its override is skinned into
// the override's processed vertices while the scene registers; the combined
// buffer holds only the other segment, from its first vertex on. With no
// segment counted, the group asks for its box to be updated.
TEST_F(SegmentedMeshTest, ProcessorSkinnedOverridesTakeTheirSegmentsVertices)
{
    const auto skin = [](const std::string& id, const std::string& source) {
        bdae::SkinController controller;
        controller.id = id;
        controller.source = "#" + source;
        controller.influenceCount = 1;
        for (u32 j = 0; j < 2; ++j) {
            controller.joints.push_back("j" + std::to_string(j));
            controller.inverseBindMatrices.push_back({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
        }
        for (u32 v = 0; v < 4; ++v) {
            controller.influenceJoints.push_back({static_cast<uint8_t>(v % 2), 0, 0, 0});
            controller.influenceWeights.push_back({1.0f});
        }
        return controller;
    };
    extraSkins = {skin("left", "head_a"), skin("right", "head_b")};
    bdae::Instance model;
    model.type = 13;
    for (const char* id : {"left", "right"}) {
        bdae::MeshSegment s;
        s.name = std::string("#") + id;
        bdae::Instance variant;
        variant.type = 2;
        variant.ref = s.name;
        s.variants = {variant};
        model.meshSegments.push_back(s);
    }
    const auto meshes = build({model});
    ASSERT_TRUE(meshes.at(0));
    CSegmentedMesh& mesh = *meshes[0];
    boost::intrusive_ptr<CSegmentJoint> joints[2] = {new CSegmentJoint("j0"), new CSegmentJoint("j1")};
    for (const auto& joint : joints) {
        root->addChild(joint.get());
    }
    constexpr u32 position = 1u << video::EVA_POSITION;
    // Four vertices, three indices and a capacity of 4 are just enough for the quad of the left
    // segment, so the override is served.
    const boost::intrusive_ptr<scene::CMeshBuffer> override = makeOverride(position, 4, 3, position, 4);
    mesh.setSegmentOverride(0, mesh.getSegment(0).mesh->getMaterial(0), override);
    mesh.refreshSegmentOverrides();
    // The override is recorded and refreshed before this call, because the groups made here have
    // to leave the left segment's vertices out.
    mesh.prepareProcessBuffers(driver.get(), false, {4, 1, true}, {4, 2, false});
    ASSERT_EQ(mesh.getMeshBufferCount(), 1u);
    const collada::SCombinedBuffer& group = mesh.getCombinedBuffers()[0];
    ASSERT_EQ(group.kind, collada::SCombinedBuffer::ECBK_CPU);
    EXPECT_EQ(group.meshBuffer->getVertexStreams()->getVertexCount(), 4u);

    // One frame: the clock moves on and the state of buffer 0 is asked for, which runs the
    // skinning for the given pass.
    const auto frame = [&](u32 pass) {
        os::Timer::tick();
        return mesh.getBufferState(pass, driver.get(), 0);
    };
    EXPECT_NE(frame(collada::IColladaMesh::EBP_REGISTER) & video::CVertexProcessor::EVPR_DONE, 0u);
    // left at rest in the override, right at rest at the combined buffer's
    // first vertex.
    EXPECT_EQ(positionsOf(*override, 4), (std::vector<f32>{0, 0, 1, 0, 1, 1, 0, 1}));
    EXPECT_EQ(positionsOf(*group.meshBuffer, 4), (std::vector<f32>{2, 0, 3, 0, 3, 1, 2, 1}));

    core::matrix4 moved;
    moved[12] = 10;
    joints[0]->setAbsoluteTransformation(moved);
    frame(collada::IColladaMesh::EBP_REGISTER);
    // Vertices 0 and 2 follow the moved joint, so their x goes from 0 to 10 and from 1 to 11,
    // while vertices 1 and 3 keep theirs. The combined buffer shows the same shift for the right
    // segment.
    EXPECT_EQ(positionsOf(*override, 4), (std::vector<f32>{10, 0, 1, 0, 11, 1, 0, 1}));
    EXPECT_EQ(positionsOf(*group.meshBuffer, 4), (std::vector<f32>{12, 0, 3, 0, 13, 1, 2, 1}));

    // Without right, nothing is counted: the override alone is skinned.
    mesh.setSegmentVariant(1, -1, true);
    ASSERT_EQ(mesh.getMeshBufferCount(), 1u);
    EXPECT_EQ(mesh.getSkinFlags() & CSegmentedMesh::ESMF_COUNTED, 0u);
    // Putting the joint back makes the override's expected positions differ from those of the last
    // frame. They can match only if the skinning ran again.
    joints[0]->setAbsoluteTransformation(core::matrix4());
    // The state is compared as a whole: with nothing in the combined buffer, the request to update
    // the box is the one thing reported.
    EXPECT_EQ(frame(collada::IColladaMesh::EBP_REGISTER), u32{collada::IColladaMesh::EBS_UPDATE_BOX});
    EXPECT_EQ(positionsOf(*override, 4), (std::vector<f32>{0, 0, 1, 0, 1, 1, 0, 1}));
}

TEST(SegmentedMeshLayoutTest, NameHashIsTheSpecifiedMix)
{
    // Null and the empty name both give 0. For a single character the sum is all that is left,
    // since the hash starts from 0: \"a\" gives 0x9E3779B9 + 97, or 0x9E377A1A.
    const struct {
        const char* name;
        u32 hash;
    } cases[] = {{"", 0u}, {nullptr, 0u}, {"a", 0x9E3779B9u + 'a'}};
    for (const auto& c : cases) {
        // The label replaces a null name with a text, because a null character pointer must not be
        // written to a stream.
        EXPECT_EQ(collada::hashSegmentName(c.name), c.hash) << (c.name != nullptr ? c.name : "null");
    }
    // Two characters: the second mixes the first's seed.
    const u32 first = 0x9E3779B9u + 'a';
    EXPECT_EQ(collada::hashSegmentName("ab"), first ^ (u32{'b'} + 0x9E3779B9u + (first << 6) + (first >> 2)));
    // Characters above 127 count as negative values.
    EXPECT_EQ(collada::hashSegmentName("\xff"), 0x9E3779B9u + 0xFFFFFFFFu);
}

TEST(SegmentedMeshLayoutTest, InterleavedOffsetsAndStride)
{
    using namespace video;
    // Offsets follow the attributes' fixed order and not the order in the mask: the normal comes
    // first and the colour after it at 12. Three colour bytes end at 15 and the stride is rounded
    // up to 16. In the skin row two weights take 8 bytes, so the indices start at 20 and the
    // stride is 24.
    const struct {
        const char* what;
        u32 mask;
        std::vector<std::pair<u32, u16>> counts;
        std::vector<std::pair<u32, u32>> offsets;
        u32 stride;
    } cases[] = {
        {"position", 1u << EVA_POSITION, {}, {{EVA_POSITION, 0}}, 12},
        {"position, uv, colour",
         (1u << EVA_POSITION) | (1u << EVA_TEXCOORD0) | (1u << EVA_COLOR0),
         {},
         {{EVA_POSITION, 0}, {EVA_TEXCOORD0, 12}, {EVA_COLOR0, 20}},
         24},
        {"three-byte colour rounds up",
         (1u << EVA_COLOR0) | (1u << EVA_NORMAL),
         {{EVA_COLOR0, 3}},
         {{EVA_NORMAL, 0}, {EVA_COLOR0, 12}},
         16},
        {"skin data",
         (1u << EVA_POSITION) | (1u << EVA_SKIN_WEIGHTS) | (1u << EVA_SKIN_INDICES),
         {{EVA_SKIN_WEIGHTS, 2}},
         {{EVA_POSITION, 0}, {EVA_SKIN_WEIGHTS, 12}, {EVA_SKIN_INDICES, 20}},
         24},
        {"instance id alone", 1u << EVA_INSTANCE_ID, {}, {{EVA_INSTANCE_ID, 0}}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Attributes that a case does not list are passed with a count of 0, for which the layout
        // has to use its own default size, such as 4 bytes for a colour.
        u16 counts[EVA_COUNT] = {};
        for (const auto& [attribute, count] : c.counts) {
            counts[attribute] = count;
        }
        const collada::SCombinedVertexLayout layout = collada::computeCombinedVertexLayout(c.mask, counts);
        for (const auto& [attribute, offset] : c.offsets) {
            EXPECT_EQ(layout.offsets[attribute], offset) << attribute;
        }
        EXPECT_EQ(layout.stride, c.stride);
    }
}

TEST(SegmentedMeshLayoutTest, GroupsFollowMaterialsJointsAndVertexCaps)
{
    // Fake materials: a and b are compatible, c is not; the capacity is
    // each material's "Bone Matrices" size.
    auto* a = reinterpret_cast<video::CMaterial*>(0x10);
    auto* b = reinterpret_cast<video::CMaterial*>(0x20);
    auto* c = reinterpret_cast<video::CMaterial*>(0x30);
    auto* big = reinterpret_cast<video::CMaterial*>(0x40);
    const auto compatible = [=](const video::CMaterial* x, const video::CMaterial* y) {
        // The families are 1 for c, 2 for big and 0 for the rest, which makes a and b compatible
        // with each other and with no other material.
        const auto family = [=](const video::CMaterial* m) { return m == c ? 1 : m == big ? 2 : 0; };
        return family(x) == family(y);
    };
    // A palette of 30 joints is small enough to fill with a few parts, while 400 lies above the
    // general limit of 256 and lets a case reach that limit.
    const auto capacity = [=](const video::CMaterial* m) { return m == big ? 400u : 30u; };
    using Groups = std::vector<std::vector<u32>>;
    const auto part = [](video::CMaterial* m, u32 joints, bool cpu = false, u32 vertices = 4) {
        collada::SLayoutPart p;
        p.material = m;
        p.joints = joints;
        p.cpu = cpu;
        p.vertices = vertices;
        return p;
    };
    // Parts go to the first group with room, so a later part can still join an earlier group. With
    // 30 joints, 20 and 20 do not fit together, but the third part's 10 fill the first group
    // exactly. The limits are inclusive: 200 + 56 joints make 256 and 40000 + 25536 vertices make
    // 65536, and one more of either opens a new group. Processor parts pass 30 joints but stop
    // before 300.
    const struct {
        const char* what;
        std::vector<collada::SLayoutPart> parts;
        bool grouping;
        Groups groups;
        std::vector<u8> kinds;
    } cases[] = {
        {"compatible parts within one palette", {part(a, 10), part(b, 10), part(a, 10)}, true, {{0, 1, 2}}, {2}},
        {"another material starts a group", {part(a, 10), part(c, 1), part(b, 1)}, true, {{0, 2}, {1}}, {2, 2}},
        {"a full palette starts a group", {part(a, 20), part(b, 20), part(a, 10)}, true, {{0, 2}, {1}}, {2, 2}},
        {"processor groups take any number of joints up to 256",
         {part(a, 100, true), part(a, 100, true), part(a, 100, true)},
         true,
         {{0, 1}, {2}},
         {1, 1}},
        {"no more than 256 joints for a large shader array",
         {part(big, 200), part(big, 56), part(big, 1)},
         true,
         {{0, 1}, {2}},
         {2, 2}},
        {"no more than 65,536 vertices",
         {part(a, 0, false, 40000), part(a, 0, false, 25536), part(a, 0, false, 1)},
         true,
         {{0, 1}, {2}},
         {2, 2}},
        {"without grouping each part draws alone", {part(a, 1), part(a, 1)}, false, {{0}, {1}}, {0, 0}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        // A copy, because the table is constant and the next loop still has to fill in a field.
        std::vector<collada::SLayoutPart> parts = t.parts;
        for (auto& p : parts) {
            // The table leaves this field out. Processor parts may be grouped even when grouping
            // is off for the others.
            p.tryGroups = t.grouping || p.cpu;
        }
        const std::vector<collada::SLayoutGroup> groups =
            collada::groupLayoutParts(parts, t.grouping, compatible, capacity);
        Groups members;
        std::vector<u8> kinds;
        for (const auto& g : groups) {
            members.push_back(g.parts);
            kinds.push_back(g.kind);
        }
        // The order of the groups counts as well as their contents: a group stands where its first
        // part opened it.
        EXPECT_EQ(members, t.groups);
        EXPECT_EQ(kinds, t.kinds);
    }
}

}  // namespace
