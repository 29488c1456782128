#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

// The layouts of the packed game-data lists (".data": int record count, int
// record size, then fixed-size records that begin with a 64-byte name). The
// game's record accessors and the content tool that writes the lists both
// read these tables, so a field cannot sit at one offset in the writer and at
// another in the reader. Bytes no field names are carried and ignored.
namespace PackedRecordLayout {

enum class FieldType : uint8_t { Int, Float, Text };

struct Field {
    std::string_view name;
    uint32_t offset;
    FieldType type;
    uint32_t width;  // bytes: 4 for numbers, the field width for texts
};

struct List {
    std::string_view name;  // the file name without ".data"
    std::span<const Field> fields;
    uint32_t minimumSize;  // the end of the last named field, at least the name
};

constexpr uint32_t kHeaderSize = 8;
constexpr uint32_t kNameWidth = 64;

constexpr Field Int(std::string_view name, uint32_t offset)
{
    return {name, offset, FieldType::Int, 4};
}
constexpr Field Float(std::string_view name, uint32_t offset)
{
    return {name, offset, FieldType::Float, 4};
}
constexpr Field Text(std::string_view name, uint32_t offset, uint32_t width)
{
    return {name, offset, FieldType::Text, width};
}
constexpr Field kNameField = Text("name", 0, kNameWidth);

constexpr uint32_t MinimumSize(std::span<const Field> fields)
{
    uint32_t end = kNameWidth;
    for (const Field& field : fields) {
        end = field.offset + field.width > end ? field.offset + field.width : end;
    }
    return end;
}

// Element upgrade currencies: only this word means cash; every other one, 0 and
// 2 included, means coins.
constexpr int32_t kCurrencyCash = 1;

// The race reads the last three of the piece under a car: the share of its
// turning a piece allows (percent), whether the car keeps the piece's slope
// (0 flattens its heading) and the boost a stunt on it gives.
constexpr Field kElementTemplates[] = {
    kNameField,           Int("type", 64),      Int("coin_bonus", 68), Int("turn_percentage", 72),
    Int("qte_speed", 76), Int("qte_value", 80), Int("keep_slope", 84), Int("boost", 88)};
constexpr Field kElementUpgrades[] = {
    kNameField,          Int("level_required", 64), Int("price", 68),          Int("currency", 72),
    Int("xp", 76),       Int("build_minutes", 80),  Int("period_minutes", 84), Int("period_amount", 88),
    Int("value_92", 92), Int("finish_price", 96),   Int("sell_value", 100)};
constexpr Field kMarketPrices[] = {kNameField, Int("price_offset", 64)};
constexpr Field kLevels[] = {kNameField, Int("xp", 64)};
constexpr Field kExpansions[] = {kNameField, Int("level_value", 64), Int("value", 68)};
// The race car reads the magnetization: how hard it is pulled toward its
// lane.
// A vehicle's template also holds its shop price and the price's currency
// (0 coins, 1 cash).
constexpr Field kVehicles[] = {kNameField,
                               Int("price", 64),
                               Int("price_currency", 68),
                               Int("race_value", 72),
                               Float("magnetization", 76),
                               Float("performance_1", 80),
                               Float("performance_2", 84),
                               Float("performance_3", 88),
                               Float("performance_4", 92)};
// One upgrade of a vehicle from a level to the next: what it adds, its
// price and currency (1 cash, 0 coins) and how long it runs (0 = at once).
constexpr Field kVehicleUpgrades[] = {
    kNameField,      Float("increment_3", 64), Float("increment_1", 72),   Float("increment_2_4", 76),
    Int("cost", 80), Int("currency", 84),      Int("duration_minutes", 96)};
constexpr Field kVehiclePrice = kVehicles[1];
constexpr Field kVehiclePriceCurrency = kVehicles[2];
constexpr Field kVehicleUpgradeCost = kVehicleUpgrades[4];
constexpr Field kVehicleUpgradeCurrency = kVehicleUpgrades[5];
constexpr Field kVehicleUpgradeDuration = kVehicleUpgrades[6];
// The two progress words are written at run time and saved with the
// profile: the first is 1 once the challenge was won, the second holds the
// best race time on it in milliseconds (0 before any).
constexpr Field kChallenges[] = {kNameField, Int("laps", 64), Int("time_limit", 68), Int("progress_1", 144),
                                 Int("progress_2", 148)};
constexpr Field kChallengeLaps = kChallenges[1];
constexpr Field kChallengeTimeLimit = kChallenges[2];
constexpr Field kChallengeDone = kChallenges[3];
constexpr Field kChallengeBestTime = kChallenges[4];
constexpr Field kSystemParameters[] = {kNameField, Int("value", 64)};
// Three prerequisites of 136 bytes from offset 132: kind (0 none, 1 a quest
// completed, 2 a minimum level), a decimal value and a quest name. The quest
// book shows the giver (0 KORVALE, 1 BRUNDT) beside the panel and the XP
// reward first among the rewards.
constexpr Field kQuests[] = {kNameField,
                             Int("prerequisite_1_kind", 132),
                             Text("prerequisite_1_value", 136, 68),
                             Text("prerequisite_1_name", 204, 64),
                             Int("prerequisite_2_kind", 268),
                             Text("prerequisite_2_value", 272, 68),
                             Text("prerequisite_2_name", 340, 64),
                             Int("prerequisite_3_kind", 404),
                             Text("prerequisite_3_value", 408, 68),
                             Text("prerequisite_3_name", 476, 64),
                             Text("task_1", 540, 64),
                             Text("task_2", 604, 64),
                             Int("reward_coins", 668),
                             Int("reward_cash", 672),
                             Int("giver", 676),
                             Int("reward_xp", 680),
                             Int("icon_frame", 748)};
// The quest book offers to skip a task for its skip price in cash, and to
// go where the task is done: its go-to kind 7 opens the garage, 5 shows the
// nearest expansion, 1 the nearest empty slot of the element template its
// target name names (0 none).
constexpr Field kTasks[] = {kNameField,
                            Int("type", 68),
                            Int("target_amount", 72),
                            Int("skip_price", 76),
                            Int("target_kind", 80),
                            Int("goto_kind", 84),
                            Int("element_type", 148),
                            Text("target_name", 152, 64)};
constexpr Field kTaskType = kTasks[1];
constexpr Field kTaskTarget = kTasks[2];
constexpr Field kTaskSkipPrice = kTasks[3];
constexpr Field kTaskGoToKind = kTasks[5];
// The object a task names: for the quest book, the template whose picture
// and empty slots it shows.
constexpr Field kTaskObjectName = kTasks[7];
// Races: further fields are the race code's own; only these two are read here.
constexpr Field kRaces[] = {kNameField, Text("vehicle", 136, 64), Int("required_tier", 472)};
constexpr Field kNameOnly[] = {kNameField};

constexpr Field kQuestTask1 = kQuests[10];
constexpr Field kQuestTask2 = kQuests[11];
constexpr Field kQuestRewardCoins = kQuests[12];
constexpr Field kQuestRewardCash = kQuests[13];
constexpr Field kQuestGiver = kQuests[14];
constexpr Field kQuestRewardXp = kQuests[15];

constexpr uint32_t kQuestPrerequisiteStride = 136;

constexpr List kLists[] = {
    {"element_templates", kElementTemplates, MinimumSize(kElementTemplates)},
    {"element_upgrades", kElementUpgrades, MinimumSize(kElementUpgrades)},
    {"market_prices", kMarketPrices, MinimumSize(kMarketPrices)},
    {"levelingList", kLevels, MinimumSize(kLevels)},
    {"expansionList", kExpansions, MinimumSize(kExpansions)},
    {"zephList", kVehicles, MinimumSize(kVehicles)},
    {"car_upgrades", kVehicleUpgrades, MinimumSize(kVehicleUpgrades)},
    {"challengeList", kChallenges, MinimumSize(kChallenges)},
    {"sysParams", kSystemParameters, MinimumSize(kSystemParameters)},
    {"questsList", kQuests, MinimumSize(kQuests)},
    {"tasksList", kTasks, MinimumSize(kTasks)},
    {"racingList", kRaces, MinimumSize(kRaces)},
    {"cardList", kNameOnly, MinimumSize(kNameOnly)},
    {"collectionList", kNameOnly, MinimumSize(kNameOnly)},
    {"costumeList", kNameOnly, MinimumSize(kNameOnly)},
    {"achievementList", kNameOnly, MinimumSize(kNameOnly)},
    {"buildingSlotList", kNameOnly, MinimumSize(kNameOnly)},
};

static_assert(MinimumSize(kQuests) == 752 && MinimumSize(kTasks) == 216 && MinimumSize(kRaces) == 476);

// The list of a name, with or without ".data"; null when there is none.
constexpr const List* FindList(std::string_view name)
{
    if (name.size() > 5 && name.substr(name.size() - 5) == ".data") {
        name.remove_suffix(5);
    }
    for (const List& list : kLists) {
        if (list.name == name) {
            return &list;
        }
    }
    return nullptr;
}

constexpr const Field* FindField(const List& list, std::string_view name)
{
    for (const Field& field : list.fields) {
        if (field.name == name) {
            return &field;
        }
    }
    return nullptr;
}

// Reads the fields of one record in place. The caller keeps the record at
// least as long as its list's minimum size (the list reader checks that).
class Record {
public:
    explicit Record(const uint8_t* bytes) : m_bytes(bytes) {}

    int32_t Int(uint32_t offset) const
    {
        uint32_t value = 0;
        for (int i = 3; i >= 0; --i) {
            value = (value << 8) | m_bytes[offset + static_cast<uint32_t>(i)];
        }
        return static_cast<int32_t>(value);
    }
    float Float(uint32_t offset) const
    {
        const int32_t bits = Int(offset);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // Up to the first zero byte, or the whole field when it has none.
    std::string_view Text(uint32_t offset, uint32_t width) const
    {
        const char* text = reinterpret_cast<const char*>(m_bytes + offset);
        const void* end = std::memchr(text, 0, width);
        return {text, end ? static_cast<size_t>(static_cast<const char*>(end) - text) : width};
    }
    std::string_view Name() const { return Text(0, kNameWidth); }

    int32_t Int(const Field& field) const { return Int(field.offset); }
    float Float(const Field& field) const { return Float(field.offset); }
    std::string_view Text(const Field& field) const { return Text(field.offset, field.width); }

private:
    const uint8_t* m_bytes;
};

// Writes a number field of a record in place, in the lists' byte order.
inline void WriteInt(uint8_t* bytes, const Field& field, int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    for (uint32_t i = 0; i < 4; ++i) {
        bytes[field.offset + i] = static_cast<uint8_t>(bits >> (8 * i));
    }
}

}  // namespace PackedRecordLayout
