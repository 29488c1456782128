/*
 * Checks the tool's options command from both ends: the XML it writes must be well formed, and a
 * separate dump program must resolve the expected values from it. One JSON input feeds the first
 * test, which converts it once into the folder o and then reads that folder under several device
 * descriptions, so the conversion has to succeed first. The second test feeds small broken inputs
 * and matches the exit code and part of the message. The shell must be able to find xmllint.
 */
#include <gtest/gtest.h>

#include <string>

#include "MkdataRun.h"
#include "zktest/TempFolder.h"

namespace {

// Option files of two of the game's groups and the three hardware groups,
// with nested groups, texts that need escaping, profiles, a forced profile
// and a custom file of one device.
constexpr const char* kOptionsInput = R"({
  "groups": {
    "Gameplay": {
      "defaults": [
        {"type": "int", "name": "LapCount", "value": 3, "range": "[1,10]", "desc": "Laps <of> a \"race\" & more"},
        {"group": "Camera & View", "options": [
          {"type": "float", "name": "CameraDistance", "value": 12.5},
          {"group": "Deep", "options": [{"type": "string", "name": "Title", "value": "Tom's <Garage> & \"Co\""}]}
        ]},
        {"type": "bool", "name": "ShowHints", "value": true},
        {"type": "float", "name": "MinTimeBetweenSaves", "value": 0.25}
      ],
      "selection": [{"max1": -1, "max2": -1, "profile": "Phone"}],
      "overrides": [{"name": "Phone", "options": [{"type": "int", "name": "LapCount", "value": 2}]}]
    },
    "Shader": {
      "defaults": [{"type": "float", "name": "FogColor R", "value": 0.6}],
      "overrides": [{"name": "Low", "options": [{"type": "float", "name": "FogColor R", "value": 0.125}]}]
    },
    "GPU": {
      "defaults": [{"type": "int", "name": "ShadowMapSize", "value": 1024}],
      "selection": [{"name": "Mali", "max1": -1, "max2": -1, "profile": "Mobile"},
                    {"name": "GPU", "max1": 800, "max2": -1, "profile": "Small"}],
      "overrides": [{"name": "Small", "options": [{"type": "int", "name": "ShadowMapSize", "value": 256}]},
                    {"name": "Mobile", "options": [{"type": "int", "name": "ShadowMapSize", "value": 128}],
                     "force": [{"name": "Shader", "value": "Low"}]}]
    },
    "CPU": {"defaults": [{"type": "int", "name": "WorkerThreads", "value": 2}]},
    "MEM": {"defaults": [{"type": "bool", "name": "BigTextures", "value": false}]}
  },
  "custom": {
    "Phone_X": [{"name": "custom", "options": [{"type": "bool", "name": "BigTextures", "value": true}]}]
  }
})";

TEST(OptionsCommandTest, WritesWellFormedFilesTheGameOptionsReadBack)
{
    zktest::TempFolder folder("mkdata-options");
    folder.Write("in.json", kOptionsInput);
    const zktest::CommandOutcome written = Mkdata("options " + Quoted(folder / "in.json") + " " + Quoted(folder / "o"));
    ASSERT_EQ(written.exitCode, 0) << written.output;

    // One file stands for each array in the input, and Phone_X becomes a file below custom. A
    // missing file ends the test here, since the dump further down reads the whole folder.
    const char* files[] = {"Gameplay_Options.xml", "Gameplay_Selection.xml",      "Gameplay_Overrides.xml",
                           "Shader_Options.xml",   "Shader_Overrides.xml",        "GPU_Options.xml",
                           "GPU_Selection.xml",    "GPU_Overrides.xml",           "CPU_Options.xml",
                           "MEM_Options.xml",      "custom/Phone_X_Overrides.xml"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(folder.Has(std::string("o/") + file));
        const zktest::CommandOutcome lint =
            zktest::RunCommand("xmllint --noout " + Quoted(folder / "o/" + file) + " 2>&1");
        EXPECT_EQ(lint.exitCode, 0) << lint.output;
    }
    // CPU has only defaults, so not even an empty selection file may appear.
    EXPECT_FALSE(folder.Has("o/CPU_Selection.xml"));
    // Well-formed XML alone would not show that the text was kept, so the escaped description is
    // sought literally.
    EXPECT_NE(folder.Read("o/Gameplay_Options.xml").find("desc=\"Laps &lt;of&gt; a &quot;race&quot; &amp; more\""),
              std::string::npos);

    struct Case {
        const char* device;  // options_dump's device, GPU, cores, frequency, memory and window
        const char* line;
    };
    // A default holds unless a profile replaces it. LapCount is 3, but the Phone rule with both
    // limits at -1 applies and gives 2. ShadowMapSize stays 1024 in a 1920 by 1080 window, is 256
    // through Small at 800 by 480, and 128 for Mali through Mobile, which also forces Shader to
    // Low, hence FogColor R at 0.125 instead of 0.6. CameraDistance and Title lie in nested
    // groups, and Title comes back unescaped.
    const Case cases[] = {
        {"Other GPU 2 0 512 1920 1080", "LapCount = 2\n"},
        {"Other GPU 2 0 512 1920 1080", "CameraDistance = 12.5\n"},
        {"Other GPU 2 0 512 1920 1080", "Title = \"Tom's <Garage> & \"Co\"\"\n"},
        {"Other GPU 2 0 512 1920 1080", "ShowHints = true\n"},
        {"Other GPU 2 0 512 1920 1080", "MinTimeBetweenSaves = 0.25\n"},
        {"Other GPU 2 0 512 1920 1080", "FogColor R = 0.6\n"},
        {"Other Mali 2 0 512 1920 1080", "FogColor R = 0.125\n"},
        {"Other Mali 2 0 512 1920 1080", "ShadowMapSize = 128\n"},
        {"Other GPU 2 0 512 1920 1080", "ShadowMapSize = 1024\n"},
        {"Other GPU 2 0 512 800 480", "ShadowMapSize = 256\n"},
        {"Other GPU 2 0 512 800 480", "WorkerThreads = 2\n"},
        {"Other GPU 2 0 512 800 480", "BigTextures = false\n"},
        {"'Phone X' GPU 2 0 512 800 480", "BigTextures = true\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + ": " + c.line);
        // The device text goes in unquoted because it holds several arguments; a name with a space
        // brings its own quotes. Phone X with a space picks up the file written for Phone_X.
        const zktest::CommandOutcome dumped = zktest::RunCommand(
            std::string(OPTIONS_DUMP_PROGRAM) + " " + Quoted(folder / "o/") + " " + c.device + " 2>/dev/null");
        ASSERT_EQ(dumped.exitCode, 0);
        EXPECT_NE(dumped.output.find(c.line), std::string::npos) << dumped.output;
    }
}

TEST(OptionsCommandTest, RefusesBadInputWithAMessage)
{
    struct Case {
        const char* input;
        const char* message;
    };
    // The inputs fail at different depths: the outermost type, a group's name, its defaults, an
    // option's type and an option's value. Group and custom names are checked because they become
    // parts of file paths.
    const Case cases[] = {
        {"[]", "wants an object \"groups\""},
        {R"({"groups": {"A/B": {}}})", "\"A/B\" is not a file name"},
        {R"({"groups": {"A": {"defaults": {}}}})", "A: want an array"},
        {R"({"groups": {"A": {"defaults": [{"name": "x", "value": 1}]}}})", "option x has no usable type"},
        {R"({"groups": {"A": {"defaults": [{"type": "int", "name": "x", "value": [1]}]}}})",
         "want a text, a number or true/false"},
        {R"({"groups": {}, "custom": {"../x": []}})", "\"../x\" is not a file name"},
    };
    zktest::TempFolder folder("mkdata-options");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        folder.Write("in.json", c.input);
        const zktest::CommandOutcome outcome =
            Mkdata("options " + Quoted(folder / "in.json") + " " + Quoted(folder / "o"));
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
    }
}

}  // namespace
