// The grand-prix movie's timelines: which panels start hidden, where each
// played segment stops, and which of the game's natives it calls.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "UiMovies.h"
#include "swfcore/core/HostInterface.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/Log.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/RenderFX.h"
#include "zktest/TempFolder.h"

namespace grandprix_movie_test {

using swfcore::CharacterHandle;

// The face the sample data holds under the movies' font name.
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf";

// Keeps the player's own messages; traces and the glyphs a headless player
// cannot make are left out.
class Host : public swfcore::HostInterface {
public:
    bool findFontFile(const swfcore::FontDescription&, swfcore::FontFileInfo& out) override
    {
        out.path = kFontFile;
        return true;
    }
    int print(int level, const char* text) override
    {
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

// What the timelines called, in order, by native name.
std::vector<std::string> gNatives;
template <const char* Name>
void RecordNative(const swfcore::FunctionCall&)
{
    gNatives.push_back(Name);
}
constexpr char kStartRace[] = "NativeStartRace";
constexpr char kCloseTrackInfo[] = "NativeCloseTrackInfo";

// "grandprix.swf" written into a temporary folder and played headless, its
// first frame run, with the natives recording their calls.
class GrandPrixMovie {
public:
    GrandPrixMovie() : mFolder("grandprix-movie")
    {
        std::string error;
        built = uimovies::build_all(UI_MOVIES_DESCRIPTION, mFolder.Path(), error);
        EXPECT_TRUE(built) << error;
        swfcore::register_native_function(kStartRace, RecordNative<kStartRace>);
        swfcore::register_native_function(kCloseTrackInfo, RecordNative<kCloseTrackInfo>);
        gNatives.clear();
        loaded = fx.load((mFolder / "grandprix.swf").c_str());
        fx.update(0);
        root = fx.getRootHandle();
    }
    ~GrandPrixMovie() { fx.unload(); }
    GrandPrixMovie(const GrandPrixMovie&) = delete;
    GrandPrixMovie& operator=(const GrandPrixMovie&) = delete;

    CharacterHandle find(const char* path) { return fx.findCharacterHandle(path, root); }

    void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            fx.update(33);
        }
    }

    Host host;
    LibraryScope library{host};
    swfcore::RenderFX fx;
    CharacterHandle root;
    bool built = false;
    bool loaded = false;

private:
    zktest::TempFolder mFolder;
};

TEST(GrandPrixMovie, PanelsStartHiddenUntilTheGameShowsOne)
{
    GrandPrixMovie movie;
    ASSERT_TRUE(movie.loaded);
    movie.frames(2);
    for (const char* panel :
         {"mc_dimmer", "mc_trackselection", "mc_trackpreview", "mc_RivalRaceBkg", "mc_raceinfo", "mc_trackinfo"}) {
        CharacterHandle clip = movie.find(panel);
        ASSERT_TRUE(clip.isValid()) << panel;
        EXPECT_FALSE(clip.isVisible()) << panel;
    }
    EXPECT_TRUE(movie.find("root1").isVisible());
    EXPECT_TRUE(movie.find("mc_Results").isVisible());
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
