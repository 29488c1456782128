// The grand-prix movie's timelines: which panels start hidden, where each
// played segment stops, and which of the game's natives it calls.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MovieFixture.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/FunctionCall.h"

namespace grandprix_movie_test {

using swfcore::CharacterHandle;

// What the timelines called, in order, by native name.
std::vector<std::string> gNatives;
template <const char* Name>
void RecordNative(const swfcore::FunctionCall&)
{
    gNatives.push_back(Name);
}
constexpr char kStartRace[] = "NativeStartRace";
constexpr char kCloseTrackInfo[] = "NativeCloseTrackInfo";

// "grandprix.swf" played headless, its first frame run, with the natives
// recording their calls.
class GrandPrixMovie : public movie_fixture::LoadedMovie<> {
public:
    GrandPrixMovie()
    {
        swfcore::register_native_function(kStartRace, RecordNative<kStartRace>);
        swfcore::register_native_function(kCloseTrackInfo, RecordNative<kCloseTrackInfo>);
        gNatives.clear();
        load("grandprix.swf");
    }
};

TEST(GrandPrixMovie, PanelsStartHiddenUntilTheGameShowsOne)
{
    GrandPrixMovie movie;
    ASSERT_TRUE(movie.loaded);
    movie.frames(2);
    for (const char* panel : {"mc_dimmer", "mc_trackselection", "mc_trackpreview", "mc_RivalRaceBkg", "mc_raceinfo",
                              "mc_trackinfo", "mc_Results"}) {
        CharacterHandle clip = movie.find(panel);
        ASSERT_TRUE(clip.isValid()) << panel;
        EXPECT_FALSE(clip.isVisible()) << panel;
    }
    EXPECT_TRUE(movie.find("root1").isVisible());
    // The panels' inner clips are not hidden with them.
    EXPECT_TRUE(movie.find("mc_trackselection.anim.mc_list").isVisible());
    EXPECT_TRUE(movie.find("mc_raceinfo.cost").isVisible());
    EXPECT_EQ(movie.host.messages, "");
}

// Each segment played as the game plays it, twice: the clip stops where the
// segment ends and calls its native once a play.
TEST(GrandPrixMovie, SegmentsStopAtTheirEndsAndCallTheGamesNatives)
{
    struct Case {
        const char* what;
        const char* panel;  // shown by the game first
        const char* clip;
        const char* label;
        int stopsAt;  // frame, from 0
        bool visibleAfter;
        std::vector<std::string> calledOnce;
    };
    const Case cases[] = {
        // The spent fuel's "-1" has risen: the race may start.
        {"fuel spent", "mc_raceinfo", "mc_raceinfo.cost", "intro", 5, true, {kStartRace}},
        {"track shown", "mc_trackinfo", "mc_trackinfo", "intro", 4, true, {}},
        // The track panel has left: the popup closes; the panel hides so that
        // its faded-out buttons take no taps.
        {"track left", "mc_trackinfo", "mc_trackinfo", "outro", 8, false, {kCloseTrackInfo}},
        {"dimmed", "mc_dimmer", "mc_dimmer", "intro", 4, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GrandPrixMovie movie;
        ASSERT_TRUE(movie.loaded);
        movie.frames(3);
        EXPECT_TRUE(gNatives.empty());
        CharacterHandle clip = movie.find(c.clip);
        ASSERT_TRUE(clip.isValid());
        ASSERT_GE(clip.getFrameByLabel(c.label), 0);
        std::vector<std::string> expected;
        for (int play = 1; play <= 2; ++play) {
            SCOPED_TRACE(play);
            movie.find(c.panel).setVisible(true);
            clip.gotoAndPlay(c.label);
            movie.frames(30);
            EXPECT_EQ(clip.getCurrentFrame(), c.stopsAt);
            EXPECT_EQ(clip.isVisible(), c.visibleAfter);
            expected.insert(expected.end(), c.calledOnce.begin(), c.calledOnce.end());
            EXPECT_EQ(gNatives, expected);
        }
        EXPECT_EQ(movie.host.messages, "");
    }
}

// The track panel shown and closed as the popup does it: the intro calls
// nothing, the outro closes once.
TEST(GrandPrixMovie, TrackPanelClosesOnceAfterItsIntroAndOutro)
{
    GrandPrixMovie movie;
    ASSERT_TRUE(movie.loaded);
    CharacterHandle panel = movie.find("mc_trackinfo");
    panel.setVisible(true);
    panel.gotoAndPlay("intro");
    movie.frames(30);
    EXPECT_TRUE(gNatives.empty());
    panel.gotoAndPlay("outro");
    movie.frames(30);
    EXPECT_EQ(gNatives, std::vector<std::string>{kCloseTrackInfo});
    // Left alone afterwards, it calls nothing more.
    movie.frames(30);
    EXPECT_EQ(gNatives, std::vector<std::string>{kCloseTrackInfo});
    EXPECT_EQ(movie.host.messages, "");
}

}  // namespace grandprix_movie_test
