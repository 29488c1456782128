/*
 * Tests the build and dump programs from the outside, by running them on files in a temporary
 * folder, and the library behind them directly. One scene text covering many record kinds is the
 * common input: it is built, dumped again and compared, damaged on purpose, or loaded by the
 * engine's own reader. Further tests check refused scenes, the streaming option and the sample
 * scene.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "bdae/Dump.h"
#include "bdae/Scene.h"
#include "bdae/SceneJson.h"
#include "bdae/Writer.h"
#include "tessel/collada/SResFileImage.h"
#include "tessel/io/CMemoryReadFile.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace {

// Node trees in the shape `bdae-dump --tree` prints: defaults left out, so
// that what goes in comes back unchanged.
constexpr const char* kTree = R"({
  "nodeLibraries": [
    {"id": "scene", "name": "Scene", "nodes": [
      {"id": "root", "name": "Root", "position": [1.5, -2, 0.25], "children": [
        {"id": "arm", "rotation": [0, 0.5, 0, 0.75], "scale": [2, 2, 2], "visible": false,
         "instances": [{"type": 4, "ref": "#sun", "layer": 3}, {"type": 1, "ref": "#cam"}]},
        {"id": "lod", "instances": [{"type": 15, "file": "other.bdae", "ref": "#shared"}]}
      ]},
      {"id": "far", "instances": [{"type": 10, "file": "other.bdae", "ref": "#node"},
                                  {"type": 3, "ref": "#mesh", "layer": 2}]}
    ]},
    {"id": "empty", "nodes": []}
  ]
})";

// Every other kind of record the builder writes, beside the tree above.
constexpr const char* kRecords = R"(
  "cameras": [{"id": "cam", "fov": 60, "near": 0.5, "far": 500, "target": "#root"}],
  "lights": [{"id": "sun", "color": [255, 200, 100], "intensity": 2}],
  "images": [{"id": "img", "name": "Image", "path": "textures/a.png"}],
  "effects": [{"id": "fx"}, {"id": "glass"}],
  "materials": [{"id": "m0", "effect": "glass"}, {"id": "m1", "file": "other.bdae", "effect": "#fx"}],
  "controllers": [{"id": "shared", "kind": 1, "first": [0, 1], "second": [2, 3]}],
  "ikRecords": [{"id": "ik", "joints": [[{"type": 1, "axis": [0, 1, 0]}], []]}],
  "externalFiles": ["other.bdae"],
  "nodeBindings": [["a", "b"]],
  "animation": {"channels": ["c0", "c1"], "storage": "packed",
                "blocks": [{"start": 0, "end": 9, "words": [1, 2, 3]}, {"start": 10, "end": 19, "words": [4]}]}
)";

// Splices the records into the tree by cutting its last closing brace and adding a new one after
// them. kRecords is therefore a bare list of members, not a JSON document by itself.
std::string fullScene()
{
    const std::string tree = kTree;
    return tree.substr(0, tree.rfind('}')) + "," + kRecords + "}";
}

// A syntax error is reported with the parser's message and the text, but does not stop the calling
// test, which goes on with whatever value was read.
Json::Value parse(const std::string& text)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value json;
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &json, &errors)) << errors << "\n" << text;
    return json;
}

// Keeps spaces in a path from splitting the shell argument. The path must not contain a single
// quote itself, as none is escaped.
std::string quoted(const std::string& path)
{
    return "'" + path + "'";
}

class BdaePrograms : public ::testing::Test {
protected:
    // Error output is merged in so that tests can search the captured text for messages. Each call
    // overwrites scene.json and targets the same out.bdae, which dump() then reads.
    zktest::CommandOutcome build(const std::string& scene, const std::string& options = "")
    {
        folder.Write("scene.json", scene);
        return zktest::RunCommand(std::string(BDAE_BUILD_PROGRAM) + " " + options + " " +
                                  quoted(folder / "scene.json") + " " + quoted(folder / "out.bdae") + " 2>&1");
    }
    // Error output is dropped here, unlike in build(), so that stray messages cannot spoil the
    // JSON that gets parsed.
    zktest::CommandOutcome dump(const std::string& options = "")
    {
        return zktest::RunCommand(std::string(BDAE_DUMP_PROGRAM) + " " + options + " " + quoted(folder / "out.bdae") +
                                  " 2>/dev/null");
    }

    // GoogleTest constructs a new fixture object for each test, so this member is set up again
    // every time, while several builds within one test share it.
    zktest::TempFolder folder{"bdae"};
};

TEST_F(BdaePrograms, TreeComesBackFromPackageAndBareFile)
{
    for (const char* options : {"", "--bare"}) {
        const zktest::CommandOutcome built = build(fullScene(), options);
        ASSERT_EQ(built.exitCode, 0) << built.output;
        const std::string file = folder.Read("out.bdae");
        // A ZIP archive starts with "PK", so this must hold for the default output and must fail
        // for the bare resource.
        EXPECT_EQ(file.compare(0, 2, "PK") == 0, std::string(options).empty()) << options;
        const zktest::CommandOutcome tree = dump("--tree");
        ASSERT_EQ(tree.exitCode, 0) << tree.output;
        // Parsed values are compared, not text, so spacing and key order do not matter. The scene
        // also held the other records, yet only the node libraries may come back.
        EXPECT_EQ(parse(tree.output), parse(kTree)) << tree.output;
    }
}

TEST_F(BdaePrograms, SummaryCountsEveryRootArray)
{
    ASSERT_EQ(build(fullScene()).exitCode, 0);
    const zktest::CommandOutcome summary = dump();
    ASSERT_EQ(summary.exitCode, 0) << summary.output;
    // The counts match the arrays in kTree and kRecords, for example two channels and two node
    // libraries; geometries are 0 because the scene has none. The trailing line break stops a
    // count of 2 from matching 20.
    for (const char* line : {"version \"0,0,0,893\"", "flags 0x2\n", "channels       2\n", "cameras        1\n",
                             "ikRecords      1\n", "lights         1\n", "images         1\n", "effects        2\n",
                             "materials      2\n", "geometries     0\n", "controllers    1\n", "nodeLibraries  2\n",
                             "externalFiles  1\n", "nodeBindings   1\n", "0x00000018 -> 0x00000000\n"}) {
        EXPECT_NE(summary.output.find(line), std::string::npos) << line << "\n" << summary.output;
    }
}

// What a user gets wrong: each is refused with a message naming it, and
// nothing half-written is left behind as the output.
TEST_F(BdaePrograms, BadScenesAreRefusedWithTheReason)
{
    struct Case {
        const char* scene;
        const char* message;
    };
    // Each scene holds a single mistake, and where a value is at fault the expected message gives
    // its full path, down to array indices such as nodes[0].children[0].
    const Case cases[] = {
        {"{", "not valid JSON"},
        {R"({"camera": []})", "scene: unknown key \"camera\""},
        {R"({"flags": -1})", "scene.flags: expected an unsigned 32-bit integer"},
        {R"({"nodeLibraries": [{"nodes": [{"children": [{"position": [1, 2]}]}]}]})",
         "scene.nodeLibraries[0].nodes[0].children[0].position: expected an array of 3 numbers"},
        {R"({"lights": [{"color": [256, 0, 0]}]})", "scene.lights[0].color: expected an array of 3 small integers"},
        {R"({"materials": [{"effect": "missing"}]})", "scene.materials[0].effect: no effect \"missing\""},
        {R"({"animation": {"storage": "zipped"}})", "scene.animation.storage: expected"},
        {R"({"animation": {"blocks": [{"words": []}]}})", "scene.animation.blocks[0].words: a block holds"},
        {R"({"controllers": [{"first": [1], "second": []}]})", "\"first\" and \"second\" differ in length"},
    };
    for (const Case& c : cases) {
        const zktest::CommandOutcome outcome = build(c.scene);
        EXPECT_EQ(outcome.exitCode, 1) << c.scene;
        EXPECT_NE(outcome.output.find(c.message), std::string::npos) << c.scene << "\n" << outcome.output;
        // No build in this test succeeds, so an output file could only come from a scene that
        // should have been refused.
        EXPECT_FALSE(folder.Has("out.bdae")) << c.scene;
    }
    // Calling the program without arguments has its own exit code, 2, apart from the 1 for a bad
    // scene.
    EXPECT_EQ(zktest::RunCommand(std::string(BDAE_BUILD_PROGRAM) + " 2>&1").exitCode, 2);
}

// The dump reads outside input: damaged files give a reason, never a crash.
TEST_F(BdaePrograms, DamagedFilesAreReportedByTheDump)
{
    const std::vector<uint8_t> good = bdae::buildResource(bdae::sceneFromText(fullScene()));
    // Returns a copy of the good resource with one 32-bit word replaced, lowest byte first as the
    // writer stores it, so the cases do not affect each other.
    auto corrupt = [&](uint32_t offset, uint32_t value) {
        std::vector<uint8_t> bytes = good;
        for (int i = 0; i < 4; ++i) {
            bytes[offset + static_cast<uint32_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
        }
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    // The relocation count is chosen for its arithmetic: at 4 bytes an entry, 0x40000000 entries
    // make exactly 2^32 bytes, which becomes 0 in 32 bits. A bounds check computed that way would
    // let it through.
    const Case cases[] = {
        {"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 20), "not a BRES resource"},
        {"truncated body", std::vector<uint8_t>(good.begin(), good.begin() + 200), "leaves the file"},
        {"relocation count", corrupt(16, 0x40000000), "relocation entries leave the file"},
        {"root reference", corrupt(32, 0x7ffffff0), "leaves the file"},
        {"package without resource", bdae::writeStoredZip({{"version.nfo", {'1'}}}), "holds no resource entry"},
    };
    for (const Case& c : cases) {
        // The summary and the tree are separate outputs, and both have to refuse the damage with
        // the same reason.
        for (bool tree : {false, true}) {
            try {
                bdae::dumpFile(c.bytes, tree);
                ADD_FAILURE() << c.what << " was dumped";
            } catch (const std::runtime_error& failure) {
                EXPECT_NE(std::string(failure.what()).find(c.message), std::string::npos)
                    << c.what << ": " << failure.what();
            }
        }
    }
    // The same check through the program, with a file far shorter than a header. It is run
    // directly, not through dump(), because the message arrives on the error output.
    folder.Write("out.bdae", "BRES");
    const zktest::CommandOutcome outcome =
        zktest::RunCommand(std::string(BDAE_DUMP_PROGRAM) + " " + quoted(folder / "out.bdae") + " 2>&1");
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.output.find("not a BRES resource"), std::string::npos) << outcome.output;
}

// "-stream_animations" keeps every key block packed in the package (even
// blocks the scene stores inline) and flags the root for it: the output is
// the resource of the same scene marked as streamed.
TEST_F(BdaePrograms, StreamedAnimationsStayPackedInThePackage)
{
    const std::string scene = R"({"animation": {"channels": ["c0"], "range": {"start": 0, "end": 199},
        "clips": [{"name": "walk", "start": 0, "end": 199}],
        "blocks": [{"start": 0, "end": 99, "words": [2, 0, 0]}, {"start": 100, "end": 199, "words": [2, 0, 100]}]}})";
    // Extracts the resource from the package and reads the 32-bit word at offset 40, going from
    // byte 43 down to 40 because the lowest byte is stored first.
    auto tailSize = [](const std::string& file) {
        const std::vector<uint8_t> resource = bdae::resourceOf(std::vector<uint8_t>(file.begin(), file.end()));
        uint32_t size = 0;
        for (int i = 3; i >= 0; --i) {
            size = size << 8 | resource.at(40 + static_cast<size_t>(i));
        }
        return size;
    };
    // The plain build is the control: its tail must be empty, which shows that these blocks are
    // stored inline unless the option moves them out.
    for (const bool streamed : {false, true}) {
        const zktest::CommandOutcome built = build(scene, streamed ? "-stream_animations" : "");
        ASSERT_EQ(built.exitCode, 0) << built.output;
        const std::string file = folder.Read("out.bdae");
        EXPECT_EQ(file.compare(0, 2, "PK"), 0) << "still a package";
        EXPECT_EQ(tailSize(file) > 0, streamed) << "the blocks follow the resource's data";
        const zktest::CommandOutcome summary = dump();
        ASSERT_EQ(summary.exitCode, 0) << summary.output;
        const std::string flags = streamed ? "  flags 0x2\n" : "  flags 0x0\n";
        EXPECT_NE(summary.output.find("root at"), std::string::npos);
        // The search starts at "root at", so a flags line printed earlier in the summary cannot
        // satisfy it.
        EXPECT_NE(summary.output.find(flags, summary.output.find("root at")), std::string::npos) << summary.output;
    }
    // The same scene is marked as streamed in memory and built through the library; the program's
    // bare output must equal it byte for byte.
    bdae::Scene marked = bdae::sceneFromText(scene);
    marked.animation.streamed = true;
    const std::vector<uint8_t> expected = bdae::buildResource(marked);
    ASSERT_EQ(build(scene, "--bare -stream_animations").exitCode, 0);
    const std::string bare = folder.Read("out.bdae");
    EXPECT_EQ(std::vector<uint8_t>(bare.begin(), bare.end()), expected);
    ASSERT_EQ(build(scene, "-stream_animations --bare").exitCode, 0) << "the options in any order";
    EXPECT_EQ(folder.Read("out.bdae"), bare);
}

// scripts/run.sh builds this sample; it must stay buildable.
TEST_F(BdaePrograms, SampleSceneBuilds)
{
    const zktest::CommandOutcome outcome =
        zktest::RunCommand(std::string(BDAE_BUILD_PROGRAM) + " " + quoted(BDAE_SAMPLE_SCENE) + " " +
                           quoted(folder / "out.bdae") + " 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    // The built sample must also be readable by the dump; its content is not compared, so the
    // sample can change freely.
    EXPECT_EQ(dump("--tree").exitCode, 0);
}

// Everything the builder writes is a valid image for the engine: every
// stored reference has its relocation entry and resolves.
TEST(BdaeScene, BuiltResourceLoadsInTheEngine)
{
    // Goes through the engine's own loader instead of the dump, so a mistake shared by the builder
    // and the dump would still show.
    const std::vector<uint8_t> resource = bdae::buildResource(bdae::sceneFromText(fullScene()));
    auto reader =
        tessel::io::createMemoryReadFile(resource.data(), static_cast<tessel::s32>(resource.size()), "m", false);
    tessel::collada::SResFileImage image;
    // load() returns true on failure, hence the inverted check; the reason is then in image.Error.
    // Stopping here keeps the next check from running on an image that did not load.
    ASSERT_FALSE(image.load(reader.get(), nullptr)) << image.Error;
    EXPECT_TRUE(image.isRelocated());
}

}  // namespace
