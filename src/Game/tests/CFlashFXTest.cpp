#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "KitMovie.h"
#include "MkdataLists.h"
#include "SampleData.h"
#include "swfcore/core/String.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/ASValue.h"
#include "tessel/IDevice.h"
#include "zkf/app/AppGlobals.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace cflashfxtest {

// 30 frames a second. "blinker" is on the root's first frame, gone on the
// second and placed again on the third; "counter" plays 40 frames.
constexpr const char* kMovie = R"({
  "version": 8, "width": 100, "height": 100, "rate": 30, "as3": false,
  "tags": [
    {"type": "shape", "code": 22, "id": 10, "fills": [{"color": [255, 0, 0, 255]}],
     "paths": [{"fill0": 1, "move": [0, 0], "edges": [[10, 0], [10, 10], [0, 10], [0, 0]]}]},
    {"type": "sprite", "id": 20, "tags": [{"type": "place", "depth": 1, "id": 10, "name": "box"}, {"type": "frame"}]},
    {"type": "sprite", "id": 21, "tags": [
      {"type": "frame"}, {"type": "frame"}, {"type": "frame"}, {"type": "frame"}, {"type": "frame"},
      {"type": "frame"}, {"type": "frame"}, {"type": "frame"}, {"type": "frame"}, {"type": "frame"},
      {"type": "frame"}, {"type": "frame"}, {"type": "frame"}, {"type": "frame"}, {"type": "frame"},
      {"type": "frame"}, {"type": "frame"}, {"type": "frame"}, {"type": "frame"}, {"type": "frame"},
      {"type": "frame"}, {"type": "frame"}, {"type": "frame"}, {"type": "frame"}, {"type": "frame"},
      {"type": "frame"}, {"type": "frame"}, {"type": "frame"}, {"type": "frame"}, {"type": "frame"},
      {"type": "frame"}, {"type": "frame"}, {"type": "frame"}, {"type": "frame"}, {"type": "frame"},
      {"type": "frame"}, {"type": "frame"}, {"type": "frame"}, {"type": "frame"}, {"type": "frame"}
    ]},
    {"type": "place", "depth": 1, "id": 20, "name": "blinker"},
    {"type": "place", "depth": 2, "id": 21, "name": "counter"},
    {"type": "frame"},
    {"type": "remove", "depth": 1, "id": 20},
    {"type": "frame"},
    {"type": "place", "depth": 1, "id": 20, "name": "blinker"},
    {"type": "frame"}
  ]
})";

// The kit's movies and the one above in the test's own folder, loaded
// through the manager as the game loads them.
class CFlashFXTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.Path().empty());
        ASSERT_NO_FATAL_FAILURE(zkgametest::SampleData::CopyTo(folder));
        ASSERT_EQ(kitmovie::BuildMovie(folder, "blink", kMovie), 0);
        host.Open(folder.Path());
        manager = std::make_unique<FlashManager>();
        manager->Init(host.device, nullptr);
    }
    void TearDown() override
    {
        manager.reset();
        host.Close();
    }

    CFlashFX* Load(const char* movie)
    {
        CFlashFX* fx = manager->LoadMovie(movie, 1, 0);
        EXPECT_NE(fx, nullptr);
        EXPECT_NE(fx != nullptr ? fx->getRoot() : nullptr, nullptr) << movie;
        return fx != nullptr && fx->getRoot() != nullptr ? fx : nullptr;
    }

    zktest::TempFolder folder{"cflashfx"};
    kitmovie::HeadlessDevice host;
    std::unique_ptr<FlashManager> manager;
};

// A path found once is answered from the cache: one walk of the display
// list, then none. A path that does not resolve is walked for every call.
TEST_F(CFlashFXTest, AValidPathIsWalkedOnceThenCached)
{
    const struct {
        const char* movie;
        const char* path;
        bool found;
    } rows[] = {
        {"hud.swf", "money_bar.btn_buy", true},
        {"hud.swf", "_root", true},
        {"dialog_bubble.swf", "mc_tutorial.ButtonPointer", true},
        {"free_ride.swf", "mc_nitro.btn_boost", true},
        {"settings.swf", "mc_setting.anim.btn_back", true},
        {"hud.swf", "money_bar.no_such_clip", false},
        {"hud.swf", "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.movie) + " " + row.path);
        CFlashFX* fx = Load(row.movie);
        ASSERT_NE(fx, nullptr);
        const int32_t before = fx->GetDisplayListWalks();
        swfcore::CharacterHandle first = fx->Find(row.path);
        ASSERT_EQ(first.isValid(), row.found);
        EXPECT_EQ(fx->GetDisplayListWalks(), before + 1);
        swfcore::CharacterHandle second = fx->Find(row.path);
        EXPECT_EQ(second.isValid(), row.found);
        EXPECT_EQ(fx->GetDisplayListWalks(), before + (row.found ? 1 : 2));
        if (row.found) {
            EXPECT_EQ(second.getCharacter(), first.getCharacter());
            EXPECT_EQ(first.getCharacter(), std::string(row.path) == "_root" ? fx->getRootHandle().getCharacter()
                                                                             : fx->findCharacter(row.path));
            swfcore::CharacterHandle out;
            EXPECT_TRUE(fx->Find(out, row.path));
            EXPECT_EQ(out.getCharacter(), first.getCharacter());
            EXPECT_EQ(fx->GetDisplayListWalks(), before + 1);
        }
    }
}

// A clip the timeline removed is not answered from the cache: invalid, and
// asked of the player at each call, until the timeline places it again.
TEST_F(CFlashFXTest, AClipTheTimelineRemovedIsFoundAgainWhenBack)
{
    CFlashFX* fx = Load("blink.swf");
    ASSERT_NE(fx, nullptr);
    swfcore::CharacterHandle root = fx->getRootHandle();
    root.gotoAndStop(0);
    swfcore::CharacterHandle blinker = fx->Find("blinker");
    ASSERT_TRUE(blinker.isValid());
    const int32_t walks = fx->GetDisplayListWalks();

    root.gotoAndStop(1);
    EXPECT_FALSE(fx->Find("blinker").isValid());
    EXPECT_FALSE(fx->Find("blinker").isValid());
    EXPECT_EQ(fx->GetDisplayListWalks(), walks + 2);

    root.gotoAndStop(2);
    swfcore::CharacterHandle back = fx->Find("blinker");
    ASSERT_TRUE(back.isValid());
    EXPECT_EQ(back.getCharacter(), fx->findCharacter("blinker"));
    EXPECT_EQ(fx->GetDisplayListWalks(), walks + 3);
    EXPECT_EQ(fx->Find("blinker").getCharacter(), back.getCharacter());
    EXPECT_EQ(fx->GetDisplayListWalks(), walks + 3);

    // Unloading forgets every handle.
    fx->Unload();
    EXPECT_FALSE(fx->Find("blinker").isValid());
}

// Only a movie taking input can hold the keyboard. The kit's roots answer
// through a function, whose answer counts, not the function itself.
TEST_F(CFlashFXTest, InputFocusNeedsInputAndTheRootsAnswer)
{
    const struct {
        const char* movie;
        // Set as the root's member over what the movie installed.
        int32_t member;  // -1 as the movie left it, 0 false, 1 true
        bool input;
        bool focus;
    } rows[] = {
        {"hud.swf", -1, true, false},   {"settings.swf", -1, true, false}, {"hud.swf", 1, true, true},
        {"hud.swf", 1, false, false},   {"hud.swf", 0, true, false},       {"blink.swf", -1, true, false},
        {"blink.swf", 1, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.movie) + " " + std::to_string(row.member) + " " + std::to_string(row.input));
        manager->UnloadAll();
        CFlashFX* fx = Load(row.movie);
        ASSERT_NE(fx, nullptr);
        if (row.member >= 0) {
            fx->getRootHandle().setMember(swfcore::String("hasInputFocus"), swfcore::ASValue(row.member == 1));
        }
        fx->SetInputActive(row.input);
        EXPECT_EQ(fx->IsInputActive(), row.input);
        EXPECT_EQ(fx->HasInputFocus(), row.focus);
        EXPECT_EQ(manager->HasInputFocus(row.movie), row.focus);
    }
    // The kit installs a function.
    manager->UnloadAll();
    CFlashFX* hud = Load("hud.swf");
    ASSERT_NE(hud, nullptr);
    swfcore::ASValue installed;
    hud->getRootHandle().getMember(installed, swfcore::String("hasInputFocus"));
    EXPECT_TRUE(installed.isFunction());
}

// With frame catch-up an update advances every whole frame its time holds;
// without, one frame at most.
TEST_F(CFlashFXTest, FrameCatchUpDecidesHowFarOneUpdateGoes)
{
    const struct {
        bool catchUp;
        int32_t ms;
        int32_t frames;
    } rows[] = {
        {false, 500, 1},
        {true, 500, 15},
        {false, 34, 1},
        {true, 100, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.catchUp) + " " + std::to_string(row.ms));
        manager->UnloadAll();
        CFlashFX* fx = Load("blink.swf");
        ASSERT_NE(fx, nullptr);
        fx->getRootHandle().gotoAndStop(0);
        swfcore::CharacterHandle counter = fx->Find("counter");
        ASSERT_TRUE(counter.isValid());
        counter.gotoAndPlay(0);
        fx->SetFrameCatchUp(row.catchUp);
        EXPECT_EQ(fx->GetFrameCatchUp(), row.catchUp);
        fx->Update(row.ms);
        EXPECT_EQ(counter.getCurrentFrame(), row.frames);
    }
}

TEST_F(CFlashFXTest, FlagsRecordsAndCursorReset)
{
    CFlashFX* fx = Load("hud.swf");
    ASSERT_NE(fx, nullptr);
    EXPECT_TRUE(fx->IsVisible());
    fx->SetVisible(false);
    EXPECT_FALSE(fx->IsVisible());
    fx->SetInputEnabled(false);
    EXPECT_FALSE(fx->isInputEnabled());
    fx->SetInputActive(true);
    EXPECT_TRUE(fx->isInputEnabled());
    for (int32_t cursor = 0; cursor < CFlashFX::kCursorCount; ++cursor) {
        const CFlashFX::CursorRecord& record = fx->GetCursorRecord(cursor);
        EXPECT_EQ(record.x, 0.0f);
        EXPECT_EQ(record.y, 0.0f);
        EXPECT_FALSE(record.pressed);
        EXPECT_EQ(record.pointerId, -1);
    }
    // A press on the buy button is forgotten.
    swfcore::CharacterHandle buy = fx->Find("money_bar.btn_buy");
    ASSERT_TRUE(buy.isValid());
    swfcore::RenderFX::CursorState& state = fx->swfcore::RenderFX::getCursorState(0);
    state.focus = buy.getCharacter();
    state.pressTarget = buy.getCharacter();
    state.over = buy.getCharacter();
    fx->ResetCursor(0);
    EXPECT_EQ(state.focus.get(), nullptr);
    EXPECT_EQ(state.pressTarget.get(), nullptr);
    EXPECT_EQ(state.over.get(), nullptr);
    fx->ResetCursor(7);
    // The movies' game data has no effect.
    swfcore::ASValue value(1.0);
    EXPECT_FALSE(fx->setGameData("coins", value));
    fx->onFSCommand("quit", "now");
}

}  // namespace cflashfxtest
