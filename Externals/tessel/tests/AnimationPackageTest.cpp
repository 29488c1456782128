// Animation packages on writer-made files: BDAE entries and their paths,
// clip maps with parents and merges, controllers made from the record, and
// a walk-and-run package driving a node through an animator blender.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "AnimationSceneFixtures.h"
#include "bdae/AnimationRecords.h"
#include "tessel/collada/CColladaAnimationStreamingManager.h"
#include "tessel/collada/CColladaFactory.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/animation/CAnimationPackage.h"
#include "tessel/collada/animation/CAnimationSet.h"
#include "tessel/collada/animation/CSceneNodeAnimatorBlender.h"
#include "tessel/collada/animation/IParametricController.h"
#include "tessel/video/CNullDriver.h"

namespace {

using namespace tessel;
using collada::CAnimationClipMap;
using collada::CAnimationPackage;
using collada::SAnimationClipEntry;

bdae::Node packageNode(const std::string& id)
{
    bdae::Node node;
    node.id = node.name = id;
    return node;
}

// Node "car" moving along x by `distance` over `frames` frames, with clips.
bdae::Scene packageAnimation(s32 frames, f32 distance, std::vector<bdae::AnimationClipRange> clips = {})
{
    bdae::Scene scene;
    scene.nodeLibraries = {{"lib", "Library", {packageNode("car")}}};
    scene.scenes = {{6, "#lib"}};
    // Keys are in frames of 1/30 s but the end is in milliseconds: 30 frames give 1000 and 18 give
    // 600. Multiplying before dividing keeps the integer result from being cut early.
    const s32 end = static_cast<s32>(frames * 1000 / 30);
    scene.animation = tesseltest::animationOf({{"car", 1}}, 0, end);
    // Two keys, at frame 0 and at the last frame, each with three floats: x goes from 0 to
    // `distance`, y and z stay 0.
    scene.animation.keyBuffers = {bdae::encodeKeyTimes(3, {0, frames}),
                                  bdae::packKeyValues({0, 0, 0, distance, 0, 0}, 3, 0, 12)};
    // The encoding 3 and the 3 components with stride 12 have to match what the two buffers above
    // were packed with.
    scene.animation.samplers = {{1, 3, 0, 0, 6, 3, 1, 0, 12}};
    scene.animation.clips = std::move(clips);
    return scene;
}

class AnimationPackageTest : public ::testing::Test, public tesseltest::AnimationFilesFixture {
protected:
    AnimationPackageTest() : driver(video::createNullDriver(nullptr)) { folder.makeDir("anims/car"); }

    boost::intrusive_ptr<CAnimationPackage> load(const std::string& file, const char* name = nullptr)
    {
        // The record belongs to this database, so it has to stay open until the package is made.
        // The result is null when no record has the name; without a name the file's single package
        // is found.
        const collada::CColladaDatabase db(file.c_str());
        const u8* record = CAnimationPackage::findRecord(db, name);
        return record != nullptr ? db.getFactory().createAnimationPackage(db, record) : nullptr;
    }
    int messagesWith(const std::string& text) const
    {
        int count = 0;
        for (const auto& m : logger.messages) {
            count += m.text.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }

    collada::CColladaAnimationStreamingManager streaming;
    boost::intrusive_ptr<video::IVideoDriver> driver;
};

TEST_F(AnimationPackageTest, LibrariesMapsAndLookups)
{
    writeScene("anims/car/walk.bdae", packageAnimation(30, 10, {{"a_idle", 0, 500}, {"stride", 500, 1000}}));
    bdae::Scene scene = packageAnimation(30, 4, {{"self_clip", 0, 1000}});
    bdae::AnimationPackage package;
    package.name = "car";
    package.bdaes = {{"self", ""}, {"walk", "walk.bdae"}, {"gone", "missing.bdae"}};
    bdae::ClipMap base;
    base.name = "base";
    // Between them the items cover a named clip, an empty clip name, an unknown BDAE entry and an
    // entry whose file is missing.
    base.items = {{"walk", "walk", "stride"},
                  {"idle", "self", ""},
                  {"odd", "nobody", "nothing"},
                  {"lost", "gone", "any"},
                  {"run", "walk", "a_idle"}};
    bdae::ClipMap left;
    left.name = "left";
    left.nullParent = true;  // the first map
    left.items = {{"walk", "self", "self_clip"}, {"extra", "walk", "stride"}};
    bdae::ClipMap orphan;
    orphan.name = "orphan";
    orphan.parent = "nosuchmap";
    // Listed as b then a, so that key a at index 0 after loading shows the sort.
    orphan.items = {{"b", "self", ""}, {"a", "walk", "stride"}};
    bdae::ClipMap nested;
    nested.name = "nested";
    nested.parent = "left";
    nested.items = {{"run", "self", ""}};
    package.maps = {base, left, orphan, nested};
    scene.packages = {package};
    writeScene("anims/car/package.bdae", scene);

    auto loaded = load("anims/car/package.bdae", "car");
    ASSERT_TRUE(loaded);
    EXPECT_STREQ(loaded->getName(), "car");
    EXPECT_EQ(messagesWith("CAnimationSet::addAnimationLibrary: Unable to add url"), 1);
    // There is one index for each BDAE entry, with -1 for a failed one, while the set holds just
    // the two that loaded. An entry's position is therefore not its library number.
    const std::vector<s32>& libraries = loaded->getLibraryIndices();
    ASSERT_EQ(libraries.size(), 3u);
    EXPECT_EQ(libraries[2], -1) << "the library that failed";
    const collada::CAnimationSet& set = *loaded->getAnimationSet();
    ASSERT_EQ(set.getAnimationLibraryCount(), 2);
    EXPECT_EQ(set.getDatabase(static_cast<u32>(libraries[0]))->getResFile(),
              collada::CColladaDatabase("anims/car/package.bdae").getResFile())
        << "an empty file name is the package file";
    // The file name in the entry is relative to the folder of the package file.
    const std::string walkPath = set.getDatabase(static_cast<u32>(libraries[1]))->getFileName();
    EXPECT_EQ(walkPath, folder / "anims/car/walk.bdae");

    CAnimationClipMap* map = loaded->findMap("base");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(loaded->findMap(nullptr), map);
    EXPECT_EQ(loaded->findMap("none"), nullptr);
    EXPECT_EQ(map->getParent(), nullptr);
    const s32 walk = libraries[1];
    const s32 self = libraries[0];
    // An entry is a library and a clip. stride is clip 1 of walk; an empty clip name means clip 0;
    // the unknown BDAE nobody falls back to library 0 and the unknown clip nothing to clip 0, each
    // with a warning; the failed library gives -1 for both.
    const struct {
        const char* key;
        SAnimationClipEntry entry;
    } entries[] = {
        {"walk", {walk, 1}}, {"idle", {self, 0}}, {"odd", {0, 0}}, {"lost", {-1, -1}}, {"run", {walk, 0}},
    };
    for (const auto& e : entries) {
        SCOPED_TRACE(e.key);
        const SAnimationClipEntry* found = map->getEntryByKey(e.key);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(*found, e.entry);
    }
    EXPECT_EQ(map->getEntryByKey("nokey"), nullptr);
    EXPECT_EQ(map->findKey("nokey"), -1);
    // An index past the last key gives a default entry instead of failing.
    EXPECT_EQ(map->getEntry(99), SAnimationClipEntry{});
    EXPECT_EQ(messagesWith("[Tessel / Animation Package] - BDAE \"nobody\" not found. First Animation in the whole set "
                           "will be used."),
              1);
    // The BDAE has already fallen back to the first library, so the clip warning names self and
    // not nobody.
    EXPECT_EQ(messagesWith("[Tessel / Animation Package] - Clip \"nothing\" not found in BDAE \"self\". First clip "
                           "will be used."),
              1);

    // Parents: a null reference is the first map; an unknown name none.
    CAnimationClipMap* leftMap = loaded->findMap("left");
    ASSERT_NE(leftMap, nullptr);
    EXPECT_EQ(leftMap->getParent().get(), map);
    EXPECT_EQ(*leftMap->getEntryByKey("walk"), (SAnimationClipEntry{self, 0}));
    EXPECT_EQ(*leftMap->getEntryByKey("idle"), (SAnimationClipEntry{self, 0})) << "inherited";
    EXPECT_EQ(leftMap->getEntryByKey("extra"), nullptr) << "a key missing from the parent is skipped";
    EXPECT_EQ(messagesWith("key \"extra\" is not a key of its parent"), 1);
    EXPECT_EQ(loaded->findMap("orphan")->getParent(), nullptr);
    EXPECT_EQ(loaded->findMap("orphan")->findKey("a"), 0) << "sorted by the writer";
    CAnimationClipMap* nestedMap = loaded->findMap("nested");
    // Overrides add up along the parents: run is nested's own and walk comes from `left`. They are
    // key numbers in ascending order; with the keys idle, lost, odd, run, walk that is 3 and 4.
    EXPECT_EQ(nestedMap->getOverrides(), (std::vector<s32>{map->findKey("run"), map->findKey("walk")}));

    // Merges over what `left` overrides.
    map->mergeFrom("left", collada::IAnimationClipMap::EMM_TAKE);
    EXPECT_EQ(*map->getEntryByKey("walk"), (SAnimationClipEntry{self, 0}));
    map->mergeFrom(*leftMap, collada::IAnimationClipMap::EMM_CLEAR);
    EXPECT_EQ(*map->getEntryByKey("walk"), SAnimationClipEntry{});
    EXPECT_EQ(*map->getEntryByKey("idle"), (SAnimationClipEntry{self, 0})) << "only the overridden keys";
    // RESTORE brings back library walk, clip 1, after both earlier merges, so a map has to keep
    // its loaded entries apart from the current ones.
    map->mergeFrom(*leftMap, collada::IAnimationClipMap::EMM_RESTORE);
    EXPECT_EQ(*map->getEntryByKey("walk"), (SAnimationClipEntry{walk, 1})) << "its own entry back";
    // 7 is none of the three modes used above, and the merge then changes nothing.
    map->mergeFrom(*leftMap, 7);
    EXPECT_EQ(*map->getEntryByKey("walk"), (SAnimationClipEntry{walk, 1}));
}

TEST_F(AnimationPackageTest, HostileRecordsAreLoggedAndLeftOut)
{
    bdae::Scene scene = packageAnimation(30, 4);
    bdae::AnimationPackage package;
    package.name = "bad";
    package.bdaes = {{"self", ""}};
    package.bdaeCountOverride = 1 << 29;
    package.maps = {{"m", false, "", {{"k", "self", ""}}}};
    // The record now claims 536870912 BDAE entries while only one is written.
    scene.packages = {package};
    writeScene("bad.bdae", scene);
    auto loaded = load("bad.bdae");
    ASSERT_TRUE(loaded);
    // A bad entry list costs the package its libraries, not its existence: it loads with none and
    // one message says why.
    EXPECT_TRUE(loaded->getLibraryIndices().empty());
    EXPECT_EQ(messagesWith("BDAE entries leave the file"), 1);
    EXPECT_EQ(
        collada::CColladaFactory::getDefault().createAnimationPackage(collada::CColladaDatabase("bad.bdae"), nullptr),
        nullptr);
    EXPECT_EQ(CAnimationPackage::findRecord(collada::CColladaDatabase("bad.bdae"), "other"), nullptr);
}

TEST_F(AnimationPackageTest, ALinearControllerDrivesTheBlender)
{
    // Walk: 2 units a second (1000 ms for 2), run: 6 units a second
    // (600 ms for 3.6); the package's controller sets the mix by speed.
    writeScene("anims/car/walkclip.bdae", packageAnimation(30, 2));
    writeScene("anims/car/runclip.bdae", packageAnimation(18, 3.6f));
    bdae::Scene scene = packageAnimation(30, 0);
    bdae::AnimationPackage package;
    package.name = "moves";
    package.bdaes = {{"walk", "walkclip.bdae"}, {"run", "runclip.bdae"}};
    package.maps = {{"moves", false, "", {{"run", "run", ""}, {"walk", "walk", ""}}}};
    bdae::ParametricController speed;
    // A controller uses the clip map of the same name, so this has to match the map above.
    speed.name = "moves";
    speed.type = 0;
    // A point pairs a key number with a position, here a speed in the first coordinate. The
    // numbers follow the sorted keys, so renaming a key can change which clip a point means.
    speed.points = {{1, {2, 0, 0}}, {0, {6, 0, 0}}};  // keys: 0 run, 1 walk
    package.controllers = {speed};
    scene.packages = {package};
    writeScene("anims/car/moves.bdae", scene);
    auto loaded = load("anims/car/moves.bdae", "moves");
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->getControllers().size(), 1u);
    collada::IParametricController* controller = loaded->findController("moves");
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(controller->isValid());

    // The scene supplies the node car to move; the clips that the blender mixes come from the
    // package's set.
    auto root = collada::CColladaDatabase::constructScene("anims/car/walkclip.bdae", driver.get(), 0, nullptr);
    ASSERT_TRUE(root);
    scene::ISceneNode* car = root->getSceneNodeFromUID("car").get();
    auto blender = collada::CColladaFactory::getDefault().createAnimator(
        collada::CColladaDatabase("anims/car/moves.bdae"), loaded->getAnimationSet().get(), {0, 3});
    // The cast is unchecked, so the animator asked for above must be a blender.
    auto* mixer = static_cast<collada::CSceneNodeAnimatorBlender*>(blender.get());
    mixer->setAnimatorCount(1);
    root->addAnimator(blender.get());

    // Speed 3: a quarter of the way from walk (2) to run (6).
    EXPECT_TRUE(controller->apply(*mixer, {3, 0, 0}, nullptr));
    EXPECT_EQ(mixer->getAnimatorCount(), 2) << "grown to the controller's count";
    const f32 walkWeight = 0.75f;
    const f32 runWeight = 0.25f;
    // The blend gets a cycle of its own: 0.75 * 1000 + 0.25 * 600 = 900 ms.
    const f32 cycle = walkWeight * 1000.0f + runWeight * 600.0f;
    EXPECT_NEAR(mixer->getAnimationDuration(), cycle, 1e-3);
    const f32 step = 100.0f;
    mixer->animateNode(root.get(), step);
    // Both clips at the same fraction of their cycles.
    const f32 phase = step / cycle;
    // The phase is 100 / 900 = 0.111, giving 0.75 * 0.222 + 0.25 * 0.4 = 0.267. Clips run at their
    // own speeds would give 0.75 * 0.2 + 0.25 * 0.6 = 0.3, well outside the tolerance.
    const f32 expected = walkWeight * (2.0f * phase) + runWeight * (3.6f * phase);
    EXPECT_NEAR(car->getPosition().X, expected, 1e-4);

    // A cleared map leaves nothing to apply: the blender stays as it was.
    loaded->findMap("moves")->mergeFrom(*loaded->findMap("moves"), collada::IAnimationClipMap::EMM_CLEAR);
    EXPECT_TRUE(controller->apply(*mixer, {3, 0, 0}, nullptr)) << "the root map overrides nothing";
    bdae::AnimationPackage dup;
    mixer->setAnimatorCount(4);
    // A non-zero weight on a child the two-point controller does not use, so that its reset can be
    // seen.
    mixer->setWeight(2, 0.5f);
    EXPECT_TRUE(controller->apply(*mixer, {6, 0, 0}, nullptr));
    EXPECT_FLOAT_EQ(mixer->getWeight(0), 1.0f);
    EXPECT_FLOAT_EQ(mixer->getWeight(1), 0.0f);
    EXPECT_FLOAT_EQ(mixer->getWeight(2), 0.0f) << "surplus children go to 0";
    root->removeAnimator(blender.get());
}

TEST_F(AnimationPackageTest, UnsetEntriesAreDroppedBeforeTheBlender)
{
    writeScene("anims/car/one.bdae", packageAnimation(30, 2));
    bdae::Scene scene = packageAnimation(30, 0);
    bdae::AnimationPackage package;
    package.name = "p";
    package.bdaes = {{"one", "one.bdae"}, {"none", "absent.bdae"}};
    package.maps = {{"base", false, "", {{"a", "one", ""}, {"b", "one", ""}}},
                    {"over", false, "base", {{"a", "one", ""}, {"b", "none", ""}}}};
    bdae::ParametricController speed;
    speed.name = "over";
    // At 0.5, halfway between the points, each key is due a weight of 0.5.
    speed.points = {{0, {0, 0, 0}}, {1, {1, 0, 0}}};
    package.controllers = {speed};
    scene.packages = {package};
    writeScene("anims/car/p.bdae", scene);
    auto loaded = load("anims/car/p.bdae");
    ASSERT_TRUE(loaded);
    collada::IParametricController* controller = loaded->findController("over");
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->getClipMap().get(), loaded->findMap("over")) << "the map of its name";
    boost::intrusive_ptr<collada::CSceneNodeAnimatorBlender> blender(
        new collada::CSceneNodeAnimatorBlender(loaded->getAnimationSet()));
    blender->setAnimatorCount(1);
    // Starts at 1, so the 0.5 below must have been written by apply.
    blender->setWeight(0, 1.0f);
    // Key b plays from the library that failed: only key a is applied.
    EXPECT_TRUE(controller->apply(*blender, {0.5f, 0, 0}, nullptr));
    // Key a keeps its 0.5 and is not scaled up to 1 to make up for the dropped key b.
    EXPECT_FLOAT_EQ(blender->getWeight(0), 0.5f);
    EXPECT_FLOAT_EQ(blender->getWeight(1), 0.0f);
    // Cleared keys: nothing is left; the blender stays as it was.
    loaded->findMap("over")->mergeFrom("over", collada::IAnimationClipMap::EMM_CLEAR);
    // `over` overrides both keys, so clearing it with itself unsets both entries. With nothing
    // left to play, apply returns false and leaves the weights and child count of the previous
    // call.
    EXPECT_FALSE(controller->apply(*blender, {0.5f, 0, 0}, nullptr));
    EXPECT_FLOAT_EQ(blender->getWeight(0), 0.5f);
    EXPECT_EQ(blender->getAnimatorCount(), 2);
}

}  // namespace
