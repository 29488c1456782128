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
        {"tycoon.swf",
         {"root1",
          "radial_nav_glow",
          "btn_race_gfx",
          "mc_coins",
          "mc_coins.tf_coins",
          "main_container",
          "main_container.btn_main",
          "main_container.btn_main.img",
          "race_container",
          "race_container.btn_race",
          "world_container",
          "world_container.btn_world",
          "radial_nav",
          "radial_nav.container",
          "radial_nav.container.btn_social",
          "radial_nav.container.btn_social.label",
          "radial_nav.container.btn_grand_prix",
          "radial_nav.container.btn_grand_prix.label",
          "radial_nav.container.btn_garage",
          "radial_nav.container.btn_garage.label",
          "radial_nav.container.btn_settings",
          "radial_nav.container.btn_settings.label",
          "mc_GotoBuilding",
          "mc_bubbles",
          "mc_bubbles.ButtonPointer",
          "mc_bubbles.GotoGarage",
          "mc_bubbles.GotoGarage.btn_goto",
          "mc_bubbles.GotoGarage.name",
          "mc_bubbles.GotoGarage.name.tf_text",
          "mc_bubbles.GotoGarage.name.tf_shadow",
          "mc_bubbles.GotoGarage.rightnumber",
          "mc_bubbles.btn_BuildingBubble_00",
          "mc_bubbles.btn_BuildingBubble_00.icon",
          "mc_bubbles.btn_BuildingBubble_00.bkg",
          "mc_bubbles.btn_BuildingBubble_00.bkg.progress",
          "mc_bubbles.btn_BuildingBubble_01",
          "mc_bubbles.btn_BuildingBubble_01.icon",
          "mc_bubbles.btn_BuildingBubble_01.bkg",
          "mc_bubbles.btn_BuildingBubble_01.bkg.progress",
          "mc_bubbles.btn_BuildingBubble_02",
          "mc_bubbles.btn_BuildingBubble_02.icon",
          "mc_bubbles.btn_BuildingBubble_02.bkg",
          "mc_bubbles.btn_BuildingBubble_02.bkg.progress",
          "mc_bubbles.btn_BuildingBubble_03",
          "mc_bubbles.btn_BuildingBubble_03.icon",
          "mc_bubbles.btn_BuildingBubble_03.bkg",
          "mc_bubbles.btn_BuildingBubble_03.bkg.progress",
          "mc_bubbles.btn_BuildingBubble_04",
          "mc_bubbles.btn_BuildingBubble_04.icon",
          "mc_bubbles.btn_BuildingBubble_04.bkg",
          "mc_bubbles.btn_BuildingBubble_04.bkg.progress",
          "mc_bubbles.btn_BuildingBubble_05",
          "mc_bubbles.btn_BuildingBubble_05.icon",
          "mc_bubbles.btn_BuildingBubble_05.bkg",
          "mc_bubbles.btn_BuildingBubble_05.bkg.progress",
          "mc_bubbles.btn_BuildingBubble_06",
          "mc_bubbles.btn_BuildingBubble_06.icon",
          "mc_bubbles.btn_BuildingBubble_06.bkg",
          "mc_bubbles.btn_BuildingBubble_06.bkg.progress",
          "mc_bubbles.btn_BuildingBubble_07",
          "mc_bubbles.btn_BuildingBubble_07.icon",
          "mc_bubbles.btn_BuildingBubble_07.bkg",
          "mc_bubbles.btn_BuildingBubble_07.bkg.progress",
          "mc_bubbles.btn_BuildingBubble_08",
          "mc_bubbles.btn_BuildingBubble_08.icon",
          "mc_bubbles.btn_BuildingBubble_08.bkg",
          "mc_bubbles.btn_BuildingBubble_08.bkg.progress",
          "mc_bubbles.btn_BuildingBubble_09",
          "mc_bubbles.btn_BuildingBubble_09.icon",
          "mc_bubbles.btn_BuildingBubble_09.bkg",
          "mc_bubbles.btn_BuildingBubble_09.bkg.progress",
          "mc_bubbles.btn_BuildingBubble_10",
          "mc_bubbles.btn_BuildingBubble_10.icon",
          "mc_bubbles.btn_BuildingBubble_10.bkg",
          "mc_bubbles.btn_BuildingBubble_10.bkg.progress",
          "mc_bubbles.btn_BuildingBubble_11",
          "mc_bubbles.btn_BuildingBubble_11.icon",
          "mc_bubbles.btn_BuildingBubble_11.bkg",
          "mc_bubbles.btn_BuildingBubble_11.bkg.progress",
          "mc_bubbles.btn_BuildingBubble_12",
          "mc_bubbles.btn_BuildingBubble_12.icon",
          "mc_bubbles.btn_BuildingBubble_12.bkg",
          "mc_bubbles.btn_BuildingBubble_12.bkg.progress",
          "mc_bubbles.btn_BuildingBubble_13",
          "mc_bubbles.btn_BuildingBubble_13.icon",
          "mc_bubbles.btn_BuildingBubble_13.bkg",
          "mc_bubbles.btn_BuildingBubble_13.bkg.progress",
          "mc_bubbles.btn_BuildingBubble_14",
          "mc_bubbles.btn_BuildingBubble_14.icon",
          "mc_bubbles.btn_BuildingBubble_14.bkg",
          "mc_bubbles.btn_BuildingBubble_14.bkg.progress"},
         {{"radial_nav.container", "open"},
          {"radial_nav.container", "is_open"},
          {"radial_nav.container", "close"},
          {"radial_nav.container", "is_closed"},
          {"main_container.btn_main.img", "open"},
          {"main_container.btn_main.img", "close"},
          {"mc_bubbles.btn_BuildingBubble_00.icon", "coin"},
          {"mc_bubbles.btn_BuildingBubble_00.icon", "upgrade"},
          {"mc_bubbles.btn_BuildingBubble_01.icon", "coin"},
          {"mc_bubbles.btn_BuildingBubble_01.icon", "upgrade"},
          {"mc_bubbles.btn_BuildingBubble_02.icon", "coin"},
          {"mc_bubbles.btn_BuildingBubble_02.icon", "upgrade"},
          {"mc_bubbles.btn_BuildingBubble_03.icon", "coin"},
          {"mc_bubbles.btn_BuildingBubble_03.icon", "upgrade"},
          {"mc_bubbles.btn_BuildingBubble_04.icon", "coin"},
          {"mc_bubbles.btn_BuildingBubble_04.icon", "upgrade"},
          {"mc_bubbles.btn_BuildingBubble_05.icon", "coin"},
          {"mc_bubbles.btn_BuildingBubble_05.icon", "upgrade"},
          {"mc_bubbles.btn_BuildingBubble_06.icon", "coin"},
          {"mc_bubbles.btn_BuildingBubble_06.icon", "upgrade"},
          {"mc_bubbles.btn_BuildingBubble_07.icon", "coin"},
          {"mc_bubbles.btn_BuildingBubble_07.icon", "upgrade"},
          {"mc_bubbles.btn_BuildingBubble_08.icon", "coin"},
          {"mc_bubbles.btn_BuildingBubble_08.icon", "upgrade"},
          {"mc_bubbles.btn_BuildingBubble_09.icon", "coin"},
          {"mc_bubbles.btn_BuildingBubble_09.icon", "upgrade"},
          {"mc_bubbles.btn_BuildingBubble_10.icon", "coin"},
          {"mc_bubbles.btn_BuildingBubble_10.icon", "upgrade"},
          {"mc_bubbles.btn_BuildingBubble_11.icon", "coin"},
          {"mc_bubbles.btn_BuildingBubble_11.icon", "upgrade"},
          {"mc_bubbles.btn_BuildingBubble_12.icon", "coin"},
          {"mc_bubbles.btn_BuildingBubble_12.icon", "upgrade"},
          {"mc_bubbles.btn_BuildingBubble_13.icon", "coin"},
          {"mc_bubbles.btn_BuildingBubble_13.icon", "upgrade"},
          {"mc_bubbles.btn_BuildingBubble_14.icon", "coin"},
          {"mc_bubbles.btn_BuildingBubble_14.icon", "upgrade"}},
         {{"mc_bubbles.GotoGarage.rightnumber", 10},
          {"mc_bubbles.btn_BuildingBubble_00.bkg", 2},
          {"mc_bubbles.btn_BuildingBubble_00.bkg.progress", 100},
          {"mc_bubbles.btn_BuildingBubble_01.bkg", 2},
          {"mc_bubbles.btn_BuildingBubble_01.bkg.progress", 100},
          {"mc_bubbles.btn_BuildingBubble_02.bkg", 2},
          {"mc_bubbles.btn_BuildingBubble_02.bkg.progress", 100},
          {"mc_bubbles.btn_BuildingBubble_03.bkg", 2},
          {"mc_bubbles.btn_BuildingBubble_03.bkg.progress", 100},
          {"mc_bubbles.btn_BuildingBubble_04.bkg", 2},
          {"mc_bubbles.btn_BuildingBubble_04.bkg.progress", 100},
          {"mc_bubbles.btn_BuildingBubble_05.bkg", 2},
          {"mc_bubbles.btn_BuildingBubble_05.bkg.progress", 100},
          {"mc_bubbles.btn_BuildingBubble_06.bkg", 2},
          {"mc_bubbles.btn_BuildingBubble_06.bkg.progress", 100},
          {"mc_bubbles.btn_BuildingBubble_07.bkg", 2},
          {"mc_bubbles.btn_BuildingBubble_07.bkg.progress", 100},
          {"mc_bubbles.btn_BuildingBubble_08.bkg", 2},
          {"mc_bubbles.btn_BuildingBubble_08.bkg.progress", 100},
          {"mc_bubbles.btn_BuildingBubble_09.bkg", 2},
          {"mc_bubbles.btn_BuildingBubble_09.bkg.progress", 100},
          {"mc_bubbles.btn_BuildingBubble_10.bkg", 2},
          {"mc_bubbles.btn_BuildingBubble_10.bkg.progress", 100},
          {"mc_bubbles.btn_BuildingBubble_11.bkg", 2},
          {"mc_bubbles.btn_BuildingBubble_11.bkg.progress", 100},
          {"mc_bubbles.btn_BuildingBubble_12.bkg", 2},
          {"mc_bubbles.btn_BuildingBubble_12.bkg.progress", 100},
          {"mc_bubbles.btn_BuildingBubble_13.bkg", 2},
          {"mc_bubbles.btn_BuildingBubble_13.bkg.progress", 100},
          {"mc_bubbles.btn_BuildingBubble_14.bkg", 2},
          {"mc_bubbles.btn_BuildingBubble_14.bkg.progress", 100}},
         {},
         {"main_container.btn_main",          "race_container.btn_race",
          "world_container.btn_world",        "mc_bubbles.GotoGarage.btn_goto",
          "radial_nav.container.btn_social",  "radial_nav.container.btn_grand_prix",
          "radial_nav.container.btn_garage",  "radial_nav.container.btn_settings",
          "mc_bubbles.btn_BuildingBubble_00", "mc_bubbles.btn_BuildingBubble_01",
          "mc_bubbles.btn_BuildingBubble_02", "mc_bubbles.btn_BuildingBubble_03",
          "mc_bubbles.btn_BuildingBubble_04", "mc_bubbles.btn_BuildingBubble_05",
          "mc_bubbles.btn_BuildingBubble_06", "mc_bubbles.btn_BuildingBubble_07",
          "mc_bubbles.btn_BuildingBubble_08", "mc_bubbles.btn_BuildingBubble_09",
          "mc_bubbles.btn_BuildingBubble_10", "mc_bubbles.btn_BuildingBubble_11",
          "mc_bubbles.btn_BuildingBubble_12", "mc_bubbles.btn_BuildingBubble_13",
          "mc_bubbles.btn_BuildingBubble_14"},
         {}},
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
         {{"mc_clouds", "outro"}, {"mc_clouds", "intro"}},
         {{"level_gauge.bar", 100}, {"mc_clouds", 10}},
         {"CurrentCar"},
         {"money_bar.btn_buy", "level_gauge.btn_track_progress"},
         {}},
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
