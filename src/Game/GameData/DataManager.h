#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sociallib/CMemoryStream.h"

class UserData;
namespace tessel::io {
class IFileSystem;
}

// The game's packed data lists: each ".data" file of the design tables is
// loaded into one block and indexed by record name, and the game reads the
// records in place through PackedRecordLayout::Record. Lookups answer
// pointers into the blocks (null when a name is missing); blocks stay
// allocated for the rest of the process, so a record pointer never dangles,
// not even after its list is loaded again.
class DataManager {
public:
    // The lists in their loading order.
    enum ListIndex : int32_t {
        kElementTemplates,
        kElementUpgrades,
        kMarketPrices,
        kLevels,
        kExpansions,
        kBuildingSlots,
        kVehicles,
        kVehicleUpgrades,
        kCards,
        kCollections,
        kCostumes,
        kChallenges,
        kRaces,
        kAchievements,
        kSystemParameters,
        kQuests,
        kTasks,
        kListCount
    };

    // Where the quests are saved, in the saves location.
    static constexpr const char* kQuestSaveFileName = "qsf.csv";
    // The map layout the track editor saves.
    static constexpr const char* kMapLayoutFileName = "mlsf.csv";

    // The manager, made on first use; making it validates the player's save
    // (ValidateSave).
    static DataManager* GetInstance();
    static void DestroyInstance();

    // The player profile.
    static UserData* GetUserData();

    // Discards a save made inside the tutorial while the tutorial is not
    // skipped (and a missing or empty one): the profile and quest saves are
    // emptied where they exist and the map files deleted.
    void ValidateSave();
    // The developer reset: a new player with empty challenge progress,
    // quests and maps.
    void ResetGame();

    // Map files: the profile piece, the town objects and (for `SaveMap`) the
    // pick-ups, written to the saves location. Answer whether the file was
    // written.
    bool SaveMap(const char* fileName, bool pickUpFlag);
    bool SaveMapLayout();
    void DeleteMapFile(const char* fileName);
    // Reads a map file whole and its profile piece and object header; the
    // objects follow one a frame through LoadNextTrackChunk. False (nothing
    // loading) for a missing or empty file.
    bool LoadMapFile(const char* fileName, int32_t location);
    bool LoadDefaultMapFile();
    void SetDefaultMapFile(const std::string& fileName) { m_defaultMapFile = fileName; }
    // Makes the next object of the loading map; true once there is none
    // (at once when nothing is loading).
    bool LoadNextTrackChunk();
    // The pick-ups read the rest of the map file, which is then let go, and
    // the town builder completes the map.
    void FinishTrackLoading();

    // Where the lists are opened (archives included); not owned. Without one
    // no list loads.
    void SetFileSystem(tessel::io::IFileSystem* fileSystem) { m_fileSystem = fileSystem; }

    // Loads list `index` and answers false; from kListCount on it loads
    // nothing and answers true, so the loading steps call it with 0, 1, 2...
    // until it does. A missing file keeps the list as it was; a file whose
    // header does not fit its content is refused with a trace line and keeps
    // it too.
    bool LoadDataLists(int32_t index);
    // Loads list `index` from a file's content already in memory; false (with
    // a trace line) when its header does not fit the content, which keeps the
    // list as it was. An empty content loads nothing.
    bool LoadList(int32_t index, const uint8_t* data, int64_t size);
    // The file name of a list, null for an index out of range.
    static const char* GetListFileName(int32_t index);
    // The number of records of a list by name (a later record of an equal
    // name replaces the earlier one).
    int32_t GetRecordCount(int32_t index) const;

    // Element templates.
    uint8_t* GetElementTemplate(std::string_view name) const;
    int32_t GetElementTemplateCount() const { return GetRecordCount(kElementTemplates); }
    // The i-th template in name order, null out of range.
    uint8_t* GetElementTemplateByIndex(int32_t i) const;
    // The template's type word; -1 for a name that is not in the list.
    int32_t GetElementType(std::string_view name) const;
    // The template's coin bonus as a float; 0 for a missing name.
    float GetElementTemplateValue(std::string_view name) const;

    // Type tests; a name that is not in the list passes none of those that
    // read its type.
    bool IsTrackPiece(std::string_view name) const;
    bool IsDirtTrackPiece(std::string_view name) const;
    bool IsRoadPiece(std::string_view name) const;
    bool IsBuilding(std::string_view name) const;
    bool IsDecoration(std::string_view name) const;
    bool IsProp(std::string_view name) const;
    bool IsTrackElement(std::string_view name) const;
    static bool IsSlot(std::string_view name);
    bool IsTownElement(std::string_view name) const;
    bool IsPlaceableTownElement(std::string_view name) const;
    static bool IsTownRoad(std::string_view name);
    static bool IsRoadSplit(std::string_view name);
    static bool IsRoadSplit4Way(std::string_view name);

    // The empty-slot template an element of this type stands on; null for
    // types without one.
    const char* GetSlotTemplateForType(std::string_view name) const;
    // The dirt form of a track piece (itself when it is one), null without.
    const char* GetDirtVariant(std::string_view name) const;
    // The plain form of a dirt track piece (itself for a plain one), null
    // for anything else.
    const char* GetNonDirtVariant(std::string_view name) const;

    // Element upgrades: `level` is written with at least two digits.
    uint8_t* GetElementUpgrade(std::string_view name, int32_t level) const;
    int32_t GetUpgradeField76(std::string_view name, int32_t level) const;
    float GetProductionAmount(std::string_view name, int32_t level) const;
    // Seconds, scaled by the developer time factor.
    int64_t GetProductionPeriod(std::string_view name, int32_t level) const;
    int64_t GetBuildTime(std::string_view name, int32_t level) const;

    // The XP from `level` to the next; 600000 when that level is not listed.
    int32_t GetXPForLevel(int32_t level) const;
    // 0 for a parameter that is not listed.
    int32_t GetSysParamInt(std::string_view name) const;

    uint8_t* GetCarTemplate(std::string_view vehicleId) const;
    int32_t GetCarCount() const { return GetRecordCount(kVehicles); }
    // Types 0 to 3: ENGINE, GEARSHIFT, WHEELS, NITRO; any other index gives
    // an empty type word in the key.
    uint8_t* GetCarUpgrade(std::string_view vehicleId, int32_t type, int32_t level) const;
    uint8_t* GetCarUpgradeByKey(std::string_view key) const;
    static std::string MakeCarUpgradeKey(std::string_view vehicleId, int32_t type, int32_t level);

    uint8_t* GetExpansion(std::string_view name) const;
    uint8_t* GetChallenge(std::string_view name) const;
    int32_t GetChallengeCount() const { return GetRecordCount(kChallenges); }
    // Both progress words of every challenge back to 0.
    void ResetChallengeProgress();
    // Both progress words of every challenge in name order.
    void WriteChallengeProgress(sociallib::CMemoryStream& stream) const;
    // Reads `n` stored pairs: the first challenges in name order take theirs,
    // the others get 0 and 0, and pairs past the challenges are read and
    // dropped. A stream that ends early leaves the words it could not give 0.
    void ReadChallengeProgress(sociallib::CMemoryStream& stream, int32_t n);
    uint8_t* GetRace(std::string_view name) const;
    int32_t GetRaceCount() const { return GetRecordCount(kRaces); }
    uint8_t* GetRecord(int32_t index, std::string_view name) const;

    // Tuning values, read from the game options on every call.
    static float GetComboMinTurnSpeedPercentage();
    static float GetComboTimeLimiter();
    static float GetCoinCollectablePercentage();
    static float GetCoinFullyCollectedAngle();
    static float GetCoinFullyCollectedSpeed();
    static float GetCoinFullyCollectedScale();
    static float GetRedFleshTimer();
    static bool GetComboShowNegativeFeedback();

    // Set by the grand-prix states while a grand prix is driven.
    bool IsGrandPrix() const { return m_grandPrix; }
    void SetGrandPrix(bool grandPrix) { m_grandPrix = grandPrix; }

    // The game's calendar clock: seconds since 2000, and in milliseconds.
    static int64_t GetWallClock();
    static int64_t GetWallClockMs() { return GetWallClock() * 1000; }

    // Town expansions completed so far (the town builder counts them).
    int32_t GetCompletedExpansionCount() const { return m_completedExpansions; }
    void SetCompletedExpansionCount(int32_t count) { m_completedExpansions = count; }

    // The factor production periods are scaled by (1 unless a developer
    // changes it).
    void SetDeveloperTimeFactor(int32_t factor) { m_developerTimeFactor = factor; }

    // How long a coin label stays up, in milliseconds.
    float GetCoinTextLifetime() const { return m_coinTextLifetime; }
    void SetCoinTextLifetime(float milliseconds) { m_coinTextLifetime = milliseconds; }

private:
    struct PackedList {
        // Every block ever loaded for the list: records handed out stay valid.
        std::vector<std::unique_ptr<uint8_t[]>> blocks;
        std::map<std::string, uint8_t*, std::less<>> records;
    };

    tessel::io::IFileSystem* m_fileSystem = nullptr;
    sociallib::CMemoryStream m_mapStream;
    int32_t m_mapObjectIndex = -1;
    int32_t m_mapObjectCount = 0;
    std::string m_defaultMapFile;
    int32_t m_completedExpansions = 0;
    bool m_grandPrix = false;
    PackedList m_lists[kListCount];
    int32_t m_developerTimeFactor = 1;
    float m_coinTextLifetime = 1000.0f;
};
