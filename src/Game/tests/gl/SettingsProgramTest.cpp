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
#include <utility>

#include "ProgramCapture.h"

#if defined(GAME_PROGRAM_TESTS)

namespace settingsprogramtest {

using namespace gameprogramtest;

// The design size: the window's pixels are the macro's and the layout
// boxes' design space.
constexpr uint32_t kWindowWidth = 1136;
constexpr uint32_t kWindowHeight = 640;

// The overlay lays itself out in a 1024 x 768 space stretched over the
// window; these are its rectangles in that space.
constexpr double kOverlayScaleX = kWindowWidth / 1024.0;
constexpr double kOverlayScaleY = kWindowHeight / 768.0;

Box OverlayBox(int left, int top, int right, int bottom)
{
    return {static_cast<int>(left * kOverlayScaleX), static_cast<int>(top * kOverlayScaleY),
            static_cast<int>(right * kOverlayScaleX), static_cast<int>(bottom * kOverlayScaleY)};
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
constexpr Rgb kPanel{86, 158, 173};
constexpr Rgb kButton{231, 229, 157};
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

// The pixels of the box that show the layers drawn in turn at the overlay's
// alpha over what `under` shows there.
int Blended(const Capture& capture, const Capture& under, const Box& box, std::initializer_list<Rgb> layers)
{
    int matching = 0;
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
            const uint8_t* below = under.At(x, y);
            Rgb expected{below[0], below[1], below[2]};
            for (const Rgb& layer : layers) {
                auto blend = [](int top, int bottom) {
                    return (top * kOverlayAlpha + bottom * (255 - kOverlayAlpha)) / 255;
                };
                expected = {blend(layer.r, expected.r), blend(layer.g, expected.g), blend(layer.b, expected.b)};
            }
            matching += zktest::Near(capture.At(x, y), expected, 6) ? 1 : 0;
        }
    }
    return matching;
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
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
            bright += Bright(capture.At(x, y)) ? 1 : 0;
        }
    }
    return bright;
}

// The pixels of the box that are text in one capture and not in the other.
int TextChanged(const Capture& a, const Capture& b, const Box& box)
{
    int changed = 0;
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
            changed += Bright(a.At(x, y)) != Bright(b.At(x, y)) ? 1 : 0;
        }
    }
    return changed;
}

// A clip of "settings.swf" where the settled popup shows it.
bool SettledBox(const GameProgram& game, const std::string& clip, Box& box)
{
    if (!LayoutBox(game, "settings.swf", clip, box)) {
        return false;
    }
    box.top = static_cast<uint32_t>(box.top - kSettledRise);
    box.bottom = static_cast<uint32_t>(box.bottom - kSettledRise);
    return true;
}

// The town's radial menu, its settings button, the pages and the overlay's
// buttons, as the frames above tell.
std::string Script(const GameProgram& game)
{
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
        if (!SettledBox(game, tap.clip, box)) {
            ADD_FAILURE() << "no settled box for " << tap.clip;
            return std::string();
        }
        script += std::string("# ") + tap.comment + "\n" +
                  Drag((box.left + box.right) / 2.0, (box.top + box.bottom) / 2.0) + "wait 14\n";
    }
    script += "# a million coins, the overlay closed, the settings again\n" + Drag(kCoinsTapX, kCoinsTapY) +
              "wait 10\n" + Drag(kOutsideTapX, kOutsideTapY) +
              "wait 5\n"
              "tap tycoon.swf main_container.btn_main\n"
              "wait 20\n" +
              Drag(kSettingsButtonX, kSettingsButtonY) + "wait " + std::to_string(kFrames - 387) + "\n";
    return script;
}

TEST(SettingsProgramTest, RussianRewritesTheSettingsAndTheOverlaysCoinButtonFillsTheHud)
{
    const GameProgram game(Tools(), "settings_program", kWindowWidth, kWindowHeight);
    ASSERT_TRUE(game.IsReady()) << game.LastError();
    const std::string script = Script(game);
    ASSERT_FALSE(script.empty());
    ASSERT_TRUE(game.WriteMacro("settings_macro.txt", script)) << game.LastError();
    const zktest::CommandOutcome outcome = game.Run(GameRun(kFrames)
                                                        .Macro("settings_macro.txt")
                                                        .CaptureAt(kTown, "town")
                                                        .CaptureAt(kEnglish, "english")
                                                        .CaptureAt(kRussian, "russian")
                                                        .CaptureAt(kOverlay, "overlay")
                                                        .CaptureAt(kClosed, "closed")
                                                        .Arguments("-capture '" + game.CapturePath("last") + "'"));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    Capture town, english, russian, overlay, closed, last;
    for (auto [name, capture] :
         {std::pair{"town", &town}, std::pair{"english", &english}, std::pair{"russian", &russian},
          std::pair{"overlay", &overlay}, std::pair{"closed", &closed}, std::pair{"last", &last}}) {
        ASSERT_TRUE(game.ReadCapture(name, *capture)) << game.LastError();
    }

    // The settings page's title and its four buttons' texts: in English,
    // then rewritten after the Russian flag, and text in both.
    const std::string page = "mc_setting.anim.settings.trans.";
    const std::string fields[] = {page + "title.tf_text", page + "btn_1.option.tf_text", page + "btn_2.option.tf_text",
                                  page + "btn_3.option.tf_text", page + "btn_4.option.tf_text"};
    for (const std::string& field : fields) {
        Box box;
        ASSERT_TRUE(SettledBox(game, field, box)) << field;
        EXPECT_GT(BrightPixels(english, box), 100) << field << ": no English text";
        EXPECT_GT(BrightPixels(russian, box), 100) << field << ": no Russian text";
        EXPECT_GT(TextChanged(english, russian, box), 100) << field << ": the text did not change";
    }

    // Texts the movies wrote themselves, which nobody sets again, are still
    // drawn after the new language's glyphs came in: the popup's back and
    // close signs, and the town's world button once the popup is gone.
    for (const char* sign : {"mc_setting.anim.btn_back", "mc_setting.anim.btn_cancel"}) {
        Box box;
        ASSERT_TRUE(SettledBox(game, sign, box)) << sign;
        const int shown = BrightPixels(english, box);
        EXPECT_GT(shown, 10) << sign;
        EXPECT_GT(BrightPixels(russian, box), shown / 2) << sign << ": its sign went with the old glyphs";
    }
    Box worldButton;
    ASSERT_TRUE(LayoutBox(game, "tycoon.swf", "world_container.btn_world", worldButton));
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
    ASSERT_TRUE(ReadProfile(game, profile)) << game.LastError();
    EXPECT_EQ(profile["coins"].asInt(), before + 1000000);

    // The figure on the screen changed as it counted up.
    Box coinFigure;
    ASSERT_TRUE(LayoutBox(game, "hud.swf", "money_bar.mc_coins.tf_coins", coinFigure));
    EXPECT_GT(zktest::Changed(overlay, last, coinFigure, 8), 0) << "the HUD's coin figure did not change";
}

}  // namespace settingsprogramtest

#endif
