// A purchase in the town as a player makes it: the game program on the
// sample data, with every frame's time fixed, boots a new player into the
// town and plays an input macro of taps. A tap on the empty building slot
// beside the street opens the shop over the town, a tap on the list's first
// row previews that building in the slot and dims the rest of the town, and
// the buy button takes it. The window is written with the shop up before
// and after the preview, and the town's save file is read after the
// purchase: the slot's place holds the building bought.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ProgramCapture.h"

#if defined(GAME_PROGRAM_TESTS)

namespace townshopprogramtest {

using namespace gameprogramtest;

// Half the design size: the checks read shares of the window, and the tap's
// point in design space is halved.
constexpr uint32_t kWindowWidth = 568;
constexpr uint32_t kWindowHeight = 320;
constexpr int kTolerance = 8;

// The town's one 2 x 2 building slot in the starting layout, at tile
// (2, 0, 0), and where a tap on it goes in design space on the town's first
// look (the camera's opening flight is over by kTown).
constexpr float kSlotTile[3] = {2.0f, 0.0f, 0.0f};
constexpr int kSlotX = 640;
constexpr int kSlotY = 330;

// The script's frames, counted as the macro counts them. The slot is tapped
// at kTown + 1 (up at + 2); the shop's "show" has ended by kShop. The first
// row is tapped right after kShop (down, then up a frame later) and the
// info panel's "info_show" has ended by kPreview; the buy button goes at
// kPreview + 1, and the shop has closed and the map been written by the
// last frame. The loading takes a frame per object of the town, 81 of them.
constexpr int kTown = 201;
constexpr int kShop = kTown + 2 + 30;
constexpr int kPreview = kShop + 2 + 30;
constexpr int kFrames = kPreview + 2 + 30;

// The model kit's flat colour of the slot ("SLOT_US_BDG_2X2" in
// tools/modelkit/models/town.json: 0.7, 0.62, 0.45) and of the town's
// ground.
constexpr Rgb kSlot{179, 158, 115};
constexpr Rgb kGround{77, 191, 77};

// The fill of the clip's own first shape at `path` (instance names from the
// root) in the description of `movie`: its colour and its alpha (0 to 255).
bool ClipFill(const Json::Value& description, const char* movie, const std::vector<std::string>& path, Rgb& colour,
              int& alpha)
{
    int rgb[3] = {};
    if (!moviedescription::ClipColour(description, movie, path, rgb, &alpha, true)) {
        return false;
    }
    colour = Rgb{rgb[0], rgb[1], rgb[2]};
    return true;
}

// `under` seen through `over` drawn with `alpha`.
Rgb Blend(const Rgb& under, const Rgb& over, int alpha)
{
    auto channel = [alpha](int a, int b) { return (a * (255 - alpha) + b * alpha + 127) / 255; };
    return Rgb{channel(under.r, over.r), channel(under.g, over.g), channel(under.b, over.b)};
}

// The names in `templates` of the object records in a map file whose
// position is `tile`: each record starts with its 64-byte name field, then
// its position as three little-endian floats. (Other bytes may look like a
// short name before those floats; only names of the list count.)
std::vector<std::string> NamesAt(const std::string& bytes, const float (&tile)[3], const Json::Value& templates)
{
    constexpr size_t kNameField = 64;
    char position[12];
    std::memcpy(position, tile, sizeof position);
    std::vector<std::string> names;
    for (size_t at = bytes.find(std::string(position, sizeof position), kNameField); at != std::string::npos;
         at = bytes.find(std::string(position, sizeof position), at + 1)) {
        const std::string field = bytes.substr(at - kNameField, kNameField);
        const size_t end = field.find('\0');
        // A name field ends in zeros; anything else is not a record's start.
        if (end == std::string::npos || end == 0 || field.find_first_not_of('\0', end) != std::string::npos) {
            continue;
        }
        for (const Json::Value& record : templates["records"]) {
            if (record["name"].asString() == field.substr(0, end)) {
                names.push_back(record["name"].asString());
            }
        }
    }
    return names;
}

TEST(TownShopProgramTest, AnEmptySlotsShopPreviewsTheFirstBuildingAndBuysIt)
{
    const GameProgram game(Tools(), "town_shop", kWindowWidth, kWindowHeight);
    ASSERT_TRUE(game.IsReady()) << game.LastError();
    Json::Value description;
    ASSERT_TRUE(moviedescription::ReadJson(UI_MOVIES_DESCRIPTION, description));
    const std::string slot = std::to_string(kSlotX) + " " + std::to_string(kSlotY);
    std::string script = "# the empty slot, the list's first row, the buy button\n";
    script += "wait " + std::to_string(kTown) + "\n";
    script += "drag " + slot + " " + slot + " 1\n";
    script += "wait " + std::to_string(kShop - kTown - 2) + "\n";
    script += "tap tycoon_shop.swf shop_dash.anim.list.item_0\n";
    script += "wait " + std::to_string(kPreview - kShop - 2) + "\n";
    script += "tap tycoon_shop.swf shop_dash.anim.info.btn_buy\n";
    script += "wait " + std::to_string(kFrames - kPreview - 2) + "\n";
    ASSERT_TRUE(game.WriteMacro("shop_macro.txt", script)) << game.LastError();
    const zktest::CommandOutcome outcome = game.Run(GameRun(kFrames)
                                                        .Macro("shop_macro.txt")
                                                        .CaptureAt(kTown, "town")
                                                        .CaptureAt(kShop, "shop")
                                                        .CaptureAt(kPreview, "preview"));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    Capture town;
    Capture shop;
    Capture preview;
    ASSERT_TRUE(game.ReadCapture("town", town)) << game.LastError();
    ASSERT_TRUE(game.ReadCapture("shop", shop)) << game.LastError();
    ASSERT_TRUE(game.ReadCapture("preview", preview)) << game.LastError();

    // The list's row and the info panel took the element's picture.
    EXPECT_NE(outcome.output.find("FlashManager::ReplaceTexture tycoon_shop.swf ShopDummy02 1"), std::string::npos);
    EXPECT_NE(outcome.output.find("FlashManager::ReplaceTexture tycoon_shop.swf ShopInfoDummy 1"), std::string::npos)
        << "the row's tap showed no element";

    // The slot is where the tap goes.
    ASSERT_TRUE(zktest::Near(town.At(kSlotX * kWindowWidth / 1136, kSlotY * kWindowHeight / 640), kSlot, kTolerance))
        << "the slot is not under the tap: the town's first look moved";

    // The shop's panel is drawn over the town, on both captures.
    Rgb panel;
    int panelAlpha = 0;
    ASSERT_TRUE(ClipFill(description, "tycoon_shop.swf", {"shop_dash", "anim"}, panel, panelAlpha));
    const Box whole{0, 0, kWindowWidth, kWindowHeight};
    EXPECT_LT(zktest::Matching(town, whole, panel, kTolerance), whole.Area() / 100) << "the panel before the tap";
    EXPECT_GT(zktest::Matching(shop, whole, panel, kTolerance), whole.Area() / 20) << "no shop panel";
    EXPECT_GT(zktest::Matching(preview, whole, panel, kTolerance), whole.Area() / 20)
        << "no shop panel with the preview";

    // The town, bright before the shop, shows round the panel dimmed by the
    // shop's dimmer: its green ground only through the dimmer's colour.
    Rgb dimmer;
    int dimmerAlpha = 0;
    ASSERT_TRUE(ClipFill(description, "tycoon_shop.swf", {"shop_dash", "dimmer", "root1"}, dimmer, dimmerAlpha));
    ASSERT_GT(dimmerAlpha, 0);
    ASSERT_LT(dimmerAlpha, 255);
    const Rgb dimmedGround = Blend(kGround, dimmer, dimmerAlpha);
    EXPECT_GT(zktest::Matching(town, whole, kGround, kTolerance), whole.Area() / 10);
    EXPECT_LT(zktest::Matching(town, whole, dimmedGround, kTolerance), whole.Area() / 100);
    for (const Capture* capture : {&shop, &preview}) {
        EXPECT_LT(zktest::Matching(*capture, whole, kGround, kTolerance), whole.Area() / 100)
            << "the town is not dimmed";
        EXPECT_GT(zktest::Matching(*capture, whole, dimmedGround, kTolerance), whole.Area() / 100)
            << "no dimmed town round the panel";
    }

    // The town's save file: the slot's place holds a building of the list.
    Json::Value templates;
    ASSERT_TRUE(Decode(game, "data/element_templates.data", "", templates)) << game.LastError();
    const std::string map = game.Folder().Read("home/zkgame/map_town.dat");
    ASSERT_FALSE(map.empty()) << "no town save";
    const std::vector<std::string> names = NamesAt(map, kSlotTile, templates);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].find("SLOT_"), std::string::npos) << names[0];
    int type = -1;
    for (const Json::Value& record : templates["records"]) {
        if (record["name"].asString() == names[0]) {
            type = record["type"].asInt();
        }
    }
    EXPECT_EQ(type, 2) << names[0] << " is not a building of the slot's kind";
}

}  // namespace townshopprogramtest

#endif
