/*
 * Plays a small hand-written movie in the player and checks how its interface components behave:
 * which events they raise, what their script methods answer and which frames they stop on. The
 * Fixture constructor completes the JSON description, writes it and the script sources into a
 * temporary folder, builds the movie and loads it. A test then finds clips by dotted path,
 * attaches the listener Hear, drives the movie with presses, cursor moves, frames or method calls,
 * and compares the text gathered in gHeard. That string is global and only grows until it is
 * cleared, so a test with several steps empties it between them, and each new Fixture starts it
 * empty. Every test also requires host.messages to be empty.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "MovieFixture.h"
#include "UiMovies.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/NativeListenerFunction.h"
#include "swfcore/swf/Rect.h"
#include "zktest/TempFolder.h"

namespace components_test {

using swfcore::ASValue;
using swfcore::CharacterHandle;

// A small movie of one of each component, written beside copies of the
// component library and the plain entry script:
// - "btn_ok" and "btn_off" buttons (100 by 20);
// - "mc_list" with rows "item_pre0..1", "item0..4", "item_post0..1";
// - "mc_slider", 100 wide, with its "slot" (frames 0 to 100);
// - "mc_switch" with a two-frame "bg";
// - "mc_panel", a transition: idle at 0, "show" 1-4, "open" 5-6, "hide"
//   7-9, "hidden" 10;
// - "tf_name", a text field that takes typing.
constexpr const char* kFixture = R"({"movies": {"components.swf": {
  "version": 10, "width": 800, "height": 480, "rate": 30, "as3": true, "tags": [
  {"type": "shape", "code": 32, "id": 1, "fills": [{"color": [200, 40, 40, 255]}],
   "paths": [{"fill0": 1, "move": [0, 0], "edges": [[100, 0], [100, 20], [0, 20], [0, 0]]}]},
  {"type": "shape", "code": 32, "id": 2, "fills": [{"color": [40, 200, 40, 255]}],
   "paths": [{"fill0": 1, "move": [0, 0], "edges": [[10, 0], [10, 10], [0, 10], [0, 0]]}]},
  {"type": "font", "id": 3, "name": "Franklin Gothic Demi Italic"},
  {"type": "editText", "id": 4, "bounds": [0, 200, 0, 30], "font": 3, "height": 18,
   "color": [255, 255, 255, 255], "align": "left", "text": ""},
  {"type": "sprite", "id": 10, "frameCount": 1, "tags": [
    {"type": "place", "depth": 1, "id": 1, "matrix": [1, 0, 0, 1, 0, 0]}, {"type": "frame"}]},
  {"type": "sprite", "id": 11, "frameCount": 1, "tags": [
    {"type": "place", "depth": 1, "id": 10, "matrix": [1, 0, 0, 1, 0, 0], "name": "item_pre0"},
    {"type": "place", "depth": 2, "id": 10, "matrix": [1, 0, 0, 1, 0, 500], "name": "item_pre1"},
    {"type": "place", "depth": 3, "id": 10, "matrix": [1, 0, 0, 1, 0, 1000], "name": "item0"},
    {"type": "place", "depth": 4, "id": 10, "matrix": [1, 0, 0, 1, 0, 1500], "name": "item1"},
    {"type": "place", "depth": 5, "id": 10, "matrix": [1, 0, 0, 1, 0, 2000], "name": "item2"},
    {"type": "place", "depth": 6, "id": 10, "matrix": [1, 0, 0, 1, 0, 2500], "name": "item3"},
    {"type": "place", "depth": 7, "id": 10, "matrix": [1, 0, 0, 1, 0, 3000], "name": "item4"},
    {"type": "place", "depth": 8, "id": 10, "matrix": [1, 0, 0, 1, 0, 3500], "name": "item_post0"},
    {"type": "place", "depth": 9, "id": 10, "matrix": [1, 0, 0, 1, 0, 4000], "name": "item_post1"},
    {"type": "frame"}]},
  {"type": "sprite", "id": 12, "frameCount": 101, "tags": [
    {"type": "place", "depth": 1, "id": 2, "matrix": [1, 0, 0, 1, 0, 100]}, FRAMES101]},
  {"type": "sprite", "id": 13, "frameCount": 1, "tags": [
    {"type": "place", "depth": 1, "id": 1, "matrix": [1, 0, 0, 1, 0, 0]},
    {"type": "place", "depth": 2, "id": 12, "matrix": [1, 0, 0, 1, 0, 0], "name": "slot"}, {"type": "frame"}]},
  {"type": "sprite", "id": 14, "frameCount": 2, "tags": [
    {"type": "place", "depth": 1, "id": 1, "matrix": [1, 0, 0, 1, 0, 0]}, {"type": "frame"}, {"type": "frame"}]},
  {"type": "sprite", "id": 15, "frameCount": 1, "tags": [
    {"type": "place", "depth": 1, "id": 14, "matrix": [1, 0, 0, 1, 0, 0], "name": "bg"}, {"type": "frame"}]},
  {"type": "sprite", "id": 16, "frameCount": 11, "tags": [
    {"type": "place", "depth": 1, "id": 1, "matrix": [1, 0, 0, 1, 0, 0]}, {"type": "frame"},
    {"type": "label", "name": "show"}, {"type": "frame"}, {"type": "frame"}, {"type": "frame"}, {"type": "frame"},
    {"type": "label", "name": "open"}, {"type": "frame"}, {"type": "frame"},
    {"type": "label", "name": "hide"}, {"type": "frame"}, {"type": "frame"}, {"type": "frame"},
    {"type": "label", "name": "hidden"}, {"type": "frame"}]},
  {"type": "place", "depth": 1, "id": 10, "matrix": [1, 0, 0, 1, 400, 400], "name": "btn_ok"},
  {"type": "place", "depth": 2, "id": 10, "matrix": [1, 0, 0, 1, 400, 1200], "name": "btn_off"},
  {"type": "place", "depth": 3, "id": 11, "matrix": [1, 0, 0, 1, 8000, 400], "name": "mc_list"},
  {"type": "place", "depth": 4, "id": 13, "matrix": [1, 0, 0, 1, 400, 2400], "name": "mc_slider"},
  {"type": "place", "depth": 5, "id": 15, "matrix": [1, 0, 0, 1, 400, 3200], "name": "mc_switch"},
  {"type": "place", "depth": 6, "id": 16, "matrix": [1, 0, 0, 1, 400, 4000], "name": "mc_panel"},
  {"type": "place", "depth": 7, "id": 4, "matrix": [1, 0, 0, 1, 4000, 400], "name": "tf_name"},
  {"type": "abc", "name": "ui", "sources": ["components.abcs", "plain.abcs"]},
  {"type": "frame"}]}}})";

// Copies the file byte by byte through stream-buffer iterators, which do not skip whitespace; the
// default-built second iterator marks the end. A file that cannot be opened gives an empty string
// and no error here.
std::string ReadFile(const std::filesystem::path& path)
{
    // Binary mode keeps the line endings as they are on disk on every platform.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the native listeners heard, as "type:what type:what ...": the
// event's "index" and row for "item_set", the target's "value" (if any) for
// "change", the target's name for "tap" and "click".
std::string gHeard;
// A plain function with no object behind it, which is why its result goes into a global. Entries
// are kept in the order the events arrive, so the tests check order as well as content: a switch
// pressed twice gives "change:1 change:0".
void Hear(swfcore::NativeEventCall& call)
{
    const std::string type = call.type.c_str();
    std::string what;
    // Handed to toString as its buffer. The characters are copied into a std::string within the
    // same statement, so no pointer into it is kept.
    swfcore::String scratch;
    if (type == "item_set") {
        // For row item3 showing data index 7, this and the name added below give "7=item3".
        what = std::to_string(call.event.getMemberValue(swfcore::String("index")).toInt());
        CharacterHandle item(call.event.getMemberValue(swfcore::String("item")));
        ASValue name;
        item.getMember(name, swfcore::String("name"));
        what += "=" + std::string(name.toString(scratch).c_str());
    } else if (type == "change") {
        ASValue value;
        call.target->getMember(value, swfcore::String("value"));
        // The list has no "value", so its change is recorded as "change:" with nothing after the
        // colon, while the slider gives "change:0.25".
        what = value.isUndefined() ? "" : value.toString(scratch).c_str();
    } else if (call.target != nullptr && call.target->isValid()) {
        ASValue name;
        call.target->getMember(name, swfcore::String("name"));
        what = name.toString(scratch).c_str();
    }
    // The separator is chosen before anything is appended, so the first entry has no leading space
    // and the whole string can be compared exactly.
    gHeard += (gHeard.empty() ? "" : " ") + type + ":" + what;
}

// The folder the fixture is written into, a base of the fixture so that it
// is made before the player and removed after it.
struct FixtureFolder {
    zktest::TempFolder folder{"ui-components"};
};

// The fixture written into a temporary folder, loaded by the player and its
// first frame run.
class Fixture : private FixtureFolder, public movie_fixture::LoadedMovie<> {
public:
    // The order matters: the placeholder is filled in, the two script sources and the description
    // are written, the movie is built from them, and only then can it be loaded. The base classes
    // are already complete here, so both the folder and the player are ready for use.
    Fixture()
    {
        std::string description = kFixture;
        std::string frameTags;
        // Produces the 101 frame tags of the slider's "slot", frames 0 to 100, matching the
        // frameCount of 101 in its sprite. The comma goes before every tag but the first, so the
        // JSON array stays well formed.
        for (int i = 0; i < 101; ++i) {
            frameTags += std::string(i == 0 ? "" : ", ") + R"({"type": "frame"})";
        }
        // The placeholder must stay in the description: without it find returns npos and replace
        // throws std::out_of_range.
        description.replace(description.find("FRAMES101"), std::strlen("FRAMES101"), frameTags);
        const std::filesystem::path sources = std::filesystem::path(UI_MOVIES_DESCRIPTION).parent_path();
        // The two file names must match the "sources" of the description's abc tag.
        folder.Write("components.abcs", ReadFile(sources / "components.abcs"));
        folder.Write("plain.abcs", ReadFile(sources / "plain.abcs"));
        folder.Write("fixture.json", description);
        std::string error;
        const bool built = uimovies::build_all(folder / "fixture.json", folder.Path(), error);
        // EXPECT rather than ASSERT, because googletest's fatal assertions return from the
        // function and cannot be used in a constructor. After a failed build the constructor still
        // goes on to the load.
        EXPECT_TRUE(built) << error;
        loadFile(folder / "components.swf");
        // Drops what an earlier test or an earlier case of the same test left behind, so each
        // comparison covers this movie alone.
        gHeard.clear();
    }
};

// The last row of the nested list is looked up, which needs the list's sprite, its placement in
// the root and both instance names to have come through the build.
TEST(Components, FixtureLoadsWithoutPlayerMessages)
{
    Fixture movie;
    EXPECT_TRUE(movie.loaded);
    EXPECT_TRUE(movie.find("mc_list.item_post1").isValid());
    EXPECT_EQ(movie.host.messages, "");
}

// A tap needs a press and a release on the button, and no "disabled" true.
TEST(Components, ButtonsTapUnlessDisabled)
{
    struct Case {
        const char* what;
        const char* button;
        ASValue disabled;  // undefined: left unset
        const char* heard;
    };
    const Case cases[] = {
        {"enabled", "btn_ok", ASValue(), "tap:btn_ok"},
        {"false", "btn_ok", ASValue(false), "tap:btn_ok"},
        {"string false", "btn_ok", ASValue("false"), "tap:btn_ok"},
        {"true", "btn_off", ASValue(true), ""},
        // Only the boolean disables: the town sets the string on a button
        // that must keep working.
        {"string true", "btn_off", ASValue("true"), "tap:btn_off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new movie for every case, so a "disabled" or a listener set for one case cannot affect
        // the next.
        Fixture movie;
        CharacterHandle button = movie.find(c.button);
        ASSERT_TRUE(button.isValid());
        button.setMember(swfcore::String("label"), ASValue("OK"));
        // Skipping the call leaves the property as the component made it, so the first case tests
        // the default and not an explicit undefined.
        if (!c.disabled.isUndefined()) {
            button.setMember(swfcore::String("disabled"), c.disabled);
        }
        button.addEventListener("tap", Hear, 0, false, 0);
        movie.pressAndRelease(button, 0.5f);
        EXPECT_EQ(gHeard, c.heard);
        // The game's members stay as it set them.
        ASValue label;
        button.getMember(label, swfcore::String("label"));
        swfcore::String scratch;
        EXPECT_STREQ(label.toString(scratch).c_str(), "OK");
        EXPECT_EQ(movie.host.messages, "");
    }
}

// "click" reaches the root (and the stage) with the clicked object as its
// target.
TEST(Components, ClickBubblesWithItsTarget)
{
    Fixture movie;
    // The listener sits on the root and not on the button, so anything heard has travelled up; the
    // name in the entry then shows that the target is still the button and not the root.
    movie.root.addEventListener("click", Hear, 0, false, 0);
    movie.pressAndRelease(movie.find("btn_ok"), 0.5f);
    EXPECT_EQ(gHeard, "click:btn_ok");
    EXPECT_EQ(movie.host.messages, "");
}

// Calls the root's script functions as the game would and reads the results back. The focus cases
// share one movie and run in order, so the last one checks that taking the focus away from the
// text field turns the answer back to false.
TEST(Components, RootAnswersScaleMenusAndInputFocus)
{
    Fixture movie;
    movie.invoke(movie.root, "scaleMenus", {ASValue(1024.0), ASValue(768.0)});
    ASValue width;
    movie.root.getMember(width, swfcore::String("menuWidth"));
    EXPECT_EQ(width.toInt(), 1024);
    struct Case {
        const char* focus;  // nullptr: nothing
        bool hasInputFocus;
    };
    for (const Case& c : {Case{nullptr, false}, Case{"btn_ok", false}, Case{"tf_name", true}, Case{nullptr, false}}) {
        SCOPED_TRACE(c.focus == nullptr ? "nothing" : c.focus);
        movie.fx.setFocus(c.focus == nullptr ? CharacterHandle() : movie.find(c.focus), 0, true);
        ASValue focus = movie.invoke(movie.root, "hasInputFocus", {});
        // An undefined result would count as false in ActionScript, so it is ruled out first;
        // otherwise a function that answered nothing would pass the three cases that expect false.
        EXPECT_FALSE(focus.isUndefined());
        EXPECT_EQ(focus.toBool(), c.hasInputFocus);
    }
    EXPECT_EQ(movie.host.messages, "");
}

// The list's conversation with the game: the row events "displayList" and
// "refreshItem" raise (index=row), with 2 pre rows and 5 visible ones.
TEST(Components, ListRaisesItemSetForTheRowsItFills)
{
    // A row's data index is "first" plus its position relative to item0, and only indices from 0
    // up to dataLength - 1 raise an event. From 0, the two pre rows would be -2 and -1 and stay
    // silent; from 2, they are 0 and 1 and all nine rows are heard, followed by one "change". With
    // 3 items only item0 to item2 are filled.
    struct Case {
        const char* what;
        double dataLength;
        double first;
        const char* heard;
    };
    const Case cases[] = {
        {"empty", 0, 0, ""},
        {"from 0", 20, 0,
         "item_set:0=item0 item_set:1=item1 item_set:2=item2 item_set:3=item3 item_set:4=item4 "
         "item_set:5=item_post0 item_set:6=item_post1"},
        {"from 2", 20, 2,
         "item_set:0=item_pre0 item_set:1=item_pre1 item_set:2=item0 item_set:3=item1 item_set:4=item2 "
         "item_set:5=item3 item_set:6=item4 item_set:7=item_post0 item_set:8=item_post1 change:"},
        {"short", 3, 0, "item_set:0=item0 item_set:1=item1 item_set:2=item2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture movie;
        CharacterHandle list = movie.find("mc_list");
        ASSERT_TRUE(list.isValid());
        list.addEventListener("item_set", Hear, 0, false, 0);
        list.addEventListener("change", Hear, 0, false, 0);
        // Set before displayList, since the length decides which rows have data to show.
        list.setMember(swfcore::String("dataLength"), ASValue(c.dataLength));
        movie.invoke(list, "displayList", {ASValue(c.first), ASValue(true)});
        EXPECT_EQ(gHeard, c.heard);
        EXPECT_EQ(movie.host.messages, "");
    }
}

// Shows the list from index 4, so the rows item_pre0 to item_post1 stand for indices 2 to 10, all
// inside the 20 items. The numbers expected below follow from that: item3 is 4 + 3 = 7 and index 2
// is item_pre0.
TEST(Components, ListAnswersItsRowsAndRefreshesOne)
{
    Fixture movie;
    CharacterHandle list = movie.find("mc_list");
    EXPECT_EQ(movie.invoke(list, "getPreItemsQty", {}).toInt(), 2);
    EXPECT_EQ(movie.invoke(list, "getMainItemsQty", {}).toInt(), 5);
    list.setMember(swfcore::String("dataLength"), ASValue(20.0));
    // With this set, the second displayList below fills the rows again although the index is
    // unchanged.
    list.setMember(swfcore::String("alwaysForceFullRefresh"), ASValue(true));
    movie.invoke(list, "displayList", {ASValue(4.0), ASValue(true)});

    CharacterHandle row = movie.find("mc_list.item3");
    ASValue rowValue;
    // Script methods take their arguments as ASValue, so the row is read as a member of the list
    // instead of being passed as a handle.
    movie.find("mc_list").getMember(rowValue, swfcore::String("item3"));
    EXPECT_EQ(movie.invoke(list, "getItemDataIndex", {rowValue}).toInt(), 7);
    CharacterHandle byIndex(movie.invoke(list, "getItemByDataIndex", {ASValue(2.0)}));
    // Two handles made in different ways are compared by the character behind them.
    EXPECT_EQ(byIndex.getCharacter(), movie.find("mc_list.item_pre0").getCharacter());

    // Attached only after the first displayList, so the nine events of that call are not recorded
    // and the single refresh stands alone.
    list.addEventListener("item_set", Hear, 0, false, 0);
    movie.invoke(list, "refreshItem", {rowValue});
    EXPECT_EQ(gHeard, "item_set:7=item3");
    // The same index again fills every row again.
    gHeard.clear();
    movie.invoke(list, "displayList", {ASValue(4.0), ASValue(true)});
    // Each entry holds one colon and only "item_set" is listened to, so the count is the number of
    // rows filled: 2 before, 5 visible and 2 after.
    EXPECT_EQ(std::count(gHeard.begin(), gHeard.end(), ':'), 9);
    EXPECT_TRUE(row.isVisible());
    EXPECT_EQ(movie.host.messages, "");
}

// A tapped row reaches the list's "tap" listener as the event's target.
TEST(Components, RowTapsReachTheList)
{
    Fixture movie;
    CharacterHandle list = movie.find("mc_list");
    list.setMember(swfcore::String("dataLength"), ASValue(20.0));
    movie.invoke(list, "displayList", {ASValue(0.0), ASValue(true)});
    // The listener is on the list while the press lands on one of its rows, so the tap has to
    // bubble up to be heard.
    list.addEventListener("tap", Hear, 0, false, 0);
    movie.pressAndRelease(movie.find("mc_list.item2"), 0.5f);
    EXPECT_EQ(gHeard, "tap:item2");
    EXPECT_EQ(movie.host.messages, "");
}

// A row dragged up two rows' heights shows the list two items further on,
// and is no tap; dragged back past the start it shows the list from 0.
TEST(Components, DraggedRowsScrollTheList)
{
    Fixture movie;
    CharacterHandle list = movie.find("mc_list");
    list.setMember(swfcore::String("dataLength"), ASValue(20.0));
    movie.invoke(list, "displayList", {ASValue(0.0), ASValue(true)});
    // "item_set" is left out on purpose of the check: the rows refilled by the scroll raise
    // nothing here, and a lone "change:" proves that the drag moved the list and was no tap.
    for (const char* type : {"tap", "change"}) {
        list.addEventListener(type, Hear, 0, false, 0);
    }
    swfcore::Rect bounds;
    movie.find("mc_list.item4").getWorldBounds(bounds);
    // The rows are placed 500 twips apart, which is 25 pixels at 20 twips to the pixel, so the two
    // moves of 25 below cover exactly two rows.
    const float x = (bounds.xMin + bounds.xMax) / 2.0f, y = (bounds.yMin + bounds.yMax) / 2.0f;
    // Brings the cursor over the row with the button up, so that the next call is a press on it.
    movie.cursor(x, y, false);
    movie.cursor(x, y, true);
    movie.cursor(x, y - 25.0f, true);
    movie.cursor(x, y - 50.0f, true);
    movie.cursor(x, y - 50.0f, false);
    EXPECT_EQ(gHeard, "change:");
    ASValue row;
    list.getMember(row, swfcore::String("item0"));
    EXPECT_EQ(movie.invoke(list, "getItemDataIndex", {row}).toInt(), 2);

    gHeard.clear();
    movie.cursor(x, y - 50.0f, true);
    // From y - 50 to y + 100 is 150 pixels down, or six rows. From index 2 that would be -4, and
    // the list is expected to stop at 0 with a single change.
    movie.cursor(x, y + 100.0f, true);
    movie.cursor(x, y + 100.0f, false);
    EXPECT_EQ(gHeard, "change:");
    EXPECT_EQ(movie.invoke(list, "getItemDataIndex", {row}).toInt(), 0);
    EXPECT_EQ(movie.host.messages, "");
}

// Checks the value each control reports together with the frame it shows for it, since the game
// reads the one and the player sees the other.
TEST(Components, SliderAndSwitchRaiseChangeWithTheirValue)
{
    Fixture movie;
    CharacterHandle slider = movie.find("mc_slider");
    CharacterHandle toggle = movie.find("mc_switch");
    slider.addEventListener("change", Hear, 0, false, 0);
    toggle.addEventListener("change", Hear, 0, false, 0);
    movie.pressAndRelease(slider, 0.25f);
    EXPECT_EQ(gHeard, "change:0.25");
    // The 0.25 given to the press comes back as the value and as frame 25 of the slot's 0 to 100.
    EXPECT_EQ(movie.find("mc_slider.slot").getCurrentFrame(), 25);

    gHeard.clear();
    movie.pressAndRelease(toggle, 0.5f);
    movie.pressAndRelease(toggle, 0.5f);
    EXPECT_EQ(gHeard, "change:1 change:0");
    // The two presses above left the switch at 0; a third turns it on, so that "state" and the
    // frame of "bg" are checked at a value other than their start.
    movie.pressAndRelease(toggle, 0.5f);
    ASValue state;
    movie.find("mc_switch.bg").getMember(state, swfcore::String("state"));
    EXPECT_EQ(state.toInt(), 1);
    EXPECT_EQ(movie.find("mc_switch.bg").getCurrentFrame(), 1);
    EXPECT_EQ(movie.host.messages, "");
}

// A transition rests on its first frame, and plays each segment to its end
// label or its last frame.
TEST(Components, TransitionsStopAtTheirEnds)
{
    // The stop frames come from the fixture's panel: "show" starts at 1 and runs into "open" at 5,
    // "hide" starts at 7 and ends at the last frame, 10, and a clip sent to "open" stays at 5.
    struct Case {
        const char* from;
        int32_t stop;
    };
    const Case cases[] = {{"show", 5}, {"hide", 10}, {"open", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        Fixture movie;
        CharacterHandle panel = movie.find("mc_panel");
        movie.frames(3);
        EXPECT_EQ(panel.getCurrentFrame(), 0);
        panel.gotoAndPlay(c.from);
        // More steps than the panel has frames, so a clip that failed to stop is caught: looping
        // over 11 frames, 20 steps from 1, 7 and 5 would end on 10, 5 and 3, and none of these is
        // the expected frame.
        movie.frames(20);
        EXPECT_EQ(panel.getCurrentFrame(), c.stop);
        EXPECT_EQ(movie.host.messages, "");
    }
}

}  // namespace components_test
