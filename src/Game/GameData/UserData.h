#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace sociallib {
class CMemoryStream;
}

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

        // Performance value 1 to 4, kept as float bits at positions 20 to 23.
        float GetPerformance(int32_t number) const;
        void SetPerformance(int32_t number, float value);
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
    // The game clock the save interval is measured on, in seconds.
    using SaveClock = double (*)();

    static constexpr int32_t kFormatVersion = 2;
    static constexpr int32_t kExpansionSlotCount = 64;
    static constexpr int32_t kTypeCounterCount = 11;
    static constexpr int32_t kNotificationSwitchCount = 4;
    static constexpr int32_t kConnectionToggleCount = 3;
    // Where the profile is saved, in the saves location.
    static constexpr const char* kSaveFileName = "udsf.csv";

    // The profile, made on first use.
    static UserData* GetInstance();
    static void DestroyInstance();

    // A new profile with the defaults of a new player (no vehicles yet).
    UserData();
    // Saves pending changes.
    ~UserData();
    UserData(const UserData&) = delete;
    UserData& operator=(const UserData&) = delete;

    // Back to the defaults of a new player: no vehicles, stickers or
    // notifications, expansions cleared, the refill clock at this second.
    void ResetToDefaults();

    // Nothing without changes. With `force` the profile is written at once;
    // otherwise only while periodic saves are on and more than
    // "MinTimeBetweenSaves" seconds passed since the last save. Answers
    // whether a save was written.
    bool SaveIfDue(bool force);
    // Without `force` it only marks the profile changed. With it the profile
    // is written to the save file; a failed write keeps the changes marked
    // and the last save time, so the next due save tries again. Answers
    // whether the file was written.
    bool SaveToDisk(bool force);
    // Writes pending changes, then reads the save file. A missing or empty
    // file gives a new player with the default vehicle and stickers, saved at
    // once; a file of another format version is reset the same way.
    void LoadFromDisk();
    // Empties the save file and loads, which makes and saves a new player.
    void ResetSave();

    // The whole save image. Deserialize answers false (reading nothing past
    // the tutorial step) for another format version; a stream that ends
    // early keeps the fields past its end as they were, is reported, and
    // still answers true.
    void Serialize(sociallib::CMemoryStream& stream) const;
    bool Deserialize(sociallib::CMemoryStream& stream, int32_t* version = nullptr);
    // The profile piece at the head of every map file: the expansion section
    // and the per-type counters.
    void WriteMapProfilePart(sociallib::CMemoryStream& stream) const;
    void ReadMapProfilePart(sociallib::CMemoryStream& stream);

    // The switch the loading screen turns off while it is shown: periodic
    // (not forced) saves happen only while it is on. On at start.
    static void SetPeriodicSaveEnabled(bool enabled);
    static bool IsPeriodicSaveEnabled();
    // Tests put a clock of their own here; null restores the game's.
    static void SetSaveClock(SaveClock clock);
    double GetLastSaveTime() const { return m_lastSaveTime; }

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
    // The named vehicle of the vehicle list with its values computed; an id
    // that is not listed gives a record of that id with level 1 upgrades and
    // no values (and a trace line).
    static CarRecord GetCarRecordFromList(std::string_view id);
    // The performance and bonus values from the vehicle's record and its
    // upgrade records.
    static void ApplyVehicleStats(CarRecord& record);
    // The upgrade record of the vehicle's current level of upgrade `type`.
    static uint8_t* GetCarUpgradeForLevel(const CarRecord& record, int32_t type);
    // Upgrade `type` of an owned vehicle rises one level and its timer stops.
    void FinishUpgrade(std::string_view id, int32_t type);
    // Running upgrades whose time is up wait to be applied (timer 0) and
    // tell the player with a notification.
    void CheckUpgradeTimers();
    void CheckCurrentCarUpgradeTimers();
    // Owns and selects the listed "KORVALE".
    void GiveDefaultCar();
    // Owns and selects the listed "HASK" in place of "KORVALE" and drops the
    // front notification.
    void SwitchToHaskCar();
    // The tutorial's car change, saved at once.
    void GiveTutorialCar();
    // "char_<selected id>_low.bdae", updated whenever the selection changes
    // or a profile is loaded ("korvale_real_low.bdae" before either).
    const std::string& GetCharacterModelFile() const { return m_characterModelFile; }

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
    int32_t GetRaceTargetTime1() const { return GetRaceTargetTime(0); }

    void SetTutorialStep(int32_t step);
    int32_t GetTutorialStep() const { return m_tutorialStep; }

    // Town expansion. Slot indexes run from 0 to 63; the slot calls do not
    // mark the profile changed.
    int32_t GetExpansionLevel() const { return m_expansionLevel; }
    void SetExpansionLevel(int32_t level);
    void AddExpansionLevel(int32_t delta);
    void SetExpansionSlot(int32_t index, int32_t state, double value1, double value2);
    // State and both values; 0, 0, 0 out of range.
    void GetExpansionSlot(int32_t index, int32_t* state, double* value1, double* value2) const;
    // Level 1, every slot 0.
    void ClearExpansions();

    // Settings, each marking the profile changed. Indexes out of range are
    // ignored by the setters and read 0.
    int32_t GetEffectsVolume() const { return m_effectsVolume; }
    int32_t GetMusicVolume() const { return m_musicVolume; }
    void SetEffectsVolume(int32_t percent);
    void SetMusicVolume(int32_t percent);
    int32_t GetNotificationSwitch(int32_t index) const;
    void SetNotificationSwitch(int32_t index, int32_t value);
    int32_t GetConnectionToggle(int32_t index) const;
    void SetConnectionToggle(int32_t index, int32_t value);
    int32_t GetTypeCounter(int32_t type) const;
    void SetTypeCounter(int32_t value, int32_t type);
    void AddTypeCounter(int32_t delta, int32_t type);
    void AddElementCount(int32_t delta, int32_t type) { AddTypeCounter(delta, type); }
    uint8_t GetQTEHintFlag() const { return m_qteHintFlag; }
    void SetQTEHintFlag(uint8_t flag);
    // The player once got a stunt's swipe right: the same saved byte.
    bool HasQTESuccess() const { return m_qteHintFlag != 0; }
    void SetQTESuccess() { SetQTEHintFlag(1); }
    // During a grand prix, the second progress word of its challenge record;
    // otherwise the stored index.
    int32_t GetSelectedTrack() const;
    void SetSelectedTrack(int32_t index);
    // The challenge record of the grand prix being driven (set by the
    // grand-prix states; null at start).
    uint8_t* GetGrandPrixRecord() const { return m_grandPrixRecord; }
    void SetGrandPrixRecord(uint8_t* record) { m_grandPrixRecord = record; }
    uint8_t* GetCurrentGrandPrixRecord() const { return m_grandPrixRecord; }
    // The best race time in milliseconds, 0 before any: during a grand prix
    // the one of its challenge record, otherwise the town track's (the
    // selected-track word holds it). The setter saves the profile at once.
    int32_t GetBestRaceTime() const { return GetSelectedTrack(); }
    void SetBestRaceTime(int32_t milliseconds);
    // The player turned the race's speed guide off. Kept for the session
    // only: the save file has no place for it.
    bool IsSpeedGuideHidden() const { return m_speedGuideHidden; }
    void SetSpeedGuideHidden(bool hidden) { m_speedGuideHidden = hidden; }
    // The two further words the save file keeps.
    int32_t GetProfileWord(int32_t index) const
    {
        return index == 0 ? m_profileWord1 : index == 1 ? m_profileWord2 : 0;
    }

private:
    struct ExpansionSlot {
        int32_t state = 0;
        double value1 = 0.0;
        double value2 = 0.0;
    };

    void UpdateCharacterModelFile();
    void CheckCarUpgradeTimers(CarRecord& car);
    // The "Great Job!" notification of the finished upgrade `type` of
    // `car`; acknowledging it raises the level.
    static Notification MakeUpgradeNotification(const CarRecord& car, int32_t type);
    void ReadExpansion(sociallib::CMemoryStream& stream, bool* cut);
    void WriteExpansion(sociallib::CMemoryStream& stream) const;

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
    int32_t m_profileWord1 = 0;
    int32_t m_profileWord2 = 1;
    int32_t m_effectsVolume = 70;
    int32_t m_musicVolume = 70;
    int32_t m_notificationSwitches[kNotificationSwitchCount] = {1, 1, 1, 1};
    int32_t m_connectionToggles[kConnectionToggleCount] = {1, 1, 1};
    int32_t m_typeCounters[kTypeCounterCount] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    int32_t m_expansionLevel = 1;
    ExpansionSlot m_expansionSlots[kExpansionSlotCount];
    int32_t m_selectedTrack = 0;
    uint8_t m_qteHintFlag = 0;
    uint8_t* m_grandPrixRecord = nullptr;
    std::string m_characterModelFile = "korvale_real_low.bdae";
    double m_lastSaveTime = 0.0;
    bool m_speedGuideHidden = false;
};
