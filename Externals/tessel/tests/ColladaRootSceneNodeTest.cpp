// The root node of a scene built from a ".bdae" file: its registries and
// searches, its material cache and the light references it resolves.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "MaterialFixtures.h"
#include "RecordingLogger.h"
#include "bdae/Scene.h"
#include "bdae/Writer.h"
#include "tessel/collada/CColladaCameraSceneNode.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaFactory.h"
#include "tessel/collada/CColladaLightSceneNode.h"
#include "tessel/collada/CColladaMeshSceneNode.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/CColladaSkinnedMeshSceneNode.h"
#include "tessel/collada/CMorphingMesh.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/ColladaParameterValues.h"
#include "tessel/io/CAttributes.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/CLightSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/IRenderableVisitor.h"
#include "tessel/scene/ISceneNodeAnimator.h"
#include "tessel/video/CLight.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CNullDriver.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace {

using namespace tessel;
using tessel::collada::CColladaDatabase;
using tessel::collada::CColladaFactory;
using tessel::collada::CRootSceneNode;

// Scene nodes with the UIDs their records would give them.
class CRootTestNode : public scene::CEmptySceneNode {
public:
    // The pointer is stored as it is, not the text, so the text must outlive the node. The tests
    // pass string literals for this reason. A null pointer stands for a node without a UID.
    explicit CRootTestNode(const char* uid) : m_uid(uid) {}
    const char* getUID() const override { return m_uid; }

private:
    const char* m_uid;
};

// A real light node, because some tests read the video light behind it through getLight() and
// because the engine-wide search takes lights and passes over plain nodes. The UID is held by
// pointer, as in CRootTestNode.
class CRootTestLight : public scene::CLightSceneNode {
public:
    explicit CRootTestLight(const char* uid) : m_uid(uid) {}
    const char* getUID() const override { return m_uid; }

private:
    const char* m_uid;
};

// Keeps the visits in call order as pairs of node and index. The node pointers hold no reference,
// so they are good just as long as the visited tree lives.
class CRootTestVisitor : public scene::IRenderableVisitor {
public:
    void visit(scene::ISceneNode& node, u32 index) override { visits.push_back({&node, index}); }
    std::vector<std::pair<scene::ISceneNode*, u32>> visits;
};

class CRootCountingAnimator : public scene::ISceneNodeAnimator {
public:
    void animateNode(scene::ISceneNode* /*node*/, f32 /*timeMs*/) override { ++count; }
    int count = 0;
};

// Counts its updates. The root is handed one through setFrameUpdater(), and the count tells how
// often a scene update ran it.
class CRootCountingUpdatable : public scene::IOneShotUpdatable {
public:
    void update(u32 /*flags*/, f32 /*deltaMs*/) override { ++count; }
    int count = 0;
};

// Notes the material and light questions, answering lights from its own list.
class CRootRecordingFactory : public CColladaFactory {
public:
    // The note is made before the base class looks anything up, so a request that the root's cache
    // answers is still listed when it came through the factory.
    boost::intrusive_ptr<video::CMaterial> createMaterial(const CColladaDatabase& db, video::IVideoDriver* driver,
                                                          const u8* material, collada::CRootSceneNode* root) override
    {
        calls.push_back(std::string("createMaterial ") + db.getId(material));
        return CColladaFactory::createMaterial(db, driver, material, root);
    }
    // Notes the question as "renderer light parameter/element reference" and answers from the
    // list. Parameter 0, element 4 and "lamp" give "renderer light 0/4 lamp".
    boost::intrusive_ptr<scene::ISceneNode> getLightSceneNodeForRenderer(const CColladaDatabase& /*db*/,
                                                                         video::CMaterialRenderer* /*renderer*/,
                                                                         u16 parameter, u32 element,
                                                                         const char* reference) override
    {
        calls.push_back("renderer light " + std::to_string(parameter) + "/" + std::to_string(element) + " " +
                        reference);
        return lightNamed(reference);
    }
    // Same form as the renderer question but with its own prefix, so that the call list shows
    // whether a material or a renderer was waiting for the light.
    boost::intrusive_ptr<scene::ISceneNode> getLightSceneNodeForMaterial(const CColladaDatabase& /*db*/,
                                                                         video::CMaterial* /*material*/, u16 parameter,
                                                                         u32 element, const char* reference) override
    {
        calls.push_back("material light " + std::to_string(parameter) + "/" + std::to_string(element) + " " +
                        reference);
        return lightNamed(reference);
    }
    // Compares the whole reference with case, '#' included: "#ghost" does not match a light called
    // "#ghost-not". Each light in the list needs a UID, since strcmp takes no null. The pointer
    // returned is borrowed from the list, and the two questions above turn it into a counted one
    // when they return it.
    scene::ISceneNode* lightNamed(const char* reference) const
    {
        for (const boost::intrusive_ptr<scene::ISceneNode>& light : lights) {
            if (std::strcmp(light->getUID(), reference) == 0) {
                return light.get();
            }
        }
        return nullptr;
    }

    // Left empty, both light questions answer with nothing.
    std::vector<boost::intrusive_ptr<scene::ISceneNode>> lights;
    // The questions in the order they came. The tests compare the whole list, so an extra or
    // missing request shows as well as a wrong one.
    std::vector<std::string> calls;
};

// Members are built in the order they are declared and destroyed in reverse. The file system takes
// the folder and the resource manager takes the file system, so these must keep their order.
class ColladaRootSceneNodeTest : public ::testing::Test {
protected:
    ColladaRootSceneNodeTest()
        : fileSystem(new io::CFileSystem(&folder.fs())),
          manager(new collada::CColladaResFileManager(fileSystem.get())),
          driver(video::createNullDriver(nullptr))
    {
    }
    // The string is built from a pair of iterators, which keeps zero bytes. Built from a plain
    // char pointer it would end at the first zero of the binary data.
    void write(const std::string& name, const bdae::Scene& scene)
    {
        const std::vector<u8> bytes = bdae::buildResource(scene);
        folder.write(name, std::string(bytes.begin(), bytes.end()));
    }
    // The whole message must equal the text; a message that merely contains it does not count.
    bool logged(const std::string& text) const
    {
        for (const tesseltest::RecordingLogger::Message& m : logger.messages) {
            if (m.text == text) {
                return true;
            }
        }
        return false;
    }

    // Declared first, so it is set up before the other members and outlives them.
    zktest::tessel::SharedStringHeapScope heap;
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<io::CFileSystem> fileSystem;
    boost::intrusive_ptr<collada::CColladaResFileManager> manager;
    boost::intrusive_ptr<video::IVideoDriver> driver;
    tesseltest::RecordingLogger logger;
};

// The database is opened by the short name, yet the root's UID is the full path inside the test
// folder. Without a file the UID is null and the "Source" attribute becomes an empty string.
TEST_F(ColladaRootSceneNodeTest, TheRootNamesItselfAfterItsFile)
{
    write("scene.bdae", bdae::Scene{});
    const std::string path = folder / "scene.bdae";
    const struct {
        const char* file;
        const char* uid;
    } cases[] = {
        {nullptr, nullptr},
        {"scene.bdae", path.c_str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file != nullptr ? c.file : "no file");
        // A null resource file gives a database with nothing behind it. Several tests below use
        // this form when they need a root but no file.
        const CColladaDatabase db = c.file != nullptr
                                        ? CColladaDatabase(c.file)
                                        : CColladaDatabase(boost::intrusive_ptr<collada::CColladaResFile>{});
        boost::intrusive_ptr<CRootSceneNode> root(new CRootSceneNode(db));
        // The four letters of "daer", first letter in the lowest byte: 0x64 'd', 0x61 'a', 0x65
        // 'e', 0x72 'r'. The "Type" attribute below gives the same code as text.
        EXPECT_EQ(root->getType(), 0x72656164u);
        EXPECT_STREQ(root->getUID(), c.uid);
        boost::intrusive_ptr<io::CAttributes> attributes(new io::CAttributes);
        root->serializeAttributes(attributes.get());
        EXPECT_EQ(attributes->getString("Source"), c.uid != nullptr ? c.uid : "");
        EXPECT_EQ(attributes->getString("Type"), "daer");
        // The root's UID never matches a search when it has none.
        EXPECT_FALSE(root->getSceneNodeFromUID(""));
    }
}

TEST_F(ColladaRootSceneNodeTest, CullingAnimationAndDrawingFollowTheRootsOwnMembers)
{
    boost::intrusive_ptr<CRootSceneNode> root(
        new CRootSceneNode(CColladaDatabase(boost::intrusive_ptr<collada::CColladaResFile>{})));
    // Read before the culling type is set, to show that setting it leaves the flags untouched.
    const u32 flags = root->getFlags();
    // The cast lets a bare number through. The root must give back the same number, which shows
    // that it stores the value without changing it.
    root->setAutomaticCulling(0, static_cast<scene::E_CULLING_TYPE>(5));
    EXPECT_EQ(root->getAutomaticCulling(0), 5u);
    EXPECT_EQ(root->getFlags(), flags);
    // An index past the end gives null, and with an empty cache index 0 is already past the end.
    EXPECT_EQ(root->getMaterial(0), nullptr);
    EXPECT_EQ(root->getMaterialCount(), 0u);

    // In mode 1 the root does not show itself to a visitor; in mode 0 it does so once, with index
    // 0.
    const struct {
        u32 mode;
        size_t visits;
    } cases[] = {{1, 0}, {0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        root->setAnimationMode(c.mode);
        // A new visitor for each mode, so that visits from one round are not counted in the next.
        CRootTestVisitor visitor;
        root->accept(visitor);
        ASSERT_EQ(visitor.visits.size(), c.visits);
        if (c.visits != 0) {
            EXPECT_EQ(visitor.visits[0], (std::pair<scene::ISceneNode*, u32>{root.get(), 0}));
        }
        // The time depends on the mode, 13.5 for mode 1 and then 12.5 for mode 0. A time left over
        // from the first round would fail the second.
        root->onAnimate(12.5f + static_cast<f32>(c.mode));
        EXPECT_EQ(root->getLastTime(), 12.5f + static_cast<f32>(c.mode));
        EXPECT_TRUE(root->onRegisterSceneNode(0));
    }
}

// Nodes and cameras are compared without case, lights with it. Among several matches the order of
// registration decides, even when a later entry has the exact spelling.
TEST_F(ColladaRootSceneNodeTest, SearchesTakeTheFirstMatchWithTheirOwnCaseRule)
{
    boost::intrusive_ptr<CRootSceneNode> root(
        new CRootSceneNode(CColladaDatabase(boost::intrusive_ptr<collada::CColladaResFile>{})));
    // "fire" is spelled exactly by the second node, but the search must return the first, "Fire".
    // The node without a UID sits last, so the search for "water" has to get past it to reach the
    // end of the list.
    boost::intrusive_ptr<scene::ISceneNode> nodes[] = {new CRootTestNode("Fire"), new CRootTestNode("fire"),
                                                       new CRootTestNode(nullptr)};
    boost::intrusive_ptr<scene::ISceneNode> cameras[] = {new CRootTestNode("Cam"), new CRootTestNode("cam")};
    // Two lights with the same UID: neither is refused, and the search returns the one added
    // first.
    boost::intrusive_ptr<scene::ISceneNode> lights[] = {new CRootTestLight("Sun"), new CRootTestLight("Sun")};
    for (auto& n : nodes) {
        root->addParticleSystem(n.get());
    }
    for (auto& n : cameras) {
        root->addCamera(n.get());
    }
    for (auto& n : lights) {
        root->addLight(n.get());
    }
    // The searches run while the table is being filled, and the loop below just compares. "sun"
    // must not find "Sun" although "cAM" finds "Cam", and a null text finds nothing instead of
    // matching the node that has no UID.
    const struct {
        const char* what;
        scene::ISceneNode* found;
        scene::ISceneNode* expected;
    } cases[] = {
        {"node, other case", root->findNodeByUID("FIRE"), nodes[0].get()},
        {"particle system", root->findParticleSystem("fire"), nodes[0].get()},
        {"node, none", root->findNodeByUID("water"), nullptr},
        {"camera, other case", root->findCameraByUID("cAM"), cameras[0].get()},
        {"light, exact", root->findLightByUID("Sun"), lights[0].get()},
        {"light, other case", root->findLight("sun"), nullptr},
        {"null text", root->findNodeByUID(nullptr), nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.found, c.expected) << c.what;
    }
}

TEST_F(ColladaRootSceneNodeTest, RegistriesKeepTheFirstObjectAndReleaseWhatTheyHold)
{
    boost::intrusive_ptr<CRootSceneNode> root(
        new CRootSceneNode(CColladaDatabase(boost::intrusive_ptr<collada::CColladaResFile>{})));

    // Each object starts with one reference, held by its local pointer. A count of 1 later on
    // therefore means that the root holds nothing of it.
    boost::intrusive_ptr<IReferenceCounted> first(new IReferenceCounted);
    boost::intrusive_ptr<IReferenceCounted> second(new IReferenceCounted);
    const core::SSharedString id("skin");
    EXPECT_EQ(root->findControllerData(id), nullptr);
    root->addControllerData(id, first.get());
    // A second shared string with the same text is the same key. The entry already there wins, and
    // the refused object gains no reference.
    root->addControllerData(core::SSharedString("skin"), second.get());
    EXPECT_EQ(root->findControllerData(core::SSharedString("skin")), first.get());
    EXPECT_EQ(second->getReferenceCount(), 1);

    // Both morphs live on the stack, so the registry must not be left pointing at one of them.
    // removeMorph() takes "face" out again before the function ends.
    collada::CMorphingMesh face({0.5f}, "face");
    collada::CMorphingMesh other({0.5f}, "other");
    root->addMorph(&face);
    // Removing a morph that was not added must leave the others in place.
    root->removeMorph(&other);
    EXPECT_EQ(root->findMorphByName("face"), &face);
    EXPECT_EQ(root->findMorphByName("Face"), nullptr);
    root->removeMorph(&face);
    EXPECT_EQ(root->findMorphByName("face"), nullptr);

    boost::intrusive_ptr<scene::ISceneNode> wheel(new CRootTestNode("wheel"));
    // The entry's name comes from the argument, not from the node, whose UID here is "wheel".
    root->addNamedInstance("front", wheel.get());
    ASSERT_EQ(root->getNamedInstances().size(), 1u);
    EXPECT_STREQ(root->getNamedInstances()[0].name.c_str(), "front");
    EXPECT_EQ(root->getNamedInstances()[0].node, wheel);
    // One reference for the local pointer and one for the entry. Clearing the list gives the
    // second back.
    EXPECT_EQ(wheel->getReferenceCount(), 2);
    root->clearNamedInstances();
    EXPECT_TRUE(root->getNamedInstances().empty());
    EXPECT_EQ(wheel->getReferenceCount(), 1);

    // The last reference goes and the root is destroyed, which must also release its controller
    // data.
    root = nullptr;
    EXPECT_EQ(first->getReferenceCount(), 1);
}

// The cache keeps one material per material id: the factory is asked once,
// later requests by record, by id or through the factory get the same
// material, which reports to the root; once the cache holds its last
// reference it leaves the cache.
TEST_F(ColladaRootSceneNodeTest, OneCachedMaterialPerMaterialId)
{
    bdae::Scene scene;
    scene.effects = {{"fx"}};
    // Both materials use the same effect. They still get an entry each, because the cache goes by
    // the material's id.
    scene.materials = {{"paint", -1, "", "#fx"}, {"chrome", -1, "", "#fx"}};
    write("cars.bdae", scene);
    // Declared before the database, which is given its address. Locals are destroyed in reverse,
    // so the factory is still there when the database goes.
    CRootRecordingFactory factory;
    CColladaDatabase db("cars.bdae", &factory);
    ASSERT_TRUE(db.getResFile());
    boost::intrusive_ptr<CRootSceneNode> root(new CRootSceneNode(db));

    boost::intrusive_ptr<video::CMaterial> paint = root->getMaterialById("paint", driver.get());
    ASSERT_TRUE(paint);
    EXPECT_STREQ(paint->getName(), "paint");
    EXPECT_EQ(paint->getOwner(), root.get());
    EXPECT_EQ(root->getMaterialForRecord(db.getMaterial("paint"), driver.get()), paint);
    // Asking the factory directly adds a second "createMaterial paint" to the notes, but the base
    // class finds the root's cached material and returns that one.
    EXPECT_EQ(factory.createMaterial(db, driver.get(), db.getMaterial("paint"), root.get()), paint);
    EXPECT_EQ(root->findMaterialByName("paint"), paint);
    EXPECT_FALSE(root->findMaterial("Paint"));
    // An id the file does not have gives nothing, and the factory is not asked about it: "glass"
    // is missing from the calls below.
    EXPECT_FALSE(root->getMaterialById("glass", driver.get()));

    boost::intrusive_ptr<video::CMaterial> chrome = root->getMaterialForRecord(db.getMaterial("chrome"), driver.get());
    ASSERT_TRUE(chrome);
    // The first entry is the request by id, the second the direct call to the factory. The request
    // by record added none, since the root answered it from its cache.
    EXPECT_EQ(factory.calls,
              (std::vector<std::string>{"createMaterial paint", "createMaterial paint", "createMaterial chrome"}));
    ASSERT_EQ(root->getMaterialCount(), 2u);
    EXPECT_EQ(root->getMaterial(1), chrome.get());
    EXPECT_EQ(root->getMaterial(2), nullptr);

    // Without a root every request makes a new material, owned by nobody.
    boost::intrusive_ptr<video::CMaterial> loose = db.constructMaterial(driver.get(), db.getMaterial("paint"), nullptr);
    ASSERT_TRUE(loose);
    EXPECT_NE(loose, paint);
    EXPECT_EQ(loose->getOwner(), nullptr);

    // Kept for comparison and not followed, since the material is gone once the pointer below is
    // cleared.
    video::CMaterial* const chromeAddress = chrome.get();
    chrome = nullptr;
    // With the local pointer gone, the cache held the last reference, so "chrome" leaves it. The
    // count falls from 2 to 1 and "paint" is still at index 0.
    ASSERT_EQ(root->getMaterialCount(), 1u);
    EXPECT_EQ(root->getMaterial(0), paint.get());
    EXPECT_NE(root->getMaterial(0), chromeAddress);

    // The materials outlive the root without reporting to it.
    root = nullptr;
    // The root clears itself as owner of materials that live on. Without that, "paint" would keep
    // a pointer to a destroyed root.
    EXPECT_EQ(paint->getOwner(), nullptr);
    EXPECT_EQ(paint->getReferenceCount(), 1);
}

// A light reference is looked for among the scene's lights, then through the
// factory; a light the factory finds outside any tree joins the scene under
// the root; one found nowhere is reported and leaves the value alone. An
// empty reference or "#" alone ends a light array.
TEST_F(ColladaRootSceneNodeTest, LightReferencesResolveThroughTheRoot)
{
    bdae::Scene scene;
    bdae::Material lit("lit", -1, "", "#fx");
    // Five elements, one for each way a reference can end: 0 is a light of the scene, 1 is known
    // to the factory alone, 2 is found nowhere, and 3 is a bare "#" that ends the array. Element 4
    // names a light that exists, yet it stays empty because it comes after the end.
    lit.parameters.push_back({"lights", collada::ECVT_LIGHT, 5, {}, {"#Sun", "lamp", "#ghost", "#", "#Sun"}});
    scene.materials = {lit};
    write("lit.bdae", scene);
    CRootRecordingFactory factory;
    CColladaDatabase db("lit.bdae", &factory);
    ASSERT_TRUE(db.getResFile());
    boost::intrusive_ptr<CRootSceneNode> root(new CRootSceneNode(db));
    boost::intrusive_ptr<CRootTestLight> sun(new CRootTestLight("Sun"));
    root->addChild(sun.get());
    root->addLight(sun.get());
    boost::intrusive_ptr<CRootTestLight> lamp(new CRootTestLight("lamp"));
    // The second light would answer "#ghost" if the lookup compared just the beginning. It makes
    // sure that the reference really is found nowhere.
    factory.lights = {lamp, new CRootTestLight("#ghost-not")};

    // The renderer has one parameter, at index 0, with the name and the five elements of the
    // file's parameter. The element numbers in the calls below are therefore those of the file.
    tesseltest::SSinglePassRenderer single({tesseltest::parameter("lights", video::ESPS_NONE, video::ESPT_LIGHT, 5)});
    ASSERT_TRUE(single.renderer);
    boost::intrusive_ptr<video::CMaterial> material =
        factory.createMaterialFromRenderer(db, nullptr, single.renderer.get(), db.getMaterial("lit"), root.get());
    ASSERT_TRUE(material);
    // A reference can also wait for a renderer instead of a material. This one, for element 4, is
    // put to the factory through the renderer question.
    root->addPendingLightParameter(single.renderer.get(), 0, 4, "lamp");
    // Making the material just records its references. Nothing is looked up until
    // resolveLightParameters() runs, when the scene's lights are all known.
    EXPECT_TRUE(factory.calls.empty());

    root->resolveLightParameters();
    // "#Sun" is absent because the scene's own lights answered it. The rest follow in the order in
    // which they were recorded, the renderer's entry last.
    EXPECT_EQ(factory.calls, (std::vector<std::string>{"material light 0/1 lamp", "material light 0/2 #ghost",
                                                       "renderer light 0/4 lamp"}));
    EXPECT_TRUE(logged("failed to resolve light parameter"));
    // The lamp had no parent, so it was hung under the root and added to its lights. From then on
    // findLight() knows it.
    EXPECT_EQ(lamp->getParent(), root.get());
    EXPECT_EQ(root->findLight("lamp"), lamp.get());
    // Element 4 stays null in the material although the factory was asked about element 4 for the
    // renderer; that entry belongs to the renderer alone.
    const struct {
        u16 element;
        video::CLight* light;
    } cases[] = {{0, sun->getLight()}, {1, lamp->getLight()}, {2, nullptr}, {3, nullptr}, {4, nullptr}};
    for (const auto& c : cases) {
        // A fresh pointer for each element, so that a light read in one round cannot pass for the
        // value of the next.
        boost::intrusive_ptr<video::CLight> light;
        material->getParameter(0, c.element, light);
        EXPECT_EQ(light.get(), c.light) << c.element;
    }

    // The list was emptied: nothing is asked again.
    factory.calls.clear();
    root->resolveLightParameters();
    EXPECT_TRUE(factory.calls.empty());
}

// In mode 1 the root runs its animators in the scene manager's update; in
// mode 0 the nodes under it animate again while it registers for drawing,
// and its own animators wait. Its frame updater is handed over once per
// update either way.
TEST_F(ColladaRootSceneNodeTest, AnimationModesChooseWhenTheSceneAnimates)
{
    // Within this test the name stands for the scene manager and hides the fixture's resource file
    // manager.
    boost::intrusive_ptr<scene::CSceneManager> manager(new scene::CSceneManager(driver.get(), nullptr));
    boost::intrusive_ptr<CRootSceneNode> root(
        new CRootSceneNode(CColladaDatabase(boost::intrusive_ptr<collada::CColladaResFile>{})));
    boost::intrusive_ptr<scene::ISceneNode> child(new CRootTestNode("child"));
    manager->getRootSceneNode()->addChild(root.get());
    root->addChild(child.get());
    boost::intrusive_ptr<CRootCountingAnimator> rootAnimator(new CRootCountingAnimator);
    boost::intrusive_ptr<CRootCountingAnimator> childAnimator(new CRootCountingAnimator);
    root->addAnimator(rootAnimator.get());
    child->addAnimator(childAnimator.get());
    boost::intrusive_ptr<CRootCountingUpdatable> updater(new CRootCountingUpdatable);
    root->setFrameUpdater(updater.get());

    // The root has been given no mode yet and behaves as in mode 1: the update runs its animator,
    // the child's animator and the frame updater once each.
    manager->update(10.0f);
    EXPECT_EQ(rootAnimator->count, 1);
    EXPECT_EQ(childAnimator->count, 1);
    EXPECT_EQ(updater->count, 1);
    EXPECT_EQ(root->getLastTime(), 10.0f);
    // Registering for drawing in mode 1 must not animate again, so the child's count stays at 1.
    root->onRegisterSceneNode(0);
    EXPECT_EQ(childAnimator->count, 1);

    root->setAnimationMode(0);
    // In mode 0 the update still reaches the child and still records the time, but the root's own
    // animator is passed over.
    manager->update(20.0f);
    EXPECT_EQ(rootAnimator->count, 1);
    EXPECT_EQ(childAnimator->count, 2);
    EXPECT_EQ(root->getLastTime(), 20.0f);
    EXPECT_EQ(updater->count, 2);
    // Registering in mode 0 animates the nodes below the root once more. The child's count goes 1,
    // 2, 3 over the test while the root's animator stays at 1.
    root->onRegisterSceneNode(0);
    EXPECT_EQ(rootAnimator->count, 1);
    EXPECT_EQ(childAnimator->count, 3);

    // The root lets go of its children and its updater when it goes.
    root->remove();
    // remove() has taken the root out of the manager's tree, so this was the last reference. The
    // child is kept alive by its local pointer and must no longer name a parent.
    root = nullptr;
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_EQ(updater->getReferenceCount(), 1);
}

// The factory's light nodes and roots: a light of the file is found by its
// record's id, exactly.
TEST_F(ColladaRootSceneNodeTest, TheFactorysLightsAreFoundByTheirIds)
{
    bdae::Scene scene;
    scene.lights = {{.id = "Sun"}, {.id = "lamp"}};
    write("lights.bdae", scene);
    CColladaDatabase db("lights.bdae");
    ASSERT_TRUE(db.getResFile());
    // The database was opened without a factory, so this is the one it falls back to.
    CColladaFactory& factory = db.getFactory();
    boost::intrusive_ptr<CRootSceneNode> root = factory.createRootSceneNode(db);
    ASSERT_TRUE(root);
    EXPECT_STREQ(root->getUID(), db.getFileName());
    std::vector<boost::intrusive_ptr<scene::ISceneNode>> lights;
    for (const char* id : {"Sun", "lamp"}) {
        lights.push_back(factory.createLightSceneNode(db, db.getLight(id)));
        ASSERT_TRUE(lights.back());
        EXPECT_EQ(lights.back()->getType(), scene::ESNT_LIGHT);
        root->addChild(lights.back().get());
        root->addLight(lights.back().get());
    }
    // Without a record there is no light, and the factory returns nothing instead of failing.
    EXPECT_FALSE(factory.createLightSceneNode(db, nullptr));
    EXPECT_EQ(root->findLight("lamp"), lights[1].get());
    EXPECT_EQ(root->findLight("sun"), nullptr);
    // The general search by UID ignores case, unlike the search among lights just above, so "sun"
    // does find "Sun" here.
    EXPECT_EQ(root->getSceneNodeFromUID("sun"), lights[0]);
}

// Light references the scene's own lights do not answer are looked up in
// the engine's scene by UID, with or without the '#'; only lights count.
TEST_F(ColladaRootSceneNodeTest, TheEnginesLightsAreFoundByUID)
{
    boost::intrusive_ptr<scene::CSceneManager> manager(new scene::CSceneManager(driver.get(), nullptr));
    boost::intrusive_ptr<scene::ISceneNode> sun(new CRootTestLight("sun"));
    boost::intrusive_ptr<scene::ISceneNode> rock(new CRootTestNode("rock"));
    manager->getRootSceneNode()->addChild(sun.get());
    manager->getRootSceneNode()->addChild(rock.get());
    // Text up to and including the '#' is dropped, so "file#sun" looks for "sun". "#rock" exists
    // in the scene but is no light, and "#moon" does not exist at all.
    const struct {
        const char* reference;
        scene::ISceneNode* found;
    } cases[] = {
        {"sun", sun.get()}, {"#sun", sun.get()}, {"file#sun", sun.get()}, {"#rock", nullptr}, {"#moon", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CColladaFactory::findLightNode(manager.get(), c.reference).get(), c.found) << c.reference;
    }
    EXPECT_FALSE(CColladaFactory::findLightNode(nullptr, "sun"));
}

}  // namespace

// An emitter names its mesh by UID; instances of a node are named after the
// node, so a mesh node whose UID is its parent's, '_' and the name counts
// too. Only plain and skinned mesh nodes are taken.
TEST_F(ColladaRootSceneNodeTest, EmitterMeshesAreFoundByUIDOrAfterTheirParent)
{
    boost::intrusive_ptr<CRootSceneNode> root(
        new CRootSceneNode(CColladaDatabase(boost::intrusive_ptr<collada::CColladaResFile>{})));
    // Makes a mesh node that has no mesh, since the search looks at type, UID and parent. The
    // skinned kind goes through the same pointer type, so one helper serves both.
    const auto meshNode = [](const char* uid, bool skinned) {
        boost::intrusive_ptr<collada::CColladaMeshSceneNode> node(
            skinned ? new collada::CColladaSkinnedMeshSceneNode(nullptr) : new collada::CColladaMeshSceneNode(nullptr));
        node->setUID(uid);
        return node;
    };
    // Three plain nodes that must not be returned. "Smoke" has exactly the UID asked for, and
    // "Car_Door" has the form parent, '_' and name, but neither is a mesh node.
    boost::intrusive_ptr<scene::ISceneNode> car(new CRootTestNode("Car"));
    boost::intrusive_ptr<scene::ISceneNode> smoke(new CRootTestNode("Smoke"));
    boost::intrusive_ptr<scene::ISceneNode> carDoor(new CRootTestNode("Car_Door"));
    const auto exhaust = meshNode("Exhaust", false);
    const auto wheel = meshNode("Car_Wheel", false);
    const auto body = meshNode("Car_Body", true);
    const auto carSmoke = meshNode("Car_Smoke", false);
    // Sits directly under a root that has no UID, so there is no parent name to put before
    // "_Hood", and asking for "Hood" finds nothing.
    const auto loose = meshNode("_Hood", false);
    root->addChild(car.get());
    root->addChild(smoke.get());
    root->addChild(exhaust.get());
    root->addChild(loose.get());
    car->addChild(wheel.get());
    car->addChild(body.get());
    car->addChild(carSmoke.get());
    car->addChild(carDoor.get());

    // "Wheel" is found because its parent's "Car", '_' and "Wheel" make "Car_Wheel". "Smoke"
    // passes over the plain node and gives the mesh "Car_Smoke". "wheel" finds nothing, as this
    // search minds the case.
    const struct {
        const char* uid;
        scene::ISceneNode* expected;
    } cases[] = {
        {"Exhaust", exhaust.get()}, {"Car_Wheel", wheel.get()}, {"Wheel", wheel.get()}, {"Body", body.get()},
        {"Smoke", carSmoke.get()},  {"Door", nullptr},          {"Car", nullptr},       {"Hood", nullptr},
        {"wheel", nullptr},         {nullptr, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(root->findEmitterMeshNode(c.uid), c.expected) << (c.uid != nullptr ? c.uid : "null");
    }
}

// Cameras find the node their record aims at once the tree is complete, by
// the reference after its '#'; a camera without a reference keeps its own.
TEST_F(ColladaRootSceneNodeTest, CamerasAimAtTheirTargetsWhenTheSceneIsFinished)
{
    bdae::Scene scene;
    scene.cameras = {{"Chase", 45, 1, 1000, "#Car"}, {"Lost", 45, 1, 1000, "#Nobody"}, {"Free", 45, 1, 1000, ""}};
    write("cameras.bdae", scene);
    const CColladaDatabase db("cameras.bdae");
    boost::intrusive_ptr<CRootSceneNode> root(db.getFactory().createRootSceneNode(db));
    boost::intrusive_ptr<scene::ISceneNode> car(new CRootTestNode("Car"));
    root->addChild(car.get());
    // The "before" target is set by hand so that a change can be seen: "Chase" goes from none to
    // the car, "Lost" loses the car because its target does not exist, and "Free" keeps the root.
    const struct {
        const char* id;
        const char* reference;
        scene::ISceneNode* before;
        scene::ISceneNode* after;
    } cases[] = {
        {"Chase", "#Car", nullptr, car.get()},
        {"Lost", "#Nobody", car.get(), nullptr},
        {"Free", "", root.get(), root.get()},
    };
    std::vector<boost::intrusive_ptr<collada::CColladaCameraSceneNode>> cameras;
    for (const auto& c : cases) {
        const boost::intrusive_ptr<scene::ISceneNode> node =
            db.getFactory().createCameraSceneNode(db, db.getCamera(c.id));
        // The vector takes a reference of its own. A node of another class would give null here,
        // and the assertion below would stop the test.
        cameras.push_back(dynamic_cast<collada::CColladaCameraSceneNode*>(node.get()));
        ASSERT_TRUE(cameras.back()) << c.id;
        EXPECT_EQ(cameras.back()->getType(), scene::makeSceneNodeType('d', 'a', 'e', 'C')) << c.id;
        EXPECT_STREQ(cameras.back()->getTargetReference(), c.reference) << c.id;
        cameras.back()->setTargetNode(c.before);
        root->addChild(node.get());
        root->addCamera(node.get());
    }
    EXPECT_EQ(root->findCameraByUID("chase"), cameras[0].get());
    EXPECT_FALSE(db.getFactory().createCameraSceneNode(db, nullptr));

    // Has to come after the nodes and cameras are in place, because it searches the finished tree
    // for each target.
    root->finishConstruction();
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cameras[i]->getTargetNode(), cases[i].after) << cases[i].id;
    }
}
