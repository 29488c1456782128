// The town's movies as the builder plays them: the status bar's cloud cover
// ("mc_clouds" of "hud.swf") hides the whole stage at the end of "intro" and
// shows it again after "outro"; the radial menu of "tycoon.swf" plays from
// "open" to "is_open" and from "close" to "is_closed"; the building bubbles'
// parts rest on the frame the game sends them to. The movies are written
// from the description into a temporary folder and played headless.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MovieFixture.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/NativeListenerFunction.h"
#include "swfcore/swf/ColorTransform.h"
#include "swfcore/swf/Rect.h"

namespace town_screens_test {

using swfcore::ASValue;
using swfcore::CharacterHandle;

// One of the shared movies, loaded with its first frame run.
using Movie = movie_fixture::LoadedMovie<>;

constexpr float kStageWidth = 800.0f;
constexpr float kStageHeight = 480.0f;

// What the cover draws: its box on the stage and the alpha its drawing gets.
// At rest it is a speck at the stage's centre that draws at alpha 0.
struct Cover {
    swfcore::Rect bounds;
    float alpha = 0.0f;

    bool holdsTheStage() const
    {
        return bounds.xMin <= 0.0f && bounds.yMin <= 0.0f && bounds.xMax >= kStageWidth && bounds.yMax >= kStageHeight;
    }
};

Cover CoverOf(CharacterHandle clouds)
{
    Cover cover;
    clouds.getWorldBounds(cover.bounds);
    ASValue first;
    const ASValue index(0.0);
    clouds.invokeMethod(first, "getChildAt", &index, 1);
    CharacterHandle drawing(first);
    EXPECT_TRUE(drawing.isValid());
    if (drawing.isValid()) {
        cover.alpha = drawing.getCharacter()->getWorldColorTransform().channels[3].mul;
    }
    return cover;
}

TEST(TownClouds, RestUncoveredUntilPlayed)
{
    Movie movie("hud.swf");
    ASSERT_TRUE(movie.loaded);
    CharacterHandle clouds = movie.find("mc_clouds");
    ASSERT_TRUE(clouds.isValid());
    movie.frames(20);
    EXPECT_EQ(clouds.getCurrentFrame(), 0);
    EXPECT_FALSE(clouds.isPlaying());
    const Cover cover = CoverOf(clouds);
    EXPECT_FALSE(cover.holdsTheStage());
    EXPECT_EQ(cover.alpha, 0.0f);
    EXPECT_EQ(movie.host.messages, "");
}

TEST(TownClouds, CoverTheStageAtTheEndOfIntroAndNotAfterOutro)
{
    Movie movie("hud.swf");
    ASSERT_TRUE(movie.loaded);
    CharacterHandle clouds = movie.find("mc_clouds");
    ASSERT_TRUE(clouds.isValid());
    const int32_t intro = clouds.getFrameByLabel("intro");
    const int32_t outro = clouds.getFrameByLabel("outro");
    ASSERT_GT(intro, 0);
    ASSERT_GT(outro, intro);

    ASSERT_TRUE(clouds.gotoAndPlay("intro"));
    movie.frames(1);
    EXPECT_TRUE(clouds.isPlaying()) << "the cover grows over a few frames";
    movie.frames(30);
    EXPECT_FALSE(clouds.isPlaying());
    EXPECT_EQ(clouds.getCurrentFrame(), outro - 1) << "the last frame of \"intro\"";
    EXPECT_TRUE(clouds.isVisible());
    Cover cover = CoverOf(clouds);
    EXPECT_TRUE(cover.holdsTheStage()) << cover.bounds.xMin << " " << cover.bounds.yMin << " " << cover.bounds.xMax
                                       << " " << cover.bounds.yMax;
    EXPECT_EQ(cover.alpha, 1.0f);

    // Held on "outro", the stage stays covered.
    ASSERT_TRUE(clouds.gotoAndStop("outro"));
    movie.frames(2);
    EXPECT_EQ(clouds.getCurrentFrame(), outro);
    cover = CoverOf(clouds);
    EXPECT_TRUE(cover.holdsTheStage());
    EXPECT_EQ(cover.alpha, 1.0f);

    ASSERT_TRUE(clouds.gotoAndPlay("outro"));
    movie.frames(1);
    EXPECT_TRUE(clouds.isPlaying()) << "the cover fades over a few frames";
    movie.frames(30);
    EXPECT_FALSE(clouds.isPlaying());
    cover = CoverOf(clouds);
    EXPECT_FALSE(cover.holdsTheStage());
    EXPECT_EQ(cover.alpha, 0.0f);
    EXPECT_EQ(movie.host.messages, "");
}

TEST(TownRadialMenu, PlaysEachSegmentToItsEndLabel)
{
    struct Case {
        const char* from;
        const char* to;
    };
    const Case cases[] = {{"open", "is_open"}, {"close", "is_closed"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        Movie movie("tycoon.swf");
        ASSERT_TRUE(movie.loaded);
        CharacterHandle menu = movie.find("radial_nav.container");
        ASSERT_TRUE(menu.isValid());
        movie.frames(3);
        EXPECT_EQ(menu.getCurrentFrame(), 0);
        EXPECT_FALSE(menu.isPlaying());
        const int32_t start = menu.getFrameByLabel(c.from);
        const int32_t end = menu.getFrameByLabel(c.to);
        ASSERT_GT(start, 0);
        ASSERT_GT(end, start + 1);
        ASSERT_TRUE(menu.gotoAndPlay(c.from));
        movie.frames(1);
        EXPECT_GT(menu.getCurrentFrame(), start);
        EXPECT_TRUE(menu.isPlaying());
        movie.frames(30);
        EXPECT_EQ(menu.getCurrentFrame(), end);
        EXPECT_FALSE(menu.isPlaying());
        for (const char* button : {"btn_social", "btn_grand_prix", "btn_garage", "btn_settings"}) {
            EXPECT_TRUE(movie.find((std::string("radial_nav.container.") + button + ".label").c_str()).isValid())
                << button;
        }
        EXPECT_EQ(movie.host.messages, "");
    }
}

// Clips the game only sends to a frame stay where they were sent.
TEST(TownBubbles, PartsRestOnTheirFrame)
{
    Movie movie("tycoon.swf");
    ASSERT_TRUE(movie.loaded);
    const char* const parts[] = {"mc_bubbles.btn_BuildingBubble_00.icon", "mc_bubbles.btn_BuildingBubble_14.bkg",
                                 "mc_bubbles.btn_BuildingBubble_07.bkg.progress", "mc_bubbles.GotoGarage.rightnumber",
                                 "main_container.btn_main.img"};
    movie.frames(5);
    for (const char* path : parts) {
        SCOPED_TRACE(path);
        CharacterHandle part = movie.find(path);
        ASSERT_TRUE(part.isValid());
        EXPECT_EQ(part.getCurrentFrame(), 0);
    }
    CharacterHandle icon = movie.find("mc_bubbles.btn_BuildingBubble_03.icon");
    ASSERT_TRUE(icon.gotoAndStop("upgrade"));
    CharacterHandle progress = movie.find("mc_bubbles.btn_BuildingBubble_03.bkg.progress");
    progress.gotoAndStop(42);
    movie.frames(5);
    EXPECT_EQ(icon.getCurrentFrame(), icon.getFrameByLabel("upgrade"));
    EXPECT_EQ(progress.getCurrentFrame(), 42);
    EXPECT_EQ(movie.host.messages, "");
}

// What the clicks reaching the root were on, by instance name ("-" for an
// unnamed object).
std::vector<std::string> gClicked;
void HearClick(swfcore::NativeEventCall& call)
{
    std::string name = "?";
    if (call.target != nullptr && call.target->isValid()) {
        name = call.target->getName().c_str();
    }
    gClicked.push_back(name.empty() ? "-" : name);
}

// The game tells a click on the display's own background ("root1") from a
// click on anything else by the clicked object's name.
TEST(TownDisplay, AClickOnTheBackgroundStripIsOnRoot1)
{
    struct Case {
        const char* clip;
        bool background;
    };
    const Case cases[] = {{"root1", true}, {"world_container.btn_world", false}, {"mc_coins", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        Movie movie("tycoon.swf");
        ASSERT_TRUE(movie.loaded);
        movie.frames(1);
        CharacterHandle clip = movie.find(c.clip);
        ASSERT_TRUE(clip.isValid());
        swfcore::Rect bounds;
        clip.getWorldBounds(bounds);
        const float x = (bounds.xMin + bounds.xMax) / 2.0f;
        const float y = (bounds.yMin + bounds.yMax) / 2.0f;
        movie.root.addEventListener("click", HearClick, 0, false, 0);
        gClicked.clear();
        movie.cursor(x, y, false);
        movie.cursor(x, y, true);
        movie.cursor(x, y, false);
        ASSERT_EQ(gClicked.size(), 1u);
        EXPECT_EQ(gClicked[0] == "root1", c.background) << gClicked[0];
        EXPECT_EQ(movie.host.messages, "");
    }
}

}  // namespace town_screens_test
