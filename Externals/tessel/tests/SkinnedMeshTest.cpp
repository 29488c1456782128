/*
 * Checks how skinned meshes are built from skin controller records and which data they share. Each
 * test packs records from the fixtures into a resource, writes it to the test folder, loads it
 * through the resource manager as a database and builds meshes on a driver that counts vertex
 * buffers. The results are then read from the meshes, from the driver's count, from the resource
 * file's block data or from the log. The tests keep the database in scope for as long as the
 * meshes built from it are used.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "RecordingLogger.h"
#include "SkinFixtures.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaFactory.h"
#include "tessel/collada/CColladaOnDemandReader.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/CColladaSkinnedMesh.h"
#include "tessel/collada/CMorphingMesh.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/collada/res/onDemandBlock.h"
#include "tessel/collada/res/onDemandPointer.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/SBufferDesc.h"

namespace {

using namespace tessel;
using collada::CColladaDatabase;
using collada::CColladaResFileManager;
using collada::CColladaSkinnedMesh;

// Behaves as the null driver but keeps a running count, so a test can compare the count before and
// after building a mesh and tell new vertex buffers from reused ones.
class CSkinCountingDriver : public video::CNullDriver {
public:
    CSkinCountingDriver() : video::CNullDriver(nullptr) {}
    boost::intrusive_ptr<video::IBuffer> createBuffer(const video::SBufferDesc& desc) override
    {
        // Other buffer types add 0. The request is counted before the base class handles it, so
        // the count does not depend on what comes back.
        vertexBuffers += desc.type == video::EBT_VERTEX ? 1 : 0;
        return video::CNullDriver::createBuffer(desc);
    }
    u32 vertexBuffers = 0;
};

class SkinnedMeshTest : public ::testing::Test {
protected:
    SkinnedMeshTest()
        : fileSystem(new io::CFileSystem(&folder.fs())),
          manager(new CColladaResFileManager(fileSystem.get())),
          driver(new CSkinCountingDriver)
    {
    }

    // Turns resource bytes into a database by way of a real load: the bytes are written under a
    // new name and then loaded by that name. The flags go to the manager unchanged, which is how a
    // test asks for preloading.
    CColladaDatabase open(const std::vector<u8>& bytes, u32 flags = 0)
    {
        // The counter rises before use, giving skin1.bdae, skin2.bdae and so on, so a test that
        // opens several resources does not overwrite an earlier one.
        const std::string name = "skin" + std::to_string(++files) + ".bdae";
        folder.write(name, std::string(bytes.begin(), bytes.end()));
        return CColladaDatabase(manager->load(name.c_str(), flags), nullptr);
    }

    // Members are built in this order and destroyed in reverse. The file system takes the folder
    // and the manager takes the file system, so moving a declaration would hand a constructor
    // something not yet built.
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<io::CFileSystem> fileSystem;
    boost::intrusive_ptr<CColladaResFileManager> manager;
    boost::intrusive_ptr<CSkinCountingDriver> driver;
    int files = 0;
};

// The first mesh of a skin controller makes the skin vertex buffer from
// the influence records; the next one takes it.
TEST_F(SkinnedMeshTest, TheSkinVertexBufferIsMadeOnce)
{
    const CColladaDatabase db = open(tesseltest::skinResource({tesseltest::twoJointSkin()}));
    const u8* controller = db.getController("skin");
    ASSERT_NE(controller, nullptr);
    boost::intrusive_ptr<CColladaSkinnedMesh> first(new CColladaSkinnedMesh(db, driver.get(), controller, nullptr));
    ASSERT_TRUE(first->isValid());
    // Taken after the first mesh, so it already includes the buffers made for the geometry and the
    // skin. Anything the second mesh creates would raise the count above it.
    const u32 made = driver->vertexBuffers;
    boost::intrusive_ptr<CColladaSkinnedMesh> second(new CColladaSkinnedMesh(db, driver.get(), controller, nullptr));
    ASSERT_TRUE(second->isValid());
    // Only the second source mesh's own nothing: the geometry's and the
    // skin's buffers exist already.
    EXPECT_EQ(driver->vertexBuffers, made);
    ASSERT_NE(first->getSkinVertexBuffer(), nullptr);
    // Compares addresses, so an equal copy of the buffer would not pass.
    EXPECT_EQ(first->getSkinVertexBuffer(), second->getSkinVertexBuffer());
    EXPECT_EQ(first->getSkinVertexBuffer()->getSize(), 4u * 12u);
    EXPECT_EQ(first->getJointCount(), 2u);
    EXPECT_EQ(first->getInfluenceCount(), 2u);
    EXPECT_EQ(first->getMeshBufferCount(), 1u);
    EXPECT_EQ(first->getMeshType(), collada::IColladaMesh::ECMT_SKINNED);
    EXPECT_STREQ(first->getName(), "skin");
}

// Every count of the skin block is checked against what it counts; a bad
// record builds no mesh and logs.
TEST_F(SkinnedMeshTest, BadSkinRecordsBuildNoMesh)
{
    // Starts from a good skin and applies a single change, so each record has one reason to be
    // refused. The parameter is auto because each lambda passed in has its own type.
    const auto skinWith = [](const std::string& id, auto change) {
        bdae::SkinController skin = tesseltest::twoJointSkin();
        skin.id = id;
        change(skin);
        return skin;
    };
    // The changed counts disagree with data left as it was: 3 joints against matrices for two, 1
    // box for two joints, and 5 influences where 4 is the most allowed.
    const std::vector<bdae::SkinController> skins = {
        skinWith("joints", [](bdae::SkinController& s) { s.jointCount = 3; }),
        skinWith("boxes", [](bdae::SkinController& s) { s.boxCount = 1; }),
        skinWith("influences", [](bdae::SkinController& s) { s.influenceCount = 5; }),
        skinWith("vertices",
                 [](bdae::SkinController& s) {
                     // Joints and weights lose one entry each, so the two lists still match in
                     // length and only the coverage of the vertices falls short.
                     s.influenceJoints.pop_back();
                     s.influenceWeights.pop_back();
                 }),
        skinWith("source", [](bdae::SkinController& s) { s.source = "#nothing"; }),
    };
    const CColladaDatabase db = open(tesseltest::skinResource(skins));
    // The log message begins with the database's file name, so the expected text is built from the
    // same value.
    const std::string path = db.getFileName();
    const struct {
        const char* id;
        const char* why;
    } cases[] = {
        {"joints", "the inverse bind matrices do not fit the joint count"},
        {"boxes", "the joint boxes do not fit the joint count"},
        {"influences", "the influences per vertex are not 1 to 4"},
        {"vertices", "the skin vertex data does not cover the source's vertices"},
        {"source", "its source names no mesh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Made anew for each case and before the mesh is requested, so a message left by an
        // earlier case cannot satisfy the checks below.
        tesseltest::RecordingLogger logger;
        EXPECT_FALSE(collada::CColladaFactory::getDefault().createSkinnedMesh(db, driver.get(), db.getController(c.id),
                                                                              nullptr));
        ASSERT_FALSE(logger.messages.empty());
        // Only the last message is compared. For the first case it ends in "skin joints builds no
        // mesh: the inverse bind matrices do not fit the joint count".
        EXPECT_EQ(logger.messages.back().text, "database " + path + ": skin " + c.id + " builds no mesh: " + c.why);
    }
}

// The box covers each joint's box moved by its joint; without joint boxes
// the joints' positions. A skin of 256 joints counts every one of them.
TEST_F(SkinnedMeshTest, TheBoxComesFromTheJoints)
{
    bdae::SkinController boxed = tesseltest::twoJointSkin();
    boxed.id = "boxed";
    boxed.jointBoxes = {{-1, -1, -1, 1, 1, 1}, {1, 1, 1, 0, 0, 0}};
    // 256 is one more than a byte can hold; a joint count cut to eight bits would become 0 and the
    // box would come out wrong.
    bdae::SkinController many = tesseltest::twoJointSkin(256);
    many.id = "many";
    const CColladaDatabase db = open(tesseltest::skinResource({boxed, many}));
    boost::intrusive_ptr<CColladaSkinnedMesh> boxedMesh(
        new CColladaSkinnedMesh(db, driver.get(), db.getController("boxed"), nullptr));
    boost::intrusive_ptr<CColladaSkinnedMesh> manyMesh(
        new CColladaSkinnedMesh(db, driver.get(), db.getController("many"), nullptr));
    ASSERT_TRUE(boxedMesh->isValid());
    ASSERT_TRUE(manyMesh->isValid());

    std::vector<core::matrix4> joints(256);
    // The box is computed from an array of pointers, so that a joint can be missing. Both vectors
    // get their full size here, because growing the matrices later would leave these pointers
    // dangling.
    std::vector<const core::matrix4*> pointers(256);
    for (u32 j = 0; j < 256; ++j) {
        for (u32 i = 0; i < 16; ++i) {
            // Elements 0, 5, 10 and 15 are the diagonal, so each matrix starts as the identity.
            joints[j][i] = i % 5 == 0 ? 1.0f : 0.0f;
        }
        // Element 12 is the x translation: joint 7 stands at (7, 0, 0), and the joints form a line
        // from 0 to 255.
        joints[j][12] = static_cast<f32>(j);
        pointers[j] = &joints[j];
    }
    // Joint 1's box is reversed (invalid): only joint 0's counts.
    const core::aabbox3df box = boxedMesh->computeJointBox(pointers.data(), 2);
    // Joint 0 has no translation, so its box comes back unmoved. Had joint 1 counted, its corner
    // at x = 1 moved by 1 would have stretched the box to x = 2.
    EXPECT_EQ(box.MinEdge, core::vector3df(-1, -1, -1));
    EXPECT_EQ(box.MaxEdge, core::vector3df(1, 1, 1));

    const core::aabbox3df all = manyMesh->computeJointBox(pointers.data(), 256);
    EXPECT_EQ(all.MinEdge, core::vector3df(0, 0, 0));
    EXPECT_EQ(all.MaxEdge, core::vector3df(255, 0, 0));
    // A joint without node adds nothing.
    pointers[255] = nullptr;
    // With joint 255 left out, the farthest remaining joint is the one at x = 254.
    EXPECT_EQ(manyMesh->computeJointBox(pointers.data(), 256).MaxEdge, core::vector3df(254, 0, 0));
}

// A skin whose source names a morph controller skins the morphing mesh.
// The second block inside the skin data comes back as written, shared by
// the meshes of the skin and kept while one of them lives; read on first use
// it goes with the last of them, preloaded it stays.
TEST_F(SkinnedMeshTest, TheSecondSkinBlockIsReadAndKeptWithTheMeshes)
{
    // Ten bytes, deliberately not a multiple of four, so that the padding shows up in the size and
    // content read back.
    const std::vector<u8> written = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    bdae::SkinController skin = tesseltest::twoJointSkin();
    skin.jointBlock = written;
    const struct {
        const char* what;
        u32 flags;
        bool packed;
        bool keptAfter;
    } cases[] = {
        {"read on first use", 0, false, false},
        {"packed skin data", 0, true, false},
        {"preloaded", CColladaResFileManager::LOAD_SKIN_BLOCKS, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same record is reused for all cases; only the packing and the load flags differ
        // between them.
        skin.packed = c.packed;
        const CColladaDatabase db = open(tesseltest::skinResource({skin}), c.flags);
        collada::CColladaResFile* file = db.getResFile().get();
        ASSERT_NE(file, nullptr);
        const u8* controller = db.getController("skin");
        ASSERT_NE(controller, nullptr);
        // Held here so that the skin data, and the record inside it, outlive
        // the meshes.
        u8* skinFields = db.getSelfRelative(controller + 8, collada::res::layout::BlockSize);
        collada::res::onDemandPointer skinBlock(file, skinFields);
        collada::CColladaOnDemandReader reader(file);
        // Paired with the release at the end of the loop body. The nested record found below lies
        // inside this data, and it is still used after both meshes are gone.
        const u32* skinData = skinBlock.acquire(reader);
        ASSERT_NE(skinData, nullptr);
        // The search is bounded by the unpacked size, since the acquired data is in its unpacked
        // form even when the resource stores it packed.
        const u8* jointFields = collada::res::onDemandBlock::nestedFields(
            skinData, collada::res::onDemandBlock::unpackedSize(skinFields), collada::res::layout::SkinSecondBlock);
        ASSERT_NE(jointFields, nullptr);

        boost::intrusive_ptr<CColladaSkinnedMesh> first(new CColladaSkinnedMesh(db, driver.get(), controller, nullptr));
        boost::intrusive_ptr<CColladaSkinnedMesh> second(
            new CColladaSkinnedMesh(db, driver.get(), controller, nullptr));
        ASSERT_TRUE(first->isValid());
        ASSERT_NE(first->getJointBlock(), nullptr);
        // The ten bytes written are rounded up to 12, and the two extra bytes read as zero.
        ASSERT_EQ(first->getJointBlockSize(), 12u);
        std::vector<u8> read(first->getJointBlock(), first->getJointBlock() + 12);
        EXPECT_EQ(read, (std::vector<u8>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0}));
        // The same address from both meshes shows one shared block rather than a read for each
        // mesh.
        EXPECT_EQ(second->getJointBlock(), first->getJointBlock());
        // The resource file reports the same address for this record, so the meshes point at its
        // data and hold no copy.
        EXPECT_EQ(reinterpret_cast<const u8*>(file->getBlockDataAt(jointFields)), first->getJointBlock());
        // This was the only reference to the first mesh, so it is destroyed here and gives up its
        // hold on the block.
        first = nullptr;
        EXPECT_NE(file->getBlockDataAt(jointFields), nullptr) << "the second mesh still holds it";
        second = nullptr;
        // No mesh is left now. The block must be gone in the two cases read on first use and still
        // present in the preloaded one.
        EXPECT_EQ(file->getBlockDataAt(jointFields) != nullptr, c.keptAfter);
        // Comes last because the checks above still read the record through the skin data.
        skinBlock.release();
    }
    // Without one, the mesh has none.
    const CColladaDatabase plain = open(tesseltest::skinResource({tesseltest::twoJointSkin()}));
    boost::intrusive_ptr<CColladaSkinnedMesh> mesh(
        new CColladaSkinnedMesh(plain, driver.get(), plain.getController("skin"), nullptr));
    ASSERT_TRUE(mesh->isValid());
    EXPECT_EQ(mesh->getJointBlock(), nullptr);
}

// Follows a chain of two sources: the skin names the morph controller "face", which in turn names
// "quad". The skin must end up over the morphing mesh and not directly over the quad.
TEST_F(SkinnedMeshTest, ASkinOverAMorphSkinsTheMorphingMesh)
{
    bdae::SkinController skin = tesseltest::twoJointSkin();
    skin.source = "#face";
    bdae::MorphController face;
    face.id = "face";
    face.source = "#quad";
    // One weight for one target, so the two lists have equal length.
    face.weights = {0.5f};
    face.targets = {0};
    const CColladaDatabase db = open(tesseltest::skinResource({skin}, {face}));
    // The root node comes from the same database as the mesh and is passed to its constructor,
    // where the other tests pass null.
    boost::intrusive_ptr<collada::CRootSceneNode> root(new collada::CRootSceneNode(db));
    boost::intrusive_ptr<CColladaSkinnedMesh> mesh(
        new CColladaSkinnedMesh(db, driver.get(), db.getController("skin"), root.get()));
    ASSERT_TRUE(mesh->isValid());
    // The cast gives null for any other kind of source mesh, and the assertion also guards the
    // call on the source mesh that follows.
    ASSERT_NE(dynamic_cast<collada::CMorphingMesh*>(mesh->getSourceMesh()), nullptr);
    EXPECT_EQ(mesh->getSourceMesh()->getMeshBufferCount(), 1u);
}

}  // namespace
