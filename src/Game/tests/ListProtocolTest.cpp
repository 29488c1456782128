// The list conversation on the owned-vehicles list of the game's own
// "track_progress.swf" ("popup.anim.mc_owned.mc_list": 2 rows before the
// visible ones, 4 visible, 2 after), and the one check every data index
// that comes from a movie goes through.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Game/Flash/ListProtocol.h"
#include "Game/States/GS_StateBase.h"
#include "KitMovie.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/core/String.h"

namespace listprotocoltest {

using swfcore::ASValue;
using swfcore::CharacterHandle;

constexpr const char* kMovie = "track_progress.swf";
constexpr const char* kList = "popup.anim.mc_owned.mc_list";
constexpr const char* kButton = "popup.anim.btn_close";
// The list's rows, in slot order.
const std::vector<std::string> kRows = {"item_pre0", "item_pre1", "item0",      "item1",
                                        "item2",     "item3",     "item_post0", "item_post1"};

// A screen with `count` data items: the rows its handler accepted, as
// "index=row" in the order the list raised them.
struct Screen {
    size_t count = 0;
    std::vector<std::string> rows;
    int32_t events = 0;

    static void OnItemSet(swfcore::NativeEventCall& call)
    {
        auto* screen = reinterpret_cast<Screen*>(call.userData);
        ++screen->events;
        std::optional<ListProtocol::Row> row = ListProtocol::ReadItemSet(call, screen->count);
        if (!row) {
            return;
        }
        screen->rows.push_back(std::to_string(row->index) + "=" + row->item.getName().c_str());
    }
    static void OnTap(swfcore::NativeEventCall&) {}
};

// The rows the list fills from `first` with 20 items, all of them accepted.
std::vector<std::string> Rows(int32_t first, size_t count = kRows.size())
{
    std::vector<std::string> rows;
    for (size_t slot = 0; slot < count; ++slot) {
        rows.push_back(std::to_string(first - 2 + int32_t(slot)) + "=" + kRows[slot]);
    }
    return rows;
}

// A state of the game-state stack, released by the test.
class ListState : public GS_StateBase {};

class ListProtocolTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(movie.loaded);
        list = movie.Find(kList);
        ASSERT_TRUE(list.isValid());
    }
    void TearDown() override
    {
        EXPECT_EQ(movie.host.messages, "");
        ZKLegacy::System::gxStateStack::DestroyInstance();
    }

    kitmovie::KitMovie movie{kMovie};
    CharacterHandle list;
    Screen screen;
};

// Only a number with a whole value inside the screen's data is an index.
TEST(ListDataIndex, OnlyWholeNumbersInsideTheDataAreIndexes)
{
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    constexpr size_t kHuge = std::numeric_limits<size_t>::max();
    struct Case {
        const char* what;
        ASValue value;
        size_t count;
        std::optional<int32_t> index;
    };
    const Case cases[] = {
        {"first", ASValue(0.0), 3, 0},
        {"last", ASValue(2.0), 3, 2},
        {"negative zero", ASValue(-0.0), 3, 0},
        {"an integer value", ASValue(int32_t(1)), 3, 1},
        {"largest", ASValue(2147483647.0), kHuge, 2147483647},
        {"one past the data", ASValue(3.0), 3, std::nullopt},
        {"far past the data", ASValue(1e12), 3, std::nullopt},
        {"beyond 32 bits", ASValue(2147483648.0), kHuge, std::nullopt},
        {"no data", ASValue(0.0), 0, std::nullopt},
        {"negative", ASValue(-1.0), 3, std::nullopt},
        {"small negative", ASValue(-0.5), 3, std::nullopt},
        {"fraction", ASValue(1.5), 3, std::nullopt},
        {"NaN", ASValue(std::nan("")), 3, std::nullopt},
        {"player's NaN", ASValue(swfcore::get_nan()), 3, std::nullopt},
        {"infinite", ASValue(kInfinity), kHuge, std::nullopt},
        {"minus infinite", ASValue(-kInfinity), 3, std::nullopt},
        {"string", ASValue("1"), 3, std::nullopt},
        {"boolean", ASValue(true), 3, std::nullopt},
        {"undefined", ASValue(), 3, std::nullopt},
        {"null", ASValue(static_cast<swfcore::ASObject*>(nullptr)), 3, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ListProtocol::DataIndex(c.value, c.count), c.index);
    }
}

TEST(ListRowSlot, NamesNumberThePreRowsThenTheVisibleThenThePost)
{
    struct Case {
        const char* name;
        int32_t pre;
        int32_t main;
        int32_t slot;
    };
    const Case cases[] = {
        {"item_post1", 2, 5, 8}, {"item3", 2, 5, 5},  {"item_pre0", 2, 5, 0}, {"item_pre1", 2, 5, 1},
        {"item0", 2, 5, 2},      {"item_0", 2, 5, 2}, {"item_4", 2, 5, 6},    {"item_post0", 2, 4, 6},
        {"item9", 0, 10, 9},     {"", 2, 5, -1},      {nullptr, 2, 5, -1},    {"item", 2, 5, -1},
        {"item_prex", 2, 5, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "null");
        EXPECT_EQ(ListProtocol::RowSlot(c.name, c.pre, c.main), c.slot);
    }
}

TEST_F(ListProtocolTest, TheListCountsItsRowsAndNumbersThemBySlot)
{
    EXPECT_EQ(ListProtocol::GetPreItemsQty(list), 2);
    EXPECT_EQ(ListProtocol::GetMainItemsQty(list), 4);
    for (size_t slot = 0; slot < kRows.size(); ++slot) {
        SCOPED_TRACE(kRows[slot]);
        CharacterHandle row = movie.Find((std::string(kList) + "." + kRows[slot]).c_str());
        ASSERT_TRUE(row.isValid());
        EXPECT_EQ(ListProtocol::RowSlot(list, row), int32_t(slot));
    }
    CharacterHandle none;
    EXPECT_EQ(ListProtocol::RowSlot(list, none), -1);
}

// "dataLength" 0 shows an empty list: no row event at all.
TEST_F(ListProtocolTest, AnEmptyListRaisesNoRow)
{
    ListProtocol::Bind(list, &Screen::OnItemSet, &Screen::OnTap, reinterpret_cast<uintptr_t>(&screen));
    ASValue length;
    list.getMember(length, swfcore::String("dataLength"));
    EXPECT_EQ(length.toNumber(), 0.0);
    ListProtocol::Fill(list, 0, 0);
    EXPECT_EQ(screen.events, 0);
    EXPECT_TRUE(screen.rows.empty());
}

// With "alwaysForceFullRefresh" each display request raises every row
// again, the same index included.
TEST_F(ListProtocolTest, AForcedFullRefreshRaisesEveryRowAgain)
{
    ListProtocol::Bind(list, &Screen::OnItemSet, nullptr, reinterpret_cast<uintptr_t>(&screen));
    ListProtocol::SetAlwaysForceFullRefresh(list, true);
    ListProtocol::SetAlwaysSnapToNearest(list, true);
    ASValue member;
    list.getMember(member, swfcore::String("alwaysForceFullRefresh"));
    EXPECT_TRUE(member.toBool());
    screen.count = 20;
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        screen.rows.clear();
        ListProtocol::Fill(list, screen.count, 2);
        EXPECT_EQ(screen.rows, Rows(2));
    }
    // The rows' slots follow the data the list shows.
    CharacterHandle row = ListProtocol::GetItemByDataIndex(list, 5);
    ASSERT_TRUE(row.isValid());
    EXPECT_STREQ(row.getName().c_str(), "item3");
    EXPECT_EQ(ListProtocol::GetItemDataIndex(list, row, screen.count), 5);
    EXPECT_FALSE(ListProtocol::GetItemByDataIndex(list, 19).isValid());
    // One row again on request.
    screen.rows.clear();
    ListProtocol::RefreshItem(list, row);
    EXPECT_EQ(screen.rows, std::vector<std::string>{"5=item3"});
}

// The movie may name data the screen does not have (a "dataLength" out of
// step with the screen's data): those rows are ignored, the others filled.
TEST_F(ListProtocolTest, RowsBeyondTheScreensDataAreIgnored)
{
    ListProtocol::Bind(list, &Screen::OnItemSet, nullptr, reinterpret_cast<uintptr_t>(&screen));
    screen.count = 3;
    ListProtocol::Fill(list, 20, 2);
    EXPECT_EQ(screen.events, int32_t(kRows.size()));
    EXPECT_EQ(screen.rows, (std::vector<std::string>{"0=item_pre0", "1=item_pre1", "2=item0"}));
    // The row showing item 4 is outside the screen's data too.
    CharacterHandle row = ListProtocol::GetItemByDataIndex(list, 4);
    ASSERT_TRUE(row.isValid());
    EXPECT_EQ(ListProtocol::GetItemDataIndex(list, row, screen.count), std::nullopt);
    EXPECT_EQ(ListProtocol::GetItemDataIndex(list, row, 20), 4);
}

// While the current state is being released its rows are left alone.
TEST_F(ListProtocolTest, RowsAreIgnoredWhileTheCurrentStateIsReleased)
{
    ListProtocol::Bind(list, &Screen::OnItemSet, nullptr, reinterpret_cast<uintptr_t>(&screen));
    screen.count = 20;
    auto* state = new ListState();
    ZKLegacy::System::gxStateStack::GetInstance()->PushState(state);
    ZKLegacy::System::gxStateStack::GetInstance()->Update(0);
    ASSERT_EQ(ZKLegacy::System::gxStateStack::GetInstance()->GetCurrentState(), state);
    EXPECT_FALSE(ListProtocol::IsCurrentStateBeingReleased());
    ListProtocol::Fill(list, screen.count, 2);
    EXPECT_EQ(screen.rows, Rows(2));

    state->Release();
    EXPECT_TRUE(ListProtocol::IsCurrentStateBeingReleased());
    screen.rows.clear();
    ListProtocol::Fill(list, screen.count, 2);
    EXPECT_EQ(screen.events, 2 * int32_t(kRows.size()));
    EXPECT_TRUE(screen.rows.empty());
    CharacterHandle row = ListProtocol::GetItemByDataIndex(list, 3);
    swfcore::NativeEventCall tap;
    tap.target = &row;
    EXPECT_EQ(ListProtocol::ReadTap(list, tap, screen.count), std::nullopt);
}

// A tap on a row names the data the row shows; a tap on anything else
// names none.
TEST_F(ListProtocolTest, ATapNamesTheDataOfItsRow)
{
    ListProtocol::Bind(list, &Screen::OnItemSet, nullptr, reinterpret_cast<uintptr_t>(&screen));
    screen.count = 20;
    ListProtocol::Fill(list, screen.count, 2);
    struct Case {
        const char* target;  // nullptr: no target
        size_t count;
        std::optional<int32_t> index;
    };
    const Case cases[] = {
        {"item1", 20, 3},
        {"item_post1", 20, 7},
        {"item_post1", 7, std::nullopt},
        {kButton, 20, std::nullopt},
        {nullptr, 20, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target != nullptr ? c.target : "none");
        CharacterHandle target;
        if (c.target != nullptr) {
            const std::string path = c.target == kButton ? std::string(kButton) : std::string(kList) + "." + c.target;
            target = movie.Find(path.c_str());
            ASSERT_TRUE(target.isValid());
        }
        swfcore::NativeEventCall tap;
        tap.target = c.target != nullptr ? &target : nullptr;
        EXPECT_EQ(ListProtocol::ReadTap(list, tap, c.count), c.index);
    }
}

// A list's "value" and a button's "index" go through the same check.
TEST_F(ListProtocolTest, ValuesAndButtonIndexesAreCheckedAlike)
{
    CharacterHandle button = movie.Find(kButton);
    ASSERT_TRUE(button.isValid());
    struct Case {
        const char* what;
        ASValue value;
        std::optional<int32_t> index;
    };
    const Case cases[] = {
        {"inside", ASValue(2.0), 2},
        {"too large", ASValue(3.0), std::nullopt},
        {"negative", ASValue(-1.0), std::nullopt},
        {"NaN", ASValue(swfcore::get_nan()), std::nullopt},
        {"string", ASValue("2"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        button.setMember(swfcore::String("index"), c.value);
        EXPECT_EQ(ListProtocol::GetButtonIndex(button, 3), c.index);
        list.setMember(swfcore::String("value"), c.value);
        EXPECT_EQ(ListProtocol::GetValueIndex(list, 3), c.index);
    }
    // Unset members are no index.
    CharacterHandle other = movie.Find("popup.anim");
    EXPECT_EQ(ListProtocol::GetButtonIndex(other, 3), std::nullopt);
}

// A list that is not there takes every call and answers nothing.
TEST(ListProtocolNoList, AnEmptyHandleDoesNothing)
{
    CharacterHandle list;
    Screen screen;
    ListProtocol::Bind(list, &Screen::OnItemSet, &Screen::OnTap, reinterpret_cast<uintptr_t>(&screen));
    ListProtocol::SetUseThrow(list, false);
    ListProtocol::SetToNearestSpeed(list, 0.9);
    ListProtocol::Fill(list, 5, 0);
    EXPECT_EQ(screen.events, 0);
    EXPECT_EQ(ListProtocol::GetPreItemsQty(list), 0);
    EXPECT_EQ(ListProtocol::GetMainItemsQty(list), 0);
    EXPECT_FALSE(ListProtocol::GetItemByDataIndex(list, 0).isValid());
    CharacterHandle row;
    ListProtocol::RefreshItem(list, row);
    EXPECT_EQ(ListProtocol::GetItemDataIndex(list, row, 5), std::nullopt);
    EXPECT_EQ(ListProtocol::GetValueIndex(list, 5), std::nullopt);
    EXPECT_EQ(ListProtocol::RowSlot(list, row), -1);
    ListProtocol::Unbind(list, &Screen::OnItemSet, &Screen::OnTap);
}

}  // namespace listprotocoltest
