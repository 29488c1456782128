// The model kit run as a whole process; what it writes is loaded back with
// the engine's Collada database and scene construction over the null driver.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/CColladaAnimationStreamingManager.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/CColladaSkinnedMesh.h"
#include "tessel/collada/CColladaSkinnedMeshSceneNode.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/animation/CSceneNodeAnimator.h"
#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"
#include "tessel/collada/animation/SAnimationEvent.h"
#include "tessel/collada/ps/CParticleSystemManager.h"
#include "tessel/collada/ps/IColladaParticleSystem.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/ICameraSceneNode.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/video/CNullDriver.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace modelkittest {

using tessel::collada::CColladaDatabase;
using tessel::collada::CRootSceneNode;
using tessel::scene::ISceneNode;

// Error output is joined to the normal output by 2>&1, because the tests for refused input look
// for the message in outcome.output. The program path is quoted here, the arguments by the caller.
zktest::CommandOutcome Modelkit(const std::string& arguments)
{
    return zktest::RunCommand(std::string("'") + MODELKIT_PROGRAM + "' " + arguments + " 2>&1");
}

// Keeps a path with spaces together as one shell argument; the path must not contain a single
// quote.
std::string Quoted(const std::string& path)
{
    return "'" + path + "'";
}

// Full path of the car's description. It is not quoted, so it is passed through Quoted wherever it
// enters a command line.
const std::string kCar = std::string(MODELKIT_MODELS) + "/car.json";

// The folder is the engine's data directory, so scenes load by file name.
class ModelkitTest : public testing::Test {
protected:
    // Builds the engine's surroundings from the bottom up: the data directory first, then the
    // streams, the file system on top of it and the manager of loaded files, all before a test
    // loads a scene.
    ModelkitTest() : fs(std::make_unique<zkf::Fs>())
    {
        fs->SetDataDir(folder.Path().c_str());
        streams = std::make_unique<zkf::FileStreamManager>();
        fileSystem = new tessel::io::CFileSystem(fs.get());
        resFiles = new tessel::collada::CColladaResFileManager(fileSystem.get());
        // The plain null driver is enough, since no test here asks a material for the renderer of
        // its effect.
        driver = tessel::video::createNullDriver(nullptr);
    }

    // Writes `model` (a description file) as `name` and loads its scene.
    boost::intrusive_ptr<CRootSceneNode> Load(const std::string& model, const std::string& name,
                                              const std::string& options = "")
    {
        const zktest::CommandOutcome built =
            Modelkit("build " + Quoted(model) + " " + Quoted(folder / name) + " " + options);
        // ASSERT_EQ cannot be used in a function that returns a value, so a failed build is
        // reported and the loading is still tried. The tests therefore check the returned scene
        // before they use it.
        EXPECT_EQ(built.exitCode, 0) << built.output;
        // The bare name is enough because the file was written into the data directory. The caller
        // holds the scene; pointers to its nodes and animators are good for as long as it does.
        return CColladaDatabase::constructScene(name.c_str(), driver.get());
    }

    // For descriptions written out in a test. The description is stored beside the result under
    // the longer name, so "lens.bdae" is built from "lens.bdae.json".
    boost::intrusive_ptr<CRootSceneNode> LoadText(const std::string& description, const std::string& name)
    {
        folder.Write(name + ".json", description);
        return Load(folder / (name + ".json"), name);
    }

    // Gives the first animator of the root, where the kit's clips are found after loading, or null
    // when there is no root, no animator or one of another kind. The pointer is borrowed: the
    // scene has to be kept while it is used.
    static tessel::collada::IColladaSceneNodeAnimator* AnimatorOf(ISceneNode* root)
    {
        // The check for an empty list has to come before front(), which is undefined on an empty
        // container.
        if (root == nullptr || root->getAnimators().empty()) {
            return nullptr;
        }
        return dynamic_cast<tessel::collada::IColladaSceneNodeAnimator*>(root->getAnimators().front().get());
    }

    // Declared first so that it is made before the members below and destroyed after them.
    zktest::tessel::SharedStringHeapScope heap;
    // Every test gets a fresh fixture and with it a folder of its own, so several tests can write
    // "car.bdae" without meeting each other's files.
    zktest::TempFolder folder{"modelkit"};
    std::unique_ptr<zkf::Fs> fs;
    std::unique_ptr<zkf::FileStreamManager> streams;
    // Animators read their key data through it.
    tessel::collada::CColladaAnimationStreamingManager streaming;
    boost::intrusive_ptr<tessel::io::CFileSystem> fileSystem;
    boost::intrusive_ptr<tessel::collada::CColladaResFileManager> resFiles;
    boost::intrusive_ptr<tessel::video::IVideoDriver> driver;
};

// Every node of the subtree, depth first.
void Collect(ISceneNode* node, std::vector<ISceneNode*>& out)
{
    // The starting node is part of the result, which matters wherever the nodes are counted. It
    // must not be null.
    out.push_back(node);
    // Taken again at every level of the recursion while the outer ones are still held.
    tessel::scene::SSceneGraphReadLock lock;
    for (ISceneNode& child : node->getChildren()) {
        Collect(&child, out);
    }
}

// The placeholder car has the nodes the race car looks up, where it looks
// for them, and a skinned mesh node over the body and the four tires.
TEST_F(ModelkitTest, ThePlaceholderCarHasEveryNodeTheCarLooksUp)
{
    const boost::intrusive_ptr<CRootSceneNode> car = Load(kCar, "car.bdae");
    ASSERT_TRUE(car);
    // "Root" and "ROOT" are two different nodes, one under Body_Center and one under the scene, so
    // their names have to be told apart by case.
    const struct {
        const char* parent;  // empty: the scene's root
        const char* name;
    } cases[] = {
        {"", "SHADOW"},      {"", "Body_Center"}, {"Body_Center", "Root"}, {"", "ROOT"},
        {"ROOT", "TIRE_FL"}, {"ROOT", "TIRE_FR"}, {"ROOT", "TIRE_BL"},     {"ROOT", "TIRE_BR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The lookup starts at the expected parent and not at the scene, so a node that sits in
        // another branch is not found.
        const boost::intrusive_ptr<ISceneNode> parent =
            *c.parent == '\0' ? boost::intrusive_ptr<ISceneNode>(car) : car->getSceneNodeFromName(c.parent);
        ASSERT_TRUE(parent);
        const boost::intrusive_ptr<ISceneNode> node = parent->getSceneNodeFromName(c.name);
        ASSERT_TRUE(node);
        // The kit gives a node its name as its id too, so a search by id over the whole car has to
        // end at the same node.
        EXPECT_EQ(car->getSceneNodeFromUID(c.name), node);
    }
    // The shadow's mesh is its first child.
    tessel::scene::SSceneGraphReadLock lock;
    EXPECT_NE(car->getSceneNodeFromName("SHADOW")->getFirstChild(), nullptr);

    std::vector<ISceneNode*> nodes;
    Collect(car.get(), nodes);
    std::vector<tessel::collada::CColladaSkinnedMesh*> skins;
    for (ISceneNode* node : nodes) {
        // The type decides which nodes count; the cast after it must then succeed, and a null
        // there means that type and class disagree.
        if (node->getType() == tessel::collada::ESNT_COLLADA_SKINNED_MESH) {
            auto* meshNode = dynamic_cast<tessel::collada::CColladaSkinnedMeshSceneNode*>(node);
            ASSERT_NE(meshNode, nullptr);
            // This cast may give null as well; the null is stored and caught by the assertion on
            // skins[0] after the loop.
            skins.push_back(dynamic_cast<tessel::collada::CColladaSkinnedMesh*>(meshNode->getMesh().get()));
        }
    }
    // One skin for the whole car: a second skinned node would fail here before skins[0] is looked
    // at.
    ASSERT_EQ(skins.size(), 1u);
    ASSERT_NE(skins[0], nullptr);
    EXPECT_EQ(skins[0]->getJointCount(), 5u) << "the chassis and four tires";
    // One influence per vertex means that each part follows a single joint and moves as a rigid
    // piece.
    EXPECT_EQ(skins[0]->getInfluenceCount(), 1u);
    EXPECT_GE(skins[0]->getMeshBufferCount(), 3u) << "paint, tires and trim at least";
}

// Every clip the race plays on the car is in the clip table, as long as
// the description says, one after the other on the timeline.
TEST_F(ModelkitTest, ThePlaceholderCarHasEveryClipTheRacePlays)
{
    const boost::intrusive_ptr<CRootSceneNode> car = Load(kCar, "car.bdae");
    ASSERT_TRUE(car);
    tessel::collada::IColladaSceneNodeAnimator* animator = AnimatorOf(car.get());
    ASSERT_NE(animator, nullptr);
    ASSERT_TRUE(animator->getTimeline());
    tessel::collada::ITimeline& timeline = *animator->getTimeline();
    const std::pair<const char*, float> clips[] = {
        {"idle", 1200},         {"idle_02", 1600},       {"accelerate", 600},           {"break", 500},
        {"win_04", 1500},       {"sad_02", 1400},        {"side_hit_a_wall_left", 500}, {"side_hit_a_wall_right", 500},
        {"vroosha_left", 1000}, {"vroosha_right", 1000},
    };
    // Starts below 0 so that the first clip may begin at time 0 and still pass the strict
    // comparison in the loop.
    float end = -1;
    // The table has to stay in the order of the timeline, because each clip is compared with the
    // end of the one listed before it.
    for (const auto& [name, length] : clips) {
        SCOPED_TRACE(name);
        const int index = animator->findClip(name);
        ASSERT_GE(index, 0);
        EXPECT_STREQ(timeline.getClipName(index), name);
        EXPECT_FLOAT_EQ(timeline.getClipDuration(index), length);
        // The comparison is strict: if idle ran from 0 to 1200, idle_02 would have to start later
        // than 1200, so that no moment belongs to both clips.
        EXPECT_GT(timeline.getClipStart(index), end) << "no two clips share a time";
        end = timeline.getClipEnd(index);
    }
    // The same number as there are rows in the table, so the car has no clip that the table leaves
    // out.
    EXPECT_EQ(timeline.getClipCount(), 10);
    // A name that is not in the clip table gives a negative index, which is what the checks for 0
    // and above in these tests rely on.
    EXPECT_LT(animator->findClip("nothing"), 0);
}

// The town's traffic vehicle: the race car's nodes and clips, and its
// special action after them.
TEST_F(ModelkitTest, TheTrafficVehicleAddsItsSpecialActionToTheRaceClips)
{
    const boost::intrusive_ptr<CRootSceneNode> vehicle =
        Load(std::string(MODELKIT_MODELS) + "/char_traffic.json", "char_TEST_low.bdae");
    ASSERT_TRUE(vehicle);
    for (const char* node : {"SHADOW", "ROOT", "Body_Center", "Root"}) {
        EXPECT_TRUE(vehicle->getSceneNodeFromName(node)) << node;
    }
    // The loop above finds "Root" anywhere in the vehicle; looking again from Body_Center shows
    // that it hangs below that node.
    const boost::intrusive_ptr<ISceneNode> bodyCentre = vehicle->getSceneNodeFromName("Body_Center");
    ASSERT_TRUE(bodyCentre);
    EXPECT_TRUE(bodyCentre->getSceneNodeFromName("Root")) << "under Body_Center";
    tessel::collada::IColladaSceneNodeAnimator* animator = AnimatorOf(vehicle.get());
    ASSERT_NE(animator, nullptr);
    // A sample is enough here: the first and the last of the race clips and the one that this
    // vehicle adds.
    const std::pair<const char*, float> clips[] = {{"idle", 1200}, {"vroosha_right", 1000}, {"special_action", 1200}};
    for (const auto& [name, length] : clips) {
        SCOPED_TRACE(name);
        const int index = animator->findClip(name);
        ASSERT_GE(index, 0);
        EXPECT_FLOAT_EQ(animator->getTimeline()->getClipDuration(index), length);
    }
    // The ten clips of the race car and special_action make eleven.
    EXPECT_EQ(animator->getTimeline()->getClipCount(), 11);
}

// The finish's confetti: one clip "clip_0" that throws every piece up from
// the model's origin and lets it fall back.
TEST_F(ModelkitTest, TheConfettiHasItsClipAndThrowsItsPiecesUp)
{
    const boost::intrusive_ptr<CRootSceneNode> confetti =
        Load(std::string(MODELKIT_MODELS) + "/fx_confetti.json", "fx_confetti.bdae");
    ASSERT_TRUE(confetti);
    tessel::collada::IColladaSceneNodeAnimator* animator = AnimatorOf(confetti.get());
    ASSERT_NE(animator, nullptr);
    ASSERT_GE(animator->findClip("clip_0"), 0);
    // With a single clip, nothing but the throw itself can be played on the confetti.
    EXPECT_EQ(animator->getTimeline()->getClipCount(), 1);
    const boost::intrusive_ptr<ISceneNode> piece = confetti->getSceneNodeFromName("piece_00");
    ASSERT_TRUE(piece);
    animator->setClip("clip_0");
    animator->getTimeline()->setLooping(false);
    // Read after setClip, as it answers for the chosen clip. Both times below are counted from it.
    const float start = animator->getTimeline()->getCurrentClipStart();
    animator->getTimeline()->setCurrentTime(start);
    // Setting the time alone moves no node; this call writes the pose to them, and its step of 0
    // leaves the time as it was set.
    animator->animateNode(confetti.get(), 0.0f);
    EXPECT_NEAR(piece->getPosition().Y, 0.0f, 1e-4);
    // 700 ms into the clip the piece must still be in the air, more than half a unit above where
    // it began.
    animator->getTimeline()->setCurrentTime(start + 700);
    animator->animateNode(confetti.get(), 0.0f);
    EXPECT_GT(piece->getPosition().Y, 0.5f);
}

// A clip moves the nodes its keys name, and only within its own time.
TEST_F(ModelkitTest, ClipsPlayTheirKeys)
{
    const boost::intrusive_ptr<CRootSceneNode> car = Load(kCar, "car.bdae");
    ASSERT_TRUE(car);
    tessel::collada::IColladaSceneNodeAnimator* animator = AnimatorOf(car.get());
    ASSERT_NE(animator, nullptr);
    const boost::intrusive_ptr<ISceneNode> chassis = car->getSceneNodeFromName("Chassis");
    ASSERT_TRUE(chassis);
    // The rows change between clips in no particular order. That works because every row sets clip
    // and time anew and so does not depend on the pose before it.
    const struct {
        const char* clip;
        float time;  // into the clip
        float height;
    } cases[] = {
        {"win_04", 0, 0.17f},  {"win_04", 300, 0.25f}, {"win_04", 450, 0.21f},
        {"break", 150, 0.16f}, {"idle", 600, 0.176f},  {"sad_02", 800, 0.14f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.clip) + " at " + std::to_string(c.time));
        animator->setClip(c.clip);
        animator->getTimeline()->setLooping(false);
        // A row's time is counted within its clip, while the timeline runs through all clips in a
        // row, hence the added start: 300 in win_04 means 300 ms after win_04 begins.
        animator->getTimeline()->setCurrentTime(animator->getTimeline()->getCurrentClipStart() + c.time);
        animator->animateNode(car.get(), 0.0f);
        EXPECT_NEAR(chassis->getPosition().Y, c.height, 1e-4);
    }
}

// The kit writes the same bytes on every run, and a colour given on the
// command line changes the file.
TEST_F(ModelkitTest, SameInputSameBytes)
{
    // Two separate runs of the program with the same description, differing in the output name
    // alone.
    for (const char* name : {"a.bdae", "b.bdae"}) {
        const zktest::CommandOutcome built = Modelkit("build " + Quoted(kCar) + " " + Quoted(folder / name));
        ASSERT_EQ(built.exitCode, 0) << built.output;
    }
    // The name before the equals sign is the id of a material in the car's description, the
    // numbers are red, green and blue from 0 to 1.
    const zktest::CommandOutcome blue =
        Modelkit("build " + Quoted(kCar) + " " + Quoted(folder / "blue.bdae") + " --colour paint=0.1,0.3,0.9");
    ASSERT_EQ(blue.exitCode, 0) << blue.output;
    const std::string a = folder.Read("a.bdae");
    // Guards the look at the first two characters and keeps two empty files from passing as equal.
    ASSERT_GT(a.size(), 4u);
    // Zip archives begin with these two letters; the written package is one.
    EXPECT_EQ(a.substr(0, 2), "PK");
    // Equal bytes mean that neither the time of the run nor the name of the output file may get
    // into the package.
    EXPECT_EQ(a, folder.Read("b.bdae"));
    EXPECT_NE(a, folder.Read("blue.bdae"));
    // The other colour replaces values in place, so the content differs while the length stays the
    // same.
    EXPECT_EQ(a.size(), folder.Read("blue.bdae").size());
}

// Boxes on a plain node make a mesh node; events reach the animator's
// callback at their time, names at the same time together, unless the
// model is built without them.
TEST_F(ModelkitTest, BoxesAndEventsOfASmallModel)
{
    // The same model is built with and without its events. The second pass has to hear nothing
    // although the clip plays over the same times.
    for (const bool events : {true, false}) {
        SCOPED_TRACE(events ? "with events" : "--no-events");
        // "still" comes first so that "open" does not begin at time 0 of the timeline. The two
        // events at 500 ms are written as separate entries to show that both are kept.
        folder.Write("crate.json", R"({
      "materials": [{"id": "grey", "effect": "Unlit Non Textured"}],
      "nodes": [{"name": "crate", "boxes": [{"size": [1, 1, 1], "material": "grey"}],
                 "children": [{"name": "lid", "position": [0, 0.5, 0]}]}],
      "clips": [
        {"name": "still", "length": 400},
        {"name": "open", "length": 1000,
         "tracks": [{"node": "lid", "keys": [{"time": 0, "rotation": [0, 0, 0]}, {"time": 1000, "rotation": [90, 0, 0]}]}],
         "events": [{"time": 500, "names": ["creak"]}, {"time": 500, "names": ["dust"]}]}
      ]})");
        // A name for each pass, because the engine keeps loaded files by name and would otherwise
        // be able to answer the second load from the first.
        const std::string file = events ? "crate.bdae" : "crate_quiet.bdae";
        const boost::intrusive_ptr<CRootSceneNode> root =
            Load(folder / "crate.json", file, events ? "" : "--no-events");
        ASSERT_TRUE(root);
        const boost::intrusive_ptr<ISceneNode> crate = root->getSceneNodeFromName("crate");
        ASSERT_TRUE(crate);
        {
            // The block limits the read lock to the look at the children; it is released before
            // the animation below moves nodes.
            tessel::scene::SSceneGraphReadLock lock;
            ISceneNode* mesh = crate->getFirstChild();
            ASSERT_NE(mesh, nullptr);
            // Boxes without joints give a plain mesh node, type 'daem', and not the skinned
            // 'daes'.
            EXPECT_EQ(mesh->getType(), tessel::scene::makeSceneNodeType('d', 'a', 'e', 'm'));
        }
        tessel::collada::IColladaSceneNodeAnimator* animator = AnimatorOf(root.get());
        ASSERT_NE(animator, nullptr);
        // Filled by the callback through a plain pointer, so it has to exist for as long as the
        // animator is stepped.
        std::vector<std::string> heard;
        // The lambda captures nothing and so can be passed as a plain function pointer; the vector
        // travels as the second argument and comes back as `out`.
        animator->setEventsCallback(
            [](const tessel::collada::SAnimationEvent* event, void* out) {
                static_cast<std::vector<std::string>*>(out)->emplace_back(event->Name);
            },
            &heard);
        // Selecting the animation again hands the callback to its dispatcher.
        auto* player = dynamic_cast<tessel::collada::CSceneNodeAnimator*>(animator);
        ASSERT_NE(player, nullptr);
        // Needed after the callback is set: without this step the dispatcher would not have it and
        // no event would be heard.
        player->setCurrentAnimation(0);
        ASSERT_GE(animator->findClip("open"), 0);
        animator->setClip("open");
        animator->getTimeline()->setLooping(false);
        // From here on the clip is played in steps and not set to a time. This step of 0 puts it
        // at its start.
        animator->animateNode(root.get(), 0.0f);
        // The steps add up: this one reaches 400 ms, short of the events at 500, so nothing may
        // have been heard yet.
        animator->animateNode(root.get(), 400.0f);
        EXPECT_TRUE(heard.empty());
        // 400 and 200 make 600 ms, so this step passes the events at 500. Both names arrive in it,
        // in the order of the description.
        animator->animateNode(root.get(), 200.0f);
        EXPECT_EQ(heard, events ? (std::vector<std::string>{"creak", "dust"}) : std::vector<std::string>{});
        // The node the clip leaves alone in "still" keeps its rest pose there.
        const boost::intrusive_ptr<ISceneNode> lid = root->getSceneNodeFromName("lid");
        ASSERT_TRUE(lid);
        // The keys of "open" give rotations alone, so the lid still has the position from its
        // description after it was turned.
        EXPECT_NEAR(lid->getPosition().Y, 0.5f, 1e-6);
    }
}

// Camera definitions keep their lens, read back by id from the file's
// database; no node carries them, so loading the scene makes no camera.
TEST_F(ModelkitTest, CameraDefinitionsGiveTheirLens)
{
    const boost::intrusive_ptr<CRootSceneNode> root = LoadText(R"({
      "nodes": [{"name": "eye", "position": [0, 300, 700]}],
      "cameras": [{"id": "eye-camera", "fov": 0.8, "near": 100, "far": 3000}, {"id": "plain"}]
    })",
                                                               "lens.bdae");
    ASSERT_TRUE(root);
    std::vector<ISceneNode*> nodes;
    // The walk covers the whole scene, as a camera could otherwise hang below any of the nodes.
    Collect(root.get(), nodes);
    for (ISceneNode* node : nodes) {
        EXPECT_EQ(dynamic_cast<tessel::scene::ICameraSceneNode*>(node), nullptr) << node->getName();
    }
    // Opened by the same file name as the scene. Cameras are asked for here by id, since the scene
    // does not contain them.
    const CColladaDatabase database("lens.bdae");
    // "plain" gives no values of its own and so shows the defaults: a field of view of 0.9
    // radians, near plane 1 and far plane 1000.
    const struct {
        const char* id;
        float fov;
        float nearPlane;
        float farPlane;
    } cases[] = {{"eye-camera", 0.8f, 100, 3000}, {"plain", 0.9f, 1, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Makes a camera node from the definition, which the returned pointer holds while the lens
        // is read from it.
        const boost::intrusive_ptr<ISceneNode> node = database.constructCamera(c.id, nullptr);
        const auto* camera = dynamic_cast<const tessel::scene::ICameraSceneNode*>(node.get());
        ASSERT_NE(camera, nullptr);
        EXPECT_FLOAT_EQ(camera->getFOV(), c.fov);
        EXPECT_FLOAT_EQ(camera->getNearValue(), c.nearPlane);
        EXPECT_FLOAT_EQ(camera->getFarValue(), c.farPlane);
    }
    // "eye" is the name of a node and not the id of a camera, so the answer is null.
    EXPECT_FALSE(database.constructCamera("eye", nullptr));
}

// The pick-up star and its sparkle: the star's bars under its root, and
// the sparkle's system with the idle clip first and the burst second, as
// the race plays them by index.
TEST_F(ModelkitTest, TheStarAndItsSparkleHaveWhatTheRacePlays)
{
    const boost::intrusive_ptr<CRootSceneNode> star = Load(std::string(MODELKIT_MODELS) + "/star.json", "star.bdae");
    ASSERT_TRUE(star);
    for (const char* name : {"star_root", "star_arm_0", "star_arm_1", "star_arm_2", "star_core"}) {
        EXPECT_TRUE(star->getSceneNodeFromName(name)) << name;
    }
    const boost::intrusive_ptr<CRootSceneNode> sparkle =
        Load(std::string(MODELKIT_MODELS) + "/fx_pickup.json", "fx_pickup.bdae");
    ASSERT_TRUE(sparkle);
    // The root keeps a list of the particle systems found while loading; exactly one is expected.
    ASSERT_EQ(sparkle->getParticleSystems().size(), 1u);
    // The system is found by its id, and its node hangs under the node that the description places
    // it on.
    ISceneNode* node = sparkle->findParticleSystemNode("pickup_sparkle");
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->getParent(), nullptr);
    EXPECT_EQ(node->getParent()->getName(), "pickup_emitter");
    tessel::collada::IColladaSceneNodeAnimator* animator = AnimatorOf(sparkle.get());
    ASSERT_NE(animator, nullptr);
    // Fatal, because the clips are read by the indexes 0 and 1 next.
    ASSERT_EQ(animator->getTimeline()->getClipCount(), 2);
    // The order is part of what is promised: swapping the two clips in the description would make
    // the race play the burst as the idle sparkle.
    EXPECT_STREQ(animator->getTimeline()->getClipName(0), "sparkle");
    EXPECT_STREQ(animator->getTimeline()->getClipName(1), "burst");
    EXPECT_FLOAT_EQ(animator->getTimeline()->getClipDuration(0), 1000.0f);
    EXPECT_FLOAT_EQ(animator->getTimeline()->getClipDuration(1), 600.0f);
}

// The town's coin: its body under its root with the mesh the amount's
// label starts from, and the six clips the coin plays, in the order of
// their names.
TEST_F(ModelkitTest, TheCoinHasTheClipsTheTownPlays)
{
    const boost::intrusive_ptr<CRootSceneNode> coin = Load(std::string(MODELKIT_MODELS) + "/coin.json", "coin.bdae");
    ASSERT_TRUE(coin);
    // The raw pointer outlives the temporary that it comes from because `coin` keeps the whole
    // tree alive.
    ISceneNode* body = coin->getSceneNodeFromName("coin_body").get();
    ASSERT_NE(body, nullptr);
    ASSERT_NE(body->getParent(), nullptr);
    EXPECT_EQ(body->getParent()->getName(), "coin_root");
    std::vector<ISceneNode*> nodes;
    Collect(body, nodes);
    // One for coin_body, since Collect counts the node it starts from, and one for the mesh node
    // made from its boxes.
    EXPECT_EQ(nodes.size(), 2u) << "the body and its boxes' mesh node";
    tessel::collada::IColladaSceneNodeAnimator* animator = AnimatorOf(coin.get());
    ASSERT_NE(animator, nullptr);
    const struct {
        const char* name;
        float length;
    } clips[] = {{"coin_ani_01", 600.0f}, {"coin_ani_02", 700.0f}, {"coin_ani_03", 800.0f},
                 {"coin_ani_04", 900.0f}, {"coin_idle", 1000.0f},  {"coin_pick_up", 500.0f}};
    // Checked before the loop, so that the indexes 0 to 5 all name a clip.
    ASSERT_EQ(animator->getTimeline()->getClipCount(), 6);
    // Goes by index and not by name, so the rows must stand in the order in which the file keeps
    // the clips.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(clips[i].name);
        EXPECT_STREQ(animator->getTimeline()->getClipName(i), clips[i].name);
        EXPECT_FLOAT_EQ(animator->getTimeline()->getClipDuration(i), clips[i].length);
    }
}

// A particle system given on a node is a real system of the engine once
// the scene loads, listed by the root and carrying the described values.
TEST_F(ModelkitTest, ParticleSystemsSitOnTheirNodes)
{
    // "smoke" sets nearly all of its values, "trail" hardly any, so the two show both the values
    // carried over and the defaults.
    const boost::intrusive_ptr<CRootSceneNode> root = LoadText(R"({
      "nodes": [{"name": "emitter", "children": [{"name": "tip", "position": [0, 1, 0]}]}],
      "particles": [
        {"id": "smoke", "node": "emitter", "most": 24, "rate": 12.5, "life": 0.75, "size": [2, 3, 4],
         "speed": 5, "direction": [0, 0, 1]},
        {"id": "trail", "node": "tip", "kind": "strips", "interpolate": false}
      ]
    })",
                                                               "fx.bdae");
    ASSERT_TRUE(root);
    ASSERT_EQ(root->getParticleSystems().size(), 2u);
    // "trail" falls back on 16 particles, a rate of 10, a life of 1, a size of 1 and a speed of 0;
    // "smoke" leaves out interpolate, which is then true.
    const struct {
        const char* id;
        const char* parent;
        int32_t most;
        float rate;
        float life;
        // The size [2, 3, 4] has three different numbers, so 3 can only come from the middle one.
        float sizeY;
        float speed;
        bool interpolate;
    } cases[] = {
        {"smoke", "emitter", 24, 12.5f, 0.75f, 3.0f, 5.0f, true},
        {"trail", "tip", 16, 10.0f, 1.0f, 1.0f, 0.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Finds the node of the system by the id from the description; the parent checked below is
        // the node it was placed on.
        ISceneNode* node = root->findParticleSystemNode(c.id);
        ASSERT_NE(node, nullptr);
        ASSERT_NE(node->getParent(), nullptr);
        EXPECT_EQ(node->getParent()->getName(), c.parent);
        // Gets from the scene node to the system behind it. The answer is checked for null before
        // its fields are read.
        tessel::collada::ps::IColladaParticleSystem* system = tessel::collada::ps::getNodeParticleSystem(node);
        ASSERT_NE(system, nullptr);
        EXPECT_EQ(system->maxParticles, c.most);
        EXPECT_FLOAT_EQ(system->rateFactor, c.rate);
        EXPECT_FLOAT_EQ(system->lifeTimeValue, c.life);
        EXPECT_FLOAT_EQ(system->baseSize.Y, c.sizeY);
        EXPECT_FLOAT_EQ(system->emitSpeed, c.speed);
        EXPECT_EQ(system->interpolateEmission, c.interpolate);
    }
}

// Bad descriptions and bad command lines are refused with a message that
// says what is wrong, and leave no file behind.
TEST_F(ModelkitTest, RefusesBadInputWithAMessage)
{
    // A valid list of materials without the outer braces, so that a case can put it in front of
    // its own nodes and fail for the reason it is meant to show.
    const std::string good = R"("materials": [{"id": "m", "effect": "Unlit Non Textured"}])";
    const struct {
        // Short name of the case, used for the trace of a failed check.
        const char* what;
        // A std::string and not a plain pointer, because some of the descriptions are put together
        // with `good`.
        std::string description;
        // The part of the output to look for. It names the place in the description, such as
        // nodes[0].position, or the thing by its id, such as "material m".
        std::string message;
    } cases[] = {
        {"not JSON", "{", "not JSON"},
        {"unknown key", R"({"nodes": [{"name": "a", "colour": 1}]})", "nodes[0]: unknown key \"colour\""},
        {"short vector", R"({"nodes": [{"name": "a", "position": [1, 2]}]})", "nodes[0].position: expected 3 numbers"},
        {"flat box", "{" + good + R"(, "nodes": [{"name": "a", "boxes": [{"size": [1, 0, 1], "material": "m"}]}]})",
         "every side must be longer than 0"},
        {"unknown effect", R"({"materials": [{"id": "m", "effect": "Shiny"}]})",
         "material m: \"Shiny\" is none of the engine's default effects"},
        {"empty effect file", R"({"materials": [{"id": "m", "effect": "Shiny", "file": ""}]})",
         "materials[0].file: expected a text that is not empty"},
        {"unknown material", R"({"nodes": [{"name": "a", "boxes": [{"size": [1, 1, 1], "material": "x"}]}]})",
         "node a: no material x"},
        {"twin nodes", R"({"nodes": [{"name": "a"}, {"name": "b", "children": [{"name": "a"}]}]})",
         "two nodes are named a"},
        {"missing joint",
         "{" + good + R"(, "nodes": [{"name": "a", "skin": [{"joint": "j", "size": [1, 1, 1], "material": "m"}]}]})",
         "node a: the skin's joint j is no node"},
        {"keys out of order",
         R"({"nodes": [{"name": "a"}], "clips": [{"name": "c", "length": 100, "tracks": [{"node": "a", "keys": [)"
         R"({"time": 50, "position": [0, 0, 0]}, {"time": 50, "position": [1, 0, 0]}]}]}]})",
         "clip c: the keys of a must rise in time within the clip"},
        {"key past the end",
         R"({"nodes": [{"name": "a"}], "clips": [{"name": "c", "length": 100, "tracks": [{"node": "a", "keys": [)"
         R"({"time": 101, "position": [0, 0, 0]}]}]}]})",
         "clip c: the keys of a must rise in time within the clip"},
        {"unknown track node", R"({"clips": [{"name": "c", "length": 100, "tracks": [{"node": "z", "keys": []}]}]})",
         "clip c: no node z"},
        {"still clips", R"({"clips": [{"name": "c", "length": 100}]})", "the clips animate no node"},
        {"twin clips",
         R"({"nodes": [{"name": "a"}], "clips": [{"name": "c", "length": 1, "tracks": [{"node": "a", "keys": [)"
         R"({"time": 0, "position": [0, 0, 0]}]}]}, {"name": "c", "length": 1}]})",
         "two clips are named c"},
        {"empty event", R"({"clips": [{"name": "c", "length": 100, "events": [{"time": 1, "names": []}]}]})",
         "an event needs at least one name"},
        {"negative time", R"({"clips": [{"name": "c", "length": -5}]})", "clips[0].length: expected milliseconds"},
        {"particles without their node", R"({"particles": [{"id": "p", "node": "z"}]})",
         "particle system p: no node z"},
        {"twin particle systems",
         R"({"nodes": [{"name": "a"}], "particles": [{"id": "p", "node": "a"}, {"id": "p", "node": "a"}]})",
         "two particle systems are named p"},
        {"unknown particle kind", R"({"particles": [{"id": "p", "node": "a", "kind": "rings"}]})",
         "particles[0].kind: expected \"billboards\" or \"strips\""},
        {"no particles at all", R"({"particles": [{"id": "p", "node": "a", "most": 0}]})",
         "particles[0].most: expected a whole number from 1"},
        {"a particle without life", R"({"particles": [{"id": "p", "node": "a", "life": 0}]})",
         "particles[0].life: expected a number above 0"},
        {"a camera that sees nothing", R"({"cameras": [{"id": "c", "fov": 0}]})",
         "cameras[0].fov: expected radians above 0 and below pi"},
        {"a camera in degrees", R"({"cameras": [{"id": "c", "fov": 60}]})",
         "cameras[0].fov: expected radians above 0 and below pi"},
        {"crossed planes", R"({"cameras": [{"id": "c", "near": 10, "far": 5}]})",
         "cameras[0]: expected 0 < near < far"},
        {"twin cameras", R"({"cameras": [{"id": "c"}, {"id": "c"}]})", "two cameras are named c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the same description file, which leaves bad.bdae as the one file
        // that must not appear.
        folder.Write("bad.json", c.description);
        const zktest::CommandOutcome outcome =
            Modelkit("build " + Quoted(folder / "bad.json") + " " + Quoted(folder / "bad.bdae"));
        // 1 stands for refused input; a command line that names no known command ends with 2, as
        // the next table shows.
        EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
        // A search and not a comparison, so the kit may print more around the message.
        EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
        // The shell's `test -e` ends with 1 when the file does not exist, so 1 is the good answer
        // here. No case writes the file, so a leftover from an earlier one cannot disturb the
        // check.
        EXPECT_EQ(zktest::RunCommand("test -e " + Quoted(folder / "bad.bdae")).exitCode, 1);
    }
    // Whole command lines. a.json does not exist, yet the expected message is about --shiny, so
    // options have to be checked before the model is opened.
    const struct {
        const char* arguments;
        int exitCode;
        const char* message;
    } commands[] = {
        {"", 2, "usage: modelkit build"},
        {"paint", 2, "usage: modelkit build"},
        {"build only-one.json", 1, "build wants a model and an output file"},
        {"build a.json b.bdae --shiny", 1, "unknown option --shiny"},
        {"build missing.json out.bdae", 1, "cannot open missing.json"},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.arguments);
        // The arguments are passed as written, without the test's folder, so the file names in
        // them are relative to the directory the test runs in.
        const zktest::CommandOutcome outcome = Modelkit(c.arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.output;
        EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
    }
    // The rows fail in turn for the missing equals sign, a component of 2 that is above 1, two
    // components, five components, and a well-formed colour for a material that the car does not
    // have.
    const struct {
        const char* colour;
        const char* message;
    } colours[] = {
        {"paint", "expected MATERIAL=R,G,B"},
        {"paint=1,2,0", "components are 3 or 4 numbers from 0 to 1"},
        {"paint=1,1", "components are 3 or 4 numbers from 0 to 1"},
        {"paint=1,1,1,1,1", "components are 3 or 4 numbers from 0 to 1"},
        {"chrome=1,1,1", "the model has no material chrome"},
    };
    for (const auto& c : colours) {
        SCOPED_TRACE(c.colour);
        // The car's description builds without the option, as the other tests show, so the colour
        // is what makes the kit refuse. It is quoted to reach the kit as one argument.
        const zktest::CommandOutcome outcome =
            Modelkit("build " + Quoted(kCar) + " " + Quoted(folder / "bad.bdae") + " --colour " + Quoted(c.colour));
        EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
        EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
    }
}

}  // namespace modelkittest
