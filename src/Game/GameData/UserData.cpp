#include "Game/GameData/UserData.h"

#include <cinttypes>
#include <cstdio>
#include <limits>

#include "Core/GameClock.h"
#include "Game/GameData/DataManager.h"
#include "ZKLegacy/Commons.h"

namespace {

UserData* sUserData = nullptr;
UserData::WallClock sWallClock = nullptr;

constexpr const char* kReportFile = "src/Game/GameData/UserData";
constexpr int32_t kLastTutorialStep = 31;

int32_t Saturated(int64_t value)
{
    constexpr int64_t kHighest = std::numeric_limits<int32_t>::max();
    constexpr int64_t kLowest = std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value > kHighest ? kHighest : value < kLowest ? kLowest : value);
}

// Toward zero, held inside 32 bits (a NaN gives 0).
int32_t TruncatedMilliseconds(double value)
{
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
    delete sUserData;
    sUserData = nullptr;
}

UserData::UserData() : m_fuelRefillStamp(GetWallClock()) {}

bool UserData::SaveIfDue(bool force)
{
    if (!force) {
        return false;
    }
    // The save image and its file come with the profile's save rules.
    ++m_saveRequests;
    return true;
}

void UserData::SetWallClock(WallClock clock)
{
    sWallClock = clock;
}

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
    // Quest events of the coin total and the amount come with the quests.
    SetCoins(int64_t{m_coins} + delta);
}

void UserData::SetCash(int64_t value)
{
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
    m_fuelRefillStamp = GetWallClock();
    m_changed = true;
}

int32_t UserData::GetMaxFuel() const
{
    const DataManager* data = DataManager::GetInstance();
    return Saturated(int64_t{data->GetSysParamInt("Fuel_Base")} +
                     int64_t{data->GetSysParamInt("Fuel_PerCar")} * static_cast<int64_t>(m_ownedVehicles.size()));
}

float UserData::GetRefillProgress() const
{
    const int64_t period = int64_t{DataManager::GetInstance()->GetSysParamInt("Fuel_RefillRate")} * 60;
    if (period <= 0) {
        return 0.0f;  // no refill rate: no unit ever comes back
    }
    return static_cast<float>(GetWallClock() - m_fuelRefillStamp) / static_cast<float>(period);
}

int32_t UserData::GetSecondsToNextFuel() const
{
    const int64_t period = int64_t{DataManager::GetInstance()->GetSysParamInt("Fuel_RefillRate")} * 60;
    return static_cast<int32_t>(static_cast<float>(period) * (1.0f - GetRefillProgress()));
}

int32_t UserData::UpdateFuel()
{
    const float progress = GetRefillProgress();
    const int64_t earned = progress > 0.0f && progress < 4.0e9f ? static_cast<int64_t>(progress) : 0;
    int64_t fuel = earned + m_fuel;
    const int32_t maximum = GetMaxFuel();
    if (fuel > maximum) {
        fuel = maximum;
    }
    if (fuel != m_fuel) {
        SetFuel(static_cast<int32_t>(fuel));
    }
    return m_fuel;
}

void UserData::AddFuel(int32_t delta)
{
    SetFuel(Saturated(int64_t{UpdateFuel()} + delta));
}

void UserData::ClearOwnedVehicles()
{
    m_ownedVehicles.clear();
    m_selectedVehicle.clear();
}

UserData::CarRecord* UserData::GetCurrentCar()
{
    return GetOwnedCar(m_selectedVehicle);
}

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

void UserData::SelectCar(std::string_view id)
{
    if (m_ownedVehicles.find(id) != m_ownedVehicles.end()) {
        m_selectedVehicle = std::string(id);
    }
}

void UserData::UpdateOwnedCar(const CarRecord& record)
{
    m_ownedVehicles.insert_or_assign(record.id, record);
    m_changed = true;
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

void UserData::AddLevel(int32_t delta)
{
    SetLevel(Saturated(int64_t{GetCurrentCarLevel()} + delta));
}

bool UserData::AddXP(int32_t amount)
{
    if (m_tutorialStep >= 1 && m_tutorialStep <= kLastTutorialStep) {
        return false;
    }
    SetXP(Saturated(int64_t{GetCurrentCarXP()} + amount));
    bool raised = false;
    while (GetCurrentCar() != nullptr) {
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
        name += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02" PRId32, number);
    return name + digits;
}

void UserData::AddSticker(const std::string& name)
{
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
    Notification front = m_notifications.front();
    m_notifications.pop_front();
    m_changed = true;
    return front;
}

void UserData::SetRaceTargetTimes(float milliseconds)
{
    const double time = milliseconds;
    m_raceTargetTimes[0] = TruncatedMilliseconds(time);
    m_raceTargetTimes[1] = TruncatedMilliseconds(time * 0.95);
    m_raceTargetTimes[2] = TruncatedMilliseconds(time * 0.89);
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
