/*
 * Loads the UI movies in the player and checks what the game relies on in them: clip paths, frame
 * labels, script functions, button events, the announcer's states and the native calls made by the
 * panels' timelines. A test builds a UiMovie, finds clips by dotted path from the root, drives
 * them with calls, cursor input or frames, and then reads the clip handles or the text gathered in
 * the host. Listeners and natives are plain functions, so what they hear goes to gHeard and
 * gNatives, which have to be emptied before the part under test. The player library serves one
 * movie at a time, so a UiMovie must be gone before the next one is built. The last test needs no
 * player and checks the builder's error texts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MovieFixture.h"
#include "UiMovies.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/NativeListenerFunction.h"
#include "swfcore/swf/Rect.h"
#include "zktest/TempFolder.h"

namespace uimovies_test {

using swfcore::ASValue;
using swfcore::CharacterHandle;

// One of the shared movies, loaded by the player and its first frame run.
class UiMovie : public movie_fixture::LoadedMovie<> {
public:
    explicit UiMovie(const char* name) : LoadedMovie(name) {}

    // Calls a root function; the answer, and the lines it traced.
    ASValue call(const char* name, const std::vector<ASValue>& arguments, std::string& traced)
    {
        // Traces pile up in the host, so they are dropped first and the caller gets the lines of
        // this call alone. The host's messages are left as they are: they add up over a whole
        // test, which is why one check at its end is enough.
        host.traces.clear();
        ASValue result;
        root.invokeMethod(result, name, arguments.data(), int32_t(arguments.size()));
        // Overwrites what the caller's string held, so one string can serve many calls, but its
        // lines must be checked before the next call.
        traced = host.traces;
        return result;
    }
};

TEST(UiMovies, EveryMovieLoadsWithoutPlayerMessages)
{
    for (const char* name : {"free_ride.swf", "dialog_bubble.swf", "grandprix.swf", "tycoon.swf"}) {
        SCOPED_TRACE(name);
        UiMovie movie(name);
        EXPECT_TRUE(movie.loaded);
        EXPECT_TRUE(movie.root.isValid());
        // Loading and running the first frame must leave the message text empty; a movie can load
        // and still fail here if the player complained about something in it.
        EXPECT_EQ(movie.host.messages, "");
    }
}

// Every clip the race display binds, with the text fields among them.
TEST(UiMovies, HoldsEveryClipOfTheRaceDisplay)
{
    // Parents are listed along with their children, and the checks below are EXPECTs, so a missing
    // parent is reported by its own path and the loop goes on to name the others.
    const char* const clips[] = {"mc_results",
                                 "mc_results.mc_title_banner",
                                 "mc_results.mc_target_time",
                                 "mc_results.mc_portraits",
                                 "mc_results.mc_your_time",
                                 "mc_results.mc_combo",
                                 "mc_results.mc_hits",
                                 "mc_results.mc_tricks",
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
                                 "lap_timer",
                                 "lap_timer.mc_challenger_icon",
                                 "lap_timer.mc_medal_icon",
                                 "lap_counter",
                                 "lap_counter.totalbkg",
                                 "announcer_new_record",
                                 "countdown",
                                 "countdown.mc_red",
                                 "countdown.mc_green",
                                 "countdown.mc_anim",
                                 "countdown.mc_off",
                                 "announcer_racing",
                                 "announcer_coins",
                                 "gauge",
                                 "gauge.mc_lights",
                                 "gauge.icon_warning",
                                 "mc_nitro",
                                 "mc_nitro.btn_boost",
                                 "mc_nitro.boost_bar",
                                 "mc_nitro.btn_boost.surface",
                                 "mc_nitro.btn_boost.glow",
                                 "mc_nitro.boost_bar.mc_feather",
                                 "mc_nitro.boost_bar.mc_sparks",
                                 "mc_nitro.boost_bar.mc_sparks_container",
                                 "mc_nitro.boost_bar.mc_sparks_container2"};
    // Kept apart from the clips because the game writes text into these: a plain clip under one of
    // these names would be found, yet could not serve as a text field.
    const char* const texts[] = {"mc_results.mc_target_time.tf_time",
                                 "mc_results.mc_combo.tf_title",
                                 "mc_results.mc_combo.tf_number",
                                 "mc_results.mc_hits.tf_title",
                                 "mc_results.mc_hits.tf_number",
                                 "mc_results.mc_tricks.tf_title",
                                 "mc_results.mc_tricks.tf_number",
                                 "lap_timer.tf_time",
                                 "lap_timer.tf_target",
                                 "lap_timer.tf_previous",
                                 "lap_counter.tf_lap_freeride",
                                 "lap_counter.tf_total",
                                 "gauge.tf_speed"};
    UiMovie movie("free_ride.swf");
    for (const char* path : clips) {
        CharacterHandle clip = movie.find(path);
        EXPECT_TRUE(clip.isValid()) << path;
        // Being found is not enough: a text field placed under a clip's name would pass the check
        // above.
        EXPECT_FALSE(clip.isEditText()) << path;
    }
    for (const char* path : texts) {
        EXPECT_TRUE(movie.find(path).isEditText()) << path;
    }
    // The counter-check: if find() gave a valid handle for any path at all, the loops above would
    // prove nothing about the clips.
    EXPECT_FALSE(movie.find("mc_nitro.no_such_clip").isValid());
}

// The labels and the last frames the race goes to (frames count from 0).
TEST(UiMovies, ClipsHaveTheLabelsAndFramesTheRaceUses)
{
    UiMovie movie("free_ride.swf");
    struct Label {
        const char* clip;
        const char* label;
    };
    for (const Label& l : {Label{"mc_nitro", "passive"}, Label{"mc_nitro", "full"}, Label{"mc_nitro", "cool_down"},
                           Label{"mc_nitro", "inactive_feedback"}, Label{"countdown.mc_anim", "fadeout"}}) {
        // A label on the first frame gives 0, so zero counts as found and a negative answer as
        // missing.
        EXPECT_GE(movie.find(l.clip).getFrameByLabel(l.label), 0) << l.clip << " " << l.label;
    }
    // The frame is an index from 0, so a clip needs one frame more than the number: LeaderBar at
    // 499 needs at least 500 frames, icon_warning at 2 at least 3.
    struct Last {
        const char* clip;
        int32_t frame;
    };
    for (const Last& l :
         {Last{"mc_nitro.boost_bar", 100}, Last{"mc_progressbar.LeaderBar", 499}, Last{"mc_progressbar.LoserBar", 499},
          Last{"gauge.mc_lights", 60}, Last{"gauge.icon_warning", 2}, Last{"countdown.mc_red", 2},
          Last{"lap_timer.mc_medal_icon", 2}}) {
        // The frame is read back after the jump, because the jump itself reports nothing: a clip
        // with too few frames shows up as a different number here.
        CharacterHandle clip = movie.find(l.clip);
        clip.gotoAndStop(l.frame);
        EXPECT_EQ(clip.getCurrentFrame(), l.frame) << l.clip;
    }
}

TEST(UiMovies, RootFunctionsTraceTheirArguments)
{
    // One call: the root function, what it is given, and the exact trace expected, with its
    // closing line break.
    struct Case {
        const char* function;
        std::vector<ASValue> arguments;
        const char* traced;
    };
    // Numbers are traced the way the script prints them, without decimals: ASValue(0.0) and
    // ASValue(1.0) come out as "0, 1". Arguments are joined by a comma and a space, and a call
    // without arguments still traces its brackets.
    const Case cases[] = {
        {"setNewComboAnnouncer", {ASValue("DRIFT x2"), ASValue("COMBO")}, "setNewComboAnnouncer(DRIFT x2, COMBO)\n"},
        {"setAnnouncer",
         {ASValue("GO"), ASValue("FAST"), ASValue(0.0), ASValue(1.0)},
         "setAnnouncer(GO, FAST, 0, 1)\n"},
        {"playAnnouncer", {}, "playAnnouncer()\n"},
        {"stopAnnouncerRightHere", {}, "stopAnnouncerRightHere()\n"},
        {"hideAnnouncer", {}, "hideAnnouncer()\n"},
        {"fadeOutAnnouncer", {}, "fadeOutAnnouncer()\n"},
        {"getAnnouncerState", {}, "getAnnouncerState()\n"},
        {"hideCoinResult", {}, "hideCoinResult()\n"},
        {"hideRecordBreaker", {}, "hideRecordBreaker()\n"},
        {"isAnnouncerRecordBreakerFinish", {}, "isAnnouncerRecordBreakerFinish()\n"},
        {"hideAnnouncerCountDown", {}, "hideAnnouncerCountDown()\n"},
    };
    // One movie serves all the rows, so the calls act on the state the earlier ones left. The
    // trace must not depend on that state: fadeOutAnnouncer comes after hideAnnouncer here and is
    // still expected to trace its line.
    UiMovie movie("free_ride.swf");
    for (const Case& c : cases) {
        std::string traced;
        movie.call(c.function, c.arguments, traced);
        // The whole text is compared, so a second trace line from the same call would fail as
        // well.
        EXPECT_EQ(traced, c.traced) << c.function;
    }
    EXPECT_EQ(movie.host.messages, "");
}

TEST(UiMovies, AnnouncerShowsAndHidesItsText)
{
    UiMovie movie("free_ride.swf");
    std::string traced;
    movie.call("setNewComboAnnouncer", {ASValue("PERFECT"), ASValue("")}, traced);
    ASValue text;
    // The text is read back through the field's script member "text", which shows that the first
    // argument reached the field on the stage and not just the trace.
    movie.find("announcer_racing.tf_text").getMember(text, swfcore::String("text"));
    // Declared outside the call so that it outlives the comparison, whatever toString() builds in
    // it.
    swfcore::String scratch;
    EXPECT_STREQ(text.toString(scratch).c_str(), "PERFECT");
    movie.call("hideAnnouncer", {}, traced);
    EXPECT_FALSE(movie.find("announcer_racing").isVisible());
    // Playing must bring the announcer back after a hide without its text being set again.
    movie.call("playAnnouncer", {}, traced);
    EXPECT_TRUE(movie.find("announcer_racing").isVisible());
}

// The two questions answer what the root holds, which a test sets.
TEST(UiMovies, QuestionsAnswerTheStateTheRootHolds)
{
    UiMovie movie("free_ride.swf");
    std::string traced;
    // The starting values, checked before anything is set: state 0, and the record announcement
    // counted as finished. Without them the changed answers below could not be told from fixed
    // ones.
    EXPECT_EQ(movie.call("getAnnouncerState", {}, traced).toInt(), 0);
    EXPECT_TRUE(movie.call("isAnnouncerRecordBreakerFinish", {}, traced).toBool());
    // Sets the variables on the root from outside, as numbers and booleans of the script. The
    // functions must read them at each call: 3.0 set here comes back as the integer 3, though no
    // announcer was started.
    movie.root.setMember(swfcore::String("announcerState"), ASValue(3.0));
    movie.root.setMember(swfcore::String("recordBreakerFinished"), ASValue(false));
    EXPECT_EQ(movie.call("getAnnouncerState", {}, traced).toInt(), 3);
    EXPECT_FALSE(movie.call("isAnnouncerRecordBreakerFinish", {}, traced).toBool());
}

// What the game's listeners on a button hear, as "type type ...".
std::string gHeard;
// The same function listens for all the event types, and the type comes from the call itself. It
// adds to gHeard and never empties it, so a test clears gHeard just before the input it wants to
// observe.
void Hear(swfcore::NativeEventCall& call)
{
    // The space goes in front of every word but the first, so the result compares equal to "press
    // release tap" with no blank at the end.
    gHeard += (gHeard.empty() ? "" : " ") + std::string(call.type.c_str());
}

TEST(UiMovies, ButtonsRaisePressReleaseAndTap)
{
    struct Case {
        const char* button;
        float releaseDx;  // where the cursor comes up, from the press point
        const char* heard;
    };
    // A release over the button ends in a tap. When the cursor comes up elsewhere, the button that
    // took the press still hears the release, but no tap follows.
    const Case cases[] = {
        {"mc_nitro.btn_boost", 0.0f, "press release tap"},
        {"pause_container.btn_back", 0.0f, "press release tap"},
        {"mc_results.btn_continue", 0.0f, "press release tap"},
        {"mc_results.btn_redo", 0.0f, "press release tap"},
        // Up over another clip (the boost bar beside the nitro button).
        {"mc_nitro.btn_boost", 85.0f, "press release"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + std::to_string(c.releaseDx));
        // A new movie for each row, so no pressed button, cursor position or listener is carried
        // over from the row before.
        UiMovie movie("free_ride.swf");
        CharacterHandle button = movie.find(c.button);
        ASSERT_TRUE(button.isValid());
        for (const char* type : {"press", "release", "tap"}) {
            button.addEventListener(type, Hear, 0, false, 0);
        }
        swfcore::Rect bounds;
        button.getWorldBounds(bounds);
        // The middle of the button's box in world coordinates, the same space the cursor calls
        // use. It is worked out from the movie, so a button may move in the description without a
        // change here.
        const float x = (bounds.xMin + bounds.xMax) / 2.0f, y = (bounds.yMin + bounds.yMax) / 2.0f;
        gHeard.clear();
        // The cursor first arrives with its button up, so that the next step is a change from up
        // to down while over the clip.
        movie.cursor(x, y, false);
        movie.cursor(x, y, true);
        // Moves with the button still held before letting go. For a distance of 0 this repeats the
        // step before, and the exact text expected also shows that a held button does not raise a
        // second press.
        movie.cursor(x + c.releaseDx, y, true);
        movie.cursor(x + c.releaseDx, y, false);
        EXPECT_EQ(gHeard, c.heard);
        EXPECT_EQ(movie.host.messages, "");
    }
}

// The game shows and hides a button by calling its methods by name, as the
// race does with the nitro and pause buttons when it sets up.
TEST(UiMovies, ButtonsAnswerShowAndHide)
{
    struct Case {
        const char* movie;
        const char* button;
    };
    const Case cases[] = {
        {"free_ride.swf", "mc_nitro.btn_boost"},
        {"free_ride.swf", "pause_container.btn_back"},
        {"free_ride.swf", "mc_results.btn_continue"},
        {"free_ride.swf", "mc_results.btn_redo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        UiMovie movie(c.movie);
        CharacterHandle button = movie.find(c.button);
        ASSERT_TRUE(button.isValid());
        // Must be visible to begin with, or the first check after "hide" would pass without the
        // method having done anything.
        ASSERT_TRUE(button.isVisible());
        ASValue result;
        button.invokeMethod(result, "hide", nullptr, 0);
        EXPECT_FALSE(button.isVisible());
        // Hiding twice keeps the button hidden, so the method is not a toggle. The single "show"
        // below then undoes both, so hides are not counted either.
        button.invokeMethod(result, "hide", nullptr, 0);
        EXPECT_FALSE(button.isVisible());
        button.invokeMethod(result, "show", nullptr, 0);
        EXPECT_TRUE(button.isVisible());
        // Only the button itself: its parent and its surface keep theirs.
        EXPECT_TRUE(button.getParent().isVisible());
        EXPECT_EQ(movie.host.messages, "");
    }
}

// The two methods are the buttons' own: other clips do not answer them.
TEST(UiMovies, OtherClipsDoNotAnswerShow)
{
    UiMovie movie("free_ride.swf");
    // The middle clip lies inside a button that does answer: the methods do not pass down to a
    // button's children.
    for (const char* clip : {"mc_nitro", "mc_nitro.btn_boost.surface", "countdown"}) {
        SCOPED_TRACE(clip);
        // One movie serves all three clips. Without this, the message raised by the first clip
        // would satisfy the check for the next two.
        movie.host.messages.clear();
        ASValue result;
        movie.find(clip).invokeMethod(result, "show", nullptr, 0);
        // The player's complaint is the evidence here, since a call to an undefined method leaves
        // no other mark this test could read.
        EXPECT_NE(movie.host.messages.find("method 'show' is undefined"), std::string::npos) << movie.host.messages;
    }
}

// A press away from every button raises nothing.
TEST(UiMovies, PressOutsideButtonsRaisesNothing)
{
    UiMovie movie("free_ride.swf");
    CharacterHandle button = movie.find("mc_nitro.btn_boost");
    // Listeners go on the nitro button alone, so gHeard can show just the events of that button.
    for (const char* type : {"press", "release", "tap"}) {
        button.addEventListener(type, Hear, 0, false, 0);
    }
    gHeard.clear();
    // The same up, down, up order that makes a tap over a button, so the silence comes from the
    // place and not from an incomplete click.
    movie.cursor(400, 470, false);
    movie.cursor(400, 470, true);
    movie.cursor(400, 470, false);
    EXPECT_EQ(gHeard, "");
}

// Every clip and text the results screen uses, in the race display and in
// "grandprix.swf".
TEST(UiMovies, HoldsEveryClipOfTheResultsPanel)
{
    // These paths start with "mc_Results", the race display's own with "mc_results"; the two
    // differ in one capital letter and both live in "free_ride.swf". Keep the spelling of each
    // path as the movie has it, "guage" included.
    const char* const clips[] = {"mc_Results",
                                 "mc_ResultsBkg",
                                 "mc_ResultsBkg.medal",
                                 "mc_ResultsBkg.race",
                                 "mc_EndResults",
                                 "mc_rewards",
                                 "mc_rewards.btn_exit",
                                 "mc_rewards.mc_sticker.btn_1",
                                 "mc_rewards.mc_sticker.btn_2",
                                 "mc_rewards.mc_sticker.btn_3",
                                 "mc_small_guage",
                                 "mc_small_guage.mc_friend",
                                 "mc_big_guage",
                                 "mc_big_guage.mc_player",
                                 "mc_Results.btn_cancel",
                                 "mc_Results.btn_social",
                                 "mc_Results.btn_social.mc_getit",
                                 "mc_Results.btn_replay",
                                 "mc_Results.btn_replay.lblCont",
                                 "mc_Results.btn_replay.lblReplay",
                                 "mc_Results.btn_replay.lblReplay.mc_fuel.fuel_gauge",
                                 "mc_Results.btn_replay.lblReplay.mc_currency",
                                 "mc_Results.mc_combos",
                                 "mc_Results.mc_combos.xp",
                                 "mc_Results.mc_combos.bonus",
                                 "mc_Results.tricks",
                                 "mc_Results.pickups",
                                 "mc_Results.crashes",
                                 "mc_Results.totals",
                                 "mc_Results.totals.xp",
                                 "mc_Results.mc_yourtime",
                                 "mc_Results.mc_yourtime.bonus",
                                 "mc_Results.mc_yourtime.mc_defeat",
                                 "mc_Results.panel",
                                 "mc_Results.sorry",
                                 "mc_Results.mc_result_label",
                                 "mc_Results.mc_result_label.mc_ribbon_anim.label",
                                 "mc_Results.mc_progress",
                                 "mc_Results.mc_progress.rightnumber",
                                 "mc_Results.mc_progress.bar",
                                 "mc_Results.star_effect",
                                 "mc_Results.mc_portraits",
                                 "mc_Results.cost",
                                 "mc_Results.cost.anim"};
    // A vector and not an array, because the loops below add to it: 4 lines times 4 fields make 16
    // more paths to the 8 given here, 24 in all.
    std::vector<std::string> texts = {"mc_Results.btn_social.mc_getit.tf_label",
                                      "mc_Results.mc_yourtime.bonus.times",
                                      "mc_Results.panel.tf_label",
                                      "mc_Results.mc_result_label.mc_ribbon_anim.label.tf_text",
                                      "mc_Results.mc_result_label.mc_ribbon_anim.label.tf_shadow",
                                      "mc_Results.cost.anim.tf_text",
                                      "mc_Results.cost.anim.tf_shadow",
                                      "mc_big_guage.mc_player.tf_text"};
    for (const char* line : {"tricks", "pickups", "crashes", "totals"}) {
        for (const char* field : {"record_label", "record_shadow", "xp_label", "xp_shadow"}) {
            // Starting from a std::string makes the + signs join text; the first pass gives
            // "mc_Results.tricks.record_label".
            texts.push_back(std::string("mc_Results.") + line + "." + field);
        }
    }
    {
        UiMovie movie("free_ride.swf");
        for (const char* path : clips) {
            CharacterHandle clip = movie.find(path);
            EXPECT_TRUE(clip.isValid()) << path;
            EXPECT_FALSE(clip.isEditText()) << path;
        }
        for (const std::string& path : texts) {
            EXPECT_TRUE(movie.find(path.c_str()).isEditText()) << path;
        }
        // The race's own results and these are different clips.
        EXPECT_NE(movie.find("mc_Results").getCharacter(), movie.find("mc_results").getCharacter());
    }
    // One player library at a time.
    UiMovie costs("grandprix.swf");
    // This movie is asked for the cost texts alone; the rest of the results panel is checked in
    // "free_ride.swf".
    EXPECT_TRUE(costs.loaded);
    EXPECT_TRUE(costs.find("mc_Results.cost.anim.tf_text").isEditText());
    EXPECT_TRUE(costs.find("mc_Results.cost.anim.tf_shadow").isEditText());
}

TEST(UiMovies, ResultsClipsHaveTheirLabelsAndFrames)
{
    UiMovie movie("free_ride.swf");
    struct Label {
        const char* clip;
        const char* label;
    };
    for (const Label& l :
         {Label{"mc_Results", "init"}, Label{"mc_Results", "show_results"}, Label{"mc_Results", "bonus_stats"},
          Label{"mc_Results", "win_done"}, Label{"mc_Results", "outro"}, Label{"mc_ResultsBkg", "intro"},
          Label{"mc_ResultsBkg", "outro"}, Label{"mc_EndResults", "outroSorry"}, Label{"mc_Results.cost", "intro"},
          Label{"mc_Results.mc_combos.xp", "init"}, Label{"mc_Results.totals.xp", "giveXP"}}) {
        EXPECT_GE(movie.find(l.clip).getFrameByLabel(l.label), 0) << l.clip << " " << l.label;
    }
    struct Last {
        const char* clip;
        int32_t frame;
    };
    // Indexes from 0 again: a last frame of 1 asks for a clip of at least two frames, and the fuel
    // gauge at 100 for at least 101, one for each value from 0 to 100.
    for (const Last& l :
         {Last{"mc_Results.btn_replay.lblReplay.mc_fuel.fuel_gauge", 100}, Last{"mc_Results.mc_progress.bar", 100},
          Last{"mc_Results.mc_progress.rightnumber", 50}, Last{"mc_Results.btn_replay.lblReplay.mc_currency", 2},
          Last{"mc_ResultsBkg.race", 1}, Last{"mc_small_guage", 1}, Last{"mc_big_guage", 1}}) {
        CharacterHandle clip = movie.find(l.clip);
        // The panels are not made visible first: a jump moves a clip even inside a hidden panel,
        // unlike playing, which needs the panel shown.
        clip.gotoAndStop(l.frame);
        EXPECT_EQ(clip.getCurrentFrame(), l.frame) << l.clip;
    }
}

// Drawn over the race, the panels and bubbles wait hidden until the game
// shows them; the town's coin counter and the race's gauges show at once.
TEST(UiMovies, PanelsAndBubblesStartHidden)
{
    struct Case {
        const char* movie;
        const char* clip;
        bool visible;
    };
    // The value expected is the clip's own flag, not whether it can be seen: "mc_Results.tricks"
    // is visible inside the hidden "mc_Results", and so is the text inside the hidden bubble.
    // Showing the panel is then enough to show what it holds.
    const Case cases[] = {
        {"free_ride.swf", "mc_Results", false},
        {"free_ride.swf", "mc_ResultsBkg", false},
        {"free_ride.swf", "mc_EndResults", false},
        {"free_ride.swf", "mc_rewards", false},
        {"free_ride.swf", "mc_Results.tricks", true},
        {"free_ride.swf", "gauge", true},
        {"free_ride.swf", "mc_nitro", true},
        {"dialog_bubble.swf", "mc_bubble", false},
        {"dialog_bubble.swf", "mc_bubble.tf_text", true},
        {"tycoon.swf", "mc_coins", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.movie) + " " + c.clip);
        UiMovie movie(c.movie);
        // Runs on past the first frame, so a clip that a later frame's script showed or hid would
        // be caught too.
        movie.frames(2);
        CharacterHandle clip = movie.find(c.clip);
        ASSERT_TRUE(clip.isValid());
        EXPECT_EQ(clip.isVisible(), c.visible);
        EXPECT_EQ(movie.host.messages, "");
    }
}

// The announcer lives in the movie: shown at state 3, faded over a few of
// the movie's own frames back to state 0, or hidden at once.
TEST(UiMovies, TheAnnouncerFadesOnTheMoviesFrames)
{
    UiMovie movie("free_ride.swf");
    std::string traced;
    CharacterHandle announcer = movie.find("announcer_racing");
    // Asks through the movie's own function, so each use replaces the text in traced. A trace of
    // another call has to be checked before state() is used again.
    const auto state = [&movie, &traced] { return movie.call("getAnnouncerState", {}, traced).toInt(); };
    movie.call("setNewComboAnnouncer", {ASValue("x2"), ASValue("COMBO")}, traced);
    EXPECT_EQ(state(), 3);
    EXPECT_TRUE(announcer.isVisible());
    movie.frames(10);
    // Ten frames are more than a whole fade may take below, so a fade that started by itself would
    // have reached state 0 by now.
    EXPECT_EQ(state(), 3) << "a combo's announcer stays up until it is faded";

    movie.call("fadeOutAnnouncer", {}, traced);
    // Stands before the next state(), which would overwrite the trace.
    EXPECT_EQ(traced, "fadeOutAnnouncer()\n");
    // State 4 is the fade under way: it is set by the call itself, before any frame has run, and
    // the clip stays visible until the fade is over.
    EXPECT_EQ(state(), 4);
    movie.frames(1);
    EXPECT_TRUE(announcer.isVisible());
    // Asked again while fading: the fade goes on, it does not start over.
    movie.call("fadeOutAnnouncer", {}, traced);
    // Starts at 1 for the frame already run since the fade began. A fade that ends on its fifth
    // frame takes four turns of the loop and leaves 5.
    int frames = 1;
    // The limit of 30 keeps a fade that never ends from hanging the test; the check for state 0
    // after the loop then fails instead.
    while (state() != 0 && frames < 30) {
        movie.frames(1);
        ++frames;
    }
    EXPECT_EQ(state(), 0);
    // A range and not one number, so the length of the fade can be tuned a little. At least 3
    // frames keeps it a fade and not a sudden hide.
    EXPECT_LE(frames, 6);
    EXPECT_GE(frames, 3);
    EXPECT_FALSE(announcer.isVisible());

    movie.call("playAnnouncer", {}, traced);
    EXPECT_EQ(state(), 3);
    EXPECT_TRUE(announcer.isVisible());
    movie.call("hideAnnouncer", {}, traced);
    // No frame is run between the call and this check: hiding takes effect at once, unlike the
    // fade.
    EXPECT_EQ(state(), 0);
    EXPECT_FALSE(announcer.isVisible());
    // Faded while hidden: nothing to fade.
    movie.call("fadeOutAnnouncer", {}, traced);
    // A fade asked for at state 0 must not go to 4, or a hidden announcer would count as busy
    // until more frames had run.
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(movie.host.messages, "");
}

// What the panels' timelines called, in order, by native name.
std::vector<std::string> gNatives;
// A native gets just the call and nothing here reads a name from it, so the name is built into the
// function: each name makes a function of its own that records it.
template <const char* Name>
void RecordNative(const swfcore::FunctionCall&)
{
    gNatives.push_back(Name);
}
// Named arrays at namespace scope, because a string literal cannot be a template argument. The
// same array serves as the name registered and the name recorded, so the two cannot drift apart.
constexpr char kCheckBonus[] = "NativeCheckBonus";
constexpr char kApplyBonus[] = "NativeApplyBonus";
constexpr char kUpdateFuel[] = "NativeUpdateResultFuel";
constexpr char kReplayRace[] = "NativeReplayRace";
constexpr char kCloseResults[] = "NativeCloseResults";

// Used right after a movie is built and before more of its frames run, so the timelines meet the
// recording functions. It also empties gNatives, which would otherwise still hold the calls of the
// movie before.
void RegisterRecordingNatives()
{
    swfcore::register_native_function(kCheckBonus, RecordNative<kCheckBonus>);
    swfcore::register_native_function(kApplyBonus, RecordNative<kApplyBonus>);
    swfcore::register_native_function(kUpdateFuel, RecordNative<kUpdateFuel>);
    swfcore::register_native_function(kReplayRace, RecordNative<kReplayRace>);
    swfcore::register_native_function(kCloseResults, RecordNative<kCloseResults>);
    gNatives.clear();
}

TEST(UiMovies, ThePanelsTimelinesCallTheGamesNatives)
{
    // One section of a panel: the clip and label to play from, and the natives expected in this
    // order. An empty list means the section must call none.
    struct Case {
        const char* what;
        const char* clip;
        const char* label;
        std::vector<std::string> called;
    };
    const Case cases[] = {
        {"shown", "mc_Results", "show_results", {kCheckBonus}},
        {"bonus", "mc_Results", "bonus_stats", {kApplyBonus}},
        {"won", "mc_Results", "win_done", {}},
        {"left", "mc_Results", "outro", {kCloseResults}},
        {"sorry", "mc_EndResults", "outroSorry", {kCloseResults}},
        {"backdrop", "mc_ResultsBkg", "outro", {}},
        // The fuel for a replay spent: the outro runs, and asks for it.
        {"replay", "mc_Results.cost", "intro", {kUpdateFuel, kReplayRace, kCloseResults}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UiMovie movie("free_ride.swf");
        RegisterRecordingNatives();
        movie.frames(3);
        // Three frames with nothing started must call nothing: the panels wait until they are sent
        // to a label.
        EXPECT_TRUE(gNatives.empty());
        // Shown as the results screen shows them: hidden clips stand still.
        for (const char* panel : {"mc_Results", "mc_ResultsBkg", "mc_EndResults"}) {
            // All three are shown for every row, because a section may reach into another panel:
            // the replay starts in "mc_Results.cost" and ends with the outro's NativeCloseResults.
            movie.find(panel).setVisible(true);
        }
        CharacterHandle clip = movie.find(c.clip);
        clip.gotoAndPlay(c.label);
        // Enough frames for the longest chain to finish. Since the list is compared exactly, the
        // frames left over also catch a section that runs on: "show_results" running into
        // "bonus_stats" would add NativeApplyBonus.
        movie.frames(40);
        EXPECT_EQ(gNatives, c.called);
        EXPECT_EQ(movie.host.messages, "");
    }
    // Each section stops at its end (one player library at a time: the
    // movies above are gone).
    UiMovie movie("free_ride.swf");
    RegisterRecordingNatives();
    CharacterHandle panel = movie.find("mc_Results");
    panel.setVisible(true);
    movie.find("mc_ResultsBkg").setVisible(true);
    panel.gotoAndPlay("show_results");
    movie.frames(40);
    // The section "show_results" ends right before the label "bonus_stats", and the panel must
    // rest on that last frame. With the label on frame 20, for example, it would stand on 19.
    EXPECT_EQ(panel.getCurrentFrame(), panel.getFrameByLabel("bonus_stats") - 1);
    // A replay asked once is not asked again by the next outro.
    movie.find("mc_Results.cost").gotoAndPlay("intro");
    movie.frames(40);
    panel.gotoAndPlay("outro");
    movie.frames(40);
    // The record runs over all three parts: NativeCheckBonus from "show_results", then fuel,
    // replay and close from the cost's intro, then a single close from the second outro. A replay
    // request left standing would put another NativeReplayRace before the last entry.
    EXPECT_EQ(gNatives,
              (std::vector<std::string>{kCheckBonus, kUpdateFuel, kReplayRace, kCloseResults, kCloseResults}));
}

TEST(UiMovies, BadDescriptionsGiveAMessage)
{
    zktest::TempFolder folder("ui-movies-bad");
    // Shared by all four cases. Each one looks for different words, so a text left over from the
    // case before cannot satisfy the next.
    std::string error;
    EXPECT_FALSE(uimovies::build_all(folder / "missing.json", folder.Path(), error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
    // Readable JSON that lacks the "movies" object, so the refusal comes from its content and not
    // from reading the file.
    folder.Write("nomovies.json", "{\"tags\": []}");
    EXPECT_FALSE(uimovies::build_all(folder / "nomovies.json", folder.Path(), error));
    EXPECT_NE(error.find("no \"movies\""), std::string::npos) << error;
    // The movie is well formed as JSON, but its script source "x.abcs" is never written to the
    // folder. The message must name the movie as well, since one description can hold several.
    folder.Write(
        "nosource.json",
        R"({"movies": {"a.swf": {"version": 10, "as3": true, "tags": [{"type": "abc", "sources": ["x.abcs"]}]}}})");
    EXPECT_FALSE(uimovies::build_all(folder / "nosource.json", folder.Path(), error));
    EXPECT_NE(error.find("a.swf: cannot read the script"), std::string::npos) << error;
    std::string bytes;
    // Uses the real description, which can be read, so the one thing wrong is the movie's name.
    // This call hands back bytes instead of writing into a folder.
    EXPECT_FALSE(uimovies::build_one(UI_MOVIES_DESCRIPTION, "none.swf", bytes, error));
    EXPECT_NE(error.find("no movie none.swf"), std::string::npos) << error;
}

}  // namespace uimovies_test
