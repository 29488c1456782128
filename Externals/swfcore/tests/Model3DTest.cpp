// Model3D and ParticleSystem of zkuic.extensions: scenes, loading, nested
// models, the projection, and the animation, technique and light methods
// scripts call, on the ".bdae" fixture over the engine's null driver.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "FlashFXTestSupport.h"
#include "Model3DTestSupport.h"
#include "MovieTestSupport.h"
#include "ScriptTestSupport.h"
#include "SwfTestSupport.h"
#include "bdae/SwfcoreEffects.h"
#include "swfcore/builtins/ASModel3D.h"
#include "swfcore/core/Library.h"
#include "swfcore/display/DisplayCallbackInfo.h"
#include "swfcore/render/InitParams.h"
#include "swfcore/script/ASArray.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASModel3DEvent.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/ClassRegistry.h"
#include "swfcore/script/Player.h"
#include "tessel/collada/CColladaAnimationStreamingManager.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/animation/CSceneNodeAnimator.h"
#include "tessel/collada/animation/ITimeline.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/os/Timer.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/video/CLight.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CNullDriver.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"
#include "zktest/TempFolder.h"

namespace model3d_test {

using swfcore::ASModel3D;
using swfcore::ASObject;
using swfcore::ASValue;
using swfcore::Player;
using swfcore::String;
using swfcore::StrongRef;

// The engine's files and the player library over the null driver; the
// fixture files lie in the folder the engine reads from.
class Model3DFixture : public ::testing::Test {
protected:
    // The steps depend on each other: the fixture files are written before their folder becomes
    // the data folder, the driver exists before the parameters that carry it, and the library is
    // initialised before the Player is made. TearDown undoes the last two in reverse.
    void SetUp() override
    {
        // With the engine's clock stopped, time moves only when advance() sets it, so fades and
        // clip ends fall on exact millisecond counts.
        tessel::os::Timer::stop();
        // The same value `now` starts from, so the first advance(model, 16) is a step of 16 ms and
        // not a jump from some other time.
        tessel::os::Timer::setTime(kStart);
        const std::vector<uint8_t> effects =
            bdae::writePackage(bdae::buildResource(bdae::swfcoreEffects(SWFCORE_EFFECTS_DIR)));
        // The stream is a temporary: it is destroyed, and so flushed and closed, at the end of
        // this statement, before anything can read the file.
        std::ofstream(folder / "swfcore_effects.bdae", std::ios::binary)
            .write(reinterpret_cast<const char*>(effects.data()), std::streamsize(effects.size()));
        swftest::write_model3d_files(folder.Path(), SWFCORE_EFFECTS_DIR);
        fs->SetDataDir(folder.Path().c_str());
        fileSystem = new tessel::io::CFileSystem(fs.get());
        resFiles = new tessel::collada::CColladaResFileManager(fileSystem.get());
        driver = tessel::video::createNullDriver(nullptr);
        swfcore::InitParams params;
        params.driver = driver;
        params.host = &host;
        swfcore::init_library(params);
        player = std::make_unique<Player>();
    }
    void TearDown() override
    {
        // The player goes while the library it was made under is still up; the fixture's own
        // destructor would release it only after the shutdown below.
        player.reset();
        swfcore::shutdown_library();
        // The timer is shared by the whole process, so it is set running again for whatever test
        // comes next.
        tessel::os::Timer::start();
    }

    // Creates the instance through the class registry, by package and class name, then narrows the
    // plain object to a model. The returned reference takes its hold before `object` lets go, so
    // the instance is not freed in between.
    StrongRef<ASModel3D> make(const char* className = "Model3D")
    {
        StrongRef<ASObject> object(
            player->getClassRegistry().createInstance(String("zkuic.extensions"), String(className)));
        return StrongRef<ASModel3D>(as_cast<ASModel3D::kModel3DId, ASModel3D>(object.get()));
    }
    // Reaches the method by its script name instead of its C++ member, so the name lookup and the
    // reading of arguments are tested too. A method that gives no result is seen by the tests as
    // undefined.
    ASValue call(ASObject* object, const char* method, const std::vector<ASValue>& args)
    {
        swfcore::ASEnvironment env(player.get(), 16);
        ASValue result;
        swfcore::call_method_by_name(result, &env, object, method, args.data(), int32_t(args.size()));
        return result;
    }
    // A model loaded by its script method, with the animation files given.
    StrongRef<ASModel3D> loaded(const std::vector<const char*>& animations = {"walk.bdae", "run.bdae"})
    {
        StrongRef<ASModel3D> model = make();
        StrongRef<swfcore::ASArray> list(new (swfcore::swf_new(sizeof(swfcore::ASArray)))
                                             swfcore::ASArray(player.get()));
        // For `loaded({})` this loop does not run, and load receives an empty array as its second
        // argument, which is a different call from leaving the argument out.
        for (const char* file : animations) {
            list->push(ASValue(file));
        }
        call(model.get(), "load", {ASValue("box.bdae"), ASValue(static_cast<ASObject*>(list.get()))});
        return model;
    }
    // One advance of the model, the engine's clock moved on by `ms` first.
    void advance(ASModel3D* model, uint32_t ms)
    {
        // The clock and the argument of advance must tell the same step: 125 ms moves the clock by
        // 125 and passes 0.125 seconds. The clock goes first, so that the model's update already
        // reads the new time.
        now += ms;
        tessel::os::Timer::setTime(now);
        model->advance(float(ms) / 1000.0f);
    }
    // Takes a blender slot, not an entry index: entry i owns the slots 2i and 2i + 1. The model
    // must have an animator group, since the pointer is used unchecked.
    static float weight(ASModel3D* model, int32_t slot)
    {
        return model->getAnimatorGroup()->getBlender().getWeight(uint32_t(slot));
    }
    std::string printed() const { return host.printed(); }

    // Any start will do as long as SetUp and `now` share it.
    static constexpr uint32_t kStart = 100000;
    uint32_t now = kStart;
    // Members are destroyed in reverse order, so the folder, declared ahead of the file objects,
    // outlives them.
    zktest::TempFolder folder{"swfcore_model3d"};
    std::unique_ptr<zkf::Fs> fs = std::make_unique<zkf::Fs>();
    std::unique_ptr<zkf::FileStreamManager> streams = std::make_unique<zkf::FileStreamManager>();
    tessel::collada::CColladaAnimationStreamingManager streaming;
    boost::intrusive_ptr<tessel::io::CFileSystem> fileSystem;
    boost::intrusive_ptr<tessel::collada::CColladaResFileManager> resFiles;
    boost::intrusive_ptr<tessel::video::IVideoDriver> driver;
    // The library is given this object's address, so it must live until shutdown_library in
    // TearDown, which a member of the fixture does. Its `files` map also serves movies to the
    // player from memory.
    swftest::RecordingHost host;
    std::unique_ptr<Player> player;
};

TEST_F(Model3DFixture, ClassesOfThePackageMakeModels)
{
    swfcore::ClassRegistry& registry = player->getClassRegistry();
    swfcore::ASClass* model = registry.lookupClass(String("zkuic.extensions"), String("Model3D"), false);
    swfcore::ASClass* particles = registry.lookupClass(String("zkuic.extensions"), String("ParticleSystem"), false);
    ASSERT_NE(model, nullptr);
    ASSERT_NE(particles, nullptr);
    EXPECT_EQ(model->getBase(), registry.lookupClass(String("flash.display"), String("DisplayObjectContainer"), false));
    EXPECT_EQ(particles->getBase(), model);
    EXPECT_NE(registry.lookupClass(String("zkuic.extensions"), String("Model3DEvent"), false), nullptr);

    const StrongRef<ASModel3D> made = make();
    ASSERT_TRUE(made);
    const StrongRef<ASModel3D> system = make("ParticleSystem");
    ASSERT_TRUE(system);
    // Type ids answer along the line of inheritance: a particle system says yes to its own id and
    // to the model's, while a plain model says no to 68.
    const struct {
        const char* what;
        ASModel3D* object;
        int32_t id;
        bool is;
    } cases[] = {
        {"a model is a container", made.get(), 4, true},
        {"a model is a model", made.get(), 67, true},
        {"a model is no particle system", made.get(), 68, false},
        {"a particle system is a model", system.get(), 67, true},
        {"a particle system is one", system.get(), 68, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.object->is(c.id), c.is);
    }
    // A new model has its own empty scene, seen by its camera.
    ASSERT_NE(made->getSceneManager(), nullptr);
    EXPECT_EQ(made->getSceneManager()->getActiveCamera().get(), made->getCamera());
    // The node's class tells the two states apart throughout these tests: CEmptySceneNode for a
    // model with nothing loaded, CRootSceneNode for one built from a file.
    EXPECT_NE(dynamic_cast<tessel::scene::CEmptySceneNode*>(made->getRootNode()), nullptr);
    EXPECT_EQ(made->getRootNode()->getParent(), made->getSceneManager()->getRootSceneNode().get());
    EXPECT_EQ(made->getEntryCount(), 0);
}

TEST_F(Model3DFixture, LoadingTwiceReleasesTheFirstScene)
{
    StrongRef<ASModel3D> model = loaded();
    ASSERT_NE(dynamic_cast<tessel::collada::CRootSceneNode*>(model->getRootNode()), nullptr);
    // These three references keep the first scene alive past the second load. That makes the
    // reference counts readable, and it also means the new objects cannot be given the old
    // addresses, so comparing pointers below is a true test.
    boost::intrusive_ptr<tessel::scene::CSceneManager> firstManager(model->getSceneManager());
    const boost::intrusive_ptr<tessel::scene::ICameraSceneNode> firstCamera(model->getCamera());
    const boost::intrusive_ptr<tessel::scene::ISceneNode> firstRoot(model->getRootNode());
    call(model.get(), "load", {ASValue("box.bdae")});
    EXPECT_NE(model->getSceneManager(), firstManager.get());
    EXPECT_NE(model->getCamera(), firstCamera.get());
    EXPECT_NE(model->getRootNode(), firstRoot.get());
    // Only this test still holds them; its scene manager held the others.
    EXPECT_EQ(firstManager->getReferenceCount(), 1);
    // The manager must go before the next two counts are read: its destruction drops its own hold
    // on the camera and the root, which leaves the test's reference as the last one.
    firstManager = nullptr;
    EXPECT_EQ(firstCamera->getReferenceCount(), 1);
    EXPECT_EQ(firstRoot->getReferenceCount(), 1);
    // Without animation files the box carries no animator: no entries.
    EXPECT_EQ(model->getEntryCount(), 0);
    EXPECT_EQ(model->getAnimatorGroup(), nullptr);

    // A file that cannot be read keeps the empty scene and names the file.
    call(model.get(), "load", {ASValue("missing.bdae")});
    ASSERT_NE(model->getSceneManager(), nullptr);
    EXPECT_NE(dynamic_cast<tessel::scene::CEmptySceneNode*>(model->getRootNode()), nullptr);
    EXPECT_NE(printed().find("missing.bdae"), std::string::npos) << printed();

    call(model.get(), "unload", {});
    // An unloaded model has no scene at all, unlike a new one or one whose load failed, which both
    // keep an empty scene. Callers of these getters have to expect null here.
    EXPECT_EQ(model->getSceneManager(), nullptr);
    EXPECT_EQ(model->getRootNode(), nullptr);
    EXPECT_EQ(model->getCamera(), nullptr);
}

TEST_F(Model3DFixture, AnimatorsTheSceneCarriesGetOneEntryEach)
{
    // The scene is put together by hand and handed to installScene, because the files of the
    // fixture carry no animators inside the scene itself.
    const tessel::collada::CColladaDatabase box("box.bdae");
    boost::intrusive_ptr<tessel::collada::CRootSceneNode> root = box.constructScene(driver.get(), 64);
    ASSERT_TRUE(root);
    const tessel::collada::CColladaDatabase walk("walk.bdae");
    for (int i = 0; i < 3; ++i) {
        // The temporary pointer owns the new animator during the call; afterwards the root's own
        // reference keeps it alive.
        root->addAnimator(
            boost::intrusive_ptr<tessel::collada::CSceneNodeAnimator>(new tessel::collada::CSceneNodeAnimator(walk))
                .get());
    }
    StrongRef<ASModel3D> model = make();
    model->installScene(root, nullptr);
    ASSERT_EQ(model->getEntryCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        swfcore::Model3DAnimatorEntry* entry = model->getEntry(i);
        EXPECT_EQ(entry->id, i);
        // Slots are given out in pairs, so entry 2 has slots 4 and 5. Here both sides of the pair
        // are the one animator the scene carried.
        EXPECT_EQ(entry->slotA, 2 * i);
        EXPECT_EQ(entry->slotB, 2 * i + 1);
        EXPECT_EQ(entry->animatorA, entry->animatorB);
        EXPECT_EQ(entry->animatorA.get(), root->getAnimators()[size_t(i)].get());
        // Transition times are held in seconds: 0.001 is the default fade of 1 ms.
        EXPECT_FLOAT_EQ(entry->transitionTime, 0.001f);
        EXPECT_FLOAT_EQ(entry->weight, 1.0f);
        EXPECT_FALSE(entry->transitioning);
    }
    // No group: the count cannot grow and nothing reports an animation.
    model->setAnimatorCount(5);
    EXPECT_EQ(model->getEntryCount(), 3);
    EXPECT_TRUE(call(model.get(), "getCurrentAnimation", {}).isUndefined());
}

TEST_F(Model3DFixture, ChildModelsMoveBetweenParents)
{
    StrongRef<ASModel3D> first = loaded();
    StrongRef<ASModel3D> second = loaded();
    StrongRef<ASModel3D> child = loaded({});
    // A raw pointer, good only while the child keeps this scene. The last part of the test unloads
    // the child and does not use it again.
    tessel::scene::ISceneNode* childNode = child->getRootNode();

    call(first.get(), "addChildNode", {ASValue(static_cast<ASObject*>(child.get()))});
    EXPECT_EQ(child->getParentModel(), first.get());
    EXPECT_EQ(childNode->getParent(), first->getRootNode());
    EXPECT_EQ(first->getChildModelCount(), 1);

    // The child is not removed from `first` beforehand: adding it to a new parent has to detach it
    // from the old one, both in the model's child list and in the scene graph.
    call(second.get(), "addChildNode", {ASValue(static_cast<ASObject*>(child.get()))});
    EXPECT_EQ(child->getParentModel(), second.get());
    EXPECT_EQ(childNode->getParent(), second->getRootNode());
    EXPECT_EQ(first->getChildModelCount(), 0);
    // Checks the sibling chain itself, because a node could name its new parent and still be
    // linked among the old parent's children.
    for (tessel::scene::ISceneNode* n = first->getRootNode()->getFirstChild(); n != nullptr; n = n->getNextSibling()) {
        EXPECT_NE(n, childNode);
    }

    // Not its child: nothing changes.
    call(first.get(), "removeChildNode", {ASValue(static_cast<ASObject*>(child.get()))});
    EXPECT_EQ(child->getParentModel(), second.get());
    EXPECT_EQ(childNode->getParent(), second->getRootNode());

    // A model cannot take its own parent: the display would never end.
    call(child.get(), "addChildNode", {ASValue(static_cast<ASObject*>(second.get()))});
    EXPECT_EQ(second->getParentModel(), nullptr);

    // Out again, the child's node is back in its own scene.
    call(second.get(), "removeChildNode", {ASValue(static_cast<ASObject*>(child.get()))});
    EXPECT_EQ(child->getParentModel(), nullptr);
    EXPECT_EQ(childNode->getParent(), child->getSceneManager()->getRootSceneNode().get());

    // Unloading a child takes it out of its parent.
    call(first.get(), "addChildNode", {ASValue(static_cast<ASObject*>(child.get()))});
    call(child.get(), "unload", {});
    EXPECT_EQ(first->getChildModelCount(), 0);
    EXPECT_EQ(child->getParentModel(), nullptr);
}

// `user` is the address of an int owned by the test, which must outlive the last display of the
// model the callback is set on.
void count_display(const swfcore::DisplayCallbackInfo&, void* user)
{
    ++*static_cast<int*>(user);
}

TEST_F(Model3DFixture, NestedModelsDrawNothingAndTheProjectionFollowsTheMovie)
{
    host.files["movie.swf"] = swftest::build_movie_bytes(swftest::host_movie_json(true, Json::Value(Json::arrayValue)));
    StrongRef<swfcore::MovieDefImpl> definition = swfcore::read_movie(player.get(), "movie.swf");
    ASSERT_TRUE(definition);
    StrongRef<swfcore::RootMovie> movie = definition->createInstance();
    swfcore::SpriteInstance* stage = movie->getRootSpriteInstance();
    stage->executeFrameTags(0, false);
    StrongRef<ASModel3D> parent = loaded();
    StrongRef<ASModel3D> child = loaded({});
    stage->addChild(parent.get());
    stage->addChild(child.get());
    int childDisplays = 0;
    child->setDisplayCallback(count_display, &childDisplays);
    // The baseline: it shows that the hook fires at all, so the unchanged count after nesting
    // means something.
    child->display();
    EXPECT_EQ(childDisplays, 1) << "a model on its own displays";

    parent->addChildNode(child.get());
    child->display();
    EXPECT_EQ(childDisplays, 1) << "a nested model displays nothing, its hook included";

    // Displaying is what sets up the camera, so the matrix and the positions below can be read
    // only after this call.
    parent->display();
    const tessel::core::matrix4& projection = parent->getCamera()->getProjectionMatrix();
    // The distances are recovered from a perspective matrix with m10 = -(f + n) / (f - n) and m14
    // = -2fn / (f - n). Then m10 - 1 = -2f / (f - n), so m14 / (m10 - 1) is the near distance n,
    // and in the same way m14 / (m10 + 1) is the far distance f.
    const float m10 = projection[10];
    const float m14 = projection[14];
    EXPECT_NEAR(m14 / (m10 - 1.0f), std::cos(27.5 * M_PI / 180.0), 1e-3) << "near distance at field of view 55";
    EXPECT_NEAR(0.887, m14 / (m10 - 1.0f), 1e-3);
    // The tolerance is wide because m10 lies very close to -1: with n = 0.887 and f = 200000 the
    // sum m10 + 1 is about -0.0000089, and a float near 1 is only exact to about 0.0000001, so
    // nearly all its digits cancel.
    EXPECT_NEAR(m14 / (m10 + 1.0f) / 200000.0f, 1.0f, 0.05f) << "far distance";
    // The pair -1 and 0 marks a perspective matrix, where w becomes -z; an orthographic one would
    // have 0 and 1 in these places.
    EXPECT_FLOAT_EQ(projection[11], -1.0f);
    EXPECT_FLOAT_EQ(projection[15], 0.0f);
    // The camera stands at the movie's perspective distance.
    EXPECT_FLOAT_EQ(parent->getCamera()->getPosition().Z, -movie->getCameraDistance());
    // The stage origin moved to its centre: a model at the stage's top left
    // sits half a stage left of and above the camera's axis.
    const tessel::core::vector3df place = parent->getRootNode()->getAbsolutePosition();
    // Half a stage is 200 units each way, so a model at (0, 0) lands at (-200, -200). Y counts
    // downwards, which makes the negative value lie above the axis.
    EXPECT_FLOAT_EQ(place.X, -200.0f);
    EXPECT_FLOAT_EQ(place.Y, -200.0f);
}

TEST_F(Model3DFixture, ParticleSystemsLoadAsModels)
{
    StrongRef<ASModel3D> system = make("ParticleSystem");
    // The cast is unchecked and relies on the class name given to make() just above.
    auto* particles = static_cast<swfcore::ASParticleSystem*>(system.get());
    EXPECT_TRUE(particles->loadParticles("box.bdae"));
    EXPECT_NE(dynamic_cast<tessel::collada::CRootSceneNode*>(system->getRootNode()), nullptr);
    // The script's load is Model3D's.
    call(system.get(), "load", {ASValue("box.bdae"), ASValue(static_cast<ASObject*>(nullptr))});
    EXPECT_NE(dynamic_cast<tessel::collada::CRootSceneNode*>(system->getRootNode()), nullptr);
    // A null list is accepted and means no animation files, so no animator group is made.
    EXPECT_EQ(system->getAnimatorGroup(), nullptr);
}

// ---- The animation natives ----

int32_t clip_of(tessel::scene::ISceneNodeAnimator* animator)
{
    // Clips count in the order the file lists them: in "walk.bdae", "idle" is 0 and "wave" is 1.
    // The animator must have a timeline.
    return animator->getTimeline()->getCurrentClipIndex();
}

TEST_F(Model3DFixture, AnAnimationListMakesOneEntryOfTwoAnimators)
{
    StrongRef<ASModel3D> model = loaded();
    ASSERT_NE(model->getAnimationSet(), nullptr);
    EXPECT_EQ(model->getAnimationSet()->getAnimationLibraryCount(), 2);
    ASSERT_NE(model->getAnimatorGroup(), nullptr);
    ASSERT_EQ(model->getEntryCount(), 1);
    swfcore::Model3DAnimatorEntry* entry = model->getEntry(0);
    EXPECT_NE(entry->animatorA, entry->animatorB);
    // Two files and two animators is a coincidence of this fixture: the pair exists so that one
    // side can fade into the other, and either side can play either file.
    EXPECT_EQ(model->getAnimatorGroup()->getBlender().getAnimatorCount(), 2);
    EXPECT_FLOAT_EQ(weight(model.get(), 0), 1.0f);
    EXPECT_FLOAT_EQ(weight(model.get(), 1), 0.0f);
    // The group hangs on the root node as its last animator, next to any the scene already has.
    EXPECT_EQ(model->getRootNode()->getAnimators().back().get(), model->getAnimatorGroup());
    // Animations are numbered by their place in the list given to load, so 0 is "walk.bdae".
    EXPECT_EQ(call(model.get(), "getCurrentAnimation", {}).toNumber(), 0.0);
}

TEST_F(Model3DFixture, CrossFadesMoveTheBlendWeightsAndSwapTheSlots)
{
    StrongRef<ASModel3D> model = loaded();
    swfcore::Model3DAnimatorEntry* entry = model->getEntry(0);
    // Kept as a plain pointer to this one animator, so that the checks below go on naming the same
    // object whichever side is shown. The cast is needed for getCurrentAnimation.
    auto* animatorB = dynamic_cast<tessel::collada::CSceneNodeAnimator*>(entry->animatorB.get());
    ASSERT_NE(animatorB, nullptr);

    // The default 1 ms fade ends on the first advance.
    call(model.get(), "setCurrentAnimation", {ASValue(1)});
    EXPECT_TRUE(entry->transitioning);
    // The shown animator is left playing, since the fade needs the old and the new animation side
    // by side.
    EXPECT_EQ(animatorB->getCurrentAnimation(), 1) << "the other animator switches";
    advance(model.get(), 16);
    EXPECT_FALSE(entry->transitioning);
    // The end of a fade exchanges the slot numbers only; animatorA and animatorB stay where they
    // are. slotA is therefore the slot being shown, now 1, which belongs to animatorB.
    EXPECT_EQ(entry->slotA, 1);
    EXPECT_EQ(entry->slotB, 0);
    EXPECT_FLOAT_EQ(weight(model.get(), 0), 0.0f);
    EXPECT_FLOAT_EQ(weight(model.get(), 1), 1.0f);
    EXPECT_EQ(call(model.get(), "getCurrentAnimation", {}).toNumber(), 1.0);

    // Twice before an advance: the same other animator (A now) both times.
    auto* animatorA = dynamic_cast<tessel::collada::CSceneNodeAnimator*>(entry->animatorA.get());
    call(model.get(), "setCurrentAnimation", {ASValue(1)});
    call(model.get(), "setCurrentAnimation", {ASValue(0)});
    // The first call set this animator to 1 and the second set it back to 0. A second call during
    // a fade thus picks a new target and does not touch the animator being shown, which still
    // plays 1.
    EXPECT_EQ(animatorA->getCurrentAnimation(), 0);
    EXPECT_EQ(animatorB->getCurrentAnimation(), 1);

    // A 250 ms fade at weight 0.5, half way.
    call(model.get(), "setTransitionTime", {ASValue(250)});
    call(model.get(), "setWeight", {ASValue(0.5)});
    // The fade was started before its time and weight were changed, and no time has passed since,
    // so it runs with the new values: 125 of 250 ms is half way.
    advance(model.get(), 125);
    EXPECT_TRUE(entry->transitioning);
    // Each side has half of the entry's weight: 0.5 * 0.5 = 0.25. The two together always make up
    // the entry's weight during this fade.
    EXPECT_NEAR(weight(model.get(), entry->slotA), 0.25f, 1e-4);
    EXPECT_NEAR(weight(model.get(), entry->slotB), 0.25f, 1e-4);
    advance(model.get(), 125);
    EXPECT_FALSE(entry->transitioning);
    // The slots have swapped back, so slot 0 now holds the full entry weight of 0.5 and slot 1
    // nothing.
    EXPECT_NEAR(weight(model.get(), 0), 0.5f, 1e-4);
    EXPECT_NEAR(weight(model.get(), 1), 0.0f, 1e-4);
}

TEST_F(Model3DFixture, EntryMethodsTakeTheirArguments)
{
    StrongRef<ASModel3D> model = loaded();
    // This pointer is used again after the count has grown to its limit, so an entry has to keep
    // its address when others are added.
    swfcore::Model3DAnimatorEntry* first = model->getEntry(0);

    // animatorCount adds entries, never removes them, and stops at 64.
    ASSERT_TRUE(model->setMember(String("animatorCount"), ASValue(3)));
    ASSERT_EQ(model->getEntryCount(), 3);
    for (int32_t i = 1; i < 3; ++i) {
        EXPECT_EQ(model->getEntry(i)->slotA, 2 * i);
        EXPECT_EQ(model->getEntry(i)->slotB, 2 * i + 1);
        // An added entry starts with its first slot at full weight and its second silent, like the
        // entry load makes: entry 1 has slot 2 at 1 and slot 3 at 0.
        EXPECT_FLOAT_EQ(weight(model.get(), 2 * i), 1.0f);
        EXPECT_FLOAT_EQ(weight(model.get(), 2 * i + 1), 0.0f);
    }
    model->setMember(String("animatorCount"), ASValue(1));
    EXPECT_EQ(model->getEntryCount(), 3);
    printed();
    model->setMember(String("animatorCount"), ASValue(1e9));
    EXPECT_EQ(model->getEntryCount(), ASModel3D::kMaxAnimatorEntries);
    const std::string log = printed();
    // Equal first and last positions mean at most one message; both searches also agree when there
    // is none, which is why the next check is needed.
    EXPECT_EQ(log.find("animatorCount"), log.rfind("animatorCount")) << "one message: " << log;
    EXPECT_NE(log.find("animatorCount"), std::string::npos);

    model->setMember(String("scale"), ASValue(2.5));
    EXPECT_FLOAT_EQ(model->getScale(), 2.5f);

    // The value comes first in the arguments and the entry index last; without an index the call
    // goes to entry 0. Milliseconds turn into seconds, so 250 is stored as 0.25.
    const struct {
        const char* what;
        const char* method;
        std::vector<ASValue> args;
        int32_t entry;
        float transition;
    } times[] = {
        {"0 ms is 1 ms", "setTransitionTime", {ASValue(0)}, 0, 0.001f},
        {"no argument is 1 ms", "setTransitionTime", {}, 0, 0.001f},
        {"on entry 1", "setTransitionTime", {ASValue(250), ASValue(1)}, 1, 0.25f},
        {"NaN is 1 ms", "setTransitionTime", {ASValue(std::nan("")), ASValue(2)}, 2, 0.001f},
    };
    for (const auto& c : times) {
        SCOPED_TRACE(c.what);
        // A value no case expects, so a call that leaves the field alone fails the check.
        model->getEntry(c.entry)->transitionTime = 9.0f;
        call(model.get(), c.method, c.args);
        EXPECT_FLOAT_EQ(model->getEntry(c.entry)->transitionTime, c.transition);
    }

    // Clips by index and by name, on the current animator; each restarts the
    // cross-fade.
    const struct {
        const char* what;
        ASValue clip;
        int32_t expected;
    } clips[] = {
        {"by index", ASValue(1), 1},
        {"by name", ASValue("idle"), 0},
        {"a name in other case", ASValue("WAVE"), 1},
        {"an unknown name keeps the clip", ASValue("jump"), 1},
        {"NaN goes by its text, unknown", ASValue(std::nan("")), 1},
    };
    // Nothing advances between the rows, so they all act on the same animator and each starts from
    // the clip the row before left. The order matters: "WAVE" leaves clip 1, and the last two rows
    // expect that 1 to remain.
    for (const auto& c : clips) {
        SCOPED_TRACE(c.what);
        // Both fields are set to what a restarted fade cannot have. The check then shows that even
        // an unknown name, which changes no clip, starts the fade again.
        first->transitioning = false;
        first->elapsed = 0.5f;
        call(model.get(), "setClip", {c.clip});
        EXPECT_EQ(clip_of(first->getCurrentAnimator()), c.expected);
        EXPECT_TRUE(first->transitioning);
        EXPECT_FLOAT_EQ(first->elapsed, 0.0f);
    }

    call(model.get(), "setLoop", {ASValue(false), ASValue(1)});
    // The setting goes to both animators of the entry, so it holds whichever side a later fade
    // shows; entry 0 keeps looping.
    EXPECT_FALSE(model->getEntry(1)->animatorA->getTimeline()->isLooping());
    EXPECT_FALSE(model->getEntry(1)->animatorB->getTimeline()->isLooping());
    EXPECT_TRUE(first->animatorA->getTimeline()->isLooping());
    call(model.get(), "setWeight", {ASValue(0.25), ASValue(2)});
    EXPECT_FLOAT_EQ(model->getEntry(2)->weight, 0.25f);

    // Indices outside the entries do nothing.
    for (const char* method : {"setCurrentAnimation", "setClip", "setTransitionTime", "setLoop", "setWeight"}) {
        SCOPED_TRACE(method);
        // The value 0 is acceptable to each of these methods, so the index alone is at fault. With
        // 64 entries the last valid index is 63. There is nothing to compare here: the calls just
        // have to return.
        call(model.get(), method, {ASValue(0), ASValue(99)});
        call(model.get(), method, {ASValue(0), ASValue(-1)});
    }
    EXPECT_TRUE(call(model.get(), "getCurrentAnimation", {ASValue(99)}).isUndefined());
    // Another receiver is left alone.
    StrongRef<ASObject> plain = swftest::make_plain_object(player.get());
    for (const char* method : {"setClip", "setTechnique", "addLight"}) {
        swfcore::ASEnvironment env(player.get(), 8);
        ASValue result;
        const ASValue arg(0);
        ASValue function;
        // The function is read from the model but called with a plain object as its receiver, as a
        // script can do by passing a method around. The native has to check what it is called on
        // before using it as a model.
        model->getMemberByName(String(method), function);
        swfcore::call_method(result, function, &env, ASValue(plain.get()), 0, env.stackSize() - 1, method);
        EXPECT_TRUE(result.isUndefined());
    }
}

TEST_F(Model3DFixture, LightsHangUnderTheRootNode)
{
    StrongRef<ASModel3D> model = loaded({});
    call(model.get(), "addLight", {});
    call(model.get(), "addLight", {});
    ASSERT_EQ(model->getLightCount(), 2);
    // The second light is the one changed, so a method that ignored its index and always took the
    // first would be noticed.
    tessel::scene::CLightSceneNode* light = model->getLight(1);
    EXPECT_EQ(light->getParent(), model->getRootNode());
    EXPECT_EQ(light->getLight()->getAmbientColor().r, 1.0f);
    EXPECT_EQ(light->getLight()->getIntensity(), 1.0f);
    EXPECT_EQ(light->getAutomaticCulling(0), tessel::scene::EAC_OFF);

    call(model.get(), "setLightPosition", {ASValue(1), ASValue(1), ASValue(2), ASValue(3)});
    // The index leads here, followed by red, green, blue and alpha. The colour fractions all
    // differ, so exchanged channels would show, and each is exact in a float.
    call(model.get(), "setLightDiffuse", {ASValue(1), ASValue(0.5), ASValue(0.25), ASValue(0.125), ASValue(1)});
    EXPECT_EQ(light->getPosition(), tessel::core::vector3df(1, 2, 3));
    const tessel::video::SColorf& diffuse = light->getLight()->getDiffuseColor();
    EXPECT_FLOAT_EQ(diffuse.r, 0.5f);
    EXPECT_FLOAT_EQ(diffuse.g, 0.25f);
    EXPECT_FLOAT_EQ(diffuse.b, 0.125f);
    EXPECT_FLOAT_EQ(diffuse.a, 1.0f);
    // The first light is untouched, and indices outside the lights do nothing.
    EXPECT_EQ(model->getLight(0)->getPosition(), tessel::core::vector3df(0, 0, 0));
    // Two lights have the indices 0 and 1, so 2 is the first one past the end.
    call(model.get(), "setLightPosition", {ASValue(2), ASValue(9), ASValue(9), ASValue(9)});
    call(model.get(), "setLightDiffuse", {ASValue(-1), ASValue(0), ASValue(0), ASValue(0), ASValue(0)});
    EXPECT_EQ(light->getPosition(), tessel::core::vector3df(1, 2, 3));
}

// What the listener saw of each "timeline_end", and optionally what it does.
struct HeardEnds {
    std::string seen;
    // When set, the listener unloads this model after noting each event. The pointer is not owned,
    // so the test must keep the model alive.
    ASModel3D* unloadOnHearing = nullptr;
};
// The native listener gets no pointer of the test's own, so its state is reached through this
// global. It points at a local of the running test and must be cleared before that local goes.
HeardEnds* gHeard = nullptr;

void hear_timeline_end(const swfcore::FunctionCall& call)
{
    // Anything that is not a Model3DEvent gives null here and is ignored below.
    auto* event = as_cast<swfcore::ASModel3DEvent::kModel3DEventId, swfcore::ASModel3DEvent>(call.arg(0).toObject());
    if (event == nullptr || gHeard == nullptr) {
        return;
    }
    const char* names[] = {"type", "animatorID", "animationID", "currentClipIndex"};
    for (const char* name : names) {
        ASValue value;
        event->getMemberByName(String(name), value);
        String scratch;
        // The text is copied into `seen` at once, since toString is handed `scratch`, which lives
        // only for this turn of the loop.
        gHeard->seen += std::string(name) + "=" + value.toString(scratch).c_str() + " ";
    }
    gHeard->seen += "; ";
    if (gHeard->unloadOnHearing != nullptr) {
        // This comes after the event is noted, and runs while the model is still inside the
        // advance that sent it.
        gHeard->unloadOnHearing->unload();
    }
}

TEST_F(Model3DFixture, TimelineEndsReachScriptsAfterTheSceneUpdate)
{
    HeardEnds heard;
    gHeard = &heard;
    StrongRef<ASModel3D> model = loaded();
    StrongRef<swfcore::ASCppFunction> listener = swftest::make_native(hear_timeline_end);
    call(model.get(), "addEventListener", {ASValue("timeline_end"), ASValue(static_cast<ASObject*>(listener.get()))});
    // A clip change fades from the current animator to the other one: after
    // two of them the first animator plays "wave" again, shown alone.
    call(model.get(), "setClip", {ASValue("wave")});
    // Well past the 1 ms fade, so the shown side changes here. The second setClip then acts on the
    // other animator, and its fade leads back to the first, which already has "wave".
    advance(model.get(), 16);
    call(model.get(), "setClip", {ASValue("wave")});
    advance(model.get(), 16);
    EXPECT_EQ(heard.seen, "");
    EXPECT_EQ(model->getEntry(0)->getCurrentAnimator(), model->getEntry(0)->animatorA.get());
    // Past the 500 ms of "wave".
    advance(model.get(), 600);
    // Both animators have been set to "wave", yet a single event is heard, for the one being
    // shown. Clip 1 of animation 0 is "wave" of "walk.bdae".
    EXPECT_EQ(heard.seen, "type=timeline_end animatorID=0 animationID=0 currentClipIndex=1 ; ") << heard.seen;

    // A second entry playing the second file ends too; a listener that
    // unloads the model in the middle of it is safe.
    heard.seen.clear();
    model->setAnimatorCount(2);
    call(model.get(), "setCurrentAnimation", {ASValue(1), ASValue(1)});
    // Finishes the fade to "run.bdae" on entry 1, so that its animation is the one shown when the
    // long step comes.
    advance(model.get(), 16);
    heard.seen.clear();
    heard.unloadOnHearing = model.get();
    // 900 ms passes the 800 ms of "run".
    advance(model.get(), 900);
    // A search and not an exact match, because entry 0 can end in the same step. Its listener call
    // may already have unloaded the model, and the event of entry 1 still has to arrive.
    EXPECT_NE(heard.seen.find("animatorID=1 animationID=1 currentClipIndex=0"), std::string::npos) << heard.seen;
    EXPECT_EQ(model->getSceneManager(), nullptr);
    // Advancing a model that has no scene must do nothing.
    advance(model.get(), 16);
    gHeard = nullptr;
}

// A bytecode movie makes a model, loads it with an animation list, sets its
// members and asks it for an animation, as the menus do.
TEST_F(Model3DFixture, BytecodeScriptsDriveModels)
{
    // The script keeps the model as "m" on its own object and starts animation 1 on entry 2. It
    // then traces that entry's current animation in the same run, before any time has passed.
    const std::string script =
        "ns $ext package \"zkuic.extensions\"\nmn $Model3D qname $ext \"Model3D\"\n"
        "method $main\nend\nbody $main\n  maxstack 8\n  locals 2\n  getlocal0\n  pushscope\n"
        "  getlocal0\n  findpropstrict $Model3D\n  constructprop $Model3D 0\n  setproperty \"m\"\n"
        "  getlocal0\n  getproperty \"m\"\n  pushstring \"box.bdae\"\n  pushstring \"walk.bdae\"\n"
        "  pushstring \"run.bdae\"\n  newarray 2\n  callpropvoid \"load\" 2\n"
        "  getlocal0\n  getproperty \"m\"\n  pushbyte 3\n  setproperty \"scale\"\n"
        "  getlocal0\n  getproperty \"m\"\n  pushbyte 3\n  setproperty \"animatorCount\"\n"
        "  getlocal0\n  getproperty \"m\"\n  pushbyte 1\n  pushbyte 2\n  callpropvoid \"setCurrentAnimation\" 2\n"
        "  findpropstrict \"trace\"\n  getlocal0\n  getproperty \"m\"\n  pushbyte 2\n"
        "  callproperty \"getCurrentAnimation\" 1\n  callpropvoid \"trace\" 1\n"
        "  returnvoid\nend\nscript\n  init $main\nend\n";
    Json::Value tags(Json::arrayValue);
    Json::Value abc;
    abc["type"] = "abc";
    abc["name"] = "main";
    abc["script"] = script;
    // The script tag stands before the frame tag, which makes it part of the first frame.
    tags.append(abc);
    tags.append(swftest::frame_tag());
    host.files["main.swf"] = swftest::build_movie_bytes(swftest::host_movie_json(true, tags));
    player->initGlobals();
    StrongRef<swfcore::RootMovie> movie = player->loadFile("main.swf");
    ASSERT_TRUE(movie);
    // A step of zero seconds: the first frame gets its turn, but no fade moves on.
    movie->advance(0.0f, false);
    ASValue value;
    // What the script stored with setproperty is found as a member of the root sprite.
    movie->getRootSpriteInstance()->getMemberByName(String("m"), value);
    auto* model = as_cast<ASModel3D::kModel3DId, ASModel3D>(value.toObject());
    ASSERT_NE(model, nullptr) << printed();
    EXPECT_NE(dynamic_cast<tessel::collada::CRootSceneNode*>(model->getRootNode()), nullptr);
    EXPECT_EQ(model->getAnimationSet()->getAnimationLibraryCount(), 2);
    EXPECT_FLOAT_EQ(model->getScale(), 3.0f);
    ASSERT_EQ(model->getEntryCount(), 3);
    // The fade set off by the script is still waiting for its first advance.
    EXPECT_TRUE(model->getEntry(2)->transitioning);
    // The trace prints 0 and not 1: until the fade ends, getCurrentAnimation reports the animation
    // of the side still shown, as the tests above also find.
    EXPECT_NE(printed().find("0\n"), std::string::npos) << printed();
    // The test's reference and the player's root both let the movie go here, ahead of the player's
    // release in TearDown.
    movie = nullptr;
    player->setRoot(nullptr);
}

}  // namespace model3d_test
