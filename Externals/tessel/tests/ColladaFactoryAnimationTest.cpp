// What the factory makes for the animation and particle subsystems (animators,
// morphs, particle-system nodes, force fields) and for billboards,
// controller scene nodes and segmented meshes, and how a scene's root
// finishes its particle systems.
#include <cstring>
#include <iterator>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "RecordingLogger.h"
#include "bdae/ParticleRecords.h"
#include "bdae/Scene.h"
#include "bdae/SceneRecords.h"
#include "bdae/Writer.h"
#include "tessel/collada/CColladaBillboardSceneNode.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaFactory.h"
#include "tessel/collada/CColladaMesh.h"
#include "tessel/collada/CColladaMeshSceneNode.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/CMorphingMesh.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/CRotatingBillboardSceneNode.h"
#include "tessel/collada/CSegmentedMesh.h"
#include "tessel/collada/animation/CPForceSceneNode.h"
#include "tessel/collada/animation/CParticleSystemSceneNode.h"
#include "tessel/collada/animation/CSceneNodeAnimator.h"
#include "tessel/collada/animation/CSceneNodeAnimatorBlender.h"
#include "tessel/collada/animation/CSceneNodeAnimatorGroup.h"
#include "tessel/collada/animation/CSceneNodeAnimatorTrackBlender.h"
#include "tessel/collada/animation/CSceneNodeAnimatorTrackSubset.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/CMesh.h"
#include "tessel/video/CNullDriver.h"
#include "zkf/core/Assert.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace {

using tessel::u32;
using tessel::u8;
using tessel::collada::CAnimationSet;
using tessel::collada::CColladaDatabase;
using tessel::collada::CColladaFactory;
using tessel::collada::CColladaResFileManager;
using tessel::collada::CMorphingMesh;
using tessel::collada::CParticleSystemSceneNode;
using tessel::collada::CRootSceneNode;
using tessel::collada::IColladaSceneNodeAnimator;
namespace lay = tessel::collada::res::layout;

// Notes the operations of these subsystems that a database or a default
// asks for, then answers as the default (or as told).
class CAnimationRecordingFactory : public CColladaFactory {
public:
    boost::intrusive_ptr<IColladaSceneNodeAnimator> createDatabaseAnimator(const CColladaDatabase& db) override
    {
        calls.push_back("createDatabaseAnimator");
        return CColladaFactory::createDatabaseAnimator(db);
    }
    boost::intrusive_ptr<tessel::scene::IMesh> createMorphingMesh(const CColladaDatabase& db,
                                                                  tessel::video::IVideoDriver* driver,
                                                                  const u8* controller, CRootSceneNode* root) override
    {
        calls.push_back(std::string("createMorphingMesh ") + db.getString(controller + 4));
        return CColladaFactory::createMorphingMesh(db, driver, controller, root);
    }
    bool getSegmentedMeshSharingFlag(const CColladaDatabase& /*db*/, const u8* /*instance*/) override
    {
        calls.push_back("getSegmentedMeshSharingFlag");
        return sharing;
    }
    tessel::collada::SStreamDescriptor getSegmentedMeshStreamDescriptor(const CColladaDatabase& /*db*/,
                                                                        const u8* /*instance*/) override
    {
        calls.push_back("getSegmentedMeshStreamDescriptor");
        return streams;
    }
    boost::intrusive_ptr<tessel::scene::IMesh> createMesh(const CColladaDatabase& db,
                                                          tessel::video::IVideoDriver* driver,
                                                          const u8* geometry) override
    {
        calls.push_back(std::string("createMesh ") + db.getId(geometry));
        return CColladaFactory::createMesh(db, driver, geometry);
    }
    boost::intrusive_ptr<tessel::scene::ISceneNode> createBlendedSceneNode2(const CColladaDatabase& db,
                                                                            const u8* record) override
    {
        calls.push_back(std::string("createBlendedSceneNode2 ") + db.getId(record));
        return CColladaFactory::createBlendedSceneNode2(db, record);
    }

    bool sharing = true;
    tessel::collada::SStreamDescriptor streams{2, 2, false};
    std::vector<std::string> calls;
};

class ColladaFactoryAnimationTest : public ::testing::Test {
protected:
    ColladaFactoryAnimationTest()
        : fileSystem(new tessel::io::CFileSystem(&folder.fs())), manager(new CColladaResFileManager(fileSystem.get()))
    {
    }
    void write(const std::string& name, const bdae::Writer& writer)
    {
        const std::vector<uint8_t> bytes = writer.finish();
        folder.write(name, std::string(bytes.begin(), bytes.end()));
    }
    static bdae::Writer newFile()
    {
        bdae::Writer writer;
        writer.putString(bdae::Writer::Root, "0,0,0,893");
        return writer;
    }
    std::vector<std::string> messages() const
    {
        std::vector<std::string> texts;
        for (const tesseltest::RecordingLogger::Message& m : logger.messages) {
            texts.push_back(m.text);
        }
        return texts;
    }

    zktest::tessel::SharedStringHeapScope heap;
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<tessel::io::CFileSystem> fileSystem;
    boost::intrusive_ptr<CColladaResFileManager> manager;
    tesseltest::RecordingLogger logger;
};

// The animator of each kind, made with the given animation set where it
// plays one; none for kind 7 or a negative kind. A database made without a
// factory asks the default one.
TEST_F(ColladaFactoryAnimationTest, AnimatorsByKind)
{
    write("anim.bdae", newFile());
    CColladaDatabase db("anim.bdae");
    ASSERT_TRUE(db.getResFile());
    boost::intrusive_ptr<CAnimationSet> set(new CAnimationSet);
    set->addAnimationLibrary(db);

    enum EHolds { NO_SET, SET };
    const struct {
        tessel::s32 kind;
        const std::type_info* type;
        EHolds holds;
    } cases[] = {
        {0, &typeid(tessel::collada::CSceneNodeAnimator), SET},
        {1, &typeid(tessel::collada::CSceneNodeAnimatorTrackSubset), SET},
        {2, &typeid(tessel::collada::CSceneNodeAnimatorGroup), NO_SET},
        {3, &typeid(tessel::collada::CSceneNodeAnimatorBlender), SET},
        {4, &typeid(tessel::collada::CSceneNodeAnimatorTrackBlender), NO_SET},
        {5, &typeid(tessel::collada::CSceneNodeAnimatorBlender), SET},
        {6, &typeid(tessel::collada::CSceneNodeAnimatorBlender), SET},
        {7, nullptr, NO_SET},
        {-1, nullptr, NO_SET},
        {0x7fffffff, nullptr, NO_SET},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const boost::intrusive_ptr<IColladaSceneNodeAnimator> animator =
            db.getFactory().createAnimator(db, set.get(), {0, c.kind});
        if (c.type == nullptr) {
            EXPECT_FALSE(animator);
            continue;
        }
        ASSERT_TRUE(animator);
        const IColladaSceneNodeAnimator& made = *animator;
        EXPECT_EQ(typeid(made), *c.type);
        const CAnimationSet* held = nullptr;
        if (auto* plays = dynamic_cast<tessel::collada::CSceneNodeAnimator*>(animator.get())) {
            held = plays->getAnimationSet().get();
        } else if (auto* subset = dynamic_cast<tessel::collada::CSceneNodeAnimatorTrackSubset*>(animator.get())) {
            held = subset->getAnimationSet().get();
        } else if (auto* blender = dynamic_cast<tessel::collada::CSceneNodeAnimatorBlender*>(animator.get())) {
            held = blender->getAnimationSet().get();
        }
        EXPECT_EQ(held, c.holds == SET ? set.get() : nullptr);
    }
}

// A file's own animator plays a new set that holds the file; a file
// without animation channels and without a further animation record gets
// none, and the factory is not asked. The static form loads the file for
// the call and makes nothing for a file that is not there.
TEST_F(ColladaFactoryAnimationTest, DatabaseAnimatorsOnlyForAnimatedFiles)
{
    write("still.bdae", newFile());
    bdae::Writer channels = newFile();
    bdae::putAnimation(channels, {{"door-rotation"}, bdae::BlockStorage::Inline, {{0, 10, {1, 2}}}});
    write("channels.bdae", channels);
    bdae::Writer further = newFile();
    further.putSelfRelative(bdae::Writer::Root + 48, further.allocate(16));
    write("further.bdae", further);

    const struct {
        const char* file;
        bool animated;
    } cases[] = {{"still.bdae", false}, {"channels.bdae", true}, {"further.bdae", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        CAnimationRecordingFactory factory;
        CColladaDatabase db(c.file, &factory);
        ASSERT_TRUE(db.getResFile());
        const boost::intrusive_ptr<IColladaSceneNodeAnimator> animator = db.constructAnimator();
        EXPECT_EQ(factory.calls,
                  c.animated ? std::vector<std::string>{"createDatabaseAnimator"} : std::vector<std::string>{});
        if (!c.animated) {
            EXPECT_FALSE(animator);
            continue;
        }
        auto* plays = dynamic_cast<tessel::collada::CSceneNodeAnimator*>(animator.get());
        ASSERT_NE(plays, nullptr);
        ASSERT_EQ(plays->getAnimationSet()->getDatabaseCount(), 1u);
        EXPECT_EQ(plays->getAnimationSet()->getDatabase(0)->getResFile(), db.getResFile());
        EXPECT_EQ(plays->getAnimationSet()->getDatabase(1), nullptr);
    }

    CAnimationRecordingFactory factory;
    const boost::intrusive_ptr<IColladaSceneNodeAnimator> loaded =
        CColladaDatabase::constructAnimator("channels.bdae", &factory);
    EXPECT_TRUE(dynamic_cast<tessel::collada::CSceneNodeAnimator*>(loaded.get()));
    EXPECT_EQ(factory.calls, std::vector<std::string>{"createDatabaseAnimator"});
    // The animator's set keeps the file loaded after the call's database.
    EXPECT_TRUE(manager->load("channels.bdae", CColladaResFileManager::LOAD_CACHED_ONLY));
    EXPECT_FALSE(CColladaDatabase::constructAnimator("absent.bdae", &factory));
    EXPECT_FALSE(CColladaDatabase::constructAnimator("still.bdae", nullptr));
}

// A morph controller becomes the factory's morphing mesh with the weights
// its data stores, whether the data was read with the file or is read when
// the mesh is made, and the scene's root lists it under the controller's id.
// Without a root nothing is made. Data whose weight array leaves the data is
// reported and gives no weights.
TEST_F(ColladaFactoryAnimationTest, MorphsCarryTheirWeightsAndAreListedWithTheRoot)
{
    bdae::Writer writer = newFile();
    const uint32_t records = writer.allocateArray(bdae::Writer::Root + lay::RootControllers, 5, lay::ControllerSize);
    bdae::putMorphController(writer, records, {"face", {0.25f, 0.5f, 1.0f}, false});
    bdae::putMorphController(writer, records + 12, {"packed", {0.75f}, true});
    bdae::putMorphController(writer, records + 24, {"empty", {}, false});
    // A weight count far beyond the data: the data is one weight long.
    std::vector<uint8_t> hostile(36, 0);
    const uint32_t count = 0x40000000u;
    const uint32_t offset = 4;
    std::memcpy(hostile.data() + 24, &count, 4);
    std::memcpy(hostile.data() + 28, &offset, 4);
    writer.putU32(records + 36, 1);
    writer.putString(records + 40, "hostile");
    const uint32_t block = writer.allocate(24);
    writer.putSelfRelative(records + 44, block);
    writer.putTailBlock(block, hostile, {}, false);
    // A morph without data.
    writer.putU32(records + 48, 1);
    writer.putString(records + 52, "nodata");
    write("morphs.bdae", writer);
    const std::string path = folder / "morphs.bdae";

    for (const u32 flags : {0u, static_cast<u32>(CColladaResFileManager::LOAD_MORPH_BLOCKS)}) {
        SCOPED_TRACE(flags);
        manager->unload("morphs.bdae", true);
        CAnimationRecordingFactory factory;
        CColladaDatabase db("morphs.bdae", flags, &factory);
        ASSERT_TRUE(db.getResFile());
        boost::intrusive_ptr<CRootSceneNode> root(new CRootSceneNode(db));

        const struct {
            const char* id;
            std::vector<float> weights;
            std::vector<std::string> messages;
        } cases[] = {
            {"face", {0.25f, 0.5f, 1.0f}, {}},
            {"packed", {0.75f}, {}},
            {"empty", {}, {}},
            {"hostile", {}, {"database " + path + ": morph hostile: its data holds no valid weights"}},
            {"nodata", {}, {"database " + path + ": morph nodata: its data holds no valid weights"}},
        };
        std::vector<boost::intrusive_ptr<tessel::IReferenceCounted>> kept;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.id);
            factory.calls.clear();
            logger.messages.clear();
            const boost::intrusive_ptr<tessel::IReferenceCounted> made =
                db.constructController(nullptr, c.id, root.get());
            EXPECT_EQ(factory.calls, std::vector<std::string>{std::string("createMorphingMesh ") + c.id});
            EXPECT_EQ(messages(), c.messages);
            auto* morph = dynamic_cast<CMorphingMesh*>(made.get());
            ASSERT_NE(morph, nullptr);
            EXPECT_EQ(morph->getObjectId(), c.id);
            EXPECT_EQ(morph->getController(), db.getController(c.id));
            EXPECT_EQ(morph->getRoot(), root.get());
            EXPECT_EQ(root->findMorphByName(c.id), morph);
            ASSERT_EQ(morph->getWeightCount(), static_cast<tessel::s32>(c.weights.size()));
            for (size_t i = 0; i < c.weights.size(); ++i) {
                EXPECT_EQ(morph->getWeight(static_cast<tessel::s32>(i)), c.weights[i]);
            }
            kept.push_back(made);
        }

        // The weight a track writes marks the blend out of date, in a copy
        // too; the copy is listed by no root.
        auto* face = dynamic_cast<CMorphingMesh*>(kept[0].get());
        face->setWeight(1, 0.125f);
        EXPECT_TRUE(face->isBlendOutOfDate());
        const boost::intrusive_ptr<tessel::scene::IMesh> copy = face->clone();
        auto* copied = dynamic_cast<CMorphingMesh*>(copy.get());
        ASSERT_NE(copied, nullptr);
        EXPECT_EQ(copied->getWeight(1), 0.125f);
        EXPECT_EQ(copied->getRoot(), nullptr);

        // A morph that goes leaves the root's list.
        kept[1] = nullptr;
        EXPECT_EQ(root->findMorphByName("packed"), nullptr);
        EXPECT_EQ(root->findMorphByName("face"), face);

        factory.calls.clear();
        logger.messages.clear();
        EXPECT_FALSE(db.constructController(nullptr, "face", nullptr));
        EXPECT_TRUE(factory.calls.empty());
        EXPECT_EQ(messages(),
                  std::vector<std::string>{"database " + path + ": morph face: no scene root to list it with"});

        // A root that goes first is forgotten by the morphs it listed.
        root = nullptr;
        EXPECT_EQ(face->getRoot(), nullptr);
    }
}

// Slot 53: a particle-system node lists itself with the scene's root and
// takes its emitter shape from its record's shape kind. Mesh particles take
// the mesh of the geometry of their shape node's first instance (the loader
// resolves the node to that geometry); a shape geometry that cannot be found
// is reported. Other kinds leave the shape unset.
TEST_F(ColladaFactoryAnimationTest, ParticleSystemNodesTakeTheirEmitterShape)
{
    bdae::Scene scene;
    bdae::Node emitter;
    emitter.id = "Emitter";
    bdae::Instance spark;
    spark.type = 3;
    spark.ref = "#Spark";
    emitter.instances.push_back(spark);
    bdae::Node empty;
    empty.id = "Empty";
    scene.nodeLibraries.push_back({"lib", "", {emitter, empty}});
    bdae::Writer writer = newFile();
    bdae::putNodeLibraries(writer, scene.nodeLibraries);
    bdae::putBareGeometries(writer, {{"Spark", 0}});
    bdae::putParticleSystems(writer, {
                                         {"smoke", "Smoke", 0, false, "", true},
                                         {"lit", "", 0, true, "", true},
                                         {"bare", "", 0, false, "", false},
                                         {"sparks", "", 1, false, "#Emitter", true},
                                         {"lost", "", 1, false, "#Empty", true},
                                         {"trail", "", 2, false, "", true},
                                         {"odd", "", 9, false, "", true},
                                     });
    write("particles.bdae", writer);
    const std::string path = folder / "particles.bdae";
    boost::intrusive_ptr<tessel::video::IVideoDriver> driver = tessel::video::createNullDriver(nullptr);
    CAnimationRecordingFactory factory;
    CColladaDatabase db("particles.bdae", &factory);
    ASSERT_TRUE(db.getResFile());
    boost::intrusive_ptr<CRootSceneNode> root(new CRootSceneNode(db));
    const u8 extra[4] = {};

    const struct {
        const char* id;
        bool shaped;
        u32 flags;
        bool mesh;
        std::vector<std::string> calls;
        std::vector<std::string> messages;
    } cases[] = {
        {"smoke", true, 0x10003, false, {}, {}},
        {"lit", true, 0x18003, false, {}, {}},
        {"bare", true, 0x10003, false, {}, {}},
        {"sparks", true, 0, true, {"createMesh Spark"}, {}},
        {"lost",
         true,
         0,
         false,
         {},
         {"database " + path + ": particle system lost: emitter shape geometry not found: #Empty"}},
        {"trail", true, 0x10003, false, {}, {}},
        {"odd", false, 0, false, {}, {}},
    };
    std::vector<boost::intrusive_ptr<tessel::scene::ISceneNode>> nodes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        factory.calls.clear();
        logger.messages.clear();
        const boost::intrusive_ptr<tessel::scene::ISceneNode> node =
            factory.createParticleSystemSceneNode(db, driver.get(), db.getParticleSystem(c.id), extra, root.get());
        auto* system = dynamic_cast<CParticleSystemSceneNode*>(node.get());
        ASSERT_NE(system, nullptr);
        EXPECT_EQ(system->getType(), tessel::scene::makeSceneNodeType('d', 'a', 'e', 'g'));
        EXPECT_STREQ(system->getUID(), c.id);
        EXPECT_EQ(system->getExtra(), extra);
        EXPECT_EQ(system->getRoot(), root.get());
        EXPECT_EQ(root->findParticleSystem(c.id), system);
        EXPECT_EQ(system->hasEmitterShape(), c.shaped);
        EXPECT_EQ(system->getShapeFlags(), c.flags);
        EXPECT_EQ(dynamic_cast<tessel::collada::CColladaMesh*>(system->getShapeMesh()) != nullptr, c.mesh);
        EXPECT_EQ(factory.calls, c.calls);
        EXPECT_EQ(messages(), c.messages);
        nodes.push_back(node);
    }
    EXPECT_FALSE(factory.createParticleSystemSceneNode(db, driver.get(), nullptr, extra, root.get()));
    // A record that does not lie in the file is not read.
    const u8 outside[lay::ParticleSystemSize] = {};
    EXPECT_FALSE(factory.createParticleSystemSceneNode(db, driver.get(), outside, extra, root.get()));

    // A node that goes leaves the root's list; the root that goes first is
    // forgotten by the nodes it listed.
    nodes[0] = nullptr;
    EXPECT_EQ(root->findParticleSystem("smoke"), nullptr);
    EXPECT_NE(root->findParticleSystem("lit"), nullptr);
    root = nullptr;
    EXPECT_EQ(dynamic_cast<CParticleSystemSceneNode&>(*nodes[1]).getRoot(), nullptr);
}

// Finishing a scene binds every particle system to the root and gives each
// emitter of mesh shape the mesh it names: a mesh node of that UID, else a
// mesh node named after its parent, '_' and the UID. A node of another type
// with that UID is not taken, nor is a mesh looked for by other shapes.
TEST_F(ColladaFactoryAnimationTest, FinishingASceneGivesEmittersTheirMeshes)
{
    const CColladaDatabase none{boost::intrusive_ptr<tessel::collada::CColladaResFile>()};
    boost::intrusive_ptr<CRootSceneNode> root(new CRootSceneNode(none));
    boost::intrusive_ptr<tessel::scene::IMesh> exhaustMesh(new tessel::scene::CMesh);
    boost::intrusive_ptr<tessel::scene::IMesh> directMesh(new tessel::scene::CMesh);
    boost::intrusive_ptr<tessel::collada::CColladaMeshSceneNode> car(
        new tessel::collada::CColladaMeshSceneNode(directMesh.get()));
    car->setUID("Car");
    root->addChild(car.get());
    boost::intrusive_ptr<tessel::collada::CColladaMeshSceneNode> exhaust(
        new tessel::collada::CColladaMeshSceneNode(exhaustMesh.get()));
    exhaust->setUID("Car_Exhaust");
    car->addChild(exhaust.get());

    using SEmitter = CParticleSystemSceneNode::SEmitterDescription;
    const struct {
        SEmitter emitter;
        tessel::scene::IMesh* mesh;
        const char* name;
    } cases[] = {
        {{7, "Exhaust"}, exhaustMesh.get(), "Car_Exhaust"},
        {{7, "Car"}, directMesh.get(), "Car"},
        {{7, ""}, nullptr, ""},
        {{7, "Nowhere"}, nullptr, ""},
        {{3, "Car"}, nullptr, ""},
    };
    std::vector<boost::intrusive_ptr<CParticleSystemSceneNode>> systems;
    for (const auto& c : cases) {
        systems.emplace_back(new CParticleSystemSceneNode(none, nullptr, nullptr, root.get()));
        systems.back()->setEmitterDescription(c.emitter);
        root->addChild(systems.back().get());
        EXPECT_EQ(systems.back()->getBoundRoot(), nullptr);
    }
    root->finishConstruction();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].emitter.MeshUID);
        EXPECT_EQ(systems[i]->getBoundRoot(), root.get());
        EXPECT_EQ(systems[i]->getEmitterMesh(), cases[i].mesh);
        EXPECT_EQ(systems[i]->getEmitterMeshName(), cases[i].name);
    }
    // Settings of the instance that the scene construction hands on.
    systems[0]->setStreamDescriptor(false, {4, 2, true});
    EXPECT_FALSE(systems[0]->isSharing());
    EXPECT_EQ(systems[0]->getStreamDescriptor(), (tessel::collada::SStreamDescriptor{4, 2, true}));
    EXPECT_EQ(systems[0]->getMaterialCount(), 1u);
    EXPECT_EQ(systems[0]->getMaterial(0), nullptr);
    EXPECT_EQ(systems[0]->getParticleSystem(), nullptr);
}

// Slots 38, 46, 48 and 54-57: billboards and force fields answer to their
// records' ids, each force kind has its own class (the kind byte at 8
// chooses the slot; other kinds give none), a controller scene node takes
// the root's material for a material record, and a segmented mesh asks the
// sharing flag and then the stream policy.
TEST_F(ColladaFactoryAnimationTest, BillboardsForcesControllerNodesAndSegmentedMeshes)
{
    bdae::Writer writer = newFile();
    bdae::putEffects(writer, {{"fx"}});
    bdae::putMaterials(writer, {{"glow", -1, "", "#fx"}});
    const char* const forces[] = {"gravity", "wind", "deflector", "vortex", "unknown"};
    const uint32_t blended = writer.allocateArray(bdae::Writer::Root + 164, 5, 16);
    for (uint32_t i = 0; i < 5; ++i) {
        writer.putString(blended + i * 16, forces[i]);
        writer.putU8(blended + i * 16 + 8, static_cast<uint8_t>(i));
    }
    const uint32_t controllerNodes = writer.allocateArray(bdae::Writer::Root + 172, 1, 36);
    writer.putString(controllerNodes, "flare");
    bdae::Node node;
    node.id = "Sign";
    bdae::putNodeLibraries(writer, {{"lib", "", {node}}});
    // An empty segmented mesh record: no segments, no slots.
    const uint32_t segmentedRecord = writer.allocate(28);
    write("kinds.bdae", writer);
    boost::intrusive_ptr<tessel::video::IVideoDriver> driver = tessel::video::createNullDriver(nullptr);
    CAnimationRecordingFactory factory;
    CColladaDatabase db("kinds.bdae", &factory);
    ASSERT_TRUE(db.getResFile());
    boost::intrusive_ptr<CRootSceneNode> root(new CRootSceneNode(db));

    const u8* sign = db.getArrayElement(db.getNodeLibrary() + 8, lay::NodeSize, 0);
    const boost::intrusive_ptr<tessel::scene::ISceneNode> billboard = factory.createBillboardSceneNode(db, sign);
    ASSERT_TRUE(dynamic_cast<tessel::collada::CColladaBillboardSceneNode*>(billboard.get()));
    EXPECT_EQ(billboard->getType(), tessel::scene::makeSceneNodeType('d', 'a', 'e', 'b'));
    EXPECT_STREQ(billboard->getUID(), "Sign");

    using tessel::collada::CPForceSceneNode;
    const struct {
        const char* id;
        const std::type_info* type;
        std::vector<std::string> calls;
    } forceCases[] = {
        {"gravity", &typeid(tessel::collada::CPGravityForceSceneNode), {}},
        {"wind", &typeid(tessel::collada::CPWindForceSceneNode), {}},
        {"deflector", &typeid(tessel::collada::CPDeflectorForceSceneNode), {"createBlendedSceneNode2 deflector"}},
        {"vortex", &typeid(tessel::collada::CPVortexForceSceneNode), {}},
        {"unknown", nullptr, {}},
        {"absent", nullptr, {}},
    };
    for (const auto& c : forceCases) {
        SCOPED_TRACE(c.id);
        factory.calls.clear();
        const boost::intrusive_ptr<tessel::scene::ISceneNode> force =
            factory.createBlendedSceneNode(db, db.getBlendedNode(c.id));
        EXPECT_EQ(factory.calls, c.calls);
        if (c.type == nullptr) {
            EXPECT_FALSE(force);
            continue;
        }
        ASSERT_TRUE(force);
        const tessel::scene::ISceneNode& made = *force;
        EXPECT_EQ(typeid(made), *c.type);
        EXPECT_EQ(force->getType(), tessel::scene::makeSceneNodeType('d', 'a', 'e', 'f'));
        EXPECT_STREQ(force->getUID(), c.id);
        auto& field = dynamic_cast<CPForceSceneNode&>(*force);
        EXPECT_EQ(static_cast<int>(field.getKind()), &c - forceCases);
        field.setRefreshFlag(true);
        field.refresh(field.getRefreshFlag());
        EXPECT_TRUE(field.getRefreshFlag());
    }

    const boost::intrusive_ptr<tessel::scene::ISceneNode> controller =
        factory.createControllerSceneNode(db, driver.get(), db.getControllerSceneNode("flare"), root.get());
    auto* rotating = dynamic_cast<tessel::collada::CRotatingBillboardSceneNode*>(controller.get());
    ASSERT_NE(rotating, nullptr);
    EXPECT_EQ(rotating->getType(), tessel::scene::makeSceneNodeType('c', 'r', 'n', 's'));
    EXPECT_STREQ(rotating->getUID(), "flare");
    EXPECT_EQ(rotating->getRoot(), root.get());
    rotating->setMaterial(db.getMaterial("glow"), driver.get());
    ASSERT_NE(rotating->getMaterial(0), nullptr);
    EXPECT_EQ(rotating->getMaterial(0), root->findMaterial("glow").get());
    EXPECT_FALSE(factory.createControllerSceneNode(db, driver.get(), nullptr, root.get()));

    const u8* instance = db.getRoot() - bdae::Writer::Root + segmentedRecord;
    const struct {
        bool sharing;
        tessel::collada::SStreamDescriptor streams;
    } segmentedCases[] = {{true, {2, 2, false}}, {false, {0, 3, true}}};
    for (const auto& c : segmentedCases) {
        factory.calls.clear();
        factory.sharing = c.sharing;
        factory.streams = c.streams;
        const boost::intrusive_ptr<tessel::scene::IMesh> mesh =
            factory.createSegmentedMesh(db, driver.get(), instance, root.get());
        EXPECT_EQ(factory.calls,
                  (std::vector<std::string>{"getSegmentedMeshSharingFlag", "getSegmentedMeshStreamDescriptor"}));
        auto* segmented = dynamic_cast<tessel::collada::CSegmentedMesh*>(mesh.get());
        ASSERT_NE(segmented, nullptr);
        EXPECT_EQ(segmented->isSharing(), c.sharing);
        EXPECT_EQ(segmented->getStreamDescriptor(), c.streams);
        EXPECT_EQ(segmented->getInstance(), instance);
        EXPECT_EQ(segmented->getDatabase().getResFile(), db.getResFile());
    }
    // The defaults, asked through a database made without a factory.
    CColladaDatabase plain("kinds.bdae");
    const boost::intrusive_ptr<tessel::scene::IMesh> mesh = plain.getFactory().createSegmentedMesh(
        plain, driver.get(), plain.getRoot() - bdae::Writer::Root + segmentedRecord, nullptr);
    auto* segmented = dynamic_cast<tessel::collada::CSegmentedMesh*>(mesh.get());
    ASSERT_NE(segmented, nullptr);
    EXPECT_TRUE(segmented->isSharing());
    EXPECT_EQ(segmented->getStreamDescriptor(), (tessel::collada::SStreamDescriptor{2, 2, false}));
}

}  // namespace
