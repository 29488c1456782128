// The settings and the developer overlay as a player and a developer reach
// them in the game program on the sample data, every frame's time fixed:
// the town's radial menu opens the settings over the town; the settings page
// leads to the language page, whose Russian flag rewrites the settings
// page's texts in Cyrillic (the sample data's DejaVu face has the glyphs);
// back on the options page its first button closes the settings and shows
// the developer overlay over the town, whose "Add 10^6 Coins" button adds a
// million coins that the HUD counts up to.
//
// The coins are read from the saved profile: a tap on the overlay's panel
// beside its buttons closes it, and the settings opened once more pause the
// town, which writes the profile then (the figure's glyphs would need reading back from
// pixels). The screen still has to show the HUD's figure changing.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "MovieDescription.h"
#include "ProgramCapture.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

#if defined(ZK_GAME_PROGRAM) && defined(MKDATA_PROGRAM) && defined(UI_MOVIES_PROGRAM) && \
    defined(UI_MOVIES_DESCRIPTION) && defined(UI_MACRO_PROGRAM)

namespace settingsprogramtest {

using gameprogramtest::Capture;

// The design size: the window's pixels are the macro's and the layout
// boxes' design space.
constexpr uint32_t kWindowWidth = 1136;
constexpr uint32_t kWindowHeight = 640;
constexpr int kFrameMs = 33;

struct Colour {
    int r = 0;
    int g = 0;
    int b = 0;
};

struct Box {
    uint32_t left = 0, top = 0, right = 0, bottom = 0;

    int Area() const { return static_cast<int>((right - left) * (bottom - top)); }
};

// The overlay lays itself out in a 1024 x 768 space stretched over the
// window; these are its rectangles in that space.
constexpr double kOverlayScaleX = kWindowWidth / 1024.0;
constexpr double kOverlayScaleY = kWindowHeight / 768.0;

Box OverlayBox(int left, int top, int right, int bottom)
{
    return {static_cast<uint32_t>(left * kOverlayScaleX), static_cast<uint32_t>(top * kOverlayScaleY),
            static_cast<uint32_t>(right * kOverlayScaleX), static_cast<uint32_t>(bottom * kOverlayScaleY)};
}

// The panel (100..950 across, 100..650 down) between the first and the
// second column of buttons (150..270 and 360..480 across): nothing but the
// panel is drawn there.
const Box kPanelGap = OverlayBox(290, 200, 340, 600);
// The top of "Add 10^6 Coins" (origin (360, 200), 120 x 100), above its
// label, which starts a line below 40 units down.
const Box kCoinsButtonTop = OverlayBox(365, 204, 475, 232);
// Where the taps go: the middle of "Add 10^6 Coins", and the panel's left
// margin, clear of every button.
const int kCoinsTapX = static_cast<int>(420 * kOverlayScaleX);
const int kCoinsTapY = static_cast<int>(250 * kOverlayScaleY);
const int kOutsideTapX = static_cast<int>(120 * kOverlayScaleX);
const int kOutsideTapY = static_cast<int>(400 * kOverlayScaleY);
// The overlay's colours and the alpha they are drawn with.
constexpr Colour kPanel{86, 158, 173};
constexpr Colour kButton{231, 229, 157};
constexpr int kOverlayAlpha = 175;

// The radial menu's settings button where the open menu puts it
// ("is_open" in tycoon.swf: full size, 130 x 20 stage pixels from the
// container's origin); the layout index knows it only folded up.
constexpr int kSettingsButtonX = 332;
constexpr int kSettingsButtonY = 595;

// The settings' clips lie where the layout index says once the popup's
// intro is over, but for its panel "mc_setting.anim": the index sees the
// panel's first frame, 40 stage pixels (4/3 each in the design space) below
// where the intro leaves it.
constexpr double kSettledRise = 40.0 * 640.0 / 480.0;

// The script's frames, counted as the macro counts them: each line's events
// start on the frame after the previous line's last; a drag of one move,
// which the game takes for a tap, lasts three frames. The town is on top and
// its camera's opening flight over by kTown (the loading takes a frame per
// object of the town, 81 of them); the menu opens (202), its settings
// button is pressed (224) once it has, and the settings have played their
// intro well before the options page's second button (257). The
// settings page, the language page, the Russian flag, back and the options
// page's first button, which shows the overlay, follow 17 frames apart
// (274, 291, 308, 325), each page moved in well before the next tap and the
// captures. The coin button is pressed at 342, beside the buttons at 355
// (the overlay closed by kClosed); the menu opens again at 363 and its settings button at 385, after which
// the settings come up over the town.
constexpr int kTown = 201;
constexpr int kEnglish = 271;
constexpr int kRussian = 305;
constexpr int kOverlay = 339;
constexpr int kClosed = 361;
constexpr int kFrames = 401;

std::string Drag(double x, double y)
{
    const std::string point = std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y));
    return "drag " + point + " " + point + " 1\n";
}

bool Near(const uint8_t* p, const Colour& colour, int tolerance)
{
    return std::abs(p[0] - colour.r) <= tolerance && std::abs(p[1] - colour.g) <= tolerance &&
           std::abs(p[2] - colour.b) <= tolerance;
}

// The pixels of the box that show the layers drawn in turn at the overlay's
// alpha over what `under` shows there.
int Blended(const Capture& capture, const Capture& under, const Box& box, std::initializer_list<Colour> layers)
{
    int matching = 0;
    for (uint32_t y = box.top; y < box.bottom; ++y) {
        for (uint32_t x = box.left; x < box.right; ++x) {
            const uint8_t* below = under.At(x, y);
            Colour expected{below[0], below[1], below[2]};
            for (const Colour& layer : layers) {
                auto blend = [](int top, int bottom) {
                    return (top * kOverlayAlpha + bottom * (255 - kOverlayAlpha)) / 255;
                };
                expected = {blend(layer.r, expected.r), blend(layer.g, expected.g), blend(layer.b, expected.b)};
            }
            matching += Near(capture.At(x, y), expected, 6) ? 1 : 0;
        }
    }
    return matching;
}

int Changed(const Capture& a, const Capture& b, const Box& box)
{
    int changed = 0;
    for (uint32_t y = box.top; y < box.bottom; ++y) {
        for (uint32_t x = box.left; x < box.right; ++x) {
            const uint8_t* p = a.At(x, y);
            const uint8_t* q = b.At(x, y);
            changed += (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 24) ? 1 : 0;
        }
    }
    return changed;
}

// Text pixels: the settings' texts are white over darker panels and
// buttons.
bool Bright(const uint8_t* p)
{
    return p[0] >= 200 && p[1] >= 200 && p[2] >= 200;
}

int BrightPixels(const Capture& capture, const Box& box)
{
    int bright = 0;
    for (uint32_t y = box.top; y < box.bottom; ++y) {
        for (uint32_t x = box.left; x < box.right; ++x) {
            bright += Bright(capture.At(x, y)) ? 1 : 0;
        }
    }
    return bright;
}

// The pixels of the box that are text in one capture and not in the other.
int TextChanged(const Capture& a, const Capture& b, const Box& box)
{
    int changed = 0;
    for (uint32_t y = box.top; y < box.bottom; ++y) {
        for (uint32_t x = box.left; x < box.right; ++x) {
            changed += Bright(a.At(x, y)) != Bright(b.At(x, y)) ? 1 : 0;
        }
    }
    return changed;
}

class SettingsProgramTest : public ::testing::Test {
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
        std::string script =
            "# the town's radial menu, its settings button\n"
            "wait 201\n"
            "tap tycoon.swf main_container.btn_main\n"
            "wait 20\n" +
            Drag(kSettingsButtonX, kSettingsButtonY) + "wait 30\n";
        const struct {
            const char* comment;
            const char* clip;
        } settingsTaps[] = {
            {"the settings page, in English", "mc_setting.anim.options.trans.btn_2"},
            {"the language page", "mc_setting.anim.settings.trans.btn_3"},
            {"its Russian flag", "mc_setting.anim.lang.trans.btn_Flag_09"},
            {"back to the options page", "mc_setting.anim.btn_back"},
            {"its first button: the overlay", "mc_setting.anim.options.trans.btn_1"},
        };
        for (const auto& tap : settingsTaps) {
            Box box;
            ASSERT_TRUE(SettledBox(tap.clip, box)) << tap.clip;
            script += std::string("# ") + tap.comment + "\n" +
                      Drag((box.left + box.right) / 2.0, (box.top + box.bottom) / 2.0) + "wait 14\n";
        }
        script += "# a million coins, the overlay closed, the settings again\n" + Drag(kCoinsTapX, kCoinsTapY) +
                  "wait 10\n" + Drag(kOutsideTapX, kOutsideTapY) +
                  "wait 5\n"
                  "tap tycoon.swf main_container.btn_main\n"
                  "wait 20\n" +
                  Drag(kSettingsButtonX, kSettingsButtonY) + "wait " + std::to_string(kFrames - 387) + "\n";
        folder.Write("script.txt", script);
        outcome =
            zktest::RunCommand(std::string("'") + UI_MACRO_PROGRAM + "' '" + (folder / "index") + "' " + Size() + " '" +
                               (folder / "script.txt") + "' '" + (folder / "data/settings_macro.txt") + "' 2>&1");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    }

    bool Dump(const std::string& path, const std::string& name, Json::Value& value) const
    {
        const zktest::CommandOutcome dumped =
            zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' dump '" + path + "' > '" + (folder / name) + "'");
        return dumped.exitCode == 0 && moviedescription::ReadJson(folder / name, value);
    }

    // A layout box of the index, in the window's pixels.
    bool LayoutBox(const char* movie, const std::string& clip, Box& box) const
    {
        Json::Value index;
        if (!moviedescription::ReadJson(folder / ("index/" + std::string(movie) + ".layout.json"), index)) {
            return false;
        }
        const Json::Value& found = index["clips"][clip];
        if (!found.isArray() || found.size() != 4) {
            return false;
        }
        box = {static_cast<uint32_t>(found[0].asDouble()), static_cast<uint32_t>(found[1].asDouble()),
               static_cast<uint32_t>(found[2].asDouble()), static_cast<uint32_t>(found[3].asDouble())};
        return box.right <= kWindowWidth && box.bottom <= kWindowHeight && box.Area() > 0;
    }

    // A clip of "settings.swf" where the settled popup shows it.
    bool SettledBox(const std::string& clip, Box& box) const
    {
        if (!LayoutBox("settings.swf", clip, box)) {
            return false;
        }
        box.top = static_cast<uint32_t>(box.top - kSettledRise);
        box.bottom = static_cast<uint32_t>(box.bottom - kSettledRise);
        return true;
    }

    bool ReadCapture(const std::string& name, Capture& capture) const
    {
        return capture.Read(folder.Read(name + ".ppm")) && capture.width == kWindowWidth &&
               capture.height == kWindowHeight;
    }

    static std::string Size() { return std::to_string(kWindowWidth) + "x" + std::to_string(kWindowHeight); }

    zktest::TempFolder folder{"settings_program"};
};

TEST_F(SettingsProgramTest, RussianRewritesTheSettingsAndTheOverlaysCoinButtonFillsTheHud)
{
    std::string command = "cd '" + (folder / "data") +
                          "' && env -u DEVICE SDL_AUDIODRIVER=dummy ZK_RESOLUTION=" + Size() + " XDG_DATA_HOME='" +
                          (folder / "home") + "' '" + ZK_GAME_PROGRAM + "' -frame-ms " + std::to_string(kFrameMs) +
                          " -frames " + std::to_string(kFrames) + " -startDataMacro settings_macro.txt";
    const struct {
        const char* name;
        int frame;
    } shots[] = {
        {"town", kTown}, {"english", kEnglish}, {"russian", kRussian}, {"overlay", kOverlay}, {"closed", kClosed}};
    for (const auto& shot : shots) {
        command +=
            " -capture-at " + std::to_string(shot.frame) + " '" + (folder / (std::string(shot.name) + ".ppm")) + "'";
    }
    command += " -capture '" + (folder / "last.ppm") + "'";
    const zktest::CommandOutcome outcome = zktest::RunCommand(command + " 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    Capture town, english, russian, overlay, closed, last;
    ASSERT_TRUE(ReadCapture("town", town));
    ASSERT_TRUE(ReadCapture("english", english));
    ASSERT_TRUE(ReadCapture("russian", russian));
    ASSERT_TRUE(ReadCapture("overlay", overlay));
    ASSERT_TRUE(ReadCapture("closed", closed));
    ASSERT_TRUE(ReadCapture("last", last));

    // The settings page's title and its four buttons' texts: in English,
    // then rewritten after the Russian flag, and text in both.
    const std::string page = "mc_setting.anim.settings.trans.";
    const std::string fields[] = {page + "title.tf_text", page + "btn_1.option.tf_text", page + "btn_2.option.tf_text",
                                  page + "btn_3.option.tf_text", page + "btn_4.option.tf_text"};
    for (const std::string& field : fields) {
        Box box;
        ASSERT_TRUE(SettledBox(field, box)) << field;
        EXPECT_GT(BrightPixels(english, box), 100) << field << ": no English text";
        EXPECT_GT(BrightPixels(russian, box), 100) << field << ": no Russian text";
        EXPECT_GT(TextChanged(english, russian, box), 100) << field << ": the text did not change";
    }

    // Texts the movies wrote themselves, which nobody sets again, are still
    // drawn after the new language's glyphs came in: the popup's back and
    // close signs, and the town's world button once the popup is gone.
    for (const char* sign : {"mc_setting.anim.btn_back", "mc_setting.anim.btn_cancel"}) {
        Box box;
        ASSERT_TRUE(SettledBox(sign, box)) << sign;
        const int shown = BrightPixels(english, box);
        EXPECT_GT(shown, 10) << sign;
        EXPECT_GT(BrightPixels(russian, box), shown / 2) << sign << ": its sign went with the old glyphs";
    }
    Box worldButton;
    ASSERT_TRUE(LayoutBox("tycoon.swf", "world_container.btn_world", worldButton));
    const int worldLabel = BrightPixels(town, worldButton);
    EXPECT_GT(worldLabel, 10);
    EXPECT_GT(BrightPixels(closed, worldButton), worldLabel / 2) << "the world button lost its label";

    // The overlay over the town: its panel and, drawn over the panel, the
    // coin button in their colours, translucent over the town as it was
    // before the settings.
    EXPECT_GT(Blended(overlay, town, kPanelGap, {kPanel}), kPanelGap.Area() * 9 / 10) << "no overlay panel";
    EXPECT_GT(Blended(overlay, town, kCoinsButtonTop, {kPanel, kButton}), kCoinsButtonTop.Area() * 9 / 10)
        << "no coin button where the tap goes";
    // Closed by the tap beside the buttons, before the menu opens again.
    EXPECT_LT(Blended(closed, town, kPanelGap, {kPanel}), kPanelGap.Area() / 10) << "the overlay did not close";

    // The HUD started at the new player's coins; the profile, written as the
    // settings paused the town again, holds a million more.
    const std::string load = "PlayerHUD::Load ";
    const size_t loaded = outcome.output.find(load);
    ASSERT_NE(loaded, std::string::npos) << outcome.output;
    const int before = std::atoi(outcome.output.c_str() + loaded + load.size());
    Json::Value profile;
    ASSERT_TRUE(Dump(folder / "home/zkgame/udsf.csv", "profile.json", profile));
    EXPECT_EQ(profile["coins"].asInt(), before + 1000000);

    // The figure on the screen changed as it counted up.
    Box coinFigure;
    ASSERT_TRUE(LayoutBox("hud.swf", "money_bar.mc_coins.tf_coins", coinFigure));
    EXPECT_GT(Changed(overlay, last, coinFigure), 0) << "the HUD's coin figure did not change";
}

}  // namespace settingsprogramtest

#endif
