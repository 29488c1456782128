#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/GameData/DebugMenu.h"
#include "Game/GameData/UserData.h"
#include "Game/Town/LanePoint.h"
#include "sociallib/CDynamicMemoryStream.h"
#include "tessel/core/vector3d.h"

class AnimatedObject;
class ChallengeCar;
class DistanceBasedAnimatedElement;
class RacePath;
class TownNPCCar;
class TownPickUp;
class TownTrackItem;
class TrackItem;
class TycoonObject;
struct LanePath;
using TrafficVehicle = TownNPCCar;
namespace tessel {
class IReferenceCounted;
}
namespace tessel::io {
class IFileSystem;
}
namespace tessel::scene {
class ISceneNode;
class ISceneNodeAnimator;
}  // namespace tessel::scene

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

    // One element the town shop offers.
    struct ShopEntry {
        // The market value plus the level-0 price.
        int32_t sortKey = 0;
        int32_t elementType = 0;
        std::string templateName;
        // From the level-0 upgrade record.
        int32_t price = 0;
        int32_t productionAmount = 0;
        int32_t productionMinutes = 0;
        int32_t value76 = 0;
        int32_t unused = 0;
        // 1 cash, anything else coins.
        int32_t currency = 0;
        int32_t requiredLevel = 0;
        std::string displayName;
        uint8_t locked = 0;
        uint8_t padding[2] = {};
    };

    // One placed piece in a list of track pieces, in driving order.
    struct TrackElement {
        // The piece itself (not owned: the track pieces' list holds it).
        TrackItem* item = nullptr;
        // Whether the piece is driven from its first lane point to its last.
        bool alongPath = true;
        // In the piece's frame, in tiles.
        std::vector<PiecePathPoint> lanePoints;
        tessel::core::quaternion orientation;
        // In tiles; the world position is 300 times each coordinate taken
        // down to a multiple of 0.5.
        tessel::core::vector3df gridPosition;
        // The side a vehicle leaves through: 0 -x, 1 -z, 2 +x, 3 +z.
        int32_t exitDirection = 0;

        // The world position of the grid position.
        tessel::core::vector3df GetWorldPosition() const;
    };
    using TrackList = std::vector<TrackElement>;

    // The buildings town vehicles visit, in id order; the template of an id
    // is "BDG_US_" and the id in upper case.
    static constexpr int32_t kBadgeBuildingCount = 7;
    static constexpr const char* kBadgeBuildings[kBadgeBuildingCount] = {"bodyart", "court",     "curios",   "garage",
                                                                         "motel",   "s_haskpit", "s_stadium"};

    // The wall clock the badge timer reads: whole seconds since 2000.
    using WallClock = int64_t (*)();

    // Where the quests are saved, in the saves location.
    static constexpr const char* kQuestSaveFileName = "qsf.csv";
    // The map layout the track editor saves.
    static constexpr const char* kMapLayoutFileName = "mlsf.csv";

    // The manager, made on first use; making it validates the player's save
    // (ValidateSave).
    static DataManager* GetInstance();
    static void DestroyInstance();

    DataManager();
    ~DataManager();
    DataManager(const DataManager&) = delete;
    DataManager& operator=(const DataManager&) = delete;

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
    // The town builder's names for the same calls.
    bool SaveMapFile(const char* fileName, bool pickUpFlag) { return SaveMap(fileName, pickUpFlag); }
    void DeleteSaveFile(const char* fileName) { DeleteMapFile(fileName); }
    bool StartTrackLoading() { return LoadDefaultMapFile(); }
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
    // The name of record `i` of list `index` in name order; empty out of
    // range.
    std::string_view GetRecordName(int32_t index, int32_t i) const;

    // Element templates.
    uint8_t* GetElementTemplate(std::string_view name) const;
    int32_t GetElementTemplateCount() const { return GetRecordCount(kElementTemplates); }
    // The i-th template in name order, null out of range.
    uint8_t* GetElementTemplateByIndex(int32_t i) const;
    // The template's type word; -1 for a name that is not in the list.
    int32_t GetElementType(std::string_view name) const;
    // The template's coin bonus as a float; 0 for a missing name.
    float GetElementTemplateValue(std::string_view name) const;
    // Fields of a template record the race reads (the record is not null):
    // the turn percentage, the keep-slope value and the stunt boost.
    static int32_t GetTemplateTurnPercentage(const uint8_t* record);
    static int32_t GetTemplateKeepSlope(const uint8_t* record);
    static int32_t GetTemplateBoost(const uint8_t* record);

    // Type tests; a name that is not in the list passes none of those that
    // read its type.
    bool IsTrackPiece(std::string_view name) const;
    bool IsDirtTrackPiece(std::string_view name) const;
    bool IsRoadPiece(std::string_view name) const;
    bool IsBuilding(std::string_view name) const;
    bool IsDecoration(std::string_view name) const;
    bool IsProp(std::string_view name) const;
    // The same tests under the names the town objects' code uses.
    bool IsBuildingElement(std::string_view name) const { return IsBuilding(name); }
    bool IsDecorationElement(std::string_view name) const { return IsDecoration(name); }
    bool IsPropElement(std::string_view name) const { return IsProp(name); }
    bool IsRoadElement(std::string_view name) const { return IsRoadPiece(name); }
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
    // The player level the upgrade asks for; 0 without a record.
    int32_t GetRequiredLevel(std::string_view name, int32_t level) const;
    // The experience the object of that level gives when it is placed; 0
    // without a record.
    int32_t GetUpgradeExperience(std::string_view name, int32_t level) const;
    // The coins the object of that level gives back when it is sold; 0
    // without a record.
    int32_t GetUpgradeSellValue(std::string_view name, int32_t level) const;
    float GetProductionAmount(std::string_view name, int32_t level) const;
    // The level's bonus value: a decoration's coin bonus, a road element's
    // experience per trick; 0 without a record.
    int32_t GetUpgradeBonusValue(std::string_view name, int32_t level) const;
    // Seconds, scaled by the developer time factor.
    int64_t GetProductionPeriod(std::string_view name, int32_t level) const;
    int64_t GetBuildTime(std::string_view name, int32_t level) const;
    // The same under the names of the coin production: coins per cycle, the
    // cycle's seconds and the upgrade's seconds.
    float GetCoinsPerCycle(std::string_view name, int32_t level) const { return GetProductionAmount(name, level); }
    int64_t GetProductionSeconds(std::string_view name, int32_t level) const
    {
        return GetProductionPeriod(name, level);
    }
    int64_t GetUpgradeSeconds(std::string_view name, int32_t level) const { return GetBuildTime(name, level); }

    // The XP from `level` to the next; 600000 when that level is not listed.
    int32_t GetXPForLevel(int32_t level) const;
    // 0 for a parameter that is not listed.
    int32_t GetSysParamInt(std::string_view name) const;

    uint8_t* GetCarTemplate(std::string_view vehicleId) const;
    // The pull toward the lane of a vehicle template record (not null).
    static float GetCarTemplateMagnetization(const uint8_t* record);
    int32_t GetCarCount() const { return GetRecordCount(kVehicles); }
    // Types 0 to 3: ENGINE, GEARSHIFT, WHEELS, NITRO; any other index gives
    // an empty type word in the key.
    uint8_t* GetCarUpgrade(std::string_view vehicleId, int32_t type, int32_t level) const;
    uint8_t* GetCarUpgradeByKey(std::string_view key) const;
    static std::string MakeCarUpgradeKey(std::string_view vehicleId, int32_t type, int32_t level);

    uint8_t* GetExpansion(std::string_view name) const;
    // The record "us_expansion_<level>": the coins that unlock the next
    // expansion and the minutes its construction takes; 0 when the record
    // is missing. Without a level, the profile's expansion level (1 for a
    // new player, as the list starts at 1).
    int32_t GetExpansionUnlockCost() const;
    int32_t GetExpansionUnlockCost(int32_t level) const;
    int32_t GetExpansionBuildMinutes() const;
    int32_t GetExpansionBuildMinutes(int32_t level) const;
    uint8_t* GetChallenge(std::string_view name) const;
    // Fields of a challenge record (not null): the laps of its race, its
    // time limit in seconds, whether it was won (1) and the best race time
    // on it in milliseconds (0 before any).
    static int16_t GetChallengeLaps(const uint8_t* record);
    static int32_t GetChallengeTimeLimit(const uint8_t* record);
    static int32_t GetChallengeDone(const uint8_t* record);
    static void SetChallengeDone(uint8_t* record, int32_t done);
    static int32_t GetChallengeBestTime(const uint8_t* record);
    static void SetChallengeBestTime(uint8_t* record, int32_t milliseconds);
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
    // The share of a coin cycle (0 to 1) after which its coins can be
    // collected.
    static float GetCoinCollectablePercentage();
    static float GetCollectablePercentage() { return GetCoinCollectablePercentage(); }
    static float GetCoinFullyCollectedAngle();
    static float GetCoinFullyCollectedSpeed();
    static float GetCoinFullyCollectedScale();
    static float GetRedFleshTimer();
    static bool GetComboShowNegativeFeedback();

    // Set by the grand-prix states while a grand prix is driven.
    bool IsGrandPrix() const { return m_grandPrix; }
    void SetGrandPrix(bool grandPrix) { m_grandPrix = grandPrix; }

    // What the race does next, written by the states over it and read and
    // cleared by the race every frame: 0 none, 1 quit, 2 continue, 3 replay.
    int32_t GetRaceCommand() const { return m_raceCommand; }
    void SetRaceCommand(int32_t command) { m_raceCommand = command; }
    // Set by a race that the player continued out of: the town goes back to
    // its map.
    bool GetReturnToMap() const { return m_returnToMap; }
    void SetReturnToMap(bool returnToMap) { m_returnToMap = returnToMap; }
    // The model file of the player's race car; until one is set, the
    // profile's selected vehicle's.
    std::string GetSelectedCarModel() const;
    void SetSelectedCarModel(const std::string& model) { m_selectedCarModel = model; }
    // The character the rival race is driven against.
    const std::string& GetRivalName() const { return m_rivalName; }
    void SetRivalName(const std::string& name) { m_rivalName = name; }
    // The rival the start-race popup shows, 0 to 3.
    int32_t GetRivalIndex() const { return m_rivalIndex; }
    void SetRivalIndex(int32_t index) { m_rivalIndex = index; }
    // The grand-prix race chosen on the cup screen (race number - 1).
    int32_t GetSelectedGrandPrixRace() const { return m_selectedGrandPrixRace; }
    void SetSelectedGrandPrixRace(int32_t race) { m_selectedGrandPrixRace = race; }

    // One animated map object the race's crowd reactions drive: its state
    // runs 0 to 3 as the player's car comes near and leaves again.
    struct CrowdRecord {
        AnimatedObject* object = nullptr;
        tessel::core::vector3df position;
        int32_t state = 0;
    };
    // The map's animated objects, in registration order; cleared with the
    // town objects. The objects are not owned: the map holds them.
    std::vector<CrowdRecord>& GetCrowdList() { return m_crowdList; }
    void RegisterAnimatedObject(AnimatedObject* object, const tessel::core::vector3df& position);
    // An animated object the map itself holds no actor for (a track's
    // crowd): its node and animator, which may be null, are kept in a
    // record the list owns until the map is unloaded.
    void RegisterAnimatedObject(const boost::intrusive_ptr<tessel::scene::ISceneNode>& node,
                                const boost::intrusive_ptr<tessel::scene::ISceneNodeAnimator>& animator,
                                const tessel::core::vector3df& position);
    // Forgets every record of `object`: a piece that goes before its map
    // (sold, deleted in the editor) must leave no pointer behind.
    void UnregisterAnimatedObject(const AnimatedObject* object);

    // The game's calendar clock: seconds since 2000, and in milliseconds.
    static int64_t GetWallClock();
    static int64_t GetWallClockMs() { return GetWallClock() * 1000; }
    // Tests put a clock of their own here; null restores the game's.
    static void SetWallClock(WallClock clock);

    // The town shop's elements of one type: market-price records with a
    // template of that type and a level-0 upgrade, slots left out, sorted by
    // their key (equal keys keep name order). Locked elements stay listed,
    // except that a large building already on the map leaves the list while
    // it is unlocked. With `rebuild` false the last list is answered as it
    // was.
    const std::vector<ShopEntry>& GetShopList(int32_t elementType, bool rebuild);
    // The list of the template's element type.
    const std::vector<ShopEntry>& GetShopListForElement(std::string_view templateName, bool rebuild);
    int32_t GetShopListSize() const { return static_cast<int32_t>(m_shopList.size()); }
    int32_t GetShopListType() const { return m_shopListType; }
    void SetShopListType(int32_t type) { m_shopListType = type; }
    // The same under the names the shop popup uses: the list built for the
    // slot's template, the last list as it is, and its size.
    using ShopItem = ShopEntry;
    const std::vector<ShopEntry>& BuildShopItems(std::string_view slotTemplate, bool rebuild)
    {
        return GetShopListForElement(slotTemplate, rebuild);
    }
    const std::vector<ShopEntry>& GetShopItems() { return GetShopList(m_shopListType, false); }
    int32_t GetShopItemCount() const { return GetShopListSize(); }

    // The garage's vehicles: those not owned, the selected one, the owned
    // ones listed first, the other owned ones (each group in id order). With
    // `rebuild` false the last list is answered as it was.
    const std::vector<UserData::CarRecord>& GetCarLists(bool rebuild);
    int32_t GetCarListSize() const { return static_cast<int32_t>(m_carList.size()); }

    // Pays for the next level of a placed object, or for finishing its
    // construction now (always in cash, at the finish price), then starts
    // the upgrade or finishes the construction, reports it to the quests and
    // saves the map. Short money shows the help popup and changes nothing;
    // false then, and when there is no next level.
    bool Buy(TycoonObject* object);

    // Building badges: after a random delay of 30 to 150 seconds a town
    // vehicle is sent to the next building of the table not visited yet
    // that stands on the map (its id is answered), or to collect coins
    // ("coin") when none does; the timer then restarts. Before the delay the
    // answer is empty. Each building is visited once per run.
    void ResetBadgeTimer();
    std::string GetBuildingBadge(TrafficVehicle* visitor);
    // -1 until the first delay is drawn (at the first question or reset).
    int32_t GetBadgeDelay() const { return m_badgeDelay; }
    // A vehicle dropped its errand `word`: that building may be visited
    // again. Any other word (none, "coin", "busy") changes nothing.
    void ClearBuildingBadge(const std::string& word);
    // A vehicle was sent to the building of `word` this run.
    bool IsBuildingBadgeTaken(const std::string& word) const;

    // Race paths: one per list of track pieces on the track map, linked
    // where a path ends at another's start and merged where a path has just
    // one way on. A path's id is its list's position; the path of list 0 is
    // the main path. The paths read the lists and the pieces in them: both
    // stay until the next build or the map's unloading.
    void BuildRacePaths();
    // Links, merges and builds the paths of the map (the rival race adds
    // paths of its own first).
    void FinishRacePaths();
    // Every path whose end meets a path's start (itself included) is
    // followed by it.
    void LinkRacePaths();
    // A path with one way on, to a path that only it leads to, takes that
    // path over.
    void MergeRacePaths();
    void DeleteRacePaths();
    // A new player's first race lays paths of its own over the town's
    // track: both track lists emptied for it to fill (the paths, which
    // read them, go with them), and each path it makes stored under its id.
    std::vector<TrackList>& GetTrackListsToFill();
    void SetRacePath(uint16_t id, std::unique_ptr<RacePath> path);
    // The lists of track pieces the last build collected.
    const std::vector<TrackList>& GetTrackLists() const { return m_trackLists; }
    // Null for an id without a path.
    RacePath* GetRacePath(uint16_t id) const;
    // The paths by id, lowest first.
    const std::map<uint16_t, std::unique_ptr<RacePath>>& GetRacePaths() const { return m_racePaths; }
    int32_t GetRacePathCount() const { return static_cast<int32_t>(m_racePaths.size()); }
    // 0 for an id without a path.
    int32_t GetRacePathWaypointCount(uint16_t id) const;
    // The target times of a race of `laps` laps over the main path at 80 %
    // of the selected vehicle's top speed (1600 without one).
    void SetRaceTargetTime(int32_t laps);

    // The town's elements that animate near the camera; the list owns them.
    void AddDistanceAnimatedElement(const boost::intrusive_ptr<tessel::scene::ISceneNode>& node,
                                    const boost::intrusive_ptr<tessel::IReferenceCounted>& object,
                                    const tessel::core::vector3df& position);
    const std::vector<std::unique_ptr<DistanceBasedAnimatedElement>>& GetDistanceAnimatedElements() const
    {
        return m_distanceElements;
    }
    // When the town is unloaded: the objects of the town lists, the
    // distance-based elements and the crowd list are deleted, and the race
    // paths with the track lists they read.
    void ClearTownObjects();
    // When a track map (or the tutorial town) is unloaded: every object of
    // the track-map lists and the lane paths are deleted, with the race
    // paths that read them.
    void ClearTrackObjects();

    // The objects of the maps, in the order they were filed (after a load,
    // the file's order). The town keeps its road pieces, its buildings,
    // decorations and props, and its coin pick-ups; a track map (or the
    // tutorial town) its pieces, its other objects, the grand-prix
    // challengers and the lane paths the race follows. The town object
    // manager files and removes them; ClearTownObjects and
    // ClearTrackObjects delete them.
    std::vector<std::unique_ptr<TownTrackItem>> townTracks;
    std::vector<std::unique_ptr<TycoonObject>> town_decorations;
    std::vector<std::unique_ptr<TownPickUp>> town_pickups;
    std::vector<std::unique_ptr<TrackItem>> tracks;
    std::vector<std::unique_ptr<TycoonObject>> track_decorations;
    std::vector<std::unique_ptr<ChallengeCar>> challengers;
    std::vector<std::unique_ptr<LanePath>> lane_paths;
    std::vector<std::unique_ptr<LanePath>> side_paths;
    // The town's special roads (its track pieces and their plots): the
    // town's own, kept apart from the track maps' pieces so that they stay
    // with the town while a track map is current. ClearTownObjects deletes
    // them.
    std::vector<std::unique_ptr<TrackItem>> town_specials;

    // Town expansions completed so far (the town builder counts them).
    int32_t GetCompletedExpansionCount() const { return m_completedExpansions; }
    void SetCompletedExpansionCount(int32_t count) { m_completedExpansions = count; }

    // How many times faster the town produces (1 unless a developer speeds
    // it up): production periods are divided by it.
    void SetDeveloperTimeFactor(int32_t factor) { m_developerTimeFactor = factor; }
    int32_t GetDeveloperTimeFactor() const { return m_developerTimeFactor; }

    // Requests other states leave for the builder, which reads and clears
    // them in its frame.
    bool m_GoToGarageRequest = false;
    TycoonObject* m_CollectRequestObject = nullptr;
    TycoonObject* m_SellRequestObject = nullptr;
    // The two requests under the names the town's popups use.
    TycoonObject*& pendingCollectObject() { return m_CollectRequestObject; }
    TycoonObject*& pendingSellObject() { return m_SellRequestObject; }
    bool m_FocusExpansionRequest = false;
    bool m_FocusFreeSlotRequest = false;
    int32_t m_FocusFreeSlotType = 0;
    // The object whose go-to-garage bubble the town shows (null for none)
    // and when it was set, in milliseconds; every tap clears the object.
    TycoonObject* m_GarageBubbleObject = nullptr;
    int64_t m_GarageBubbleTime = 0;
    // The traffic vehicle whose wish points at a building; not owned.
    TrafficVehicle* m_HintVehicle = nullptr;
    // One building bubble of this frame; the builder empties the list at
    // the start of each frame and the markers and traffic fill it again.
    struct BubbleRecord {
        // The marker's index in the builder's table.
        int32_t MarkerIndex = 0;
        // "coin" or "upgrade": the bubble's icon label.
        std::string Icon;
        // 0 coins, 2 upgrade (the bubble's background frame).
        int32_t Kind = 0;
        // Screen position in the movie's pixels.
        int32_t X = 0;
        int32_t Y = 0;
        // Upgrade progress in percent (kind 2).
        int32_t Progress = 0;
        // The marked object; not owned.
        TycoonObject* Object = nullptr;
    };
    std::vector<BubbleRecord> m_BubbleList;

    // The town's traffic the player is dealing with; none of them owned.
    // The vehicle whose destination dialog is open: the bubble of the
    // building it asks for sends it there. It is the hint vehicle, which a
    // drag of the map forgets.
    TrafficVehicle*& interactingVehicle = m_HintVehicle;
    // The vehicle last tapped while it had nothing to do, and the game's
    // wall clock in milliseconds when it started its special action.
    TrafficVehicle* specialActionVehicle = nullptr;
    int64_t specialActionStartTime = 0;
    // The developer overlay, made and destroyed with the data manager. Its
    // switches are reached through the two names below: the overlay is open;
    // the quest popup offers a skip for every unfinished task. The game
    // speed switch is the developer time factor above.
    DebugMenu m_DebugMenu;
    bool& m_DebugMenuOpen = m_DebugMenu.m_DebugMenuOpen;
    bool& m_DebugSkipTasks = m_DebugMenu.m_DebugSkipTasks;

    int32_t m_ShopPurchaseResult = 0;
    int32_t& shopResumeAction = m_ShopPurchaseResult;

    // How long a coin label stays up, in milliseconds.
    float GetCoinTextLifetime() const { return m_coinTextLifetime; }
    void SetCoinTextLifetime(float milliseconds) { m_coinTextLifetime = milliseconds; }

private:
    // Takes the list's own records out of it and deletes their objects.
    void ForgetOwnedAnimatedObjects();
    struct PackedList {
        // Every block ever loaded for the list: records handed out stay valid.
        std::vector<std::unique_ptr<uint8_t[]>> blocks;
        std::map<std::string, uint8_t*, std::less<>> records;
    };

    tessel::io::IFileSystem* m_fileSystem = nullptr;
    sociallib::CDynamicMemoryStream m_mapStream;
    int32_t m_mapObjectIndex = -1;
    int32_t m_mapObjectCount = 0;
    std::string m_defaultMapFile;
    int32_t m_completedExpansions = 0;
    bool m_grandPrix = false;
    int32_t m_raceCommand = 0;
    bool m_returnToMap = false;
    std::string m_selectedCarModel;
    std::string m_rivalName;
    int32_t m_rivalIndex = 0;
    int32_t m_selectedGrandPrixRace = 0;
    std::vector<CrowdRecord> m_crowdList;
    // The records' objects the list owns (RegisterAnimatedObject by node).
    std::vector<std::unique_ptr<AnimatedObject>> m_ownedAnimatedObjects;
    PackedList m_lists[kListCount];
    int32_t m_developerTimeFactor = 1;

    std::vector<ShopEntry> m_shopList;
    int32_t m_shopListType = -1;
    std::vector<UserData::CarRecord> m_carList;
    std::vector<UserData::CarRecord> m_carsNotOwned;
    std::vector<UserData::CarRecord> m_carsOwnedListedFirst;
    std::vector<UserData::CarRecord> m_carsOwnedOthers;

    uint8_t m_badgeVisited[kBadgeBuildingCount] = {};
    int64_t m_badgeTimerStart = 0;
    int32_t m_badgeDelay = 0;

    std::map<uint16_t, std::unique_ptr<RacePath>> m_racePaths;
    std::vector<TrackList> m_trackLists;
    std::vector<TrackList> m_trackListsSecond;
    std::vector<std::unique_ptr<DistanceBasedAnimatedElement>> m_distanceElements;
    float m_coinTextLifetime = 1000.0f;
};
