// Scenes built from ".bdae" files: the node tree and every instance kind,
// the static forms and flags, node instances, segment variants, level-of-
// detail instances and external files.
#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "RecordingLogger.h"
#include "TestColladaAnimator.h"
#include "bdae/Dump.h"
#include "bdae/Scene.h"
#include "bdae/SceneJson.h"
#include "bdae/Writer.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaFactory.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/CColladaSegmentedMeshSceneNode.h"
#include "tessel/collada/CMorphingMesh.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/CRotatingBillboardSceneNode.h"
#include "tessel/collada/ISegmentedControllerData.h"
#include "tessel/collada/animation/CAnimationPackage.h"
#include "tessel/collada/animation/CForwardingTimeline.h"
#include "tessel/collada/animation/CPForceSceneNode.h"
#include "tessel/collada/animation/CParticleSystemSceneNode.h"
#include "tessel/collada/animation/CTimeline.h"
#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"
#include "tessel/core/CProcessBufferHeap.h"
#include "tessel/core/EngineThreadState.h"
#include "tessel/core/ProcessBuffer.h"
#include "tessel/core/loadBytes.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/CLODSceneNode.h"
#include "tessel/scene/CMesh.h"
#include "tessel/scene/ISceneNodeAnimator.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/ITexture.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace {

using namespace tessel;
using tessel::collada::CColladaDatabase;
using tessel::collada::CColladaFactory;
using tessel::collada::CRootSceneNode;
using tessel::collada::SStreamDescriptor;

// A shared segmented object with a fixed segment count; its variants
// remember the mask they were made for.
class CTestSegments : public collada::ISegmentedControllerData {
public:
    // The default mask has every bit set, which marks the shared object that was not made for a
    // selection.
    explicit CTestSegments(s32 count, u32 mask = 0xFFFFFFFFu) : m_Count(count), m_Mask(mask) {}
    // Chooses level 0 whatever the camera or bounds, so that no test depends on a distance.
    s32 selectLevel(scene::ICameraSceneNode* /*camera*/, const core::aabbox3df& /*bounds*/, s32 /*current*/,
                    f32 /*fixed*/) override
    {
        return 0;
    }
    s32 getLevelCount() const override { return m_Count; }
    // The variant keeps the full segment count and the mask it was asked for. The second argument
    // is not kept, so it can be seen only in the name the database gives the variant.
    boost::intrusive_ptr<collada::ISegmentedControllerData> makeVariant(u32 mask, s32 /*parameter*/) override
    {
        ++variantsMade;
        return new CTestSegments(m_Count, mask);
    }
    u32 getMask() const { return m_Mask; }
    // Shared by all objects of the class, because a variant may be asked of any of them. A test
    // that reads it sets it to zero first.
    static inline int variantsMade = 0;

private:
    s32 m_Count;
    u32 m_Mask;
};

// An animator with a timeline of its own.
class CTestAnimator : public tesseltest::CTestColladaAnimator {
public:
    // Gives the animator a timeline controller from the start, which an external scene's
    // forwarding timeline can then take as its source.
    CTestAnimator() { setTimelineController(new collada::CTimeline()); }
};

// A force field that notes each refresh: the flag it was given and whether
// the node already sat in the tree.
class CSceneTestForce : public collada::CPForceSceneNode {
public:
    using CPForceSceneNode::CPForceSceneNode;
    EKind getKind() const override { return KIND_GRAVITY; }
    // Notes the state before passing the call on. A parent at this moment means that the node had
    // already been hung in the tree, and the note then reads "flag attached".
    void refresh(bool flag) override
    {
        refreshes.push_back(std::string(flag ? "flag" : "no flag") + (getParent() != nullptr ? " attached" : ""));
        CPForceSceneNode::refresh(flag);
    }
    std::vector<std::string> refreshes;
};

// Notes the questions the database asks and answers some of them.
class CSceneRecordingFactory : public CColladaFactory {
public:
    // Gives the same answer for whichever node is asked about. The note shows which nodes were
    // asked about at all.
    bool attachesInstancesToRoot(const CColladaDatabase& db, const u8* node) override
    {
        calls.push_back(std::string("merge? ") + db.getId(node));
        return merge;
    }
    boost::intrusive_ptr<CRootSceneNode> createRootSceneNode(const CColladaDatabase& db) override
    {
        calls.push_back("root");
        return CColladaFactory::createRootSceneNode(db);
    }
    // Returns an empty mesh without reading the geometry's data, so the tests can list geometries
    // that have nothing but an id.
    boost::intrusive_ptr<scene::IMesh> createMesh(const CColladaDatabase& db, video::IVideoDriver* /*driver*/,
                                                  const u8* geometry) override
    {
        calls.push_back(std::string("mesh ") + db.getId(geometry));
        return new scene::CMesh();
    }
    // The id is read through the string reference at byte 4 of the controller's record. The object
    // returned has as many segments as the test chose.
    boost::intrusive_ptr<IReferenceCounted> createControllerData(const CColladaDatabase& db, const u8* controller,
                                                                 CRootSceneNode* /*root*/) override
    {
        calls.push_back(std::string("controller data ") + db.getString(controller + 4));
        return new CTestSegments(segments);
    }
    // Both overloads give the same selection, so one field steers segmented meshes and
    // level-of-detail instances alike.
    SSegmentSelection getInstanceBinding(const CColladaDatabase& /*db*/, const u8* /*node*/,
                                         const u8* /*data*/) override
    {
        return selection;
    }
    SSegmentSelection getInstanceBinding(const CColladaDatabase& /*db*/, const u8* /*node*/, const u8* /*data*/,
                                         bool /*levelOfDetail*/) override
    {
        return selection;
    }
    // Makes an animator whenever it is asked. Whether a scene has one therefore shows the
    // database's decision and not the factory's.
    boost::intrusive_ptr<collada::IColladaSceneNodeAnimator> createDatabaseAnimator(const CColladaDatabase& db) override
    {
        calls.push_back(std::string("animator ") + db.getFileName());
        return new CTestAnimator();
    }
    boost::intrusive_ptr<video::CMaterial> createMaterial(const CColladaDatabase& db, video::IVideoDriver* driver,
                                                          const u8* material, CRootSceneNode* root) override
    {
        calls.push_back(std::string("material ") + db.getId(material));
        return CColladaFactory::createMaterial(db, driver, material, root);
    }
    // Holds on to the mesh before the base class gets it, so that a test can look at the very mesh
    // the node was made from.
    boost::intrusive_ptr<scene::ISceneNode> createMeshSceneNode(const CColladaDatabase& db, scene::IMesh* mesh,
                                                                const u8* extra) override
    {
        meshes.emplace_back(mesh);
        return CColladaFactory::createMeshSceneNode(db, mesh, extra);
    }
    // The flag is set before the node is handed over, so the refresh that follows should note
    // "flag". The reference kept in the list lets a test read the notes later.
    boost::intrusive_ptr<scene::ISceneNode> createBlendedSceneNode0(const CColladaDatabase& db,
                                                                    const u8* record) override
    {
        boost::intrusive_ptr<CSceneTestForce> force(new CSceneTestForce(db, record));
        force->setRefreshFlag(true);
        forces.push_back(force);
        return force;
    }
    // Notes the first number of the instance's parameter data, or "-" when there is none.
    // loadBytes reads it from a byte pointer that need not be aligned. The answer is the same
    // either way.
    SStreamDescriptor getNodeStreamDescriptor(const CColladaDatabase& /*db*/, const u8* parameters) override
    {
        calls.push_back("node streams " +
                        (parameters != nullptr ? std::to_string(core::loadBytes<u32>(parameters)) : std::string("-")));
        return {3, 1, true};
    }
    bool getNodeSharingFlag(const CColladaDatabase& /*db*/, const u8* /*parameters*/) override { return false; }
    // Differs from the node streams {3, 1, true} and from the index streams below, so a mix-up
    // between the three questions would show in the result.
    SStreamDescriptor getControllerVertexStreamDescriptor(const CColladaDatabase& /*db*/,
                                                          const u8* /*controller*/) override
    {
        return {6, 3, true};
    }
    // An answer that the morph test must not meet again: the mesh there is expected to have {4, 2,
    // false} for its indices instead.
    SStreamDescriptor getControllerIndexStreamDescriptor(const CColladaDatabase& /*db*/,
                                                         const u8* /*controller*/) override
    {
        return {9, 9, true};
    }
    bool isSharingProcessBuffer(const CColladaDatabase& /*db*/, const u8* /*controller*/) override { return false; }
    boost::intrusive_ptr<video::ITexture> createTexture(const CColladaDatabase& db, video::IVideoDriver* driver,
                                                        const u8* image) override;

    bool merge = false;
    // Segments of each controller object the factory makes. With 3, the mask bits that count are
    // 1, 2 and 4.
    s32 segments = 3;
    // Every segment and parameter 0, until a test sets something else.
    SSegmentSelection selection{0xFFFFFFFFu, 0};
    // Grows over the whole test, across all scenes built with this factory. A test that looks at
    // positions or counts of one scene clears it first.
    std::vector<std::string> calls;
    std::vector<boost::intrusive_ptr<scene::IMesh>> meshes;
    std::vector<boost::intrusive_ptr<CSceneTestForce>> forces;
    // Bytes of the thread's scratch area in use when each texture was asked for.
    std::vector<size_t> scratchInUse;
};

// Takes the heap's used size before the base class makes the texture, so the number tells what the
// scene builder itself was holding at that time. A thread without a heap counts as 0.
boost::intrusive_ptr<video::ITexture> CSceneRecordingFactory::createTexture(const CColladaDatabase& db,
                                                                            video::IVideoDriver* driver,
                                                                            const u8* image)
{
    calls.push_back(std::string("texture ") + db.getId(image));
    const core::CProcessBufferHeap* heap = core::getThreadProcessBufferHeap();
    scratchInUse.push_back(heap != nullptr ? heap->getUsedSize() : 0);
    return CColladaFactory::createTexture(db, driver, image);
}

// The name is the id with "-name" added. The printed trees show names while searches go by id, so
// the two cannot be taken for each other.
bdae::Node node(const std::string& id, std::vector<bdae::Instance> instances = {},
                std::vector<bdae::Node> children = {})
{
    bdae::Node n;
    n.id = id;
    n.name = id + "-name";
    n.instances = std::move(instances);
    n.children = std::move(children);
    return n;
}

bdae::ParticleSystem particleSystem(const std::string& id)
{
    bdae::ParticleSystem system;
    system.id = id;
    system.name = id + "-name";
    return system;
}

// Sets just the type, the reference and the layer; the other fields keep their defaults, and a
// test fills in those it needs.
bdae::Instance instance(int32_t type, const std::string& ref, int32_t layer = 0)
{
    bdae::Instance i;
    i.type = type;
    i.ref = ref;
    i.layer = layer;
    return i;
}

// One line per node, depth first: indentation, type code, name, visibility,
// layer and culling.
void describe(scene::ISceneNode& n, int depth, std::ostringstream& out)
{
    // The code is printed as the four characters it has in memory. With the lowest byte first,
    // 0x72656164 comes out as "daer".
    const u32 type = n.getType();
    out << std::string(static_cast<size_t>(depth) * 2, ' ') << std::string(reinterpret_cast<const char*>(&type), 4)
        << ' ' << n.getName() << (n.isVisible() ? "" : " hidden") << " layer " << n.getRenderingLayer() << " culling "
        << n.getAutomaticCulling(0) << '\n';
    // Held while the children are walked, including the recursive calls, each of which takes a
    // read lock of its own.
    scene::SSceneGraphReadLock lock;
    for (scene::ISceneNode& child : n.getChildren()) {
        describe(child, depth + 1, out);
    }
}

// A null node gives an empty text, so a missing scene fails the comparison instead of crashing.
std::string describe(scene::ISceneNode* n)
{
    std::ostringstream out;
    if (n != nullptr) {
        describe(*n, 0, out);
    }
    return out.str();
}

// The tests go through the whole path: a scene description is turned into bytes, written to a
// folder, read back through the database and compared as a tree.
class ColladaSceneConstructionTest : public ::testing::Test {
protected:
    ColladaSceneConstructionTest()
        : fileSystem(new io::CFileSystem(&folder.fs())),
          manager(new collada::CColladaResFileManager(fileSystem.get())),
          driver(video::createNullDriver(nullptr))
    {
    }
    // Wraps the built resource in a package before it is written. The bytes go through iterators
    // so that zeros are kept.
    void write(const std::string& name, const bdae::Scene& scene)
    {
        const std::vector<u8> bytes = bdae::writePackage(bdae::buildResource(scene));
        folder.write(name, std::string(bytes.begin(), bytes.end()));
    }
    // The text may stand anywhere in a message. Messages are kept for the whole test, so a text
    // that an earlier scene also caused would match here too.
    bool logged(const std::string& text) const
    {
        for (const tesseltest::RecordingLogger::Message& m : logger.messages) {
            if (m.text.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    // One node library and one scene instance that refers to it. The library's name is what the
    // root shows in the printed trees, as in "daer Library".
    static bdae::Scene sceneOf(std::vector<bdae::Node> nodes)
    {
        bdae::Scene scene;
        scene.nodeLibraries = {{"lib", "Library", std::move(nodes)}};
        scene.scenes = {{6, "#lib"}};
        return scene;
    }

    zktest::tessel::SharedStringHeapScope heap;
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<io::CFileSystem> fileSystem;
    boost::intrusive_ptr<collada::CColladaResFileManager> manager;
    boost::intrusive_ptr<video::IVideoDriver> driver;
    tesseltest::RecordingLogger logger;
    // Declared last, so it is built after the folder, the manager and the driver and destroyed
    // before them. Tests that do not pass it use the database's default factory.
    CSceneRecordingFactory factory;
};

TEST_F(ColladaSceneConstructionTest, TheTreeFollowsTheFileAndBothStaticFormsAgree)
{
    // Seven instances but three nodes: type 4 makes the light, 1 the camera and 13 the segmented
    // mesh, while types 5 to 8 leave nothing in the tree. The child node comes after them all.
    bdae::Node top = node("top",
                          {instance(4, "#sun", 3), instance(1, "#cam"), instance(5, "#sun"), instance(6, "#sun"),
                           instance(7, "#sun"), instance(8, "#sun"), instance(13, "#segmented", 5)},
                          {node("hidden", {}, {node("leaf")})});
    top.position = {1, 2, 3};
    // A quarter turn about Z, as X, Y, Z and W: sine and cosine of 45 degrees are both about
    // 0.7071.
    top.rotation = {0, 0, 0.70710678f, 0.70710678f};
    top.scale = {2, 2, 2};
    // Just this node is hidden in the file. Its child must keep its own visible flag and still
    // count as not truly visible.
    top.children[0].visible = false;
    bdae::Scene scene = sceneOf({top, node("second")});
    scene.lights = {{.id = "sun"}};
    scene.cameras = {{"cam", 45, 1, 1000, ""}};
    // A scene instance of another type adds nothing.
    scene.scenes.push_back({7, "#lib"});
    write("tree.bdae", scene);

    const boost::intrusive_ptr<CRootSceneNode> root = CColladaDatabase::constructScene("tree.bdae", driver.get());
    ASSERT_TRUE(root);
    boost::intrusive_ptr<CRootSceneNode> forwarded;
    // The second static form fills a pointer given by the caller instead of returning one. Both
    // must build the same tree.
    CColladaDatabase::constructScene(forwarded, "tree.bdae", driver.get());
    ASSERT_TRUE(forwarded);
    // Two blanks of indentation for each level. The light and the camera have no names, which
    // leaves two blanks after their type codes. A node's instances are listed before its child
    // nodes, and the layer is that of the instance: 3 for the light, 5 for the mesh.
    EXPECT_EQ(describe(root.get()),
              "daer Library layer 0 culling 0\n"
              "  daen top-name layer 0 culling 0\n"
              "    lght  layer 3 culling 1\n"
              "    daeC  layer 0 culling 0\n"
              "    daeM  layer 5 culling 2\n"
              "    daen hidden-name hidden layer 0 culling 0\n"
              "      daen leaf-name layer 0 culling 0\n"
              "  daen second-name layer 0 culling 0\n");
    EXPECT_EQ(describe(root.get()), describe(forwarded.get()));
    // Found by its id "top", while the printed tree shows "top-name".
    const boost::intrusive_ptr<scene::ISceneNode> built = root->getSceneNodeFromUID("top");
    ASSERT_TRUE(built);
    EXPECT_EQ(built->getPosition(), core::vector3df(1, 2, 3));
    EXPECT_EQ(built->getScale(), core::vector3df(2, 2, 2));
    // Compared with a small tolerance, since the stored rotation need not come back bit for bit.
    EXPECT_NEAR(built->getRotation().Z, 0.70710678f, 1e-6f);
    // The leaf's own flag is still set, as the tree above shows no "hidden" for it. Its parent is
    // what keeps it from being seen.
    EXPECT_FALSE(root->getSceneNodeFromUID("leaf")->isTrulyVisible());
    EXPECT_TRUE(root->isConstructed());

    // A missing file gives nothing; a node found by id gets a root of its own.
    EXPECT_FALSE(CColladaDatabase::constructScene("missing.bdae", driver.get()));
    // The root made for a single node has no name, unlike the root of a scene, which takes its
    // library's. The node keeps its own visibility and brings its children along.
    const boost::intrusive_ptr<CRootSceneNode> alone =
        CColladaDatabase::constructNode("tree.bdae", driver.get(), "hidden");
    EXPECT_EQ(describe(alone.get()),
              "daer  layer 0 culling 0\n"
              "  daen hidden-name hidden layer 0 culling 0\n"
              "    daen leaf-name layer 0 culling 0\n");
    // An id that is not in the file gives no root at all, not an empty one.
    EXPECT_FALSE(CColladaDatabase::constructNode("tree.bdae", driver.get(), "nowhere"));
}

TEST_F(ColladaSceneConstructionTest, ANamedMeshNodeIndexOutsideItsArrayMakesNothing)
{
    // An instance of type 16 picks its node by index. This scene has no such nodes, so index 5
    // lies outside the array.
    bdae::Instance named = instance(16, "");
    named.index = 5;
    write("named.bdae", sceneOf({node("holder", {named})}));
    const boost::intrusive_ptr<CRootSceneNode> root = CColladaDatabase::constructScene("named.bdae", driver.get());
    ASSERT_TRUE(root);
    // The bad instance is dropped, but the node that holds it is still built and the scene still
    // succeeds.
    EXPECT_EQ(describe(root.get()),
              "daer Library layer 0 culling 0\n"
              "  daen holder-name layer 0 culling 0\n");
    EXPECT_TRUE(logged("named mesh node index 5 out of range"));
}

TEST_F(ColladaSceneConstructionTest, AMergingFactoryTurnsAOneInstanceNodeIntoItsObject)
{
    // One instance and one child node: the light has to take over the node's name, position and
    // child.
    bdae::Node one = node("one", {instance(4, "#sun")}, {node("child")});
    one.position = {4, 5, 6};
    write("merge.bdae", [&] {
        bdae::Scene s = sceneOf({one, node("two", {instance(4, "#sun"), instance(4, "#sun")})});
        s.lights = {{.id = "sun"}};
        return s;
    }());
    // The factory now agrees to every merge it is asked about. A node that stays unmerged was
    // therefore not put to it.
    factory.merge = true;
    const boost::intrusive_ptr<CRootSceneNode> root =
        CColladaDatabase::constructScene("merge.bdae", driver.get(), 0u, &factory);
    ASSERT_TRUE(root);
    // The light stands where node "one" would have been, with its name and child. Node "two" stays
    // a node with two unnamed lights, since two instances cannot both take its place.
    EXPECT_EQ(describe(root.get()),
              "daer Library layer 0 culling 0\n"
              "  lght one-name layer 0 culling 1\n"
              "    daen child-name layer 0 culling 0\n"
              "  daen two-name layer 0 culling 0\n"
              "    lght  layer 0 culling 1\n"
              "    lght  layer 0 culling 1\n");
    // A merged node has no node of its own left, so the root lists the light under the node's id
    // "one".
    ASSERT_EQ(root->getNamedInstances().size(), 1u);
    EXPECT_STREQ(root->getNamedInstances()[0].name.c_str(), "one");
    EXPECT_EQ(root->getNamedInstances()[0].node->getPosition(), core::vector3df(4, 5, 6));
    // The node with two instances was never asked.
    EXPECT_EQ(std::count(factory.calls.begin(), factory.calls.end(), "merge? two"), 0);
    // The question is put once for the node, not once more when its child is built.
    EXPECT_EQ(std::count(factory.calls.begin(), factory.calls.end(), "merge? one"), 1);
}

TEST_F(ColladaSceneConstructionTest, FlagsMakeImagesFirstAndAttachAnAnimatorOnlyWithAnimation)
{
    // No animation channels, so the flag that asks for an animator must have no effect on this
    // file.
    bdae::Scene still = sceneOf({node("n")});
    still.images = {{"image-a", "a", "a.png"}, {"image-b", "b", "b.png"}};
    write("still.bdae", still);
    bdae::Scene moving = sceneOf({node("n")});
    moving.animation.channels = {"n"};
    write("moving.bdae", moving);

    // An animator needs both the bit 0x40 and channels in the file. 92 is 64 + 16 + 8 + 4, so it
    // has the bit among others and gives one animator, while 0 gives none even for the file with
    // channels.
    const struct {
        const char* file;
        u32 flags;
        size_t animators;
    } cases[] = {{"still.bdae", 0x40, 0}, {"moving.bdae", 0x40, 1}, {"moving.bdae", 0, 0}, {"moving.bdae", 92, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.flags));
        const boost::intrusive_ptr<CRootSceneNode> root =
            CColladaDatabase::constructScene(c.file, driver.get(), c.flags, &factory);
        ASSERT_TRUE(root);
        EXPECT_EQ(root->getAnimators().size(), c.animators);
    }
    // The loop above used the same factory, and the checks below go by position in the list.
    factory.calls.clear();
    // One place for each image of the file. With the caller's own array, the textures stay alive
    // after the scene that asked for them is gone.
    boost::intrusive_ptr<video::ITexture> images[2];
    // The bit 0x80 asks for the images before anything else, so both textures come ahead of the
    // root.
    CColladaDatabase::constructScene("still.bdae", driver.get(), 0x80, &factory, images);
    ASSERT_GE(factory.calls.size(), 3u);
    EXPECT_EQ(factory.calls[0], "texture image-a");
    EXPECT_EQ(factory.calls[1], "texture image-b");
    EXPECT_EQ(factory.calls[2], "root");
}

TEST_F(ColladaSceneConstructionTest, NodeInstancesBringTheirFilesAnimatorAndNeverRecurse)
{
    // The animation belongs to the file that is referred to; the main file has none and is built
    // with flags 0.
    bdae::Scene part = sceneOf({node("wheel")});
    part.animation.channels = {"wheel"};
    write("part.bdae", part);
    bdae::Instance other = instance(10, "#wheel");
    other.file = "part.bdae";
    // Node "a" takes a node from another file, "b" one from the same file. "loop" refers to itself
    // twice, once directly and once from its child, and neither may run on without end.
    bdae::Scene main = sceneOf({node("a", {other}), node("b", {instance(10, "#a")}),
                                node("loop", {instance(10, "#loop")}, {node("inner", {instance(10, "#loop")})})});
    write("main.bdae", main);

    const boost::intrusive_ptr<CRootSceneNode> root =
        CColladaDatabase::constructScene("main.bdae", driver.get(), 0u, &factory);
    ASSERT_TRUE(root);
    const boost::intrusive_ptr<scene::ISceneNode> a = root->getSceneNodeFromUID("a");
    ASSERT_TRUE(a);
    scene::SSceneGraphReadLock lock;
    ASSERT_TRUE(a->hasChildren());
    scene::ISceneNode* fromPart = a->getFirstChild();
    // The instanced node does not hang under "a" directly: it comes with a root of its own.
    EXPECT_EQ(fromPart->getType(), collada::ESNT_COLLADA_ROOT);
    // The animator is there although the scene was built with flags 0, since the other file has
    // channels.
    EXPECT_EQ(fromPart->getAnimators().size(), 1u);
    const boost::intrusive_ptr<scene::ISceneNode> b = root->getSceneNodeFromUID("b");
    ASSERT_TRUE(b && b->hasChildren());
    EXPECT_EQ(b->getFirstChild()->getType(), collada::ESNT_COLLADA_ROOT);
    // This root comes from the main file, which has no channels, and so it carries no animator.
    EXPECT_TRUE(b->getFirstChild()->getAnimators().empty());
    // A node that instances itself, directly or from below, ends with a report.
    EXPECT_TRUE(logged("node loop instances itself"));
}

// The file id of a node instance comes from the resource itself: one that
// leaves the resource's folder loads nothing and is reported, one that stays
// inside it (even through "." or "..") loads as before.
TEST_F(ColladaSceneConstructionTest, NodeInstancesStayInTheirFilesFolder)
{
    folder.makeDir("res/inner");
    // The file outside really exists and has the node asked for. If a case fails to load it, the
    // reason is the rule and not a missing file.
    write("escape.bdae", sceneOf({node("wheel")}));
    write("res/inner/part.bdae", sceneOf({node("wheel")}));
    const std::string absolute = folder / "escape.bdae";
    // What counts is where the path ends up. "inner/../inner/part.bdae" goes one down, one up and
    // one down and stays inside; "inner/../../escape.bdae" goes one down and two up and leaves.
    // Backslashes separate folders too, a doubled slash adds no level, and absolute paths or a
    // drive letter are refused.
    const struct {
        std::string file;
        bool loads;
    } cases[] = {
        {"inner/part.bdae", true},
        {"./inner/part.bdae", true},
        {"inner/../inner/part.bdae", true},
        {"../escape.bdae", false},
        {"inner/../../escape.bdae", false},
        {"..\\escape.bdae", false},
        {"inner//..//..//escape.bdae", false},
        {absolute, false},
        {"C:escape.bdae", false},
    };
    std::vector<bdae::Node> nodes;
    // One node for each case, "n0" onwards, so a single build covers them all and shows that a
    // refused instance does not stop those beside it.
    for (size_t i = 0; i < std::size(cases); ++i) {
        bdae::Instance other = instance(10, "#wheel");
        other.file = cases[i].file;
        nodes.push_back(node("n" + std::to_string(i), {other}));
    }
    write("res/main.bdae", sceneOf(nodes));

    const boost::intrusive_ptr<CRootSceneNode> root =
        CColladaDatabase::constructScene("res/main.bdae", driver.get(), 0u, &factory);
    ASSERT_TRUE(root);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].file);
        const boost::intrusive_ptr<scene::ISceneNode> built =
            root->getSceneNodeFromUID(("n" + std::to_string(i)).c_str());
        ASSERT_TRUE(built);
        scene::SSceneGraphReadLock lock;
        // Loading and reporting must be opposites: an instance that loads is not reported, and one
        // that does not load is reported with its file id as written.
        EXPECT_EQ(built->hasChildren(), cases[i].loads);
        EXPECT_EQ(logged("names a file outside its folder: " + cases[i].file), !cases[i].loads);
    }
    // Unloading the file reports that it was not cached, even though its full path is given.
    EXPECT_EQ(manager->unload(absolute.c_str(), true), collada::CColladaResFileManager::UNLOAD_NOT_CACHED)
        << "the file outside was never read";
}

// The other file ids a resource names (a geometry instance's file, a
// level-of-detail instance's controller file, a material's effect file, an
// animation package's files) are held to the same rule as node instances:
// one that leaves the resource's folder is reported and never read.
TEST_F(ColladaSceneConstructionTest, OtherFileIdsStayInTheirFilesFolder)
{
    // The values also serve as indices into the names below, so the two must keep the same order.
    enum Kind { Geometry, LevelOfDetail, EffectFile, PackageFile };
    const char* const kindNames[] = {"geometry instance", "level-of-detail instance", "material effect", "package"};
    folder.makeDir("res/inner");
    // Each case names files of its own ("@" stands for its number), so that
    // what one case reads never answers for another.
    const std::string absolute = folder / "escape@.bdae";
    // Each kind gets a file beside the main one, one reached by going up and one given by its full
    // path.
    const struct {
        Kind kind;
        std::string file;
        bool loads;
    } cases[] = {
        {Geometry, "./part@.bdae", true},
        {Geometry, "../escape@.bdae", false},
        {Geometry, absolute, false},
        {LevelOfDetail, "./part@.bdae", true},
        {LevelOfDetail, "../escape@.bdae", false},
        {LevelOfDetail, absolute, false},
        {EffectFile, "./part@.bdae", true},
        {EffectFile, "inner/../../escape@.bdae", false},
        {EffectFile, absolute, false},
        {PackageFile, "./part@.bdae", true},
        {PackageFile, "..\\escape@.bdae", false},
        {PackageFile, absolute, false},
    };
    // Holds what the kinds look for, a node, a geometry and a controller, so the same file can
    // serve as target for all of them.
    bdae::Scene target = sceneOf({node("wheel")});
    target.geometries = {{"g", {}}};
    target.controllers = {{"lod", 0, {1.f}, {1.f}}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const std::string number = std::to_string(i);
        std::string file = c.file;
        // Case 1, for example, turns "../escape@.bdae" into "../escape1.bdae".
        file.replace(file.find('@'), 1, number);
        SCOPED_TRACE(std::string(kindNames[c.kind]) + " " + file);
        write("res/part" + number + ".bdae", target);
        // Written for every case, so that a refused file is there to be read and its absence from
        // the cache means something.
        write("escape" + number + ".bdae", target);
        // Type 3 is a geometry instance and type 15 a level-of-detail instance. The effect and
        // package cases also get a type 15 instance, but one without a file; what they test is set
        // further down.
        bdae::Instance reference = instance(c.kind == Geometry ? 3 : 15, c.kind == Geometry ? "#g" : "#lod");
        reference.file = c.kind == Geometry || c.kind == LevelOfDetail ? file : "";
        // A level needs a node to show, otherwise there would be nothing to build from the
        // controller.
        if (c.kind == LevelOfDetail) {
            reference.levelNode = {node("level")};
        }
        // Geometry "g" and controller "lod" are the other file's alone.
        bdae::Scene scene = sceneOf({node("n", {reference})});
        if (c.kind == EffectFile) {
            scene.materials = {bdae::Material("m", -1, file, "#e")};
        }
        if (c.kind == PackageFile) {
            bdae::AnimationPackage package;
            package.name = "pack";
            package.bdaes = {{"part", file}};
            scene.packages = {package};
        }
        const std::string main = "res/main" + number + ".bdae";
        write(main, scene);

        // The check for a made mesh below must see the calls of this case alone.
        factory.calls.clear();
        const boost::intrusive_ptr<CRootSceneNode> root =
            CColladaDatabase::constructScene(main.c_str(), driver.get(), 0u, &factory);
        ASSERT_TRUE(root);
        // Kept until the checks below: its libraries hold their files.
        boost::intrusive_ptr<collada::CAnimationPackage> package;
        // Building the scene is not enough for a package, so the test makes it from its record as
        // a second step.
        if (c.kind == PackageFile) {
            const CColladaDatabase db(main.c_str());
            const u8* record = collada::CAnimationPackage::findRecord(db, "pack");
            ASSERT_NE(record, nullptr);
            package = db.getFactory().createAnimationPackage(db, record);
            ASSERT_TRUE(package);
            // One entry for each file the package names: 0 is the first library when the file was
            // loaded, and -1 marks a file that was refused.
            EXPECT_EQ(package->getLibraryIndices(), std::vector<s32>{c.loads ? 0 : -1});
        }
        EXPECT_EQ(logged("names a file outside its folder: " + file), !c.loads);
        // Loaded names may carry a leading path, so just the end is compared. The length is
        // checked first because the subtraction would wrap around for a shorter name. The slash in
        // the argument makes it match a whole file name.
        const auto read = [this](const std::string& name) {
            for (const auto& loaded : manager->listLoadedFiles()) {
                if (loaded.name.size() >= name.size() &&
                    loaded.name.compare(loaded.name.size() - name.size(), name.size(), name) == 0) {
                    return true;
                }
            }
            return false;
        };
        // A geometry's file leaves the cache with its last database once the
        // mesh is made: the mesh tells that it was read.
        const bool meshMade = std::count(factory.calls.begin(), factory.calls.end(), "mesh g") != 0;
        // Either sign is enough, because which one can be seen depends on the kind of reference.
        EXPECT_EQ(read("/part" + number + ".bdae") || meshMade, c.loads) << "the file inside is read";
        EXPECT_FALSE(read("/escape" + number + ".bdae")) << "the file outside is never read";
    }
}

TEST_F(ColladaSceneConstructionTest, SegmentVariantsAreSharedAndListsCountSelectedSegments)
{
    // Three segments with a geometry each. Two nodes use the same instance and controller, which
    // gives them a variant to share.
    bdae::Instance segmented = instance(14, "#wheel");
    for (const char* g : {"#g0", "#g1", "#g2"}) {
        segmented.segments.push_back(instance(3, g));
    }
    bdae::Scene scene = sceneOf({node("left", {segmented}), node("right", {segmented})});
    scene.controllers = {{"wheel", 0, {1.f}, {1.f}}};
    scene.geometries = {{"g0", {}}, {"g1", {}}, {"g2", {}}};
    write("segments.bdae", scene);

    // 5 is 101 in binary: segments 0 and 2 are chosen and segment 1 is left out.
    factory.selection = {5, 0};
    CTestSegments::variantsMade = 0;
    const boost::intrusive_ptr<CRootSceneNode> root =
        CColladaDatabase::constructScene("segments.bdae", driver.get(), 0u, &factory);
    ASSERT_TRUE(root);
    // Two nodes with the same selection, yet one variant: the second node finds the first one's in
    // the root's registry.
    EXPECT_EQ(CTestSegments::variantsMade, 1);
    // The key is the controller's id, the mask and the parameter joined by '_', so another mask or
    // parameter would get an entry of its own.
    IReferenceCounted* variant = root->findControllerData(core::SSharedString("wheel_5_0"));
    ASSERT_NE(variant, nullptr);
    EXPECT_EQ(dynamic_cast<CTestSegments*>(variant)->getName(), "wheel_5_0");
    std::vector<boost::intrusive_ptr<scene::ISceneNode>> nodes;
    root->getSceneNodesFromType(collada::ESNT_COLLADA_SEGMENTED_MESH, nodes);
    ASSERT_EQ(nodes.size(), 2u);
    auto* first = static_cast<collada::CColladaSegmentedMeshSceneNode*>(nodes[0].get());
    // The node counts chosen segments, not those of the controller. Its segment 1 is the file's
    // segment 2, with one mesh as before.
    EXPECT_EQ(first->getSegmentCount(), 2u);
    EXPECT_EQ(first->getSegmentMeshes(0).size(), 1u);
    EXPECT_EQ(first->getSegmentMeshes(1).size(), 1u);
    // The mesh of the segment that was left out is not even asked for.
    EXPECT_EQ(std::count(factory.calls.begin(), factory.calls.end(), "mesh g1"), 0);

    // Every segment selected: the shared object itself; counts a mask cannot
    // hold are refused.
    const CColladaDatabase db("segments.bdae", &factory);
    // The object without a mask, stored under the plain id.
    IReferenceCounted* shared = root->findControllerData(core::SSharedString("wheel"));
    // For three segments, 7 is already every bit that counts. The all-ones mask chooses the same
    // three, and then the parameter makes no difference either.
    EXPECT_EQ(db.constructSegmentVariant(7, 0, "wheel", root.get()).get(), shared);
    EXPECT_EQ(db.constructSegmentVariant(0xFFFFFFFFu, 3, "wheel", root.get()).get(), shared);
    // The test's own entry under an id the file does not have. 32 segments are one too many here,
    // even though mask 1 would choose just the first.
    root->addControllerData(core::SSharedString("huge"), new CTestSegments(32));
    EXPECT_FALSE(db.constructSegmentVariant(1, 0, "huge", root.get()));
    EXPECT_TRUE(logged("has 32 segments"));
}

TEST_F(ColladaSceneConstructionTest, ALevelOfDetailMaskOfTwoSegmentsMakesAChainOfTwoLevels)
{
    // Three levels: the top level's node, a finer level with a further node
    // and the finest level's node.
    bdae::Instance finest = instance(15, "#lod");
    // The levels are nested from the inside out: "fine" sits in "middle", which sits in "coarse".
    // Each instance has the node of its level, and may have further nodes and finer levels.
    finest.levelNode = {node("fine")};
    bdae::Instance middle = instance(15, "#lod");
    middle.levelNode = {node("middle")};
    middle.levelNodes = {node("middle-extra")};
    middle.levels = {finest};
    bdae::Instance top = instance(15, "#lod");
    top.levelNode = {node("coarse")};
    top.levelNodes = {node("coarse-extra")};
    top.levels = {middle};
    // The same instance in two nodes, so that building the second from the same records is covered
    // too.
    bdae::Scene scene = sceneOf({node("full", {top}), node("some", {top})});
    scene.controllers = {{"lod", 0, {1.f, 2.f}, {0.f, 0.f}}};
    write("lod.bdae", scene);

    // The pool is shared beyond this test, so the counts are compared with the number in use at
    // the start. The block below ends both scenes before the last comparison.
    const u32 used = scene::SLODTreeNodePool::getUsedCount();
    {
        // With every segment chosen, the file's three levels are kept as they are.
        factory.selection = {0xFFFFFFFFu, 0};
        const boost::intrusive_ptr<CRootSceneNode> all =
            CColladaDatabase::constructScene("lod.bdae", driver.get(), 0u, &factory);
        ASSERT_TRUE(all);
        std::vector<boost::intrusive_ptr<scene::ISceneNode>> lods;
        all->getSceneNodesFromType(scene::ESNT_LOD, lods);
        ASSERT_EQ(lods.size(), 2u);
        auto* lod = static_cast<scene::CLODSceneNode*>(lods[0].get());
        EXPECT_EQ(lod->getLevelTree().Node->getName(), "coarse-name");
        ASSERT_EQ(lod->getLevelTree().Children.size(), 1u);
        // The link back must point at the tree inside the node itself, not at a copy of it made
        // while building.
        EXPECT_EQ(lod->getLevelTree().Children[0]->Parent, &lod->getLevelTree());
        // The two levels below the top take one pool node each, for two scene nodes: 2 times 2 is
        // 4.
        EXPECT_EQ(scene::SLODTreeNodePool::getUsedCount(), used + 4);

        // Again 101 in binary, so the middle one of the three levels is dropped.
        factory.selection = {5, 0};
        const boost::intrusive_ptr<CRootSceneNode> some =
            CColladaDatabase::constructScene("lod.bdae", driver.get(), 0u, &factory);
        ASSERT_TRUE(some);
        // Emptied so that the count below is that of the second scene alone.
        lods.clear();
        some->getSceneNodesFromType(scene::ESNT_LOD, lods);
        ASSERT_EQ(lods.size(), 2u);
        auto* chain = static_cast<scene::CLODSceneNode*>(lods[0].get());
        const scene::SLODTreeNode& first = chain->getLevelTree();
        ASSERT_EQ(first.Children.size(), 1u);
        // The second level has no finer one, so the chain ends after two.
        EXPECT_TRUE(first.Children[0]->Children.empty());
        // Segment 2 gathers the coarse node; segment 0 the further nodes on
        // the way and the finest node.
        scene::SSceneGraphReadLock lock;
        std::vector<std::string> names;
        for (scene::ISceneNode& n : first.Node->getChildren()) {
            names.push_back(n.getName());
        }
        EXPECT_EQ(names, (std::vector<std::string>{"coarse-name"}));
        names.clear();
        for (scene::ISceneNode& n : first.Children[0]->Node->getChildren()) {
            names.push_back(n.getName());
        }
        // The segments count from the finest level up. The node "middle" is missing because bit 1
        // is clear, but the further nodes of the coarse and middle levels pass down to the finest
        // one, in the order in which they are met.
        EXPECT_EQ(names, (std::vector<std::string>{"coarse-extra-name", "middle-extra-name", "fine-name"}));
    }
    // Dismantled trees give their nodes back.
    EXPECT_EQ(scene::SLODTreeNodePool::getUsedCount(), used);
}

TEST_F(ColladaSceneConstructionTest, ExternalFilesJoinHiddenWithTheirBoundNodes)
{
    folder.makeDir("models");
    bdae::Scene part = sceneOf({node("part-root", {}, {node("arm"), node("leg")})});
    // "arm" has a partner in the including file and moves to it. "leg" is bound to a node that
    // does not exist, so it must stay where it was and be reported.
    part.nodeBindings = {{"arm", "hand"}, {"leg", "nowhere"}};
    write("models/part.bdae", part);
    bdae::Scene main = sceneOf({node("body", {}, {node("hand")})});
    // The name is relative to the folder of the main file: "part.bdae" stands for
    // "models/part.bdae".
    main.externalFiles = {"part.bdae"};
    write("models/main.bdae", main);
    bdae::Scene broken = sceneOf({node("body")});
    // The missing file comes first on purpose, to see what becomes of the good one after it.
    broken.externalFiles = {"missing.bdae", "part.bdae"};
    write("models/broken.bdae", broken);
    // Two files that include each other. Building must come to an end with a report instead of
    // loading them in turn for ever.
    bdae::Scene ping = sceneOf({node("ping")});
    ping.externalFiles = {"pong.bdae"};
    write("models/ping.bdae", ping);
    bdae::Scene pong = sceneOf({node("pong")});
    pong.externalFiles = {"ping.bdae"};
    write("models/pong.bdae", pong);

    const boost::intrusive_ptr<CRootSceneNode> root =
        CColladaDatabase::constructScene("models/main.bdae", driver.get(), 0u, &factory);
    ASSERT_TRUE(root);
    // "arm" now hangs under "hand". The external file's own root is hidden and keeps "part-root"
    // with "leg", while the bound arm is out from under it and so can be seen.
    EXPECT_EQ(describe(root.get()),
              "daer Library layer 0 culling 0\n"
              "  daen body-name layer 0 culling 0\n"
              "    daen hand-name layer 0 culling 0\n"
              "      daen arm-name layer 0 culling 0\n"
              "  daer Library hidden layer 0 culling 0\n"
              "    daen part-root-name layer 0 culling 0\n"
              "      daen leg-name layer 0 culling 0\n");
    EXPECT_TRUE(logged("Binding [leg] to [nowhere] failed, one of those 2 nodes was not found."));
    std::vector<boost::intrusive_ptr<scene::ISceneNode>> roots;
    root->getSceneNodesFromType(collada::ESNT_COLLADA_ROOT, roots);
    ASSERT_EQ(roots.size(), 2u);
    // The main root comes first in the list, so this is the external one, and the bit 0x2000 must
    // be clear in its flags.
    EXPECT_EQ(roots[1]->getFlags() & 0x2000u, 0u);

    const boost::intrusive_ptr<CRootSceneNode> partial =
        CColladaDatabase::constructScene("models/broken.bdae", driver.get(), 0u, &factory);
    ASSERT_TRUE(partial);
    EXPECT_TRUE(logged("External file [missing.bdae] not found"));
    roots.clear();
    partial->getSceneNodesFromType(collada::ESNT_COLLADA_ROOT, roots);
    // Just the scene's own root. The missing file ends the list, and "part.bdae" after it is not
    // joined either, but the scene itself is still returned.
    EXPECT_EQ(roots.size(), 1u);

    const boost::intrusive_ptr<CRootSceneNode> pingRoot =
        CColladaDatabase::constructScene("models/ping.bdae", driver.get(), 0u, &factory);
    ASSERT_TRUE(pingRoot);
    EXPECT_TRUE(logged("External file [ping.bdae] of"));
}

TEST_F(ColladaSceneConstructionTest, ExternalScenesFollowTheIncludingTimelineOnlyWhenBothFlagSetsAskForIt)
{
    // Both files have channels, so whether an animator appears depends on the flags alone.
    bdae::Scene part = sceneOf({node("part")});
    part.animation.channels = {"part"};
    write("part.bdae", part);
    bdae::Scene main = sceneOf({node("main")});
    main.animation.channels = {"main"};
    main.externalFiles = {"part.bdae"};
    write("main.bdae", main);

    // The default factory adds 0x40 to the external scene's flags.
    for (const u32 flags : {0x40u, 0u}) {
        SCOPED_TRACE(flags);
        const boost::intrusive_ptr<CRootSceneNode> root =
            CColladaDatabase::constructScene("main.bdae", driver.get(), flags, &factory);
        ASSERT_TRUE(root);
        std::vector<boost::intrusive_ptr<scene::ISceneNode>> roots;
        root->getSceneNodesFromType(collada::ESNT_COLLADA_ROOT, roots);
        ASSERT_EQ(roots.size(), 2u);
        // The external scene has an animator in both rounds, since its flags have 0x40 even when
        // the main scene was built with 0.
        ASSERT_EQ(roots[1]->getAnimators().size(), 1u);
        auto* theirs = dynamic_cast<collada::IColladaSceneNodeAnimator*>(roots[1]->getAnimators()[0].get());
        ASSERT_NE(theirs, nullptr);
        // The cast gives null for an ordinary timeline, which is how the test tells an external
        // scene that runs by itself from one that follows.
        auto* following = dynamic_cast<collada::CForwardingTimeline*>(theirs->getTimelineController());
        if (flags == 0) {
            EXPECT_EQ(following, nullptr);
            EXPECT_TRUE(root->getAnimators().empty());
            // The main scene has no animator in this round, so the checks below would have no
            // element to read.
            continue;
        }
        ASSERT_NE(following, nullptr);
        auto* own = dynamic_cast<collada::IColladaSceneNodeAnimator*>(root->getAnimators()[0].get());
        // Both sides must name the same object: the external scene takes its time from the very
        // controller that drives the main one.
        EXPECT_EQ(following->getSource().get(), own->getTimelineController());
    }
}

// The tree a file becomes is the tree `bdae-dump --tree` reads from it:
// names, transforms and visibility of every node record, hidden parents
// keeping their children.
TEST_F(ColladaSceneConstructionTest, TheBuiltTreeMatchesTheDumpedTree)
{
    bdae::Node arm = node("arm", {}, {node("hand")});
    arm.position = {0.5f, -1, 2};
    // A unit quaternion, as 0.6 squared plus 0.8 squared is 1, so normalizing it would not change
    // the values.
    arm.rotation = {0, 0.6f, 0, 0.8f};
    arm.scale = {1, 3, 1};
    arm.visible = false;
    bdae::Node body = node("body", {}, {arm, node("leg")});
    body.position = {-4, 0, 1};
    const bdae::Scene scene = sceneOf({body, node("tail")});
    // Built here and not through write(), because the same bytes must go to the dump as well as to
    // the file.
    const std::vector<u8> bytes = bdae::writePackage(bdae::buildResource(scene));
    folder.write("dumped.bdae", std::string(bytes.begin(), bytes.end()));
    // The dump is read back from its text, so the comparison also covers what the text form keeps.
    const bdae::Scene dumped = bdae::sceneFromText(bdae::dumpFile(bytes, true));
    ASSERT_EQ(dumped.nodeLibraries.size(), 1u);

    const boost::intrusive_ptr<CRootSceneNode> root = CColladaDatabase::constructScene("dumped.bdae", driver.get());
    ASSERT_TRUE(root);
    // Walks the dumped records and the built nodes side by side.
    std::vector<std::pair<const bdae::Node*, scene::ISceneNode*>> pending;
    {
        scene::SSceneGraphReadLock lock;
        std::vector<scene::ISceneNode*> built;
        for (scene::ISceneNode& child : root->getChildren()) {
            built.push_back(&child);
        }
        // An assertion and not a mere expectation, since the loop uses one index for both lists.
        ASSERT_EQ(built.size(), dumped.nodeLibraries[0].nodes.size());
        for (size_t i = 0; i < built.size(); ++i) {
            pending.emplace_back(&dumped.nodeLibraries[0].nodes[i], built[i]);
        }
    }
    size_t compared = 0;
    // The last pair is taken first, so the order differs from the file's. That does no harm,
    // because record and node travel together.
    while (!pending.empty()) {
        const auto [record, built] = pending.back();
        pending.pop_back();
        SCOPED_TRACE(record->id);
        ++compared;
        EXPECT_EQ(built->getName(), record->name);
        EXPECT_EQ(built->getPosition(), core::vector3df(record->position[0], record->position[1], record->position[2]));
        EXPECT_EQ(built->getScale(), core::vector3df(record->scale[0], record->scale[1], record->scale[2]));
        const core::quaternion rotation = built->getRotation();
        // The components are compared with a few units of tolerance in the last place, while
        // position and scale must be equal exactly.
        EXPECT_FLOAT_EQ(rotation.X, record->rotation[0]);
        EXPECT_FLOAT_EQ(rotation.Y, record->rotation[1]);
        EXPECT_FLOAT_EQ(rotation.Z, record->rotation[2]);
        EXPECT_FLOAT_EQ(rotation.W, record->rotation[3]);
        EXPECT_EQ(built->isVisible(), record->visible);
        scene::SSceneGraphReadLock lock;
        std::vector<scene::ISceneNode*> children;
        for (scene::ISceneNode& child : built->getChildren()) {
            children.push_back(&child);
        }
        // Also catches nodes missing under the hidden "arm": its child "hand" must be there in
        // both.
        ASSERT_EQ(children.size(), record->children.size());
        for (size_t i = 0; i < children.size(); ++i) {
            pending.emplace_back(&record->children[i], children[i]);
        }
    }
    // "body", "arm", "hand", "leg" and "tail". The count makes sure that the walk really went
    // through the whole tree.
    EXPECT_EQ(compared, 5u);
}

TEST_F(ColladaSceneConstructionTest, ParticleSystemsTakeAMaterialPerBindingAndTheStreamsOfTheirParameters)
{
    bdae::Instance sparks = instance(9, "#sparks", 4);
    // Indices into the file's materials: "smoke" twice, "fire" once, and 9, which is past the two
    // that exist.
    sparks.materials = {0, 0, 1, 9};
    // A single number, which the factory notes as "node streams 7". The second instance has no
    // parameters and is noted as "-".
    sparks.parameters = {7};
    bdae::Scene scene = sceneOf({node("emitter", {sparks}), node("plain", {instance(9, "#sparks")})});
    scene.effects = {{"fx"}};
    scene.materials = {{"smoke", -1, "", "#fx"}, {"fire", -1, "", "#fx"}};
    scene.particleSystems = {particleSystem("sparks")};
    write("sparks.bdae", scene);

    const boost::intrusive_ptr<CRootSceneNode> root =
        CColladaDatabase::constructScene("sparks.bdae", driver.get(), 0u, &factory);
    ASSERT_TRUE(root);
    std::vector<boost::intrusive_ptr<scene::ISceneNode>> nodes;
    root->getSceneNodesFromType(collada::ESNT_COLLADA_PARTICLE_SYSTEM, nodes);
    ASSERT_EQ(nodes.size(), 2u);
    auto* system = static_cast<collada::CParticleSystemSceneNode*>(nodes[0].get());
    EXPECT_EQ(system->getRenderingLayer(), 4);
    ASSERT_NE(system->getMaterial(0), nullptr);
    // Each valid binding replaces the one before, so the last of them, index 1, is what remains.
    // The index 9 after it changes nothing.
    EXPECT_STREQ(system->getMaterial(0)->getName(), "fire");
    EXPECT_EQ(system->getStreamDescriptor(), (SStreamDescriptor{3, 1, true}));
    EXPECT_FALSE(system->isSharing());
    auto* plain = static_cast<collada::CParticleSystemSceneNode*>(nodes[1].get());
    // Without bindings the node has no material, but it still asks the factory for its streams.
    EXPECT_EQ(plain->getMaterial(0), nullptr);
    EXPECT_EQ(plain->getStreamDescriptor(), (SStreamDescriptor{3, 1, true}));

    // Every binding asked for a material of its own; the index outside the
    // materials made none.
    EXPECT_EQ(std::count(factory.calls.begin(), factory.calls.end(), "material smoke"), 2);
    EXPECT_EQ(std::count(factory.calls.begin(), factory.calls.end(), "material fire"), 1);
    EXPECT_TRUE(logged("index 9"));
    // The factory's streams were asked with each instance's parameter data.
    EXPECT_EQ(std::count(factory.calls.begin(), factory.calls.end(), "node streams 7"), 1);
    EXPECT_EQ(std::count(factory.calls.begin(), factory.calls.end(), "node streams -"), 1);
    // The cache holds each material once, and lets go of the one the scene
    // no longer uses.
    ASSERT_EQ(root->getMaterialCount(), 1u);
    // "smoke" was made for the first two bindings and then replaced, so nothing but the cache held
    // it and it left.
    EXPECT_EQ(root->getMaterial(0), system->getMaterial(0));
}

TEST_F(ColladaSceneConstructionTest, TheFirstParticleSystemOfANodeInstanceJoinsTheIncludingRoot)
{
    // Two systems in one node and none in the other, to see how many of them reach the root that
    // includes the file.
    bdae::Scene effects = sceneOf({node("burst", {instance(9, "#a"), instance(9, "#b")}), node("quiet")});
    effects.particleSystems = {particleSystem("a"), particleSystem("b")};
    write("effects.bdae", effects);
    bdae::Instance burst = instance(10, "#burst");
    burst.file = "effects.bdae";
    bdae::Instance quiet = instance(10, "#quiet");
    quiet.file = "effects.bdae";
    write("main.bdae", sceneOf({node("holder", {burst}), node("still", {quiet})}));

    const boost::intrusive_ptr<CRootSceneNode> root =
        CColladaDatabase::constructScene("main.bdae", driver.get(), 0u, &factory);
    ASSERT_TRUE(root);
    // Just "a": the second system of the same instance is not registered, and the instance without
    // any adds no empty entry.
    ASSERT_EQ(root->getParticleSystems().size(), 1u);
    EXPECT_STREQ(root->getParticleSystems()[0]->getUID(), "a");
}

TEST_F(ColladaSceneConstructionTest, ControllerNodesMakeTheirMaterialsAndForceFieldsRefreshOnceAttached)
{
    bdae::Instance flare = instance(11, "#flare");
    // Index 1 is "glow". The material before it is not used by anything.
    flare.materials = {1};
    bdae::Scene scene = sceneOf({node("lamp", {flare, instance(12, "#pull"), instance(12, "#push")})});
    scene.effects = {{"fx"}};
    scene.materials = {{"smoke", -1, "", "#fx"}, {"glow", -1, "", "#fx"}};
    scene.controllerSceneNodes = {"flare"};
    // Kind 0 is made through the test's factory and kind 1 is not, which is why one force is
    // recorded below although two are in the tree.
    scene.blendedNodes = {{.id = "pull", .kind = 0}, {.id = "push", .kind = 1}};
    write("lamp.bdae", scene);

    const boost::intrusive_ptr<CRootSceneNode> root =
        CColladaDatabase::constructScene("lamp.bdae", driver.get(), 0u, &factory);
    ASSERT_TRUE(root);
    std::vector<boost::intrusive_ptr<scene::ISceneNode>> nodes;
    root->getSceneNodesFromType(collada::ESNT_COLLADA_ROTATING_BILLBOARD, nodes);
    ASSERT_EQ(nodes.size(), 1u);
    ASSERT_NE(nodes[0]->getMaterial(0), nullptr);
    EXPECT_STREQ(nodes[0]->getMaterial(0)->getName(), "glow");
    // Materials are made when something binds them, not for every record in the file.
    EXPECT_EQ(std::count(factory.calls.begin(), factory.calls.end(), "material smoke"), 0);

    // The gravity field is the factory's own: refreshed once, in the tree,
    // with the flag it keeps.
    ASSERT_EQ(factory.forces.size(), 1u);
    // One entry means one refresh, and "attached" means that it came after the node was hung under
    // its parent. A refresh made earlier would lack that word.
    EXPECT_EQ(factory.forces[0]->refreshes, (std::vector<std::string>{"flag attached"}));
    nodes.clear();
    root->getSceneNodesFromType(collada::ESNT_COLLADA_FORCE, nodes);
    EXPECT_EQ(nodes.size(), 2u);
}

TEST_F(ColladaSceneConstructionTest, AMorphControllerInstancePreparesItsIndicesWithTheMorphLayout)
{
    bdae::Instance blink = instance(2, "#blink", 6);
    // Hidden and on layer 6, two values unlike the defaults, so that the mesh node must have taken
    // them from the instance.
    blink.visible = false;
    bdae::Scene scene = sceneOf({node("face", {blink})});
    scene.morphControllers = {{.id = "blink", .weights = {0.25f, 0.75f}}};
    write("morph.bdae", scene);

    const boost::intrusive_ptr<CRootSceneNode> root =
        CColladaDatabase::constructScene("morph.bdae", driver.get(), CColladaDatabase::SCENE_DEFAULT_FLAGS, &factory);
    ASSERT_TRUE(root);
    ASSERT_EQ(factory.meshes.size(), 1u);
    // The mesh that was handed to createMeshSceneNode(). The cast shows that a morphing mesh was
    // put around the factory's empty one.
    const auto* morph = dynamic_cast<const collada::CMorphingMesh*>(factory.meshes[0].get());
    ASSERT_NE(morph, nullptr);
    // The second weight of the file, so the weights keep their order.
    EXPECT_EQ(morph->getWeight(1), 0.75f);
    // The factory's vertex streams and sharing answer; {4, 2, false} for the
    // indices whatever the factory says.
    EXPECT_EQ(morph->getStreamDescriptor(0), (SStreamDescriptor{6, 3, true}));
    EXPECT_EQ(morph->getStreamDescriptor(1), (SStreamDescriptor{4, 2, false}));
    EXPECT_FALSE(morph->isSharingProcessBuffer());
    // A copy of the mesh must bring the index layout along and not fall back to another one.
    const boost::intrusive_ptr<scene::IMesh> copy = morph->clone();
    EXPECT_EQ(static_cast<const collada::CMorphingMesh*>(copy.get())->getStreamDescriptor(1),
              (SStreamDescriptor{4, 2, false}));
    // The mesh node takes the instance's visibility and layer and culls by
    // its box in the frustum.
    const boost::intrusive_ptr<scene::ISceneNode> face = root->getSceneNodeFromUID("face");
    ASSERT_TRUE(face);
    scene::SSceneGraphReadLock lock;
    ASSERT_TRUE(face->hasChildren());
    const scene::ISceneNode* shown = face->getFirstChild();
    EXPECT_FALSE(shown->isVisible());
    EXPECT_EQ(shown->getRenderingLayer(), 6);
    EXPECT_EQ(shown->getAutomaticCulling(0), 2);
}

// With flag 0x80 and no array of the caller's, the textures are held in a
// block of the building thread's scratch heap, given back once the scene is
// built.
TEST_F(ColladaSceneConstructionTest, ImagesMadeFirstAreHeldInTheThreadsScratchHeap)
{
    bdae::Scene still = sceneOf({node("n")});
    still.images = {{"image-a", "a", "a.png"}, {"image-b", "b", "b.png"}};
    write("still.bdae", still);
    // An earlier test on this thread may have left its state running. The test starts one just
    // when there is none, and ends just what it started.
    const bool hadState = core::getThreadProcessBufferHeap() != nullptr;
    if (!hadState) {
        core::startEngineThreadState();
    }
    // The scratch heap has to exist before the scene is built, or there would be no block to
    // measure.
    ASSERT_TRUE(core::initProcessBufferHeap());
    const core::CProcessBufferHeap* heap = core::getThreadProcessBufferHeap();
    ASSERT_NE(heap, nullptr);
    // The heap may already hold something, so the checks below compare with this number and not
    // with zero.
    const size_t before = heap->getUsedSize();

    const boost::intrusive_ptr<CRootSceneNode> root =
        CColladaDatabase::constructScene("still.bdae", driver.get(), CColladaDatabase::SCENE_IMAGES_FIRST, &factory);
    EXPECT_TRUE(root);
    ASSERT_EQ(factory.scratchInUse.size(), 2u);
    // By the time the first texture is asked for, the block for both pointers has been taken, so
    // its size comes from the number of images and not from the textures made so far.
    EXPECT_GE(factory.scratchInUse[0], before + 2 * sizeof(boost::intrusive_ptr<video::ITexture>));
    // The second texture takes no further space, which shows that there is one block for all of
    // them.
    EXPECT_EQ(factory.scratchInUse[1], factory.scratchInUse[0]);
    // The scene is still alive here: the block goes back when building ends, not when the scene
    // goes.
    EXPECT_EQ(heap->getUsedSize(), before);
    ASSERT_GE(factory.calls.size(), 3u);
    EXPECT_EQ(factory.calls[2], "root");

    // Undone in reverse order, the heap before the thread state it was set up under.
    core::freeProcessBufferHeap();
    if (!hadState) {
        core::exitEngineThreadState();
    }
}

}  // namespace
