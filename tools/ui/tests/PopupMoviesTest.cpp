// The popups' movies as the game plays them: the sticker popup's lock tiles
// and hint panel, the unlock popup's panels, and the town shop's list. Each
// case plays one of the movies, written once into a temporary folder, in the
// player, headless, frame by frame. The panels wait hidden (the movies stay
// drawn over the town); a case shows the ones it plays, as the game does.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MovieFixture.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/NativeListenerFunction.h"
#include "swfcore/swf/Rect.h"

namespace popup_movies_test {

using swfcore::ASValue;
using swfcore::CharacterHandle;

class Movie : public movie_fixture::LoadedMovie<> {
public:
    explicit Movie(const char* name) : LoadedMovie(name) {}

    // The cursor down and up again at a stage point, a frame each.
    void tapAt(float x, float y)
    {
        for (bool pressed : {false, true, false}) {
            cursor(x, y, pressed);
        }
    }
    // A point of a clip's world bounds, `fx` and `fy` of the way across.
    void pointIn(const char* path, float fx_, float fy_, float& x, float& y)
    {
        swfcore::Rect bounds;
        find(path).getWorldBounds(bounds);
        x = bounds.xMin + (bounds.xMax - bounds.xMin) * fx_;
        y = bounds.yMin + (bounds.yMax - bounds.yMin) * fy_;
    }
};

// A lock tile stands still until the game plays it from "hide"; it then
// comes to rest on "hide_end", where the game sees its reveal finished.
TEST(PopupMovies, EveryLockTileRestsOnHideEnd)
{
    Movie movie("stickers.swf");
    ASSERT_TRUE(movie.loaded);
    movie.find("popup_stickers").setVisible(true);
    movie.frames(3);
    for (int n = 0; n < 12; ++n) {
        const std::string path = "popup_stickers.anim.mask.btn_lock" + std::to_string(n);
        SCOPED_TRACE(path);
        CharacterHandle tile = movie.find(path.c_str());
        ASSERT_TRUE(tile.isValid());
        EXPECT_EQ(tile.getCurrentFrame(), 0);
        const int end = tile.getFrameByLabel("hide_end");
        ASSERT_GT(end, tile.getFrameByLabel("hide"));
        tile.gotoAndPlay("hide");
        movie.frames(20);
        EXPECT_EQ(tile.getCurrentFrame(), end);
    }
    EXPECT_EQ(movie.host.messages, "");
}

// Both panels wait hidden; the sticker panel, shown, plays to the frame
// before "hide"; the hint panel waits until a tile is tapped; shown and
// played from "show", it stops before "hide", and from "hide" it stops at
// its end.
TEST(PopupMovies, TheStickerPanelsStopAtTheirSegmentsEnds)
{
    Movie movie("stickers.swf");
    movie.frames(2);
    CharacterHandle hint = movie.find("popup_sticker_hint");
    CharacterHandle panel = movie.find("popup_stickers");
    ASSERT_TRUE(hint.isValid());
    ASSERT_TRUE(panel.isValid());
    EXPECT_FALSE(hint.isVisible());
    EXPECT_FALSE(panel.isVisible());
    panel.setVisible(true);
    movie.frames(10);
    EXPECT_FALSE(hint.isVisible());
    EXPECT_EQ(panel.getCurrentFrame(), panel.getFrameByLabel("hide") - 1);

    hint.setVisible(true);
    hint.gotoAndPlay("show");
    movie.frames(10);
    EXPECT_EQ(hint.getCurrentFrame(), hint.getFrameByLabel("hide") - 1);
    hint.gotoAndPlay("hide");
    panel.gotoAndPlay("hide");
    movie.frames(10);
    // "hide" fades over four frames, the last of the clip.
    EXPECT_EQ(hint.getCurrentFrame(), hint.getFrameByLabel("hide") + 3);
    EXPECT_EQ(panel.getCurrentFrame(), panel.getFrameByLabel("hide") + 3);
    EXPECT_EQ(movie.host.messages, "");
}

// The unlock popup: the rewards wait on "hidden" while the next button's
// holder opens; after "next" the rewards open and the holder goes.
TEST(PopupMovies, TheUnlockPanelsOpenInTurn)
{
    Movie movie("unlock_rewards.swf");
    ASSERT_TRUE(movie.loaded);
    CharacterHandle rewards = movie.find("rewards");
    CharacterHandle next = movie.find("next_container");
    CharacterHandle panel = movie.find("panel");
    ASSERT_TRUE(rewards.isValid());
    ASSERT_TRUE(next.isValid());
    ASSERT_TRUE(panel.isValid());
    for (CharacterHandle clip : {panel, rewards, next}) {
        EXPECT_FALSE(clip.isVisible());
        clip.setVisible(true);
    }

    panel.gotoAndPlay("show");
    rewards.gotoAndStop("hidden");
    next.gotoAndPlay("show");
    movie.frames(10);
    EXPECT_EQ(rewards.getCurrentFrame(), rewards.getFrameByLabel("hidden"));
    EXPECT_EQ(next.getCurrentFrame(), next.getFrameByLabel("open"));
    EXPECT_EQ(panel.getCurrentFrame(), panel.getFrameByLabel("hide") - 1);

    panel.gotoAndPlay("hide");
    next.gotoAndPlay("hide");
    rewards.gotoAndPlay("show");
    movie.frames(10);
    EXPECT_EQ(rewards.getCurrentFrame(), rewards.getFrameByLabel("open"));
    // Each "hide" fades over four frames, the last of its clip.
    EXPECT_EQ(next.getCurrentFrame(), next.getFrameByLabel("hide") + 3);
    EXPECT_EQ(panel.getCurrentFrame(), panel.getFrameByLabel("hide") + 3);
    EXPECT_EQ(movie.host.messages, "");
}

// What the listeners heard, as "type:target ...", a click's target given as
// "dimmer" or "other" (the game only asks whether it is the panel's dimmer,
// outside the panel).
std::string gHeard;
void Hear(swfcore::NativeEventCall& call)
{
    std::string what;
    if (call.target != nullptr && call.target->isValid()) {
        swfcore::String scratch;
        ASValue name;
        call.target->getMember(name, swfcore::String("name"));
        what = name.toString(scratch).c_str();
    }
    if (std::string(call.type.c_str()) == "click" && what != "dimmer") {
        what = "other";
    }
    gHeard += (gHeard.empty() ? "" : " ") + std::string(call.type.c_str()) + ":" + what;
}

// The game closes the sticker popup on a click whose target is the panel's
// dimmer, outside the panel and where the hidden hint panel would be; the
// panel's buttons and lock tiles raise "tap".
TEST(PopupMovies, StickerTapsAndBackgroundClicksReachTheGame)
{
    struct Case {
        const char* what;
        const char* clip;  // tapped at its middle
        float fx, fy;
        const char* heard;
    };
    const Case cases[] = {
        {"background", "popup_stickers.dimmer", 0.98f, 0.95f, "click:dimmer"},
        {"under the hidden hint", "popup_sticker_hint", 0.5f, 0.5f, "click:dimmer"},
        {"lock tile", "popup_stickers.anim.mask.btn_lock5", 0.5f, 0.5f, "tap:btn_lock5 click:other"},
        {"buy", "popup_stickers.anim.mask.btn_buy", 0.5f, 0.5f, "tap:btn_buy click:other"},
        {"close", "popup_stickers.anim.mask.btn_close", 0.5f, 0.5f, "tap:btn_close click:other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Movie movie("stickers.swf");
        movie.find("popup_stickers").setVisible(true);
        movie.frames(10);
        float x = 0, y = 0;
        movie.pointIn(c.clip, c.fx, c.fy, x, y);
        gHeard.clear();
        movie.root.addEventListener("click", Hear, 0, false, 0);
        for (const char* button : {"popup_stickers.anim.mask.btn_lock5", "popup_stickers.anim.mask.btn_buy",
                                   "popup_stickers.anim.mask.btn_close"}) {
            movie.find(button).addEventListener("tap", Hear, 0, false, 0);
        }
        movie.tapAt(x, y);
        EXPECT_EQ(gHeard, c.heard);
        EXPECT_EQ(movie.host.messages, "");
    }
}

// What the shop list raised, as "index=row ...".
std::string gRows;
void HearRow(swfcore::NativeEventCall& call)
{
    swfcore::String scratch;
    CharacterHandle item(call.event.getMemberValue(swfcore::String("item")));
    ASValue name;
    item.getMember(name, swfcore::String("name"));
    gRows += (gRows.empty() ? "" : " ") + std::to_string(call.event.getMemberValue(swfcore::String("index")).toInt()) +
             "=" + name.toString(scratch).c_str();
}

// The town shop's visible rows are "item_0" to "item_4" (the tutorial points
// at the first); the list fills them like any other rows.
TEST(PopupMovies, TheShopListFillsItsRows)
{
    Movie movie("tycoon_shop.swf");
    CharacterHandle list = movie.find("shop_dash.anim.list");
    ASSERT_TRUE(list.isValid());
    EXPECT_EQ(movie.invoke(list, "getPreItemsQty", {}).toInt(), 2);
    EXPECT_EQ(movie.invoke(list, "getMainItemsQty", {}).toInt(), 5);
    gRows.clear();
    list.addEventListener("item_set", HearRow, 0, false, 0);
    list.setMember(swfcore::String("dataLength"), ASValue(3.0));
    movie.invoke(list, "displayList", {ASValue(0.0), ASValue(true)});
    EXPECT_EQ(gRows, "0=item_0 1=item_1 2=item_2");
    EXPECT_TRUE(movie.find("shop_dash.anim.list.item_0").isVisible());
    EXPECT_FALSE(movie.find("shop_dash.anim.list.item_3").isVisible());
    CharacterHandle row(movie.invoke(list, "getItemByDataIndex", {ASValue(1.0)}));
    EXPECT_EQ(row.getCharacter(), movie.find("shop_dash.anim.list.item_1").getCharacter());

    gRows.clear();
    list.setMember(swfcore::String("dataLength"), ASValue(20.0));
    movie.invoke(list, "displayList", {ASValue(2.0), ASValue(true)});
    EXPECT_EQ(gRows, "0=item_pre0 1=item_pre1 2=item_0 3=item_1 4=item_2 5=item_3 6=item_4 7=item_post0 8=item_post1");
    EXPECT_EQ(movie.host.messages, "");
}

}  // namespace popup_movies_test
