// The movies drawn over the race and the town, as their own timelines and
// entry scripts play them: what starts hidden, and where each clip that the
// game plays by a label or a frame comes to rest. The movies are written
// into a temporary folder and played headless.

#include <gtest/gtest.h>

#include <string>

#include "MovieFixture.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/host/FlashFX.h"

namespace overlay_movies_test {

using swfcore::CharacterHandle;

// One of the shared movies, loaded with its first frame run.
using Overlay = movie_fixture::LoadedMovie<swfcore::FlashFX>;

// Every layer of the bubbles' movie waits hidden for the game; the band
// says the movie is drawn; the tutorial's tap layer is hidden until the
// help popup shows it, while the clips below a layer keep their own state.
TEST(OverlayMovies, TheBubblesLayersStartHiddenButTheBand)
{
    Overlay movie("dialog_bubble.swf");
    ASSERT_TRUE(movie.loaded);
    movie.frames(2);
    struct Case {
        const char* clip;
        bool visible;
    };
    const Case cases[] = {
        {"root1", true},
        {"mc_tutorial", false},
        {"mc_dialog", false},
        {"mc_quest", false},
        {"mc_quest_icons", false},
        {"mc_pause", false},
        {"mc_bubble", false},
        {"mc_tutorial.btnLayer", false},
        {"mc_tutorial.Dialog_2", true},
        {"mc_tutorial.ButtonPointer", true},
        {"mc_quest_icons.btn_quest3", true},
        {"mc_pause.anim.btn_quit", true},
    };
    for (const Case& c : cases) {
        CharacterHandle clip = movie.find(c.clip);
        ASSERT_TRUE(clip.isValid()) << c.clip;
        EXPECT_EQ(clip.isVisible(), c.visible) << c.clip;
    }
    EXPECT_EQ(movie.host.messages, "");
}

// The quest book's panels come in and stop; their outro stops on its last
// frame and hides the panel, so that it takes no tap under the next one.
TEST(OverlayMovies, TheQuestPanelsStopAfterTheirIntroAndHideAfterTheirOutro)
{
    for (const char* path : {"mc_quest.mc_intro", "mc_quest.mc_tasks", "mc_quest.mc_done"}) {
        SCOPED_TRACE(path);
        Overlay movie("dialog_bubble.swf");
        movie.find("mc_quest").setVisible(true);
        CharacterHandle panel = movie.find(path);
        ASSERT_TRUE(panel.isValid());
        movie.frames(3);
        EXPECT_EQ(panel.getCurrentFrame(), 0) << "a panel rests until the game plays it";

        const int32_t intro = panel.getFrameByLabel("intro");
        const int32_t outro = panel.getFrameByLabel("outro");
        ASSERT_GT(intro, 0);
        ASSERT_GT(outro, intro);
        panel.setVisible(true);
        ASSERT_TRUE(panel.gotoAndPlay("intro"));
        movie.frames(20);
        EXPECT_EQ(panel.getCurrentFrame(), outro - 1);
        EXPECT_TRUE(panel.isVisible());

        ASSERT_TRUE(panel.gotoAndPlay("outro"));
        movie.frames(20);
        EXPECT_EQ(panel.getCurrentFrame(), outro + 3);
        EXPECT_FALSE(panel.isVisible());

        // Shown again, the next intro plays as the first did.
        panel.setVisible(true);
        ASSERT_TRUE(panel.gotoAndPlay("intro"));
        movie.frames(20);
        EXPECT_EQ(panel.getCurrentFrame(), outro - 1);
        EXPECT_EQ(movie.host.messages, "");
    }
}

// The conversation's bubble turns to the side that speaks and stays there.
TEST(OverlayMovies, TheConversationsBubbleStopsOnTheSpeakersSide)
{
    Overlay movie("dialog_bubble.swf");
    movie.find("mc_dialog").setVisible(true);
    CharacterHandle bubble = movie.find("mc_dialog.mc_bubble");
    ASSERT_TRUE(bubble.isValid());
    movie.frames(3);
    EXPECT_EQ(bubble.getCurrentFrame(), 0);
    const int32_t right = bubble.getFrameByLabel("show_right");
    ASSERT_TRUE(bubble.gotoAndPlay("show_left"));
    movie.frames(10);
    EXPECT_EQ(bubble.getCurrentFrame(), right - 1);
    ASSERT_TRUE(bubble.gotoAndPlay("show_right"));
    movie.frames(10);
    EXPECT_EQ(bubble.getCurrentFrame(), right + 2);
    ASSERT_TRUE(bubble.gotoAndPlay("show_left"));
    movie.frames(10);
    EXPECT_EQ(bubble.getCurrentFrame(), right - 1);
    EXPECT_EQ(movie.host.messages, "");
}

// Clips whose frames are states the game picks by number stay on the first
// until the game picks another, shown or not.
TEST(OverlayMovies, StateClipsRestOnTheirFirstFrame)
{
    Overlay movie("dialog_bubble.swf");
    for (const char* layer : {"mc_tutorial", "mc_quest", "mc_quest_icons", "mc_pause"}) {
        movie.find(layer).setVisible(true);
    }
    movie.frames(8);
    for (const char* path : {"mc_tutorial.ButtonPointer", "mc_tutorial.Dialog_1.anim.Icon",
                             "mc_quest_icons.btn_quest2.mc_icon", "mc_pause.anim.btn_replay.label.mc_currency"}) {
        CharacterHandle clip = movie.find(path);
        ASSERT_TRUE(clip.isValid()) << path;
        EXPECT_EQ(clip.getCurrentFrame(), 0) << path;
    }
    EXPECT_EQ(movie.host.messages, "");
}

// The quick-time event's arrow waits hidden; its progress stays where the
// race sets it and plays the success and the failure to their ends.
TEST(OverlayMovies, TheQuickTimeEventsProgressStopsAtTheEndOfEachOutcome)
{
    Overlay movie("free_ride.swf");
    CharacterHandle arrow = movie.find("mc_QTE");
    CharacterHandle progress = movie.find("mc_QTE.dir");
    ASSERT_TRUE(arrow.isValid());
    ASSERT_TRUE(progress.isValid());
    movie.frames(3);
    EXPECT_FALSE(arrow.isVisible());

    arrow.setVisible(true);
    movie.frames(3);
    EXPECT_EQ(arrow.getCurrentFrame(), 0);
    EXPECT_EQ(progress.getCurrentFrame(), 0);
    progress.gotoAndStop(57);
    movie.frames(3);
    EXPECT_EQ(progress.getCurrentFrame(), 57);

    progress.gotoAndPlay(135);
    movie.frames(12);
    EXPECT_EQ(progress.getCurrentFrame(), 140);

    const int32_t failed = progress.getFrameByLabel("failed");
    EXPECT_EQ(failed, 141);
    ASSERT_TRUE(progress.gotoAndPlay("failed"));
    movie.frames(12);
    EXPECT_EQ(progress.getCurrentFrame(), 146);
    EXPECT_EQ(movie.host.messages, "");
}

}  // namespace overlay_movies_test
