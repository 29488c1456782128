/*
 * Checks option loading from end to end: real files go through the engine's file system into the
 * registry, and the results are read back through the getters, the tweakable and the printed
 * lines. OptionsFolder gives each test an empty registry and a fresh options object over one
 * folder. GameOptionsTest uses the checked-in files with four groups loaded, while the selection
 * and custom tests write small files of their own for each case. The registry belongs to the
 * process, so only one OptionsFolder may live at a time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GameOptions/GameOptions.h"
#include "GameOptions/GameOptionsBaseTweakable.h"
#include "GameOptions/GameOptionsRegistry.h"
#include "ZKLegacy/Commons.h"
#include "tessel/io/CFileSystem.h"
#include "zkf/io/Fs.h"
#include "zktest/TempFolder.h"

namespace {

using Registry = GameOptionsRegistry;

// Options over a folder of option files, with the trace lines caught.
class OptionsFolder {
public:
    explicit OptionsFolder(const std::string& directory)
    {
        // The registry outlives each test, so values of the one before are dropped here, while no
        // options object or tweakable points at them.
        Registry::GetInstance().Clear();
        mFs.SetDataDir(directory.c_str());
        mFileSystem = new tessel::io::CFileSystem(&mFs);
        // Set before the options are built, so that every line they print is caught.
        ZKLegacy::Api::SetTraceSink(&Catch, &lines);
        // No directory is set, so file names are taken relative to the data folder and are printed
        // without a prefix.
        options = std::make_unique<GameOptions>(mFileSystem.get());
    }
    ~OptionsFolder()
    {
        // Has to go before the members do: the options hold the file system, which uses mFs, and
        // mFs is declared later and so destroyed earlier. The sink is removed next, before `lines`
        // ends.
        options.reset();
        ZKLegacy::Api::SetTraceSink(nullptr, nullptr);
    }

    // Compares whole lines; the sink receives them with their line break, which is added here.
    bool Printed(const std::string& line) const { return std::count(lines.begin(), lines.end(), line + "\n") > 0; }
    // Counts lines that contain `piece`, not how often it occurs within a line.
    int CountPrinted(const std::string& piece) const
    {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&piece](const std::string& line) {
            return line.find(piece) != std::string::npos;
        }));
    }

    std::vector<std::string> lines;
    std::unique_ptr<GameOptions> options;

private:
    static void Catch(const char* line, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(line); }

    zkf::Fs mFs;
    boost::intrusive_ptr<tessel::io::CFileSystem> mFileSystem;
};

std::string StringOption(const char* name)
{
    auto* value = static_cast<std::string*>(Registry::GetInstance().FindValue(name, Registry::kString));
    // A marker instead of an empty text, so that a missing option differs from one that holds "".
    return value ? *value : "<none>";
}

tessel::video::SColor* ColorOption(const char* name)
{
    return static_cast<tessel::video::SColor*>(Registry::GetInstance().FindValue(name, Registry::kColor));
}

// The checked-in option files, loaded as the game loads its groups.
class GameOptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: "Fast" of Gameplay forces profiles of Shader and Sound. Those
        // overwrite only registered options, and loading either group afterwards would put its
        // defaults back.
        for (const char* group : {"Sound", "Shader", "Debug", "Gameplay"}) {
            folder.options->LoadGroup(group, "", 0, 0);
        }
    }

    OptionsFolder folder{GAMEOPTIONS_FIXTURES};
};

TEST_F(GameOptionsTest, ValuesConvertByTheirElementType)
{
    struct IntCase {
        const char* name;
        int value;
    };
    for (const IntCase& c : {IntCase{"Spaced", -42}, IntCase{"NotANumber", 0}, IntCase{"SharedValue", 2}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GameOptions::GetInt(c.name), c.value);
    }
    // Exact comparison works because 0.5, like the other floats expected in these tests, has an
    // exact binary form.
    EXPECT_EQ(GameOptions::GetFloat("Half"), 0.5f);
    // Only the exact text "true" is true.
    for (const char* name : {"TitleCaseTrue", "OneIsFalse", "NoValue"}) {
        SCOPED_TRACE(name);
        // GetBool answers false for a missing name too, so the option must be shown to exist
        // first.
        ASSERT_TRUE(Registry::GetInstance().Contains(name));
        EXPECT_FALSE(GameOptions::GetBool(name));
    }
    struct ColorCase {
        const char* name;
        unsigned alpha, red, green, blue;
    };
    // The expected channels differ enough to catch a swap: Sky has red 255 and blue 0, Fog adds
    // alpha 128.
    for (const ColorCase& c :
         {ColorCase{"Sky", 0, 255, 0, 0}, ColorCase{"Fog", 128, 255, 0, 0}, ColorCase{"Odd", 0, 0, 0x80, 0x0F}}) {
        SCOPED_TRACE(c.name);
        const tessel::video::SColor* color = ColorOption(c.name);
        ASSERT_NE(color, nullptr);
        EXPECT_EQ(color->getAlpha(), c.alpha);
        EXPECT_EQ(color->getRed(), c.red);
        EXPECT_EQ(color->getGreen(), c.green);
        EXPECT_EQ(color->getBlue(), c.blue);
    }
    for (const char* name :
         {"SkippedColorf", "SkippedVector2", "SkippedVector3", "SkippedVector4", "SkippedCase", "DebugDraw2"}) {
        EXPECT_FALSE(Registry::GetInstance().Contains(name)) << name;
    }
}

TEST_F(GameOptionsTest, TheSelectedProfileAndTheProfilesItForcesApply)
{
    // The first selection without a device name chose "Fast", which forces
    // Shader's "Low", which forces Sound's "Quiet".
    EXPECT_EQ(GameOptions::GetInt("LapCount"), 5);
    EXPECT_EQ(GameOptions::GetFloat("CameraDistance"), 20.0f);
    EXPECT_EQ(StringOption("CameraMode"), "far");
    EXPECT_FALSE(GameOptions::GetBool("ShowPath"));
    EXPECT_EQ(ColorOption("Sky")->getRed(), 255u);  // colours are not overridden
    EXPECT_EQ(GameOptions::GetInt("Quality"), 0);
    EXPECT_EQ(GameOptions::GetFloat("Volume"), 0.25f);
    // The unknown name is skipped with a warning, and the rest of the profile still applies.
    EXPECT_TRUE(folder.Printed("Warning: Override value 'NoSuchOption' from 'Gameplay_Overrides.xml' was not found!!"));
    // Groups appear as their defaults load and profiles in brackets as they apply, a forcing
    // profile ahead of the one it forces.
    EXPECT_EQ(folder.options->GetLoadedList(), "Sound, Shader, Debug, Gameplay, (Fast), (Low), (Quiet), ");

    const auto& profiles = folder.options->GetProfiles();
    // The empty name of the default comes first, so "Fast", the second profile in the file, is
    // index 2.
    EXPECT_EQ(profiles.at("Gameplay").names, (std::vector<std::string>{"", "Slow", "Fast"}));
    EXPECT_EQ(profiles.at("Gameplay").selected, 2);
    // Forcing sets the choice as well: Shader itself was loaded with the empty device name, and
    // "Low" came through "Fast".
    EXPECT_EQ(profiles.at("Shader").selected, 1);
    // An overrides file without profiles still gives a list, with the default as its only entry.
    EXPECT_EQ(profiles.at("Debug").names, std::vector<std::string>{""});
}

TEST_F(GameOptionsTest, RegisteringBuildsTheTweakableGroups)
{
    GameOptionsBaseTweakable* tweakable = folder.options->GetTweakable();
    ASSERT_NE(tweakable, nullptr);
    EXPECT_EQ(tweakable->GetClassName(), "Game Options");
    struct Case {
        const char* path;
        zkf::debugger::Tweakable::VariableType type;
        const char* range;
        const char* description;
    };
    // Paths join nested groups with '/'. The profile switches have no group in front because they
    // are added before their group is opened. Text, bool and colour variables are registered with
    // an empty range.
    const Case cases[] = {
        {"Gameplay profile", zkf::debugger::Tweakable::kInt, "[0,2]", "Switch the profile (0 means default)"},
        {"Debug profile", zkf::debugger::Tweakable::kInt, "[0,0]", "Switch the profile (0 means default)"},
        {"Gameplay/LapCount", zkf::debugger::Tweakable::kInt, "[1,10]", "Laps of a race"},
        {"Gameplay/CameraDistance", zkf::debugger::Tweakable::kFloat, "[0,50]", "Behind the car"},
        {"Gameplay/Camera/CameraMode", zkf::debugger::Tweakable::kString, "", "How it follows"},
        {"Gameplay/Camera/Debug/ShowPath", zkf::debugger::Tweakable::kBool, "", ""},
        {"Gameplay/Sky", zkf::debugger::Tweakable::kColor, "", ""},
        {"Shader/Quality", zkf::debugger::Tweakable::kInt, "[0,2]", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const zkf::debugger::Tweakable::Variable* variable = tweakable->FindVariable(c.path);
        ASSERT_NE(variable, nullptr);
        EXPECT_EQ(variable->type, c.type);
        EXPECT_EQ(variable->range, c.range);
        EXPECT_EQ(variable->description, c.description);
    }
    // The variable points at the stored value: what the tool writes, the game reads.
    const auto* laps = tweakable->FindVariable("Gameplay/LapCount");
    EXPECT_EQ(laps->address, Registry::GetInstance().FindValue("LapCount", Registry::kInt));
    *static_cast<int32_t*>(laps->address) = 8;
    EXPECT_EQ(GameOptions::GetInt("LapCount"), 8);
    EXPECT_EQ(tweakable->FindVariable("Gameplay/NoSuchOption"), nullptr);
}

TEST_F(GameOptionsTest, SwitchingAProfileToZeroRestoresTheDefaultsButNotColours)
{
    GameOptionsBaseTweakable* tweakable = folder.options->GetTweakable();
    // Kept to show below that a reload writes into the same place instead of adding a new value.
    void* lapsBefore = Registry::GetInstance().FindValue("LapCount", Registry::kInt);
    // A colour that differs from the file's, so that a reload which set colours would show.
    ColorOption("Sky")->set(1, 2, 3, 4);
    *static_cast<int32_t*>(tweakable->FindVariable("Gameplay profile")->address) = 0;
    // Writing the index changes no option by itself; this call brings the change to
    // OnTweakableChanged, which reloads the group.
    tweakable->onVariableChanged("Gameplay profile");

    EXPECT_FALSE(folder.options->IsRegisterMode());
    // "Fast" had made this 5; the default is 3.
    EXPECT_EQ(GameOptions::GetInt("LapCount"), 3);
    EXPECT_EQ(GameOptions::GetFloat("CameraDistance"), 12.5f);
    EXPECT_EQ(StringOption("CameraMode"), "chase");
    EXPECT_TRUE(GameOptions::GetBool("ShowPath"));
    EXPECT_EQ(ColorOption("Sky")->color, tessel::video::SColor(1, 2, 3, 4).color);
    // Stored values stay where the tweakable points.
    EXPECT_EQ(Registry::GetInstance().FindValue("LapCount", Registry::kInt), lapsBefore);
    EXPECT_EQ(tweakable->FindVariable("Gameplay/LapCount")->address, lapsBefore);
    // Other groups keep their profiles.
    EXPECT_EQ(GameOptions::GetInt("Quality"), 0);

    // Choosing "Slow" applies it over the defaults.
    *static_cast<int32_t*>(tweakable->FindVariable("Gameplay profile")->address) = 1;
    tweakable->onVariableChanged("Gameplay profile");
    EXPECT_EQ(GameOptions::GetInt("LapCount"), 1);
    // "Slow" leaves the distance alone, so the default 12.5 shows and not the 20 of "Fast", which
    // was applied at first.
    EXPECT_EQ(GameOptions::GetFloat("CameraDistance"), 12.5f);
}

TEST_F(GameOptionsTest, HardwareGroupsAndCustomOverridesLoadAndArePrinted)
{
    // The longer side, 1920, is what the GPU selection compares; the CPU gets 2 and 0, the memory
    // 512.
    folder.options->SelectProfiles("Phone X", "Test GPU/GL", 2, 0, 512, 1920, 1080);
    EXPECT_EQ(GameOptions::GetInt("ShadowSize"), 2048);  // 1920 is above the first entry's limit
    EXPECT_EQ(GameOptions::GetInt("Workers"), 9);        // the GPU's custom file, as no other exists
    // A group whose options file is missing only prints this; it does not appear in the list
    // below.
    EXPECT_TRUE(folder.Printed("Loading file MEM_Options.xml failed!"));
    EXPECT_TRUE(
        folder.Printed("The following profiles were loaded:\nSound, Shader, Debug, Gameplay, (Fast), (Low), "
                       "(Quiet), GPU, (Big), CPU, (Few), (custom), "));
}

TEST_F(GameOptionsTest, UnknownNamesAndOtherTypesAnswerZeroAndAreReportedOnce)
{
    EXPECT_EQ(GameOptions::GetInt("Missing"), 0);
    EXPECT_EQ(GameOptions::GetInt("Missing"), 0);
    // LapCount exists as an int, so asking for a float is a miss like an unknown name.
    EXPECT_EQ(GameOptions::GetFloat("LapCount"), 0.0f);
    EXPECT_FALSE(GameOptions::GetBool("Half"));
    EXPECT_EQ(GameOptions::GetInt("lapcount"), 0);  // names compare exactly
    // Names already reported stay so for the whole process. These counts need "Missing" and
    // "LapCount" not to have been missed by an earlier test of the same run.
    EXPECT_EQ(folder.CountPrinted("'Missing'"), 1);
    EXPECT_EQ(folder.CountPrinted("'LapCount'"), 1);
}

TEST_F(GameOptionsTest, BadFilesAreReportedAndLoadNothing)
{
    // LoadGroup reads three files per group; the checks below look at the options file of each.
    folder.options->LoadGroup("Broken", "", 0, 0);
    folder.options->LoadGroup("Empty", "", 0, 0);
    EXPECT_TRUE(folder.Printed("Error loading Broken_Options.xml"));
    EXPECT_TRUE(folder.Printed("File Empty_Options.xml is empty!"));
    // The malformed document is dropped whole, so no option from it is registered.
    EXPECT_FALSE(Registry::GetInstance().Contains("BrokenValue"));
    EXPECT_EQ(folder.options->GetLoadedList(), "Sound, Shader, Debug, Gameplay, (Fast), (Low), (Quiet), ");
    // A profile that forces itself stops instead of recursing for ever.
    EXPECT_TRUE(folder.options->ApplyProfile("Loop", "Again"));
    // The outer call still succeeds: depths 0 to 16 apply the profile and only depth 17 is
    // refused, which prints one line.
    EXPECT_EQ(folder.CountPrinted("forced too deep"), 1);
}

// Selection files written per case: one entry each.
TEST(GameOptionsSelectionTest, AnEntryMatchesItsNameExactlyAndValuesUpToItsLimits)
{
    struct Case {
        const char* entry;
        const char* device;
        int value1, value2;
        bool matches;
    };
    // `entry` holds the attributes of the first selection. The cases cover both sides of a limit,
    // such as 10 and 11 for max1="10", and names that differ in case or are missing on one side.
    const Case cases[] = {
        {R"(max1="-1" max2="-1")", "", 0, 0, true},
        {R"(max2="-1")", "", 0, 7, true},  // a missing max1 counts as 0
        {R"(max2="-1")", "", -5, 7, true},
        {R"(max2="-1")", "", 1, 7, false},
        {R"(max1="-1" max2="-1")", "", 100000, 100000, true},
        {R"(max1="10" max2="5")", "", 10, 5, true},
        {R"(max1="10" max2="5")", "", 11, 5, false},
        {R"(max1="10" max2="5")", "", 10, 6, false},
        {R"(name="Dev" max1="-1" max2="-1")", "Dev", 0, 0, true},
        {R"(name="Dev" max1="-1" max2="-1")", "dev", 0, 0, false},
        {R"(name="Dev" max1="-1" max2="-1")", "", 0, 0, false},
        {R"(max1="-1" max2="-1")", "Dev", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " for '" + c.device + "' " + std::to_string(c.value1) + "," +
                     std::to_string(c.value2));
        zktest::TempFolder temp("gameoptions_selection");
        // The second entry matches no case, as no device is called "none"; an answer of "Q" would
        // mean that names are not compared.
        temp.Write("Sel_Selection.xml", std::string("<profiles><selection ") + c.entry +
                                            R"( profile="P"/><selection name="none" profile="Q"/></profiles>)");
        // Declared after the folder of files, so the options are gone before that folder is.
        OptionsFolder folder(temp.Path());
        EXPECT_EQ(folder.options->ReadSelection("Sel", c.device, c.value1, c.value2), c.matches ? "P" : "");
    }
}

TEST(GameOptionsCustomTest, DeviceThenGpuWithSizeThenGpu)
{
    struct Case {
        bool device, gpuWithSize, gpu;
        int workers;
    };
    // The value tells which file won: 1 the device, 2 the GPU with its size, 3 the GPU alone, 4
    // the defaults. The last case shows that the device file needs no GPU file beside it.
    const Case cases[] = {
        {true, true, true, 1},    {false, true, true, 2},  {false, false, true, 3},
        {false, false, false, 4}, {true, false, false, 1},
    };
    // The profile "other" stands first and sets 0, so applying the first profile instead of the
    // one named "custom" would show.
    auto custom = [](int workers) {
        return R"(<overrides><profile name="other"><int name="Workers" value="0"/></profile>)"
               R"(<profile name="custom"><int name="Workers" value=")" +
               std::to_string(workers) + R"("/></profile></overrides>)";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.workers);
        zktest::TempFolder temp("gameoptions_custom");
        temp.MakeDir("custom");
        temp.Write("Base_Options.xml",
                   R"(<gameoptions><defaults><int name="Workers" value="4"/></defaults></gameoptions>)");
        if (c.device) {
            // The blank in "My Phone" becomes '_' in the file name, as do the blank and the slash
            // of the GPU name below.
            temp.Write("custom/My_Phone_Overrides.xml", custom(1));
        }
        if (c.gpuWithSize) {
            temp.Write("custom/Some_GPU_GL_800x600_Overrides.xml", custom(2));
        }
        if (c.gpu) {
            temp.Write("custom/Some_GPU_GL_Overrides.xml", custom(3));
        }
        OptionsFolder folder(temp.Path());
        // Registers Workers with 4; without it the custom files would find no option to override.
        folder.options->LoadGroup("Base", "", 0, 0);
        folder.options->ApplyCustomProfile("My Phone", "Some GPU/GL", 800, 600);
        EXPECT_EQ(GameOptions::GetInt("Workers"), c.workers);
    }
}

}  // namespace
