// Hostile bytes for the player's save images: the first byte chooses the
// reader of the rest (0 the profile save, 1 the profile piece at the head of
// a map file, 2 the quest save's entries). What was read is written, read
// again and written again: both images must be equal, so a field the reader
// and the writer disagree on is caught at once.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Core/PackedRecordLayout.h"
#include "FuzzSupport.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Quests/QuestEntry.h"
#include "ZKLegacy/Commons.h"
#include "sociallib/CDynamicMemoryStream.h"

namespace {

void DropSaveTrace(const char*, void*) {}

// Two listed vehicles, so that stored ones can be kept and their values
// computed.
void LoadVehicles()
{
    constexpr uint32_t kRecordSize = 96;
    uint8_t list[PackedRecordLayout::kHeaderSize + 2 * kRecordSize] = {2, 0, 0, 0, kRecordSize, 0, 0, 0};
    std::memcpy(list + PackedRecordLayout::kHeaderSize, "HASK", 4);
    std::memcpy(list + PackedRecordLayout::kHeaderSize + kRecordSize, "KORVALE", 7);
    DataManager::GetInstance()->LoadList(DataManager::kVehicles, list, sizeof list);
}

// Reads whole quest entries until the stream ends and writes them back.
void CopyQuestEntries(sociallib::CMemoryStream& from, sociallib::CMemoryStream& to)
{
    QuestEntry entry;
    while (from.GetPosition() < from.GetLength() && entry.Read(from)) {
        entry.Write(to);
    }
}

bool SameImage(const sociallib::CMemoryStream& a, const sociallib::CMemoryStream& b)
{
    return a.GetLength() == b.GetLength() && std::memcmp(a.GetBuffer(), b.GetBuffer(), a.GetLength()) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        zkfuzz::ContinueOnAssertions();
        ZKLegacy::Api::SetTraceSink(&DropSaveTrace, nullptr);
        LoadVehicles();
        return true;
    }();
    (void)ready;
    if (size == 0 || size > UINT32_MAX) {
        return 0;
    }
    sociallib::CMemoryStream input(data + 1, static_cast<uint32_t>(size - 1));
    UserData profile;
    sociallib::CDynamicMemoryStream first;
    const int reader = data[0] % 3;
    if (reader == 2) {
        CopyQuestEntries(input, first);
        first.Seek(0);
        sociallib::CDynamicMemoryStream second;
        CopyQuestEntries(first, second);
        if (!SameImage(first, second)) {
            __builtin_trap();
        }
    } else if (reader == 0) {
        if (!profile.Deserialize(input)) {
            return 0;
        }
        profile.Serialize(first);
        first.Seek(0);
        UserData again;
        if (!again.Deserialize(first)) {
            __builtin_trap();  // the writer's own image must read back
        }
        sociallib::CDynamicMemoryStream second;
        again.Serialize(second);
        if (!SameImage(first, second)) {
            __builtin_trap();
        }
    } else {
        profile.ReadMapProfilePart(input);
        profile.WriteMapProfilePart(first);
        first.Seek(0);
        UserData again;
        again.ReadMapProfilePart(first);
        sociallib::CDynamicMemoryStream second;
        again.WriteMapProfilePart(second);
        if (!SameImage(first, second)) {
            __builtin_trap();
        }
    }
    return 0;
}
