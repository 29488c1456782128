// Hostile bytes for the game's packed data lists: the first byte chooses the
// list, the rest is its file content. Every record a list accepts is then
// read field by field through the record layouts, so that a header that
// claims more than the content holds is caught by the sanitizers at once.
#include <cstddef>
#include <cstdint>

#include "Core/PackedRecordLayout.h"
#include "FuzzSupport.h"
#include "Game/GameData/DataManager.h"
#include "ZKLegacy/Commons.h"
#include "sociallib/CMemoryStream.h"

namespace {

void DropTrace(const char*, void*) {}

volatile int32_t sSink = 0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        zkfuzz::ContinueOnAssertions();
        ZKLegacy::Api::SetTraceSink(&DropTrace, nullptr);
        return true;
    }();
    (void)ready;
    if (size == 0) {
        return 0;
    }
    const int32_t index = data[0] % DataManager::kListCount;
    DataManager manager;
    if (!manager.LoadList(index, data + 1, static_cast<int64_t>(size - 1))) {
        return 0;
    }
    const PackedRecordLayout::List* list = PackedRecordLayout::FindList(DataManager::GetListFileName(index));
    // The file's own names are the keys: walk them by reading each record.
    const uint32_t recordSize =
        static_cast<uint32_t>(data[5] | data[6] << 8 | data[7] << 16) | static_cast<uint32_t>(data[8]) << 24;
    const uint32_t count =
        static_cast<uint32_t>(data[1] | data[2] << 8 | data[3] << 16) | static_cast<uint32_t>(data[4]) << 24;
    for (uint32_t i = 0; i < count; ++i) {
        const PackedRecordLayout::Record name(data + 1 + PackedRecordLayout::kHeaderSize + size_t{i} * recordSize);
        const uint8_t* record = manager.GetRecord(index, name.Name());
        if (record == nullptr) {
            __builtin_trap();  // every accepted record must be found by its name
        }
        for (const PackedRecordLayout::Field& field : list->fields) {
            const PackedRecordLayout::Record fields(record);
            sSink = field.type == PackedRecordLayout::FieldType::Text ? static_cast<int32_t>(fields.Text(field).size())
                                                                      : fields.Int(field);
        }
    }
    sociallib::CMemoryStream stream;
    manager.WriteChallengeProgress(stream);
    stream.Seek(0);
    manager.ReadChallengeProgress(stream, manager.GetChallengeCount() + 1);
    sSink = manager.GetXPForLevel(0) + manager.GetSysParamInt("Fuel_Base");
    for (int32_t i = 0; i < manager.GetElementTemplateCount(); ++i) {
        const PackedRecordLayout::Record record(manager.GetElementTemplateByIndex(i));
        sSink = manager.IsPlaceableTownElement(record.Name()) ? 1 : 0;
        sSink = manager.GetNonDirtVariant(record.Name()) != nullptr;
    }
    return 0;
}
