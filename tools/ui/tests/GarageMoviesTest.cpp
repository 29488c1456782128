// The garage's clips that show or hide themselves: the owned-vehicle button
// set and the stats panel, which the game hides and then sends to "show",
// and the notification popup, hidden until the game shows it and hidden again
// once it has played "hide".

#include <gtest/gtest.h>

#include <string>

#include "MovieFixture.h"
#include "swfcore/display/CharacterHandle.h"

namespace garage_movies_test {

using swfcore::CharacterHandle;

// One of the shared movies, loaded with its first frame run.
using Movie = movie_fixture::LoadedMovie<>;

struct ShowCase {
    const char* clip;
    const char* from;  // label the clip stands on when it is hidden; null: where it starts
};

TEST(GarageMovies, HiddenClipsShowThemselvesWhenSentToShow)
{
    const ShowCase cases[] = {
        {"unlocked_buttons", nullptr}, {"unlocked_buttons", "open"}, {"unlocked_buttons", "close"},
        {"unlocked_buttons", "hide"},  {"stats_preview", nullptr},   {"stats_preview", "open"},
        {"stats_preview", "close"},    {"stats_preview", "hide"},
    };
    for (const ShowCase& c : cases) {
        SCOPED_TRACE(std::string(c.clip) + " from " + (c.from != nullptr ? c.from : "its first frame"));
        Movie movie("garage.swf");
        ASSERT_TRUE(movie.loaded);
        CharacterHandle clip = movie.find(c.clip);
        ASSERT_TRUE(clip.isValid());
        if (c.from != nullptr) {
            ASSERT_TRUE(clip.gotoAndStop(c.from));
            movie.frames(1);
        }
        clip.setVisible(false);
        movie.frames(1);
        ASSERT_FALSE(clip.isVisible());

        ASSERT_TRUE(clip.gotoAndPlay("show"));
        EXPECT_TRUE(clip.isVisible());
        movie.frames(10);
        EXPECT_TRUE(clip.isVisible());
        EXPECT_EQ(clip.getCurrentFrame(), clip.getFrameByLabel("open"));
        EXPECT_EQ(movie.host.messages, "");
    }
}

struct HiddenWhileComingIn {
    const char* clip;
    int frames;  // frames played from "show" before the clip is hidden
};

// Hidden again before it has played in (the garage hides its owned-vehicle
// buttons right after sending them to "show"), a clip shows itself at the
// next frame and plays on to "open".
TEST(GarageMovies, ClipsHiddenWhileComingInShowAgain)
{
    const HiddenWhileComingIn cases[] = {
        {"unlocked_buttons", 0}, {"unlocked_buttons", 2}, {"stats_preview", 0}, {"stats_preview", 2}};
    for (const HiddenWhileComingIn& c : cases) {
        SCOPED_TRACE(std::string(c.clip) + " after " + std::to_string(c.frames) + " frames");
        Movie movie("garage.swf");
        CharacterHandle clip = movie.find(c.clip);
        ASSERT_TRUE(clip.isValid());
        ASSERT_TRUE(clip.gotoAndPlay("show"));
        movie.frames(c.frames);
        ASSERT_LT(clip.getCurrentFrame(), clip.getFrameByLabel("open"));
        clip.setVisible(false);
        movie.frames(1);
        EXPECT_TRUE(clip.isVisible());
        movie.frames(10);
        EXPECT_TRUE(clip.isVisible());
        EXPECT_EQ(clip.getCurrentFrame(), clip.getFrameByLabel("open"));
        EXPECT_EQ(movie.host.messages, "");
    }
}

// Once it has played in, a hidden clip sent elsewhere than "show" stays
// hidden.
TEST(GarageMovies, HiddenClipsStayHiddenOnTheirOtherLabels)
{
    for (const char* clipPath : {"unlocked_buttons", "stats_preview"}) {
        for (const char* label : {"open", "hide", "close"}) {
            SCOPED_TRACE(std::string(clipPath) + " " + label);
            Movie movie("garage.swf");
            CharacterHandle clip = movie.find(clipPath);
            ASSERT_TRUE(clip.isValid());
            ASSERT_TRUE(clip.gotoAndPlay("show"));
            movie.frames(10);
            clip.setVisible(false);
            ASSERT_TRUE(clip.gotoAndPlay(label));
            movie.frames(10);
            EXPECT_FALSE(clip.isVisible());
        }
    }
}

TEST(GarageMovies, NotificationPopupIsHiddenUntilShownAndAfterItsHide)
{
    Movie movie("garage_notifications.swf");
    ASSERT_TRUE(movie.loaded);
    CharacterHandle popup = movie.find("popup");
    ASSERT_TRUE(popup.isValid());
    EXPECT_FALSE(popup.isVisible());
    movie.frames(3);
    EXPECT_FALSE(popup.isVisible());

    // Twice: each notification plays the popup in and out again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        popup.setVisible(true);
        ASSERT_TRUE(popup.gotoAndPlay("show"));
        movie.frames(10);
        EXPECT_TRUE(popup.isVisible());
        EXPECT_EQ(popup.getCurrentFrame(), popup.getFrameByLabel("hide") - 1);

        ASSERT_TRUE(popup.gotoAndPlay("hide"));
        movie.frames(1);
        EXPECT_TRUE(popup.isVisible());
        movie.frames(10);
        EXPECT_FALSE(popup.isVisible());
    }
    EXPECT_EQ(movie.host.messages, "");
}

// The game swallows clicks on the stage of both movies; the stage answers
// the path "stage" from the root.
TEST(GarageMovies, TheStageResolvesFromTheRoot)
{
    for (const char* name : {"garage.swf", "garage_notifications.swf"}) {
        SCOPED_TRACE(name);
        Movie movie(name);
        ASSERT_TRUE(movie.loaded);
        EXPECT_TRUE(movie.find("stage").isValid());
    }
}

}  // namespace garage_movies_test
