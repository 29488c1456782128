// What the game asks of each interface movie, in one table: the clip paths
// it binds, the labels it sends clips to, the last frames it stops them at,
// the bitmaps it replaces and the buttons it listens to. Every movie is
// written from the description into a temporary folder and played in-process
// by the game's player, headless.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "UiMovies.h"
#include "swfcore/core/HostInterface.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/Log.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/host/FlashFX.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/BitmapCharacterDef.h"
#include "swfcore/swf/MovieDefImpl.h"
#include "zktest/TempFolder.h"

namespace contract_test {

using swfcore::ASValue;
using swfcore::CharacterHandle;

struct Label {
    const char* clip;
    const char* label;
};

struct LastFrame {
    const char* clip;
    int frame;  // from 0
};

struct Contract {
    const char* movie;
    std::vector<const char*> clips;
    std::vector<Label> labels;
    std::vector<LastFrame> lastFrames;
    std::vector<const char*> bitmaps;
    std::vector<const char*> buttons;
    // Paths the layout index leaves out because they draw nothing on their
    // first frame.
    std::vector<const char*> drawsNothing;
};

const std::vector<Contract>& Contracts()
{
    static const std::vector<Contract> contracts = {
        {"free_ride.swf",
         {"mc_results",
          "mc_results.mc_title_banner",
          "mc_results.mc_target_time",
          "mc_results.mc_target_time.tf_time",
          "mc_results.mc_your_time",
          "mc_results.mc_combo.tf_title",
          "mc_results.mc_combo.tf_number",
          "mc_results.mc_hits.tf_number",
          "mc_results.mc_tricks.tf_number",
          "mc_results.mc_you_earned",
          "mc_results.mc_reward1",
          "mc_results.mc_reward2",
          "mc_results.btn_redo",
          "mc_results.btn_continue",
          "pause_container",
          "pause_container.btn_back",
          "mc_progressbar",
          "mc_progressbar.LeaderBar",
          "mc_progressbar.LoserBar",
          "countdown",
          "countdown.mc_red",
          "countdown.mc_green",
          "countdown.mc_anim",
          "countdown.mc_off",
          "lap_timer",
          "lap_counter",
          "lap_counter.tf_total",
          "lap_counter.tf_lap_freeride",
          "announcer_racing",
          "mc_nitro",
          "mc_nitro.boost_bar",
          "mc_nitro.btn_boost",
          "gauge.mc_lights",
          "mc_Results",
          "mc_Results.cost",
          "mc_ResultsBkg",
          "mc_EndResults"},
         {{"mc_nitro", "passive"},
          {"mc_nitro", "full"},
          {"mc_nitro", "cool_down"},
          {"mc_nitro", "inactive_feedback"},
          {"countdown.mc_anim", "fadeout"},
          {"mc_Results", "init"},
          {"mc_Results", "show_results"},
          {"mc_Results", "outro"},
          {"mc_EndResults", "outroSorry"}},
         {{"mc_nitro.boost_bar", 100}, {"gauge.mc_lights", 60}, {"countdown.mc_red", 2}},
         {"Rival"},
         {"pause_container.btn_back", "mc_results.btn_redo", "mc_nitro.btn_boost"},
         {}},
        {"dialog_bubble.swf", {"mc_bubble", "mc_bubble.tf_text"}, {}, {}, {}, {}, {}},
        {"tycoon.swf", {"mc_coins", "mc_coins.tf_coins"}, {}, {}, {}, {}, {}},
        {"grandprix.swf",
         {"mc_Results", "mc_Results.cost", "mc_Results.cost.anim", "mc_Results.cost.anim.tf_text",
          "mc_Results.cost.anim.tf_shadow"},
         {},
         {},
         {},
         {},
         {}},
        {"load.swf",
         {"root1", "spinning", "mc_advertisement", "animated", "animated.CarAnim", "animated.bkg"},
         {},
         {{"spinning", 7}, {"animated.CarAnim", 11}},
         {},
         {},
         {}},
        {"hud.swf",
         {"root1", "money_bar", "money_bar.mc_coins", "money_bar.mc_cash", "money_bar.mc_fuel",
          "money_bar.mc_coins.tf_coins", "money_bar.mc_cash.tf_cash", "money_bar.btn_buy", "level_gauge",
          "level_gauge.bar", "level_gauge.bar.shine", "level_gauge.btn_track_progress",
          "level_gauge.btn_track_progress.mc_CurrentCar", "level_gauge.btn_track_progress.mc_CurrentCar.tf_total",
          "level_gauge.btn_track_progress.mc_CurrentCar.tf_shadow", "mc_clouds"},
         {{"mc_clouds", "outro"}},
         {{"level_gauge.bar", 100}},
         {"CurrentCar"},
         {"money_bar.btn_buy", "level_gauge.btn_track_progress"},
         {}},
        {"settings.swf",
         {"root1",
          "mc_fade",
          "mc_setting",
          "mc_setting.anim",
          "mc_setting.anim.btn_cancel",
          "mc_setting.anim.btn_back",
          "mc_credits",
          "mc_credits.btn_cancel",
          "mc_credits.creditlist",
          "mc_setting.anim.options",
          "mc_setting.anim.options.trans.title.tf_text",
          "mc_setting.anim.options.trans.title.tf_shadow",
          "mc_setting.anim.settings",
          "mc_setting.anim.settings.trans.title.tf_text",
          "mc_setting.anim.settings.trans.title.tf_shadow",
          "mc_setting.anim.help",
          "mc_setting.anim.help.trans.title.tf_text",
          "mc_setting.anim.help.trans.title.tf_shadow",
          "mc_setting.anim.basichelp",
          "mc_setting.anim.basichelp.trans.title.tf_text",
          "mc_setting.anim.basichelp.trans.title.tf_shadow",
          "mc_setting.anim.lang",
          "mc_setting.anim.lang.trans.title.tf_text",
          "mc_setting.anim.lang.trans.title.tf_shadow",
          "mc_setting.anim.notify",
          "mc_setting.anim.notify.trans.title.tf_text",
          "mc_setting.anim.notify.trans.title.tf_shadow",
          "mc_setting.anim.connect",
          "mc_setting.anim.connect.trans.title.tf_text",
          "mc_setting.anim.connect.trans.title.tf_shadow",
          "mc_setting.anim.sound",
          "mc_setting.anim.sound.trans.title.tf_text",
          "mc_setting.anim.sound.trans.title.tf_shadow",
          "mc_setting.anim.options.trans.btn_1.option.tf_text",
          "mc_setting.anim.options.trans.btn_1.option.icon",
          "mc_setting.anim.options.trans.btn_2.option.tf_text",
          "mc_setting.anim.options.trans.btn_2.option.icon",
          "mc_setting.anim.options.trans.btn_3.option.tf_text",
          "mc_setting.anim.options.trans.btn_3.option.icon",
          "mc_setting.anim.options.trans.btn_4.option.tf_text",
          "mc_setting.anim.options.trans.btn_4.option.icon",
          "mc_setting.anim.settings.trans.btn_1.option.tf_text",
          "mc_setting.anim.settings.trans.btn_1.option.icon",
          "mc_setting.anim.settings.trans.btn_2.option.tf_text",
          "mc_setting.anim.settings.trans.btn_2.option.icon",
          "mc_setting.anim.settings.trans.btn_3.option.tf_text",
          "mc_setting.anim.settings.trans.btn_3.option.icon",
          "mc_setting.anim.settings.trans.btn_4.option.tf_text",
          "mc_setting.anim.settings.trans.btn_4.option.icon",
          "mc_setting.anim.help.trans.btn_1.option.tf_text",
          "mc_setting.anim.help.trans.btn_1.option.icon",
          "mc_setting.anim.help.trans.btn_2.option.tf_text",
          "mc_setting.anim.help.trans.btn_2.option.icon",
          "mc_setting.anim.help.trans.btn_3.option.tf_text",
          "mc_setting.anim.help.trans.btn_3.option.icon",
          "mc_setting.anim.lang.trans.btn_Flag_00.flag",
          "mc_setting.anim.lang.trans.btn_Flag_01.flag",
          "mc_setting.anim.lang.trans.btn_Flag_02.flag",
          "mc_setting.anim.lang.trans.btn_Flag_03.flag",
          "mc_setting.anim.lang.trans.btn_Flag_04.flag",
          "mc_setting.anim.lang.trans.btn_Flag_05.flag",
          "mc_setting.anim.lang.trans.btn_Flag_06.flag",
          "mc_setting.anim.lang.trans.btn_Flag_07.flag",
          "mc_setting.anim.lang.trans.btn_Flag_08.flag",
          "mc_setting.anim.lang.trans.btn_Flag_09.flag",
          "mc_setting.anim.lang.trans.btn_Flag_10.flag",
          "mc_setting.anim.lang.trans.btn_Flag_11.flag",
          "mc_setting.anim.notify.trans.Switch1.bg.state",
          "mc_setting.anim.notify.trans.Switch2.bg.state",
          "mc_setting.anim.notify.trans.Switch3.bg.state",
          "mc_setting.anim.notify.trans.Switch4.bg.state",
          "mc_setting.anim.notify.trans.optlbl1.tf_text",
          "mc_setting.anim.notify.trans.optlbl1.tf_shadow",
          "mc_setting.anim.notify.trans.optlbl2.tf_text",
          "mc_setting.anim.notify.trans.optlbl2.tf_shadow",
          "mc_setting.anim.notify.trans.optlbl3.tf_text",
          "mc_setting.anim.notify.trans.optlbl3.tf_shadow",
          "mc_setting.anim.connect.trans.Toggle1.bg.state",
          "mc_setting.anim.connect.trans.Toggle2.bg.state",
          "mc_setting.anim.connect.trans.Toggle3.bg.state",
          "mc_setting.anim.connect.trans.optlbl1.tf_text",
          "mc_setting.anim.connect.trans.optlbl1.tf_shadow",
          "mc_setting.anim.connect.trans.optlbl2.tf_text",
          "mc_setting.anim.connect.trans.optlbl2.tf_shadow",
          "mc_setting.anim.connect.trans.optlbl3.tf_text",
          "mc_setting.anim.connect.trans.optlbl3.tf_shadow",
          "mc_setting.anim.sound.trans.FXSlider.slot",
          "mc_setting.anim.sound.trans.MusicSlider.slot",
          "mc_setting.anim.basichelp.trans.mc_list.item0.tf_title",
          "mc_setting.anim.basichelp.trans.mc_list.item0.tf_desc",
          "mc_setting.anim.basichelp.trans.mc_list.item0.icon",
          "mc_setting.anim.basichelp.trans.mc_list.item3.tf_title",
          "mc_setting.anim.basichelp.trans.mc_list.item3.tf_desc",
          "mc_setting.anim.basichelp.trans.mc_list.item3.icon",
          "mc_credits.creditlist.item0.icon",
          "mc_credits.creditlist.item7.icon"},
         {{"mc_setting", "intro"},
          {"mc_setting", "outro"},
          {"mc_setting.anim.options", "init"},
          {"mc_setting.anim.options", "trans_in"},
          {"mc_setting.anim.options", "trans_out"},
          {"mc_setting.anim.settings", "trans_in"},
          {"mc_setting.anim.settings", "trans_out"},
          {"mc_setting.anim.settings", "low_in"},
          {"mc_setting.anim.settings", "low_out"},
          {"mc_setting.anim.help", "trans_in"},
          {"mc_setting.anim.help", "trans_out"},
          {"mc_setting.anim.help", "low_in"},
          {"mc_setting.anim.help", "low_out"},
          {"mc_setting.anim.basichelp", "trans_in"},
          {"mc_setting.anim.basichelp", "trans_out"},
          {"mc_setting.anim.lang", "trans_in"},
          {"mc_setting.anim.lang", "trans_out"},
          {"mc_setting.anim.notify", "trans_in"},
          {"mc_setting.anim.notify", "trans_out"},
          {"mc_setting.anim.connect", "trans_in"},
          {"mc_setting.anim.connect", "trans_out"},
          {"mc_setting.anim.sound", "trans_in"},
          {"mc_setting.anim.sound", "trans_out"}},
         {{"mc_setting.anim.options.trans.btn_4.option.icon", 3},
          {"mc_setting.anim.lang.trans.btn_Flag_11.flag", 11},
          {"mc_setting.anim.notify.trans.Switch4.bg.state", 1},
          {"mc_setting.anim.connect.trans.Toggle3.bg.state", 1},
          {"mc_setting.anim.sound.trans.FXSlider.slot", 100},
          {"mc_setting.anim.sound.trans.MusicSlider.slot", 100},
          {"mc_setting.anim.basichelp.trans.mc_list.item3.icon", 8},
          {"mc_credits.creditlist.item7.icon", 7}},
         {},
         {"mc_setting.anim.btn_cancel",
          "mc_setting.anim.btn_back",
          "mc_credits.btn_cancel",
          "mc_setting.anim.options.trans.btn_1",
          "mc_setting.anim.options.trans.btn_2",
          "mc_setting.anim.options.trans.btn_3",
          "mc_setting.anim.options.trans.btn_4",
          "mc_setting.anim.settings.trans.btn_1",
          "mc_setting.anim.settings.trans.btn_2",
          "mc_setting.anim.settings.trans.btn_3",
          "mc_setting.anim.settings.trans.btn_4",
          "mc_setting.anim.help.trans.btn_1",
          "mc_setting.anim.help.trans.btn_2",
          "mc_setting.anim.help.trans.btn_3",
          "mc_setting.anim.lang.trans.btn_Flag_00",
          "mc_setting.anim.lang.trans.btn_Flag_01",
          "mc_setting.anim.lang.trans.btn_Flag_02",
          "mc_setting.anim.lang.trans.btn_Flag_03",
          "mc_setting.anim.lang.trans.btn_Flag_04",
          "mc_setting.anim.lang.trans.btn_Flag_05",
          "mc_setting.anim.lang.trans.btn_Flag_06",
          "mc_setting.anim.lang.trans.btn_Flag_07",
          "mc_setting.anim.lang.trans.btn_Flag_08",
          "mc_setting.anim.lang.trans.btn_Flag_09",
          "mc_setting.anim.lang.trans.btn_Flag_10",
          "mc_setting.anim.lang.trans.btn_Flag_11"},
         {}},
        {"system_error.swf",
         {"root1", "mc_error_message", "mc_error_message.tf_error_message", "mc_error_message.btn_close"},
         {},
         {},
         {},
         {"mc_error_message.btn_close"},
         {}},
        {"social.swf", {"root1"}, {}, {}, {}, {}, {}},
        {"need_cash.swf", {"root1"}, {}, {}, {}, {}, {}},
        {"garage_upgrade.swf", {"root1"}, {}, {}, {}, {}, {}},
    };
    return contracts;
}

// The face the sample data holds under the movies' font name.
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf";

class Host : public swfcore::HostInterface {
public:
    bool findFontFile(const swfcore::FontDescription&, swfcore::FontFileInfo& out) override
    {
        out.path = kFontFile;
        return true;
    }
    int print(int level, const char* text) override
    {
        // Without a window the player has no glyph maker for device fonts.
        if (level != swfcore::kLogTrace && std::strstr(text, "missing glyph") == nullptr) {
            messages += text;
        }
        return int(std::strlen(text));
    }
    std::string messages;
};

class LibraryScope {
public:
    explicit LibraryScope(Host& host) { swfcore::init_library(&host); }
    ~LibraryScope() { swfcore::shutdown_library(); }
    LibraryScope(const LibraryScope&) = delete;
    LibraryScope& operator=(const LibraryScope&) = delete;
};

// Every movie written with its layout index into a temporary folder.
class Movies {
public:
    Movies() : mFolder("ui-contract")
    {
        std::string error;
        built = uimovies::build_all_with_layouts(UI_MOVIES_DESCRIPTION, mFolder.Path(), error);
        EXPECT_TRUE(built) << error;
    }
    std::string path(const char* name) const { return mFolder / name; }
    bool built = false;

private:
    zktest::TempFolder mFolder;
};

// One movie loaded by the player with its first frame run.
class Loaded {
public:
    Loaded(const Movies& movies, const char* name)
    {
        loaded = fx.load(movies.path(name).c_str());
        fx.update(0);
        root = fx.getRootHandle();
    }
    ~Loaded() { fx.unload(); }
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;

    CharacterHandle find(const char* path) { return fx.findCharacterHandle(path, root); }

    ASValue invoke(CharacterHandle clip, const char* name, const std::vector<ASValue>& arguments)
    {
        ASValue result;
        clip.invokeMethod(result, name, arguments.data(), int32_t(arguments.size()));
        return result;
    }

    Host host;
    LibraryScope library{host};
    swfcore::FlashFX fx;
    CharacterHandle root;
    bool loaded = false;
};

TEST(UiContract, EveryPathResolvesFromTheRoot)
{
    Movies movies;
    for (const Contract& c : Contracts()) {
        SCOPED_TRACE(c.movie);
        Loaded movie(movies, c.movie);
        ASSERT_TRUE(movie.loaded);
        ASSERT_TRUE(movie.root.isValid());
        for (const char* path : c.clips) {
            EXPECT_TRUE(movie.find(path).isValid()) << path;
        }
        EXPECT_EQ(movie.host.messages, "");
    }
}

TEST(UiContract, EveryLabelHasAFrameOnItsClip)
{
    Movies movies;
    for (const Contract& c : Contracts()) {
        SCOPED_TRACE(c.movie);
        Loaded movie(movies, c.movie);
        for (const Label& l : c.labels) {
            EXPECT_GE(movie.find(l.clip).getFrameByLabel(l.label), 0) << l.clip << " " << l.label;
        }
        for (const LastFrame& f : c.lastFrames) {
            CharacterHandle clip = movie.find(f.clip);
            clip.gotoAndStop(f.frame);
            EXPECT_EQ(clip.getCurrentFrame(), f.frame) << f.clip;
        }
    }
}

TEST(UiContract, EveryBitmapIsExported)
{
    Movies movies;
    for (const Contract& c : Contracts()) {
        SCOPED_TRACE(c.movie);
        Loaded movie(movies, c.movie);
        ASSERT_NE(movie.fx.getRoot(), nullptr);
        swfcore::MovieDefImpl* definition = movie.fx.getRoot()->getDefinition();
        ASSERT_NE(definition, nullptr);
        for (const char* name : c.bitmaps) {
            swfcore::CharacterDef* exported = definition->getExportedResource(name);
            ASSERT_NE(exported, nullptr) << name;
            EXPECT_TRUE(exported->is(swfcore::BitmapCharacterDef::kBitmapCharacterDefId)) << name;
        }
    }
}

// The components' root functions, and the buttons' own "hide" and "show".
TEST(UiContract, RootScalesMenusAndHoldsNoInputFocus)
{
    Movies movies;
    for (const Contract& c : Contracts()) {
        SCOPED_TRACE(c.movie);
        Loaded movie(movies, c.movie);
        movie.invoke(movie.root, "scaleMenus", {ASValue(1136.0), ASValue(640.0)});
        ASValue width, height;
        movie.root.getMember(width, swfcore::String("menuWidth"));
        movie.root.getMember(height, swfcore::String("menuHeight"));
        EXPECT_EQ(width.toInt(), 1136);
        EXPECT_EQ(height.toInt(), 640);
        ASValue focus = movie.invoke(movie.root, "hasInputFocus", {});
        EXPECT_FALSE(focus.isUndefined());
        EXPECT_FALSE(focus.toBool());
        for (const char* path : c.buttons) {
            CharacterHandle button = movie.find(path);
            ASSERT_TRUE(button.isValid()) << path;
            movie.invoke(button, "hide", {});
            EXPECT_FALSE(button.isVisible()) << path;
            movie.invoke(button, "show", {});
            EXPECT_TRUE(button.isVisible()) << path;
        }
        EXPECT_EQ(movie.host.messages, "");
    }
}

// The layout index names every contract path that draws, and none that
// does not.
TEST(UiContract, EveryDrawnPathIsInTheLayoutIndex)
{
    for (const Contract& c : Contracts()) {
        SCOPED_TRACE(c.movie);
        std::string text, error;
        ASSERT_TRUE(uimovies::build_layout(UI_MOVIES_DESCRIPTION, c.movie, text, error)) << error;
        auto listed = [&text](const char* path) {
            return text.find("\"" + std::string(path) + "\": [") != std::string::npos;
        };
        for (const char* path : c.clips) {
            bool empty = false;
            for (const char* nothing : c.drawsNothing) {
                empty = empty || std::strcmp(nothing, path) == 0;
            }
            EXPECT_EQ(listed(path), !empty) << path;
        }
    }
}

}  // namespace contract_test
