/*
 * Holds the player's profile in one object made on first use and keeps its numbers within their
 * rules when they change. Fuel and vehicle upgrades do not tick by themselves: they store a
 * wall-clock second, and UpdateFuel and the timer checks work out what has happened since when
 * they are called. An upgrade passes through three steps: its timer runs, a check sets the timer
 * to 0 and queues a notification, and FinishUpgrade then raises the level. Vehicle values are
 * built from the DataManager's packed records into a CarRecord, which UpdateOwnedCar stores by id.
 * Changes meant for the save file raise m_changed, without which SaveIfDue writes nothing.
 */
#include "Game/GameData/UserData.h"
#include "Game/Flash/MenuStringManager.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Core/GameClock.h"
#include "Core/PackedRecordLayout.h"
#include "Game/GameData/DataManager.h"
#include "Game/Quests/QuestManager.h"
#include "ZKLegacy/Commons.h"

namespace {

UserData* sUserData = nullptr;
// Null means the game's own clock. It is shared by the whole program, not kept per profile.
UserData::WallClock sWallClock = nullptr;

constexpr const char* kReportFile = "src/Game/GameData/UserData";
// Steps 1 to 31 count as the tutorial, in which AddXP gives nothing.
constexpr int32_t kLastTutorialStep = 31;

// The vehicle-list and upgrade-record fields the vehicle values come from.
constexpr uint32_t kVehiclePerformanceOffset = 80;
// Byte offsets in an upgrade record. The digits after "Increment" say which performance values,
// counted from 1, the field is added to: the one at 76 goes to both value 2 and value 4.
constexpr uint32_t kUpgradeIncrement3Offset = 64;
constexpr uint32_t kUpgradeIncrement1Offset = 72;
constexpr uint32_t kUpgradeIncrement24Offset = 76;
constexpr uint32_t kUpgradeDurationOffset = 96;
// Performance value 1 sits at this index of CarRecord::values, so value n is at 20 + n - 1.
constexpr int32_t kFirstPerformanceSlot = 20;
constexpr uint32_t kChallengeProgress2Offset = 148;

// Indexed by upgrade type, as is the list of stat words below, so the two must keep the same
// order: type 0 is "ENGINE_" in record keys and "speed" in messages.
constexpr const char* kUpgradeTypeWords[UserData::kUpgradeTypeCount] = {"ENGINE_", "GEARSHIFT_", "WHEELS_", "NITRO_"};
constexpr const char* kUpgradeStatWords[UserData::kUpgradeTypeCount] = {"speed", "acceleration", "handling", "boost"};

// The upgrade record of `type` at the given level digits ("00" to "09" for
// levels 1 to 10).
const uint8_t* VehicleUpgradeRecord(const std::string& id, int32_t type, const std::string& digits)
{
    // The parts join to a key such as "HASK_ENGINE_03", which is the engine record for level 4.
    return DataManager::GetInstance()->GetCarUpgradeByKey(id + "_" + kUpgradeTypeWords[type] + digits);
}

// The name players see for a vehicle: its menu-string key until the menu
// strings can answer it.
std::string VehicleDisplayName(std::string_view id)
{
    return "ELEMENTS." + std::string(id) + ".text";
}

// Narrows a 64-bit sum to 32 bits by holding it at the nearest limit, so 2147483647 + 1 stays
// 2147483647 instead of wrapping to a negative amount.
int32_t Saturated(int64_t value)
{
    constexpr int64_t kHighest = std::numeric_limits<int32_t>::max();
    constexpr int64_t kLowest = std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value > kHighest ? kHighest : value < kLowest ? kLowest : value);
}

// Toward zero, held inside 32 bits (a NaN gives 0).
int32_t TruncatedToInt32(double value)
{
    // Written as a negated comparison so that a NaN, which fails every ordering test, also lands
    // in this branch and is sorted out there. Casting a NaN or an out-of-range double to an
    // integer is undefined in C++, so both limits are tested before the cast.
    if (!(value > std::numeric_limits<int32_t>::min())) {
        return value != value ? 0 : std::numeric_limits<int32_t>::min();
    }
    return value < std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(value)
                                                       : std::numeric_limits<int32_t>::max();
}

}  // namespace

UserData* UserData::GetInstance()
{
    if (sUserData == nullptr) {
        sUserData = new UserData();
    }
    return sUserData;
}

void UserData::DestroyInstance()
{
    // The destructor saves pending changes, and the pointer is cleared only afterwards, so a
    // GetInstance call made during that save still finds this profile. The next call after this
    // one makes a new profile.
    delete sUserData;
    sUserData = nullptr;
}

float UserData::CarRecord::GetPerformance(int32_t number) const
{
    float value;
    // The value's bits are copied, not converted, because the array holds integers: 1.0f is stored
    // as its bit pattern, not as the integer 1. `number` must be 1 to 4, as it is not checked
    // here.
    std::memcpy(&value, &values[kFirstPerformanceSlot + number - 1], sizeof value);
    return value;
}

void UserData::CarRecord::SetPerformance(int32_t number, float value)
{
    std::memcpy(&values[kFirstPerformanceSlot + number - 1], &value, sizeof value);
}

// The other members start from the values in the class. The stamp has to be the current second,
// since a stamp of 0 would count all the time since the clock's origin as refill time.
UserData::UserData() : m_fuelRefillStamp(GetWallClock()) {}

UserData::~UserData()
{
    SaveIfDue(true);
}

void UserData::ResetToDefaults()
{
    // Nothing called further down raises the mark again, so a reset by itself leaves nothing for
    // SaveIfDue to write.
    m_changed = false;
    m_coins = 4000;
    m_cash = 20;
    m_fuel = 5;
    m_fuelRefillStamp = GetWallClock();
    ClearOwnedVehicles();
    m_stickers.clear();
    m_notifications.clear();
    for (int32_t& time : m_raceTargetTimes) {
        time = 0;
    }
    m_tutorialStep = 1;
    m_profileWord1 = 0;
    m_profileWord2 = 1;
    m_effectsVolume = 70;
    m_musicVolume = 70;
    for (int32_t& value : m_notificationSwitches) {
        value = 1;
    }
    for (int32_t& value : m_connectionToggles) {
        value = 1;
    }
    for (int32_t& value : m_typeCounters) {
        value = 1;
    }
    ClearExpansions();
    m_selectedTrack = 0;
    m_qteHintFlag = 0;
}

void UserData::SetWallClock(WallClock clock)
{
    sWallClock = clock;
}

// The refill stamp and the upgrade start times are compared with this clock, so they must be
// seconds on the same scale.
int64_t UserData::GetWallClock()
{
    return sWallClock ? sWallClock() : static_cast<int64_t>(GameClock::GetWallTime());
}

void UserData::SetCoins(int64_t value)
{
    m_coins = value < 0 ? 0 : Saturated(value);
    m_changed = true;
}

void UserData::AddCoins(int64_t delta)
{
    // The balance is set first so that the total reported next is the new one: 4000 coins plus 500
    // report a total of 4500 and then 500 earned.
    SetCoins(int64_t{m_coins} + delta);
    QuestManager* quests = QuestManager::GetInstance();
    quests->ReportProgress({QuestManager::kCoinTotal, m_coins, std::string(), -1});
    quests->ReportProgress({QuestManager::kCoinsEarned, Saturated(delta), std::string(), -1});
}

void UserData::SetCash(int64_t value)
{
    // Unlike coins, a negative amount is reported here before it becomes 0, so callers are
    // expected to check that the player can pay first.
    if (value < 0) {
        ZKLegacy::Api::AssertFail(kReportFile, 775, "UserData::SetCash", "val >= 0 && \"Setting cash to negative.\"");
        value = 0;
    }
    m_cash = Saturated(value);
    m_changed = true;
}

void UserData::AddCash(int64_t delta)
{
    SetCash(int64_t{m_cash} + delta);
}

void UserData::SetFuel(int32_t value)
{
    if (value < 0) {
        ZKLegacy::Api::AssertFail(kReportFile, 822, "UserData::SetFuel", "val >= 0 && \"Setting Fuel to negative.\"");
        value = 0;
    }
    m_fuel = value;
    // Any fuel change starts a new refill period, so the part of a period already gone is not
    // carried over.
    m_fuelRefillStamp = GetWallClock();
    m_changed = true;
}

int32_t UserData::GetMaxFuel() const
{
    const DataManager* data = DataManager::GetInstance();
    // Each owned vehicle enlarges the tank: with a base of 5 and 1 per car, three vehicles give 8.
    // The sum is taken in 64 bits before it is narrowed.
    return Saturated(int64_t{data->GetSysParamInt("Fuel_Base")} +
                     int64_t{data->GetSysParamInt("Fuel_PerCar")} * static_cast<int64_t>(m_ownedVehicles.size()));
}

// Counts in refill periods, not as a fraction capped at 1: with a rate of 10 minutes the period is
// 600 seconds, and 900 seconds since the stamp give 1.5. It turns negative if the clock is set
// back behind the stamp.
float UserData::GetRefillProgress() const
{
    const int64_t period = int64_t{DataManager::GetInstance()->GetSysParamInt("Fuel_RefillRate")} * 60;
    if (period <= 0) {
        return 0.0f;  // no refill rate: no unit ever comes back
    }
    return static_cast<float>(GetWallClock() - m_fuelRefillStamp) / static_cast<float>(period);
}

// The result drops below 0 once a unit is due and stays there until SetFuel renews the stamp, as
// happens with a full tank.
int32_t UserData::GetSecondsToNextFuel() const
{
    const int64_t period = int64_t{DataManager::GetInstance()->GetSysParamInt("Fuel_RefillRate")} * 60;
    if (period <= 0) {
        return 0;
    }
    // The period less the part of it gone, in whole seconds: through the
    // float progress a clock of 6:40 came out a second short.
    return Saturated(period - (GetWallClock() - m_fuelRefillStamp));
}

// Turns the time since the stamp into whole units, adds them up to the maximum and returns the
// fuel now held. With 2 units, a progress of 1.5 and a maximum of 8, it stores 3.
int32_t UserData::UpdateFuel()
{
    const float progress = GetRefillProgress();
    // A clock set back gives a negative progress and earns nothing. The upper bound keeps absurd
    // values away from the cast, and they earn nothing either.
    const int64_t earned = progress > 0.0f && progress < 4.0e9f ? static_cast<int64_t>(progress) : 0;
    int64_t fuel = earned + m_fuel;
    const int32_t maximum = GetMaxFuel();
    if (fuel > maximum) {
        fuel = maximum;
    }
    // With a full tank nothing is stored and the stamp stays old, which does no harm because the
    // sum is capped again next time. It also avoids marking the profile changed on every call.
    if (fuel != m_fuel) {
        SetFuel(static_cast<int32_t>(fuel));
    }
    return m_fuel;
}

void UserData::AddFuel(int32_t delta)
{
    // Earned units are credited before the change, because SetFuel moves the stamp and would
    // otherwise drop them. Spending one unit from a full tank therefore starts a whole new period.
    // The maximum is not applied to the sum, so added fuel can exceed it until the next
    // UpdateFuel.
    SetFuel(Saturated(int64_t{UpdateFuel()} + delta));
}

void UserData::ClearOwnedVehicles()
{
    m_ownedVehicles.clear();
    // The selection goes with the vehicles, since it would otherwise name one that is no longer
    // owned.
    m_selectedVehicle.clear();
}

void UserData::UpdateCharacterModelFile()
{
    m_characterModelFile = "char_" + m_selectedVehicle + "_low.bdae";
}

UserData::CarRecord* UserData::GetCurrentCar()
{
    return GetOwnedCar(m_selectedVehicle);
}

// The pointer leads into the map itself, so edits through it change the profile without marking
// it. It stays valid while other vehicles are added, but not once this one is erased or the map is
// cleared.
UserData::CarRecord* UserData::GetOwnedCar(std::string_view id)
{
    const auto found = m_ownedVehicles.find(id);
    return found == m_ownedVehicles.end() ? nullptr : &found->second;
}

int32_t UserData::GetOwnedCarLevel(std::string_view id) const
{
    const auto found = m_ownedVehicles.find(id);
    return found == m_ownedVehicles.end() ? 1 : found->second.level;
}

// An id that is not owned is ignored and the old selection stays, so a new vehicle must go through
// UpdateOwnedCar first.
void UserData::SelectCar(std::string_view id)
{
    if (m_ownedVehicles.find(id) != m_ownedVehicles.end()) {
        m_selectedVehicle = std::string(id);
        UpdateCharacterModelFile();
    }
}

void UserData::UpdateOwnedCar(const CarRecord& record)
{
    // An existing record of the same id is replaced whole, including its XP, level and upgrade
    // timers.
    m_ownedVehicles.insert_or_assign(record.id, record);
    m_changed = true;
}

UserData::CarRecord UserData::GetCarRecordFromList(std::string_view id)
{
    CarRecord record;
    record.id = std::string(id);
    record.displayName = VehicleDisplayName(id);
    if (DataManager::GetInstance()->GetCarTemplate(id) == nullptr) {
        // The length is passed along because a string_view need not end in a zero byte.
        ZKLegacy::Api::debug_out("vehicle %.*s is not in the vehicle list: it has no values",
                                 static_cast<int>(id.size()), id.data());
        return record;
    }
    ApplyVehicleStats(record);
    return record;
}

// Performance is rebuilt from the listed values each time and the increments of the four current
// upgrade levels are added, so a second call does not add them twice. A vehicle that is not listed
// leaves the record as it was.
void UserData::ApplyVehicleStats(CarRecord& record)
{
    const uint8_t* vehicle = DataManager::GetInstance()->GetCarTemplate(record.id);
    if (vehicle == nullptr) {
        return;
    }
    const PackedRecordLayout::Record listed(vehicle);
    float performance[4];
    for (int32_t i = 0; i < 4; ++i) {
        performance[i] = listed.Float(kVehiclePerformanceOffset + 4 * static_cast<uint32_t>(i));
    }
    for (int32_t type = 0; type < kUpgradeTypeCount; ++type) {
        // Levels count from 1 but the keys count from 00, so level 4 looks up "03" and level 10
        // "09". A type without a record adds nothing.
        const uint8_t* upgrade =
            VehicleUpgradeRecord(record.id, type, "0" + std::to_string(int64_t{record.upgradeLevels[type]} - 1));
        if (upgrade != nullptr) {
            const PackedRecordLayout::Record fields(upgrade);
            performance[1] += fields.Float(kUpgradeIncrement24Offset);
            performance[3] += fields.Float(kUpgradeIncrement24Offset);
            performance[2] += fields.Float(kUpgradeIncrement3Offset);
            performance[0] += fields.Float(kUpgradeIncrement1Offset);
        }
    }
    for (int32_t i = 0; i < 4; ++i) {
        record.SetPerformance(i + 1, performance[i]);
    }
    for (int32_t type = 0; type < kUpgradeTypeCount; ++type) {
        // The bonuses use the record of level 10, whatever level the vehicle has reached.
        const uint8_t* upgrade = VehicleUpgradeRecord(record.id, type, "09");
        if (upgrade != nullptr) {
            const PackedRecordLayout::Record fields(upgrade);
            record.bonus1 = TruncatedToInt32(static_cast<double>(record.bonus1) *
                                             static_cast<double>(fields.Float(kUpgradeIncrement24Offset)));
            record.bonus3 = TruncatedToInt32(static_cast<double>(record.bonus3) *
                                             static_cast<double>(fields.Float(kUpgradeIncrement3Offset)));
            record.bonus2 *= fields.Float(kUpgradeIncrement1Offset);
        }
    }
}

uint8_t* UserData::GetCarUpgradeForLevel(const CarRecord& record, int32_t type)
{
    // The type is checked before it indexes the record's levels.
    if (type < 0 || type >= kUpgradeTypeCount) {
        return nullptr;
    }
    return DataManager::GetInstance()->GetCarUpgrade(record.id, type, record.upgradeLevels[type]);
}

// The last step of an upgrade: the level rises by one and the timer goes back to idle. It does not
// check that the timer had run out, and it leaves the stored performance values untouched.
void UserData::FinishUpgrade(std::string_view id, int32_t type)
{
    CarRecord* car = GetOwnedCar(id);
    if (car == nullptr || type < 0 || type >= kUpgradeTypeCount) {
        return;
    }
    car->upgradeLevels[type] = Saturated(int64_t{car->upgradeLevels[type]} + 1);
    car->upgradeTimers[type] = -1.0;
    m_changed = true;
    QuestManager::GetInstance()->ReportProgress({QuestManager::kVehicleUpgrade, 1, std::string(), -1});
}

void UserData::CheckCarUpgradeTimers(CarRecord& car)
{
    const int64_t now = GetWallClock();
    for (int32_t type = 0; type < kUpgradeTypeCount; ++type) {
        // Passes over idle (-1) and already reported (0) upgrades.
        if (!(car.upgradeTimers[type] > 0.0)) {
            continue;
        }
        const uint8_t* upgrade = GetCarUpgradeForLevel(car, type);
        // The field is in minutes. An upgrade started at second 1000 with a value of 5 lasts 300
        // seconds and is done from second 1300 on. Without a record the duration is 0, so the
        // upgrade does not stay running for good.
        const double duration =
            upgrade ? static_cast<double>(PackedRecordLayout::Record(upgrade).Int(kUpgradeDurationOffset)) * 60.0 : 0.0;
        if (static_cast<double>(now) - car.upgradeTimers[type] < duration) {
            continue;
        }
        // Setting 0 keeps the next check from announcing the same upgrade again. PushNotification
        // marks the profile changed, which covers this write too.
        car.upgradeTimers[type] = 0.0;
        PushNotification(MakeUpgradeNotification(car, type));
    }
}

UserData::Notification UserData::MakeUpgradeNotification(const CarRecord& car, int32_t type)
{
    // The level has not risen yet when the message is made, so the one it announces is the current
    // level plus one.
    const int32_t newLevel = Saturated(int64_t{car.upgradeLevels[type]} + 1);
    char message[512];
    // displayName holds a menu-string key, which is turned into text only here.
    const std::string name = MenuStringManager::GetGameText(car.displayName);
    // A message longer than the buffer is cut at 511 characters and still ends properly. `type`
    // indexes the words directly and must be 0 to 3.
    std::snprintf(message, sizeof message, "%s upgraded %s to level %d", name.c_str(), kUpgradeStatWords[type],
                  newLevel);
    Notification notification;
    notification.title = "Great Job!";
    notification.message = message;
    notification.flag = 1;
    notification.vehicleId = car.id;
    notification.upgradeType = type;
    notification.newLevel = newLevel;
    return notification;
}

void UserData::CheckUpgradeTimers()
{
    for (auto& [id, car] : m_ownedVehicles) {
        CheckCarUpgradeTimers(car);
    }
}

void UserData::CheckCurrentCarUpgradeTimers()
{
    if (CarRecord* car = GetCurrentCar()) {
        CheckCarUpgradeTimers(*car);
    }
}

void UserData::GiveDefaultCar()
{
    // The vehicle must be owned before SelectCar accepts it.
    UpdateOwnedCar(GetCarRecordFromList("KORVALE"));
    SelectCar("KORVALE");
}

void UserData::SwitchToHaskCar()
{
    UpdateOwnedCar(GetCarRecordFromList("HASK"));
    SelectCar("HASK");
    // Erased only after the new vehicle is selected, so the selection never names a missing one.
    // Pointers to the erased record are invalid from here on.
    m_ownedVehicles.erase("KORVALE");
    PopNotification();
    m_changed = true;
}

void UserData::GiveTutorialCar()
{
    SwitchToHaskCar();
    SaveIfDue(true);
}

int32_t UserData::GetCurrentCarXP() const
{
    const auto found = m_ownedVehicles.find(m_selectedVehicle);
    return found == m_ownedVehicles.end() ? 0 : found->second.xp;
}

int32_t UserData::GetCurrentCarLevel() const
{
    const auto found = m_ownedVehicles.find(m_selectedVehicle);
    return found == m_ownedVehicles.end() ? 1 : found->second.level;
}

void UserData::SetXP(int32_t value)
{
    if (value < 0) {
        ZKLegacy::Api::AssertFail(kReportFile, 796, "UserData::SetXP", "val >= 0 && \"Setting XP to negative.\"");
        value = 0;
    }
    if (CarRecord* car = GetCurrentCar()) {
        car->xp = value;
    }
    m_changed = true;
}

void UserData::SetLevel(int32_t value)
{
    if (value < 1) {
        ZKLegacy::Api::AssertFail(kReportFile, 908, "UserData::SetLevel",
                                  "val > 0 && \"Setting Level to non-positive\"");
        value = 1;
    }
    if (CarRecord* car = GetCurrentCar()) {
        car->level = value;
    }
    m_changed = true;
}

// Without a selected vehicle the level reads as 1 and SetLevel has nothing to store it in.
void UserData::AddLevel(int32_t delta)
{
    SetLevel(Saturated(int64_t{GetCurrentCarLevel()} + delta));
}

// XP counts from the start of the current level, so each rise takes off what that level needed and
// keeps the rest. If level 1 needs 100 and level 2 needs 150, 90 XP plus 200 make 290, then level
// 2 with 190, then level 3 with 40.
bool UserData::AddXP(int32_t amount)
{
    if (m_tutorialStep >= 1 && m_tutorialStep <= kLastTutorialStep) {
        return false;
    }
    SetXP(Saturated(int64_t{GetCurrentCarXP()} + amount));
    bool raised = false;
    while (GetCurrentCar() != nullptr) {
        // Read before the level rises, because the amount taken off below must be that of the
        // level just completed.
        const int32_t need = DataManager::GetInstance()->GetXPForLevel(GetCurrentCarLevel());
        if (GetCurrentCarXP() < need || need <= 0) {
            break;  // a level that needs nothing would never end the loop
        }
        AddLevel(1);
        SetXP(GetCurrentCarXP() - need);
        raised = true;
    }
    return raised;
}

std::string UserData::GetStickerName(std::string_view text, int32_t number)
{
    std::string name = "stck_car_";
    for (const char c : text) {
        // Lowers only the letters A to Z, whatever the locale: "HASK" and 4 give
        // "stck_car_hask04".
        name += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02" PRId32, number);
    return name + digits;
}

void UserData::AddSticker(const std::string& name)
{
    // A sticker already owned changes nothing, so it causes no save.
    if (m_stickers.insert(name).second) {
        m_changed = true;
    }
}

void UserData::GiveDefaultStickers()
{
    for (int32_t number : {1, 2, 4, 5, 8, 9, 10, 11, 12}) {
        AddSticker(GetStickerName("HASK", number));
    }
}

UserData::Notification UserData::PeekNotification() const
{
    return m_notifications.empty() ? Notification() : m_notifications.front();
}

void UserData::PushNotification(const Notification& notification)
{
    m_notifications.push_back(notification);
    m_changed = true;
}

UserData::Notification UserData::PopNotification()
{
    if (m_notifications.empty()) {
        return Notification();
    }
    // Copied before the removal, since a reference to the front would not outlive pop_front.
    Notification front = m_notifications.front();
    m_notifications.pop_front();
    m_changed = true;
    return front;
}

// The three targets grow stricter with the index, and fractions are dropped: 1001 ms gives 1001,
// 950 and 890.
void UserData::SetRaceTargetTimes(float milliseconds)
{
    const double time = milliseconds;
    m_raceTargetTimes[0] = TruncatedToInt32(time);
    m_raceTargetTimes[1] = TruncatedToInt32(time * 0.95);
    m_raceTargetTimes[2] = TruncatedToInt32(time * 0.89);
}

int32_t UserData::GetRaceTargetTime(int32_t index) const
{
    return index >= 0 && index < 3 ? m_raceTargetTimes[index] : 0;
}

void UserData::SetTutorialStep(int32_t step)
{
    if (step != m_tutorialStep) {
        m_tutorialStep = step;
        m_changed = true;
    }
}

void UserData::SetExpansionLevel(int32_t level)
{
    m_expansionLevel = level;
    m_changed = true;
}

void UserData::AddExpansionLevel(int32_t delta)
{
    SetExpansionLevel(Saturated(int64_t{m_expansionLevel} + delta));
}

void UserData::SetExpansionSlot(int32_t index, int32_t state, double value1, double value2)
{
    if (index >= 0 && index < kExpansionSlotCount) {
        m_expansionSlots[index] = {state, value1, value2};
    }
}

void UserData::GetExpansionSlot(int32_t index, int32_t* state, double* value1, double* value2) const
{
    // An index out of range reads an empty slot, so all three outputs are written in every case
    // and none of the pointers may be null.
    const ExpansionSlot slot = index >= 0 && index < kExpansionSlotCount ? m_expansionSlots[index] : ExpansionSlot();
    *state = slot.state;
    *value1 = slot.value1;
    *value2 = slot.value2;
}

// Leaves the changed mark alone, which ResetToDefaults relies on as it has already cleared it.
void UserData::ClearExpansions()
{
    m_expansionLevel = 1;
    for (ExpansionSlot& slot : m_expansionSlots) {
        slot = ExpansionSlot();
    }
}

void UserData::SetEffectsVolume(int32_t percent)
{
    m_effectsVolume = percent;
    m_changed = true;
}

void UserData::SetMusicVolume(int32_t percent)
{
    m_musicVolume = percent;
    m_changed = true;
}

int32_t UserData::GetNotificationSwitch(int32_t index) const
{
    return index >= 0 && index < kNotificationSwitchCount ? m_notificationSwitches[index] : 0;
}

void UserData::SetNotificationSwitch(int32_t index, int32_t value)
{
    if (index >= 0 && index < kNotificationSwitchCount) {
        m_notificationSwitches[index] = value;
        m_changed = true;
    }
}

int32_t UserData::GetConnectionToggle(int32_t index) const
{
    return index >= 0 && index < kConnectionToggleCount ? m_connectionToggles[index] : 0;
}

void UserData::SetConnectionToggle(int32_t index, int32_t value)
{
    if (index >= 0 && index < kConnectionToggleCount) {
        m_connectionToggles[index] = value;
        m_changed = true;
    }
}

int32_t UserData::GetTypeCounter(int32_t type) const
{
    return type >= 0 && type < kTypeCounterCount ? m_typeCounters[type] : 0;
}

// The value comes before the type. Both are int32_t, so the compiler accepts swapped arguments
// silently.
void UserData::SetTypeCounter(int32_t value, int32_t type)
{
    if (type >= 0 && type < kTypeCounterCount) {
        m_typeCounters[type] = value;
        m_changed = true;
    }
}

void UserData::AddTypeCounter(int32_t delta, int32_t type)
{
    // For a type out of range the read gives 0 and the setter drops the result.
    SetTypeCounter(Saturated(int64_t{GetTypeCounter(type)} + delta), type);
}

void UserData::SetQTEHintFlag(uint8_t flag)
{
    m_qteHintFlag = flag;
    m_changed = true;
}

int32_t UserData::GetSelectedTrack() const
{
    // Both conditions are needed: without a record set, even a grand prix falls back to the stored
    // index.
    if (DataManager::GetInstance()->IsGrandPrix() && m_grandPrixRecord != nullptr) {
        return PackedRecordLayout::Record(m_grandPrixRecord).Int(kChallengeProgress2Offset);
    }
    return m_selectedTrack;
}

// Writes only the stored index, so during a grand prix with a record GetSelectedTrack keeps
// answering from that record.
void UserData::SetSelectedTrack(int32_t index)
{
    m_selectedTrack = index;
    m_changed = true;
}

void UserData::SetBestRaceTime(int32_t milliseconds)
{
    if (DataManager::GetInstance()->IsGrandPrix() && m_grandPrixRecord != nullptr) {
        DataManager::SetChallengeBestTime(m_grandPrixRecord, milliseconds);
    } else {
        // Stored without comparing it with the earlier time, so the caller decides whether it is a
        // best one. This word is also the one SetSelectedTrack writes.
        m_selectedTrack = milliseconds;
    }
    // Must come before the save, which does nothing for an unchanged profile.
    m_changed = true;
    SaveIfDue(true);
}
