// The town's box models written by `modelkit town` and loaded back with the
// engine's Collada database over the null driver: the footprint corners,
// the entrances and road lane points where the town reads them, the track
// pieces' trigger nodes where the track catalogue puts its lane points, the
// lightmap, outline and decoration nodes, and the special pieces' chains
// and clips.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Mktrack.h"
#include "tessel/collada/CColladaAnimationStreamingManager.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"
#include "tessel/collada/animation/ITimeline.h"
#include "tessel/core/matrix4.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/video/CNullDriver.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace {

using tessel::collada::CColladaDatabase;
using tessel::collada::CRootSceneNode;
using tessel::core::vector3df;
using tessel::scene::ISceneNode;

// The build supplies MODELKIT_MODELS as a string literal. The tests use this path twice over: the
// tool reads it to write the models, and two tests parse it themselves to compare the models with
// what the description asks for.
const std::string kTown = std::string(MODELKIT_MODELS) + "/town.json";

// Wraps a path in single quotes for the shell, so spaces and dollar signs pass through unchanged.
// Nothing is escaped, so the path itself must not hold a single quote.
std::string Quoted(const std::string& path)
{
    return "'" + path + "'";
}

// Runs the tool with `arguments` pasted into the command line as they stand, so callers put their
// paths through Quoted first. The outcome carries the exit code and the text printed.
zktest::CommandOutcome Modelkit(const std::string& arguments)
{
    // The redirection folds the error stream into the captured output. RefusesBadDescriptions
    // searches that output for its messages, and Write prints it when a build fails.
    return zktest::RunCommand(std::string("'") + MODELKIT_PROGRAM + "' " + arguments + " 2>&1");
}

// Parses a whole text into a value. A parse error is recorded as a test failure, but the function
// still returns, so the caller goes on with whatever the reader left in the value.
Json::Value ParseJson(const std::string& text)
{
    Json::Value value;
    std::string errors;
    // newCharReader hands over a raw pointer that the caller owns, hence the unique_ptr around it.
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    // This has to be EXPECT rather than ASSERT, because ASSERT returns without a value and does
    // not compile in a function that returns one.
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors;
    return value;
}

// Walks the tree from the top down: a node is updated before its children, so a child's absolute
// transform builds on a parent that is already up to date. Visiting the children first would leave
// them on the parent's old transform.
void UpdateTree(ISceneNode* node)
{
    node->updateAbsolutePosition();
    // The lock is held to the end of the function, so it is still held while the loop recurses and
    // takes it again one level down. On a deep tree one thread holds as many read locks as there
    // are levels.
    tessel::scene::SSceneGraphReadLock lock;
    for (ISceneNode& child : node->getChildren()) {
        UpdateTree(&child);
    }
}

// The folder is the engine's data directory, so models load by file name.
class TownModelsTest : public testing::Test {
protected:
    // Builds the loading environment from the bottom up: the data directory is set first, then the
    // stream manager, the file system over `fs`, the resource manager over that file system, and
    // the driver. The initialiser list creates `fs` because the first line of the body already
    // needs it.
    TownModelsTest() : fs(std::make_unique<zkf::Fs>())
    {
        // Write puts its models in this same folder, which is why Load can ask for a bare
        // "<name>.bdae" without a path.
        fs->SetDataDir(folder.Path().c_str());
        streams = std::make_unique<zkf::FileStreamManager>();
        // The file system gets a plain pointer and `fs` keeps the ownership. `fs` is declared
        // earlier, so it is destroyed after this fixture's reference to the file system is
        // dropped.
        fileSystem = new tessel::io::CFileSystem(fs.get());
        resFiles = new tessel::collada::CColladaResFileManager(fileSystem.get());
        driver = tessel::video::createNullDriver(nullptr);
    }

    // Writes the models of `description` into the folder.
    void Write(const std::string& description)
    {
        // ASSERT_EQ leaves just this function when the tool fails. The test that called Write
        // carries on and then stops at its first Load, so the tool's output printed here is the
        // message to look at first.
        const zktest::CommandOutcome built = Modelkit("town " + Quoted(description) + " " + Quoted(folder.Path()));
        ASSERT_EQ(built.exitCode, 0) << built.output;
    }

    // The loaded model of a template with its absolute transforms updated.
    boost::intrusive_ptr<CRootSceneNode> Load(const std::string& name)
    {
        // Gives back a null pointer when the model cannot be loaded, so the tests assert the root
        // before they use it.
        boost::intrusive_ptr<CRootSceneNode> root =
            CColladaDatabase::constructScene((name + ".bdae").c_str(), driver.get());
        if (root) {
            // At and the direct getAbsolutePosition calls read absolute transforms, so these must
            // be computed once before the root is handed out. The tests move no node afterwards,
            // so one pass is enough.
            UpdateTree(root.get());
        }
        return root;
    }

    // Finds a node by name and returns its absolute position. The root must not be null, and it
    // should come from Load, which has updated the transforms.
    static vector3df At(const boost::intrusive_ptr<CRootSceneNode>& root, const std::string& name)
    {
        const boost::intrusive_ptr<ISceneNode> node = root->getSceneNodeFromName(name.c_str());
        EXPECT_TRUE(node) << name;
        // A missing node is already recorded as a failure. The far-off point lets the test run on
        // without dereferencing null, and a comparison with a real position then fails as well.
        return node ? node->getAbsolutePosition() : vector3df(1e9f, 1e9f, 1e9f);
    }

    // Declaration order matters from here on. Members are built from top to bottom and destroyed
    // in reverse, so this scope is entered before the engine objects exist and left after they are
    // gone. Roots loaded inside a test body are released earlier still, before the fixture is torn
    // down.
    zktest::tessel::SharedStringHeapScope heap;
    zktest::TempFolder folder{"modelkit-town"};
    std::unique_ptr<zkf::Fs> fs;
    std::unique_ptr<zkf::FileStreamManager> streams;
    // Animators read their key data through it.
    tessel::collada::CColladaAnimationStreamingManager streaming;
    boost::intrusive_ptr<tessel::io::CFileSystem> fileSystem;
    // Load does not pass this manager to constructScene. The fixture just holds the reference so
    // that the manager lives as long as the test.
    boost::intrusive_ptr<tessel::collada::CColladaResFileManager> resFiles;
    boost::intrusive_ptr<tessel::video::IVideoDriver> driver;
};

// Compares two points axis by axis within 1e-5. The checks are EXPECTs, so one call can report up
// to three differing axes, all under the label `what`.
void ExpectNear(const vector3df& actual, const vector3df& expected, const std::string& what)
{
    EXPECT_NEAR(actual.X, expected.X, 1e-5) << what;
    EXPECT_NEAR(actual.Y, expected.Y, 1e-5) << what;
    EXPECT_NEAR(actual.Z, expected.Z, 1e-5) << what;
}

// Every piece of the description loads under its template's name and has
// its footprint corners where the town measures them: truncate(|max - min|
// + 0.2) tiles along each axis, centred on the model's origin.
TEST_F(TownModelsTest, EveryPieceLoadsWithItsFootprint)
{
    Write(kTown);
    // x and z are the footprint in whole tiles. The list samples the different kinds of piece; the
    // second half of the test then goes through the whole description.
    const struct {
        const char* name;
        int x, z;
    } cases[] = {
        {"BDG_US_COURT", 2, 2},
        {"BDG_US_S_HASKPIT", 3, 3},
        {"BDG_US_S_STADIUM", 4, 4},
        {"SLOT_US_BDG_2X2", 2, 2},
        {"SLOT_US_DECO_1X1", 1, 1},
        {"DECO_US_TREE", 1, 1},
        {"DECO_US_FOUNTAIN", 2, 2},
        {"PROP_US_BENCH", 1, 1},
        {"RD_TOWN_STRAIGHT", 2, 2},
        {"RD_TOWN_UTURN", 2, 2},
        {"TRK_START", 1, 1},
        {"TRK_CORNER_POS", 1, 1},
        {"largegrid", 5, 5},
        {"largegrid2", 5, 5},
        {"gp_background", 5, 5},
        {"TRK_STRAIGHT_DIRT", 1, 1},
        {"BDG_US_DINER", 2, 2},
        {"SLOT_US_BDG_4X4", 4, 4},
        {"SLOT_US_SRD_STRAIGHT", 1, 2},
        {"SRD_US_ST_LOOP", 1, 2},
        {"SRD_US_U_ROUNDABOUT", 2, 2},
        // Junctions cover 3 x 3 tiles about their middle one.
        {"RD_SPLIT_STRAIGHT", 3, 3},
        {"RD_SPLIT_4WAY_TURN", 3, 3},
        {"RD_SPLIT_LEFT_DIRT", 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const boost::intrusive_ptr<CRootSceneNode> root = Load(c.name);
        ASSERT_TRUE(root);
        const vector3df low = At(root, "dim_min");
        const vector3df high = At(root, "dim_max");
        // The cast truncates, so the 0.2 absorbs rounding: a span of 1.9999 gives 2.1999 and
        // counts as 2 tiles, where without it the result would be 1. Spans from about 1.8 up to
        // just under 2.8 are accepted as 2.
        EXPECT_EQ(static_cast<int>(std::fabs(high.X - low.X) + 0.2f), c.x);
        // Zero tiles here means the two corners differ in height by less than about 0.8, so they
        // may lie at slightly different levels.
        EXPECT_EQ(static_cast<int>(std::fabs(high.Y - low.Y) + 0.2f), 0);
        EXPECT_EQ(static_cast<int>(std::fabs(high.Z - low.Z) + 0.2f), c.z);
        // Opposite corners add up to zero exactly when their midpoint is the origin: (-1, 0, -1)
        // and (1, 0, 1) pass, while (0, 0, 0) and (2, 0, 2) have the right size but fail here.
        ExpectNear(low + high, {0, 0, 0}, "centred");
    }
    // Every listed piece is there, each with its own colour.
    std::ifstream in(kTown, std::ios::binary);
    // The extra parentheses around the first iterator are needed. Without them the line would
    // declare a function named `text` instead of building a string from the stream.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Json::Value description = ParseJson(text);
    // Guards the loop below. If the file could not be read or the key were missing, the loop would
    // run over nothing and pass without having checked a piece.
    ASSERT_GT(description["pieces"].size(), 10u);
    for (const Json::Value& piece : description["pieces"]) {
        const std::string name = piece["name"].asString();
        SCOPED_TRACE(name);
        const boost::intrusive_ptr<CRootSceneNode> root = Load(name);
        ASSERT_TRUE(root);
        EXPECT_TRUE(root->getSceneNodeFromName("dim_min"));
        EXPECT_TRUE(root->getSceneNodeFromName("dim_max"));
        const bool building = piece["kind"].asString() == "building";
        // The double negation turns the pointer into a bool that can be compared with `building`.
        // The check works in both directions: a building must have the node and a piece of another
        // kind must not.
        EXPECT_EQ(!!root->getSceneNodeFromName("entrance_left"), building);
        EXPECT_EQ(!!root->getSceneNodeFromName("entrance_right"), building);
        // Both kinds carry a chain of lane points, a track piece from the catalogue and a special
        // piece from its own "chains". Town roads use the P nodes instead and must have no
        // triggers.
        const bool track = piece["kind"].asString() == "track" || piece["kind"].asString() == "special";
        EXPECT_EQ(!!root->getSceneNodeFromName("trigger_start"), track);
        EXPECT_EQ(!!root->getSceneNodeFromName("trigger_end"), track);
    }
}

// A building's entrances stand over the road in front of its -z edge; a
// town road's lane points P1, P2, ... lie on the edges it shares with its
// neighbours, numbered without a gap.
TEST_F(TownModelsTest, EntrancesAndRoadLanePoints)
{
    Write(kTown);
    const struct {
        const char* model;
        const char* node;
        // Entrances lie one tile beyond the -z edge. The court is 2 tiles deep, so its edge is at
        // -1 and its entrances at -2; the stadium is 4 deep, so they are at -2 - 1 = -3. Road
        // points lie on the edge itself, at 1 from the middle of a 2 x 2 piece.
        vector3df at;
    } cases[] = {
        {"BDG_US_COURT", "entrance_left", {-0.5f, 0, -2.0f}},
        {"BDG_US_COURT", "entrance_right", {0.5f, 0, -2.0f}},
        {"BDG_US_S_STADIUM", "entrance_left", {-0.5f, 0, -3.0f}},
        {"RD_TOWN_STRAIGHT", "P1", {0, 0, -1}},
        {"RD_TOWN_STRAIGHT", "P2", {0, 0, 1}},
        {"RD_TOWN_CURVE", "P1", {0, 0, -1}},
        {"RD_TOWN_CURVE", "P2", {1, 0, 0}},
        {"RD_TOWN_UTURN", "P1", {0, 0, 1}},
        {"RD_TOWN_T", "P2", {0, 0, 1}},
        {"RD_TOWN_T", "P4", {-1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.node);
        const boost::intrusive_ptr<CRootSceneNode> root = Load(c.model);
        ASSERT_TRUE(root);
        ExpectNear(At(root, c.node), c.at, c.node);
    }
    // The gap in its numbering is kept: no "P3".
    const boost::intrusive_ptr<CRootSceneNode> withGap = Load("RD_TOWN_T");
    // Asserted separately because the next line dereferences the root; the loop above held its own
    // roots and released them.
    ASSERT_TRUE(withGap);
    EXPECT_FALSE(withGap->getSceneNodeFromName("P3"));
    const boost::intrusive_ptr<CRootSceneNode> straight = Load("RD_TOWN_STRAIGHT");
    ASSERT_TRUE(straight);
    EXPECT_FALSE(straight->getSceneNodeFromName("P3"));
}

// Every template of the track catalogue written as a track piece: one
// trigger node per lane point ("trigger_start", "trigger_001", ...,
// "trigger_end") at the lane point, heading where its yaw and pitch point,
// with its side nodes at the half-widths: "_R" and "_road_R" on the first
// edge (to the right of the heading), "_L" and "_road_L" on the second.
TEST_F(TownModelsTest, TrackPieceTriggersAreTheCataloguesLanePoints)
{
    // The expected values come from the catalogue itself, so a template added there is covered
    // without a change to this test.
    const mktrack::Catalogue catalogue = mktrack::ReadCatalogue(MKTRACK_CATALOGUE);
    Json::Value description(Json::objectValue);
    // Builds a description with one track piece per template. A piece gives a name, a kind and a
    // colour but no footprint, as the geometry comes from the catalogue template of the same name.
    for (size_t i = 0; i < catalogue.templates.size(); ++i) {
        Json::Value piece(Json::objectValue);
        piece["name"] = catalogue.templates[i].name;
        piece["kind"] = "track";
        for (int c = 0; c < 3; ++c) {
            // The tool refuses two pieces of one colour and components outside 0 to 1. The last
            // component is (i + 1) / (n + 1), which differs for each i and stays between 0 and 1.
            // With n = 3 the first piece gets about (0.083, 0.167, 0.25) and the third (0.25, 0.5,
            // 0.75).
            piece["colour"].append(static_cast<double>(i + 1) / (static_cast<double>(catalogue.templates.size()) + 1) *
                                   (c + 1) / 3.0);
        }
        description["pieces"].append(piece);
    }
    folder.Write("all_tracks.json", Json::writeString(Json::StreamWriterBuilder(), description));
    Write(folder / "all_tracks.json");
    // These two record whether the catalogue held a middle lane point and a pitched one at all.
    // Without the checks on them at the end, a catalogue of flat two-point pieces would pass while
    // leaving those cases untested.
    size_t middles = 0;
    bool pitched = false;
    for (const mktrack::Template& piece : catalogue.templates) {
        SCOPED_TRACE(piece.name);
        const boost::intrusive_ptr<CRootSceneNode> root = Load(piece.name);
        ASSERT_TRUE(root);
        for (size_t i = 0; i < piece.lane.size(); ++i) {
            const mktrack::LanePointTemplate& point = piece.lane[i];
            char number[40];
            std::snprintf(number, sizeof number, "trigger_%03zu", i);
            // The first and last points have names of their own and the ones between use their
            // index. A lane of four points gives trigger_start, trigger_001, trigger_002 and
            // trigger_end. A lane of one point would give just trigger_start, since the first test
            // wins.
            const std::string name = i == 0 ? "trigger_start" : i + 1 == piece.lane.size() ? "trigger_end" : number;
            SCOPED_TRACE(name);
            middles += i != 0 && i + 1 != piece.lane.size();
            pitched = pitched || point.pitchDegrees != 0;
            const boost::intrusive_ptr<ISceneNode> node = root->getSceneNodeFromName(name.c_str());
            ASSERT_TRUE(node);
            const vector3df at = node->getAbsolutePosition();
            ExpectNear(at,
                       {static_cast<float>(point.position[0]), static_cast<float>(point.position[1]),
                        static_cast<float>(point.position[2])},
                       "position");
            // Starts from the engine's forward axis and applies the node's rotation alone, so the
            // result is a direction, independent of where the node stands.
            vector3df forward(0, 0, 1);
            node->getAbsoluteTransformation().rotateVectInPlace(forward);
            const double yaw = point.yawDegrees * M_PI / 180.0, pitch = point.pitchDegrees * M_PI / 180.0;
            // The heading as a unit vector: yaw 0 and pitch 0 give (0, 0, 1), yaw 90 gives (1, 0,
            // 0), and a positive pitch lifts y. With yaw 0 and pitch 30 it is (0, 0.5, 0.866).
            ExpectNear(forward,
                       {static_cast<float>(std::sin(yaw) * std::cos(pitch)), static_cast<float>(std::sin(pitch)),
                        static_cast<float>(std::cos(yaw) * std::cos(pitch))},
                       "heading");
            // Right of the heading in the engine's frame (x right, y up, z forward).
            const vector3df right = vector3df(0, 1, 0).crossProduct(forward).normalize();
            // `side` is the sign along `right`: 1 for the first edge, -1 for the second. The two
            // half-widths are kept apart because a lane point may lie off the middle of its road.
            const struct {
                const char* suffix;
                double width;
                float side;
            } sides[] = {{"_R", point.firstHalfWidth, 1},
                         {"_road_R", point.firstHalfWidth, 1},
                         {"_L", point.secondHalfWidth, -1},
                         {"_road_L", point.secondHalfWidth, -1}};
            for (const auto& s : sides) {
                const vector3df offset = At(root, name + s.suffix) - at;
                // This check and the next belong together. The length alone would accept a node in
                // a wrong direction, and the projection alone would accept one that is also
                // shifted up or along the road. When both give the width, the node lies squarely
                // to the side.
                EXPECT_NEAR(offset.getLength(), s.width, 1e-5) << s.suffix;
                EXPECT_NEAR(offset.dotProduct(right), s.side * s.width, 1e-5) << s.suffix;
            }
        }
        char last[40];
        // The index of the last point, which is named trigger_end, must not appear as a number
        // too. For a lane of four points this looks for trigger_003.
        std::snprintf(last, sizeof last, "trigger_%03zu", piece.lane.size() - 1);
        EXPECT_FALSE(root->getSceneNodeFromName(last)) << "no trigger past the last middle one";
    }
    EXPECT_GT(middles, 0u) << "the catalogue's hairpins have middle lane points";
    EXPECT_TRUE(pitched) << "the catalogue's slopes pitch";
}

// Every template of the catalogue has its model in the description and a
// dirt form "<name>_DIRT" of the same shape (the stunt piece's own model
// comes from its description): the dirt form's triggers are the template's.
TEST_F(TownModelsTest, EveryCatalogueTemplateHasAModelAndADirtForm)
{
    Write(kTown);
    std::ifstream in(kTown, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Json::Value description = ParseJson(text);
    const mktrack::Catalogue catalogue = mktrack::ReadCatalogue(MKTRACK_CATALOGUE);
    // Returns a copy of the first piece with that name, or a null value when there is none. The
    // tool refuses twin names, so the first match is also the sole one.
    const auto find = [&description](const std::string& name) {
        for (const Json::Value& piece : description["pieces"]) {
            if (piece["name"].asString() == name) {
                return piece;
            }
        }
        return Json::Value();
    };
    for (const mktrack::Template& piece : catalogue.templates) {
        SCOPED_TRACE(piece.name);
        // Two-sided again: TRK_STUNT must be absent from the description under its plain name, and
        // the other templates must be present. A template added to the catalogue without a piece
        // in town.json fails here.
        EXPECT_EQ(find(piece.name).isNull(), piece.name == "TRK_STUNT") << "the clean form";
        const Json::Value dirt = find(piece.name + "_DIRT");
        ASSERT_FALSE(dirt.isNull());
        // A dirt form stays an ordinary track piece; "shape" names the template whose lane it
        // takes, because its own name is not in the catalogue.
        EXPECT_EQ(dirt["kind"].asString(), "track");
        EXPECT_EQ(dirt["shape"].asString(), piece.name);
        const boost::intrusive_ptr<CRootSceneNode> root = Load(piece.name + "_DIRT");
        ASSERT_TRUE(root);
        for (size_t i = 0; i < piece.lane.size(); ++i) {
            char number[40];
            std::snprintf(number, sizeof number, "trigger_%03zu", i);
            const std::string name = i == 0 ? "trigger_start" : i + 1 == piece.lane.size() ? "trigger_end" : number;
            // Compares positions and no headings or side nodes; those are covered for the plain
            // templates by the test before this one.
            ExpectNear(At(root, name),
                       {static_cast<float>(piece.lane[i].position[0]), static_cast<float>(piece.lane[i].position[1]),
                        static_cast<float>(piece.lane[i].position[2])},
                       name);
        }
    }
}

// The nodes the town shows and hides on every placeable piece: the four
// lightmap strips ("lightmap_r" shown, each on the edge of its channel),
// the hidden outline marker, and on road and track pieces the five
// decorations with only the fifth shown; grounds carry none of them.
TEST_F(TownModelsTest, LightmapOutlineAndDecorationNodes)
{
    Write(kTown);
    const struct {
        const char* name;
        // `looks` stands for the strips and the outline together, `decorations` for the five deco
        // nodes. A false entry means the nodes must be missing, not merely hidden.
        bool looks;
        bool decorations;
    } pieces[] = {
        {"BDG_US_COURT", true, false},        {"BDG_US_S_STADIUM", true, false},  {"SLOT_US_BDG_2X2", true, false},
        {"DECO_US_TREE", true, false},        {"PROP_US_LAMP", true, false},      {"RD_TOWN_CURVE", true, true},
        {"TRK_CORNER_POS", true, true},       {"RD_SPLIT_LEFT_DIRT", true, true}, {"SRD_US_ST_LOOP", true, true},
        {"SLOT_US_SRD_STRAIGHT", true, true}, {"largegrid", false, false},        {"gp_background", false, false},
    };
    // The edge each channel's strip lies on: the axis (0 x, 2 z) and side.
    const struct {
        const char* node;
        int axis;
        float side;
        bool shown;
    } strips[] = {{"lightmap_r", 0, 1, true},
                  {"lightmap_a", 2, -1, false},
                  {"lightmap_b", 0, -1, false},
                  {"lightmap_g", 2, 1, false}};
    for (const auto& piece : pieces) {
        SCOPED_TRACE(piece.name);
        const boost::intrusive_ptr<CRootSceneNode> root = Load(piece.name);
        ASSERT_TRUE(root);
        const vector3df low = At(root, "dim_min");
        const vector3df high = At(root, "dim_max");
        for (const auto& strip : strips) {
            SCOPED_TRACE(strip.node);
            const boost::intrusive_ptr<ISceneNode> node = root->getSceneNodeFromName(strip.node);
            // Stops at a mismatch, so past this line a null node means a ground, where its absence
            // is right and there is nothing more to look at.
            ASSERT_EQ(!!node, piece.looks);
            if (!node) {
                continue;
            }
            EXPECT_EQ(node->isVisible(), strip.shown);
            // The strip's box is its one mesh node, in the model's frame.
            const ISceneNode* mesh = nullptr;
            {
                // The inner block limits the lock to the walk over the children. `mesh` remains
                // usable afterwards because `root` keeps the tree alive.
                tessel::scene::SSceneGraphReadLock lock;
                for (ISceneNode& child : node->getChildren()) {
                    // Keeps the first child and passes over later ones.
                    mesh = mesh != nullptr ? mesh : &child;
                }
            }
            ASSERT_TRUE(mesh);
            const vector3df centre = mesh->getBoundingBox().getCenter();
            const float edge = strip.side > 0 ? (strip.axis == 0 ? high.X : high.Z) : (strip.axis == 0 ? low.X : low.Z);
            const float across = (strip.axis == 0 ? centre.X : centre.Z);
            const float extent = strip.axis == 0 ? high.X - low.X : high.Z - low.Z;
            // The strip's centre must be within a quarter of the piece's extent from its edge. For
            // a 2-tile piece with its edge at x = 1 the limit is 0.5, so the centre has to lie
            // beyond x = 0.5; a strip in the middle or on the far side fails.
            EXPECT_LT(std::fabs(edge - across), extent / 4) << "on its edge";
        }
        const boost::intrusive_ptr<ISceneNode> outline = root->getSceneNodeFromName("outline");
        ASSERT_EQ(!!outline, piece.looks);
        if (outline) {
            EXPECT_FALSE(outline->isVisible());
        }
        for (int i = 1; i <= 5; ++i) {
            // The fixed two zeros give the three-digit names deco_001 to deco_005, which holds for
            // indices up to 9.
            const std::string name = "deco_00" + std::to_string(i);
            SCOPED_TRACE(name);
            const boost::intrusive_ptr<ISceneNode> decoration = root->getSceneNodeFromName(name.c_str());
            ASSERT_EQ(!!decoration, piece.decorations);
            if (decoration) {
                EXPECT_EQ(decoration->isVisible(), i == 5);
            }
        }
    }
}

// A piece may be baked without a lightmap: it has no strips, but keeps its
// outline marker and its footprint corners.
TEST_F(TownModelsTest, APieceWithoutLightmapHasNoStrips)
{
    // Two buildings and two small pieces, so that the switch is seen on more than one kind.
    // BDG_LIT leaves "lightmap" out and still expects strips, which makes true the default;
    // DECO_LIT sets it openly. The colours differ because shared ones are refused.
    folder.Write(
        "unlit.json",
        R"({"pieces": [)"
        R"({"name": "BDG_LIT", "kind": "building", "colour": [0.5, 0.2, 0.2], "footprint": [2, 2], "height": 1},)"
        R"({"name": "BDG_UNLIT", "kind": "building", "colour": [0.2, 0.5, 0.2], "footprint": [2, 2], "height": 1, "lightmap": false},)"
        R"({"name": "PROP_UNLIT", "kind": "prop", "colour": [0.2, 0.2, 0.5], "footprint": [1, 1], "height": 1, "lightmap": false},)"
        R"({"name": "DECO_LIT", "kind": "decoration", "colour": [0.3, 0.3, 0.3], "footprint": [1, 1], "height": 1, "lightmap": true}]})");
    Write(folder / "unlit.json");
    const struct {
        const char* name;
        bool strips;
    } cases[] = {{"BDG_LIT", true}, {"BDG_UNLIT", false}, {"PROP_UNLIT", false}, {"DECO_LIT", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const boost::intrusive_ptr<CRootSceneNode> root = Load(c.name);
        ASSERT_TRUE(root);
        for (const char* strip : {"lightmap_r", "lightmap_g", "lightmap_b", "lightmap_a"}) {
            // Either the four strips are there together or none of them is; a partial set fails
            // for the odd one out.
            EXPECT_EQ(!!root->getSceneNodeFromName(strip), c.strips) << strip;
        }
        EXPECT_TRUE(root->getSceneNodeFromName("outline"));
        EXPECT_TRUE(root->getSceneNodeFromName("dim_min"));
        EXPECT_TRUE(root->getSceneNodeFromName("dim_max"));
    }
}

// The special pieces: the road plot's chain of four points (start, 001,
// 002, end), the roundabout's second chain "trigger2_", the loop's car
// nodes with its four stunt clips and the zigzag's path clip, and the start
// piece's "idle".
TEST_F(TownModelsTest, SpecialPiecesChainsAndClips)
{
    Write(kTown);
    const struct {
        const char* name;
        const char* base;
        // Counts the points between start and end, so a chain with 2 middles has four points.
        int middles;
    } chains[] = {
        {"SLOT_US_SRD_STRAIGHT", "trigger_", 2}, {"SRD_US_ST_LOOP", "trigger_", 2},
        {"SRD_US_ST_ZIGZAG", "trigger_", 1},     {"SRD_US_U_ROUNDABOUT", "trigger_", 3},
        {"SRD_US_U_ROUNDABOUT", "trigger2_", 3},
    };
    for (const auto& c : chains) {
        SCOPED_TRACE(std::string(c.name) + " " + c.base);
        const boost::intrusive_ptr<CRootSceneNode> root = Load(c.name);
        ASSERT_TRUE(root);
        // The numbered names are appended after these two, so that the last entry is one number
        // too many. With 2 middles the list is start, end, 001, 002, 003, and 003 is the one that
        // must not exist. The check below relies on that order.
        std::vector<std::string> names = {std::string(c.base) + "start", std::string(c.base) + "end"};
        for (int i = 1; i <= c.middles + 1; ++i) {
            char number[16];
            std::snprintf(number, sizeof number, "%03d", i);
            names.push_back(c.base + std::string(number));
        }
        for (size_t i = 0; i < names.size(); ++i) {
            // False for the last entry alone. The side nodes follow the same rule, so a leftover
            // "_L" or "_road_R" without its point is caught too.
            const bool expected = i + 1 < names.size();
            EXPECT_EQ(!!root->getSceneNodeFromName(names[i].c_str()), expected) << names[i];
            for (const char* side : {"_L", "_R", "_road_L", "_road_R"}) {
                EXPECT_EQ(!!root->getSceneNodeFromName((names[i] + side).c_str()), expected) << names[i] << side;
            }
        }
    }
    const boost::intrusive_ptr<CRootSceneNode> plot = Load("SLOT_US_SRD_STRAIGHT");
    ASSERT_TRUE(plot);
    EXPECT_FALSE(plot->getSceneNodeFromName("trigger2_start")) << "one chain";
    // The difference of two absolute positions is the side offset: 0.4 to the right, which is +x
    // here because the plot's road runs towards +z.
    ExpectNear(At(plot, "trigger_001_R") - At(plot, "trigger_001"), {0.4f, 0, 0}, "the lane's half-width");

    const struct {
        const char* name;
        const char* node;
        // The clips in their timeline order, which is checked by index below, so the same names in
        // another order fail.
        std::vector<const char*> clips;
    } animated[] = {
        {"SRD_US_ST_LOOP",
         "CAR_ROOT",
         {"SRD_US_ST_LOOP_success", "SRD_US_ST_LOOP_success_reversed", "SRD_US_ST_LOOP_failure",
          "SRD_US_ST_LOOP_failure_reversed"}},
        {"SRD_US_ST_ZIGZAG", "CAR_ROOT", {"SRD_US_ST_ZIGZAG_villagers"}},
        {"TRK_START", "start_flag", {"idle"}},
        {"BDG_US_MOTEL", "CAR_SHADOW", {"entrance_left", "entrance_right", "exit_left", "exit_right"}},
    };
    for (const auto& a : animated) {
        SCOPED_TRACE(a.name);
        const boost::intrusive_ptr<CRootSceneNode> root = Load(a.name);
        ASSERT_TRUE(root);
        EXPECT_TRUE(root->getSceneNodeFromName(a.node));
        // front() on an empty list is undefined, so this has to stop the test before the next
        // line.
        ASSERT_FALSE(root->getAnimators().empty());
        auto* animator = dynamic_cast<tessel::collada::IColladaSceneNodeAnimator*>(root->getAnimators().front().get());
        ASSERT_TRUE(animator);
        // An assert, because the loop below asks for a clip by each index of the expected list and
        // must not run past the end of the timeline.
        ASSERT_EQ(animator->getTimeline()->getClipCount(), static_cast<int>(a.clips.size()));
        for (size_t i = 0; i < a.clips.size(); ++i) {
            // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
            // addresses.
            EXPECT_STREQ(animator->getTimeline()->getClipName(static_cast<int>(i)), a.clips[i]);
        }
    }
    // The dirt form of the start piece has its shape, not its flag.
    const boost::intrusive_ptr<CRootSceneNode> dirt = Load("TRK_START_DIRT");
    ASSERT_TRUE(dirt);
    EXPECT_FALSE(dirt->getSceneNodeFromName("start_flag"));
    EXPECT_TRUE(dirt->getAnimators().empty());
}

// The track editor's palette and map commands rest on these: an empty slot
// of every shape an element type stands on, the road plots turning and
// returning as their special roads do, and every junction in its paved and
// dirt form.
TEST_F(TownModelsTest, EveryEmptySlotAndJunctionHasAModel)
{
    Write(kTown);
    const struct {
        const char* name;
        int x, z;
    } pieces[] = {
        {"SLOT_US_BDG_2X2", 2, 2},
        {"SLOT_US_BDG_3X3", 3, 3},
        {"SLOT_US_BDG_4X4", 4, 4},
        {"SLOT_US_DECO_1X1", 1, 1},
        {"SLOT_US_DECO_2X2", 2, 2},
        {"SLOT_US_SRD_STRAIGHT", 1, 2},
        {"SLOT_US_SRD_CURVE", 2, 2},
        {"SLOT_US_SRD_UTURN", 2, 2},
        {"RD_SPLIT_STRAIGHT", 3, 3},
        {"RD_SPLIT_RIGHT", 3, 3},
        {"RD_SPLIT_LEFT", 3, 3},
        {"RD_SPLIT_4WAY_STRAIGHT", 3, 3},
        {"RD_SPLIT_4WAY_TURN", 3, 3},
        {"RD_SPLIT_STRAIGHT_DIRT", 3, 3},
        {"RD_SPLIT_RIGHT_DIRT", 3, 3},
        {"RD_SPLIT_LEFT_DIRT", 3, 3},
        {"RD_SPLIT_4WAY_STRAIGHT_DIRT", 3, 3},
        {"RD_SPLIT_4WAY_TURN_DIRT", 3, 3},
    };
    for (const auto& p : pieces) {
        SCOPED_TRACE(p.name);
        const boost::intrusive_ptr<CRootSceneNode> root = Load(p.name);
        ASSERT_TRUE(root);
        const vector3df size = At(root, "dim_max") - At(root, "dim_min");
        // The same rounding as in EveryPieceLoadsWithItsFootprint, without its checks of height
        // and centring.
        EXPECT_EQ(static_cast<int>(std::fabs(size.X) + 0.2f), p.x);
        EXPECT_EQ(static_cast<int>(std::fabs(size.Z) + 0.2f), p.z);
    }
    // The plots' chains enter from -z and leave where their roads do: the
    // curve on its +x side, the U-turn back out through -z.
    const struct {
        // Both plots cover 2 x 2 tiles, so their edges are at 1 and these chain ends lie a quarter
        // tile inside. The U-turn comes in at x = -0.5 and goes out at x = 0.5 on the same side.
        const char* name;
        vector3df start, end;
    } plots[] = {
        {"SLOT_US_SRD_CURVE", {0, 0, -0.75f}, {0.75f, 0, 0}},
        {"SLOT_US_SRD_UTURN", {-0.5f, 0, -0.75f}, {0.5f, 0, -0.75f}},
    };
    for (const auto& p : plots) {
        SCOPED_TRACE(p.name);
        const boost::intrusive_ptr<CRootSceneNode> root = Load(p.name);
        ASSERT_TRUE(root);
        const vector3df start = At(root, "trigger_start");
        const vector3df end = At(root, "trigger_end");
        // x and z alone are compared, so the zero heights in the table take no part.
        EXPECT_NEAR(start.X, p.start.X, 1e-4);
        EXPECT_NEAR(start.Z, p.start.Z, 1e-4);
        EXPECT_NEAR(end.X, p.end.X, 1e-4);
        EXPECT_NEAR(end.Z, p.end.Z, 1e-4);
        EXPECT_FALSE(root->getSceneNodeFromName("trigger2_start")) << "one chain";
    }
}

// Bad descriptions are refused whole with a message naming the fault, and
// nothing is written.
TEST_F(TownModelsTest, RefusesBadDescriptions)
{
    // The shared fields of a sound prop, without braces, to be spliced in before a piece's closing
    // brace. Cases about another kind, or about the footprint itself, write their fields out
    // instead, since adding this would repeat a key.
    const std::string box = R"("kind": "prop", "footprint": [1, 1], "height": 1)";
    // `what` labels the case in a failure, and `message` is a part of the expected output rather
    // than the whole line. In "lanes" a null marks a skipped number, as in the road made of gaps
    // only.
    const struct {
        const char* what;
        std::string description;
        const char* message;
    } cases[] = {
        {"not JSON", "{", "not JSON"},
        {"no pieces", R"({"pieces": []})", "expected one piece at least"},
        {"unknown key", R"({"pieces": [{"name": "A", "colour": [1, 0, 0], "tint": 1, )" + box + "}]}",
         "unknown key \"tint\""},
        {"shape of a prop", R"({"pieces": [{"name": "A", "colour": [1, 0, 0], "shape": "TRK_STRAIGHT", )" + box + "}]}",
         "only a track piece takes its shape from another template"},
        {"shape not named",
         R"({"pieces": [{"name": "TRK_STRAIGHT_DIRT", "colour": [1, 0, 0], "kind": "track", "shape": 3}]})",
         "expected the name of a catalogue template"},
        {"unknown shape",
         R"({"pieces": [{"name": "TRK_STRAIGHT_DIRT", "colour": [1, 0, 0], "kind": "track", "shape": "TRK_NONE"}]})",
         "the track catalogue has no template TRK_NONE"},
        {"unknown kind", R"({"pieces": [{"name": "A", "kind": "tower", "colour": [1, 0, 0]}]})",
         "expected building, slot, decoration, prop, road, track, special or ground"},
        {"long name",
         R"({"pieces": [{"name": "A123456789012345678901234567890123456789012345678901234567890123", "colour": [1, 0, 0], )" +
             box + "}]}",
         "expected a template name of 1 to 63 characters"},
        {"colour out of range", R"({"pieces": [{"name": "A", "colour": [1, 2, 0], )" + box + "}]}",
         "components are numbers from 0 to 1"},
        {"shared colour",
         R"({"pieces": [{"name": "A", "colour": [1, 0, 0], )" + box + R"(}, {"name": "B", "colour": [1, 0, 0], )" +
             box + "}]}",
         "another piece has this colour already"},
        {"twin names",
         R"({"pieces": [{"name": "A", "colour": [1, 0, 0], )" + box + R"(}, {"name": "A", "colour": [0, 1, 0], )" +
             box + "}]}",
         "two pieces are named A"},
        {"half a tile",
         R"({"pieces": [{"name": "A", "colour": [1, 0, 0], "kind": "prop", "footprint": [1.5, 1], "height": 1}]})",
         "expected whole tiles from 1"},
        {"sized road",
         R"({"pieces": [{"name": "A", "colour": [1, 0, 0], "kind": "road", "footprint": [2, 2], "height": 1, "lanes": [[0, 0, 1]]}]})",
         "a road's size is fixed"},
        {"road without lanes", R"({"pieces": [{"name": "A", "colour": [1, 0, 0], "kind": "road"}]})",
         "a road wants its \"lanes\""},
        {"road of gaps only", R"({"pieces": [{"name": "A", "colour": [1, 0, 0], "kind": "road", "lanes": [null]}]})",
         "expected one lane point at least"},
        {"unknown track piece", R"({"pieces": [{"name": "TRK_NONE", "colour": [1, 0, 0], "kind": "track"}]})",
         "the track catalogue has no template TRK_NONE"},
        {"special without chains",
         R"({"pieces": [{"name": "A", "colour": [1, 0, 0], "kind": "special", "footprint": [1, 2]}]})",
         "a special piece wants its \"chains\""},
        {"special without footprint",
         R"({"pieces": [{"name": "A", "colour": [1, 0, 0], "kind": "special", "chains": [[[0, 0, 0, 0], [0, 0, 1, 0]]]}]})",
         "a special piece wants its \"footprint\""},
        {"a chain of one point",
         R"({"pieces": [{"name": "A", "colour": [1, 0, 0], "kind": "special", "footprint": [1, 1], "chains": [[[0, 0, 0, 0]]]}]})",
         "expected two lane points at least"},
        {"three chains",
         R"({"pieces": [{"name": "A", "colour": [1, 0, 0], "kind": "special", "footprint": [1, 1], "chains": [)"
         R"([[0, 0, 0, 0], [0, 0, 1, 0]], [[0, 0, 0, 0], [0, 0, 1, 0]], [[0, 0, 0, 0], [0, 0, 1, 0]]]}]})",
         "expected one or two chains of lane points"},
        {"a lane point without its heading",
         R"({"pieces": [{"name": "A", "colour": [1, 0, 0], "kind": "special", "footprint": [1, 1], "chains": [[[0, 0, 0], [0, 0, 1]]]}]})",
         "expected 4 numbers"},
        {"chains of a prop", R"({"pieces": [{"name": "A", "colour": [1, 0, 0], "chains": [], )" + box + "}]}",
         "only a special piece has \"chains\""},
        {"extra on a ground",
         R"({"pieces": [{"name": "A", "colour": [1, 0, 0], "kind": "ground", "footprint": [1, 1], "height": 1, "extra": {}}]})",
         "a ground has nothing more than its slab"},
        {"lightmap of a ground",
         R"({"pieces": [{"name": "A", "colour": [1, 0, 0], "kind": "ground", "footprint": [1, 1], "height": 1, "lightmap": false}]})",
         "a ground has nothing more than its slab"},
        {"lightmap not a switch", R"({"pieces": [{"name": "A", "colour": [1, 0, 0], "lightmap": 0, )" + box + "}]}",
         "expected true or false"},
        {"extra with a library",
         R"({"pieces": [{"name": "A", "colour": [1, 0, 0], "extra": {"library": "x"}, )" + box + "}]}",
         "unknown key \"library\""},
        {"extra's clip of no node",
         R"({"pieces": [{"name": "A", "colour": [1, 0, 0], "extra": {"clips": [{"name": "c", "length": 100, )"
         R"("tracks": [{"node": "z", "keys": [{"time": 0, "position": [0, 0, 0]}]}]}]}, )" +
             box + "}]}",
         "clip c: no node z"},
        {"extra's node named like the piece's",
         R"({"pieces": [{"name": "A", "colour": [1, 0, 0], "extra": {"nodes": [{"name": "outline"}]}, )" + box + "}]}",
         "two nodes are named outline"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        folder.Write("bad.json", c.description);
        // The target is a subfolder that does not exist yet, unlike in Write, which uses the
        // folder itself. Its absence afterwards shows that the refusal came before anything was
        // created, and it also leaves the next case a fresh start.
        const zktest::CommandOutcome outcome =
            Modelkit("town " + Quoted(folder / "bad.json") + " " + Quoted(folder / "out"));
        // Exactly 1, the tool's own refusal; a crash or a program that could not be started would
        // give another code.
        EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
        EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
        EXPECT_FALSE(folder.Has("out"));
    }
    // The description is the good one from the other tests, so the missing catalogue is the sole
    // reason to refuse. Elsewhere the option is left out and the tool finds a catalogue without
    // it.
    const zktest::CommandOutcome missing = Modelkit("town " + Quoted(kTown) + " " + Quoted(folder / "out") +
                                                    " --catalogue " + Quoted(folder / "none.json"));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find("the track catalogue: cannot open"), std::string::npos) << missing.output;
    EXPECT_FALSE(folder.Has("out"));
}

}  // namespace
