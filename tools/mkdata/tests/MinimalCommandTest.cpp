/*
 * Runs mkdata's minimal command twice, into folders a and b, and checks the sample data it writes.
 * Both runs happen once for the suite; the tests then read mostly from a, while b shows that a
 * second run gives the same bytes. Packed lists are read through the tool's own dump, as text or
 * as JSON from DumpedRecords, and pictures and models through the engine's loaders. Shaders and
 * effects are compared with their sources or with a fresh run of the program that writes them.
 * Such reference files go beside a and b, which stay as the tool wrote them.
 */
#include <gtest/gtest.h>

#include <json/json.h>

#include <algorithm>
#include <boost/intrusive_ptr.hpp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "MkdataRun.h"
#include "StringTableReadBack.h"
#include "tessel/collada/CColladaAnimationStreamingManager.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/animation/CSceneNodeAnimator.h"
#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"
#include "tessel/collada/animation/SAnimationEvent.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/io/CStreamReadFile.h"
#include "tessel/scene/ICameraSceneNode.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CNullTexture.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/ImageFormats.h"
#include "tessel/video/STextureDesc.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"
#include "zktest/TempFolder.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace {

// "<sha256>  ./<path>" of every file under `directory`, in name order.
std::string Checksums(const std::string& directory)
{
    // The shell changes into the directory first, so the listed paths are relative and the lists
    // of two folders can be compared as text. LC_ALL=C makes the order independent of the
    // machine's locale. The newlines become zero bytes for "xargs -0", which keeps a name with
    // spaces, such as the font's, in one piece.
    return zktest::RunCommand("cd " + Quoted(directory) + " && find . -type f | LC_ALL=C sort | tr '\\n' '\\0' | " +
                              "xargs -0 sha256sum")
        .output;
}

// Fixture for all tests on the sample data. The two generated folders are shared by the whole
// suite, so a test may read them but must not change them: the order of the tests would start to
// matter, and the comparison of a with b could fail.
class MinimalCommandTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The folder has to exist before the loop, as both runs write to subfolders of it: a is
        // the one the tests read, b the second run to compare it with.
        sFolder = new zktest::TempFolder("mkdata-minimal");
        for (const char* name : {"a", "b"}) {
            const zktest::CommandOutcome outcome = Mkdata("minimal " + Quoted(*sFolder / name));
            ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
        }
    }
    static void TearDownTestSuite()
    {
        // The suite owns the folder through a plain pointer, made in SetUpTestSuite and released
        // here after the last test. No test may use Path or sFolder outside that span.
        delete sFolder;
        sFolder = nullptr;
    }
    // Gives the full path of a file of the first run: Path("xp.png") is "a/xp.png" below the
    // temporary folder. sFolder->Read and sFolder->Has start one level higher, so names passed to
    // them carry the "a/" themselves.
    static std::string Path(const std::string& name) { return *sFolder / ("a/" + name); }

    // Tests also write reference files directly into this folder. Their names differ from test to
    // test and they stay outside a and b, so they neither overwrite each other nor show up in the
    // checksums.
    static zktest::TempFolder* sFolder;
};

zktest::TempFolder* MinimalCommandTest::sFolder = nullptr;

TEST_F(MinimalCommandTest, GivesTheSameBytesOnEveryRun)
{
    const std::string first = Checksums(*sFolder / "a");
    // Looking for one known file shows that the list is a real one. Without it, two empty lists or
    // two equal error texts would pass the comparison below.
    EXPECT_NE(first.find("./options/Gameplay_Options.xml"), std::string::npos) << first;
    EXPECT_EQ(first, Checksums(*sFolder / "b"));
}

TEST_F(MinimalCommandTest, DefinesEveryOptionTheGameReads)
{
    // OPTIONS_DUMP_PROGRAM comes from the build. It prints the options it finds in the folder as
    // lines of the form "name = value", which the list below is matched against.
    const zktest::CommandOutcome dumped = zktest::RunCommand(std::string(OPTIONS_DUMP_PROGRAM) + " " +
                                                             Quoted(Path("options/")) + " '' '' 2 0 512 1280 720");
    ASSERT_EQ(dumped.exitCode, 0) << dumped.output;
    // An entry that ends in a newline fixes the whole value, as "CarouselCacheSize = 2" does. An
    // entry that stops after the equals sign only asks that the option is there, whatever its
    // value. To pin down a value, the newline has to be part of the entry.
    for (const char* line : {"AmbientShadow R = 0.07\n",
                             "AmbientShadow G = ",
                             "AmbientShadow B = ",
                             "AmbientColor R = 0.641\n",
                             "AmbientColor G = ",
                             "AmbientColor B = ",
                             "FogColor R = ",
                             "FogColor G = ",
                             "FogColor B = ",
                             "MinTimeBetweenSaves = ",
                             "SceneCache_Size = ",
                             "CarouselCacheSize = 2\n",
                             "DarknessParameter_GarageVehicle = 0.35\n",
                             "TouchDragThr = ",
                             "TouchSwipeThr = ",
                             "Combo_MinTurnSpeedPercentage = ",
                             "Combo_TimeLimiter = ",
                             "Combo_ShowNegativeFeedback = false\n",
                             "Drift_Look_Ahead = 10",
                             "CoinCollection_CollectablePercentage = ",
                             "CoinCollection_FullyCollectedAngle = ",
                             "CoinCollection_FullyCollectedSpeed = ",
                             "CoinCollection_FullyCollectedScale = ",
                             "CoinCollection_TextLifeTime = ",
                             "RedFleshTimer = ",
                             "TY_TSFX_Enable = true\n",
                             "TY_TSFX_Debug = false\n",
                             "TY_TSFX_ZoomIn = 0.2\n",
                             "TY_TSFX_ZoomOut = 0.9\n",
                             "TY_TSFX_Variable = true\n",
                             "TY_TSFX_Radius = ",
                             "TY_dbg_track = false\n",
                             "TY_dbg_expansions = false\n",
                             "TY_dbg_text = false\n",
                             "TY_dbg_grid = false\n",
                             "TY_dbg_splineline = false\n",
                             "TY_dbg_splinenodes = false\n",
                             "TY_dbg_splineinfo1 = false\n",
                             "TY_dbg_splineinfo2 = false\n",
                             "TY_dbg_splinedensity = false\n",
                             "TY_dbg_splinestep = 4\n",
                             "TY_EXP_flash_speed_up = ",
                             "TY_EXP_flash_speed_down = ",
                             "TY_EXP_preview_easing_speed = ",
                             "TY_EXP_preview_easing_curve = 3\n",
                             "TY_EXP_rush_delay = 60\n",
                             "TY_EXP_rush_toolate = 10\n",
                             "TY_EXP_switch_icon_y = ",
                             "TY_EXP_guide_uvlen = 4\n",
                             "TY_EXP_guide_striplen = 10\n",
                             "TY_EXP_guide_yoffset = ",
                             "TY_EXP_guide_width = ",
                             "TY_EXP_guide_red = 255\n",
                             "TY_EXP_guide_green = 220\n",
                             "TY_EXP_guide_blue = 60\n",
                             "TY_EXP_guide_opa = ",
                             "TY_TRK_guide_red = 80\n",
                             "TY_TRK_guide_green = 200\n",
                             "TY_TRK_guide_blue = 255\n",
                             "TY_TRK_guide_opa = ",
                             "TY_TRK_guide_swt_opa = ",
                             "TY_EXP_rush_icon_y = ",
                             "TY_EXP_completed_icon_y = ",
                             "TY_EXP_tar_speed = ",
                             "TY_EXP_tar_attack = ",
                             "TY_EXP_tar_uvlen = 4\n",
                             "TY_EXP_tar_striplen = 100\n",
                             "TY_EXP_tar_yoffset = ",
                             "TY_EXP_tar_width = ",
                             "TY_EXP_tar_shd_level = ",
                             "TY_EXP_tar_shd_morph = ",
                             "TY_EXP_tar_shd_brighness = ",
                             "Sound_Enabled = true\n"}) {
        // The newline put in front ties the entry to the start of a line, so a longer option name
        // that ends the same way cannot match. It also means that the very first line of the
        // output can never match.
        EXPECT_NE(dumped.output.find(std::string("\n") + line), std::string::npos) << line;
    }
    const zktest::CommandOutcome lint =
        zktest::RunCommand("xmllint --noout " + Quoted(Path("options")) + "/*.xml 2>&1");
    EXPECT_EQ(lint.exitCode, 0) << lint.output;
}

// The racing tunables, each in its group's file with the type the race
// reads it with.
TEST_F(MinimalCommandTest, DefinesTheRacingTunablesWithTheirTypes)
{
    struct Case {
        const char* group;
        const char* type;
        const char* name;
    };
    const Case cases[] = {
        {"Driving", "bool", "Override Rivozer"},
        {"Driving", "float", "Turn Radius"},
        {"Driving", "int", "Max_Speed"},
        {"Driving", "float", "Acceleration"},
        {"Driving", "float", "Track_Magnetization_Base"},
        {"Driving", "float", "Deceleration"},
        {"Driving", "float", "CrashThreshold"},
        {"Driving", "float", "MinimumCollisionSpeed"},
        {"Driving", "float", "CollisionDelay"},
        {"Driving", "int", "SlideDeceleration"},
        {"Driving", "int", "CrashDeceleration"},
        {"Driving", "float", "CrashSpeed"},
        {"Driving", "float", "Wider Road Drift"},
        {"Driving", "bool", "Use Speed Guide"},
        {"Nitroboost", "int", "Nitro Boost Amt"},
        {"Nitroboost", "int", "Total Fuel"},
        {"Nitroboost", "int", "Nitro Boost Min Time"},
        {"Nitroboost", "int", "Nitro Boost Cooldown Time"},
        {"Nitroboost", "int", "Nitro Boost Refill Rate"},
        {"Nitroboost", "int", "Fuel Burn Rate"},
        {"Nitroboost", "float", "Nitro Acceleration"},
        {"Race", "float", "QTE_321Go_BoostSpeed"},
        {"Race", "float", "QTE_321Go_TimePeriod"},
        {"Race", "float", "QTE_321Go_TapDuration"},
        {"Race", "float", "QTE_Boost_Time"},
        {"Race", "float", "QTE_Wait_Time"},
        {"Race", "float", "QTE_SlowMotion"},
        {"Race", "float", "QTE_Minimum_Time"},
        {"Race", "float", "QTE_Fail_Slowdown"},
        {"Race", "float", "Countdown_BlinkTime"},
        {"Race", "float", "CameraRaceMaxFOV"},
        {"Race", "float", "CameraZoomConSpring"},
        {"Race", "float", "CameraFOV"},
        {"Race", "float", "CameraEasing"},
        {"Race", "float", "CameraWheelSpeed"},
        {"AI", "float", "Brake Threshold"},
        {"AI", "int", "boost refil time"},
        {"AI", "int", "CrashDistance"},
        {"AI", "float", "Crash Chance"},
        {"Sound", "float", "Sound_AICarVolume"},
        {"Sound", "float", "Sound_VehicleTireScrubFadetime"},
        {"PostEffect", "bool", "MotionBlur_Enable"},
        {"PostEffect", "float", "MotionBlur_LerpScaleFactor"},
    };
    // The file is read again for each row, which keeps a row complete in itself: its group alone
    // decides where the tool must have put the option, as "Driving" leads to
    // "Driving_Options.xml".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = sFolder->Read(std::string("a/options/") + c.group + "_Options.xml");
        // The type is the name of the XML element, so the search text for the first float is
        // <float name="Turn Radius". An option with the right name but another type does not
        // match, and neither does one whose name is not the first attribute.
        EXPECT_NE(file.find(std::string("<") + c.type + " name=\"" + c.name + "\""), std::string::npos);
    }
    const std::string driving = sFolder->Read("a/options/Driving_Options.xml");
    // One value is checked as well as its type. The text ends with the closing quote, so 15000
    // would not pass for 1500.
    EXPECT_NE(driving.find("<int name=\"Max_Speed\" value=\"1500\""), std::string::npos) << driving;
}

TEST_F(MinimalCommandTest, HoldsTheListsTheGameStartsWith)
{
    struct Case {
        const char* file;
        const char* text;  // in its dump
    };
    // Samples, not full contents: one row looks for one piece of text in the dump of one file. The
    // texts follow the layout of the dump, with a space on both sides of the colon, so a change to
    // how the dump is printed would break these rows without any change in the data.
    const Case cases[] = {
        {"zephList.data", "\"name\" : \"KORVALE\""},
        {"zephList.data", "\"name\" : \"HASK\""},
        {"zephList.data", "\"name\" : \"BRUNDT\""},
        {"zephList.data", "\"name\" : \"VITTORAN\""},
        {"zephList.data", "\"magnetization\" : 240.0"},
        {"sysParams.data", "\"name\" : \"Fuel_Base\""},
        {"sysParams.data", "\"name\" : \"Fuel_PerCar\""},
        {"sysParams.data", "\"name\" : \"Fuel_RefillRate\""},
        {"levelingList.data", "\"name\" : \"level_1\""},
        {"levelingList.data", "\"name\" : \"level_20\""},
        {"racingList.data", "\"name\" : \"US_RACE01\""},
        {"challengeList.data", "\"name\" : \"US_RACE01_CHALLENGE02\""},
        {"questsList.data", "\"task_2\" : \"task_earn_coins\""},
        {"tasksList.data", "\"target_name\" : \"house_small\""},
        {"element_upgrades.data", "\"name\" : \"house_small_01\""},
        {"element_upgrades.data", "\"name\" : \"TRK_START_00\""},
        {"element_upgrades.data", "\"name\" : \"TRK_STUNT_00\""},
        {"market_prices.data", "\"name\" : \"tree_oak\""},
        {"cardList.data", "\"records\" : []"},
        {"element_templates.data", "\"name\" : \"RD_TOWN_STRAIGHT\""},
        {"element_templates.data", "\"name\" : \"RD_SPLIT_4WAY_TURN_DIRT\""},
        {"element_upgrades.data", "\"name\" : \"BDG_US_COURT_00\""},
        {"element_upgrades.data", "\"name\" : \"SLOT_US_BDG_2X2_00\""},
        {"first_map_town.dat", "\"counters\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const zktest::CommandOutcome dumped = Mkdata("dump " + Quoted(Path(c.file)));
        ASSERT_EQ(dumped.exitCode, 0) << dumped.output;
        EXPECT_NE(dumped.output.find(c.text), std::string::npos) << c.text << "\n" << dumped.output;
    }
    // "level_20" is found above and "level_21" must be missing, which together fix the end of the
    // levelling list.
    EXPECT_EQ(Mkdata("dump " + Quoted(Path("levelingList.data"))).output.find("level_21"), std::string::npos);
}

TEST_F(MinimalCommandTest, HoldsImagesTheEngineLoadsAndTheFont)
{
    struct Case {
        const char* file;
        bool tga;
    };
    // The flag picks the loader, TGA or PNG. It is stated for each file and not derived from the
    // extension, so a new row has to set it to match its file.
    const Case cases[] = {{"clouds.tga", true},     {"_ENVIRONMENT_SHINE.tga", true},
                          {"envmap.tga", true},     {"coinsTextIcon.png", false},
                          {"XP-star.png", false},   {"darkstain.png", false},
                          {"arrow.png", false},     {"Smoke.png", false},
                          {"skid_marks.tga", true}, {"xp.png", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        boost::intrusive_ptr<tessel::video::IImageLoader> loader(c.tga ? tessel::video::createTGAImageLoader()
                                                                       : tessel::video::createPNGImageLoader());
        boost::intrusive_ptr<tessel::io::IReadFile> file = tessel::io::createReadFile(Path(c.file).c_str());
        ASSERT_TRUE(file);
        ASSERT_TRUE(loader->isALoadableFileFormat(file.get()));
        // The format check reads from the same file object and may have moved its position, so the
        // file is rewound before the picture is loaded.
        file->seek(0);
        const boost::intrusive_ptr<tessel::video::CImage> image = loader->loadImage(file.get());
        ASSERT_TRUE(image);
        // Only a lower bound of 16 by 16 is asked for here, so the artwork can grow without
        // touching this test.
        EXPECT_GE(image->getDimension().Width, 16u);
        EXPECT_GE(image->getDimension().Height, 16u);
    }
    const std::string font = sFolder->Read("a/Franklin Gothic Demi Italic.ttf");
    ASSERT_GT(font.size(), 4u);
    // The length is given because the tag starts with a zero byte. Built from the bare literal,
    // the string would end there and be empty. The ASSERT above makes sure that there are four
    // bytes to take.
    EXPECT_EQ(font.substr(0, 4), std::string("\0\1\0\0", 4));  // a TrueType face
}

// The pictures of the builder's replace effect load at their sizes; the
// tilt-shift masks ask for no blur across the middle of the screen and full
// blur at its top, and the glow's column is clear at its ends.
TEST_F(MinimalCommandTest, HoldsTheBuildersReplaceEffectPictures)
{
    struct Case {
        const char* file;
        bool tga;
        uint32_t width;
        uint32_t height;
        bool mask;
    };
    // The size is exact here. The last flag marks the two tilt-shift masks, whose pixels are
    // examined as well.
    const Case cases[] = {
        {"arrow.png", false, 64, 64, false},           {"blur_test_1px_vertical.png", false, 1, 32, false},
        {"New_Asphalt.tga", true, 32, 32, false},      {"white.tga", true, 16, 16, false},
        {"tiltshift_uniform.tga", true, 16, 64, true}, {"tiltshift_variable.tga", true, 64, 64, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        boost::intrusive_ptr<tessel::video::IImageLoader> loader(c.tga ? tessel::video::createTGAImageLoader()
                                                                       : tessel::video::createPNGImageLoader());
        boost::intrusive_ptr<tessel::io::IReadFile> file = tessel::io::createReadFile(Path(c.file).c_str());
        ASSERT_TRUE(file);
        ASSERT_TRUE(loader->isALoadableFileFormat(file.get()));
        file->seek(0);
        const boost::intrusive_ptr<tessel::video::CImage> image = loader->loadImage(file.get());
        ASSERT_TRUE(image);
        // This has to be an ASSERT: the pixel positions below are worked out from the expected
        // size and would lie outside a smaller picture.
        ASSERT_EQ(image->getDimension(), tessel::core::dimension2du(c.width, c.height));
        if (c.mask) {
            // Red is the channel that is read as the amount of blur. For the 16 by 64 mask the two
            // pixels are (8, 32), which must be 0, and (8, 0), which must be 255.
            EXPECT_EQ(image->getPixel(c.width / 2, c.height / 2).getRed(), 0u);
            EXPECT_EQ(image->getPixel(c.width / 2, 0).getRed(), 255u);
        }
    }
    boost::intrusive_ptr<tessel::video::IImageLoader> png(tessel::video::createPNGImageLoader());
    boost::intrusive_ptr<tessel::io::IReadFile> column =
        tessel::io::createReadFile(Path("blur_test_1px_vertical.png").c_str());
    ASSERT_TRUE(column);
    const boost::intrusive_ptr<tessel::video::CImage> glow = png->loadImage(column.get());
    ASSERT_TRUE(glow);
    // The picture is one pixel wide and 32 high, so x is always 0. Row 0 is its top end and row 16
    // its middle; the wide limits of 16 and 240 leave the exact shape of the fade open.
    EXPECT_LT(glow->getPixel(0, 0).getAlpha(), 16u);
    EXPECT_GT(glow->getPixel(0, 16).getAlpha(), 240u);
    boost::intrusive_ptr<tessel::video::IImageLoader> tga(tessel::video::createTGAImageLoader());
    boost::intrusive_ptr<tessel::io::IReadFile> white = tessel::io::createReadFile(Path("white.tga").c_str());
    ASSERT_TRUE(white);
    const boost::intrusive_ptr<tessel::video::CImage> plain = tga->loadImage(white.get());
    ASSERT_TRUE(plain);
    // A single pixel away from the centre stands for the whole picture. The comparison takes in
    // alpha too, so white that is partly transparent would fail.
    EXPECT_EQ(plain->getPixel(3, 7), tessel::video::SColor(255, 255, 255, 255));
}

// The town builder's models from the model kit (the villagers one model in
// three liveries), the replace dust's shader and its normal map: flat in the
// middle, leaning outwards at the rim.
TEST_F(MinimalCommandTest, HoldsTheBuildersModelsAndTheDustsNormalMap)
{
    const std::string villager = sFolder->Read("a/char_villager_01.bdae");
    ASSERT_GT(villager.size(), 4u);
    // "PK" is how a zip archive begins. The packed models are recognised by it throughout these
    // tests, without being unpacked.
    EXPECT_EQ(villager.substr(0, 2), "PK");
    for (const char* other : {"char_villager_02.bdae", "char_villager_03.bdae"}) {
        SCOPED_TRACE(other);
        const std::string model = sFolder->Read(std::string("a/") + other);
        // Equal length with different bytes is how the test recognises the same model in other
        // colours. Giving one villager a different mesh, or a texture of another length, would
        // break this even if the file were fine in itself.
        EXPECT_EQ(villager.size(), model.size()) << "one model";
        EXPECT_NE(villager, model) << "another livery";
    }
    // The track's crowds: the second the first in other shirts, the third a
    // model of its own.
    const std::string crowd = sFolder->Read("a/deco_us_crowd_ani.bdae");
    ASSERT_GT(crowd.size(), 4u);
    EXPECT_EQ(crowd.substr(0, 2), "PK");
    const struct {
        const char* file;
        bool sameModel;
    } crowds[] = {{"deco_us_crowd2_ani.bdae", true}, {"deco_us_crowd3_ani.bdae", false}};
    for (const auto& other : crowds) {
        SCOPED_TRACE(other.file);
        const std::string model = sFolder->Read(std::string("a/") + other.file);
        EXPECT_EQ(model.substr(0, 2), "PK");
        // Both sides are truth values, so the row for the third crowd demands a different length
        // just as firmly as the row for the second demands the same one.
        EXPECT_EQ(crowd.size() == model.size(), other.sameModel);
        EXPECT_NE(crowd, model);
    }
    // These models are only checked to be there and to be packed archives. What is inside some of
    // the others is looked at in the garage test, which loads them with the engine.
    for (const char* model :
         {"tycoon_replace_ani.bdae", "tycoon_replacedust_ps.bdae", "fx_Building_Special_Road_Destruction.bdae",
          "dummy.bdae", "lock.bdae", "wrench.bdae", "slot_us_Tacks.bdae", "slot_us_Building.bdae",
          "slot_us_Decorations.bdae", "fx_coinEffect.bdae", "FX_RoadSelection.bdae", "coin.bdae", "KORVALE_tycoon.bdae",
          "Tarla.bdae", "fx_tarla.bdae", "FX_RoadCompleted.bdae", "bdg_us_grandprix.bdae"}) {
        SCOPED_TRACE(model);
        EXPECT_EQ(sFolder->Read(std::string("a/") + model).substr(0, 2), "PK");
    }

    // MKDATA_INPUTS is the folder of the shader sources, given by the build. The command cmp exits
    // with 0 only when both files exist and have the same bytes, so a missing copy fails as well
    // as a changed one.
    for (const char* shader : {"tycoon_dust_ps.glsl", "guide_effect.glsl", "fx_expansiontar.glsl"}) {
        const zktest::CommandOutcome same = zktest::RunCommand(
            "cmp " + Quoted(Path(shader)) + " " + Quoted(std::string(MKDATA_INPUTS) + "/shaders/" + shader));
        EXPECT_EQ(same.exitCode, 0) << shader << "\n" << same.output;
    }

    boost::intrusive_ptr<tessel::video::IImageLoader> loader(tessel::video::createPNGImageLoader());
    boost::intrusive_ptr<tessel::io::IReadFile> file = tessel::io::createReadFile(Path("Smoke_N.png").c_str());
    ASSERT_TRUE(file);
    const boost::intrusive_ptr<tessel::video::CImage> normals = loader->loadImage(file.get());
    ASSERT_TRUE(normals);
    ASSERT_EQ(normals->getDimension(), tessel::core::dimension2du(32, 32));
    // Each row is a pixel and the side of 128 on which its red and green must lie. At (1, 16),
    // near the left rim, red is low, so the normal leans left; at (16, 1), near the top, green is
    // high, so it leans up. The second row, (12, 14), lies off the exact centre and shows that the
    // flat middle is an area and not a single pixel.
    const struct {
        uint32_t x, y;
        int red, green;  // -1 well under 128, 0 about 128, 1 well over it
    } cases[] = {{16, 16, 0, 0}, {12, 14, 0, 0}, {1, 16, -1, 0}, {30, 16, 1, 0}, {16, 1, 0, 1}, {16, 30, 0, -1}};
    // Reduces a channel to the -1, 0 or 1 of the table. Values from 120 to 136 count as about 128,
    // so 119 gives -1 and 137 gives 1, which leaves room for rounding in the flat part.
    auto side = [](uint32_t value) { return value < 120 ? -1 : value > 136 ? 1 : 0; };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        const tessel::video::SColor pixel = normals->getPixel(c.x, c.y);
        EXPECT_EQ(side(pixel.getRed()), c.red);
        EXPECT_EQ(side(pixel.getGreen()), c.green);
        EXPECT_EQ(pixel.getAlpha(), 255u);
        // Blue stays high over the whole picture, since the normals lean but still point mostly
        // outwards. Full 255 is asked for only at the centre, where the normal is upright.
        EXPECT_GT(pixel.getBlue(), 200u);
    }
    EXPECT_EQ(normals->getPixel(16, 16).getBlue(), 255u);
}

TEST_F(MinimalCommandTest, HoldsTheEnginesDefaultEffectsAndTheirShaders)
{
    // The program that makes the effect is run again and writes its file beside a and b. Comparing
    // the two shows that the sample data holds what this program writes now, with no stored copy
    // to keep up to date.
    const zktest::CommandOutcome made =
        zktest::RunCommand(std::string(DEFAULT_EFFECTS_PROGRAM) + " " + Quoted(*sFolder / "DefaultEffects.bdae"));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const std::string effects = sFolder->Read("a/DefaultEffects.bdae");
    // Without this, two empty files would count as equal in the next line.
    ASSERT_FALSE(effects.empty());
    EXPECT_EQ(effects, sFolder->Read("DefaultEffects.bdae"));
    EXPECT_EQ(sFolder->Read("a/ShadowProjection.bdae").substr(0, 2), "PK");
    // The effect files need their shaders next to them in the data folder. MKDATA_EFFECTS, again
    // from the build, is where the sources of these four lie.
    for (const char* shader : {"Unlit.vsh", "Unlit.fsh", "ShadowProjection.vsh", "ShadowProjection.fsh"}) {
        SCOPED_TRACE(shader);
        const zktest::CommandOutcome same = zktest::RunCommand("cmp " + Quoted(Path(shader)) + " " +
                                                               Quoted(std::string(MKDATA_EFFECTS) + "/" + shader));
        EXPECT_EQ(same.exitCode, 0) << same.output;
    }
}

// The same effect file as the content pipeline's own tool writes for the
// Flash player, with the shader files it names beside it.
TEST_F(MinimalCommandTest, HoldsTheFlashPlayersEffectsAndTheirShaders)
{
    // Works like the default effects test: a reference file is made in the root of the shared
    // folder, under a name no other test uses, and compared with the one in the sample data.
    const zktest::CommandOutcome made =
        zktest::RunCommand(std::string(SWFCORE_EFFECTS_PROGRAM) + " " + Quoted(*sFolder / "swfcore_effects.bdae"));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const std::string effects = sFolder->Read("a/swfcore_effects.bdae");
    ASSERT_FALSE(effects.empty());
    EXPECT_EQ(effects, sFolder->Read("swfcore_effects.bdae"));
    for (const char* shader : {"SwfcoreFx.vsh", "SwfcoreFx.fsh", "SwfcoreVideoFx.fsh"}) {
        SCOPED_TRACE(shader);
        const zktest::CommandOutcome same = zktest::RunCommand("cmp " + Quoted(Path(shader)) + " " +
                                                               Quoted(std::string(MKDATA_EFFECTS) + "/" + shader));
        EXPECT_EQ(same.exitCode, 0) << same.output;
    }
}

// Compares each copied shader with its source, byte for byte. A shader that is edited at its
// source passes again as soon as the sample data is made anew, so nothing has to be changed here.
TEST_F(MinimalCommandTest, HoldsThePostProcessingShaders)
{
    for (const char* shader : {"bitblit_copy.glsl", "bitblit_down2.glsl", "bitblit_up2.glsl", "tiltshift_varblur.glsl",
                               "tiltshift_uniblur.glsl", "car_dust_ps.glsl", "MotionBlur.glsl", "QTE_post.glsl"}) {
        SCOPED_TRACE(shader);
        const zktest::CommandOutcome same = zktest::RunCommand(
            "cmp " + Quoted(Path(shader)) + " " + Quoted(std::string(MKDATA_INPUTS) + "/shaders/" + shader));
        EXPECT_EQ(same.exitCode, 0) << same.output;
    }
}

// The race car of each vehicle the profile starts with and of each track
// vehicle, from the model kit in the vehicle's own paint, the stunts' and
// the effects' models, and the speed guide's arrow and shader.
TEST_F(MinimalCommandTest, HoldsTheRaceCarsAndTheSpeedGuidesArrow)
{
    // This car is the measure for the four others: they must have its length, as the same model,
    // but other bytes, as they are painted differently. Its own size and signature are checked
    // first, so that the comparison rests on a real file.
    const std::string korvale = sFolder->Read("a/char_KORVALE_low.bdae");
    ASSERT_GT(korvale.size(), 4u);
    EXPECT_EQ(korvale.substr(0, 2), "PK");
    for (const char* other :
         {"char_HASK_low.bdae", "char_BRUNDT_low.bdae", "char_VITTORAN_low.bdae", "char_PELLO_low.bdae"}) {
        SCOPED_TRACE(other);
        const std::string car = sFolder->Read(std::string("a/") + other);
        EXPECT_EQ(korvale.size(), car.size()) << "one model";
        EXPECT_NE(korvale, car) << "another paint";
    }
    // For the track and background models it is enough that they exist and are packed archives.
    for (const char* stunt : {"track_anim_nodes.bdae", "TRK_STUNT.bdae", "ground.bdae", "largegrid.bdae",
                              "largegrid2.bdae", "deco_bg_town.bdae", "deco_bg_track.bdae", "gp_background.bdae"}) {
        SCOPED_TRACE(stunt);
        EXPECT_EQ(sFolder->Read(std::string("a/") + stunt).substr(0, 2), "PK");
    }
    // The car's effects and the pick-ups, packed as the kit writes them.
    for (const char* effect : {"tire_dust.bdae", "TireStreak.bdae", "Fx_Sparks.bdae", "fx_boost.bdae",
                               "fx_srd_boost.bdae", "fx_confetti.bdae", "star.bdae", "fx_pickup.bdae"}) {
        SCOPED_TRACE(effect);
        EXPECT_EQ(sFolder->Read(std::string("a/") + effect).substr(0, 2), "PK");
    }
    const zktest::CommandOutcome same =
        zktest::RunCommand("cmp " + Quoted(Path("car_dust_ps.glsl")) + " " +
                           Quoted(std::string(MKDATA_INPUTS) + "/shaders/car_dust_ps.glsl"));
    EXPECT_EQ(same.exitCode, 0) << same.output;
    const std::string shader = sFolder->Read("a/car_dust_ps.glsl");
    // The file holds the vertex and the fragment stage together and selects one by a preprocessor
    // symbol, so both sections must be present. The sampler's name is part of the check because a
    // renamed uniform would no longer be found under "DiffuseSampler".
    for (const char* text : {"#ifdef _VERTEX", "#ifdef _FRAGMENT", "uniform sampler2D DiffuseSampler;"}) {
        EXPECT_NE(shader.find(text), std::string::npos) << text;
    }

    // The arrow: clear in the corners, opaque in the middle.
    boost::intrusive_ptr<tessel::video::IImageLoader> loader(tessel::video::createPNGImageLoader());
    boost::intrusive_ptr<tessel::io::IReadFile> file = tessel::io::createReadFile(Path("arrow.png").c_str());
    ASSERT_TRUE(file);
    const boost::intrusive_ptr<tessel::video::CImage> image = loader->loadImage(file.get());
    ASSERT_TRUE(image);
    ASSERT_EQ(image->getDimension(), tessel::core::dimension2du(64, 64));
    // Two opposite corners, each one pixel in from the edge, stand for the clear border of the 64
    // by 64 picture. The pixel at (32, 40) lies on the arrow itself.
    EXPECT_EQ(image->getPixel(1, 1).getAlpha(), 0u);
    EXPECT_EQ(image->getPixel(62, 62).getAlpha(), 0u);
    EXPECT_EQ(image->getPixel(32, 40).getAlpha(), 255u);
}

// The menus' high-detail vehicles: a model in each vehicle's paint, its
// clips in a file of its own (all but the one that goes without), the
// shadow plane, the effect with its shaders, and the pictures they bind.
TEST_F(MinimalCommandTest, HoldsTheMenuVehiclesTheirEffectAndPictures)
{
    // The second value tells whether the vehicle has a file of clips, named after it with
    // "_high_ani". PELLO is the one without, and the test insists on that too.
    const struct {
        const char* name;
        bool animated;
    } vehicles[] = {{"KORVALE", true}, {"BRUNDT", true}, {"HASK", true}, {"VITTORAN", true}, {"PELLO", false}};
    // The hero alone keeps its clips' events, so the others of its
    // description differ from it by more than the paint.
    const std::string hask = sFolder->Read("a/HASK_high.bdae");
    for (const auto& vehicle : vehicles) {
        SCOPED_TRACE(vehicle.name);
        const std::string name = vehicle.name;
        const std::string model = sFolder->Read("a/" + name + "_high.bdae");
        ASSERT_GT(model.size(), 4u);
        EXPECT_EQ(model.substr(0, 2), "PK");
        // Only these two are compared with HASK. KORVALE differs through the events mentioned
        // above, and BRUNDT lacks a face node that the others have, which the garage test relies
        // on.
        if (name == "VITTORAN" || name == "PELLO") {
            EXPECT_EQ(model.size(), hask.size()) << "one model";
            EXPECT_NE(model, hask) << "another paint";
        }
        // The shell's "test -e" exits with 0 when the file exists. The result is kept because it
        // also decides whether there is a clip file to measure below.
        const bool clips = zktest::RunCommand("test -e " + Quoted(Path(name + "_high_ani.bdae"))).exitCode == 0;
        EXPECT_EQ(clips, vehicle.animated);
        if (clips) {
            // A clip file holds movement without geometry, so it must be smaller than the model it
            // belongs to.
            EXPECT_LT(sFolder->Read("a/" + name + "_high_ani.bdae").size(), model.size()) << "no meshes";
        }
        // The BRDF picture: white, with its extension in upper case.
        boost::intrusive_ptr<tessel::video::IImageLoader> tga(tessel::video::createTGAImageLoader());
        boost::intrusive_ptr<tessel::io::IReadFile> file =
            tessel::io::createReadFile(Path("cos_" + name + "_default_in.TGA").c_str());
        ASSERT_TRUE(file);
        ASSERT_TRUE(tga->isALoadableFileFormat(file.get()));
        file->seek(0);
        const boost::intrusive_ptr<tessel::video::CImage> white = tga->loadImage(file.get());
        ASSERT_TRUE(white);
        EXPECT_EQ(white->getDimension(), tessel::core::dimension2du(8, 8));
        // The pixel (4, 4) in the middle of the 8 by 8 picture must be white and fully opaque.
        EXPECT_EQ(white->getPixel(4, 4), tessel::video::SColor(255, 255, 255, 255));
    }
    EXPECT_EQ(sFolder->Read("a/vertex_shadowplane.bdae").substr(0, 2), "PK");

    // The effect is made afresh beside a and b, as for the default effects, and must match the
    // file in the sample data byte for byte.
    const zktest::CommandOutcome made =
        zktest::RunCommand(std::string(MENU_VEHICLE_EFFECT_PROGRAM) + " " + Quoted(*sFolder / "MenuVehicle.bdae"));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    EXPECT_EQ(sFolder->Read("a/MenuVehicle.bdae"), sFolder->Read("MenuVehicle.bdae"));
    for (const char* shader : {"MenuVehicle.vsh", "MenuVehicle.fsh"}) {
        SCOPED_TRACE(shader);
        const zktest::CommandOutcome same = zktest::RunCommand("cmp " + Quoted(Path(shader)) + " " +
                                                               Quoted(std::string(MKDATA_EFFECTS) + "/" + shader));
        EXPECT_EQ(same.exitCode, 0) << same.output;
    }

    // The badges: clear rims, opaque middles, told apart by colour.
    tessel::video::SColor middles[2];
    const char* const badges[] = {"new_badge.png", "lock.png"};
    // The colour in the middle of each badge is kept in `middles`, so that the two can be compared
    // after the loop. Being opaque and clear in the right places would not be enough if both
    // badges looked alike.
    for (int b = 0; b < 2; ++b) {
        SCOPED_TRACE(badges[b]);
        boost::intrusive_ptr<tessel::video::IImageLoader> png(tessel::video::createPNGImageLoader());
        boost::intrusive_ptr<tessel::io::IReadFile> file = tessel::io::createReadFile(Path(badges[b]).c_str());
        ASSERT_TRUE(file);
        const boost::intrusive_ptr<tessel::video::CImage> image = png->loadImage(file.get());
        ASSERT_TRUE(image);
        ASSERT_EQ(image->getDimension(), tessel::core::dimension2du(64, 32));
        // Opposite corners of the 64 by 32 picture must be fully clear. The pixel taken for the
        // middle is (32, 24), half way across and in the lower half.
        EXPECT_EQ(image->getPixel(0, 0).getAlpha(), 0u);
        EXPECT_EQ(image->getPixel(63, 31).getAlpha(), 0u);
        middles[b] = image->getPixel(32, 24);
        EXPECT_EQ(middles[b].getAlpha(), 255u);
    }
    EXPECT_NE(middles[0], middles[1]);

    // The reflection: a cube map the texture loader reads, sky above and
    // ground below.
    boost::intrusive_ptr<tessel::video::IImageLoader> dds(tessel::video::createDDSImageLoader());
    boost::intrusive_ptr<tessel::io::IReadFile> cube = tessel::io::createReadFile(Path("cube_out_1.dds").c_str());
    ASSERT_TRUE(cube);
    tessel::video::STextureDesc desc;
    // The order matters: the header fills `desc`, the texture is created from `desc`, and loadData
    // then reads the picture data into that texture from the same open file. The file is not
    // rewound in between.
    ASSERT_TRUE(dds->loadHeader(cube.get(), desc));
    EXPECT_EQ(desc.type, static_cast<tessel::u32>(tessel::video::ETT_CUBE_MAP));
    // The width is that of one face of the cube, not of all six together.
    EXPECT_EQ(desc.width, 8);
    const boost::intrusive_ptr<tessel::video::ITexture> texture =
        tessel::video::createNullTexture("cube_out_1", nullptr, desc);
    ASSERT_TRUE(dds->loadData(cube.get(), desc, texture));
    // The first argument picks the face. The faces of a DDS cube map come in the order +X, -X, +Y,
    // -Y, +Z, -Z, so 2 is the one above and 3 the one below.
    const auto* sky = static_cast<const tessel::u8*>(texture->getData(2, 0));
    const auto* ground = static_cast<const tessel::u8*>(texture->getData(3, 0));
    ASSERT_TRUE(sky != nullptr && ground != nullptr);
    // The first three bytes of each face are added up as a rough brightness. A sum does not depend
    // on whether the bytes are stored as red, green, blue or the other way round.
    EXPECT_GT(sky[0] + sky[1] + sky[2], ground[0] + ground[1] + ground[2]);
}

// The track writer's catalogue and sample track; the catalogue's templates
// are element templates of type 0 with the values the race reads.
// The engine over the sample data, to load its models back as the game
// does: by file name from the data directory, over the null driver.
class SampleScenes {
public:
    explicit SampleScenes(const std::string& directory) : fs(std::make_unique<zkf::Fs>())
    {
        // The data directory is set before anything loads, so bare file names are looked up among
        // the sample data. After that the order follows the needs of the parts: the engine's file
        // system takes the one in `fs`, and the resource manager takes the engine's file system.
        fs->SetDataDir(directory.c_str());
        streams = std::make_unique<zkf::FileStreamManager>();
        fileSystem = new tessel::io::CFileSystem(fs.get());
        resFiles = new tessel::collada::CColladaResFileManager(fileSystem.get());
        driver = tessel::video::createNullDriver(nullptr);
    }

    // Loads a model by its bare file name, such as "fx_vroosh.bdae", and hands the scene to the
    // caller as a counted reference. The tests check the result with ASSERT_TRUE before they use
    // it.
    boost::intrusive_ptr<tessel::collada::CRootSceneNode> Scene(const std::string& file) const
    {
        return tessel::collada::CColladaDatabase::constructScene(file.c_str(), driver.get());
    }

    // The order of the members is their order of construction, and they are destroyed in reverse.
    // The string heap stands first, so it exists before the other parts and goes after them. The
    // driver and the resource manager go before the file systems they were set up with.
    zktest::tessel::SharedStringHeapScope heap;
    std::unique_ptr<zkf::Fs> fs;
    std::unique_ptr<zkf::FileStreamManager> streams;
    // As a plain member this is constructed before the body of the constructor runs, and so before
    // `streams`, `fileSystem` and `resFiles` are filled in.
    tessel::collada::CColladaAnimationStreamingManager streaming;
    boost::intrusive_ptr<tessel::io::CFileSystem> fileSystem;
    boost::intrusive_ptr<tessel::collada::CColladaResFileManager> resFiles;
    boost::intrusive_ptr<tessel::video::IVideoDriver> driver;
};

// The first mesh node ('daem') below `node`, depth first.
tessel::scene::ISceneNode* FirstMeshBelow(tessel::scene::ISceneNode* node)
{
    // The read lock is held while the children are walked. The function calls itself with the lock
    // still held, so the lock must allow being taken again by the same thread.
    tessel::scene::SSceneGraphReadLock lock;
    for (tessel::scene::ISceneNode& child : node->getChildren()) {
        // Only children are tested, never the node passed in. A child that matches is returned
        // before its own children are looked at. The result is a plain pointer into the tree, so
        // the caller has to keep the scene alive for as long as it uses it.
        if (child.getType() == tessel::scene::makeSceneNodeType('d', 'a', 'e', 'm')) {
            return &child;
        }
        if (tessel::scene::ISceneNode* mesh = FirstMeshBelow(&child)) {
            return mesh;
        }
    }
    return nullptr;
}

// The garage: every animated vehicle's five garage clips, the hero's
// catchphrase event and the node its puff starts from, the puff's clip,
// and the rooms with their platform, camera, camera definition and lights
// (all but the broken one, which the garage must survive).
TEST_F(MinimalCommandTest, HoldsTheGarageContent)
{
    // Has to live as long as the models and animators below, so it is declared first and destroyed
    // last.
    SampleScenes scenes(*sFolder / "a");
    const char* const garageClips[] = {"garage_intro", "garage_idle", "garage_active", "garage_upgrade",
                                       "garage_outro"};
    const struct {
        const char* name;
        bool catchphrase;
    } vehicles[] = {{"KORVALE", true}, {"BRUNDT", false}, {"HASK", false}, {"VITTORAN", false}};
    for (const auto& vehicle : vehicles) {
        SCOPED_TRACE(vehicle.name);
        const std::string name = vehicle.name;
        const boost::intrusive_ptr<tessel::collada::CRootSceneNode> model = scenes.Scene(name + "_high.bdae");
        ASSERT_TRUE(model);
        // The comparison works in both directions: the lower lip node that the puff starts from
        // must be there in the other three models and must be missing in BRUNDT.
        EXPECT_EQ(static_cast<bool>(model->getSceneNodeFromName("Bn_lowerlip_L_03")), name != "BRUNDT");
        const boost::intrusive_ptr<tessel::collada::IColladaSceneNodeAnimator> animator =
            tessel::collada::CColladaDatabase::constructAnimator((name + "_high_ani.bdae").c_str(), nullptr);
        ASSERT_TRUE(animator);
        // The game plays the animation file's clips on the model.
        model->removeAnimators();
        // From here on the model has only the animator from the clip file, since those it brought
        // along were removed just before. An animator left over could move the model or send
        // events of its own and spoil the count.
        model->addAnimator(animator.get());
        std::vector<std::string> heard;
        // The callback takes a plain function pointer, so the lambda may not capture anything. The
        // list of names travels as the untyped pointer given as the second argument and is cast
        // back inside.
        animator->setEventsCallback(
            [](const tessel::collada::SAnimationEvent* event, void* out) {
                static_cast<std::vector<std::string>*>(out)->emplace_back(event->Name);
            },
            &heard);
        // Selecting the animation again hands the callback to its dispatcher.
        auto* player = dynamic_cast<tessel::collada::CSceneNodeAnimator*>(animator.get());
        ASSERT_NE(player, nullptr);
        player->setCurrentAnimation(0);
        std::vector<std::string> heardPerClip;
        for (const char* clip : garageClips) {
            SCOPED_TRACE(clip);
            const int index = animator->findClip(clip);
            // A clip that is missing gives a negative index, and the index is used right below to
            // ask for the length.
            ASSERT_GE(index, 0);
            const float length = animator->getTimeline()->getClipDuration(index);
            // The length may vary between 500 and 1500, so the clips can be retimed within that
            // range without breaking the test.
            EXPECT_GE(length, 500.0f);
            EXPECT_LE(length, 1500.0f);
            // Played through in small steps, as the game plays it.
            animator->setClip(clip);
            // Without this a clip could start over when the steps run past its end, and its event
            // would be heard twice.
            animator->getTimeline()->setLooping(false);
            // Cleared after the clip was selected, so that only events from playing this clip are
            // counted for it.
            heard.clear();
            animator->animateNode(model.get(), 0.0f);
            // Steps of 100 until the length is reached. A clip of 500 takes five steps and ends
            // exactly; one of 550 would take six and run 50 past its end, so an event close to the
            // end is still reached.
            for (float played = 0; played < length; played += 100.0f) {
                animator->animateNode(model.get(), 100.0f);
            }
            for (const std::string& event : heard) {
                heardPerClip.push_back(std::string(clip) + ":" + event);
            }
        }
        // The whole list is compared, so the hero must send exactly one event, during the intro,
        // and a second event or one in another clip fails. For the other vehicles the list has to
        // be empty.
        EXPECT_EQ(heardPerClip, vehicle.catchphrase ? std::vector<std::string>{"garage_intro:vroosha_event"}
                                                    : std::vector<std::string>{});
    }

    // The catchphrase puff and its one clip.
    const boost::intrusive_ptr<tessel::collada::CRootSceneNode> puff = scenes.Scene("fx_vroosh.bdae");
    ASSERT_TRUE(puff);
    // The same file is used twice here, once as a scene that must contain a mesh and once as the
    // source of its clip.
    EXPECT_NE(FirstMeshBelow(puff.get()), nullptr);
    const boost::intrusive_ptr<tessel::collada::IColladaSceneNodeAnimator> puffClips =
        tessel::collada::CColladaDatabase::constructAnimator("fx_vroosh.bdae", nullptr);
    ASSERT_TRUE(puffClips);
    const int clip = puffClips->findClip("clip");
    ASSERT_GE(clip, 0);
    EXPECT_FLOAT_EQ(puffClips->getTimeline()->getClipDuration(clip), 500.0f);

    const struct {
        const char* file;
        bool whole;
    } floors[] = {
        {"garage_floor.bdae", true}, {"garage_floor_noLight.bdae", true}, {"garage_floor_broken.bdae", false}};
    // All three rooms must load and have a floor. What else is expected depends on `whole`: the
    // broken room must lack the nodes, the platform and the camera that the other two must have.
    for (const auto& floor : floors) {
        SCOPED_TRACE(floor.file);
        const boost::intrusive_ptr<tessel::collada::CRootSceneNode> room = scenes.Scene(floor.file);
        ASSERT_TRUE(room);
        EXPECT_NE(FirstMeshBelow(room.get()), nullptr) << "a floor to stand on";
        for (const char* node : {"garage_cam", "Omni001", "Omni002"}) {
            // Comparing with the flag makes the broken room a real test case. If one of these
            // nodes turned up in it, the check would fail just as when one is missing from a whole
            // room.
            EXPECT_EQ(static_cast<bool>(room->getSceneNodeFromName(node)), floor.whole) << node;
        }
        const tessel::collada::CColladaDatabase database(floor.file);
        // The camera's definition is looked up in the database by its id, "garage_cam-camera",
        // while the node that places it in the room is called "garage_cam". Both are needed, one
        // for the lens and one for the position.
        const boost::intrusive_ptr<tessel::scene::ISceneNode> lens =
            database.constructCamera("garage_cam-camera", nullptr);
        const boost::intrusive_ptr<tessel::scene::ISceneNode> platform =
            room->getSceneNodeFromName("rotating_platform");
        ASSERT_EQ(static_cast<bool>(platform), floor.whole);
        ASSERT_EQ(static_cast<bool>(lens), floor.whole);
        // The broken room ends here. The ASSERTs above have confirmed that it has neither platform
        // nor lens, and the checks below would follow null pointers.
        if (!floor.whole) {
            continue;
        }
        // The platform's mesh, centred on the origin where the vehicle stands.
        tessel::scene::ISceneNode* mesh = FirstMeshBelow(platform.get());
        ASSERT_NE(mesh, nullptr);
        const tessel::core::aabbox3df box = mesh->getBoundingBox();
        // Only X and Z have to be centred. The height of the platform is left open, since a
        // vehicle can stand on it at any level.
        EXPECT_NEAR(box.getCenter().X, 0.0f, 1e-3);
        EXPECT_NEAR(box.getCenter().Z, 0.0f, 1e-3);
        EXPECT_GT(box.MaxEdge.X - box.MinEdge.X, 420.0f) << "wider than a vehicle is long";
        // A perspective lens; the camera sits away from the vehicle, above it.
        const auto* camera = dynamic_cast<const tessel::scene::ICameraSceneNode*>(lens.get());
        ASSERT_NE(camera, nullptr);
        EXPECT_GT(camera->getFOV(), 0.3f);
        EXPECT_LT(camera->getFOV(), 1.6f);
        const tessel::core::vector3df eye = room->getSceneNodeFromName("garage_cam")->getPosition();
        EXPECT_GT(eye.Y, 117.0f);
        // The distance is measured from a point at height 117, the same height the camera must lie
        // above. It has to be more than 600 away, so a camera that is merely high enough but right
        // over the vehicle would not do.
        EXPECT_GT(eye.getDistanceFrom(tessel::core::vector3df(0, 117, 65)), 600.0f);
    }
    EXPECT_NE(sFolder->Read("a/garage_floor.bdae"), sFolder->Read("a/garage_floor_noLight.bdae")) << "own colours";
}

// Checks the track data in two ways: as files, against the sources and the output of the mktrack
// program, and as records, where each track template must carry the expected values and have a
// first upgrade to buy.
TEST_F(MinimalCommandTest, HoldsTheTrackCatalogueASampleTrackAndTheTrackTemplates)
{
    const zktest::CommandOutcome same = zktest::RunCommand("cmp " + Quoted(Path("tracks/catalogue.json")) + " " +
                                                           Quoted(std::string(MKTRACK_DATA) + "/catalogue.json"));
    EXPECT_EQ(same.exitCode, 0) << same.output;
    const zktest::CommandOutcome track = zktest::RunCommand(std::string("'") + MKTRACK_PROGRAM + "' dump " +
                                                            Quoted(Path("tracks/sample.trk")) + " 2>&1");
    ASSERT_EQ(track.exitCode, 0) << track.output;
    // The start piece is marked by the value 2 in its flags. The test of the starting layouts
    // looks for the same bit in the map files.
    EXPECT_NE(track.output.find("template=TRK_START flags=2"), std::string::npos) << track.output;
    EXPECT_NE(track.output.find("template=TRK_STUNT"), std::string::npos) << track.output;
    // The road the track loader puts under the map root, the one mktrack
    // writes for this track.
    const zktest::CommandOutcome road =
        zktest::RunCommand(std::string("'") + MKTRACK_PROGRAM + "' road " + Quoted(Path("tracks/sample.trk")) + " " +
                           Quoted(*sFolder / "sample_road.bdae") + " 2>&1");
    ASSERT_EQ(road.exitCode, 0) << road.output;
    // The road in the sample data must equal the one mktrack has just written beside a and b. A
    // change to how roads are built therefore shows up here until the sample data is made with the
    // same code.
    EXPECT_EQ(sFolder->Read("a/tracks/sample_road.bdae"), sFolder->Read("sample_road.bdae"));

    const zktest::CommandOutcome dumped = Mkdata("dump " + Quoted(Path("element_templates.data")));
    ASSERT_EQ(dumped.exitCode, 0) << dumped.output;
    // Fields in name order: boost, coin_bonus, keep_slope, name, ..., turn_percentage, type.
    struct Case {
        const char* name;
        int boost;
        int keepSlope;
        int turnPercentage;
    };
    // The columns are boost, keep_slope and turn_percentage. Corners are taken at 80 percent and
    // hairpins at 60, only the two slopes keep theirs, and only the stunt gives a boost.
    const Case cases[] = {{"TRK_STRAIGHT", 0, 0, 100},  {"TRK_START", 0, 0, 100},      {"TRK_CORNER_POS", 0, 0, 80},
                          {"TRK_CORNER_NEG", 0, 0, 80}, {"TRK_HAIRPIN_POS", 0, 0, 60}, {"TRK_HAIRPIN_NEG", 0, 0, 60},
                          {"TRK_SLOPE_UP", 0, 1, 100},  {"TRK_SLOPE_DOWN", 0, 1, 100}, {"TRK_STUNT", 200, 0, 100}};
    // Each track element can be bought: its first upgrade is "<template>_00".
    const zktest::CommandOutcome upgrades = Mkdata("dump " + Quoted(Path("element_upgrades.data")));
    ASSERT_EQ(upgrades.exitCode, 0) << upgrades.output;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(upgrades.output.find(std::string("\"name\" : \"") + c.name + "_00\""), std::string::npos);
        // The closing quote belongs to the search text, so "TRK_START" cannot be found inside a
        // longer name such as "TRK_STRAIGHT_DIRT" or one that goes on after it.
        const size_t name = dumped.output.find(std::string("\"name\" : \"") + c.name + "\"");
        ASSERT_NE(name, std::string::npos);
        // Cuts one record out of the printed text: back from the name to the nearest opening
        // brace, then on to the next closing one. This works as long as a record contains no
        // braces of its own.
        const size_t open = dumped.output.rfind('{', name);
        const std::string record = dumped.output.substr(open, dumped.output.find('}', name) - open);
        // The comma after the number makes the match exact, so 20 is not taken for 200. The type
        // is the last field of a record and has no comma after it, which is why its line below
        // does without.
        EXPECT_NE(record.find("\"boost\" : " + std::to_string(c.boost) + ","), std::string::npos) << record;
        EXPECT_NE(record.find("\"keep_slope\" : " + std::to_string(c.keepSlope) + ","), std::string::npos) << record;
        EXPECT_NE(record.find("\"turn_percentage\" : " + std::to_string(c.turnPercentage) + ","), std::string::npos)
            << record;
        EXPECT_NE(record.find("\"type\" : 0"), std::string::npos) << record;
    }
}

// The sounds come in the archive the game mounts (descriptor, sounds and the
// cars' engine-sound package below "sounds/", with the engine's index at the
// end), the reverb bank beside it.
// The interface movies, uncompressed ActionScript 3 movies (what they hold
// is tested with their description, in tools/ui).
TEST_F(MinimalCommandTest, HoldsTheInterfaceMovies)
{
    for (const char* movie : {"free_ride.swf", "dialog_bubble.swf", "tycoon.swf"}) {
        SCOPED_TRACE(movie);
        const std::string bytes = sFolder->Read(std::string("a/") + movie);
        // The fixed part of a movie's header is 8 bytes long: three letters, a version byte and
        // the length.
        ASSERT_GT(bytes.size(), 8u);
        // "FWS" marks an uncompressed movie; a compressed one would begin with other letters, such
        // as "CWS".
        EXPECT_EQ(bytes.substr(0, 3), "FWS");
    }
}

// The records of a packed list of the sample data, as its dump gives them.
Json::Value DumpedRecords(const std::string& path)
{
    // Returns a value, so only the EXPECT macros can be used here. If the dump fails, the test is
    // marked as failed but goes on with whatever could be read.
    const zktest::CommandOutcome dumped = Mkdata("dump " + Quoted(path));
    EXPECT_EQ(dumped.exitCode, 0) << dumped.output;
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    // The parser takes the text as a pair of pointers, start and end, and leaves its message in
    // `errors`, which is printed when it fails.
    EXPECT_TRUE(reader->parse(dumped.output.data(), dumped.output.data() + dumped.output.size(), &value, &errors))
        << errors;
    // The records are copied out, so the result does not depend on the parsed document, which ends
    // with this function.
    return value["records"];
}

// Each template of the track catalogue is listed twice among the element
// templates, with the same values: as a track element (type 0) and in its
// dirt form "<name>_DIRT" (type 1), in which an expansion waits to be built;
// both have their model.
TEST_F(MinimalCommandTest, EveryTrackTemplateHasADirtFormWithItsModel)
{
    // The records are kept by name so that a template and its dirt form can be looked up together.
    // If a name came up twice, the later record would replace the earlier one.
    std::map<std::string, Json::Value> records;
    for (const Json::Value& record : DumpedRecords(Path("element_templates.data"))) {
        records[record["name"].asString()] = record;
    }
    // This reads the source of the catalogue and not the copy in the sample data, which the test
    // of the track catalogue has already compared with it.
    std::ifstream in(std::string(MKTRACK_DATA) + "/catalogue.json", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Json::Value catalogue;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &catalogue, &errors)) << errors;
    std::set<std::string> names;
    for (const Json::Value& entry : catalogue["templates"]) {
        const std::string name = entry["name"].asString();
        names.insert(name);
        SCOPED_TRACE(name);
        // Has to stop the test when the name is missing: the square brackets used below would
        // otherwise add an empty record under that name and compare against it.
        ASSERT_TRUE(records.count(name));
        ASSERT_TRUE(records.count(name + "_DIRT"));
        EXPECT_EQ(records[name]["type"].asInt(), 0);
        EXPECT_EQ(records[name + "_DIRT"]["type"].asInt(), 1);
        for (const char* field : {"turn_percentage", "keep_slope", "boost"}) {
            // Checked as a chain: the dirt form must agree with the track element, and the track
            // element with the catalogue, so all three hold the same value.
            EXPECT_EQ(records[name + "_DIRT"][field], records[name][field]) << field;
            EXPECT_EQ(records[name][field].asInt(), entry[field].asInt()) << field;
        }
        EXPECT_EQ(sFolder->Read("a/" + name + ".bdae").substr(0, 2), "PK");
        EXPECT_EQ(sFolder->Read("a/" + name + "_DIRT.bdae").substr(0, 2), "PK");
    }
    for (const char* split :
         {"RD_SPLIT_STRAIGHT", "RD_SPLIT_RIGHT", "RD_SPLIT_LEFT", "RD_SPLIT_4WAY_STRAIGHT", "RD_SPLIT_4WAY_TURN"}) {
        // The loop above only follows what the catalogue lists. These five are named on their own,
        // so removing a junction from the catalogue does not go unnoticed.
        EXPECT_TRUE(names.count(split)) << split << " is a catalogue template";
    }
}

// The track editor's palette opens one category per element type 0 to 10:
// each finds templates of its type, and every empty slot the map commands
// put back has its model.
TEST_F(MinimalCommandTest, EveryPaletteCategoryHoldsTemplatesAndEverySlotItsModel)
{
    std::map<int, std::vector<std::string>> byType;
    for (const Json::Value& record : DumpedRecords(Path("element_templates.data"))) {
        byType[record["type"].asInt()].push_back(record["name"].asString());
    }
    // Asking the map for a type without templates adds an empty list, so a gap in the numbers is
    // reported as a failed check with the type in its message.
    for (int type = 0; type <= 10; ++type) {
        EXPECT_FALSE(byType[type].empty()) << "no template of type " << type;
    }
    const std::set<std::string> slots = {"SLOT_US_BDG_2X2",   "SLOT_US_BDG_3X3",  "SLOT_US_BDG_4X4",
                                         "SLOT_US_DECO_1X1",  "SLOT_US_DECO_2X2", "SLOT_US_SRD_STRAIGHT",
                                         "SLOT_US_SRD_CURVE", "SLOT_US_SRD_UTURN"};
    std::set<std::string> listed;
    for (const auto& [type, names] : byType) {
        for (const std::string& name : names) {
            // Searching backwards from position 0 can only match at the start of the name, so this
            // is a test for the prefix.
            if (name.rfind("SLOT_US_", 0) == 0) {
                listed.insert(name);
                EXPECT_EQ(sFolder->Read("a/" + name + ".bdae").substr(0, 2), "PK") << name;
            }
        }
    }
    // Comparing whole sets catches both a slot that is missing and one that was added without
    // being entered here.
    EXPECT_EQ(listed, slots);
}

// The expansions a player buys in turn: the first (a new player's) is built
// at once for coins a new player has, the next in a minute, the third in an
// hour.
TEST_F(MinimalCommandTest, HoldsTheExpansionRecords)
{
    // The waiting time in minutes is stored in the field "level_value" and the cost in "value";
    // the last row's 60 is the hour.
    const struct {
        const char* name;
        int minutes;
    } cases[] = {{"us_expansion_1", 0}, {"us_expansion_2", 1}, {"us_expansion_3", 60}};
    std::map<std::string, Json::Value> records;
    for (const Json::Value& record : DumpedRecords(Path("expansionList.data"))) {
        records[record["name"].asString()] = record;
    }
    // Together with the lookups below this fixes the list to these three names. An added expansion
    // has to be entered in the table.
    ASSERT_EQ(records.size(), std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(records.count(c.name));
        EXPECT_EQ(records[c.name]["level_value"].asInt(), c.minutes);
        EXPECT_GT(records[c.name]["value"].asInt(), 0);
    }
    // The ceiling is on the price of the first expansion alone. The others may cost more than a
    // new player owns.
    EXPECT_LE(records["us_expansion_1"]["value"].asInt(), 4000) << "a new player's coins";
}

// The grand prix's races: whole cups of five, each race numbered in order
// with a listed vehicle, a tier and a first challenge of laps under a time
// limit.
TEST_F(MinimalCommandTest, HoldsTheGrandPrixRacesWithTheirChallenges)
{
    // The names of the listed vehicles and the challenges by name are gathered first, since each
    // race refers to entries of both lists.
    std::set<std::string> vehicles;
    for (const Json::Value& vehicle : DumpedRecords(Path("zephList.data"))) {
        vehicles.insert(vehicle["name"].asString());
    }
    std::map<std::string, Json::Value> challenges;
    for (const Json::Value& challenge : DumpedRecords(Path("challengeList.data"))) {
        challenges[challenge["name"].asString()] = challenge;
    }
    const Json::Value races = DumpedRecords(Path("racingList.data"));
    EXPECT_GE(races.size(), 12u);
    // A count of at least 12 that divides by 5 means 15 races or more, so there are at least three
    // cups.
    EXPECT_EQ(races.size() % 5, 0u);
    for (Json::ArrayIndex i = 0; i < races.size(); ++i) {
        char name[32];
        // The name follows from the position, counted from 1 and padded to two digits: index 0
        // must be "US_RACE01" and index 9 "US_RACE10". A race out of order fails even if all names
        // are present.
        std::snprintf(name, sizeof name, "US_RACE%02u", unsigned(i + 1));
        SCOPED_TRACE(name);
        EXPECT_EQ(races[i]["name"].asString(), name);
        EXPECT_TRUE(vehicles.count(races[i]["vehicle"].asString()));
        EXPECT_GE(races[i]["required_tier"].asInt(), 0);
        // An ASSERT, because looking up a missing challenge with square brackets in the next line
        // would add an empty one.
        ASSERT_TRUE(challenges.count(std::string(name) + "_CHALLENGE01"));
        const Json::Value& challenge = challenges[std::string(name) + "_CHALLENGE01"];
        EXPECT_GT(challenge["laps"].asInt(), 0);
        EXPECT_GT(challenge["time_limit"].asInt(), 0);
        // The first counter of progress must be 0 in the sample data, so a new player starts with
        // nothing achieved.
        EXPECT_EQ(challenge["progress_1"].asInt(), 0);
    }
}

// The starting layouts: map files (the profile piece, the object block,
// the pending-gift value) whose records name element templates of the
// sample lists, decorations before pieces, each template with its model
// beside them; the track maps are loops with one start piece. The map of
// the town without objects is gone.
TEST_F(MinimalCommandTest, WritesTheStartingLayoutsAndTheirModels)
{
    // The type of a template decides how long its record in a map is and whether it counts as a
    // piece, so the types are needed before a map can be walked.
    std::map<std::string, int> types;
    for (const Json::Value& record : DumpedRecords(Path("element_templates.data"))) {
        types[record["name"].asString()] = record["type"].asInt();
    }
    // `fewest` is a lower limit on the number of objects, so a layout can be extended without a
    // change here. The number of starts must match exactly.
    const struct {
        const char* file;
        bool town;  // road pieces, else track pieces
        int fewest;
        // Pieces flagged 2: a track's start; the town's grid anchor on its
        // street and the start of its race circuit.
        int starts;
    } cases[] = {
        {"first_map_town.dat", true, 20, 2},     {"first_map_tutorial.dat", false, 12, 1},
        {"first_map_track_1.dat", false, 87, 1}, {"first_map_track_2.dat", false, 8, 1},
        {"first_map_track_3.dat", false, 8, 1},  {"first_map_track_4.dat", false, 8, 1},
        {"first_map_track_5.dat", false, 8, 1},  {"grandprix_01.csv", false, 8, 1},
    };
    constexpr size_t kObjects = 1296 + 44;  // the expansion section and the counters
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(sFolder->Has(std::string("a/") + c.file));
        const std::string bytes = sFolder->Read(std::string("a/") + c.file);
        // The object block begins at byte 1340 with two single bytes, then the count as a 32-bit
        // word at 1342, and the first record at 1346. The last 4 bytes belong to the gift value,
        // so even a map without objects would have 1350 bytes; more are demanded.
        ASSERT_GT(bytes.size(), kObjects + 10);
        EXPECT_EQ(bytes.substr(0, 4), "NPXE");
        // The expansion level loaded into a new player's profile: the
        // expansion list starts at "us_expansion_1".
        EXPECT_EQ(IntAt(bytes, 12), 1) << "the expansion level";
        EXPECT_EQ(bytes[kObjects], 1);
        EXPECT_EQ(bytes[kObjects + 1], 0);
        const int32_t count = IntAt(bytes, kObjects + 2);
        EXPECT_GE(count, c.fewest);
        // Skips the two bytes and the count word. From here on `at` is the start of the current
        // record.
        size_t at = kObjects + 6;
        bool inPieces = false;
        int starts = 0, pieces = 0, buildings = 0;
        for (int32_t i = 0; i < count; ++i) {
            // The fixed part of a record is 116 bytes long. Checking it first keeps the reads of
            // the name, rotation and flags below inside the file, also when the count is larger
            // than the records that follow.
            ASSERT_LE(at + 116, bytes.size());
            // The name stands at the start of the record and ends at the first zero byte.
            const std::string name = bytes.substr(at, bytes.find('\0', at) - at);
            SCOPED_TRACE(name);
            ASSERT_TRUE(types.count(name));
            // Looked up after the ASSERT above, which stops at a name that is not among the
            // templates. Its record length would not be known, so the walk could not go on.
            const int type = types[name];
            const bool town = name.rfind("RD_TOWN", 0) == 0;
            // Street pieces are recognised by their name, whatever type they have. Otherwise types
            // 0, 1 and everything from 8 up are pieces, and 2 to 7 are not.
            const bool piece = town || type == 0 || type == 1 || type >= 8;
            // `inPieces` is set by the first piece and stays set, so an object that is no piece
            // fails when it comes after one. Two decorations followed by a piece pass; a
            // decoration after that does not.
            EXPECT_TRUE(piece || !inPieces) << "decorations come first";
            inPieces = inPieces || piece;
            pieces += piece;
            // Types 2, 6 and 7 count as buildings. The condition is added as 0 or 1.
            buildings += type == 2 || type == 6 || type == 7;
            if (piece) {
                // The town's pieces are its streets, the plots of its
                // special roads and the track pieces and junctions of its
                // race circuit; a track map has neither streets nor plots.
                const bool plot = name.rfind("SLOT_US_SRD", 0) == 0;
                const bool circuit = name.rfind("TRK_", 0) == 0 || name.rfind("RD_SPLIT", 0) == 0;
                // The town accepts streets, plots and circuit parts, so any other piece in it
                // fails. A track map is checked the other way round, by what it must not contain.
                EXPECT_TRUE(c.town ? town || plot || circuit : !town && !plot);
            }
            const int32_t rotation = IntAt(bytes, at + 76);
            EXPECT_GE(rotation, 0);
            EXPECT_LE(rotation, 3);
            // Bit 2 of the flags word at offset 88 marks a start. Only pieces are counted, so the
            // same bit in a decoration's record has no effect on the total.
            starts += piece && (IntAt(bytes, at + 88) & 2) != 0;
            // Objects of types 3, 4 and 5 carry 8 further bytes, which makes 124. With a wrong
            // length the next name would be read from the middle of a record, and the walk would
            // soon stop at an unknown template.
            at += 116 + (type == 3 || type == 4 || type == 5 ? 8 : 0);
            const std::string model = sFolder->Read("a/" + name + ".bdae");
            EXPECT_EQ(model.substr(0, 2), "PK") << "the model " << name << ".bdae";
        }
        EXPECT_GT(pieces, 0);
        EXPECT_EQ(starts, c.starts);
        if (c.town) {
            EXPECT_GT(buildings, 0);
        }
        // After the last record exactly one 32-bit word may remain. This confirms both the count
        // and the record lengths used on the way.
        ASSERT_EQ(at + 4, bytes.size());
        EXPECT_EQ(IntAt(bytes, at), -1) << "no pending gifts";
        // The format is named with "--as map" because the extension does not tell it: the layout
        // of the grand prix is stored as ".csv" but has the same binary form as the others.
        const zktest::CommandOutcome dumped = Mkdata("dump --as map " + Quoted(Path(c.file)));
        EXPECT_EQ(dumped.exitCode, 0) << dumped.output;
    }
    EXPECT_FALSE(sFolder->Has("a/map_town.dat"));
}

// The town holds a special building a new player cannot have yet (its
// first upgrade asks for a level above the first), whose lock the builder
// explains when it is tapped.
TEST_F(MinimalCommandTest, TheTownHoldsASpecialBuildingLockedByLevel)
{
    // Starts at 0, so the check after the loop also fails when the record does not exist.
    int required = 0;
    for (const Json::Value& record : DumpedRecords(Path("element_upgrades.data"))) {
        if (record["name"].asString() == "BDG_US_B_BODYART_00") {
            required = record["level_required"].asInt();
        }
    }
    EXPECT_GT(required, 1);
    const std::string town = sFolder->Read("a/first_map_town.dat");
    // The name has 16 characters, and the length of 17 takes in the zero byte after it. A longer
    // name that merely begins the same way does not match.
    EXPECT_NE(town.find(std::string("BDG_US_B_BODYART\0", 17)), std::string::npos);
}

// The town holds the large lot where the tutorial's building lesson points
// and a building that produces coins every minute, upgradable twice; the
// road lesson's piece and plot are templates with their models, the plot on
// the town's race circuit; the element templates cover every type the town
// makes objects of.
TEST_F(MinimalCommandTest, TheTownHoldsTheBuildingLessonsLotAndAMinuteBuilding)
{
    // Both are filled in one pass: the type by name for walking the map, and the set of types that
    // occur at all.
    std::map<std::string, int> types;
    std::set<int> typeNumbers;
    for (const Json::Value& record : DumpedRecords(Path("element_templates.data"))) {
        types[record["name"].asString()] = record["type"].asInt();
        typeNumbers.insert(record["type"].asInt());
    }
    for (int type = 0; type <= 10; ++type) {
        EXPECT_TRUE(typeNumbers.count(type)) << "type " << type;
    }
    // Type 8 is that of the special roads, and the plot must have the same type as the piece that
    // is to be built on it. The diner is of type 2, one of the building types counted in the test
    // of the layouts.
    EXPECT_EQ(types["SRD_US_ST_LOOP"], 8) << "the road lesson's piece";
    EXPECT_EQ(types["SLOT_US_SRD_STRAIGHT"], 8);
    EXPECT_EQ(types["BDG_US_DINER"], 2);

    // The parts of a map record that the lessons depend on: which template it is, where it stands
    // and how it is turned.
    struct Placed {
        std::string name;
        float x, y, z;
        int32_t rotation;
    };
    std::vector<Placed> placed;
    const std::string bytes = sFolder->Read("a/first_map_town.dat");
    constexpr size_t kObjects = 1296 + 44;
    ASSERT_GT(bytes.size(), kObjects + 6);
    // The same walk as in the test of the starting layouts: past two bytes and the count word to
    // the first record at 1346.
    size_t at = kObjects + 6;
    for (int32_t i = 0; i < IntAt(bytes, kObjects + 2); ++i) {
        ASSERT_LE(at + 116, bytes.size());
        const std::string name = bytes.substr(at, bytes.find('\0', at) - at);
        // Behind the 64 bytes of the name come three floats for the position and then the rotation
        // as a whole number.
        placed.push_back(
            {name, FloatAt(bytes, at + 64), FloatAt(bytes, at + 68), FloatAt(bytes, at + 72), IntAt(bytes, at + 76)});
        // A name without a template would be entered here as type 0 and stepped over with 116
        // bytes. That all names are listed is checked by the test of the starting layouts.
        const int type = types[name];
        at += 116 + (type == 3 || type == 4 || type == 5 ? 8 : 0);
    }
    const Placed expected[] = {
        {"SLOT_US_BDG_3X3", 17.5f, 0, 25, 0},
        {"BDG_US_DINER", 14, 0, 25, 0},
        {"SLOT_US_SRD_STRAIGHT", 23, 0, 18.5f, 1},
        // The race circuit through the plot starts on its lower row, which
        // meets expansion 1 at its two junctions; the expansion's first
        // piece leaves the eastern one southwards.
        {"TRK_START", 23.5f, 0, 16.5f, 1},
        {"RD_SPLIT_STRAIGHT", 38.5f, 0, 15.5f, 0},
        {"RD_SPLIT_STRAIGHT", 30.5f, 0, 15.5f, 0},
        {"TRK_STRAIGHT_DIRT", 38.5f, 0, 13.5f, 2},
    };
    for (const Placed& e : expected) {
        SCOPED_TRACE(e.name);
        // Searched by name and position, as a name alone is not unique: the two junctions differ
        // only in x. The floats can be compared exactly because whole and half numbers have an
        // exact binary form. The rotation is left out of the search so that a piece that is merely
        // turned wrongly gets a message of its own.
        const auto found = std::find_if(placed.begin(), placed.end(), [&e](const Placed& p) {
            return p.name == e.name && p.x == e.x && p.y == e.y && p.z == e.z;
        });
        ASSERT_NE(found, placed.end());
        EXPECT_EQ(found->rotation, e.rotation);
        EXPECT_EQ(sFolder->Read("a/" + e.name + ".bdae").substr(0, 2), "PK");
    }

    // The upgrade records are named after the template with a two-digit level behind it, so
    // "BDG_US_DINER_00" is the building as it is first bought.
    std::map<std::string, Json::Value> upgrades;
    for (const Json::Value& record : DumpedRecords(Path("element_upgrades.data"))) {
        upgrades[record["name"].asString()] = record;
    }
    for (const char* level : {"BDG_US_DINER_00", "BDG_US_DINER_01", "BDG_US_DINER_02"}) {
        SCOPED_TRACE(level);
        ASSERT_TRUE(upgrades.count(level));
        EXPECT_EQ(upgrades[level]["period_minutes"].asInt(), 1);
        EXPECT_GT(upgrades[level]["period_amount"].asInt(), 0);
    }
    EXPECT_EQ(upgrades["BDG_US_DINER_00"]["level_required"].asInt(), 1) << "a new player may have it";
    EXPECT_GT(upgrades["BDG_US_DINER_01"]["build_minutes"].asInt(), 0) << "an upgrade takes time";
    // Levels 00, 01 and 02 are there and 03 must not be, which is what makes the building
    // upgradable exactly twice.
    EXPECT_FALSE(upgrades.count("BDG_US_DINER_03"));
    for (const char* piece : {"SRD_US_ST_LOOP_00", "SLOT_US_SRD_STRAIGHT_00"}) {
        EXPECT_TRUE(upgrades.count(piece)) << piece;
    }
    // The road lesson's piece with its own animation beside it, and its plot.
    for (const char* model : {"SRD_US_ST_LOOP.bdae", "SRD_US_ST_LOOP_anim.bdae", "SLOT_US_SRD_STRAIGHT.bdae"}) {
        EXPECT_EQ(sFolder->Read(std::string("a/") + model).substr(0, 2), "PK") << model;
    }
}

// The town's effect file, which every placeable town model names, with its
// shaders from the tool's inputs.
TEST_F(MinimalCommandTest, HoldsTheTownsEffectAndItsShaders)
{
    EXPECT_EQ(sFolder->Read("a/Buildings.bdae").substr(0, 2), "PK");
    // There is no program here that makes this effect anew, so the file of the second run serves
    // as the comparison. The shaders below are compared with their sources.
    EXPECT_EQ(sFolder->Read("a/Buildings.bdae"), sFolder->Read("b/Buildings.bdae"));
    for (const char* shader : {"Buildings.vsh", "Buildings.fsh"}) {
        SCOPED_TRACE(shader);
        const zktest::CommandOutcome same = zktest::RunCommand(
            "cmp " + Quoted(Path(shader)) + " " + Quoted(std::string(MKDATA_INPUTS) + "/shaders/" + shader));
        EXPECT_EQ(same.exitCode, 0) << same.output;
    }
}

// The string table of each language the sample data has texts for holds
// every key the game names, its patterns filled in from the sample lists;
// Italian has no table, so the game falls back to the previous language.
TEST_F(MinimalCommandTest, HoldsTheStringTablesWithEveryKeyTheGameNames)
{
    // The set collects all keys first and is then held against each language. The fixed ones are
    // listed here; those that depend on a number or on the sample lists are added below, so a new
    // vehicle or quest brings its own keys along.
    std::set<std::string> keys = {"DIALOG.IntroFPP_01.text",
                                  "DIALOG.IntroFPP_02.text",
                                  "DIALOG.IntroFPP_03.text",
                                  "DIALOG.IntroFPP_04.text",
                                  "DIALOG.IntroFPP_05.text",
                                  "MAINMENU.Credits.text",
                                  "MENU_HUD.EDT_Decoration.text",
                                  "MENU_HUD.EDT_Decoration_Shadow.text",
                                  "MENU_HUD.EDT_EveryTrick.text",
                                  "MENU_HUD.EDT_InOnly.text",
                                  "MENU_HUD.EDT_Level.text",
                                  "MENU_HUD.EDT_Mins.text",
                                  "MENU_HUD.EDT_SpecialRoad.text",
                                  "MENU_HUD.EDT_SpecialRoad_Shadow.text",
                                  "MENU_HUD.EDT_UnlockAt.text",
                                  "MENU_HUD.EDT_UpgradeTo.text",
                                  "MENU_HUD.EDT_UpgradeTo_Shadow.text",
                                  "MENU_HUD.EDT_Upgrading.text",
                                  "MENU_HUD.EDT_Upgrading_Shadow.text",
                                  "MENU_HUD.EDT_XPVal.text",
                                  "MENU_HUD.EDT_YouGet.text",
                                  "MENU_HUD.GP_Challenge.text",
                                  "MENU_HUD.GP_ChooseCar.text",
                                  "MENU_HUD.GP_Garage.text",
                                  "MENU_HUD.GP_Need.text",
                                  "MENU_HUD.Garage_Upgrades_engine.text",
                                  "MENU_HUD.Garage_Upgrades_nitro.text",
                                  "MENU_HUD.Garage_Upgrades_shifts.text",
                                  "MENU_HUD.Garage_Upgrades_tire.text",
                                  "MENU_HUD.OPT_Title.text",
                                  "MENU_HUD.Tycoon_Modes_btn_garage.text",
                                  "MENU_HUD.Tycoon_Modes_btn_grand_prix.text",
                                  "MENU_HUD.Tycoon_Modes_btn_settings.text",
                                  "MENU_HUD.Tycoon_Modes_btn_social.text",
                                  "MESSAGE.COMBO.text",
                                  "MESSAGE.EXPAND_Busy.text",
                                  "MESSAGE.FPP_POPUP_FAST.text",
                                  "MESSAGE.FPP_POPUP_TOO.text",
                                  "MESSAGE.GREAT.text",
                                  "MESSAGE.Hint_Freerace.text",
                                  "MESSAGE.IAP_Notenough_Cash.text",
                                  "MESSAGE.IAP_Notenough_Coins.text",
                                  "MESSAGE.RS_Bronze01.text",
                                  "MESSAGE.RS_Gold01.text",
                                  "MESSAGE.RS_Silver01.text",
                                  "MESSAGE.SHOP_Building_DESC.text",
                                  "MESSAGE.SHOP_Decoration_DESC.text",
                                  "MESSAGE.SHOP_SpecialRoad_DESC.text",
                                  "MESSAGE.SHOP_Unlock_Level.text",
                                  "MESSAGE.UNLOCK_BodyArt.text",
                                  "MESSAGE.UNLOCK_Court.text",
                                  "MESSAGE.UNLOCK_Curios.text",
                                  "MESSAGE.UNLOCK_Garage.text",
                                  "MESSAGE.UNLOCK_PistonCafe.text",
                                  "TUTORIAL.FPP_Social_01.text",
                                  "TUTORIAL.Intro_01.text",
                                  "TUTORIAL.Intro_02.text",
                                  "TUTORIAL.Intro_04.text",
                                  "TUTORIAL.Intro_06.text",
                                  "TUTORIAL.TutoFPP_07.text",
                                  "TUTORIAL.TutoFPP_12.text",
                                  "TUTORIAL.TutoFPP_15.text",
                                  "TUTORIAL.TutoFPP_20.text"};
    // Adds "TUTORIAL.Intro_08.text" to "TUTORIAL.Intro_27.text" with a leading zero below 10. The
    // numbers before 8 have gaps and therefore stand in the list above.
    for (int i = 8; i <= 27; ++i) {
        keys.insert("TUTORIAL.Intro_" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".text");
    }
    // The numbered menu entries over the numbers the menus use.
    const struct {
        // The number is appended without padding and starts at 1: the prefix "MENU_HUD.OPT_Select"
        // with 4 as the last one gives OPT_Select1 to OPT_Select4.
        const char* prefix;
        int last;
    } numbered[] = {{"MENU_HUD.BasicHelp_Title_", 5}, {"MENU_HUD.BasicHelp_Desc_", 5}, {"MENU_HUD.Connect_Select", 3},
                    {"MENU_HUD.HELP_Select", 3},      {"MENU_HUD.Notify_Select", 3},   {"MENU_HUD.OPT_Select", 4},
                    {"MENU_HUD.SET_Select", 4}};
    for (const auto& n : numbered) {
        for (int i = 1; i <= n.last; ++i) {
            keys.insert(n.prefix + std::to_string(i) + ".text");
        }
    }
    // The names of the element templates (the track's included), vehicles,
    // races and the sample cup.
    for (const char* list : {"element_templates.data", "zephList.data", "racingList.data"}) {
        for (const Json::Value& record : DumpedRecords(Path(list))) {
            keys.insert("ELEMENTS." + record["name"].asString() + ".text");
        }
    }
    // Two keys that must have come from the lists. If the lists were empty, the loop above would
    // add nothing and the test would ask for too little without saying so.
    EXPECT_TRUE(keys.count("ELEMENTS.TRK_STUNT.text"));
    EXPECT_TRUE(keys.count("ELEMENTS.US_RACE01.text"));
    // The grand prix's cups: every five races make one.
    const size_t cups = DumpedRecords(Path("racingList.data")).size() / 5;
    EXPECT_GE(cups, 2u);
    for (size_t cup = 1; cup <= cups; ++cup) {
        // The cups are numbered from 1 with two digits, so 15 races lead to US_CUP01, US_CUP02 and
        // US_CUP03.
        keys.insert("ELEMENTS.US_CUP" + std::string(cup < 10 ? "0" : "") + std::to_string(cup) + ".text");
    }
    // The quests with each of their tasks.
    for (const Json::Value& quest : DumpedRecords(Path("questsList.data"))) {
        const std::string name = quest["name"].asString();
        for (const char* part : {"Title_", "Intro_", "Hint_", "End_"}) {
            keys.insert("QUEST." + std::string(part) + name + ".text");
        }
        // The tasks are numbered from 1 and end at the first empty name. A field that does not
        // exist reads as an empty text as well, so the loop also ends for a quest that uses all
        // its task fields.
        for (int task = 1; !quest["task_" + std::to_string(task)].asString().empty(); ++task) {
            keys.insert("QUEST.Task_" + name + "_Task" + std::to_string(task) + ".text");
        }
    }
    // The second task of this quest shows that the loop above went beyond the first one.
    EXPECT_TRUE(keys.count("QUEST.Task_quest_first_race_Task2.text"));
    // Korvale's words on the town's activities.
    for (const char* activity : {"Race", "Garage", "Cafe"}) {
        keys.insert(std::string("DIALOG.KORVALE_") + activity + "_01.text");
    }

    // Keeps the keys of each language in the order of the file. The map of texts below sorts them,
    // so it could not be used to compare the order.
    std::map<std::string, std::vector<std::string>> keysOf;
    for (const char* language : {"EN", "FR", "DE", "RU"}) {
        SCOPED_TRACE(language);
        const StringTableReadBack table = ReadStringTable(Path(std::string("ZEPH_TEXT_") + language));
        ASSERT_TRUE(table.ok) << table.error;
        std::map<std::string, std::string> texts;
        // Each entry is used twice, for the order and for the lookup. A text may not be empty in
        // any language, including entries whose keys are not in the set.
        for (const auto& [key, text] : table.entries) {
            keysOf[language].push_back(key);
            texts[key] = text;
            EXPECT_FALSE(text.empty()) << key;
        }
        for (const std::string& key : keys) {
            // Checks one direction only: a table may hold more keys than the test knows, but none
            // of these may be missing.
            EXPECT_TRUE(texts.count(key)) << key;
        }
        // The dialogue scripts: speaker blocks "{^CODE: text}", the code
        // naming the left and right speakers (1 to 3) and, from 10000 up,
        // that the left one talks.
        const std::regex block("\\{\\^([0-9]+): [^{}]+\\}");
        for (const std::string& key : keys) {
            if (key.rfind("DIALOG.", 0) != 0) {
                continue;
            }
            SCOPED_TRACE(key);
            // A key that is missing gives an empty text here, which fails the pattern below as
            // well and so is reported without stopping the test.
            const std::string& script = texts[key];
            // The match has to cover the whole text, so nothing may stand before, between or after
            // the blocks. The search below would skip over such text, which is why this check is
            // needed beside it.
            EXPECT_TRUE(std::regex_match(script, std::regex("(\\{\\^[0-9]+: [^{}]+\\})+"))) << script;
            for (auto it = std::sregex_iterator(script.begin(), script.end(), block); it != std::sregex_iterator();
                 ++it) {
                const int code = std::stoi((*it)[1].str());
                // For the code 10203 the remainder after 10000 is 203: divided by 100 it gives 2,
                // the left speaker, and its last two digits give 3, the right one. Being 10000 or
                // more, it says that the left one talks. A code of 20000 would have no meaning in
                // this scheme.
                EXPECT_LT(code, 20000);
                EXPECT_GE((code % 10000) / 100, 1);
                EXPECT_LE((code % 10000) / 100, 3);
                EXPECT_GE(code % 100, 1);
                EXPECT_LE(code % 100, 3);
            }
        }
        // Turned into a string because the language is a character pointer, and comparing it with
        // the literal directly would compare addresses.
        if (std::string(language) == "FR") {
            // Capitals with accents, for the game's French capitals rule.
            std::string all;
            for (const auto& [key, text] : texts) {
                all += text;
            }
            // The capitals are searched for in all French texts joined together, so it does not
            // matter which entry supplies them. Each is more than one byte long in UTF-8, hence a
            // search for text and not for single characters.
            for (const char* capital : {"À", "É", "Ç", "Ê"}) {
                EXPECT_NE(all.find(capital), std::string::npos) << capital;
            }
        }
    }
    // Russian in Cyrillic.
    EXPECT_NE(sFolder->Read("a/ZEPH_TEXT_RU").find("Золотая медаль"), std::string::npos);
    // Every language lists the same keys in the same order.
    EXPECT_EQ(keysOf["FR"], keysOf["EN"]);
    EXPECT_EQ(keysOf["DE"], keysOf["EN"]);
    EXPECT_EQ(keysOf["RU"], keysOf["EN"]);
    EXPECT_FALSE(sFolder->Has("a/ZEPH_TEXT_IT"));
}

// Enough vehicles that the vehicle collection runs past its fourteen priced
// rows, each with its 8 x 8 portrait, as every character the traffic and
// the challengers drive has (the grand prix's challenger PELLO, whom no
// list names, too); the town's elements each with a picture, in hues of
// their own.
TEST_F(MinimalCommandTest, HoldsAFaceForEveryVehicleAndAPictureForEveryElement)
{
    const Json::Value vehicles = DumpedRecords(Path("zephList.data"));
    EXPECT_GE(vehicles.size(), 15u);
    // The order of this list matters: all portraits come first and the pictures of the elements
    // after them, and the position decides which size is expected.
    std::vector<std::string> pictures;
    for (const Json::Value& vehicle : vehicles) {
        pictures.push_back(vehicle["name"].asString() + "_VS.png");
    }
    // The grand prix's races show the vehicle each requires.
    for (const Json::Value& race : DumpedRecords(Path("racingList.data"))) {
        pictures.push_back(race["vehicle"].asString() + "_VS.png");
    }
    for (const char* character : {"KORVALE", "HASK", "BRUNDT", "VITTORAN", "PELLO"}) {
        pictures.push_back(std::string(character) + "_VS.png");
    }
    // The number of portraits so far marks the boundary between the two kinds. Another portrait
    // must be added above this line.
    const size_t portraits = pictures.size();
    for (const char* element : {"house_small", "BDG_US_MOTEL", "DECO_US_FOUNTAIN", "RD_SPLIT_4WAY_TURN_DIRT"}) {
        pictures.push_back(std::string(element) + ".png");
    }
    std::set<std::string> contents;
    for (const std::string& picture : pictures) {
        SCOPED_TRACE(picture);
        boost::intrusive_ptr<tessel::video::IImageLoader> loader(tessel::video::createPNGImageLoader());
        boost::intrusive_ptr<tessel::io::IReadFile> file = tessel::io::createReadFile(Path(picture).c_str());
        ASSERT_TRUE(file);
        ASSERT_TRUE(loader->isALoadableFileFormat(file.get()));
        file->seek(0);
        const boost::intrusive_ptr<tessel::video::CImage> image = loader->loadImage(file.get());
        ASSERT_TRUE(image);
        // The loop variable refers to the element inside the vector, so the distance to its start
        // is the index. This holds because the vector does not change during the loop. Portraits
        // are 8 pixels wide, the pictures of the elements 64.
        const uint32_t side = static_cast<size_t>(&picture - pictures.data()) < portraits ? 8u : 64u;
        EXPECT_EQ(image->getDimension().Width, side);
        EXPECT_EQ(image->getDimension().Height, side);
        contents.insert(sFolder->Read("a/" + picture));
    }
    // Not one picture for all: the hues differ.
    EXPECT_GT(contents.size(), pictures.size() / 2);
}

// The shop's pictures: an 8 x 8 one in lower case for each building,
// decoration and special road it may offer; none for empty slots and props,
// and an element already named in lower case keeps its larger picture.
TEST_F(MinimalCommandTest, HoldsASmallShopPictureForEveryElementTheShopOffers)
{
    struct Row {
        const char* file;
        uint32_t size;  // 0: no such file
    };
    const Row rows[] = {
        {"bdg_us_motel.png", 8}, {"bdg_us_s_stadium.png", 8}, {"deco_us_fountain.png", 8}, {"srd_us_st_loop.png", 8},
        {"house_small.png", 64}, {"slot_us_bdg_2x2.png", 0},  {"prop_us_bench.png", 0},
    };
    std::set<std::string> contents;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        boost::intrusive_ptr<tessel::io::IReadFile> file = tessel::io::createReadFile(Path(row.file).c_str());
        // A file that does not exist opens as a null pointer, which is what these rows expect;
        // there is nothing to load after that.
        if (row.size == 0) {
            EXPECT_FALSE(file);
            continue;
        }
        ASSERT_TRUE(file);
        boost::intrusive_ptr<tessel::video::IImageLoader> loader(tessel::video::createPNGImageLoader());
        ASSERT_TRUE(loader->isALoadableFileFormat(file.get()));
        file->seek(0);
        const boost::intrusive_ptr<tessel::video::CImage> image = loader->loadImage(file.get());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getDimension().Width, row.size);
        EXPECT_EQ(image->getDimension().Height, row.size);
        // Only the four small pictures are gathered. The larger house picture would add a fifth
        // content and hide that two of the small ones are alike.
        if (row.size == 8) {
            contents.insert(sFolder->Read(std::string("a/") + row.file));
        }
    }
    EXPECT_EQ(contents.size(), 4u) << "each element in a hue of its own";
}

// The garage's catalogue: twenty priced vehicles, in coins or in cash, and
// for each of them an upgrade of every category from level 1 to 9. Among
// them are both currencies and upgrades of 0, 1 and 60 minutes; one record
// starts at level 10, past the last level a player can buy. The starting
// vehicle has a coin upgrade without waiting that a new player's 4,000
// coins pay for, and its first engine and nitro upgrades keep the
// increments the race's tests expect.
TEST_F(MinimalCommandTest, HoldsPricedVehiclesWithUpgradesOfEveryCategory)
{
    const Json::Value vehicles = DumpedRecords(Path("zephList.data"));
    // An exact count, unlike the lower limit in the test of the portraits. Adding a vehicle means
    // changing this number and giving it all its upgrades.
    EXPECT_EQ(vehicles.size(), 20u);
    std::set<int> vehicleCurrencies;
    for (const Json::Value& vehicle : vehicles) {
        SCOPED_TRACE(vehicle["name"].asString());
        EXPECT_GT(vehicle["price"].asInt(), 0);
        vehicleCurrencies.insert(vehicle["price_currency"].asInt());
    }
    // Comparing the sets asks for two things at once: both currencies are used, and no other value
    // occurs.
    EXPECT_EQ(vehicleCurrencies, (std::set<int>{0, 1}));

    std::map<std::string, Json::Value> upgrades;
    for (const Json::Value& upgrade : DumpedRecords(Path("car_upgrades.data"))) {
        // The insertion reports false when the name is already there, so a record listed twice is
        // noticed here and does not quietly replace the first.
        EXPECT_TRUE(upgrades.emplace(upgrade["name"].asString(), upgrade).second) << upgrade["name"].asString();
    }
    std::set<int> currencies;
    std::set<int> durations;
    for (const Json::Value& vehicle : vehicles) {
        for (const char* word : {"ENGINE", "GEARSHIFT", "WHEELS", "NITRO"}) {
            for (int level = 1; level <= 9; ++level) {
                char key[96];
                // The keys have the form "KORVALE_ENGINE_01". Four categories with nine levels
                // make 36 for a vehicle and 720 for the twenty.
                std::snprintf(key, sizeof key, "%s_%s_%02d", vehicle["name"].asCString(), word, level);
                SCOPED_TRACE(key);
                const auto found = upgrades.find(key);
                ASSERT_NE(found, upgrades.end());
                EXPECT_GT(found->second["cost"].asInt(), 0);
                currencies.insert(found->second["currency"].asInt());
                durations.insert(found->second["duration_minutes"].asInt());
            }
        }
    }
    EXPECT_EQ(currencies, (std::set<int>{0, 1}));
    // Unlike the currencies, the waiting times may also have other values; these three must be
    // among them.
    for (int minutes : {0, 1, 60}) {
        EXPECT_TRUE(durations.count(minutes)) << minutes;
    }
    int pastTheLast = 0;
    for (const auto& [name, upgrade] : upgrades) {
        // Counts the names that end in "_10". The length is tested first because the sizes are
        // unsigned, and subtracting 3 from a shorter one would wrap round to a huge number.
        pastTheLast += name.size() > 3 && name.compare(name.size() - 3, 3, "_10") == 0 ? 1 : 0;
    }
    EXPECT_EQ(pastTheLast, 1);

    bool affordable = false;
    for (const char* word : {"ENGINE", "GEARSHIFT", "WHEELS", "NITRO"}) {
        const Json::Value& first = upgrades[std::string("KORVALE_") + word + "_01"];
        // One category is enough. All three conditions have to hold for the same upgrade: no
        // waiting, payment in coins, which is currency 0, and a price within reach.
        affordable = affordable || (first["duration_minutes"].asInt() == 0 && first["currency"].asInt() == 0 &&
                                    first["cost"].asInt() <= 4000);
    }
    EXPECT_TRUE(affordable);
    const Json::Value& engine = upgrades["KORVALE_ENGINE_01"];
    // The increments are compared exactly, which works because 0.5, 1 and 2 have an exact binary
    // form. A value such as 0.1 would still match here only if it were written as a float literal
    // too.
    EXPECT_EQ(engine["increment_3"].asFloat(), 0.5f);
    EXPECT_EQ(engine["increment_1"].asFloat(), 1.0f);
    EXPECT_EQ(engine["increment_2_4"].asFloat(), 2.0f);
    const Json::Value& nitro = upgrades["KORVALE_NITRO_01"];
    EXPECT_EQ(nitro["increment_3"].asFloat(), 1.0f);
    EXPECT_EQ(nitro["increment_1"].asFloat(), 0.5f);
    EXPECT_EQ(nitro["increment_2_4"].asFloat(), 0.5f);
}

// Looks into the archive with command line tools: first the list of its members, then the
// descriptor with the events, and at last the few bytes that the engine looks for at the end of
// the archive and at the start of the bank.
TEST_F(MinimalCommandTest, WritesTheSoundArchiveAndTheReverbBank)
{
    const std::string archive = Path("main.001.com.zerkanto.android.QDRT.ZkantTRBX.obb");
    const zktest::CommandOutcome listed = zktest::RunCommand("unzip -l " + Quoted(archive));
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    for (const char* member :
         {"sounds/ZEPH_SDD_Aulo.xml", "sounds/coin_collect.wav",     "sounds/music/bgm_map.wav",
          "sounds/tire_scrub.wav",    "sounds/Korvale.alvs",         "sounds/music/race_korvale.wav",
          "sounds/music/m_win.wav",   "sounds/music/m_fail.wav",     "sounds/countdown.wav",
          "sounds/countdown_go.wav",  "sounds/confetti.wav",         "sounds/collect_xp.wav",
          "sounds/clouds_in.wav",     "sounds/clouds_out.wav",       "sounds/expansion_complete.wav",
          "sounds/track_switch.wav",  "sounds/ui_select.wav",        "sounds/music/m_garage.wav",
          "sounds/amb_garage.wav",    "sounds/upgrade_complete.wav", "sounds/expansion.wav"}) {
        // Only the names are checked. What the sounds contain is not looked at.
        EXPECT_NE(listed.output.find(member), std::string::npos) << member;
    }
    // The garage's music, ambience, purchases and finished upgrades, and
    // the builder's expansion purchase, reveal and route switch are events
    // of the descriptor.
    const zktest::CommandOutcome descriptor =
        zktest::RunCommand("unzip -p " + Quoted(archive) + " sounds/ZEPH_SDD_Aulo.xml");
    // The option -p writes the member to the output without unpacking it to disk, so the
    // descriptor can be searched as text and no file is added to the shared folder.
    ASSERT_EQ(descriptor.exitCode, 0) << descriptor.output;
    // The quotes are part of each label. Without them "ev_sfx_expansion" would also be found
    // inside "ev_sfx_expansion_complete", and a missing event would go unnoticed.
    for (const char* label : {"\"ev_m_garage\"", "\"ev_sfx_amb_garage\"", "\"ev_sfx_buy_cash\"", "\"ev_sfx_buy_coin\"",
                              "\"ev_sfx_upgrade_complete\"", "\"ev_sfx_expansion\"", "\"ev_sfx_expansion_complete\"",
                              "\"ev_sfx_track_switch\""}) {
        EXPECT_NE(descriptor.output.find(label), std::string::npos) << label;
    }
    // Takes the last 8 bytes and keeps the first 4 of them, so the mark must stand right before
    // the final 4 bytes of the file. Anything appended to the archive afterwards would move it and
    // fail here.
    const zktest::CommandOutcome trailer = zktest::RunCommand("tail -c 8 " + Quoted(archive) + " | head -c 4");
    EXPECT_EQ(trailer.output, "ZET_");
    const zktest::CommandOutcome bank = zktest::RunCommand("head -c 4 " + Quoted(Path("aulo_pack.fxb")));
    EXPECT_EQ(bank.output, "CcnK");
}

}  // namespace
