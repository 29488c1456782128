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

#include "MovieDescription.h"
#include "ProgramCapture.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

#if defined(ZK_GAME_PROGRAM) && defined(MKDATA_PROGRAM) && defined(UI_MOVIES_PROGRAM) && \
    defined(UI_MOVIES_DESCRIPTION) && defined(UI_MACRO_PROGRAM)

namespace townshopprogramtest {

using gameprogramtest::Capture;

// The design size: the window's pixels are the macro's and the layout
// boxes' design space.
constexpr uint32_t kWindowWidth = 1136;
constexpr uint32_t kWindowHeight = 640;
constexpr int kFrameMs = 33;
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

struct Colour {
    int r = 0;
    int g = 0;
    int b = 0;
};

struct Box {
    uint32_t left = 0, top = 0, right = 0, bottom = 0;

    int Area() const { return static_cast<int>((right - left) * (bottom - top)); }
};

// The model kit's flat colour of the slot ("SLOT_US_BDG_2X2" in
// tools/modelkit/models/town.json: 0.7, 0.62, 0.45) and of the town's
// ground.
constexpr Colour kSlot{179, 158, 115};
constexpr Colour kGround{77, 191, 77};

bool Near(const uint8_t* p, const Colour& colour, int tolerance)
{
    return std::abs(p[0] - colour.r) <= tolerance && std::abs(p[1] - colour.g) <= tolerance &&
           std::abs(p[2] - colour.b) <= tolerance;
}

int Matching(const Capture& capture, const Box& box, const Colour& colour)
{
    int matching = 0;
    for (uint32_t y = box.top; y < box.bottom; ++y) {
        for (uint32_t x = box.left; x < box.right; ++x) {
            matching += Near(capture.At(x, y), colour, kTolerance) ? 1 : 0;
        }
    }
    return matching;
}

// The fill of the clip's own first shape at `path` (instance names from the
// root) in the description of `movie`: its colour and its alpha (0 to 255).
bool ClipFill(const Json::Value& description, const char* movie, const std::vector<std::string>& path, Colour& colour,
              int& alpha)
{
    const Json::Value& tags = description["movies"][movie]["tags"];
    auto definition = [&](int id) -> const Json::Value* {
        for (const Json::Value& tag : tags) {
            if (tag.isMember("id") && tag["type"].asString() != "place" && tag["id"].asInt() == id) {
                return &tag;
            }
        }
        return nullptr;
    };
    const Json::Value* level = &tags;
    const Json::Value* clip = nullptr;
    for (const std::string& name : path) {
        clip = nullptr;
        for (const Json::Value& tag : *level) {
            if (tag["type"].asString() == "place" && tag["name"].asString() == name) {
                clip = definition(tag["id"].asInt());
            }
        }
        if (clip == nullptr) {
            return false;
        }
        level = &(*clip)["tags"];
    }
    // The clip's own first shape, past its labels and named children.
    if (clip != nullptr && clip->get("type", "").asString() == "sprite") {
        const Json::Value* first = nullptr;
        for (const Json::Value& tag : (*clip)["tags"]) {
            if (first == nullptr && tag["type"].asString() == "place" && tag.isMember("id") && !tag.isMember("name")) {
                first = &tag;
            }
        }
        clip = first != nullptr ? definition((*first)["id"].asInt()) : nullptr;
    }
    if (clip == nullptr || clip->get("type", "").asString() != "shape") {
        return false;
    }
    const Json::Value& rgba = (*clip)["fills"][0]["color"];
    colour = Colour{rgba[0].asInt(), rgba[1].asInt(), rgba[2].asInt()};
    alpha = rgba.size() > 3 ? rgba[3].asInt() : 255;
    return true;
}

// `under` seen through `over` drawn with `alpha`.
Colour Blend(const Colour& under, const Colour& over, int alpha)
{
    auto channel = [alpha](int a, int b) { return (a * (255 - alpha) + b * alpha + 127) / 255; };
    return Colour{channel(under.r, over.r), channel(under.g, over.g), channel(under.b, over.b)};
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

class TownShopProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.Path().empty());
        zktest::CommandOutcome outcome =
            zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' minimal '" + (folder / "data") + "' 2>&1");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
        folder.MakeDir("index");
        outcome = zktest::RunCommand(std::string("'") + UI_MOVIES_PROGRAM + "' '" + UI_MOVIES_DESCRIPTION + "' '" +
                                     (folder / "index") + "' 2>&1");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
        ASSERT_TRUE(moviedescription::ReadJson(UI_MOVIES_DESCRIPTION, description));
    }

    bool WriteMacro(const std::string& script) const
    {
        folder.Write("script.txt", script);
        const zktest::CommandOutcome macro =
            zktest::RunCommand(std::string("'") + UI_MACRO_PROGRAM + "' '" + (folder / "index") + "' " + Size() + " '" +
                               (folder / "script.txt") + "' '" + (folder / "data/shop_macro.txt") + "' 2>&1");
        EXPECT_EQ(macro.exitCode, 0) << macro.output;
        return macro.exitCode == 0;
    }

    bool Dump(const std::string& path, const std::string& name, Json::Value& value) const
    {
        const zktest::CommandOutcome dumped =
            zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' dump '" + path + "' > '" + (folder / name) + "'");
        return dumped.exitCode == 0 && moviedescription::ReadJson(folder / name, value);
    }

    bool ReadCapture(const std::string& name, Capture& capture) const
    {
        return capture.Read(folder.Read(name + ".ppm")) && capture.width == kWindowWidth &&
               capture.height == kWindowHeight;
    }

    static std::string Size() { return std::to_string(kWindowWidth) + "x" + std::to_string(kWindowHeight); }

    zktest::TempFolder folder{"town_shop"};
    Json::Value description;
};

TEST_F(TownShopProgramTest, AnEmptySlotsShopPreviewsTheFirstBuildingAndBuysIt)
{
    const std::string slot = std::to_string(kSlotX) + " " + std::to_string(kSlotY);
    std::string script = "# the empty slot, the list's first row, the buy button\n";
    script += "wait " + std::to_string(kTown) + "\n";
    script += "drag " + slot + " " + slot + " 1\n";
    script += "wait " + std::to_string(kShop - kTown - 2) + "\n";
    script += "tap tycoon_shop.swf shop_dash.anim.list.item_0\n";
    script += "wait " + std::to_string(kPreview - kShop - 2) + "\n";
    script += "tap tycoon_shop.swf shop_dash.anim.info.btn_buy\n";
    script += "wait " + std::to_string(kFrames - kPreview - 2) + "\n";
    ASSERT_TRUE(WriteMacro(script));
    const std::string command =
        "cd '" + (folder / "data") + "' && env -u DEVICE SDL_AUDIODRIVER=dummy ZK_RESOLUTION=" + Size() +
        " XDG_DATA_HOME='" + (folder / "home") + "' '" + ZK_GAME_PROGRAM + "' -frame-ms " + std::to_string(kFrameMs) +
        " -frames " + std::to_string(kFrames) + " -startDataMacro shop_macro.txt -capture-at " + std::to_string(kTown) +
        " '" + (folder / "town.ppm") + "' -capture-at " + std::to_string(kShop) + " '" + (folder / "shop.ppm") +
        "' -capture-at " + std::to_string(kPreview) + " '" + (folder / "preview.ppm") + "'";
    const zktest::CommandOutcome outcome = zktest::RunCommand(command + " 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    Capture town;
    Capture shop;
    Capture preview;
    ASSERT_TRUE(ReadCapture("town", town));
    ASSERT_TRUE(ReadCapture("shop", shop));
    ASSERT_TRUE(ReadCapture("preview", preview));

    // The list's row and the info panel took the element's picture.
    EXPECT_NE(outcome.output.find("FlashManager::ReplaceTexture tycoon_shop.swf ShopDummy02 1"), std::string::npos);
    EXPECT_NE(outcome.output.find("FlashManager::ReplaceTexture tycoon_shop.swf ShopInfoDummy 1"), std::string::npos)
        << "the row's tap showed no element";

    // The slot is where the tap goes.
    ASSERT_TRUE(Near(town.At(kSlotX, kSlotY), kSlot, kTolerance))
        << "the slot is not under the tap: the town's first look moved";

    // The shop's panel is drawn over the town, on both captures.
    Colour panel;
    int panelAlpha = 0;
    ASSERT_TRUE(ClipFill(description, "tycoon_shop.swf", {"shop_dash", "anim"}, panel, panelAlpha));
    const Box whole{0, 0, kWindowWidth, kWindowHeight};
    EXPECT_LT(Matching(town, whole, panel), whole.Area() / 100) << "the panel before the tap";
    EXPECT_GT(Matching(shop, whole, panel), whole.Area() / 20) << "no shop panel";
    EXPECT_GT(Matching(preview, whole, panel), whole.Area() / 20) << "no shop panel with the preview";

    // The town, bright before the shop, shows round the panel dimmed by the
    // shop's dimmer: its green ground only through the dimmer's colour.
    Colour dimmer;
    int dimmerAlpha = 0;
    ASSERT_TRUE(ClipFill(description, "tycoon_shop.swf", {"shop_dash", "dimmer", "root1"}, dimmer, dimmerAlpha));
    ASSERT_GT(dimmerAlpha, 0);
    ASSERT_LT(dimmerAlpha, 255);
    const Colour dimmedGround = Blend(kGround, dimmer, dimmerAlpha);
    EXPECT_GT(Matching(town, whole, kGround), whole.Area() / 10);
    EXPECT_LT(Matching(town, whole, dimmedGround), whole.Area() / 100);
    for (const Capture* capture : {&shop, &preview}) {
        EXPECT_LT(Matching(*capture, whole, kGround), whole.Area() / 100) << "the town is not dimmed";
        EXPECT_GT(Matching(*capture, whole, dimmedGround), whole.Area() / 100) << "no dimmed town round the panel";
    }

    // The town's save file: the slot's place holds a building of the list.
    Json::Value templates;
    ASSERT_TRUE(Dump(folder / "data/element_templates.data", "templates.json", templates));
    const std::string map = folder.Read("home/zkgame/map_town.dat");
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
