/*
 * Runs a scene manager through updating, drawing, registration, deferred edits and attribute
 * loading, and compares what its helpers recorded. Test nodes and processors append words to a
 * shared log, so one comparison checks both which calls came and in what order. Tests clear that
 * log after set-up, because building the tree can also write to it. Where a test draws, it updates
 * first. The timer, the scene edit queue and the current particle buffer manager are shared beyond
 * a single test, so they are reset, drained or restored after use.
 */
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "SceneTestKit.h"
#include "tessel/CEngineObjectFactory.h"
#include "tessel/collada/ISkinTechnique.h"
#include "tessel/collada/ps/CParticleSystemBufferManager.h"
#include "tessel/io/CAttributes.h"
#include "tessel/os/Timer.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/SceneTaskQueues.h"
#include "zkf/task/TaskManager.h"
#include "zktest/AssertRecorder.h"

namespace tessel::scene {
namespace {

using tesseltest::CLogNode;
using tesseltest::CLogProcessor;
using tesseltest::CTransformDriver;
using tesseltest::LogNodePtr;

using ManagerPtr = boost::intrusive_ptr<CSceneManager>;

// Keeps one entry per call, so the length of the list tells how often it ran and the entries tell
// with which delta.
class COneShot final : public IOneShotUpdatable {
public:
    void update(u32 /*flags*/, f32 delta) override { deltas.push_back(delta); }
    std::vector<f32> deltas;
};

// Takes the place of the current particle buffer manager for as long as it lives and puts the
// former one back when destroyed. Recorders must therefore end in the reverse order of their
// creation, as local variables do.
class CFrameRecorder final : public collada::ps::CParticleSystemBufferManager {
public:
    CFrameRecorder() { m_previous = setInstance(this); }
    ~CFrameRecorder() override { setInstance(m_previous); }
    void update(f32 frameMs) override { frames.push_back(frameMs); }
    std::vector<f32> frames;

private:
    CParticleSystemBufferManager* m_previous;
};

void runSceneEdits()
{
    // Runs until the queue reports that nothing was left to do, so edits queued by other edits are
    // carried out as well.
    while (getSceneEditTaskManager().RunOneTask()) {}
}

TEST(SceneManager, StartsWithItsRootFactoryAndCollisionManager)
{
    // The test holds its own reference, so the driver can still be inspected through the plain
    // reference below whatever the manager does with it.
    boost::intrusive_ptr<CTransformDriver> driverRef(new CTransformDriver);
    CTransformDriver& driver = *driverRef;
    ManagerPtr manager(new CSceneManager(&driver, nullptr));
    ISceneNode* root = manager->getRootSceneNode().get();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getName(), "Scene Manager Root");
    EXPECT_EQ(root->getID(), 0);
    EXPECT_EQ(root->getType(), makeSceneNodeType('s', 'm', 'g', 'r'));
    EXPECT_EQ(root->getSceneManager(), manager.get());
    EXPECT_NE(manager->getCollisionManager(), nullptr);
    EXPECT_EQ(manager->getSceneNodeFactoryCount(), 1u);
    // A new manager already has one processor before a test adds its own.
    EXPECT_EQ(manager->getSceneProcessors().size(), 1u);
    EXPECT_EQ(driver.getClearValues().ClearStencil, 127);
    EXPECT_EQ(manager->getShadowColor(2), video::SColor(150, 0, 0, 0));
    EXPECT_EQ(manager->getCurrentPass(), static_cast<u32>(ESNRP_NONE));
    // No factory knows the type.
    EXPECT_EQ(manager->addSceneNode("nothing"), nullptr);
    // A null type name is answered like an unknown one, with no node.
    EXPECT_EQ(manager->addSceneNode(nullptr), nullptr);
}

TEST(SceneManager, UpdateReadsTheTimerOnRequestAndClampsItsDelta)
{
    // Set before the manager is made, because its first interval is counted from here: 8000 - 1000
    // = 7000 ms, cut to 5000.
    os::Timer::setTime(1000);
    ManagerPtr manager(new CSceneManager(nullptr, nullptr));
    struct SCase {
        u32 timerMs;
        f32 elapsed;
        f32 delta;
    };
    // The rows depend on each other and must stay in order. After the clamped step the next
    // interval is 9000 - 8000 = 1000, so the real timer value is kept as the new base, not the
    // clamped sum. Going back to 8500 gives 0, not a negative or wrapped number. The last two rows
    // move the timer far ahead to show that a given time ignores it, and that even a negative one
    // is not clamped.
    const SCase cases[] = {
        {8000, CSceneManager::kReadTimer, 5000.0f},  // 7 s later: clamped
        {9000, CSceneManager::kReadTimer, 1000.0f},
        {8500, CSceneManager::kReadTimer, 0.0f},  // the timer went back
        {99999, 16.0f, 16.0f},                    // a given time is used as it is
        {99999, -3.0f, -3.0f},
    };
    u32 frame = 0;
    for (const SCase& c : cases) {
        os::Timer::setTime(c.timerMs);
        manager->update(c.elapsed);
        EXPECT_FLOAT_EQ(manager->getFrameDelta(), c.delta) << c.timerMs;
        // Every update counts as a frame, also those with a zero or negative delta.
        EXPECT_EQ(manager->getFrameCounter(), ++frame);
    }
    // The timer is shared, so it is put back for the tests that follow.
    os::Timer::setTime(0);
}

TEST(SceneManager, AHandlingProcessorSkipsTheWalkButOneShotsStillRun)
{
    std::vector<std::string> log;
    ManagerPtr manager(new CSceneManager(nullptr, nullptr));
    boost::intrusive_ptr<CLogProcessor> processor(new CLogProcessor(&log));
    manager->addSceneProcessor(processor.get());
    LogNodePtr node(new CLogNode("node", &log));
    manager->getRootSceneNode()->addChild(node.get());
    boost::intrusive_ptr<COneShot> once(new COneShot);
    manager->addOneShotUpdatable(once.get());

    processor->handlesUpdate = true;
    // Drops what adding the processor and the node wrote, leaving only the update's own entries.
    log.clear();
    manager->update(10.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"update"}));
    // The log shows that no node was animated, so this count cannot come from walking the tree.
    EXPECT_EQ(manager->getStatistic(CSceneManager::ES_ANIMATED), 7u);
    EXPECT_EQ(once->deltas, (std::vector<f32>{10.0f}));

    processor->handlesUpdate = false;
    log.clear();
    manager->update(12.0f);
    // The processor is asked first; the walk follows only because it declined. The node sees the
    // same 12 ms that were passed in.
    EXPECT_EQ(log, (std::vector<std::string>{"update", "animate node 12"}));
    EXPECT_EQ(once->deltas.size(), 1u);  // dropped after its one call
    log.clear();
    manager->update(0.0f, true);
    EXPECT_EQ(log, (std::vector<std::string>{"update post"}));
    // The post pass has a counter of its own. Its value fits the root and its one child.
    EXPECT_EQ(manager->getStatistic(CSceneManager::ES_POST_ANIMATED), 2u);
}

// Two equal forests, one updated on this thread and one fanned out.
TEST(SceneManager, ThreadedUpdateGivesTheSameMatricesAsTheSingleWalk)
{
    ManagerPtr plain(new CSceneManager(nullptr, nullptr));
    ManagerPtr threaded(new CSceneManager(nullptr, nullptr));
    threaded->setThreadedUpdate(true);
    for (CSceneManager* manager : {plain.get(), threaded.get()}) {
        // Children get the IDs 1 to 12 and their grandchildren 101 to 112, so each node can be
        // fetched from both managers by the same key.
        for (int i = 1; i <= 12; ++i) {
            boost::intrusive_ptr<CEmptySceneNode> child(new CEmptySceneNode(i));
            child->setPosition(core::vector3df(static_cast<f32>(i), 1, 0));
            // 0.6 and 0.8 make a quaternion of length one (0.36 + 0.64), so this is a pure turn
            // that adds no scale of its own.
            child->setRotation(core::quaternion(0, 0.6f, 0, 0.8f));
            boost::intrusive_ptr<CEmptySceneNode> grandchild(new CEmptySceneNode(100 + i));
            grandchild->setPosition(core::vector3df(0, 0, static_cast<f32>(i)));
            grandchild->setScale(core::vector3df(2, 2, 2));
            child->addChild(grandchild.get());
            manager->getRootSceneNode()->addChild(child.get());
        }
        manager->update(16.0f);
    }
    for (s32 id = 1; id <= 12; ++id) {
        for (s32 key : {id, 100 + id}) {
            // Compared exactly, not within a tolerance: spreading the work over threads must not
            // change the arithmetic. The grandchildren matter most, since their matrices are right
            // only if the parent's was finished first.
            EXPECT_EQ(plain->getSceneNodeFromId(key)->getAbsoluteTransformation(),
                      threaded->getSceneNodeFromId(key)->getAbsoluteTransformation())
                << key;
            // The update must also clear the dirty mark, or the node would still count as out of
            // date.
            EXPECT_EQ(threaded->getSceneNodeFromId(key)->getFlags() & ESNF_ABSOLUTE_DIRTY, 0u);
        }
    }
    // The threaded update does not add to this counter, so it says nothing about how many nodes
    // were processed.
    EXPECT_EQ(threaded->getStatistic(CSceneManager::ES_ANIMATED), 0u);
}

TEST(SceneManager, DrawAllHandsTheCameraToTheDriverAndDrawsTheRegisteredParts)
{
    std::vector<std::string> log;
    boost::intrusive_ptr<CTransformDriver> driverRef(new CTransformDriver);
    CTransformDriver& driver = *driverRef;
    ManagerPtr manager(new CSceneManager(&driver, nullptr));
    manager->addSceneProcessor(new CLogProcessor(&log));
    ISceneNode* root = manager->getRootSceneNode().get();
    // The camera stands at z = 10 and looks towards the origin. The node placed at z = 50 is thus
    // behind its back, while the others lie in view.
    boost::intrusive_ptr<CCameraSceneNode> camera(
        new CCameraSceneNode(-1, core::vector3df(0, 0, 10), core::vector3df(0, 0, 0)));
    root->addChild(camera.get());
    LogNodePtr seen(new CLogNode("seen", &log, true));
    LogNodePtr hidden(new CLogNode("hidden", &log, true));
    LogNodePtr behind(new CLogNode("behind", &log, true));
    behind->setPosition(core::vector3df(0, 0, 50));
    // Only this node asks for a culling test; the statistics below rely on that.
    behind->setCullingMode(EAC_FRUSTUM_BOX);
    hidden->setVisible(false);
    root->addChild(seen.get());
    root->addChild(hidden.get());
    root->addChild(behind.get());
    manager->setActiveCamera(camera.get());
    manager->setActiveCamera(camera.get());
    // Brings the absolute transforms in line with the positions set above before anything is drawn
    // or culled by them.
    manager->update(0.0f);
    log.clear();

    // Must exist before drawAll(), which passes the frame time to the current particle buffer
    // manager.
    CFrameRecorder frames;
    manager->drawAll();
    EXPECT_EQ(log, (std::vector<std::string>{"render seen 1"}));
    ASSERT_EQ(driver.transforms.size(), 2u);
    // The order is part of the check: projection first, then view.
    EXPECT_EQ(driver.transforms[0].slot, video::ETS_PROJECTION);
    EXPECT_EQ(driver.transforms[1].slot, video::ETS_VIEW);
    const core::matrix4& projection = driver.transforms[0].matrix;
    // 0.6283185 is pi / 5, half of a 72 degree vertical angle, so f is about 1.376. Divided by the
    // 4:3 aspect ratio it gives about 1.032 for the horizontal scale.
    const f32 f = 1.0f / std::tan(0.6283185f);
    EXPECT_NEAR(projection[0], f / (4.0f / 3.0f), 1e-5f);
    EXPECT_NEAR(projection[5], f, 1e-5f);
    // These two are the usual depth terms for a near plane of 1 and a far plane of 3000: -(3000 +
    // 1) / (3000 - 1) and -2 * 3000 * 1 / (3000 - 1).
    EXPECT_NEAR(projection[10], -3001.0f / 2999.0f, 1e-5f);
    EXPECT_NEAR(projection[14], -6000.0f / 2999.0f, 1e-5f);
    EXPECT_FLOAT_EQ(projection[11], -1.0f);
    // The view matrix moves the world the opposite way to the camera, so z = 10 turns into -10.
    EXPECT_NEAR(driver.transforms[1].matrix[14], -10.0f, 1e-5f);
    EXPECT_EQ(manager->getCameraPosition(), core::vector3df(0, 0, 10));
    // The tree has five nodes with the root, and four count as visited. One was tested against the
    // frustum and that one was culled, which is why only "seen" reaches the log.
    EXPECT_EQ(manager->getStatistic(CSceneManager::ES_VISITED), 4u);
    EXPECT_EQ(manager->getStatistic(CSceneManager::ES_TESTED), 1u);
    EXPECT_EQ(manager->getStatistic(CSceneManager::ES_CULLED), 1u);
    // The null-free driver reports its start-up rate of 60 frames.
    ASSERT_EQ(frames.frames.size(), 1u);
    EXPECT_NEAR(frames.frames[0], 1000.0f / 60.0f, 1e-3f);
    EXPECT_EQ(manager->getCurrentPass(), static_cast<u32>(ESNRP_NONE));

    // Lists kept: a second drawAll without registration draws them again.
    log.clear();
    manager->drawAll(nullptr, false, false);
    // This call registers the nodes again. If it added them to the lists that were kept, "seen"
    // would be drawn twice here and the log would have three entries.
    manager->drawAll(nullptr, true, true);
    EXPECT_EQ(log, (std::vector<std::string>{"render seen 1", "render seen 1"}));
}

TEST(SceneManager, RegistrationRefusesUnknownPassesAndASecondCameraEntry)
{
    ManagerPtr manager(new CSceneManager(nullptr, nullptr));
    LogNodePtr node(new CLogNode("node"));
    manager->getRootSceneNode()->addChild(node.get());
    // Neither number belongs to a pass, so the call has to refuse it instead of using it to pick a
    // list.
    EXPECT_FALSE(manager->registerNodeForRendering(node.get(), 0, nullptr, 0, 11));
    EXPECT_FALSE(manager->registerNodeForRendering(node.get(), 0, nullptr, 0, 0xFFFFFFFFu));
    EXPECT_TRUE(manager->registerNodeForRendering(node.get(), 0, nullptr, 0, ESNRP_CAMERA));
    // A repeated camera entry is refused and the list stays at one. The solid and transparent
    // lists do accept the same node more than once, as the checks below show.
    EXPECT_FALSE(manager->registerNodeForRendering(node.get(), 0, nullptr, 0, ESNRP_CAMERA));
    EXPECT_EQ(manager->getRenderList(ESNRP_CAMERA).size(), 1u);
    // With no more detail given, the automatic pass ends in the solid list, and the part number 3
    // is carried along unchanged.
    EXPECT_TRUE(manager->registerNodeForRendering(node.get(), 0, nullptr, 3, ESNRP_AUTOMATIC));
    ASSERT_EQ(manager->getRenderList(ESNRP_SOLID).size(), 1u);
    EXPECT_EQ(manager->getRenderList(ESNRP_SOLID)[0].part, 3u);

    node->setRenderingLayer(4);
    // Without a layer argument the entry takes the node's own layer, 4; the next call passes 9,
    // which wins over it.
    EXPECT_TRUE(manager->registerNodeForRendering(node.get(), 0, nullptr, 0, ESNRP_TRANSPARENT));
    EXPECT_TRUE(manager->registerNodeForRendering(node.get(), 0, nullptr, 0, ESNRP_TRANSPARENT, nullptr, 9));
    ASSERT_EQ(manager->getRenderList(ESNRP_TRANSPARENT).size(), 2u);
    EXPECT_EQ(manager->getRenderList(ESNRP_TRANSPARENT)[0].layer, 4);
    EXPECT_EQ(manager->getRenderList(ESNRP_TRANSPARENT)[1].layer, 9);
    manager->setTransparentAsSolid(true);
    EXPECT_TRUE(manager->registerNodeForRendering(node.get(), 0, nullptr, 0, ESNRP_TRANSPARENT));
    // The request named the transparent pass, but with the switch on it goes to the solid list,
    // which grows from one entry to two.
    EXPECT_EQ(manager->getRenderList(ESNRP_SOLID).size(), 2u);
}

TEST(SceneManager, ProcessorsHearOfCameraTreeAndVisibilityChanges)
{
    std::vector<std::string> log;
    ManagerPtr manager(new CSceneManager(nullptr, nullptr));
    manager->addSceneProcessor(new CLogProcessor(&log));
    ISceneNode* root = manager->getRootSceneNode().get();
    LogNodePtr node(new CLogNode("node"));
    root->addChild(node.get());
    node->setVisible(false);
    boost::intrusive_ptr<CCameraSceneNode> camera(new CCameraSceneNode);
    camera->setName("camera");
    root->addChild(camera.get());
    manager->setActiveCamera(camera.get());
    // Setting the same camera again is no change: the expected list has a single "camera" entry,
    // at the end.
    manager->setActiveCamera(camera.get());
    // Each added child gives two entries, first that the node joined the manager, then its parent
    // and itself. Hiding the node comes between the two additions, just as in the code above.
    EXPECT_EQ(log, (std::vector<std::string>{"manager node", "node Scene Manager Root node", "visible node",
                                             "manager camera", "node Scene Manager Root camera", "camera"}));

    // Removing the active camera leaves the manager without one.
    log.clear();
    // The test still holds the camera, so the object outlives its removal. The loss of the active
    // camera is reported before the change in the tree.
    camera->remove();
    EXPECT_FALSE(manager->getActiveCamera());
    EXPECT_EQ(log, (std::vector<std::string>{"camera", "node Scene Manager Root camera"}));
}

TEST(SceneManager, DeferredEditsRunFromTheSceneEditQueueAndKeepTheirNodes)
{
    ManagerPtr manager(new CSceneManager(nullptr, nullptr));
    ISceneNode* root = manager->getRootSceneNode().get();
    // Deliberately no smart pointer: until the edit runs and the root takes the node, only the
    // queued edit can keep it alive.
    CEmptySceneNode* added = new CEmptySceneNode(1);
    LogNodePtr leaving(new CLogNode("leaving"));
    root->addChild(leaving.get());
    // Catches the assertion raised by the refused edit so that it can be counted instead of ending
    // the test.
    zktest::AssertRecorder asserts;
    std::thread poster([&] {
        root->addChildDeferred(added);
        // An ancestor is refused on the deferred road too.
        leaving->addChildDeferred(root);
        leaving->removeDeferred();
    });
    // Once the thread has ended, all three edits are in the queue, in the order they were posted.
    poster.join();
    // Gives up the test's own reference. From here the root and the queued edits must keep the
    // node alive.
    leaving = nullptr;
    EXPECT_EQ(root->getFirstChild()->getName(), "leaving");  // not yet
    runSceneEdits();
    ASSERT_NE(root->getFirstChild(), nullptr);
    // The first edit added this node and the last removed "leaving", so it is now the only child.
    EXPECT_EQ(root->getFirstChild(), added);
    EXPECT_EQ(root->getFirstChild()->getNextSibling(), nullptr);
    // Exactly one of the three edits was refused: placing the root under its own child would close
    // a loop. The root still has no parent.
    EXPECT_EQ(asserts.count, 1);
    EXPECT_EQ(root->getParent(), nullptr);
}

TEST(SceneManager, ClearKeepsRootAndCameraAndAttributesGoThroughTheRoot)
{
    ManagerPtr manager(new CSceneManager(nullptr, nullptr));
    ISceneNode* root = manager->getRootSceneNode().get();
    boost::intrusive_ptr<CCameraSceneNode> camera(new CCameraSceneNode);
    // The camera is active but was never added to the tree, so clearing the children cannot touch
    // it.
    manager->setActiveCamera(camera.get());
    root->addChild(new CEmptySceneNode);
    manager->clear();
    EXPECT_FALSE(root->hasChildren());
    EXPECT_EQ(root->getName(), "Scene Manager Root");
    EXPECT_EQ(manager->getActiveCamera().get(), camera.get());

    manager->setAmbientLight(video::SColorf(0.5f, 0.25f, 0, 1));
    io::CAttributes saved;
    root->serializeAttributes(&saved);
    // The root saves only these three attributes; its position and visibility are not among them.
    ASSERT_EQ(saved.getAttributeCount(), 3);
    EXPECT_STREQ(saved.getAttributeName(0), "Name");
    EXPECT_STREQ(saved.getAttributeName(1), "Id");
    EXPECT_STREQ(saved.getAttributeName(2), "AmbientLight");

    root->setPosition(core::vector3df(3, 3, 3));
    root->setVisible(false);
    saved.setString("Name", "loaded");
    ManagerPtr other(new CSceneManager(nullptr, nullptr));
    // Hidden and moved on purpose. The saved set mentions neither, so the checks below show that
    // loading puts the root back to visible and to the origin.
    other->getRootSceneNode()->setVisible(false);
    other->getRootSceneNode()->setPosition(core::vector3df(1, 1, 1));
    other->getRootSceneNode()->deserializeAttributes(&saved);
    EXPECT_EQ(other->getRootSceneNode()->getName(), "loaded");
    EXPECT_TRUE(other->getRootSceneNode()->isVisible());
    EXPECT_EQ(other->getRootSceneNode()->getPosition(), core::vector3df(0, 0, 0));
    EXPECT_FLOAT_EQ(other->getAmbientLight().g, 0.25f);
}

TEST(SceneManager, WithoutAFrameRateTheLastDeltaSizesTheParticleBuffers)
{
    ManagerPtr manager(new CSceneManager(nullptr, nullptr));
    boost::intrusive_ptr<CCameraSceneNode> camera(new CCameraSceneNode);
    manager->getRootSceneNode()->addChild(camera.get());
    manager->setActiveCamera(camera.get());
    // With no driver there is no frame rate to ask for, so drawAll() falls back on this delta.
    // With a driver at 60 frames the value would be 16.7 ms.
    manager->update(40.0f);
    CFrameRecorder frames;
    manager->drawAll();
    ASSERT_EQ(frames.frames.size(), 1u);
    EXPECT_FLOAT_EQ(frames.frames[0], 40.0f);
}

TEST(EngineObjectFactory, OneInstanceGivesEachManagerItsOwnProcessor)
{
    CEngineObjectFactory& factory = CEngineObjectFactory::getInstance();
    EXPECT_EQ(&factory, &CEngineObjectFactory::getInstance());
    ManagerPtr first = factory.createSceneManager(nullptr, nullptr);
    ManagerPtr second = factory.createSceneManager(nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(first->getSceneProcessors().size(), 1u);
    ASSERT_EQ(second->getSceneProcessors().size(), 1u);
    // The factory is shared but what it makes is not: each manager has a processor of its own.
    EXPECT_NE(first->getSceneProcessors()[0], second->getSceneProcessors()[0]);
    // One reference means that the manager is the sole owner and the factory kept none for itself.
    EXPECT_EQ(first->getSceneProcessors()[0]->getReferenceCount(), 1);
    EXPECT_EQ(factory.createReserved(), nullptr);
    // Skinning techniques belong to the caller and are deleted through the interface, unlike the
    // managers, which are counted by reference.
    const std::unique_ptr<tessel::collada::ISkinTechnique> software(
        factory.createSoftwareSkinningTechnique(nullptr, nullptr));
    const std::unique_ptr<tessel::collada::ISkinTechnique> hardware(factory.createSkinningTechnique(nullptr, nullptr));
    // Stops here if either is null, as the checks below call into both.
    ASSERT_TRUE(software && hardware);
    EXPECT_TRUE(software->isSoftware());
    EXPECT_FALSE(hardware->isSoftware());
    EXPECT_EQ(factory.createAnimationClipHandler(), nullptr);
}

}  // namespace
}  // namespace tessel::scene
