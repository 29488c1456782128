/*
 * Loads the game's packed list files into memory and answers lookups by record name. LoadDataLists
 * opens the file of one index, LoadList checks its header, copies the records into one block and
 * maps each record's name to its bytes, and GetRecord then serves the typed getters, which read
 * integers or floats at fixed offsets. Until a list is loaded its lookups find nothing, and the
 * getters by name return their fallback values. Returned record pointers point into the loaded
 * block itself, so the challenge setters and the progress functions change the list in place, and
 * the saved progress depends on the order of the map.
 */
#include "Game/GameData/DataManager.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Core/PackedRecordLayout.h"
#include "GameOptions/GameOptions.h"
#include "ZKLegacy/Commons.h"
#include "sociallib/CMemoryStream.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/io/IReadFile.h"

namespace {

namespace layout = PackedRecordLayout;

// Made on the first GetInstance call and owned here until DestroyInstance.
DataManager* sDataManager = nullptr;

// The position in this table is the list index, used for the file name here and for m_lists alike.
// The list constants passed to GetRecord count the same way, so moving an entry would file its
// records under another list.
constexpr const char* kListFiles[DataManager::kListCount] = {
    "element_templates.data", "element_upgrades.data", "market_prices.data", "levelingList.data",
    "expansionList.data",     "buildingSlotList.data", "zephList.data",      "car_upgrades.data",
    "cardList.data",          "collectionList.data",   "costumeList.data",   "challengeList.data",
    "racingList.data",        "achievementList.data",  "sysParams.data",     "questsList.data",
    "tasksList.data"};

// The answer of GetXPForLevel when the list has no record for the level asked for.
constexpr int32_t kMissingLevelXP = 600000;

// The field offsets the lookups read.
constexpr uint32_t kTemplateTypeOffset = 64;
constexpr uint32_t kTemplateCoinBonusOffset = 68;
constexpr uint32_t kTemplateTurnPercentageOffset = 72;
constexpr uint32_t kTemplateKeepSlopeOffset = 84;
constexpr uint32_t kTemplateBoostOffset = 88;
constexpr uint32_t kCarMagnetizationOffset = 76;
// Each offset counts from the start of its own list's record, so numbers repeat: 64 is the
// required level in an upgrade, the XP in a level and the build minutes in an expansion. Reading a
// record with another list's constant gives a number without any error.
constexpr uint32_t kUpgradeRequiredLevelOffset = 64;
constexpr uint32_t kUpgradeExperienceOffset = 76;
constexpr uint32_t kUpgradeBuildMinutesOffset = 80;
constexpr uint32_t kUpgradePeriodMinutesOffset = 84;
constexpr uint32_t kUpgradePeriodAmountOffset = 88;
constexpr uint32_t kUpgradeSellValueOffset = 100;
constexpr uint32_t kUpgradeBonusValueOffset = 92;
constexpr uint32_t kLevelXPOffset = 64;
constexpr uint32_t kSystemParameterOffset = 64;
constexpr uint32_t kChallengeProgressOffset1 = 144;
constexpr uint32_t kChallengeProgressOffset2 = 148;
constexpr uint32_t kExpansionMinutesOffset = 64;
constexpr uint32_t kExpansionCostOffset = 68;

// The level is not padded here, unlike in WithLevel: level 3 gives "us_expansion_3".
std::string ExpansionRecordName(int32_t level)
{
    return "us_expansion_" + std::to_string(level);
}

// The profile's count of revealed expansions picks the next one's record.
int32_t CurrentExpansionLevel()
{
    const UserData* profile = DataManager::GetUserData();
    // Without a profile the first expansion, "us_expansion_1", stands in.
    return profile != nullptr ? profile->GetExpansionLevel() : 1;
}

// The values are the numbers stored in the element templates at kTemplateTypeOffset, so they must
// change together with the data. GetElementType returns -1 for an unknown name, which matches none
// of them.
enum ElementType : int32_t {
    kTypeTrackPiece = 0,
    kTypeDirtTrackPiece = 1,
    kTypeBuilding = 2,
    kTypeProp = 3,
    kTypeDecoration1x1 = 4,
    kTypeDecoration2x2 = 5,
    kTypeBuilding3x3 = 6,
    kTypeBuilding4x4 = 7,
    kTypeRoadStraight = 8,
    kTypeRoadCurve = 9,
    kTypeRoadUTurn = 10,
};

// Ties a dirt track piece to its plain counterpart: "X_DIRT" belongs to "X".
constexpr std::string_view kDirtSuffix = "_DIRT";

// Builds the key of a levelled record with at least two digits: "X" at level 3 gives "X_03", at
// level 12 "X_12" and at level 100 "X_100". The buffer holds the longest case, an underscore,
// eleven characters of a negative number and the terminator.
std::string WithLevel(std::string_view name, int32_t level)
{
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_%02" PRId32, level);
    return std::string(name) + suffix;
}

void WriteInt(uint8_t* bytes, uint32_t offset, int32_t value)
{
    // Shifting an unsigned copy gives the same bytes for negative values on every platform. The
    // lowest byte goes first, so 0x01020304 is stored as 04 03 02 01, and writing single bytes
    // needs no alignment of the record.
    const auto bits = static_cast<uint32_t>(value);
    for (uint32_t i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
    }
}

}  // namespace

DataManager* DataManager::GetInstance()
{
    if (sDataManager == nullptr) {
        sDataManager = new DataManager();
        // The pointer is set before this call, so a GetInstance made while the save is being
        // validated finds this object instead of constructing a second one.
        sDataManager->ValidateSave();
    }
    return sDataManager;
}

void DataManager::DestroyInstance()
{
    delete sDataManager;
    // Cleared so that the next GetInstance makes a new object, which starts with its lists to be
    // loaded again. Record pointers taken from the old one must not be used any more.
    sDataManager = nullptr;
}

const char* DataManager::GetListFileName(int32_t index)
{
    return index >= 0 && index < kListCount ? kListFiles[index] : nullptr;
}

// Loads one list per call, so a caller can spread the lists over several steps. True means only
// that the index is past the last list; false comes back after a good load as well as after a
// failed one, so it says nothing about whether the list is there.
bool DataManager::LoadDataLists(int32_t index)
{
    if (index >= kListCount) {
        return true;
    }
    if (index < 0 || m_fileSystem == nullptr) {
        return false;
    }
    boost::intrusive_ptr<tessel::io::IReadFile> file = m_fileSystem->createAndOpenFile(kListFiles[index]);
    if (!file) {
        return false;
    }
    const int64_t size = file->getSize();
    if (size <= 0) {
        return false;
    }
    // A file that already lies in memory is parsed without a second buffer. LoadList copies the
    // records, so nothing refers to the file's memory once it is closed.
    if (const void* memory = file->getData()) {
        LoadList(index, static_cast<const uint8_t*>(memory), size);
        return false;
    }
    std::vector<uint8_t> content(static_cast<size_t>(size));
    const tessel::s32 read = file->read(content.data(), static_cast<tessel::u32>(content.size()));
    // The number of bytes really read is passed on, not the file's size, so a short read is judged
    // by what arrived. A failed read becomes 0, which LoadList refuses.
    LoadList(index, content.data(), read > 0 ? read : 0);
    return false;
}

// Parses a header of two integers, the record count and the record size, followed by the records.
// Every check comes before m_lists is touched, so refused data leaves the list loaded earlier as
// it was. A count of 0 is valid and empties the list.
bool DataManager::LoadList(int32_t index, const uint8_t* data, int64_t size)
{
    if (index < 0 || index >= kListCount || size <= 0) {
        return false;
    }
    const char* fileName = kListFiles[index];
    const layout::List* list = layout::FindList(fileName);
    // A file without a known layout must at least have records wide enough for the name, which
    // becomes the map's key.
    const int64_t minimumSize = list ? list->minimumSize : layout::kNameWidth;
    if (size < layout::kHeaderSize) {
        ZKLegacy::Api::debug_out("%s: %" PRId64 " bytes are too short for the list header", fileName, size);
        return false;
    }
    // Both numbers are widened to 64 bits, so their product below cannot overflow whatever the
    // header says.
    const int64_t count = layout::Record(data).Int(0);
    const int64_t recordSize = layout::Record(data).Int(4);
    if (count < 0) {
        ZKLegacy::Api::debug_out("%s: negative record count %" PRId64, fileName, count);
        return false;
    }
    // The getters read at fixed offsets and do not know the record size, so records too short for
    // their list have to be refused here.
    if (recordSize < minimumSize) {
        ZKLegacy::Api::debug_out("%s: record size %" PRId64 " is below the list's %" PRId64, fileName, recordSize,
                                 minimumSize);
        return false;
    }
    const int64_t blockSize = count * recordSize;
    // Bytes left over after the last record are accepted: 3 records of 80 bytes need 240, and a
    // file with 250 after the header still loads.
    if (blockSize > size - layout::kHeaderSize) {
        ZKLegacy::Api::debug_out("%s: %" PRId64 " records of %" PRId64 " bytes need more than the %" PRId64
                                 " bytes after the header",
                                 fileName, count, recordSize, size - layout::kHeaderSize);
        return false;
    }
    PackedList& packed = m_lists[index];
    auto block = std::make_unique<uint8_t[]>(static_cast<size_t>(blockSize));
    if (blockSize > 0) {
        std::memcpy(block.get(), data + layout::kHeaderSize, static_cast<size_t>(blockSize));
    }
    packed.records.clear();
    for (int64_t i = 0; i < count; ++i) {
        // The map stores pointers into the block, one every recordSize bytes. When two records
        // share a name, the later one in the file replaces the earlier.
        uint8_t* record = block.get() + i * recordSize;
        // Lists come sorted by name as a rule: the end is then the right
        // place and the insert costs no search.
        packed.records.insert_or_assign(packed.records.end(), std::string(layout::Record(record).Name()), record);
    }
    // Moving the owner does not move the bytes, so the pointers just stored stay valid. Blocks of
    // earlier loads are kept as well: a record pointer taken before a reload still refers to
    // allocated memory, but to the old values, and lookups no longer return it.
    packed.blocks.push_back(std::move(block));
    return true;
}

int32_t DataManager::GetRecordCount(int32_t index) const
{
    return index >= 0 && index < kListCount ? static_cast<int32_t>(m_lists[index].records.size()) : 0;
}

// The index counts in the map's order by name, not in the file's order. The view refers to the
// map's key and ends with the next successful load of the list.
std::string_view DataManager::GetRecordName(int32_t index, int32_t i) const
{
    if (index < 0 || index >= kListCount || i < 0 || static_cast<size_t>(i) >= m_lists[index].records.size()) {
        return {};
    }
    return std::next(m_lists[index].records.begin(), i)->first;
}

// The lookup behind the getters by name. It returns a writable pointer even from a const manager,
// because the map holds plain pointers into the blocks; null means a bad index, a list not loaded
// or an unknown name.
uint8_t* DataManager::GetRecord(int32_t index, std::string_view name) const
{
    if (index < 0 || index >= kListCount) {
        return nullptr;
    }
    const auto& records = m_lists[index].records;
    const auto found = records.find(name);
    return found == records.end() ? nullptr : found->second;
}

uint8_t* DataManager::GetElementTemplate(std::string_view name) const
{
    return GetRecord(kElementTemplates, name);
}

uint8_t* DataManager::GetElementTemplateByIndex(int32_t i) const
{
    const auto& records = m_lists[kElementTemplates].records;
    if (i < 0 || static_cast<size_t>(i) >= records.size()) {
        return nullptr;
    }
    return std::next(records.begin(), i)->second;
}

int32_t DataManager::GetElementType(std::string_view name) const
{
    const uint8_t* record = GetElementTemplate(name);
    return record ? layout::Record(record).Int(kTemplateTypeOffset) : -1;
}

// The bonus is stored as an integer and only converted to float here; an unknown name gives 0.
float DataManager::GetElementTemplateValue(std::string_view name) const
{
    const uint8_t* record = GetElementTemplate(name);
    return record ? static_cast<float>(layout::Record(record).Int(kTemplateCoinBonusOffset)) : 0.0f;
}

// This getter and the others that take a record do no null check, so the result of a lookup must
// be tested before it is passed in.
float DataManager::GetCarTemplateMagnetization(const uint8_t* record)
{
    return layout::Record(record).Float(kCarMagnetizationOffset);
}

int32_t DataManager::GetTemplateTurnPercentage(const uint8_t* record)
{
    return layout::Record(record).Int(kTemplateTurnPercentageOffset);
}

int32_t DataManager::GetTemplateKeepSlope(const uint8_t* record)
{
    return layout::Record(record).Int(kTemplateKeepSlopeOffset);
}

int32_t DataManager::GetTemplateBoost(const uint8_t* record)
{
    return layout::Record(record).Int(kTemplateBoostOffset);
}

bool DataManager::IsTrackPiece(std::string_view name) const
{
    return GetElementType(name) == kTypeTrackPiece;
}

bool DataManager::IsDirtTrackPiece(std::string_view name) const
{
    return GetElementType(name) == kTypeDirtTrackPiece;
}

bool DataManager::IsRoadPiece(std::string_view name) const
{
    const int32_t type = GetElementType(name);
    return type == kTypeRoadStraight || type == kTypeRoadCurve || type == kTypeRoadUTurn;
}

// Three stored types count as buildings, but only the 3x3 and 4x4 ones have a slot in
// GetSlotTemplateForType.
bool DataManager::IsBuilding(std::string_view name) const
{
    const int32_t type = GetElementType(name);
    return type == kTypeBuilding || type == kTypeBuilding3x3 || type == kTypeBuilding4x4;
}

bool DataManager::IsDecoration(std::string_view name) const
{
    const int32_t type = GetElementType(name);
    return type == kTypeDecoration1x1 || type == kTypeDecoration2x2;
}

bool DataManager::IsProp(std::string_view name) const
{
    return GetElementType(name) == kTypeProp;
}

bool DataManager::IsTrackElement(std::string_view name) const
{
    return IsTrackPiece(name) || IsRoadPiece(name) || IsDirtTrackPiece(name);
}

// Looks only at the name, anywhere in it, so it needs no loaded templates and does not tell
// whether such a template exists.
bool DataManager::IsSlot(std::string_view name)
{
    return name.find("SLOT_") != std::string_view::npos;
}

bool DataManager::IsTownElement(std::string_view name) const
{
    return IsSlot(name) || IsRoadPiece(name) || IsBuilding(name) || IsDecoration(name);
}

// Town elements without the slots: the name alone makes something a slot, whatever type its
// template has.
bool DataManager::IsPlaceableTownElement(std::string_view name) const
{
    return IsTownElement(name) && !IsSlot(name);
}

bool DataManager::IsTownRoad(std::string_view name)
{
    return name.starts_with("RD_TOWN");
}

// Also true for the four-way splits, whose names begin with the same letters. Code that treats the
// two differently has to ask IsRoadSplit4Way first.
bool DataManager::IsRoadSplit(std::string_view name)
{
    return name.starts_with("RD_SPLIT");
}

bool DataManager::IsRoadSplit4Way(std::string_view name)
{
    return name.starts_with("RD_SPLIT_4WAY");
}

// Names the slot template that matches the element's type. Track pieces, props, buildings of the
// plain type and unknown names have none and give null.
const char* DataManager::GetSlotTemplateForType(std::string_view name) const
{
    switch (GetElementType(name)) {
    case kTypeDecoration1x1:
        return "SLOT_US_DECO_1X1";
    case kTypeDecoration2x2:
        return "SLOT_US_DECO_2X2";
    case kTypeBuilding3x3:
        return "SLOT_US_BDG_3X3";
    case kTypeBuilding4x4:
        return "SLOT_US_BDG_4X4";
    case kTypeRoadStraight:
        return "SLOT_US_SRD_STRAIGHT";
    case kTypeRoadCurve:
        return "SLOT_US_SRD_CURVE";
    case kTypeRoadUTurn:
        return "SLOT_US_SRD_UTURN";
    default:
        return nullptr;
    }
}

// A dirt piece is its own variant; for other names "X" is looked up as "X_DIRT". The result is the
// map's own key, not the caller's text, so it outlives the argument but not a reload of the
// templates. Null when there is no such template.
const char* DataManager::GetDirtVariant(std::string_view name) const
{
    const auto& records = m_lists[kElementTemplates].records;
    const auto found = IsDirtTrackPiece(name) ? records.find(name) : records.find(std::string(name) + "_DIRT");
    return found == records.end() ? nullptr : found->first.c_str();
}

const char* DataManager::GetNonDirtVariant(std::string_view name) const
{
    const auto& records = m_lists[kElementTemplates].records;
    auto found = records.end();
    // The reverse of GetDirtVariant: a plain track piece returns itself, and a dirt piece loses
    // its last five characters, "X_DIRT" becoming "X". The length test keeps the unsigned
    // subtraction from wrapping around for a shorter name. Other types stay at end and give null.
    if (IsTrackPiece(name)) {
        found = records.find(name);
    } else if (IsDirtTrackPiece(name) && name.size() >= kDirtSuffix.size()) {
        found = records.find(name.substr(0, name.size() - kDirtSuffix.size()));
    }
    return found == records.end() ? nullptr : found->first.c_str();
}

uint8_t* DataManager::GetElementUpgrade(std::string_view name, int32_t level) const
{
    return GetRecord(kElementUpgrades, WithLevel(name, level));
}

// Returns 0 both for a missing upgrade record and for a stored 0, as do the other integer getters
// of upgrades; GetElementUpgrade tells the two apart.
int32_t DataManager::GetRequiredLevel(std::string_view name, int32_t level) const
{
    const uint8_t* record = GetElementUpgrade(name, level);
    return record ? layout::Record(record).Int(kUpgradeRequiredLevelOffset) : 0;
}

int32_t DataManager::GetUpgradeExperience(std::string_view name, int32_t level) const
{
    const uint8_t* record = GetElementUpgrade(name, level);
    return record ? layout::Record(record).Int(kUpgradeExperienceOffset) : 0;
}

int32_t DataManager::GetUpgradeSellValue(std::string_view name, int32_t level) const
{
    const uint8_t* record = GetElementUpgrade(name, level);
    return record ? layout::Record(record).Int(kUpgradeSellValueOffset) : 0;
}

int32_t DataManager::GetUpgradeBonusValue(std::string_view name, int32_t level) const
{
    const uint8_t* record = GetElementUpgrade(name, level);
    return record ? layout::Record(record).Int(kUpgradeBonusValueOffset) : 0;
}

float DataManager::GetProductionAmount(std::string_view name, int32_t level) const
{
    const uint8_t* record = GetElementUpgrade(name, level);
    return record ? static_cast<float>(layout::Record(record).Int(kUpgradePeriodAmountOffset)) : 0.0f;
}

int64_t DataManager::GetProductionPeriod(std::string_view name, int32_t level) const
{
    const uint8_t* record = GetElementUpgrade(name, level);
    if (record == nullptr) {
        return 0;
    }
    // Stored minutes become seconds, widened first so that a large value cannot overflow. With 5
    // minutes this is 300; a developer factor of 60 makes it 5, and a factor of 1000 would make it
    // 0 and is raised to 1. A period of 0 or less is returned unchanged.
    const int64_t seconds = int64_t{layout::Record(record).Int(kUpgradePeriodMinutesOffset)} * 60;
    if (seconds <= 0 || m_developerTimeFactor <= 1) {
        return seconds;
    }
    // Sped up, a production still takes a second: a period of 0 would
    // produce every frame.
    return std::max<int64_t>(seconds / m_developerTimeFactor, 1);
}

// In seconds, from stored minutes. The developer time factor shortens production periods but is
// not applied here.
int64_t DataManager::GetBuildTime(std::string_view name, int32_t level) const
{
    const uint8_t* record = GetElementUpgrade(name, level);
    return record ? int64_t{layout::Record(record).Int(kUpgradeBuildMinutesOffset)} * 60 : 0;
}

int32_t DataManager::GetXPForLevel(int32_t level) const
{
    // The XP for a level stands in the record of the level after it: level 4 reads "level_5". The
    // sum is made in 64 bits, so the largest level does not overflow.
    const uint8_t* record = GetRecord(kLevels, "level_" + std::to_string(int64_t{level} + 1));
    return record ? layout::Record(record).Int(kLevelXPOffset) : kMissingLevelXP;
}

int32_t DataManager::GetSysParamInt(std::string_view name) const
{
    const uint8_t* record = GetRecord(kSystemParameters, name);
    return record ? layout::Record(record).Int(kSystemParameterOffset) : 0;
}

uint8_t* DataManager::GetCarTemplate(std::string_view vehicleId) const
{
    return GetRecord(kVehicles, vehicleId);
}

// Joins vehicle, type word and padded level: "X", type 1 and level 3 give "X_GEARSHIFT_03". A type
// outside 0 to 3 leaves the word empty, giving "X__03". The order of the words is the meaning of
// the type number.
std::string DataManager::MakeCarUpgradeKey(std::string_view vehicleId, int32_t type, int32_t level)
{
    static constexpr const char* kTypes[] = {"ENGINE", "GEARSHIFT", "WHEELS", "NITRO"};
    const char* typeWord = type >= 0 && type < 4 ? kTypes[type] : "";
    return WithLevel(std::string(vehicleId) + "_" + typeWord, level);
}

uint8_t* DataManager::GetCarUpgrade(std::string_view vehicleId, int32_t type, int32_t level) const
{
    return GetCarUpgradeByKey(MakeCarUpgradeKey(vehicleId, type, level));
}

uint8_t* DataManager::GetCarUpgradeByKey(std::string_view key) const
{
    return GetRecord(kVehicleUpgrades, key);
}

uint8_t* DataManager::GetExpansion(std::string_view name) const
{
    return GetRecord(kExpansions, name);
}

// The cost for the level the profile is at; the overload takes the level from the caller. A cost
// of 0 can also mean that the level has no record, for example past the last expansion.
int32_t DataManager::GetExpansionUnlockCost() const
{
    return GetExpansionUnlockCost(CurrentExpansionLevel());
}

int32_t DataManager::GetExpansionUnlockCost(int32_t level) const
{
    const uint8_t* record = GetExpansion(ExpansionRecordName(level));
    return record ? layout::Record(record).Int(kExpansionCostOffset) : 0;
}

int32_t DataManager::GetExpansionBuildMinutes() const
{
    return GetExpansionBuildMinutes(CurrentExpansionLevel());
}

int32_t DataManager::GetExpansionBuildMinutes(int32_t level) const
{
    const uint8_t* record = GetExpansion(ExpansionRecordName(level));
    return record ? layout::Record(record).Int(kExpansionMinutesOffset) : 0;
}

uint8_t* DataManager::GetChallenge(std::string_view name) const
{
    return GetRecord(kChallenges, name);
}

int16_t DataManager::GetChallengeLaps(const uint8_t* record)
{
    // Stored in 32 bits and narrowed to 16, so counts up to 32767 come through unchanged.
    return static_cast<int16_t>(layout::Record(record).Int(layout::kChallengeLaps));
}

int32_t DataManager::GetChallengeTimeLimit(const uint8_t* record)
{
    return layout::Record(record).Int(layout::kChallengeTimeLimit);
}

int32_t DataManager::GetChallengeDone(const uint8_t* record)
{
    return layout::Record(record).Int(layout::kChallengeDone);
}

// Writes into the loaded record, so every later lookup of the challenge sees it. Loading the list
// again brings back the file's value.
void DataManager::SetChallengeDone(uint8_t* record, int32_t done)
{
    layout::WriteInt(record, layout::kChallengeDone, done);
}

int32_t DataManager::GetChallengeBestTime(const uint8_t* record)
{
    return layout::Record(record).Int(layout::kChallengeBestTime);
}

void DataManager::SetChallengeBestTime(uint8_t* record, int32_t milliseconds)
{
    layout::WriteInt(record, layout::kChallengeBestTime, milliseconds);
}

std::string DataManager::GetSelectedCarModel() const
{
    // A model chosen explicitly wins; an empty choice falls back to the profile's character model.
    return m_selectedCarModel.empty() ? GetUserData()->GetCharacterModelFile() : m_selectedCarModel;
}

void DataManager::ResetChallengeProgress()
{
    for (auto& [name, record] : m_lists[kChallenges].records) {
        WriteInt(record, kChallengeProgressOffset1, 0);
        WriteInt(record, kChallengeProgressOffset2, 0);
    }
}

// Writes eight bytes per challenge in the map's order by name, with neither names nor a count. The
// reader has to be told the number of pairs, and adding or renaming a challenge shifts which
// record a saved pair belongs to.
void DataManager::WriteChallengeProgress(sociallib::CMemoryStream& stream) const
{
    for (const auto& [name, record] : m_lists[kChallenges].records) {
        stream.Write(record + kChallengeProgressOffset1, 4);
        stream.Write(record + kChallengeProgressOffset2, 4);
    }
}

// Reads n pairs back in the order WriteChallengeProgress wrote them. With 3 pairs and 5 challenges
// the first three are filled and the last two set to 0; with 5 pairs and 3 challenges the last two
// pairs are read and dropped, so the stream still ends up behind them.
void DataManager::ReadChallengeProgress(sociallib::CMemoryStream& stream, int32_t n)
{
    auto next = m_lists[kChallenges].records.begin();
    const auto end = m_lists[kChallenges].records.end();
    for (int32_t i = 0; i < n; ++i) {
        // Zeroed for each pair, so a read that delivers nothing stores 0 instead of the previous
        // challenge's progress.
        uint8_t pair[8] = {};
        if (stream.Read(pair, sizeof pair) != sizeof pair && next == end) {
            break;  // nothing left to fill and nothing left to read
        }
        if (next != end) {
            std::memcpy(next->second + kChallengeProgressOffset1, pair, 4);
            std::memcpy(next->second + kChallengeProgressOffset2, pair + 4, 4);
            ++next;
        }
    }
    // Challenges beyond the saved pairs must not keep progress from before the read. With n at 0
    // or below this resets all of them.
    for (; next != end; ++next) {
        WriteInt(next->second, kChallengeProgressOffset1, 0);
        WriteInt(next->second, kChallengeProgressOffset2, 0);
    }
}

uint8_t* DataManager::GetRace(std::string_view name) const
{
    return GetRecord(kRaces, name);
}

// This and the getters after it ask GameOptions on each call and keep no copy. The strings are
// lookup keys, so they can change only together with the names of the options.
float DataManager::GetComboMinTurnSpeedPercentage()
{
    return GameOptions::GetFloat("Combo_MinTurnSpeedPercentage");
}

float DataManager::GetComboTimeLimiter()
{
    return GameOptions::GetFloat("Combo_TimeLimiter");
}

float DataManager::GetCoinCollectablePercentage()
{
    return GameOptions::GetFloat("CoinCollection_CollectablePercentage");
}

float DataManager::GetCoinFullyCollectedAngle()
{
    return GameOptions::GetFloat("CoinCollection_FullyCollectedAngle");
}

float DataManager::GetCoinFullyCollectedSpeed()
{
    return GameOptions::GetFloat("CoinCollection_FullyCollectedSpeed");
}

float DataManager::GetCoinFullyCollectedScale()
{
    return GameOptions::GetFloat("CoinCollection_FullyCollectedScale");
}

float DataManager::GetRedFleshTimer()
{
    return GameOptions::GetFloat("RedFleshTimer");
}

bool DataManager::GetComboShowNegativeFeedback()
{
    return GameOptions::GetBool("Combo_ShowNegativeFeedback");
}
