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
          "mc_EndResults",
          "mc_nitro.pointer",
          "mc_QTE",
          "mc_QTE.dir",
          "root1"},
         {{"mc_nitro", "passive"},
          {"mc_nitro", "full"},
          {"mc_nitro", "cool_down"},
          {"mc_nitro", "inactive_feedback"},
          {"countdown.mc_anim", "fadeout"},
          {"mc_Results", "init"},
          {"mc_Results", "show_results"},
          {"mc_Results", "outro"},
          {"mc_EndResults", "outroSorry"},
          {"mc_QTE.dir", "failed"}},
         {{"mc_nitro.boost_bar", 100},
          {"gauge.mc_lights", 60},
          {"countdown.mc_red", 2},
          {"mc_QTE", 3},
          {"mc_QTE.dir", 146}},
         {"Rival", "LeaderPos", "LoserPos", "task_00.png", "task_01.png", "task_02.png"},
         {"pause_container.btn_back", "mc_results.btn_redo", "mc_nitro.btn_boost"},
         {}},
        {"dialog_bubble.swf",
         {"root1",
          "mc_bubble",
          "mc_bubble.tf_text",
          "mc_tutorial",
          "mc_tutorial.Dialog_0",
          "mc_tutorial.Dialog_0.anim.tf",
          "mc_tutorial.Dialog_0.anim.Icon",
          "mc_tutorial.Dialog_1",
          "mc_tutorial.Dialog_1.anim.tf",
          "mc_tutorial.Dialog_1.anim.Icon",
          "mc_tutorial.Dialog_2",
          "mc_tutorial.Dialog_2.anim.tf",
          "mc_tutorial.Dialog_2.anim.Icon",
          "mc_tutorial.Dialog_3",
          "mc_tutorial.Dialog_3.anim.tf",
          "mc_tutorial.Dialog_3.anim.Icon",
          "mc_tutorial.ButtonPointer",
          "mc_tutorial.Touch",
          "mc_tutorial.Swipe",
          "mc_tutorial.mc_portraits",
          "mc_tutorial.btnLayer",
          "mc_dialog",
          "mc_dialog.mc_portrait_left",
          "mc_dialog.mc_portrait_right",
          "mc_dialog.mc_bubble",
          "mc_dialog.mc_bubble.dialog_text",
          "mc_dialog.mc_bubble.Arrow",
          "mc_quest_icons",
          "mc_quest_icons.btn_quest1",
          "mc_quest_icons.btn_quest1.mc_icon",
          "mc_quest_icons.btn_quest1.mc_icon.mc_new",
          "mc_quest_icons.btn_quest2",
          "mc_quest_icons.btn_quest2.mc_icon",
          "mc_quest_icons.btn_quest2.mc_icon.mc_new",
          "mc_quest_icons.btn_quest3",
          "mc_quest_icons.btn_quest3.mc_icon",
          "mc_quest_icons.btn_quest3.mc_icon.mc_new",
          "mc_quest_icons.btn_quest4",
          "mc_quest_icons.btn_quest4.mc_icon",
          "mc_quest_icons.btn_quest4.mc_icon.mc_new",
          "mc_quest_icons.btn_quest5",
          "mc_quest_icons.btn_quest5.mc_icon",
          "mc_quest_icons.btn_quest5.mc_icon.mc_new",
          "mc_quest",
          "mc_quest.mc_portraits",
          "mc_quest.mc_intro",
          "mc_quest.mc_tasks",
          "mc_quest.mc_done",
          "mc_quest.mc_intro.mc_intro_anim.mc_title.tf_Title",
          "mc_quest.mc_intro.mc_intro_anim.mc_intro_content.tf_Intro",
          "mc_quest.mc_intro.mc_intro_anim.btn_ok",
          "mc_quest.mc_tasks.mc_tasks_anim.tf_Title",
          "mc_quest.mc_tasks.mc_tasks_anim.tf_Hint",
          "mc_quest.mc_tasks.mc_tasks_anim.btn_close",
          "mc_quest.mc_tasks.mc_tasks_anim.mc_task_1",
          "mc_quest.mc_tasks.mc_tasks_anim.mc_task_1.btn_skip_task",
          "mc_quest.mc_tasks.mc_tasks_anim.mc_task_1.btn_skip_task.tf_skip_amt",
          "mc_quest.mc_tasks.mc_tasks_anim.mc_task_1.btn_skip_task.tf_skip_amt_shadow",
          "mc_quest.mc_tasks.mc_tasks_anim.mc_task_1.tf_task",
          "mc_quest.mc_tasks.mc_tasks_anim.mc_task_1.tf_progress",
          "mc_quest.mc_tasks.mc_tasks_anim.mc_task_1.btn_goto",
          "mc_quest.mc_tasks.mc_tasks_anim.mc_task_2",
          "mc_quest.mc_tasks.mc_tasks_anim.mc_task_2.btn_skip_task",
          "mc_quest.mc_tasks.mc_tasks_anim.mc_task_2.btn_skip_task.tf_skip_amt",
          "mc_quest.mc_tasks.mc_tasks_anim.mc_task_2.btn_skip_task.tf_skip_amt_shadow",
          "mc_quest.mc_tasks.mc_tasks_anim.mc_task_2.tf_task",
          "mc_quest.mc_tasks.mc_tasks_anim.mc_task_2.tf_progress",
          "mc_quest.mc_tasks.mc_tasks_anim.mc_task_2.btn_goto",
          "mc_quest.mc_done.mc_done_anim.tf_Title",
          "mc_quest.mc_done.mc_done_anim.tf_Done",
          "mc_quest.mc_done.mc_done_anim.mc_portraits",
          "mc_quest.mc_done.mc_done_anim.tf_Reward_1",
          "mc_quest.mc_done.mc_done_anim.tf_Reward_1_shadow",
          "mc_quest.mc_done.mc_done_anim.tf_Reward_2",
          "mc_quest.mc_done.mc_done_anim.tf_Reward_2_shadow",
          "mc_quest.mc_done.mc_done_anim.btn_ok",
          "mc_pause",
          "mc_pause.anim.btn_resume",
          "mc_pause.anim.btn_resume.label.tf_label",
          "mc_pause.anim.btn_resume.label.tf_label_shadow",
          "mc_pause.anim.btn_quit",
          "mc_pause.anim.btn_quit.label.tf_label",
          "mc_pause.anim.btn_quit.label.tf_label_shadow",
          "mc_pause.anim.btn_replay",
          "mc_pause.anim.btn_replay.label.tf_label",
          "mc_pause.anim.btn_replay.label.tf_label_shadow",
          "mc_pause.anim.btn_replay.label.tf_cash",
          "mc_pause.anim.btn_replay.label.tf_cash_shadow",
          "mc_pause.anim.btn_replay.label.mc_currency",
          "mc_pause.anim.desc1.tf_text",
          "mc_pause.anim.desc1.tf_shadow",
          "mc_pause.anim.desc2.tf_text",
          "mc_pause.anim.desc2.tf_shadow",
          "mc_pause.anim.desc3.tf_text",
          "mc_pause.anim.desc3.tf_shadow"},
         {{"mc_dialog.mc_bubble", "show_left"},
          {"mc_dialog.mc_bubble", "show_right"},
          {"mc_quest.mc_intro", "intro"},
          {"mc_quest.mc_intro", "outro"},
          {"mc_quest.mc_tasks", "intro"},
          {"mc_quest.mc_tasks", "outro"},
          {"mc_quest.mc_done", "intro"},
          {"mc_quest.mc_done", "outro"}},
         {{"mc_tutorial.ButtonPointer", 4},
          {"mc_tutorial.Dialog_0.anim.Icon", 2},
          {"mc_tutorial.Dialog_1.anim.Icon", 2},
          {"mc_tutorial.Dialog_2.anim.Icon", 2},
          {"mc_tutorial.Dialog_3.anim.Icon", 2},
          {"mc_quest.mc_done.mc_done_anim.mc_portraits", 5},
          {"mc_pause.anim.btn_replay.label.mc_currency", 1},
          {"mc_quest_icons.btn_quest1.mc_icon", 9},
          {"mc_quest_icons.btn_quest2.mc_icon", 9},
          {"mc_quest_icons.btn_quest3.mc_icon", 9},
          {"mc_quest_icons.btn_quest4.mc_icon", 9},
          {"mc_quest_icons.btn_quest5.mc_icon", 9}},
         {"task_00.png", "task_01.png", "task_02.png"},
         {"mc_quest_icons.btn_quest1", "mc_quest_icons.btn_quest2", "mc_quest_icons.btn_quest3",
          "mc_quest_icons.btn_quest4", "mc_quest_icons.btn_quest5", "mc_quest.mc_intro.mc_intro_anim.btn_ok",
          "mc_quest.mc_tasks.mc_tasks_anim.btn_close", "mc_quest.mc_tasks.mc_tasks_anim.mc_task_1.btn_skip_task",
          "mc_quest.mc_tasks.mc_tasks_anim.mc_task_2.btn_skip_task",
          "mc_quest.mc_tasks.mc_tasks_anim.mc_task_1.btn_goto", "mc_quest.mc_tasks.mc_tasks_anim.mc_task_2.btn_goto",
          "mc_quest.mc_done.mc_done_anim.btn_ok", "mc_pause.anim.btn_resume", "mc_pause.anim.btn_quit",
          "mc_pause.anim.btn_replay"},
         {}},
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
        {"stickers.swf",
         {"root1",
          "popup_sticker_hint",
          "popup_sticker_hint.anim.tf_title",
          "popup_sticker_hint.anim.tf_hint",
          "popup_sticker_hint.anim.btn_close",
          "popup_sticker_hint.anim.btn_shortcut",
          "popup_stickers",
          "popup_stickers.anim.mask.btn_close",
          "popup_stickers.anim.mask.tf_buy_now",
          "popup_stickers.anim.mask.tf_congrats",
          "popup_stickers.anim.mask.btn_buy",
          "popup_stickers.anim.mask.btn_buy.tf_title",
          "popup_stickers.anim.mask.dummy",
          "popup_stickers.anim.mask.btn_lock0",
          "popup_stickers.anim.mask.btn_lock1",
          "popup_stickers.anim.mask.btn_lock2",
          "popup_stickers.anim.mask.btn_lock3",
          "popup_stickers.anim.mask.btn_lock4",
          "popup_stickers.anim.mask.btn_lock5",
          "popup_stickers.anim.mask.btn_lock6",
          "popup_stickers.anim.mask.btn_lock7",
          "popup_stickers.anim.mask.btn_lock8",
          "popup_stickers.anim.mask.btn_lock9",
          "popup_stickers.anim.mask.btn_lock10",
          "popup_stickers.anim.mask.btn_lock11"},
         {{"popup_stickers", "show"},
          {"popup_stickers", "hide"},
          {"popup_sticker_hint", "show"},
          {"popup_sticker_hint", "hide"},
          {"popup_stickers.anim.mask.btn_lock0", "hide"},
          {"popup_stickers.anim.mask.btn_lock0", "hide_end"},
          {"popup_stickers.anim.mask.btn_lock1", "hide"},
          {"popup_stickers.anim.mask.btn_lock1", "hide_end"},
          {"popup_stickers.anim.mask.btn_lock2", "hide"},
          {"popup_stickers.anim.mask.btn_lock2", "hide_end"},
          {"popup_stickers.anim.mask.btn_lock3", "hide"},
          {"popup_stickers.anim.mask.btn_lock3", "hide_end"},
          {"popup_stickers.anim.mask.btn_lock4", "hide"},
          {"popup_stickers.anim.mask.btn_lock4", "hide_end"},
          {"popup_stickers.anim.mask.btn_lock5", "hide"},
          {"popup_stickers.anim.mask.btn_lock5", "hide_end"},
          {"popup_stickers.anim.mask.btn_lock6", "hide"},
          {"popup_stickers.anim.mask.btn_lock6", "hide_end"},
          {"popup_stickers.anim.mask.btn_lock7", "hide"},
          {"popup_stickers.anim.mask.btn_lock7", "hide_end"},
          {"popup_stickers.anim.mask.btn_lock8", "hide"},
          {"popup_stickers.anim.mask.btn_lock8", "hide_end"},
          {"popup_stickers.anim.mask.btn_lock9", "hide"},
          {"popup_stickers.anim.mask.btn_lock9", "hide_end"},
          {"popup_stickers.anim.mask.btn_lock10", "hide"},
          {"popup_stickers.anim.mask.btn_lock10", "hide_end"},
          {"popup_stickers.anim.mask.btn_lock11", "hide"},
          {"popup_stickers.anim.mask.btn_lock11", "hide_end"}},
         {},
         {"StickerDummy"},
         {"popup_stickers.anim.mask.btn_close", "popup_stickers.anim.mask.btn_buy", "popup_sticker_hint.anim.btn_close",
          "popup_sticker_hint.anim.btn_shortcut", "popup_stickers.anim.mask.btn_lock0",
          "popup_stickers.anim.mask.btn_lock1", "popup_stickers.anim.mask.btn_lock2",
          "popup_stickers.anim.mask.btn_lock3", "popup_stickers.anim.mask.btn_lock4",
          "popup_stickers.anim.mask.btn_lock5", "popup_stickers.anim.mask.btn_lock6",
          "popup_stickers.anim.mask.btn_lock7", "popup_stickers.anim.mask.btn_lock8",
          "popup_stickers.anim.mask.btn_lock9", "popup_stickers.anim.mask.btn_lock10",
          "popup_stickers.anim.mask.btn_lock11"},
         {}},
        {"unlock_rewards.swf",
         {"root1", "rewards", "rewards.reward1", "rewards.reward2", "rewards.reward3", "rewards.reward1.tf_name",
          "rewards.reward2.tf_name", "rewards.reward3.tf_name", "rewards.btn_ok", "next_container",
          "next_container.btn_next", "ribbon.anim.tf_title", "mc_portrait", "panel", "panel.anim.tf_msg"},
         {{"rewards", "hidden"},
          {"rewards", "show"},
          {"rewards", "open"},
          {"next_container", "show"},
          {"next_container", "open"},
          {"next_container", "hide"},
          {"panel", "show"},
          {"panel", "hide"}},
         {},
         {"Reward1Dummy"},
         {"rewards.btn_ok", "next_container.btn_next"},
         {}},
        {"tycoon_shop.swf",
         {"root1", "shop_dash", "shop_dash.anim.list", "shop_dash.anim.list.item_0", "shop_dash.anim.info.btn_back",
          "shop_dash.anim.info.btn_buy"},
         {},
         {},
         {},
         {"shop_dash.anim.info.btn_back", "shop_dash.anim.info.btn_buy"},
         {}},
        {"tycoon_popups.swf", {"root1", "unlock", "unlock.anim.btn_yes"}, {}, {}, {}, {"unlock.anim.btn_yes"}, {}},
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
