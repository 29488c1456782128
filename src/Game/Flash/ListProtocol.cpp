/*
 * Drives a scripted list clip from native code through member writes, methods called by name and
 * two event listeners, with its rows tied to the entries of a native array by index. Bind attaches
 * the callbacks, Fill then announces the length and has the list display itself, and the callbacks
 * hand their call to ReadItemSet or ReadTap to learn which entry is meant. Data indices coming
 * back from script pass through DataIndex with the caller's count, so one that is present fits an
 * array of that size. No state is kept here between calls.
 */
#include "Game/Flash/ListProtocol.h"

#include <cmath>
#include <cstring>

#include "Game/States/GS_StateBase.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/core/String.h"

namespace ListProtocol {

namespace {

swfcore::ASValue Invoke(swfcore::CharacterHandle& list, const char* method, const swfcore::ASValue* arguments,
                        int32_t count)
{
    swfcore::ASValue result;
    list.invokeMethod(result, method, arguments, count);
    return result;
}

std::optional<int32_t> MemberIndex(swfcore::CharacterHandle& clip, const char* member, size_t count)
{
    swfcore::ASValue value;
    clip.getMember(value, swfcore::String(member));
    return DataIndex(value, count);
}

}  // namespace

// Only a value already tagged as a number is accepted; others are refused, not converted. With
// count 5, 4.0 gives 4, while 5.0, -1.0 and 2.5 give nothing; with count 0 nothing passes.
std::optional<int32_t> DataIndex(const swfcore::ASValue& value, size_t count)
{
    if (value.tag() != swfcore::ASValue::kNumber) {
        return std::nullopt;
    }
    const double number = value.toNumber();
    // NaN fails every comparison, so it falls out with the negatives; the
    // upper bound also keeps infinity and anything beyond 32 bits out.
    if (!(number >= 0.0) || number >= static_cast<double>(count) || number >= 2147483648.0 ||
        number != std::floor(number)) {
        return std::nullopt;
    }
    return static_cast<int32_t>(number);
}

// Either callback may be null, and its event then gets no listener. The length is set to zero, so
// the list claims no entries until Fill.
void Bind(swfcore::CharacterHandle& list, swfcore::NativeEventCallback onItemSet, swfcore::NativeEventCallback onTap,
          uintptr_t userData)
{
    if (onItemSet != nullptr) {
        list.addEventListener(kItemSetEvent, onItemSet, userData, false, 0);
    }
    if (onTap != nullptr) {
        list.addEventListener(kTapEvent, onTap, userData, false, 0);
    }
    list.setMember(swfcore::String("dataLength"), swfcore::ASValue(0.0));
}

// Takes the callbacks given to Bind; the false repeats the capture flag used there, which is part
// of a listener's identity in Flash.
void Unbind(swfcore::CharacterHandle& list, swfcore::NativeEventCallback onItemSet, swfcore::NativeEventCallback onTap)
{
    if (onItemSet != nullptr) {
        list.removeEventListener(kItemSetEvent, onItemSet, false);
    }
    if (onTap != nullptr) {
        list.removeEventListener(kTapEvent, onTap, false);
    }
}

void SetAlwaysForceFullRefresh(swfcore::CharacterHandle& list, bool on)
{
    list.setMember(swfcore::String("alwaysForceFullRefresh"), swfcore::ASValue(on));
}

void SetAlwaysSnapToNearest(swfcore::CharacterHandle& list, bool on)
{
    list.setMember(swfcore::String("alwaysSnapToNearest"), swfcore::ASValue(on));
}

void SetUseThrow(swfcore::CharacterHandle& list, bool on)
{
    list.setMember(swfcore::String("useThrow"), swfcore::ASValue(on));
}

void SetToNearestSpeed(swfcore::CharacterHandle& list, double speed)
{
    list.setMember(swfcore::String("toNearestSpeed"), swfcore::ASValue(speed));
}

void Fill(swfcore::CharacterHandle& list, size_t count, int32_t first)
{
    // The length goes in before displayList runs, so the script displays against the new count.
    list.setMember(swfcore::String("dataLength"), swfcore::ASValue(static_cast<double>(count)));
    const swfcore::ASValue arguments[2] = {swfcore::ASValue(static_cast<double>(first)), swfcore::ASValue(true)};
    Invoke(list, "displayList", arguments, 2);
}

int32_t GetPreItemsQty(swfcore::CharacterHandle& list)
{
    return Invoke(list, "getPreItemsQty", nullptr, 0).toInt();
}

int32_t GetMainItemsQty(swfcore::CharacterHandle& list)
{
    return Invoke(list, "getMainItemsQty", nullptr, 0).toInt();
}

swfcore::CharacterHandle GetItemByDataIndex(swfcore::CharacterHandle& list, int32_t index)
{
    const swfcore::ASValue argument(static_cast<double>(index));
    return swfcore::CharacterHandle(Invoke(list, "getItemByDataIndex", &argument, 1));
}

void RefreshItem(swfcore::CharacterHandle& list, swfcore::CharacterHandle& row)
{
    const swfcore::ASValue argument = row.toValue();
    Invoke(list, "refreshItem", &argument, 1);
}

std::optional<int32_t> GetItemDataIndex(swfcore::CharacterHandle& list, swfcore::CharacterHandle& row, size_t count)
{
    const swfcore::ASValue argument = row.toValue();
    return DataIndex(Invoke(list, "getItemDataIndex", &argument, 1), count);
}

// Turns a row's name into its place in the run of pre, main and post rows, using the last digit as
// a zero-based number within its group. With 2 pre and 5 main rows, "item_pre1" gives 1, "item3"
// gives 2 + 3 = 5 and "item_post0" gives 0 + 2 + 5 = 7. A null or empty name, or one not ending in
// a digit, gives -1.
int32_t RowSlot(const char* name, int32_t preItems, int32_t mainItems)
{
    const size_t length = name != nullptr ? std::strlen(name) : 0;
    if (length == 0 || name[length - 1] < '0' || name[length - 1] > '9') {
        return -1;
    }
    const int32_t digit = name[length - 1] - '0';
    if (std::strstr(name, "item_pre") != nullptr) {
        return digit;
    }
    if (std::strstr(name, "item_post") != nullptr) {
        return digit + preItems + mainItems;
    }
    return digit + preItems;
}

int32_t RowSlot(swfcore::CharacterHandle& list, swfcore::CharacterHandle& row)
{
    swfcore::ASValue name;
    row.getMember(name, swfcore::String("name"));
    if (!name.isString()) {
        return -1;
    }
    return RowSlot(name.getStringRef().c_str(), GetPreItemsQty(list), GetMainItemsQty(list));
}

std::optional<Row> ReadItemSet(const swfcore::NativeEventCall& call, size_t count)
{
    // While the current state is being released the event is dropped before its members are read.
    if (IsCurrentStateBeingReleased()) {
        return std::nullopt;
    }
    const std::optional<int32_t> index = DataIndex(call.event.getMemberValue(swfcore::String("index")), count);
    if (!index) {
        return std::nullopt;
    }
    Row row;
    row.index = *index;
    row.item = swfcore::CharacterHandle(call.event.getMemberValue(swfcore::String("item")));
    return row;
}

std::optional<int32_t> ReadTap(swfcore::CharacterHandle& list, const swfcore::NativeEventCall& call, size_t count)
{
    if (IsCurrentStateBeingReleased() || call.target == nullptr) {
        return std::nullopt;
    }
    // The index is not read from the event: the list is asked which entry the tapped clip shows.
    return GetItemDataIndex(list, *call.target, count);
}

std::optional<int32_t> GetValueIndex(swfcore::CharacterHandle& list, size_t count)
{
    return MemberIndex(list, "value", count);
}

std::optional<int32_t> GetButtonIndex(swfcore::CharacterHandle& button, size_t count)
{
    return MemberIndex(button, "index", count);
}

bool IsCurrentStateBeingReleased()
{
    // The cast gives null without a current state or for one not derived from GS_StateBase; both
    // count as not being released, so events still go through.
    auto* state = dynamic_cast<GS_StateBase*>(ZKLegacy::System::gxStateStack::GetInstance()->GetCurrentState());
    return state != nullptr && state->IsStateBeingReleased();
}

}  // namespace ListProtocol
