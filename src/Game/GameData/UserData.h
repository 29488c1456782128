#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <string_view>

// The player's profile: currencies, fuel and its refill over time, the owned
// vehicles with their XP and level, stickers and pending upgrade
// notifications, race target times and the tutorial step. Every setter marks
// the profile changed; the save rules write it later.
class UserData {
public:
    static constexpr int32_t kUpgradeTypeCount = 4;

    // One owned vehicle.
    struct CarRecord {
        std::string displayName;
        int32_t upgradeLevels[kUpgradeTypeCount] = {1, 1, 1, 1};
        // -1 idle, 0 finished and waiting, above 0 the wall-clock second the
        // running upgrade started.
        double upgradeTimers[kUpgradeTypeCount] = {-1.0, -1.0, -1.0, -1.0};
        uint8_t listedFirst = 0;
        std::string id;
        // Positions 20 to 23 hold the four current performance values.
        int32_t values[48] = {};
        int32_t bonus1 = 0;
        int32_t xp = 0;
        int32_t level = 1;
        float bonus2 = 0.0f;
        int32_t bonus3 = 0;
    };

    struct Notification {
        std::string title;
        std::string message;
        int32_t flag = 0;
        std::string vehicleId;
        int32_t upgradeType = 0;
        int32_t newLevel = 0;
    };

    using CarMap = std::map<std::string, CarRecord, std::less<>>;

    // The wall clock the fuel refill reads: whole seconds since 2000.
    using WallClock = int64_t (*)();

    // The profile, made on first use.
    static UserData* GetInstance();
    static void DestroyInstance();

    UserData();

    // Writes the profile when a save is due or `force` is set. Answers
    // whether a save was made.
    bool SaveIfDue(bool force);

    // How many saves were asked for (forced or due) since the profile was
    // made.
    int32_t GetSaveRequestCount() const { return m_saveRequests; }

    bool IsChanged() const { return m_changed; }
    void SetChanged(bool changed) { m_changed = changed; }

    // Tests put a clock of their own here; null restores the game's.
    static void SetWallClock(WallClock clock);
    static int64_t GetWallClock();

    // Currencies. Sums are taken in 64 bits and held at the 32-bit maximum,
    // so a large amount cannot wrap into a loss.
    int32_t GetCoins() const { return m_coins; }
    int32_t GetCash() const { return m_cash; }
    // A negative value stores 0 without a report.
    void SetCoins(int64_t value);
    void AddCoins(int64_t delta);
    // A negative value is reported and stores 0.
    void SetCash(int64_t value);
    void AddCash(int64_t delta);

    // Fuel: one unit comes back every "Fuel_RefillRate" minutes up to the
    // maximum.
    int32_t GetFuel() const { return m_fuel; }
    int64_t GetFuelRefillStamp() const { return m_fuelRefillStamp; }
    void SetFuelRefillStamp(int64_t seconds) { m_fuelRefillStamp = seconds; }
    // A negative value is reported and stores 0; restarts the refill clock.
    void SetFuel(int32_t value);
    int32_t GetMaxFuel() const;
    float GetRefillProgress() const;
    int32_t GetSecondsToNextFuel() const;
    int32_t UpdateFuel();
    void AddFuel(int32_t delta);

    // Vehicles, by upper-case id.
    const CarMap& GetOwnedVehicles() const { return m_ownedVehicles; }
    void ClearOwnedVehicles();
    CarRecord* GetCurrentCar();
    CarRecord* GetOwnedCar(std::string_view id);
    int32_t GetOwnedCarLevel(std::string_view id) const;
    void SelectCar(std::string_view id);
    void UpdateOwnedCar(const CarRecord& record);

    // XP and level of the selected vehicle (0 and 1 without one).
    int32_t GetCurrentCarXP() const;
    int32_t GetCurrentCarLevel() const;
    void SetXP(int32_t value);
    void SetLevel(int32_t value);
    void AddLevel(int32_t delta);
    // Answers whether the vehicle rose at least one level; ignored inside
    // the tutorial.
    bool AddXP(int32_t amount);

    // Stickers.
    static std::string GetStickerName(std::string_view text, int32_t number);
    bool HasSticker(const std::string& name) const { return m_stickers.count(name) != 0; }
    void AddSticker(const std::string& name);
    void ClearStickers() { m_stickers.clear(); }
    void GiveDefaultStickers();
    const std::set<std::string>& GetStickers() const { return m_stickers; }

    // Notifications, front first.
    int32_t GetNotificationCount() const { return static_cast<int32_t>(m_notifications.size()); }
    Notification PeekNotification() const;
    void PushNotification(const Notification& notification);
    // The front record removed, or an empty record (marking nothing).
    Notification PopNotification();
    void ClearNotifications() { m_notifications.clear(); }

    // Race target times in whole milliseconds: t, 95 % and 89 % of it.
    void SetRaceTargetTimes(float milliseconds);
    int32_t GetRaceTargetTime(int32_t index) const;

    void SetTutorialStep(int32_t step);
    int32_t GetTutorialStep() const { return m_tutorialStep; }

private:
    int32_t m_saveRequests = 0;
    bool m_changed = false;
    int32_t m_coins = 4000;
    int32_t m_cash = 20;
    int32_t m_fuel = 5;
    int64_t m_fuelRefillStamp = 0;
    CarMap m_ownedVehicles;
    std::string m_selectedVehicle;
    std::set<std::string> m_stickers;
    std::deque<Notification> m_notifications;
    int32_t m_raceTargetTimes[3] = {};
    int32_t m_tutorialStep = 1;
};
