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

// A frame label the game sends a clip to. The label has to be on the timeline of that very clip
// and not on a parent or child, which is why garage.swf lists "show" for both stats_preview and
// stats_preview.anim.
struct Label {
    // Dotted path of instance names from the root, in the same form as the entries of
    // Contract::clips.
    const char* clip;
    // Looked up on the clip by name; the check asks only that it exists, not which frame it marks.
    const char* label;
};

// The highest frame the game stops a clip at. The test sends the clip there and reads the frame
// back, so an entry promises that this frame can be reached. A clip with more frames passes as
// well.
struct LastFrame {
    const char* clip;
    // Because counting starts at 0, the value is one less than the frames needed: 100 for a bar
    // means at least 101 frames, and 9 for a rank number means at least ten.
    int frame;  // from 0
};

// One movie's row in the table. Rows are filled in by position, and clips, bitmaps, buttons and
// drawsNothing all have the same type, so two lists in the wrong order still compile and only show
// up as failing tests. Keep the order of the members and of the rows in step, and write {} for a
// list with nothing in it.
struct Contract {
    // Serves twice: as the file name loaded from the temporary folder and as the name build_layout
    // is asked for, so it must match the name in the description exactly.
    const char* movie;
    // Paths that must resolve on the first frame. They are checked twice, once by the player and
    // once against the layout index, so an entry that is not in the index also has to be named in
    // drawsNothing.
    std::vector<const char*> clips;
    // Pairs and not a map, because the same clip usually has several labels: mc_nitro in
    // free_ride.swf has four.
    std::vector<Label> labels;
    // Only clips the game steps by number belong here, such as gauges, digits and icons; clips
    // that are played by name go into labels.
    std::vector<LastFrame> lastFrames;
    // Export names and not paths: they are looked up in the movie's definition, so they hold no
    // dots for nesting and need no instance on the stage.
    std::vector<const char*> bitmaps;
    // Paths of clips that must answer the script methods "hide" and "show". A button need not be
    // listed in clips too: the numbered buttons of settings.swf appear there only through their
    // children, and it is the button test that proves that they exist.
    std::vector<const char*> buttons;
    // Paths the layout index leaves out because they draw nothing on their
    // first frame.
    std::vector<const char*> drawsNothing;
};

// Gives every test the same table by reference. It is a local static, so it is built on the first
// call, reused by later ones and valid until the program ends; being const, it cannot be changed
// by one test for the next. To cover another movie, add a row here, and all the tests below pick
// it up through their loops.
const std::vector<Contract>& Contracts()
{
    // Each row reads movie, clips, labels, last frames, bitmaps, buttons, drawsNothing. For
    // free_ride.swf, {"mc_nitro.boost_bar", 100} is in the fourth place and asks for a frame 100,
    // while "Rival" is in the fifth and asks for an exported bitmap. Names are case-sensitive in
    // the layout check: mc_results and mc_Results are two entries of that movie and neither can
    // stand in for the other. The last list is empty in every row, so at present each path in
    // clips must be in its movie's layout index.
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
         {"mc_Results",
          "mc_Results.cost",
          "mc_Results.cost.anim",
          "mc_Results.cost.anim.tf_text",
          "mc_Results.cost.anim.tf_shadow",
          "root1",
          "mc_dimmer",
          "mc_trackselection",
          "mc_trackselection.anim",
          "mc_trackselection.anim.mc_list",
          "mc_trackselection.anim.mc_list.item_pre0",
          "mc_trackselection.anim.mc_list.item0",
          "mc_trackselection.anim.mc_list.item_post0",
          "mc_trackselection.anim.mc_list.item0.btn_close",
          "mc_trackselection.anim.mc_list.item0.mc_mapname",
          "mc_trackselection.anim.mc_list.item0.mc_mapname.text",
          "mc_trackselection.anim.mc_list.item0.mc_mapname.shadow",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_1",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_1.tf_name_1",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_1.btn_node_1",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_1.btn_node_1.mc_node",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_1.tf_name_2",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_1.btn_node_2",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_1.btn_node_2.mc_node",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_1.tf_name_3",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_1.btn_node_3",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_1.btn_node_3.mc_node",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_1.tf_name_4",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_1.btn_node_4",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_1.btn_node_4.mc_node",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_1.tf_name_5",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_1.btn_node_5",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_1.btn_node_5.mc_node",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_2",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_2.tf_name_1",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_2.btn_node_1",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_2.btn_node_1.mc_node",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_2.tf_name_2",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_2.btn_node_2",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_2.btn_node_2.mc_node",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_2.tf_name_3",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_2.btn_node_3",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_2.btn_node_3.mc_node",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_2.tf_name_4",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_2.btn_node_4",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_2.btn_node_4.mc_node",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_2.tf_name_5",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_2.btn_node_5",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_2.btn_node_5.mc_node",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_3",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_3.tf_name_1",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_3.btn_node_1",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_3.btn_node_1.mc_node",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_3.tf_name_2",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_3.btn_node_2",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_3.btn_node_2.mc_node",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_3.tf_name_3",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_3.btn_node_3",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_3.btn_node_3.mc_node",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_3.tf_name_4",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_3.btn_node_4",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_3.btn_node_4.mc_node",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_3.tf_name_5",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_3.btn_node_5",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_3.btn_node_5.mc_node",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_4",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_4.tf_name_1",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_4.btn_node_1",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_4.btn_node_1.mc_node",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_4.tf_name_2",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_4.btn_node_2",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_4.btn_node_2.mc_node",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_4.tf_name_3",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_4.btn_node_3",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_4.btn_node_3.mc_node",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_4.tf_name_4",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_4.btn_node_4",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_4.btn_node_4.mc_node",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_4.tf_name_5",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_4.btn_node_5",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_4.btn_node_5.mc_node",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_5",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_5.tf_name_1",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_5.btn_node_1",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_5.btn_node_1.mc_node",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_5.tf_name_2",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_5.btn_node_2",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_5.btn_node_2.mc_node",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_5.tf_name_3",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_5.btn_node_3",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_5.btn_node_3.mc_node",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_5.tf_name_4",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_5.btn_node_4",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_5.btn_node_4.mc_node",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_5.tf_name_5",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_5.btn_node_5",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_5.btn_node_5.mc_node",
          "mc_trackpreview",
          "mc_trackpreview.anim",
          "mc_trackpreview.anim.btn_back",
          "mc_trackpreview.anim.btn_next",
          "mc_trackpreview.anim.mc_title.tf",
          "mc_trackpreview.anim.mc_title.tf_shadow",
          "mc_trackpreview.anim.mc_challenge.tf_challenge",
          "mc_trackpreview.anim.mc_challenge.tf_challenge_shadow",
          "mc_trackpreview.anim.mc_challenge.tf_time",
          "mc_trackpreview.anim.mc_challenge.tf_time_shadow",
          "mc_trackpreview.anim.mc_bestTime.mc_medals",
          "mc_trackpreview.anim.mc_bestTime.tf_player",
          "mc_trackpreview.anim.mc_bestTime.tf_player_shadow",
          "mc_trackpreview.anim.mc_bestTime.tf_time",
          "mc_trackpreview.anim.mc_bestTime.tf_time_shadow",
          "mc_RivalRaceBkg",
          "mc_raceinfo",
          "mc_raceinfo.mc_list",
          "mc_raceinfo.mc_list.item_pre0",
          "mc_raceinfo.mc_list.item_pre1",
          "mc_raceinfo.mc_list.item0",
          "mc_raceinfo.mc_list.item1",
          "mc_raceinfo.mc_list.item2",
          "mc_raceinfo.mc_list.item3",
          "mc_raceinfo.mc_list.item4",
          "mc_raceinfo.mc_list.item_post0",
          "mc_raceinfo.mc_list.item_post1",
          "mc_raceinfo.mc_list.item0.namelabel.tf_text",
          "mc_raceinfo.mc_list.item0.namelabel.tf_shadow",
          "mc_raceinfo.mc_list.item0.rank.rightnumber",
          "mc_raceinfo.mc_list.item0.rank.leftnumber",
          "mc_raceinfo.btn_cancel",
          "mc_raceinfo.btn_action",
          "mc_raceinfo.btn_random",
          "mc_raceinfo.upArrow",
          "mc_raceinfo.downArrow",
          "mc_raceinfo.btn_action.mc_getit",
          "mc_raceinfo.btn_action.mc_goto",
          "mc_raceinfo.btn_action.mc_race.tf_label",
          "mc_raceinfo.btn_action.mc_race.tf_label_shadow",
          "mc_raceinfo.btn_action.mc_race.tf_text_shadow",
          "mc_raceinfo.btn_action.mc_race.mc_fuel.fuel_gauge",
          "mc_raceinfo.cost",
          "mc_raceinfo.cost.anim.tf_text",
          "mc_raceinfo.cost.anim.tf_shadow",
          "mc_raceinfo.btn_random.label.tf_label",
          "mc_raceinfo.btn_random.label.tf_label_shadow",
          "mc_raceinfo.btn_random.label.tf_cash",
          "mc_raceinfo.btn_random.label.tf_cash_shadow",
          "mc_raceinfo.btn_random.label.mc_currency",
          "mc_raceinfo.mc_rival.name.tf_text",
          "mc_raceinfo.mc_rival.name.tf_shadow",
          "mc_raceinfo.mc_rival.rank.rightnumber",
          "mc_raceinfo.mc_rival.rank.leftnumber",
          "mc_trackinfo",
          "mc_trackinfo.mc_portraits",
          "mc_trackinfo.mc_track_name.text",
          "mc_trackinfo.mc_track_name.shadow",
          "mc_trackinfo.mc_mission.mc_ribbon_anim.label.text",
          "mc_trackinfo.mc_mission.mc_ribbon_anim.label.shadow",
          "mc_trackinfo.mc_bestTime",
          "mc_trackinfo.mc_require_select",
          "mc_trackinfo.mc_youneed.mc_ribbon_anim.label.text",
          "mc_trackinfo.mc_youneed.mc_ribbon_anim.label.shadow",
          "mc_trackinfo.mc_challenge.tf_challenge",
          "mc_trackinfo.mc_challenge.tf_challenge_shadow",
          "mc_trackinfo.mc_challenge.tf_time",
          "mc_trackinfo.mc_challenge.tf_time_shadow",
          "mc_trackinfo.mc_require_select.tf_car",
          "mc_trackinfo.mc_require_select.tf_car_shadow",
          "mc_trackinfo.mc_require_select.tf_tier",
          "mc_trackinfo.mc_require_select.tf_tier_shadow",
          "mc_trackinfo.btn_action",
          "mc_trackinfo.btn_action.mc_getit",
          "mc_trackinfo.btn_action.mc_goto",
          "mc_trackinfo.btn_action.mc_getit.mc_currency",
          "mc_trackinfo.btn_action.mc_getit.tf_label",
          "mc_trackinfo.btn_action.mc_getit.tf_label_shadow",
          "mc_trackinfo.btn_action.mc_getit.tf_text",
          "mc_trackinfo.btn_action.mc_getit.tf_text_shadow",
          "mc_trackinfo.btn_action.mc_goto.tf_label"},
         {{"mc_dimmer", "intro"},
          {"mc_trackselection.anim", "Forward_1"},
          {"mc_trackinfo", "intro"},
          {"mc_trackinfo", "outro"},
          {"mc_raceinfo.cost", "intro"}},
         {{"mc_trackselection.anim.mc_list.item0.mc_Layout_1.btn_node_1.mc_node", 3},
          {"mc_trackselection.anim.mc_list.item0.mc_Layout_1.btn_node_2.mc_node", 3},
          {"mc_trackselection.anim.mc_list.item0.mc_Layout_1.btn_node_3.mc_node", 3},
          {"mc_trackselection.anim.mc_list.item0.mc_Layout_1.btn_node_4.mc_node", 3},
          {"mc_trackselection.anim.mc_list.item0.mc_Layout_1.btn_node_5.mc_node", 3},
          {"mc_trackselection.anim.mc_list.item0.mc_Layout_2.btn_node_1.mc_node", 3},
          {"mc_trackselection.anim.mc_list.item0.mc_Layout_2.btn_node_2.mc_node", 3},
          {"mc_trackselection.anim.mc_list.item0.mc_Layout_2.btn_node_3.mc_node", 3},
          {"mc_trackselection.anim.mc_list.item0.mc_Layout_2.btn_node_4.mc_node", 3},
          {"mc_trackselection.anim.mc_list.item0.mc_Layout_2.btn_node_5.mc_node", 3},
          {"mc_trackselection.anim.mc_list.item0.mc_Layout_3.btn_node_1.mc_node", 3},
          {"mc_trackselection.anim.mc_list.item0.mc_Layout_3.btn_node_2.mc_node", 3},
          {"mc_trackselection.anim.mc_list.item0.mc_Layout_3.btn_node_3.mc_node", 3},
          {"mc_trackselection.anim.mc_list.item0.mc_Layout_3.btn_node_4.mc_node", 3},
          {"mc_trackselection.anim.mc_list.item0.mc_Layout_3.btn_node_5.mc_node", 3},
          {"mc_trackselection.anim.mc_list.item0.mc_Layout_4.btn_node_1.mc_node", 3},
          {"mc_trackselection.anim.mc_list.item0.mc_Layout_4.btn_node_2.mc_node", 3},
          {"mc_trackselection.anim.mc_list.item0.mc_Layout_4.btn_node_3.mc_node", 3},
          {"mc_trackselection.anim.mc_list.item0.mc_Layout_4.btn_node_4.mc_node", 3},
          {"mc_trackselection.anim.mc_list.item0.mc_Layout_4.btn_node_5.mc_node", 3},
          {"mc_trackselection.anim.mc_list.item0.mc_Layout_5.btn_node_1.mc_node", 3},
          {"mc_trackselection.anim.mc_list.item0.mc_Layout_5.btn_node_2.mc_node", 3},
          {"mc_trackselection.anim.mc_list.item0.mc_Layout_5.btn_node_3.mc_node", 3},
          {"mc_trackselection.anim.mc_list.item0.mc_Layout_5.btn_node_4.mc_node", 3},
          {"mc_trackselection.anim.mc_list.item0.mc_Layout_5.btn_node_5.mc_node", 3},
          {"mc_trackpreview.anim.mc_bestTime.mc_medals", 2},
          {"mc_raceinfo.btn_action.mc_race.mc_fuel.fuel_gauge", 100},
          {"mc_raceinfo.btn_random.label.mc_currency", 2},
          {"mc_trackinfo.btn_action.mc_getit.mc_currency", 2},
          {"mc_raceinfo.mc_rival.rank.rightnumber", 9},
          {"mc_raceinfo.mc_rival.rank.leftnumber", 9},
          {"mc_raceinfo.mc_list.item0.rank.rightnumber", 9},
          {"mc_raceinfo.mc_list.item0.rank.leftnumber", 9}},
         {"Car0", "Car1", "Car2", "Car3", "Car4", "Car5", "Car6", "Car7", "Car8", "Rival"},
         {"mc_trackselection.anim.mc_list.item0.btn_close",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_1.btn_node_1",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_1.btn_node_2",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_1.btn_node_3",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_1.btn_node_4",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_1.btn_node_5",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_2.btn_node_1",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_2.btn_node_2",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_2.btn_node_3",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_2.btn_node_4",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_2.btn_node_5",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_3.btn_node_1",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_3.btn_node_2",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_3.btn_node_3",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_3.btn_node_4",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_3.btn_node_5",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_4.btn_node_1",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_4.btn_node_2",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_4.btn_node_3",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_4.btn_node_4",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_4.btn_node_5",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_5.btn_node_1",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_5.btn_node_2",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_5.btn_node_3",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_5.btn_node_4",
          "mc_trackselection.anim.mc_list.item0.mc_Layout_5.btn_node_5",
          "mc_trackpreview.anim.btn_back",
          "mc_trackpreview.anim.btn_next",
          "mc_raceinfo.btn_cancel",
          "mc_raceinfo.btn_action",
          "mc_raceinfo.btn_random"},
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
        {"worldmap.swf",
         {"root1", "mc_worldmap", "mc_worldmap.anim", "mc_worldmap.anim.TownInfo", "mc_worldmap.anim.TownInfo.tf_title",
          "mc_worldmap.anim.TownInfo.ribbon", "mc_worldmap.anim.TownInfo.icon", "mc_worldmap.anim.TownInfo.btn_goto",
          "mc_worldmap.anim.TownInfo.lockmsg", "mc_worldmap.anim.TownInfo.lockmsg.tf_text",
          "mc_worldmap.anim.TownInfo.lockmsg.tf_shadow", "mc_worldmap.anim.btn_town", "mc_worldmap.anim.btn_track1",
          "mc_worldmap.anim.btn_track2", "mc_worldmap.anim.btn_track3", "mc_worldmap.anim.btn_track1.lock",
          "mc_worldmap.anim.btn_track2.lock", "mc_worldmap.anim.btn_track3.lock", "mc_worldmap.anim.btn_layer"},
         {},
         {{"mc_worldmap.anim.TownInfo.ribbon", 1}, {"mc_worldmap.anim.TownInfo.icon", 2}},
         {},
         {"mc_worldmap.anim.btn_town", "mc_worldmap.anim.btn_track1", "mc_worldmap.anim.btn_track2",
          "mc_worldmap.anim.btn_track3", "mc_worldmap.anim.TownInfo.btn_goto", "mc_worldmap.anim.btn_layer"},
         {}},
        {"track_progress.swf",
         {"root1",
          "popup",
          "popup.anim",
          "popup.anim.mc_title",
          "popup.anim.mc_title.tf_text",
          "popup.anim.mc_title.tf_shadow",
          "popup.anim.btn_close",
          "popup.anim.mc_owned",
          "popup.anim.mc_owned.mc_list",
          "popup.anim.mc_owned.mc_list.item_pre0",
          "popup.anim.mc_owned.mc_list.item_pre1",
          "popup.anim.mc_owned.mc_list.item0",
          "popup.anim.mc_owned.mc_list.item1",
          "popup.anim.mc_owned.mc_list.item2",
          "popup.anim.mc_owned.mc_list.item3",
          "popup.anim.mc_owned.mc_list.item_post0",
          "popup.anim.mc_owned.mc_list.item_post1",
          "popup.anim.mc_owned.mc_list.item0.tf_text",
          "popup.anim.mc_owned.mc_list.item0.max",
          "popup.anim.mc_owned.mc_list.item0.locked",
          "popup.anim.mc_owned.mc_list.item0.locked.btnUnlock",
          "popup.anim.mc_owned.mc_list.item0.locked.btnUnlock.info",
          "popup.anim.mc_owned.mc_list.item0.locked.btnUnlock.info.tf_text",
          "popup.anim.mc_owned.mc_list.item0.locked.btnUnlock.info.tf_shadow",
          "popup.anim.mc_owned.mc_list.item0.progress",
          "popup.anim.mc_owned.mc_list.item0.progress.rightnumber",
          "popup.anim.mc_owned.mc_list.item0.progress.bar",
          "popup.anim.mc_owned.mc_list.item0.ribbon",
          "popup.anim.mc_owned.mc_list.item0.icon",
          "popup.anim.mc_owned.mc_list.item0.car",
          "popup.anim.mc_owned.mc_list.item_post1.car"},
         {{"popup", "show"}, {"popup", "open"}, {"popup", "hide"}, {"popup", "close"}},
         {{"popup.anim.mc_owned.mc_list.item0.progress.rightnumber", 9},
          {"popup.anim.mc_owned.mc_list.item0.progress.bar", 100},
          {"popup.anim.mc_owned.mc_list.item0.ribbon", 1},
          {"popup.anim.mc_owned.mc_list.item0.icon", 1},
          {"popup.anim.mc_owned.mc_list.item0.car", 7}},
         {"CarIcon0", "CarIcon1", "CarIcon2", "CarIcon3", "CarIcon4", "CarIcon5", "CarIcon6", "CarIcon7"},
         {"popup.anim.btn_close"},
         {}},
        {"IAP.swf",
         {"root1",
          "mc_Bkg",
          "mc_IAP",
          "mc_IAP.mc_list",
          "mc_IAP.mc_list.item_pre0",
          "mc_IAP.mc_list.item_pre1",
          "mc_IAP.mc_list.item0",
          "mc_IAP.mc_list.item1",
          "mc_IAP.mc_list.item2",
          "mc_IAP.mc_list.item3",
          "mc_IAP.mc_list.item_post0",
          "mc_IAP.mc_list.item_post1",
          "mc_IAP.mc_list.item0.btn_buy",
          "mc_IAP.mc_list.item0.tf_cash",
          "mc_IAP.mc_list.item0.promolabel",
          "mc_IAP.mc_list.item0.free",
          "mc_IAP.mc_list.item0.icon",
          "mc_IAP.mc_list.item0.mc_cost",
          "mc_IAP.mc_list.item0.mc_cost.discount",
          "mc_IAP.mc_list.item0.mc_cost.tf_text",
          "mc_IAP.mc_list.item0.mc_cost.tf_shadow",
          "mc_IAP.back_container",
          "mc_IAP.back_container.btn_back",
          "mc_IAP.btn_freecash",
          "mc_IAP.btn_freecash.label",
          "mc_IAP.btn_freecash.label.mc_currency",
          "mc_IAP.mc_cash",
          "mc_IAP.mc_cash.tf_cash",
          "mc_MoreFuel",
          "mc_MoreFuel.btn_cancel",
          "mc_MoreFuel.btn_goto",
          "mc_MoreFuel.btn_buynow",
          "mc_MoreFuel.btn_buynow.mc_currency",
          "mc_MoreFuel.btn_buynow.label",
          "mc_MoreFuel.btn_buynow.label.tf_cash",
          "mc_MoreFuel.btn_buynow.label.tf_cash_shadow",
          "mc_MoreFuel.tf_time",
          "mc_MoreFuel.tf_time_shadow",
          "mc_MoreCredits",
          "mc_MoreCredits.btn_cancel",
          "mc_MoreCredits.btn_getnow",
          "mc_MoreCredits.btn_getnow.mc_currency",
          "mc_MoreCredits.btn_getnow.label",
          "mc_MoreCredits.btn_getnow.label.tf_cash",
          "mc_MoreCredits.btn_getnow.label.tf_cash_shadow",
          "mc_MoreCredits.mc_coin",
          "mc_MoreCredits.tf_needcurrency",
          "mc_MoreCredits.tf_needcurrency_shadow",
          "mc_MoreCredits.tf_element",
          "mc_MoreCredits.tf_element_shadow"},
         {},
         {{"mc_IAP.btn_freecash.label.mc_currency", 1},
          {"mc_MoreFuel.btn_buynow.mc_currency", 1},
          {"mc_MoreCredits.btn_getnow.mc_currency", 1},
          {"mc_IAP.mc_list.item0.icon", 2}},
         {"dummy_01.png"},
         {"mc_IAP.back_container.btn_back", "mc_IAP.mc_list.item0.btn_buy", "mc_IAP.btn_freecash",
          "mc_MoreFuel.btn_cancel", "mc_MoreFuel.btn_goto", "mc_MoreFuel.btn_buynow", "mc_MoreCredits.btn_cancel",
          "mc_MoreCredits.btn_getnow"},
         {}},
        {"garage.swf",
         {"root1",
          "main_dash",
          "btn_right",
          "btn_left",
          "car_info",
          "car_info.tf_name",
          "car_info.tf_type",
          "car_info.tf_class",
          "home_container",
          "home_container.btn_home",
          "car_select",
          "car_select.list",
          "car_select.mc_portraits",
          "car_select.list.item_pre0",
          "car_select.list.item_pre0.mc_icon_locked",
          "car_select.list.item_pre0.mc_icon",
          "car_select.list.item_pre0.mc_lock_icon",
          "car_select.list.item_pre0.carrot",
          "car_select.list.item_pre1",
          "car_select.list.item_pre1.mc_icon_locked",
          "car_select.list.item_pre1.mc_icon",
          "car_select.list.item_pre1.mc_lock_icon",
          "car_select.list.item_pre1.carrot",
          "car_select.list.item0",
          "car_select.list.item0.mc_icon_locked",
          "car_select.list.item0.mc_icon",
          "car_select.list.item0.mc_lock_icon",
          "car_select.list.item0.carrot",
          "car_select.list.item1",
          "car_select.list.item1.mc_icon_locked",
          "car_select.list.item1.mc_icon",
          "car_select.list.item1.mc_lock_icon",
          "car_select.list.item1.carrot",
          "car_select.list.item2",
          "car_select.list.item2.mc_icon_locked",
          "car_select.list.item2.mc_icon",
          "car_select.list.item2.mc_lock_icon",
          "car_select.list.item2.carrot",
          "car_select.list.item3",
          "car_select.list.item3.mc_icon_locked",
          "car_select.list.item3.mc_icon",
          "car_select.list.item3.mc_lock_icon",
          "car_select.list.item3.carrot",
          "car_select.list.item4",
          "car_select.list.item4.mc_icon_locked",
          "car_select.list.item4.mc_icon",
          "car_select.list.item4.mc_lock_icon",
          "car_select.list.item4.carrot",
          "car_select.list.item_post0",
          "car_select.list.item_post0.mc_icon_locked",
          "car_select.list.item_post0.mc_icon",
          "car_select.list.item_post0.mc_lock_icon",
          "car_select.list.item_post0.carrot",
          "car_select.list.item_post1",
          "car_select.list.item_post1.mc_icon_locked",
          "car_select.list.item_post1.mc_icon",
          "car_select.list.item_post1.mc_lock_icon",
          "car_select.list.item_post1.carrot",
          "video_button",
          "video_button.btn_video",
          "unlocked_buttons",
          "unlocked_buttons.btn_upgrade",
          "unlocked_buttons.btn_costumes",
          "locked_buttons",
          "locked_buttons.btn_buy",
          "locked_buttons.btn_buy.tf_title",
          "locked_buttons.btn_collect",
          "upgrade_dash",
          "upgrade_dash.dashboard",
          "upgrade_dash.btn_tires",
          "upgrade_dash.btn_engine",
          "upgrade_dash.btn_shifts",
          "upgrade_dash.btn_nitro",
          "upgrade_display",
          "upgrade_display.anim",
          "upgrade_display.anim.tf_title",
          "upgrade_display.anim.tf_wait_title",
          "upgrade_display.anim.tf_wait_time",
          "upgrade_display.anim.dummy",
          "upgrade_display.anim.bar",
          "upgrade_display.anim.bar.tf_title",
          "upgrade_display.anim.bar.blue_bar",
          "upgrade_display.anim.bar.green_bar",
          "upgrade_display.anim.btn_buy",
          "upgrade_display.anim.btn_buy.tf_title",
          "back_container",
          "back_container.btn_back",
          "tf_title",
          "tf_title_number",
          "stats_preview",
          "stats_preview.anim",
          "stats_preview.anim.btn_open",
          "stats_preview.anim.preview",
          "stats_preview.anim.preview.tf_title",
          "stats_preview.anim.preview.tf_type",
          "stats_preview.anim.preview.btn_close",
          "stats_preview.anim.preview.speed",
          "stats_preview.anim.preview.speed.tf_title",
          "stats_preview.anim.preview.speed.blue_bar",
          "stats_preview.anim.preview.speed.green_bar",
          "stats_preview.anim.preview.acceleration",
          "stats_preview.anim.preview.acceleration.tf_title",
          "stats_preview.anim.preview.acceleration.blue_bar",
          "stats_preview.anim.preview.acceleration.green_bar",
          "stats_preview.anim.preview.handling",
          "stats_preview.anim.preview.handling.tf_title",
          "stats_preview.anim.preview.handling.blue_bar",
          "stats_preview.anim.preview.handling.green_bar",
          "stats_preview.anim.preview.nitro",
          "stats_preview.anim.preview.nitro.tf_title",
          "stats_preview.anim.preview.nitro.blue_bar",
          "stats_preview.anim.preview.nitro.green_bar"},
         {{"main_dash", "hide"},
          {"main_dash", "close"},
          {"car_select", "show"},
          {"car_select", "open"},
          {"car_select", "hide"},
          {"car_select", "close"},
          {"car_select", "show_unlocked_end"},
          {"car_select", "show_locked_end"},
          {"video_button", "show"},
          {"video_button", "hide"},
          {"video_button", "close"},
          {"unlocked_buttons", "show"},
          {"unlocked_buttons", "open"},
          {"unlocked_buttons", "hide"},
          {"unlocked_buttons", "close"},
          {"locked_buttons", "show"},
          {"locked_buttons", "open"},
          {"locked_buttons", "hide"},
          {"locked_buttons", "close"},
          {"upgrade_dash", "show"},
          {"upgrade_dash", "open"},
          {"upgrade_dash", "hide"},
          {"upgrade_dash", "close"},
          {"upgrade_display", "show"},
          {"upgrade_display", "hide"},
          {"stats_preview", "show"},
          {"stats_preview", "open"},
          {"stats_preview", "hide"},
          {"stats_preview", "close"},
          {"stats_preview.anim", "show"},
          {"stats_preview.anim", "open"},
          {"stats_preview.anim", "hide"},
          {"stats_preview.anim", "close"}},
         {{"upgrade_display.anim.bar.blue_bar", 10},
          {"upgrade_display.anim.bar.green_bar", 10},
          {"stats_preview.anim.preview.speed.blue_bar", 10},
          {"stats_preview.anim.preview.acceleration.blue_bar", 10},
          {"stats_preview.anim.preview.handling.blue_bar", 10},
          {"stats_preview.anim.preview.nitro.blue_bar", 10},
          {"car_select.list.item_pre0.mc_icon", 8},
          {"car_select.list.item_pre1.mc_icon", 8},
          {"car_select.list.item0.mc_icon", 8},
          {"car_select.list.item1.mc_icon", 8},
          {"car_select.list.item2.mc_icon", 8},
          {"car_select.list.item3.mc_icon", 8},
          {"car_select.list.item4.mc_icon", 8},
          {"car_select.list.item_post0.mc_icon", 8},
          {"car_select.list.item_post1.mc_icon", 8}},
         {"GarageUpgradeDummy", "CarDummy00", "CarDummy01", "CarDummy02", "CarDummy03", "CarDummy04", "CarDummy05",
          "CarDummy06", "CarDummy07", "CarDummy08"},
         {"btn_left", "btn_right", "home_container.btn_home", "back_container.btn_back", "unlocked_buttons.btn_upgrade",
          "unlocked_buttons.btn_costumes", "locked_buttons.btn_buy", "locked_buttons.btn_collect",
          "video_button.btn_video", "upgrade_dash.btn_tires", "upgrade_dash.btn_engine", "upgrade_dash.btn_shifts",
          "upgrade_dash.btn_nitro", "upgrade_display.anim.btn_buy", "stats_preview.anim.btn_open",
          "stats_preview.anim.preview.btn_close"},
         {}},
        {"garage_notifications.swf",
         {"popup", "popup.anim", "popup.anim.btn_close", "popup.anim.tf_title", "popup.anim.tf_msg",
          "popup.anim.unlock_dummy", "popup.anim.btn_class", "popup.anim.icon_upgrade", "popup.anim.arrow",
          "popup.anim.upgrade_dummy"},
         {{"popup", "show"},
          {"popup", "hide"},
          {"popup.anim.icon_upgrade", "engine"},
          {"popup.anim.icon_upgrade", "shifts"},
          {"popup.anim.icon_upgrade", "tire"},
          {"popup.anim.icon_upgrade", "nitro"}},
         {},
         {"CarDummy"},
         {"popup.anim.btn_close", "popup.anim.btn_class"},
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

// What the player library asks of the program around it, reduced to what a headless test needs: a
// font file for any font, and a place for the library's messages. The tests compare the collected
// messages with an empty string, so a complaint from the player fails the test and is printed in
// the failure.
class Host : public swfcore::HostInterface {
public:
    // The description is ignored: whatever font name or style a movie asks for, the answer is the
    // same file and the result is "found". Movies can therefore name fonts that are not installed
    // on the machine running the tests.
    bool findFontFile(const swfcore::FontDescription&, swfcore::FontFileInfo& out) override
    {
        // Only the path is filled in, and nothing here checks that the file exists.
        out.path = kFontFile;
        return true;
    }
    // Keeps every message except trace output and those containing "missing glyph" anywhere in
    // their text. The level is otherwise not looked at, so even a message that is only informative
    // ends up in messages and fails the tests that require it to be empty.
    int print(int level, const char* text) override
    {
        // Without a window the player has no glyph maker for device fonts.
        if (level != swfcore::kLogTrace && std::strstr(text, "missing glyph") == nullptr) {
            // Messages are joined as they come, with no separator added, so several in a row read
            // as one text unless they bring their own line breaks.
            messages += text;
        }
        // Reports the full length in the manner of printf, for messages that were filtered out as
        // well, so the caller sees no difference between a kept and a dropped one.
        return int(std::strlen(text));
    }
    // Grows for as long as the host lives. Each Loaded has its own Host, so a message is charged
    // to the movie that caused it.
    std::string messages;
};

// Ties the library's start and shutdown to a scope, so that shutdown also runs when a failed
// ASSERT returns from a test early. As a member of Loaded it makes the library start afresh for
// every movie.
class LibraryScope {
public:
    // The library is given the address of the host, so the host has to outlive this object; Loaded
    // sees to that by declaring it first.
    explicit LibraryScope(Host& host) { swfcore::init_library(&host); }
    ~LibraryScope() { swfcore::shutdown_library(); }
    // A copy would call shutdown_library a second time for a single init_library.
    LibraryScope(const LibraryScope&) = delete;
    LibraryScope& operator=(const LibraryScope&) = delete;
};

// Every movie written with its layout index into a temporary folder.
class Movies {
public:
    // Builds the whole set of movies at once. That is why the tests create one Movies before their
    // loop and share it between all contracts, instead of building again for every row. The folder
    // member is ready before this body runs, and it must stay alive while any movie is loaded from
    // it.
    Movies() : mFolder("ui-contract")
    {
        std::string error;
        built = uimovies::build_all_with_layouts(UI_MOVIES_DESCRIPTION, mFolder.Path(), error);
        // A constructor cannot use googletest's fatal assertions, so a failed build is recorded
        // here and the test continues; the builder's own error text is added to the failure.
        EXPECT_TRUE(built) << error;
    }
    // Joins the folder and the file name and does not look whether the file is there. The result
    // is a new string, so a caller that needs a character pointer must use it before the string
    // goes away.
    std::string path(const char* name) const { return mFolder / name; }
    bool built = false;

private:
    zktest::TempFolder mFolder;
};

// One movie loaded by the player with its first frame run.
class Loaded {
public:
    // Loads, runs a frame and takes the root handle, in that order: the root can be asked for only
    // once there is a movie, and the clips of the first frame and what the scripts set up are in
    // place when a test starts its lookups. A failed load is kept in "loaded" and not reported
    // here, so a test that depends on it has to check the flag.
    Loaded(const Movies& movies, const char* name)
    {
        // The temporary string from path() lives until the end of this statement, so its pointer
        // is valid for the whole of the load call.
        loaded = fx.load(movies.path(name).c_str());
        // A time step of 0 runs the first frame without letting any time pass, so the clips are
        // checked where the movie starts.
        fx.update(0);
        root = fx.getRootHandle();
    }
    // Runs before any member is destroyed, so the movie is unloaded while the player, the library
    // and the host are all still there.
    ~Loaded() { fx.unload(); }
    // A copy would unload the movie twice and shut the library down twice.
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;

    // Resolves a dotted path relative to the root, for example "countdown.mc_red" as mc_red inside
    // countdown. Callers must test the handle with isValid, which is how the tests tell a missing
    // clip from one that is there.
    CharacterHandle find(const char* path) { return fx.findCharacterHandle(path, root); }

    // Calls a script method on a clip and hands back what it returned. The arguments go to the
    // player as a pointer and a count taken from the vector, so the vector must stay unchanged
    // during the call; an empty one passes a count of 0.
    ASValue invoke(CharacterHandle clip, const char* name, const std::vector<ASValue>& arguments)
    {
        // Starts out undefined and is filled in by the call. Tests that care about the answer
        // therefore check isUndefined before they convert it.
        ASValue result;
        clip.invokeMethod(result, name, arguments.data(), int32_t(arguments.size()));
        return result;
    }

    // The order of these members is part of the design. They are built from the top down, so the
    // host exists when the library starts and the library runs before the player is made. They are
    // destroyed from the bottom up: first the root handle, then the player, then the library is
    // shut down, and the host, to which the library may still print, goes last.
    Host host;
    // Built from the host above it, which must therefore stay declared earlier.
    LibraryScope library{host};
    swfcore::FlashFX fx;
    // Declared after the player, so the handle is let go before the player it came from.
    CharacterHandle root;
    bool loaded = false;
};

// Looks up every listed path in a freshly loaded movie. A missing path is a plain EXPECT failure,
// so one run reports all the paths that are gone, whereas a movie that does not load or has no
// root ends the test, as none of its paths could resolve.
TEST(UiContract, EveryPathResolvesFromTheRoot)
{
    Movies movies;
    for (const Contract& c : Contracts()) {
        // Adds the movie's file name to every failure in this pass of the loop. The paths alone
        // would not tell them apart, since names such as root1 are listed for many movies.
        SCOPED_TRACE(c.movie);
        // Created inside the loop, so each movie gets its own library, player and empty message
        // list, and is unloaded before the next one is loaded.
        Loaded movie(movies, c.movie);
        ASSERT_TRUE(movie.loaded);
        ASSERT_TRUE(movie.root.isValid());
        for (const char* path : c.clips) {
            EXPECT_TRUE(movie.find(path).isValid()) << path;
        }
        // Compared after the lookups, so it covers the load, the first frame and anything the
        // player printed while it searched for the paths.
        EXPECT_EQ(movie.host.messages, "");
    }
}

// Checks both ways the game moves a clip: by label and by frame number. Labels are only looked up
// and the clip does not move, so they are done first, while the movie still stands on its first
// frame.
TEST(UiContract, EveryLabelHasAFrameOnItsClip)
{
    Movies movies;
    for (const Contract& c : Contracts()) {
        SCOPED_TRACE(c.movie);
        Loaded movie(movies, c.movie);
        for (const Label& l : c.labels) {
            // Frames count from 0, so 0 is a good answer for a label on the clip's first frame and
            // only a negative one means that the label is not there. Both the path and the label
            // are printed, because the same label name is used on many clips.
            EXPECT_GE(movie.find(l.clip).getFrameByLabel(l.label), 0) << l.clip << " " << l.label;
        }
        for (const LastFrame& f : c.lastFrames) {
            CharacterHandle clip = movie.find(f.clip);
            // Moves the clip for real and then reads the frame back. For level_gauge.bar with 100,
            // the clip must report 100 afterwards; a clip with too few frames cannot be there. The
            // clip stays on that frame until the movie is unloaded, so a later entry whose path
            // leads through it would be looked up on its last frame and not on its first.
            clip.gotoAndStop(f.frame);
            EXPECT_EQ(clip.getCurrentFrame(), f.frame) << f.clip;
        }
    }
}

// The game swaps these bitmaps by export name, so the check goes to the movie's definition and not
// to the clips on the stage. Being used somewhere in the movie is not enough: the name has to be
// among the exported resources and has to belong to a bitmap.
TEST(UiContract, EveryBitmapIsExported)
{
    Movies movies;
    for (const Contract& c : Contracts()) {
        SCOPED_TRACE(c.movie);
        Loaded movie(movies, c.movie);
        // The pointers are checked with ASSERT at each step, since the following line uses them. A
        // failure ends the whole test, and the movies after this one are not looked at.
        ASSERT_NE(movie.fx.getRoot(), nullptr);
        swfcore::MovieDefImpl* definition = movie.fx.getRoot()->getDefinition();
        ASSERT_NE(definition, nullptr);
        for (const char* name : c.bitmaps) {
            swfcore::CharacterDef* exported = definition->getExportedResource(name);
            // Fatal for the same reason: the type check below calls a method on the resource.
            ASSERT_NE(exported, nullptr) << name;
            // An exported resource can be something other than a bitmap, such as a sprite with the
            // same name. Asking for the type id tells them apart, so a name that resolves to the
            // wrong kind fails as well.
            EXPECT_TRUE(exported->is(swfcore::BitmapCharacterDef::kBitmapCharacterDefId)) << name;
        }
    }
}

// The components' root functions, and the buttons' own "hide" and "show".
TEST(UiContract, RootScalesMenusAndHoldsNoInputFocus)
{
    // The movies are built once and each is then loaded by itself, so the menu size set on one
    // root is never seen by the next.
    Movies movies;
    for (const Contract& c : Contracts()) {
        SCOPED_TRACE(c.movie);
        Loaded movie(movies, c.movie);
        // The size differs from one movie side to the other, so a function that mixed up width and
        // height would store 640 by 1136 and fail both comparisons below.
        movie.invoke(movie.root, "scaleMenus", {ASValue(1136.0), ASValue(640.0)});
        ASValue width, height;
        // The function's return value is not used; what counts is that it leaves the size in
        // members of the root, where they can be read back.
        movie.root.getMember(width, swfcore::String("menuWidth"));
        movie.root.getMember(height, swfcore::String("menuHeight"));
        EXPECT_EQ(width.toInt(), 1136);
        EXPECT_EQ(height.toInt(), 640);
        ASValue focus = movie.invoke(movie.root, "hasInputFocus", {});
        // Rules out an undefined answer before the conversion. In ActionScript undefined converts
        // to false, and false is just what the next line expects, so without this check a root
        // that had no such function could pass.
        EXPECT_FALSE(focus.isUndefined());
        // Nothing in this test gives a text field the focus, so a freshly loaded movie has to
        // answer no.
        EXPECT_FALSE(focus.toBool());
        for (const char* path : c.buttons) {
            CharacterHandle button = movie.find(path);
            // Stops the test here, because hiding and showing an invalid clip would say nothing.
            // For buttons that are not in the clips list, this is also the only place where their
            // path is checked.
            ASSERT_TRUE(button.isValid()) << path;
            // Hiding comes first on purpose of the check below: a button that is visible from the
            // start would pass a test of "show" alone. After "hide" it must be invisible, so being
            // visible again can only come from "show".
            movie.invoke(button, "hide", {});
            EXPECT_FALSE(button.isVisible()) << path;
            movie.invoke(button, "show", {});
            EXPECT_TRUE(button.isVisible()) << path;
        }
        // Comes last, so that an error a script raised in scaleMenus, hasInputFocus, "hide" or
        // "show" is caught too, and not just those from the load.
        EXPECT_EQ(movie.host.messages, "");
    }
}

// The layout index names every contract path that draws, and none that
// does not.
TEST(UiContract, EveryDrawnPathIsInTheLayoutIndex)
{
    // Works on the text of the index alone. Neither the player nor the temporary folder is needed,
    // because build_layout reads the description and returns the index for one movie as a string.
    for (const Contract& c : Contracts()) {
        SCOPED_TRACE(c.movie);
        // Declared inside the loop, so each movie starts with an empty index and cannot find a
        // path left over from the one before.
        std::string text, error;
        // Fatal for the test, as every path would otherwise be reported missing from an index that
        // was never made. The builder's error text is printed in its place.
        ASSERT_TRUE(uimovies::build_layout(UI_MOVIES_DESCRIPTION, c.movie, text, error)) << error;
        // Searches the text for the path as a whole JSON key followed by an array, not by parsing
        // it. The quotes on both sides stop partial matches: for countdown it looks for
        // "countdown": [ and does not find it within "countdown.mc_red": [. It depends on the
        // exact spacing the index is written with, one space after the colon, so a change of that
        // format has to be made here too.
        auto listed = [&text](const char* path) {
            return text.find("\"" + std::string(path) + "\": [") != std::string::npos;
        };
        for (const char* path : c.clips) {
            // True when the contract says that the path draws nothing on the first frame. The list
            // is short, so it is simply walked for each path, and an entry that is not also in
            // clips has no effect.
            bool empty = false;
            for (const char* nothing : c.drawsNothing) {
                // Compares the characters with strcmp, because equal string literals in two lists
                // need not share an address. Once a match is found, the flag stays set for the
                // rest of the walk.
                empty = empty || std::strcmp(nothing, path) == 0;
            }
            // Works in both directions. A path that draws must be in the index, and one named in
            // drawsNothing must not be, so an entry in that list fails as soon as its clip starts
            // to draw and has to be taken out again.
            EXPECT_EQ(listed(path), !empty) << path;
        }
    }
}

}  // namespace contract_test
