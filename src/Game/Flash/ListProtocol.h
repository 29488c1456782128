#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/NativeListenerFunction.h"

// The conversation between a screen and a scrolling list of its movie. The
// list is a component authored in the movie: a clip owning a fixed set of
// row clips ("item_pre#" before the visible rows, "item#" or "item_#" the
// visible ones, "item_post#" after them) that it scrolls and recycles. The
// screen tells it how many data items there are, asks it to show them from
// an index, and fills each row when the list raises "item_set" for it.
//
// Every data index a movie hands back (an "item_set" event's "index", a
// list's "value", the answer of "getItemDataIndex", a button's member
// "index") goes through DataIndex before the screen touches its data with
// it: the movie is outside input.
//
// A list handle that does not resolve makes every call here do nothing;
// its queries answer 0 and its indexes none. Main thread only: the list
// raises its events from inside the Flash update, the input dispatch or
// the screen's own Fill.
namespace ListProtocol {

constexpr const char* kItemSetEvent = "item_set";
constexpr const char* kTapEvent = "tap";

// The data index `value` names, checked against the screen's `count` data
// items: a number with a whole value from 0 to count - 1. Anything else (a
// negative, fractional, NaN, infinite or too large number, or a value that
// is no number at all) answers no index, and the caller ignores it.
std::optional<int32_t> DataIndex(const swfcore::ASValue& value, size_t count);

// Binds a screen to its list: `onItemSet` hears "item_set" and, when given,
// `onTap` hears the rows' "tap" (which bubbles to the list with the row as
// its target); "dataLength" starts at 0, as no data is known yet.
void Bind(swfcore::CharacterHandle& list, swfcore::NativeEventCallback onItemSet, swfcore::NativeEventCallback onTap,
          uintptr_t userData);
// Removes what Bind added.
void Unbind(swfcore::CharacterHandle& list, swfcore::NativeEventCallback onItemSet, swfcore::NativeEventCallback onTap);

// Behaviour members a screen sets after binding, where it needs them.
// Every display request refills every row.
void SetAlwaysForceFullRefresh(swfcore::CharacterHandle& list, bool on);
// The list comes to rest on a whole row.
void SetAlwaysSnapToNearest(swfcore::CharacterHandle& list, bool on);
// Without throw the list stops when the finger lifts.
void SetUseThrow(swfcore::CharacterHandle& list, bool on);
void SetToNearestSpeed(swfcore::CharacterHandle& list, double speed);

// Sets "dataLength" to `count` and asks the list to lay its rows out from
// the data index `first`; the list raises "item_set" for every row it fills
// before this returns.
void Fill(swfcore::CharacterHandle& list, size_t count, int32_t first);

int32_t GetPreItemsQty(swfcore::CharacterHandle& list);
int32_t GetMainItemsQty(swfcore::CharacterHandle& list);
// The row showing that data item; empty when none does.
swfcore::CharacterHandle GetItemByDataIndex(swfcore::CharacterHandle& list, int32_t index);
// The list raises "item_set" for that row again.
void RefreshItem(swfcore::CharacterHandle& list, swfcore::CharacterHandle& row);
// The data index the row shows, checked against `count`.
std::optional<int32_t> GetItemDataIndex(swfcore::CharacterHandle& list, swfcore::CharacterHandle& row, size_t count);

// The slot of a row among all the rows of its list, for the resources a
// row owns (a bitmap per row): the pre rows first, then the visible rows,
// then the post rows, each numbered by the last character of its name (so
// at most ten of each). -1 for a name that does not end in a digit.
int32_t RowSlot(const char* name, int32_t preItems, int32_t mainItems);
// The same for a row clip of the list, by its member "name".
int32_t RowSlot(swfcore::CharacterHandle& list, swfcore::CharacterHandle& row);

// What an "item_set" event asks for.
struct Row {
    int32_t index = -1;
    swfcore::CharacterHandle item;
};
// The row and checked data index an "item_set" event carries; none when the
// index is out of range or while the current state of the game-state stack
// is being released, when rows are left alone.
std::optional<Row> ReadItemSet(const swfcore::NativeEventCall& call, size_t count);
// The data index of the row a "tap" hit (its target), checked against
// `count`; none as for ReadItemSet, and for a tap outside the rows.
std::optional<int32_t> ReadTap(swfcore::CharacterHandle& list, const swfcore::NativeEventCall& call, size_t count);
// A list's "value" (the data index it is on), checked against `count`.
std::optional<int32_t> GetValueIndex(swfcore::CharacterHandle& list, size_t count);
// The member "index" a screen gave a button, checked against `count`.
std::optional<int32_t> GetButtonIndex(swfcore::CharacterHandle& button, size_t count);

// Whether the current state of the game-state stack is being released:
// rows and taps are then ignored.
bool IsCurrentStateBeingReleased();

}  // namespace ListProtocol
