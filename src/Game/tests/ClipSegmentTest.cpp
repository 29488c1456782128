// Clip segments on the vehicle collection popup of the game's own
// "track_progress.swf": its "popup" clip fades in from "show" (frame 0) to
// "open" (frame 4) and out from "hide" (frame 5) to "close" (frame 9), and
// its timeline stops itself on "open" and "close".
#include <gtest/gtest.h>

#include <string>

#include "Game/Flash/ClipSegment.h"
#include "KitMovie.h"

namespace clipsegmenttest {

constexpr const char* kMovie = "track_progress.swf";
constexpr const char* kPopup = "popup";
constexpr int32_t kShow = 0;
constexpr int32_t kOpen = 4;
constexpr int32_t kHide = 5;
constexpr int32_t kClose = 9;
// More frames than the longest transition lasts.
constexpr int kFrames = 12;

class ClipSegmentTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(movie.loaded);
        popup = movie.Find(kPopup);
        ASSERT_TRUE(popup.isValid());
        // The popup waits hidden until its screen opens it.
        popup.setVisible(true);
        ASSERT_EQ(popup.getFrameByLabel("show"), kShow);
        ASSERT_EQ(popup.getFrameByLabel("open"), kOpen);
        ASSERT_EQ(popup.getFrameByLabel("hide"), kHide);
        ASSERT_EQ(popup.getFrameByLabel("close"), kClose);
    }
    void TearDown() override { EXPECT_EQ(movie.host.messages, ""); }

    // One frame of the movie, then the owner's update, as a state runs them;
    // answers the frames of the clip after each, as "f f f ...".
    std::string Run(ClipSegment& segment, int frames)
    {
        std::string seen;
        for (int i = 0; i < frames; ++i) {
            movie.Frames(1);
            segment.Update();
            seen += (seen.empty() ? "" : " ") + std::to_string(popup.getCurrentFrame());
        }
        return seen;
    }

    kitmovie::KitMovie movie{kMovie};
    swfcore::CharacterHandle popup;
};

TEST_F(ClipSegmentTest, ANewSegmentIsInactive)
{
    ClipSegment segment;
    EXPECT_FALSE(segment.IsActive());
    EXPECT_EQ(segment.GetFromFrame(), -1);
    EXPECT_EQ(segment.GetToFrame(), -1);
    EXPECT_FALSE(segment.IsPlaying());
    EXPECT_FALSE(segment.GetClip().isValid());
    EXPECT_FALSE(segment.AtEnd());
    segment.Update();
    segment.Restart(true);
    EXPECT_FALSE(segment.IsActive());
    EXPECT_FALSE(segment.IsPlaying());
}

// A visible clip plays its stretch once and the segment sees its end; both
// transitions of the popup, one after the other.
TEST_F(ClipSegmentTest, AVisibleClipPlaysFromItsLabelToTheOther)
{
    struct Case {
        const char* from;
        const char* to;
        int32_t fromFrame;
        int32_t toFrame;
        const char* frames;
    };
    const Case cases[] = {
        {"show", "open", kShow, kOpen, "1 2 3 4 4 4"},
        {"hide", "close", kHide, kClose, "6 7 8 9 9 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        ClipSegment segment;
        segment.Init(popup, c.from, c.to, true);
        EXPECT_TRUE(segment.IsActive());
        EXPECT_EQ(segment.GetFromFrame(), c.fromFrame);
        EXPECT_EQ(segment.GetToFrame(), c.toFrame);
        EXPECT_TRUE(segment.GetClip() == popup.getCharacter());
        EXPECT_EQ(popup.getCurrentFrame(), c.fromFrame);
        EXPECT_TRUE(segment.IsPlaying());
        EXPECT_TRUE(popup.isPlaying());
        EXPECT_FALSE(segment.AtEnd());
        EXPECT_EQ(Run(segment, 6), c.frames);
        EXPECT_TRUE(segment.AtEnd());
        EXPECT_FALSE(segment.IsPlaying());
    }
}

// Without play the clip waits on its "from" frame until the first update.
TEST_F(ClipSegmentTest, ASegmentSetWithoutPlayWaitsForItsUpdate)
{
    ClipSegment segment;
    segment.Init(popup, "show", "open", false);
    EXPECT_FALSE(segment.IsPlaying());
    EXPECT_FALSE(popup.isPlaying());
    movie.Frames(3);
    EXPECT_EQ(popup.getCurrentFrame(), kShow);
    segment.Update();
    EXPECT_TRUE(segment.IsPlaying());
    EXPECT_EQ(Run(segment, 5), "1 2 3 4 4");
    EXPECT_TRUE(segment.AtEnd());
}

// Nobody sees the transition of a hidden clip: it stands on the "to" frame
// at once and the segment is at its end at the next update.
TEST_F(ClipSegmentTest, AnInvisibleClipJumpsToItsEnd)
{
    struct Case {
        const char* from;
        const char* to;
        int32_t toFrame;
    };
    for (const Case& c : {Case{"show", "open", kOpen}, Case{"hide", "close", kClose}}) {
        SCOPED_TRACE(c.from);
        popup.setVisible(false);
        ClipSegment segment;
        segment.Init(popup, c.from, c.to, true);
        EXPECT_EQ(popup.getCurrentFrame(), c.toFrame);
        EXPECT_FALSE(popup.isPlaying());
        EXPECT_FALSE(segment.IsPlaying());
        movie.Frames(1);
        segment.Update();
        EXPECT_TRUE(segment.AtEnd());
        EXPECT_FALSE(segment.IsPlaying());
        EXPECT_EQ(popup.getCurrentFrame(), c.toFrame);
    }
}

// Once at its end a segment stays there: later updates neither replay the
// stretch nor start the clip.
TEST_F(ClipSegmentTest, AFinishedSegmentNeverRestarts)
{
    for (const bool visible : {true, false}) {
        SCOPED_TRACE(visible ? "visible" : "invisible");
        popup.setVisible(visible);
        ClipSegment segment;
        segment.Init(popup, "show", "open", true);
        Run(segment, kFrames);
        ASSERT_TRUE(segment.AtEnd());
        EXPECT_EQ(Run(segment, 5), "4 4 4 4 4");
        EXPECT_FALSE(segment.IsPlaying());
        EXPECT_FALSE(popup.isPlaying());
        EXPECT_TRUE(segment.AtEnd());
    }
}

// A clip already inside the stretch is left running where it is.
TEST_F(ClipSegmentTest, AClipInsideTheStretchRunsOn)
{
    ClipSegment segment;
    segment.Init(popup, "show", "open", false);
    popup.gotoAndPlay(2);
    segment.Update();
    EXPECT_EQ(popup.getCurrentFrame(), 2);
    EXPECT_FALSE(segment.IsPlaying());
    EXPECT_EQ(Run(segment, 3), "3 4 4");
    EXPECT_TRUE(segment.AtEnd());
}

TEST_F(ClipSegmentTest, RestartPlaysTheStretchAgain)
{
    ClipSegment segment;
    segment.Init(popup, "show", "open", true);
    Run(segment, kFrames);
    ASSERT_TRUE(segment.AtEnd());

    segment.Restart(false);
    EXPECT_EQ(popup.getCurrentFrame(), kShow);
    EXPECT_FALSE(popup.isPlaying());
    EXPECT_FALSE(segment.IsPlaying());
    EXPECT_FALSE(segment.AtEnd());

    segment.Restart(true);
    EXPECT_TRUE(segment.IsPlaying());
    EXPECT_EQ(Run(segment, 5), "1 2 3 4 4");
    EXPECT_TRUE(segment.AtEnd());
}

// A label the clip does not have is frame -1: with both missing (or no
// clip at all) the segment is at its end at once; with one missing it never
// gets there, and Restart does nothing without both.
TEST_F(ClipSegmentTest, MissingLabels)
{
    struct Case {
        const char* what;
        const char* from;
        const char* to;
        bool clip;
        int32_t fromFrame;
        int32_t toFrame;
        bool atEnd;
    };
    const Case cases[] = {
        {"both missing", "opening", "opened", true, -1, -1, true},
        {"no labels", nullptr, nullptr, true, -1, -1, true},
        {"no clip", "show", "open", false, -1, -1, true},
        {"to missing", "show", "opened", true, kShow, -1, false},
        {"from missing", "opening", "open", true, -1, kOpen, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        popup.gotoAndStop(2);
        ClipSegment segment;
        segment.Init(c.clip ? popup : swfcore::CharacterHandle(), c.from, c.to, true);
        EXPECT_TRUE(segment.IsActive());
        EXPECT_EQ(segment.GetFromFrame(), c.fromFrame);
        EXPECT_EQ(segment.GetToFrame(), c.toFrame);
        Run(segment, kFrames);
        EXPECT_EQ(segment.AtEnd(), c.atEnd);
        if (c.atEnd) {
            EXPECT_FALSE(segment.IsPlaying());
        }
        // Restart leaves the clip and the segment as they are.
        popup.gotoAndStop(3);
        const bool playing = segment.IsPlaying();
        segment.Restart(true);
        EXPECT_EQ(popup.getCurrentFrame(), 3);
        EXPECT_FALSE(popup.isPlaying());
        EXPECT_EQ(segment.IsPlaying(), playing);
    }
}

TEST_F(ClipSegmentTest, ClearForgetsTheSegment)
{
    ClipSegment segment;
    segment.Init(popup, "show", "open", true);
    movie.Frames(1);
    segment.Clear();
    EXPECT_FALSE(segment.IsActive());
    EXPECT_EQ(segment.GetFromFrame(), -1);
    EXPECT_EQ(segment.GetToFrame(), -1);
    EXPECT_FALSE(segment.IsPlaying());
    EXPECT_FALSE(segment.GetClip().isValid());
    EXPECT_FALSE(segment.AtEnd());
    // The clip is no longer driven by it.
    popup.gotoAndStop(kHide);
    segment.Update();
    segment.Restart(true);
    EXPECT_EQ(popup.getCurrentFrame(), kHide);
    EXPECT_FALSE(popup.isPlaying());
}

}  // namespace clipsegmenttest
