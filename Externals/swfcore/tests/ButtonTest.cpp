/*
 * Loads small movies written as JSON text and checks how buttons are read from their tags and how
 * a placed button reacts to events. movie_with() wraps the button tags with three shapes, a
 * placement and a root script, and button2() supplies the usual three-record button. The reader
 * tests look at the definition, while the instance tests send events straight to the placed button
 * and compare its state and what its scripts trace. Reading movie.output() also empties it, so
 * many tests call it once beforehand to drop earlier text and then see only what the next event
 * caused.
 */
#include <gtest/gtest.h>

#include <string>

#include "MovieTestSupport.h"
#include "swfcore/display/ButtonCharacterInstance.h"
#include "swfcore/display/PickRay.h"
#include "swfcore/script/EventId.h"
#include "swfcore/swf/ButtonCharacterDef.h"

namespace {

using swfcore::ButtonCharacterDef;
using swfcore::ButtonCharacterInstance;
using swfcore::EventId;
using swftest::LoadedMovie;

// Squares in pixels: 1 red (0..20), 2 green (0..20), 3 the hit area (0..40).
const char* kShapes = R"(
    {"type": "shape", "id": 1, "fills": [{"color": [255, 0, 0, 255]}],
     "paths": [{"fill0": 1, "move": [0, 0], "edges": [[20, 0], [20, 20], [0, 20], [0, 0]]}]},
    {"type": "shape", "id": 2, "fills": [{"color": [0, 255, 0, 255]}],
     "paths": [{"fill0": 1, "move": [0, 0], "edges": [[20, 0], [20, 20], [0, 20], [0, 0]]}]},
    {"type": "shape", "id": 3, "fills": [{"color": [0, 0, 255, 255]}],
     "paths": [{"fill0": 1, "move": [0, 0], "edges": [[40, 0], [40, 40], [0, 40], [0, 0]]}]},)";

// The backslashes survive into the JSON text, where the parser turns them into the quotes and the
// line break of the assembler code. There is no line break after the last instruction, so a caller
// that appends more code has to add one. The text itself must not contain quotes or backslashes.
std::string trace(const std::string& text)
{
    return "push \\\"" + text + "\\\"\\ntrace";
}

// The root sets "who" and places button 10 as "btn" at (100, 100).
std::string movie_with(const std::string& buttonTags)
{
    // The shapes end in a comma and the text after buttonTags starts with one, so buttonTags must
    // hold at least one tag and neither begin nor end with a comma. Positions are in twips, 20 to
    // a pixel: 2000 is 100 pixels.
    return std::string(R"({"version": 8, "as3": false, "width": 400, "height": 400, "rate": 10, "tags": [)") + kShapes +
           buttonTags +
           R"(,
        {"type": "place", "depth": 1, "id": 10, "name": "btn", "matrix": [1, 0, 0, 1, 2000, 2000]},
        {"type": "action", "script": "push \"who\"\npush \"root\"\nsetvariable"},
        {"type": "frame"}]})";
}

// Up shows the red square, Over and Down the green one moved by (10, 0);
// the hit area is the larger square alone.
std::string button2(const std::string& actions, const std::string& extra = "")
{
    // The extra text is spliced in ahead of "records", so it must be empty or end in a comma. The
    // actions are list entries separated by commas, and may be empty.
    return R"({"type": "button", "code": 34, "id": 10, )" + extra + R"("records": [
        {"id": 1, "depth": 1, "states": ["up"]},
        {"id": 2, "depth": 2, "states": ["over", "down"], "matrix": [1, 0, 0, 1, 200, 0],
         "colorMul": [128, 256, 256, 256], "blendMode": 3},
        {"id": 3, "depth": 3, "states": ["hit"]}],
        "actions": [)" +
           actions + "]}";
}

// Gives null both when id 10 is missing and when it is not a button.
ButtonCharacterDef* button_definition(LoadedMovie& movie)
{
    swfcore::CharacterDef* found = movie.definition->getCharacterDef(10);
    return dynamic_cast<ButtonCharacterDef*>(found);
}

// The movie places a single character, so the button is entry 0 of the root's display list. It is
// there as soon as the movie is loaded, without an advance.
ButtonCharacterInstance* button_instance(LoadedMovie& movie)
{
    swfcore::DisplayList& list = movie.root()->getDisplayList();
    return list.size() > 0 ? dynamic_cast<ButtonCharacterInstance*>(list.at(0)) : nullptr;
}

TEST(ButtonReader, RecordsAndConditionActions)
{
    LoadedMovie movie(movie_with(button2(R"({"conditions": 4, "script": ")" + trace("press") + R"("},
        {"keyCode": 65, "script": ")" + trace("A") +
                                             R"("})",
                                         R"("menu": true, )")));
    ButtonCharacterDef* button = button_definition(movie);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isMenu());
    ASSERT_EQ(button->records().size(), 3);
    const swfcore::ButtonRecord& over = button->records()[1];
    EXPECT_FALSE(over.up);
    EXPECT_TRUE(over.over);
    EXPECT_TRUE(over.down);
    EXPECT_FALSE(over.hitTest);
    EXPECT_EQ(over.characterId, 2);
    EXPECT_EQ(over.depth, 2);
    // 200 twips / 20 = 10 pixels.
    EXPECT_FLOAT_EQ(over.matrix.tx, 10.0f);
    // Multipliers are in 256ths: 128 / 256 = 0.5.
    EXPECT_FLOAT_EQ(over.colorTransform.channels[0].mul, 0.5f);
    EXPECT_TRUE(over.hasBlendMode);
    EXPECT_EQ(over.blendMode, 3);
    EXPECT_TRUE(button->records()[2].hitTest);
    ASSERT_EQ(button->actions().size(), 2);
    EXPECT_EQ(button->actions()[0].conditions, 4);
    EXPECT_EQ(button->actions()[0].actions.size(), 1);
    // The key code sits above the nine condition bits, so 65 is stored as 65 * 512 = 33280, with
    // no mouse condition set.
    EXPECT_EQ(button->actions()[1].conditions, 65 << 9);
    EXPECT_TRUE(button->hasKeyPressHandler());
    EXPECT_EQ(button->sounds(), nullptr);
}

// Condition-action lists as the tag gives them, corrupt ones included: a
// start outside the tag ends the list with what was read.
TEST(ButtonReader, ConditionActionListsStopAtTheirEndAndAtTheTag)
{
    // Three actions on the same condition, so the number read shows how far the reader got before
    // it stopped.
    const std::string three = R"({"conditions": 8, "script": ")" + trace("one") + R"("},
        {"conditions": 8, "script": ")" +
                              trace("two") + R"("},
        {"conditions": 8, "script": ")" +
                              trace("three") + R"("})";
    struct Case {
        const char* name;
        std::string extra;
        int32_t actions;
    };
    // A size is what leads from one action to the next, so an entry with a bad size is itself
    // still read. In the last case the first entry leads on to the second, whose size of 4000
    // points outside the tag: two actions are kept and the third is never reached.
    const Case cases[] = {
        {"as written", "", 3},
        {"ActionOffset 0 means none", R"("actionOffset": 0, )", 0},
        {"a first size of 0 ends the list", R"("condActionSizes": [0], )", 1},
        {"an offset past the tag", R"("actionOffset": 65535, )", 0},
        {"an offset before the records' end", R"("actionOffset": 1, )", 0},
        {"a size past the tag", R"("condActionSizes": [-1, 4000], )", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedMovie movie(movie_with(button2(three, c.extra)));
        ButtonCharacterDef* button = button_definition(movie);
        ASSERT_NE(button, nullptr);
        // The records come before the actions and stay complete even when the action list is
        // corrupt.
        EXPECT_EQ(button->records().size(), 3);
        EXPECT_EQ(button->actions().size(), c.actions);
    }
}

// This older tag has no condition field. Its one script is stored as an action with condition 8,
// the release bit, so the instance runs it like any other. Records carry no colour transform here
// and get a multiplier of 1.
TEST(ButtonReader, DefineButtonHasOneActionThatRunsOnRelease)
{
    LoadedMovie movie(movie_with(R"({"type": "button", "code": 7, "id": 10, "records": [
        {"id": 1, "states": ["up", "over", "down", "hit"]}], "script": ")" +
                                 trace("released") + R"("})"));
    ButtonCharacterDef* button = button_definition(movie);
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(button->records().size(), 1);
    EXPECT_FLOAT_EQ(button->records()[0].colorTransform.channels[0].mul, 1.0f);
    ASSERT_EQ(button->actions().size(), 1);
    EXPECT_EQ(button->actions()[0].conditions, 8);
    ButtonCharacterInstance* instance = button_instance(movie);
    ASSERT_NE(instance, nullptr);
    movie.output();
    const uint8_t others[] = {EventId::kPress,   EventId::kRollOver, EventId::kRollOut,
                              EventId::kDragOut, EventId::kDragOver, EventId::kReleaseOutside};
    for (uint8_t code : others) {
        // With no action for the event, onEvent() returns false, and the empty output below
        // confirms that no script ran.
        EXPECT_FALSE(instance->onEvent(EventId(code)));
    }
    EXPECT_EQ(movie.output(), "");
    EXPECT_TRUE(instance->onEvent(EventId(EventId::kRelease)));
    EXPECT_EQ(movie.output(), "released\n");
}

TEST(ButtonReader, ButtonSoundsFillFourEntriesOfButtonsOnly)
{
    // The four sounds are matched by position: roll out, roll over, press, release. An id of 0 is
    // kept as it is. The two other sound tags name a shape and an id that does not exist, and the
    // load must get past both.
    LoadedMovie movie(movie_with(button2("") + R"(,
        {"type": "buttonSound", "id": 10, "sounds": [{"id": 0}, {"id": 7, "noMultiple": true},
            {"id": 7, "loops": 3}, {"id": 8, "stop": true}]},
        {"type": "buttonSound", "id": 1, "sounds": [{"id": 7}]},
        {"type": "buttonSound", "id": 99, "sounds": [{"id": 7}]})"));
    ButtonCharacterDef* button = button_definition(movie);
    ASSERT_NE(button, nullptr);
    const swfcore::ButtonSoundInfo* sounds = button->sounds();
    ASSERT_NE(sounds, nullptr);
    EXPECT_EQ(sounds[ButtonCharacterDef::kSoundRollOut].soundId, 0);
    EXPECT_EQ(sounds[ButtonCharacterDef::kSoundRollOver].soundId, 7);
    EXPECT_TRUE(sounds[ButtonCharacterDef::kSoundRollOver].info.noMultiple);
    EXPECT_EQ(sounds[ButtonCharacterDef::kSoundPress].info.loopCount, 3);
    EXPECT_EQ(sounds[ButtonCharacterDef::kSoundRelease].soundId, 8);
    EXPECT_TRUE(sounds[ButtonCharacterDef::kSoundRelease].info.stop);
    // The shape is still a shape.
    EXPECT_EQ(dynamic_cast<ButtonCharacterDef*>(movie.definition->getCharacterDef(1)), nullptr);
}

// Mouse transitions move the state and run the actions of their bits in
// the parent's environment.
TEST(ButtonInstance, TransitionsRunTheirActionsInTheParentsEnvironment)
{
    // Traces the variable "who", which the root's script sets to "root". Seeing "root" after a
    // press shows that the button's action reads its parent's variables.
    const std::string who = "push \\\"who\\\"\\ngetvariable\\ntrace";
    // Each mouse transition has one bit, from 1 for rolling over to 64 for a release outside. 384
    // is 128 + 256, two bits that none of the steps below raise, so its script must stay silent.
    LoadedMovie movie(movie_with(button2(R"({"conditions": 1, "script": ")" + trace("over") + R"("},
        {"conditions": 2, "script": ")" + trace("out") +
                                         R"("},
        {"conditions": 4, "script": ")" + trace("press") +
                                         "\\n" + who + R"("},
        {"conditions": 8, "script": ")" + trace("release") +
                                         R"("},
        {"conditions": 16, "script": ")" +
                                         trace("dragout") + R"("},
        {"conditions": 32, "script": ")" +
                                         trace("dragover") + R"("},
        {"conditions": 64, "script": ")" +
                                         trace("outside") + R"("},
        {"conditions": 384, "script": ")" +
                                         trace("never") + R"("})")));
    // The root's frame script has to set "who" before the press action reads it.
    movie.advance();
    ButtonCharacterInstance* button = button_instance(movie);
    ASSERT_NE(button, nullptr);
    movie.output();
    struct Step {
        uint8_t code;
        int32_t state;
        const char* traced;
    };
    // The steps run in order on the same button, each starting from the state the last one left.
    // Dragging out goes to Over rather than Up, and dragging back in returns to Down; only rolling
    // out or releasing outside leads to Up.
    const Step steps[] = {
        {EventId::kRollOver, ButtonCharacterInstance::kOver, "over\n"},
        {EventId::kPress, ButtonCharacterInstance::kDown, "press\nroot\n"},
        {EventId::kDragOut, ButtonCharacterInstance::kOver, "dragout\n"},
        {EventId::kDragOver, ButtonCharacterInstance::kDown, "dragover\n"},
        {EventId::kRelease, ButtonCharacterInstance::kOver, "release\n"},
        {EventId::kRollOut, ButtonCharacterInstance::kUp, "out\n"},
        {EventId::kPress, ButtonCharacterInstance::kDown, "press\nroot\n"},
        {EventId::kReleaseOutside, ButtonCharacterInstance::kUp, "outside\n"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(int(step.code));
        EXPECT_TRUE(button->onEvent(EventId(step.code)));
        EXPECT_EQ(button->getMouseState(), step.state);
        EXPECT_EQ(movie.output(), step.traced);
    }
    // An event that is no mouse transition is refused and leaves the state alone.
    EXPECT_FALSE(button->onEvent(EventId(EventId::kEnterFrame)));
    EXPECT_EQ(button->getMouseState(), ButtonCharacterInstance::kUp);
}

// The codes in the tag are not always the codes of the keys. Letters and space are the same in
// both, but 1 stands for the left arrow, key 37, and 18 for tab, key 9. The actions with codes 19,
// 7 and 10 answer none of the keys tried here, not even keys with those same numbers.
TEST(ButtonInstance, KeyPressCodesMatchTheirKeys)
{
    LoadedMovie movie(movie_with(button2(R"({"keyCode": 65, "script": ")" + trace("A") + R"("},
        {"keyCode": 32, "script": ")" + trace("space") +
                                         R"("},
        {"keyCode": 1, "script": ")" + trace("left") +
                                         R"("},
        {"keyCode": 18, "script": ")" + trace("tab") +
                                         R"("},
        {"keyCode": 19, "script": ")" + trace("escape") +
                                         R"("},
        {"keyCode": 7, "script": ")" + trace("seven") +
                                         R"("},
        {"keyCode": 10, "script": ")" + trace("ten") +
                                         R"("})")));
    ButtonCharacterInstance* button = button_instance(movie);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->hasKeyPressHandler());
    movie.output();
    struct Case {
        uint8_t keyCode;
        const char* traced;
    };
    const Case cases[] = {{65, "A\n"}, {32, "space\n"}, {37, "left\n"}, {9, "tab\n"}, {19, ""},
                          {27, ""},    {7, ""},         {10, ""},       {0, ""},      {66, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.keyCode));
        // The return value must be true exactly when a script is expected to trace something.
        EXPECT_EQ(button->onEvent(EventId(EventId::kKeyPress, c.keyCode, 0)), c.traced[0] != 0);
        EXPECT_EQ(movie.output(), c.traced);
    }
}

// The hit area is made of the hit-test records, whatever the state shows;
// the button is the mouse target of its parent.
TEST(ButtonInstance, TheHitAreaIgnoresTheState)
{
    LoadedMovie movie(movie_with(button2("")));
    ButtonCharacterInstance* button = button_instance(movie);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isMouseTarget());
    // These leave the button in Over, Down and Up, so the same points are tested in each state.
    const uint8_t codes[] = {EventId::kRollOver, EventId::kPress, EventId::kReleaseOutside};
    for (uint8_t code : codes) {
        button->onEvent(EventId(code));
        // The hit square covers 100 to 140. 135 lies inside it but beyond both visible squares,
        // which end at 120 and 130, so only the hit record can account for the match. 141 is just
        // outside.
        EXPECT_EQ(button->findTopmostAt(135.0f, 135.0f), button);
        EXPECT_EQ(button->findTopmostAt(141.0f, 100.0f), nullptr);
        EXPECT_TRUE(button->hitTestPoint(101.0f, 139.0f, false));
        swfcore::PickRay ray;
        EXPECT_EQ(movie.root()->findMouseTarget(130.0f, 130.0f, ray), button);
        EXPECT_EQ(movie.root()->findMouseTarget(50.0f, 50.0f, ray), nullptr);
    }
    // Bounds follow what the state shows: red at (0, 0) when Up, green
    // moved by 10 when Over.
    swfcore::Rect bounds;
    // The loop ended with a release outside, so the button is in Up. The hit square does not count
    // towards the bounds, or xMax would be 140.
    button->getBoundsInParent(bounds);
    EXPECT_FLOAT_EQ(bounds.xMin, 100.0f);
    EXPECT_FLOAT_EQ(bounds.xMax, 120.0f);
    button->onEvent(EventId(EventId::kRollOver));
    button->getBoundsInParent(bounds);
    EXPECT_FLOAT_EQ(bounds.xMin, 110.0f);
    EXPECT_FLOAT_EQ(bounds.xMax, 130.0f);
}

// Character 55 is not defined. Its record still takes up a child slot, left null, so child indexes
// keep matching record indexes.
TEST(ButtonInstance, ARecordOfAMissingCharacterHasNoChild)
{
    LoadedMovie movie(movie_with(R"({"type": "button", "code": 34, "id": 10, "records": [
        {"id": 55, "states": ["up", "hit"]}, {"id": 1, "states": ["up"]}]})"));
    ButtonCharacterInstance* button = button_instance(movie);
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(button->getChildCount(), 2);
    EXPECT_EQ(button->getChild(0), nullptr);
    EXPECT_NE(button->getChild(1), nullptr);
    // The red square is visible at this point, but the only hit record is the one without a
    // character, so there is no area to hit.
    EXPECT_EQ(button->findTopmostAt(105.0f, 105.0f), nullptr);
    // No result is checked: both calls just have to get past the null child.
    button->advance(0.1f);
    button->display();
}

}  // namespace
