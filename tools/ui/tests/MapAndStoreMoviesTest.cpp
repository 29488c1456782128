// The world map, the vehicle collection popup and the store as the game
// drives them: their lists' rows, the popup's open and close transitions,
// the taps on the buttons the game listens to, the click outside the popup,
// and the store's panels at the start. Each movie stays loaded over the
// town with its panels hidden; a case shows the panel it plays, as the
// game's state does when it opens the screen. The movies are written from the
// description into a temporary folder and played headless.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MovieFixture.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/NativeListenerFunction.h"

namespace map_store_test {

using swfcore::ASValue;
using swfcore::CharacterHandle;

// What the listeners heard, as "type:what ...": the data index and the
// row's name for "item_set", the target's name otherwise.
std::string gHeard;
void Hear(swfcore::NativeEventCall& call)
{
    const std::string type = call.type.c_str();
    std::string what;
    swfcore::String scratch;
    if (type == "item_set") {
        what = std::to_string(call.event.getMemberValue(swfcore::String("index")).toInt());
        CharacterHandle item(call.event.getMemberValue(swfcore::String("item")));
        ASValue name;
        item.getMember(name, swfcore::String("name"));
        what += "=" + std::string(name.toString(scratch).c_str());
    } else if (call.target != nullptr && call.target->isValid()) {
        ASValue name;
        call.target->getMember(name, swfcore::String("name"));
        what = name.toString(scratch).c_str();
    }
    gHeard += (gHeard.empty() ? "" : " ") + type + ":" + what;
}

// One of the shared movies, loaded with its first frame run, nothing heard
// yet.
class Movie : public movie_fixture::LoadedMovie<> {
public:
    explicit Movie(const char* name) : LoadedMovie(name) { gHeard.clear(); }
};

// Two rows kept before the four visible ones and two after: from index 0,
// the visible rows and the rows after them show data.
TEST(MapAndStoreMovies, ListsFillTheirRowsFromTheFirstIndex)
{
    struct Case {
        const char* movie;
        const char* list;
        double dataLength;
        const char* heard;
    };
    const Case cases[] = {
        {"track_progress.swf", "popup.anim.mc_owned.mc_list", 14,
         "item_set:0=item0 item_set:1=item1 item_set:2=item2 item_set:3=item3 item_set:4=item_post0 "
         "item_set:5=item_post1"},
        {"IAP.swf", "mc_IAP.mc_list", 10,
         "item_set:0=item0 item_set:1=item1 item_set:2=item2 item_set:3=item3 item_set:4=item_post0 "
         "item_set:5=item_post1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.movie);
        Movie movie(c.movie);
        ASSERT_TRUE(movie.loaded);
        CharacterHandle list = movie.find(c.list);
        ASSERT_TRUE(list.isValid());
        EXPECT_EQ(movie.invoke(list, "getPreItemsQty", {}).toInt(), 2);
        EXPECT_EQ(movie.invoke(list, "getMainItemsQty", {}).toInt(), 4);
        list.addEventListener("item_set", Hear, 0, false, 0);
        list.setMember(swfcore::String("dataLength"), ASValue(c.dataLength));
        movie.invoke(list, "displayList", {ASValue(0.0), ASValue(true)});
        EXPECT_EQ(gHeard, c.heard);
        EXPECT_EQ(movie.host.messages, "");
    }
}

// The popup waits hidden on "show"; shown, it plays "show" and rests on
// "open"; sent to "hide" it rests on "close", where it hides itself, so
// that its dimmer takes no more clicks; shown again it opens as before.
TEST(MapAndStoreMovies, PopupRestsOnOpenAndOnClose)
{
    Movie movie("track_progress.swf");
    CharacterHandle popup = movie.find("popup");
    ASSERT_TRUE(popup.isValid());
    movie.frames(5);
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(popup.getCurrentFrame(), 0);
    popup.setVisible(true);
    const int open = popup.getFrameByLabel("open"), close = popup.getFrameByLabel("close");
    ASSERT_GT(open, 0);
    ASSERT_GT(close, open);
    movie.frames(open + 5);
    EXPECT_EQ(popup.getCurrentFrame(), open);
    EXPECT_TRUE(popup.gotoAndPlay("hide"));
    movie.frames(close - open + 5);
    EXPECT_EQ(popup.getCurrentFrame(), close);
    EXPECT_FALSE(popup.isVisible());
    popup.setVisible(true);
    EXPECT_TRUE(popup.gotoAndPlay("show"));
    movie.frames(open + 5);
    EXPECT_EQ(popup.getCurrentFrame(), open);
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(movie.host.messages, "");
}

// Each button the game listens to raises "tap" under the cursor.
TEST(MapAndStoreMovies, ButtonsTapUnderTheCursor)
{
    struct Case {
        const char* movie;
        const char* button;
        float across;
    };
    const Case cases[] = {
        {"worldmap.swf", "mc_worldmap.anim.btn_town", 0.5f},
        {"worldmap.swf", "mc_worldmap.anim.btn_track1", 0.3f},
        {"worldmap.swf", "mc_worldmap.anim.btn_track2", 0.3f},
        {"worldmap.swf", "mc_worldmap.anim.btn_track3", 0.3f},
        {"worldmap.swf", "mc_worldmap.anim.TownInfo.btn_goto", 0.5f},
        {"worldmap.swf", "mc_worldmap.anim.btn_layer", 0.02f},
        {"track_progress.swf", "popup.anim.btn_close", 0.5f},
        {"IAP.swf", "mc_IAP.back_container.btn_back", 0.5f},
        {"IAP.swf", "mc_IAP.mc_list.item0.btn_buy", 0.5f},
        {"IAP.swf", "mc_IAP.mc_list.item3.btn_buy", 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        Movie movie(c.movie);
        const std::string path = c.button;
        movie.find(path.substr(0, path.find('.')).c_str()).setVisible(true);
        movie.frames(10);
        CharacterHandle button = movie.find(c.button);
        ASSERT_TRUE(button.isValid());
        button.addEventListener("tap", Hear, 0, false, 0);
        movie.pressAndRelease(button, c.across);
        EXPECT_EQ(gHeard, "tap:" + path.substr(path.rfind('.') + 1));
        EXPECT_EQ(movie.host.messages, "");
    }
}

// Every panel of the store's movie starts hidden, the store and its dimmer
// too; a not-enough panel shown without the store taps its buttons.
TEST(MapAndStoreMovies, StorePanelsStartHiddenAndOffersTap)
{
    const char* offers[] = {"mc_MoreFuel.btn_buynow", "mc_MoreFuel.btn_goto", "mc_MoreFuel.btn_cancel",
                            "mc_MoreCredits.btn_getnow", "mc_MoreCredits.btn_cancel"};
    for (const char* offer : offers) {
        SCOPED_TRACE(offer);
        Movie movie("IAP.swf");
        for (const char* panel : {"mc_IAP", "mc_Bkg", "mc_MoreFuel", "mc_MoreCredits"}) {
            EXPECT_FALSE(movie.find(panel).isVisible()) << panel;
        }
        EXPECT_TRUE(movie.find("root1").isVisible());
        const std::string panel = std::string(offer).substr(0, std::string(offer).find('.'));
        movie.find("mc_Bkg").setVisible(true);
        movie.find(panel.c_str()).setVisible(true);
        CharacterHandle button = movie.find(offer);
        button.addEventListener("tap", Hear, 0, false, 0);
        movie.pressAndRelease(button, 0.5f);
        EXPECT_EQ(gHeard, "tap:" + std::string(offer).substr(panel.size() + 1));
        EXPECT_EQ(movie.host.messages, "");
    }
}

// A click beside the shown popup comes from its dimmer, "popup.dimmer",
// which covers the stage under it; one on the popup does not.
TEST(MapAndStoreMovies, ClickBesideThePopupComesFromItsDimmer)
{
    struct Case {
        const char* clip;
        float across;
        bool dimmer;
    };
    const Case cases[] = {
        {"popup.dimmer", 0.05f, true},
        {"popup.dimmer", 0.95f, true},
        {"popup.anim.mc_owned", 0.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        Movie movie("track_progress.swf");
        movie.find("popup").setVisible(true);
        movie.frames(10);
        movie.root.addEventListener("click", Hear, 0, false, 0);
        movie.pressAndRelease(movie.find(c.clip), c.across);
        ASSERT_EQ(gHeard.rfind("click:", 0), 0u) << gHeard;
        EXPECT_EQ(gHeard == "click:dimmer", c.dimmer) << gHeard;
        EXPECT_EQ(movie.host.messages, "");
    }
}

}  // namespace map_store_test
