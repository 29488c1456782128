// The builder's models written by `modelkit build` from their descriptions
// and loaded back with the engine's Collada database over the null driver:
// each has the nodes, clips and particle systems the builder finds in it by
// name or by a name's prefix.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/CColladaAnimationStreamingManager.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/CNullDriver.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace buildermodelstest {

using tessel::collada::CColladaDatabase;
using tessel::collada::CRootSceneNode;

// Runs the built program through a shell. Its own path is quoted here, but the arguments go in as
// they are, so callers quote paths themselves. Joining stderr to stdout puts modelkit's error
// message into the outcome's output, which the tests print on a failure.
zktest::CommandOutcome Modelkit(const std::string& arguments)
{
    return zktest::RunCommand(std::string("'") + MODELKIT_PROGRAM + "' " + arguments + " 2>&1");
}

// Single quotes keep spaces and other shell characters in a path literal. The path itself must not
// contain a single quote, as that would end the quoting.
std::string Quoted(const std::string& path)
{
    return "'" + path + "'";
}

// The folder is the engine's data directory, so models load by file name.
class BuilderModelsTest : public testing::Test {
protected:
    // Every member is already constructed when the body runs, so the temporary folder exists by
    // the time its path is set as the data directory. The body then goes in order of need: the
    // engine's file system takes fs, and the resource manager takes that file system.
    BuilderModelsTest() : fs(std::make_unique<zkf::Fs>())
    {
        fs->SetDataDir(folder.Path().c_str());
        streams = std::make_unique<zkf::FileStreamManager>();
        fileSystem = new tessel::io::CFileSystem(fs.get());
        resFiles = new tessel::collada::CColladaResFileManager(fileSystem.get());
        driver = tessel::video::createNullDriver(nullptr);
    }

    // Members are built in this order and destroyed in reverse. The heap scope comes first, so it
    // is in place before the other members and outlasts them.
    zktest::tessel::SharedStringHeapScope heap;
    zktest::TempFolder folder{"modelkit-builder"};
    // Stands before fileSystem, which is given a plain pointer to it, so that the fixture drops
    // its file system reference before fs is destroyed.
    std::unique_ptr<zkf::Fs> fs;
    std::unique_ptr<zkf::FileStreamManager> streams;
    tessel::collada::CColladaAnimationStreamingManager streaming;
    boost::intrusive_ptr<tessel::io::CFileSystem> fileSystem;
    boost::intrusive_ptr<tessel::collada::CColladaResFileManager> resFiles;
    boost::intrusive_ptr<tessel::video::IVideoDriver> driver;
};

// The names of the clips of a loaded model, in their order.
std::vector<std::string> ClipNames(CRootSceneNode* root)
{
    std::vector<std::string> names;
    // Calling front() on an empty list would be undefined, so a model without animators leaves
    // here with no names.
    if (root->getAnimators().empty()) {
        return names;
    }
    // Only the first animator is asked. One of another type makes the cast null and, like a
    // missing timeline, counts as having no clips.
    auto* animator = dynamic_cast<tessel::collada::IColladaSceneNodeAnimator*>(root->getAnimators().front().get());
    if (animator == nullptr || !animator->getTimeline()) {
        return names;
    }
    for (int32_t i = 0; i < animator->getTimeline()->getClipCount(); ++i) {
        names.emplace_back(animator->getTimeline()->getClipName(i));
    }
    return names;
}

// False for an empty list, whatever the prefix.
bool AnyStartsWith(const std::vector<std::string>& names, const char* prefix)
{
    for (const std::string& name : names) {
        // Searching backwards from position 0 can only match at the very start. For "idle", the
        // name "idle_2" gives 0 and matches, while "my_idle" gives npos and doesn't.
        if (name.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

TEST_F(BuilderModelsTest, EachModelHasWhatTheBuilderLooksUp)
{
    const struct {
        // File name of the description without ".json". It also begins the output's name.
        const char* description;
        // Pasted unquoted at the end of the command line, so one string can carry an option
        // together with its value.
        const char* options;
        // Nodes that must be present. A model may have more than the row lists.
        std::vector<const char*> nodes;
        // Clip names the builder plays, or the prefixes it picks clips by.
        std::vector<const char*> clipPrefixes;
        // The row must list every particle system of the model, since the count is compared as
        // well.
        std::vector<const char*> particles;
    } cases[] = {
        {"tycoon_replace_ani", "", {"PosRef", "CameraRef"}, {"create", "sell", "destroy"}, {}},
        {"tycoon_replacedust_ps",
         "",
         {"emitter 1x1", "emitter 2x2", "emitter 3x3", "emitter 4x4"},
         {"land"},
         {"dust emitter 1x1", "dust emitter 2x2", "dust emitter 3x3", "dust emitter 4x4", "dust BDG_US_S_STADIUM"}},
        {"fx_Building_Special_Road_Destruction", "", {"destruction_emitter"}, {"burst"}, {"destruction_burst"}},
        {"dummy", "", {"dummy_root", "dummy_coin"}, {"idle", "full"}, {}},
        {"lock", "", {"lock_root", "lock_body", "lock_shackle"}, {}, {}},
        {"wrench", "", {"wrench_root", "wrench_tool"}, {}, {}},
        {"slot_us_Tacks", "", {"slot_us_Tacks_root"}, {}, {}},
        {"slot_us_Building", "", {"slot_us_Building_root"}, {}, {}},
        {"slot_us_Decorations", "", {"slot_us_Decorations_root"}, {}, {}},
        {"fx_coinEffect", "", {"fx_coinEffect_root", "fx_coinCollect_bdae"}, {"collect"}, {}},
        {"char_villager", "", {"villager_root", "torso", "head", "arm_L", "arm_R", "leg_L", "leg_R"}, {"idle"}, {}},
        {"char_villager", "--colour shirt=0.2,0.45,0.9", {"villager_root"}, {"idle"}, {}},
        {"FX_RoadSelection", "", {"FX_RoadSelection", "ring_0", "ring_7", "arrow"}, {}, {}},
        {"KORVALE_tycoon", "", {"korvale_root", "korvale_body", "korvale_tire_FL"}, {}, {}},
        {"Tarla", "", {"tarla_root", "tarla_body", "tarla_drum_front", "tarla_drum_back"}, {"idle", "work"}, {}},
        {"fx_tarla", "", {"fx_tarla_root", "fx_tarla_puff_0", "fx_tarla_puff_2"}, {"work", "idle"}, {}},
        {"FX_RoadCompleted", "", {"road_completed_root", "road_completed_badge"}, {}, {}},
        {"bdg_us_grandprix", "", {"bdg_us_grandprix_root", "tex", "dim_min", "dim_max"}, {}, {}},
        {"coin",
         "",
         {"coin_root", "coin_body"},
         {"coin_ani_01", "coin_ani_02", "coin_ani_03", "coin_ani_04", "coin_idle", "coin_pick_up"},
         {}},
    };
    // Counts the rows, so the two char_villager rows become char_villager_10.bdae and
    // char_villager_11.bdae. With one shared name, the second row could be given the model loaded
    // for the first.
    int index = 0;
    for (const auto& c : cases) {
        // Names the row in any failure below, which the line number alone can't do inside a loop.
        SCOPED_TRACE(std::string(c.description) + " " + c.options);
        // A file of its own for each row: the database keeps what it loaded
        // by file name.
        const std::string file = std::string(c.description) + "_" + std::to_string(index++) + ".bdae";
        const zktest::CommandOutcome built =
            Modelkit("build " + Quoted(std::string(MODELKIT_MODELS) + "/" + c.description + ".json") + " " +
                     Quoted(folder / file) + " " + c.options);
        // A failed ASSERT leaves the test function, so the remaining rows are not run. The EXPECT
        // checks further down let the loop go on.
        ASSERT_EQ(built.exitCode, 0) << built.output;
        // Takes the bare file name, which is found because the output was written into the data
        // directory.
        const boost::intrusive_ptr<CRootSceneNode> root = CColladaDatabase::constructScene(file.c_str(), driver.get());
        ASSERT_TRUE(root);
        for (const char* node : c.nodes) {
            EXPECT_TRUE(root->getSceneNodeFromName(node)) << node;
        }
        const std::vector<std::string> clips = ClipNames(root.get());
        // Works both ways: a row without prefixes, such as "lock", demands a model without clips,
        // and a row with prefixes demands at least one clip.
        EXPECT_EQ(clips.empty(), c.clipPrefixes.empty());
        for (const char* prefix : c.clipPrefixes) {
            // Order and extra clips go unnoticed here. The next test covers order for the two
            // models played by index.
            EXPECT_TRUE(AnyStartsWith(clips, prefix)) << prefix;
        }
        // Catches a system the row doesn't list, which looking up the listed names would miss. For
        // "tycoon_replacedust_ps" the count must be five.
        EXPECT_EQ(root->getParticleSystems().size(), c.particles.size());
        for (const char* system : c.particles) {
            EXPECT_NE(root->findParticleSystemNode(system), nullptr) << system;
        }
    }
}

// The paving vehicle and its fumes are played by clip index: the vehicle's
// 0 stands (idle) and 1 rolls (work); the fumes' 0 go with the rolling and
// 1 with the standing.
TEST_F(BuilderModelsTest, ThePavingVehicleAndItsFumesHaveTheirTwoClipsInOrder)
{
    const struct {
        const char* description;
        // Whole clip names in index order, not prefixes.
        std::vector<std::string> clips;
    } cases[] = {{"Tarla", {"idle", "work"}}, {"fx_tarla", {"work", "idle"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        // No counter is needed, as the two descriptions differ and so give different file names.
        const std::string file = std::string(c.description) + ".bdae";
        const zktest::CommandOutcome built =
            Modelkit("build " + Quoted(std::string(MODELKIT_MODELS) + "/" + c.description + ".json") + " " +
                     Quoted(folder / file));
        ASSERT_EQ(built.exitCode, 0) << built.output;
        const boost::intrusive_ptr<CRootSceneNode> root = CColladaDatabase::constructScene(file.c_str(), driver.get());
        // Has to stop the test on null, because ClipNames uses the root without checking it.
        ASSERT_TRUE(root);
        // Compares the whole lists, so a swapped, missing or additional clip fails. "Tarla" must
        // give exactly "idle" then "work", and "fx_tarla" the reverse.
        EXPECT_EQ(ClipNames(root.get()), c.clips);
    }
}

}  // namespace buildermodelstest
