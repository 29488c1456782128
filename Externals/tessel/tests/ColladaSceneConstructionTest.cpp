// Scenes built from ".bdae" files: the node tree and every instance kind,
// the static forms and flags, node instances, segment variants, level-of-
// detail instances and external files.
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "RecordingLogger.h"
#include "TestColladaAnimator.h"
#include "bdae/Scene.h"
#include "bdae/Writer.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaFactory.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/CColladaSegmentedMeshSceneNode.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/ISegmentedControllerData.h"
#include "tessel/collada/animation/CForwardingTimeline.h"
#include "tessel/collada/animation/CTimeline.h"
#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/CLODSceneNode.h"
#include "tessel/scene/CMesh.h"
#include "tessel/scene/ISceneNodeAnimator.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/ITexture.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace {

using namespace tessel;
using tessel::collada::CColladaDatabase;
using tessel::collada::CColladaFactory;
using tessel::collada::CRootSceneNode;

// A shared segmented object with a fixed segment count; its variants
// remember the mask they were made for.
class CTestSegments : public collada::ISegmentedControllerData {
public:
    explicit CTestSegments(s32 count, u32 mask = 0xFFFFFFFFu) : m_Count(count), m_Mask(mask) {}
    s32 selectLevel(scene::ICameraSceneNode* /*camera*/, const core::aabbox3df& /*bounds*/, s32 /*current*/,
                    f32 /*fixed*/) override
    {
        return 0;
    }
    s32 getLevelCount() const override { return m_Count; }
    boost::intrusive_ptr<collada::ISegmentedControllerData> makeVariant(u32 mask, s32 /*parameter*/) override
    {
        ++variantsMade;
        return new CTestSegments(m_Count, mask);
    }
    u32 getMask() const { return m_Mask; }
    static inline int variantsMade = 0;

private:
    s32 m_Count;
    u32 m_Mask;
};

// An animator with a timeline of its own.
class CTestAnimator : public tesseltest::CTestColladaAnimator {
public:
    CTestAnimator() { setTimelineController(new collada::CTimeline()); }
};

// Notes the questions the database asks and answers some of them.
class CSceneRecordingFactory : public CColladaFactory {
public:
    bool attachesInstancesToRoot(const CColladaDatabase& db, const u8* node) override
    {
        calls.push_back(std::string("merge? ") + db.getId(node));
        return merge;
    }
    boost::intrusive_ptr<video::ITexture> createTexture(const CColladaDatabase& db, video::IVideoDriver* driver,
                                                        const u8* image) override
    {
        calls.push_back(std::string("texture ") + db.getId(image));
        return CColladaFactory::createTexture(db, driver, image);
    }
    boost::intrusive_ptr<CRootSceneNode> createRootSceneNode(const CColladaDatabase& db) override
    {
        calls.push_back("root");
        return CColladaFactory::createRootSceneNode(db);
    }
    boost::intrusive_ptr<scene::IMesh> createMesh(const CColladaDatabase& db, video::IVideoDriver* /*driver*/,
                                                  const u8* geometry) override
    {
        calls.push_back(std::string("mesh ") + db.getId(geometry));
        return new scene::CMesh();
    }
    boost::intrusive_ptr<IReferenceCounted> createControllerData(const CColladaDatabase& db, const u8* controller,
                                                                 CRootSceneNode* /*root*/) override
    {
        calls.push_back(std::string("controller data ") + db.getString(controller + 4));
        return new CTestSegments(segments);
    }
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
    boost::intrusive_ptr<collada::IColladaSceneNodeAnimator> createDatabaseAnimator(const CColladaDatabase& db) override
    {
        calls.push_back(std::string("animator ") + db.getFileName());
        return new CTestAnimator();
    }

    bool merge = false;
    s32 segments = 3;
    SSegmentSelection selection{0xFFFFFFFFu, 0};
    std::vector<std::string> calls;
};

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
    const u32 type = n.getType();
    out << std::string(static_cast<size_t>(depth) * 2, ' ') << std::string(reinterpret_cast<const char*>(&type), 4)
        << ' ' << n.getName() << (n.isVisible() ? "" : " hidden") << " layer " << n.getRenderingLayer() << " culling "
        << n.getAutomaticCulling(0) << '\n';
    scene::SSceneGraphReadLock lock;
    for (scene::ISceneNode& child : n.getChildren()) {
        describe(child, depth + 1, out);
    }
}

std::string describe(scene::ISceneNode* n)
{
    std::ostringstream out;
    if (n != nullptr) {
        describe(*n, 0, out);
    }
    return out.str();
}

class ColladaSceneConstructionTest : public ::testing::Test {
protected:
    ColladaSceneConstructionTest()
        : fileSystem(new io::CFileSystem(&folder.fs())),
          manager(new collada::CColladaResFileManager(fileSystem.get())),
          driver(video::createNullDriver(nullptr))
    {
    }
    void write(const std::string& name, const bdae::Scene& scene)
    {
        const std::vector<u8> bytes = bdae::writePackage(bdae::buildResource(scene));
        folder.write(name, std::string(bytes.begin(), bytes.end()));
    }
    bool logged(const std::string& text) const
    {
        for (const tesseltest::RecordingLogger::Message& m : logger.messages) {
            if (m.text.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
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
    CSceneRecordingFactory factory;
};

TEST_F(ColladaSceneConstructionTest, TheTreeFollowsTheFileAndBothStaticFormsAgree)
{
    bdae::Node top = node("top",
                          {instance(4, "#sun", 3), instance(1, "#cam"), instance(5, "#sun"), instance(6, "#sun"),
                           instance(7, "#sun"), instance(8, "#sun"), instance(13, "#segmented", 5)},
                          {node("hidden", {}, {node("leaf")})});
    top.position = {1, 2, 3};
    top.rotation = {0, 0, 0.70710678f, 0.70710678f};
    top.scale = {2, 2, 2};
    top.children[0].visible = false;
    bdae::Scene scene = sceneOf({top, node("second")});
    scene.lights = {{"sun"}};
    scene.cameras = {{"cam", 45, 1, 1000, ""}};
    // A scene instance of another type adds nothing.
    scene.scenes.push_back({7, "#lib"});
    write("tree.bdae", scene);

    const boost::intrusive_ptr<CRootSceneNode> root = CColladaDatabase::constructScene("tree.bdae", driver.get());
    ASSERT_TRUE(root);
    boost::intrusive_ptr<CRootSceneNode> forwarded;
    CColladaDatabase::constructScene(forwarded, "tree.bdae", driver.get());
    ASSERT_TRUE(forwarded);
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
    const boost::intrusive_ptr<scene::ISceneNode> built = root->getSceneNodeFromUID("top");
    ASSERT_TRUE(built);
    EXPECT_EQ(built->getPosition(), core::vector3df(1, 2, 3));
    EXPECT_EQ(built->getScale(), core::vector3df(2, 2, 2));
    EXPECT_NEAR(built->getRotation().Z, 0.70710678f, 1e-6f);
    EXPECT_FALSE(root->getSceneNodeFromUID("leaf")->isTrulyVisible());
    EXPECT_TRUE(root->isConstructed());

    // A missing file gives nothing; a node found by id gets a root of its own.
    EXPECT_FALSE(CColladaDatabase::constructScene("missing.bdae", driver.get()));
    const boost::intrusive_ptr<CRootSceneNode> alone =
        CColladaDatabase::constructNode("tree.bdae", driver.get(), "hidden");
    EXPECT_EQ(describe(alone.get()),
              "daer  layer 0 culling 0\n"
              "  daen hidden-name hidden layer 0 culling 0\n"
              "    daen leaf-name layer 0 culling 0\n");
    EXPECT_FALSE(CColladaDatabase::constructNode("tree.bdae", driver.get(), "nowhere"));
}

TEST_F(ColladaSceneConstructionTest, ANamedMeshNodeIndexOutsideItsArrayMakesNothing)
{
    bdae::Instance named = instance(16, "");
    named.index = 5;
    write("named.bdae", sceneOf({node("holder", {named})}));
    const boost::intrusive_ptr<CRootSceneNode> root = CColladaDatabase::constructScene("named.bdae", driver.get());
    ASSERT_TRUE(root);
    EXPECT_EQ(describe(root.get()),
              "daer Library layer 0 culling 0\n"
              "  daen holder-name layer 0 culling 0\n");
    EXPECT_TRUE(logged("named mesh node index 5 out of range"));
}

TEST_F(ColladaSceneConstructionTest, AMergingFactoryTurnsAOneInstanceNodeIntoItsObject)
{
    bdae::Node one = node("one", {instance(4, "#sun")}, {node("child")});
    one.position = {4, 5, 6};
    write("merge.bdae", [&] {
        bdae::Scene s = sceneOf({one, node("two", {instance(4, "#sun"), instance(4, "#sun")})});
        s.lights = {{"sun"}};
        return s;
    }());
    factory.merge = true;
    const boost::intrusive_ptr<CRootSceneNode> root =
        CColladaDatabase::constructScene("merge.bdae", driver.get(), 0u, &factory);
    ASSERT_TRUE(root);
    EXPECT_EQ(describe(root.get()),
              "daer Library layer 0 culling 0\n"
              "  lght one-name layer 0 culling 1\n"
              "    daen child-name layer 0 culling 0\n"
              "  daen two-name layer 0 culling 0\n"
              "    lght  layer 0 culling 1\n"
              "    lght  layer 0 culling 1\n");
    ASSERT_EQ(root->getNamedInstances().size(), 1u);
    EXPECT_STREQ(root->getNamedInstances()[0].name.c_str(), "one");
    EXPECT_EQ(root->getNamedInstances()[0].node->getPosition(), core::vector3df(4, 5, 6));
    // The node with two instances was never asked.
    EXPECT_EQ(std::count(factory.calls.begin(), factory.calls.end(), "merge? two"), 0);
    EXPECT_EQ(std::count(factory.calls.begin(), factory.calls.end(), "merge? one"), 1);
}

TEST_F(ColladaSceneConstructionTest, FlagsMakeImagesFirstAndAttachAnAnimatorOnlyWithAnimation)
{
    bdae::Scene still = sceneOf({node("n")});
    still.images = {{"image-a", "a", "a.png"}, {"image-b", "b", "b.png"}};
    write("still.bdae", still);
    bdae::Scene moving = sceneOf({node("n")});
    moving.animation.channels = {"n"};
    write("moving.bdae", moving);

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
    factory.calls.clear();
    boost::intrusive_ptr<video::ITexture> images[2];
    CColladaDatabase::constructScene("still.bdae", driver.get(), 0x80, &factory, images);
    ASSERT_GE(factory.calls.size(), 3u);
    EXPECT_EQ(factory.calls[0], "texture image-a");
    EXPECT_EQ(factory.calls[1], "texture image-b");
    EXPECT_EQ(factory.calls[2], "root");
}

TEST_F(ColladaSceneConstructionTest, NodeInstancesBringTheirFilesAnimatorAndNeverRecurse)
{
    bdae::Scene part = sceneOf({node("wheel")});
    part.animation.channels = {"wheel"};
    write("part.bdae", part);
    bdae::Instance other = instance(10, "#wheel");
    other.file = "part.bdae";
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
    EXPECT_EQ(fromPart->getType(), collada::ESNT_COLLADA_ROOT);
    EXPECT_EQ(fromPart->getAnimators().size(), 1u);
    const boost::intrusive_ptr<scene::ISceneNode> b = root->getSceneNodeFromUID("b");
    ASSERT_TRUE(b && b->hasChildren());
    EXPECT_EQ(b->getFirstChild()->getType(), collada::ESNT_COLLADA_ROOT);
    EXPECT_TRUE(b->getFirstChild()->getAnimators().empty());
    // A node that instances itself, directly or from below, ends with a report.
    EXPECT_TRUE(logged("node loop instances itself"));
}

TEST_F(ColladaSceneConstructionTest, SegmentVariantsAreSharedAndListsCountSelectedSegments)
{
    bdae::Instance segmented = instance(14, "#wheel");
    for (const char* g : {"#g0", "#g1", "#g2"}) {
        segmented.segments.push_back(instance(3, g));
    }
    bdae::Scene scene = sceneOf({node("left", {segmented}), node("right", {segmented})});
    scene.controllers = {{"wheel", 0, {1.f}, {1.f}}};
    scene.geometries = {{"g0", {}}, {"g1", {}}, {"g2", {}}};
    write("segments.bdae", scene);

    factory.selection = {5, 0};
    CTestSegments::variantsMade = 0;
    const boost::intrusive_ptr<CRootSceneNode> root =
        CColladaDatabase::constructScene("segments.bdae", driver.get(), 0u, &factory);
    ASSERT_TRUE(root);
    EXPECT_EQ(CTestSegments::variantsMade, 1);
    IReferenceCounted* variant = root->findControllerData(core::SSharedString("wheel_5_0"));
    ASSERT_NE(variant, nullptr);
    EXPECT_EQ(dynamic_cast<CTestSegments*>(variant)->getName(), "wheel_5_0");
    std::vector<boost::intrusive_ptr<scene::ISceneNode>> nodes;
    root->getSceneNodesFromType(collada::ESNT_COLLADA_SEGMENTED_MESH, nodes);
    ASSERT_EQ(nodes.size(), 2u);
    auto* first = static_cast<collada::CColladaSegmentedMeshSceneNode*>(nodes[0].get());
    EXPECT_EQ(first->getSegmentCount(), 2u);
    EXPECT_EQ(first->getSegmentMeshes(0).size(), 1u);
    EXPECT_EQ(first->getSegmentMeshes(1).size(), 1u);
    EXPECT_EQ(std::count(factory.calls.begin(), factory.calls.end(), "mesh g1"), 0);

    // Every segment selected: the shared object itself; counts a mask cannot
    // hold are refused.
    const CColladaDatabase db("segments.bdae", &factory);
    IReferenceCounted* shared = root->findControllerData(core::SSharedString("wheel"));
    EXPECT_EQ(db.constructSegmentVariant(7, 0, "wheel", root.get()).get(), shared);
    EXPECT_EQ(db.constructSegmentVariant(0xFFFFFFFFu, 3, "wheel", root.get()).get(), shared);
    root->addControllerData(core::SSharedString("huge"), new CTestSegments(32));
    EXPECT_FALSE(db.constructSegmentVariant(1, 0, "huge", root.get()));
    EXPECT_TRUE(logged("has 32 segments"));
}

TEST_F(ColladaSceneConstructionTest, ALevelOfDetailMaskOfTwoSegmentsMakesAChainOfTwoLevels)
{
    // Three levels: the top level's node, a finer level with a further node
    // and the finest level's node.
    bdae::Instance finest = instance(15, "#lod");
    finest.levelNode = {node("fine")};
    bdae::Instance middle = instance(15, "#lod");
    middle.levelNode = {node("middle")};
    middle.levelNodes = {node("middle-extra")};
    middle.levels = {finest};
    bdae::Instance top = instance(15, "#lod");
    top.levelNode = {node("coarse")};
    top.levelNodes = {node("coarse-extra")};
    top.levels = {middle};
    bdae::Scene scene = sceneOf({node("full", {top}), node("some", {top})});
    scene.controllers = {{"lod", 0, {1.f, 2.f}, {0.f, 0.f}}};
    write("lod.bdae", scene);

    const u32 used = scene::SLODTreeNodePool::getUsedCount();
    {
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
        EXPECT_EQ(lod->getLevelTree().Children[0]->Parent, &lod->getLevelTree());
        EXPECT_EQ(scene::SLODTreeNodePool::getUsedCount(), used + 4);

        factory.selection = {5, 0};
        const boost::intrusive_ptr<CRootSceneNode> some =
            CColladaDatabase::constructScene("lod.bdae", driver.get(), 0u, &factory);
        ASSERT_TRUE(some);
        lods.clear();
        some->getSceneNodesFromType(scene::ESNT_LOD, lods);
        ASSERT_EQ(lods.size(), 2u);
        auto* chain = static_cast<scene::CLODSceneNode*>(lods[0].get());
        const scene::SLODTreeNode& first = chain->getLevelTree();
        ASSERT_EQ(first.Children.size(), 1u);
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
        EXPECT_EQ(names, (std::vector<std::string>{"coarse-extra-name", "middle-extra-name", "fine-name"}));
    }
    // Dismantled trees give their nodes back.
    EXPECT_EQ(scene::SLODTreeNodePool::getUsedCount(), used);
}

TEST_F(ColladaSceneConstructionTest, ExternalFilesJoinHiddenWithTheirBoundNodes)
{
    folder.makeDir("models");
    bdae::Scene part = sceneOf({node("part-root", {}, {node("arm"), node("leg")})});
    part.nodeBindings = {{"arm", "hand"}, {"leg", "nowhere"}};
    write("models/part.bdae", part);
    bdae::Scene main = sceneOf({node("body", {}, {node("hand")})});
    main.externalFiles = {"part.bdae"};
    write("models/main.bdae", main);
    bdae::Scene broken = sceneOf({node("body")});
    broken.externalFiles = {"missing.bdae", "part.bdae"};
    write("models/broken.bdae", broken);
    bdae::Scene ping = sceneOf({node("ping")});
    ping.externalFiles = {"pong.bdae"};
    write("models/ping.bdae", ping);
    bdae::Scene pong = sceneOf({node("pong")});
    pong.externalFiles = {"ping.bdae"};
    write("models/pong.bdae", pong);

    const boost::intrusive_ptr<CRootSceneNode> root =
        CColladaDatabase::constructScene("models/main.bdae", driver.get(), 0u, &factory);
    ASSERT_TRUE(root);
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
    EXPECT_EQ(roots[1]->getFlags() & 0x2000u, 0u);

    const boost::intrusive_ptr<CRootSceneNode> partial =
        CColladaDatabase::constructScene("models/broken.bdae", driver.get(), 0u, &factory);
    ASSERT_TRUE(partial);
    EXPECT_TRUE(logged("External file [missing.bdae] not found"));
    roots.clear();
    partial->getSceneNodesFromType(collada::ESNT_COLLADA_ROOT, roots);
    EXPECT_EQ(roots.size(), 1u);

    const boost::intrusive_ptr<CRootSceneNode> pingRoot =
        CColladaDatabase::constructScene("models/ping.bdae", driver.get(), 0u, &factory);
    ASSERT_TRUE(pingRoot);
    EXPECT_TRUE(logged("External file [ping.bdae] of"));
}

TEST_F(ColladaSceneConstructionTest, ExternalScenesFollowTheIncludingTimelineOnlyWhenBothFlagSetsAskForIt)
{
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
        ASSERT_EQ(roots[1]->getAnimators().size(), 1u);
        auto* theirs = dynamic_cast<collada::IColladaSceneNodeAnimator*>(roots[1]->getAnimators()[0].get());
        ASSERT_NE(theirs, nullptr);
        auto* following = dynamic_cast<collada::CForwardingTimeline*>(theirs->getTimelineController());
        if (flags == 0) {
            EXPECT_EQ(following, nullptr);
            EXPECT_TRUE(root->getAnimators().empty());
            continue;
        }
        ASSERT_NE(following, nullptr);
        auto* own = dynamic_cast<collada::IColladaSceneNodeAnimator*>(root->getAnimators()[0].get());
        EXPECT_EQ(following->getSource().get(), own->getTimelineController());
    }
}

}  // namespace
