// The settings popup's own timelines and controls: the outro that tells the
// game the popup is closed, the pages' segments, the volume sliders and the
// notification switches, and the credits roll. The movies are written into a
// temporary folder and played headless by the game's player.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MovieFixture.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/NativeListenerFunction.h"

namespace settings_movie_test {

using swfcore::ASValue;
using swfcore::CharacterHandle;

int gClosed = 0;
void RecordClose(const swfcore::FunctionCall&)
{
    ++gClosed;
}

// What the list and control listeners heard, "type:what" in order.
std::string gHeard;
void Hear(swfcore::NativeEventCall& call)
{
    const std::string type = call.type.c_str();
    std::string what;
    swfcore::String scratch;
    if (type == "item_set") {
        what = std::to_string(call.event.getMemberValue(swfcore::String("index")).toInt());
    } else if (call.target != nullptr && call.target->isValid()) {
        ASValue value;
        call.target->getMember(value, swfcore::String("value"));
        what = value.isUndefined() ? "" : value.toString(scratch).c_str();
    }
    gHeard += (gHeard.empty() ? "" : " ") + type + ":" + what;
}

// "settings.swf" of the shared movies, loaded, its first frame run, with the
// closing native recorded and nothing heard yet.
class Settings : public movie_fixture::LoadedMovie<> {
public:
    Settings() : LoadedMovie("settings.swf")
    {
        swfcore::register_native_function("NativeCloseSetting", RecordClose);
        gClosed = 0;
        gHeard.clear();
    }

    // The popup as the game opens it: shown, its intro played out.
    void open()
    {
        find("mc_fade").setVisible(true);
        CharacterHandle setting = find("mc_setting");
        setting.setVisible(true);
        setting.gotoAndPlay("intro");
        frames(20);
    }

    std::string text(const char* path)
    {
        ASValue value;
        find(path).getMember(value, swfcore::String("text"));
        swfcore::String scratch;
        return value.toString(scratch).c_str();
    }
};

// The movie stays loaded over the town: nothing of the popup shows until the
// game opens it.
TEST(SettingsMovie, StartsWithThePopupHidden)
{
    Settings movie;
    ASSERT_TRUE(movie.loaded);
    movie.frames(3);
    EXPECT_TRUE(movie.find("root1").isVisible());
    for (const char* clip : {"mc_setting", "mc_fade", "mc_credits"}) {
        EXPECT_FALSE(movie.find(clip).isVisible()) << clip;
    }
    EXPECT_EQ(gClosed, 0);
    EXPECT_EQ(movie.host.messages, "");
}

// Switches, icons, flags and slots show one picture until they are sent to
// another, as the game sends them.
TEST(SettingsMovie, PicturesHoldTheirFrame)
{
    Settings movie;
    movie.open();
    struct Picture {
        const char* path;
        int32_t other;  // another of its frames
    };
    const Picture pictures[] = {
        {"mc_setting.anim.notify.trans.Switch1.bg", 1},
        {"mc_setting.anim.notify.trans.Switch1.bg.state", 1},
        {"mc_setting.anim.connect.trans.Toggle3.bg", 1},
        {"mc_setting.anim.options.trans.btn_2.option.icon", 2},
        {"mc_setting.anim.lang.trans.btn_Flag_05.flag", 5},
        {"mc_setting.anim.sound.trans.FXSlider.slot", 37},
        {"mc_setting.anim.basichelp.trans.mc_list.item1.icon", 4},
        {"mc_credits.creditlist.item3.icon", 1},
    };
    movie.find("mc_credits").setVisible(true);
    movie.frames(5);
    for (const Picture& p : pictures) {
        CharacterHandle picture = movie.find(p.path);
        ASSERT_TRUE(picture.isValid()) << p.path;
        EXPECT_EQ(picture.getCurrentFrame(), 0) << p.path;
        picture.gotoAndStop(p.other);
        movie.frames(5);
        EXPECT_EQ(picture.getCurrentFrame(), p.other) << p.path;
    }
    EXPECT_EQ(movie.host.messages, "");
}

TEST(SettingsMovie, TheOutroAloneTellsTheGameThePopupIsClosed)
{
    Settings movie;
    CharacterHandle setting = movie.find("mc_setting");
    movie.open();
    EXPECT_EQ(gClosed, 0);
    EXPECT_EQ(setting.getCurrentFrame(), setting.getFrameByLabel("outro") - 1);

    setting.gotoAndPlay("outro");
    movie.frames(40);
    EXPECT_EQ(gClosed, 1);
    // Its last frame, four after the label.
    EXPECT_EQ(setting.getCurrentFrame(), setting.getFrameByLabel("outro") + 3);

    // Opened and closed again: once more.
    setting.gotoAndPlay("intro");
    movie.frames(40);
    EXPECT_EQ(gClosed, 1);
    setting.gotoAndPlay("outro");
    movie.frames(40);
    EXPECT_EQ(gClosed, 2);
    EXPECT_EQ(movie.host.messages, "");
}

// Every page rests on its first frame and plays each segment to its end.
TEST(SettingsMovie, PagesStopAtTheEndOfEachSegment)
{
    struct Case {
        const char* page;
        std::vector<const char*> segments;
    };
    const Case cases[] = {
        {"options", {"trans_in", "trans_out"}},
        {"settings", {"trans_in", "trans_out", "low_in", "low_out"}},
        {"help", {"trans_in", "trans_out", "low_in", "low_out"}},
        {"basichelp", {"trans_in", "trans_out"}},
        {"lang", {"trans_in", "trans_out"}},
        {"notify", {"trans_in", "trans_out"}},
        {"connect", {"trans_in", "trans_out"}},
        {"sound", {"trans_in", "trans_out"}},
    };
    Settings movie;
    movie.open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        const std::string path = std::string("mc_setting.anim.") + c.page;
        CharacterHandle page = movie.find(path.c_str());
        ASSERT_TRUE(page.isValid());
        EXPECT_EQ(page.getCurrentFrame(), 0);
        for (const char* segment : c.segments) {
            SCOPED_TRACE(segment);
            page.gotoAndPlay(segment);
            movie.frames(20);
            EXPECT_EQ(page.getCurrentFrame(), page.getFrameByLabel(segment) + 3);
        }
    }
    CharacterHandle options = movie.find("mc_setting.anim.options");
    options.gotoAndStop("init");
    movie.frames(5);
    EXPECT_EQ(options.getCurrentFrame(), 0);
    EXPECT_EQ(gClosed, 0);
    EXPECT_EQ(movie.host.messages, "");
}

// The volume sliders and the notification and connection switches answer
// the cursor as the component library's sliders and switches do.
TEST(SettingsMovie, SlidersAndSwitchesRaiseChange)
{
    Settings movie;
    movie.open();
    for (const char* hidden : {"options", "settings", "help", "basichelp", "lang", "notify", "connect"}) {
        movie.find((std::string("mc_setting.anim.") + hidden).c_str()).setVisible(false);
    }
    CharacterHandle slider = movie.find("mc_setting.anim.sound.trans.MusicSlider");
    slider.addEventListener("change", Hear, 0, false, 0);
    movie.pressAndRelease(slider, 0.5f);
    ASValue value;
    slider.getMember(value, swfcore::String("value"));
    EXPECT_GT(value.toNumber(), 0.4);
    EXPECT_LT(value.toNumber(), 0.6);
    const int frame = movie.find("mc_setting.anim.sound.trans.MusicSlider.slot").getCurrentFrame();
    EXPECT_GT(frame, 40);
    EXPECT_LT(frame, 60);
    EXPECT_EQ(gHeard.rfind("change:", 0), 0u) << gHeard;

    for (const char* path : {"mc_setting.anim.notify.trans.Switch4", "mc_setting.anim.connect.trans.Toggle1"}) {
        SCOPED_TRACE(path);
        movie.find("mc_setting.anim.sound").setVisible(false);
        movie.find("mc_setting.anim.notify").setVisible(std::strstr(path, "Switch") != nullptr);
        movie.find("mc_setting.anim.connect").setVisible(std::strstr(path, "Toggle") != nullptr);
        gHeard.clear();
        CharacterHandle toggle = movie.find(path);
        toggle.addEventListener("change", Hear, 0, false, 0);
        movie.pressAndRelease(toggle, 0.5f);
        movie.pressAndRelease(toggle, 0.5f);
        movie.pressAndRelease(toggle, 0.5f);
        EXPECT_EQ(gHeard, "change:1 change:0 change:1");
        // The game stops the knob at the switch's value by its path.
        const std::string state = std::string(path) + ".bg.state";
        CharacterHandle knob = movie.find(state.c_str());
        ASSERT_TRUE(knob.isValid());
        knob.gotoAndStop(0);
        EXPECT_EQ(knob.getCurrentFrame(), 0);
    }
    EXPECT_EQ(gClosed, 0);
    EXPECT_EQ(movie.host.messages, "");
}

// "show" and "start" put the lines of the list's "credits" one a row; once a
// second the roll moves up a line until the last line is in the lowest row.
TEST(SettingsMovie, CreditsRollTheirLines)
{
    Settings movie;
    movie.find("mc_credits").setVisible(true);
    CharacterHandle list = movie.find("mc_credits.creditlist");
    ASSERT_TRUE(list.isValid());
    list.addEventListener("item_set", Hear, 0, false, 0);
    list.addEventListener("change", Hear, 0, false, 0);
    std::string credits;
    for (int line = 0; line < 12; ++line) {
        credits += (line == 0 ? "" : "\n") + std::string("LINE ") + std::to_string(line);
    }
    list.setMember(swfcore::String("credits"), ASValue(credits.c_str()));
    list.setVisible(false);
    movie.invoke(list, "show", {});
    EXPECT_TRUE(list.isVisible());
    movie.invoke(list, "start", {});
    EXPECT_EQ(gHeard,
              "item_set:0 item_set:1 item_set:2 item_set:3 item_set:4 item_set:5 item_set:6 item_set:7 "
              "item_set:8 item_set:9");
    EXPECT_EQ(movie.text("mc_credits.creditlist.item0.tf_text"), "LINE 0");
    EXPECT_EQ(movie.text("mc_credits.creditlist.item7.tf_text"), "LINE 7");
    EXPECT_FALSE(movie.find("mc_credits.creditlist.item_pre1").isVisible());

    // Less than a second: still.
    gHeard.clear();
    movie.frames(20);
    EXPECT_EQ(gHeard, "");
    movie.frames(200);
    EXPECT_EQ(gHeard.find("change:"), gHeard.find("change:8")) << gHeard;
    EXPECT_NE(gHeard.find("change:11"), std::string::npos) << gHeard;
    EXPECT_EQ(gHeard.find("change:12"), std::string::npos) << gHeard;
    EXPECT_EQ(movie.text("mc_credits.creditlist.item0.tf_text"), "LINE 4");
    EXPECT_EQ(movie.text("mc_credits.creditlist.item7.tf_text"), "LINE 11");
    EXPECT_TRUE(movie.find("mc_credits.creditlist.item_pre1").isVisible());
    EXPECT_FALSE(movie.find("mc_credits.creditlist.item_post0").isVisible());

    // Started again: from the first line.
    movie.invoke(list, "start", {});
    EXPECT_EQ(movie.text("mc_credits.creditlist.item0.tf_text"), "LINE 0");
    EXPECT_EQ(movie.host.messages, "");
}

}  // namespace settings_movie_test
