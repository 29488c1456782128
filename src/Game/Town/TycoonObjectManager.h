#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/GameData/DataManager.h"
#include "Game/Town/TycoonMapGrid.h"
#include "Game/Town/TycoonObject.h"
#include "tessel/core/line3d.h"
#include "tessel/core/vector2d.h"
#include "tessel/scene/ISceneNode.h"

class Building;
class TownNPCCar;
class TownPickUp;
class TownTrackItem;
class TrackItem;
struct LanePath;
struct PieceSegment;
struct PieceConnector;
namespace sociallib {
class CMemoryStream;
}
namespace tessel::scene {
class CSceneManager;
}

// Creates, files, finds, counts, changes and deletes the objects of the
// current map (road and track pieces, buildings, decorations, props, the
// town's coin pick-ups and the grand-prix challengers), and writes and
// reads the object-list block of the map files. The objects live in the
// data manager's lists; which of them belong to the current map follows
// the map manager's map kind: the town's lists for the town, the track
// lists otherwise.
class TycoonObjectManager {
public:
    static constexpr uint16_t kObjectsVersion = 1;
    // Element types: track pieces, the buildings, decorations and props.
    static constexpr int32_t kTypeTrack = 0;
    static constexpr int32_t kTypeTrackSpecial = 1;
    static constexpr int32_t kTypeBuilding = 2;
    static constexpr int32_t kTypeProp = 3;
    static constexpr int32_t kTypeDecorationSmall = 4;
    static constexpr int32_t kTypeDecorationLarge = 5;
    static constexpr int32_t kTypeBuildingMedium = 6;
    static constexpr int32_t kTypeBuildingLarge = 7;
    static constexpr int32_t kTypeStraight = 8;
    static constexpr int32_t kTypeCurve = 9;
    static constexpr int32_t kTypeUTurn = 10;
    // A template whose name starts so is a town road piece whatever its type.
    static constexpr std::string_view kTownRoadPrefix = "RD_TOWN";

    // Which lists are the current map's. By default the map manager's
    // answer; a test may fix it without loading a map.
    enum class MapKind { kFromMapManager, kNone, kTown, kTrack };

    // The manager, made on first use.
    static TycoonObjectManager* GetInstance();
    static void DestroyInstance();

    TycoonObjectManager();
    ~TycoonObjectManager();
    TycoonObjectManager(const TycoonObjectManager&) = delete;
    TycoonObjectManager& operator=(const TycoonObjectManager&) = delete;

    // An object is going: the last created object and the race's chains
    // that hold it are forgotten. Nothing when the manager does not exist.
    static void OnObjectDeleted(const TycoonObject* object);

    // Before the first map load: no darkness, no last created object.
    void resetForLoading();
    void SetMapKind(MapKind kind) { m_mapKind = kind; }

    // Creation and filing. createObject makes the object of the template's
    // class and files it; null (nothing filed) for a template of a type
    // outside the table.
    TycoonObject* createObject(const tessel::core::vector3df& gridPosition, const std::string& templateName,
                               tessel::scene::CSceneManager* sceneManager, uint32_t flags);
    std::unique_ptr<TycoonObject> makeObject(const tessel::core::vector3df& gridPosition,
                                             const std::string& templateName,
                                             tessel::scene::CSceneManager* sceneManager, uint32_t flags);
    // Null unless the template is a track piece (types 0, 1, 8, 9, 10).
    std::unique_ptr<TycoonObject> newTrackItem(const tessel::core::vector3df& gridPosition,
                                               const std::string& templateName,
                                               tessel::scene::CSceneManager* sceneManager, uint32_t flags);
    // Null unless the name starts with "RD_TOWN".
    std::unique_ptr<TycoonObject> newTownTrackItem(const tessel::core::vector3df& gridPosition,
                                                   const std::string& templateName,
                                                   tessel::scene::CSceneManager* sceneManager, uint32_t flags);
    // A building, decoration or prop; the flags do not reach them. A type
    // outside the table is reported and makes nothing.
    std::unique_ptr<TycoonObject> newDecoration(const tessel::core::vector3df& gridPosition,
                                                const std::string& templateName,
                                                tessel::scene::CSceneManager* sceneManager, uint32_t flags);
    // A coin pick-up, appended to the town's pick-ups.
    TownPickUp* newTownPickUp(const tessel::core::vector3df& gridPosition, const std::string& templateName,
                              float launchAngle, int32_t amount, tessel::scene::CSceneManager* sceneManager);
    // A town road piece to the town's pieces, a track piece (relinked) to
    // the track pieces, anything else to the current map's decorations.
    // Null is ignored. Answers the filed object.
    TycoonObject* registerObject(std::unique_ptr<TycoonObject> object);

    // Deletion and changes.
    void deleteObject(TycoonObject* object);
    // False when no list holds an object of that id.
    bool deleteObjectById(int32_t id);
    void setObjectRotation(TycoonObject* object, int32_t rotation);
    void rotateObject(TycoonObject* object);
    void moveObject(TycoonObject* object, const tessel::core::vector3df& gridPosition);
    // A new object of `templateName` in the old one's place, with its
    // rotation, group id and flags; the old one is deleted. Null when the
    // new template makes no object.
    TycoonObject* replaceObject(TycoonObject* object, const std::string& templateName);

    // The current map's track pieces: the town's special roads in the
    // town, the track pieces filed for a track map (or the tutorial town)
    // otherwise.
    std::vector<std::unique_ptr<TrackItem>>& CurrentTracks() const;

    // Queries; index access answers null out of range. The track pieces
    // are the current map's.
    TrackItem* getTrack(int32_t index) const;
    int32_t getNumTracks() const;
    TownTrackItem* getTownTrack(int32_t index) const;
    int32_t getNumTownTracks() const;
    TownPickUp* getTownPickUp(int32_t index) const;
    int32_t getNumTownPickUps() const;
    ChallengeCar* getChallenger(int32_t index) const;
    int32_t getNumChallengers() const;
    // The current map's decorations.
    TycoonObject* getDecorationFromIndex(int32_t index) const;
    int32_t getNumDecorations() const;
    // The current map's pieces, then its decorations. Plain reads without a
    // trace line: the race camera walks them every frame.
    TycoonObject* getObjectFromIndex(int32_t index) const;
    int32_t getNumObjects() const;
    // The current map's objects of that element type, and of that template.
    int32_t getNumObjects(int32_t elementType) const;
    int32_t getNumObjects(std::string_view templateName) const;
    // The first of the current map's decorations of that template, or null.
    TycoonObject* getBuilding(std::string_view templateName) const;
    // The first track piece, then town road piece, with the start flag. A
    // track without one starts at the first piece of the race's chains.
    TycoonObject* getFirstFlaggedObject() const;
    // Where the map's grid and the builder's first look are laid: in the
    // town its first start-flagged road (the start of a race circuit among
    // its special roads moves neither), elsewhere the start piece.
    TycoonObject* getAnchorObject() const;
    TycoonObject* getLastCreatedObject() const { return m_LastCreatedObject; }

    // Bulk operations. The outline of every track piece and of the current
    // map's decorations (town roads keep theirs); the models of the current
    // map's empty slots shown or hidden.
    void setAllObjectsOutline(bool on);
    void setAllConstructionVisible(bool visible);
    // Once per frame: constructions, traffic, pick-ups, then at most one
    // finished pick-up deleted.
    void updateObjects(int64_t frameMilliseconds);
    void removeFinishedPickUp();
    // Brings every object's look up to date with its state.
    void RefreshAllObjects();

    // The object-list block: a 16-bit version, a 32-bit count, then the
    // records of the current map's decorations and then of its pieces.
    void serializeTracks(sociallib::CMemoryStream& stream);
    // The number of records that follow: 0 for a version above 1 (nothing
    // more read), for a header that is not there whole or for a negative
    // count; never more than the rest of the image can hold.
    int32_t readTracksHeader(sociallib::CMemoryStream& stream);
    // Reads one record and makes its object.
    void deserializeObject(sociallib::CMemoryStream& stream);

    // Scene services and links, completed with the placement grid and the
    // lane links: the ground with its placement grid at the start piece and,
    // when the map names one (empty name: none) and has a start piece, the
    // scenery model with its crowds there; the four grand-prix challengers,
    // the decorations' pick-up spots, the buildings' entrances on the town
    // roads, the traffic.
    void createGrid(const std::string& sceneryModelName);
    void placeChallengeCarObjects();
    void placeAllPickUpSpots();
    void connectAllEntrances();
    void deleteTrafficVehicles();
    void relinkTrack(TrackItem* piece);
    void unlinkTrack(TrackItem* piece);
    void linkTownRoad(TownTrackItem* road);
    void connectEntrances(Building* building);
    void disconnectEntrances(Building* building);
    void placePickUpSpot(TycoonObject* object);
    void setObjectDarkness(TycoonObject* object, float darkness);
    void resetAllDarkness();

    // Track links and lane paths. Lane ends of different pieces link below
    // kLinkDistance cells apart; links are always symmetric.
    static constexpr float kLinkDistance = 0.4f;
    // Links the end to every end of another piece that touches it.
    void linkLaneEnd(PieceConnector* end);
    void clearTrackDirections();
    // Every lane oriented from the start pieces along their chains.
    void orientAllTracks();
    void orientFromPiece(TrackItem* piece);
    void propagateDirection(PieceConnector* end, uint8_t value);
    // The current map's objects (pieces, then decorations) that overlap
    // (mask 1), share an edge with (2) or touch a corner of (4) `object`;
    // mask 8 keeps only track pieces, 16 only other objects.
    bool findNeighbours(std::vector<TycoonObject*>& out, TycoonObject* object, int32_t mask);
    // The pieces of group `groupId` in driving order from its start; false
    // for no start, two starts, a gap or a branch.
    bool orderRoute(std::vector<TrackItem*>& out, int32_t groupId);
    // The split piece replaced by the variant that fits its neighbours a and
    // b, turned to fit; the piece itself when none does.
    TrackItem* substituteSplitPiece(TrackItem* piece, TrackItem* neighbourA, TrackItem* neighbourB);
    // Lane paths from the start piece into the data manager's lane_paths;
    // finishLanePaths tests them for a closed circuit and orders them.
    void buildLanePaths(TrackItem* start);
    bool finishLanePaths(bool silent);
    void markSidePathStarts();
    void chainPaths(std::vector<LanePath*>& order, LanePath* path);
    // Two points (cells) count as one below the link distance.
    static bool SamePoint(const tessel::core::vector3df& a, const tessel::core::vector3df& b);
    // Where a connector meets its neighbour's: its point taken out to the
    // border of its cell that lies nearest (cells centred on whole grid
    // coordinates), plus the owner's grid position, in cells. A piece's
    // first and last points lie inside its cells, and a corner's heading
    // there is slanted, so neither the point nor its direction index alone
    // gives the border.
    static tessel::core::vector3df ConnectorPoint(const PieceConnector& connector);
    // The side of the cell that border is on: 0 -x, 1 -z, 2 +x, 3 +z.
    static uint8_t ConnectorSide(const PieceConnector& connector);
    // Octant of a horizontal heading (0 -z, clockwise seen from above to 7)
    // and the octant a quarter turn on.
    static int32_t directionOctant(float x, float z);
    static int32_t turnOctant(int32_t octant) { return (octant + 2) % 8; }

    // Other names the track editor uses.
    bool FindNeighbours(std::vector<TycoonObject*>& out, TycoonObject* object, int32_t mask)
    {
        return findNeighbours(out, object, mask);
    }
    bool getTrackPieces(std::vector<TrackItem*>& out, int32_t groupId) { return orderRoute(out, groupId); }
    bool CollectExpansionChain(std::vector<TrackItem*>& out, int32_t groupId) { return orderRoute(out, groupId); }
    TrackItem* FixSplitPiece(TrackItem* piece, TrackItem* neighbourA, TrackItem* neighbourB)
    {
        return substituteSplitPiece(piece, neighbourA, neighbourB);
    }
    void orientTracks() { orientAllTracks(); }
    void RelinkTrackPieces(TrackItem* piece) { relinkTrack(piece); }

    // Picking. Candidates in a fixed order, each only while its node is
    // visible, hit when the segment crosses the world box of a node of its
    // model: per visible traffic vehicle (name order) the visible pick-ups
    // and then the vehicle, the current map's decorations, the track
    // pieces, the town road pieces (one whose world position is the
    // segment's end counts as hit), the challengers. Null when none is hit.
    TycoonObject* pickObjectOnScreen(const tessel::core::vector2di& screen);
    TycoonObject* pickObjectBySegment(const tessel::core::line3df& segment);
    // The decoration or track piece standing on the ground point under the
    // screen point, or null.
    TycoonObject* pickGroundObjectOnScreen(const tessel::core::vector2di& screen);
    TycoonObject* findObjectAtGroundPoint(const tessel::core::vector3df& worldPoint);
    // The first track piece whose cells (a cell high) hold the world point.
    TrackItem* findTrackAt(const tessel::core::vector3df& worldPoint);
    // Tells every track piece whether it has neighbours, for its roadside.
    void chooseTrackDecorations();

    // The town's traffic. getTrafficVehicle answers the vehicle of that
    // name, made on a random road piece when there is none yet; null (and
    // nothing made) in a town without road pieces.
    TownNPCCar* getTrafficVehicle(const std::string& name);
    bool hasTrafficVehicle(const std::string& name) const;
    // The vehicle at `index` in name order reacts to a tap; nothing beyond
    // the last.
    void interactWithTrafficVehicle(int32_t index);

    // The "darknessParameter" of the grid's materials; 1 is none.
    void setGridDarkness(float value);
    void resetGridDarkness();
    // The sum of the coin bonus percentages of the town's decorations that
    // are not empty slots.
    double getDecorationBonusPercent() const;
    // The traffic, every object of every list and the grid go; the grid's
    // models go to the scene cache.
    void releaseAll();
    MapGround* GetGrid() const { return m_Grid.get(); }

    TycoonObject* PickByRay(const tessel::core::vector2di& screen) { return pickObjectOnScreen(screen); }
    TycoonObject* PickAtGround(const tessel::core::vector2di& screen) { return pickGroundObjectOnScreen(screen); }
    TownNPCCar* CreateTownCar(const std::string& name) { return getTrafficVehicle(name); }
    bool HasTownCar(const std::string& name) const { return hasTrafficVehicle(name); }
    void InteractWithTownCar(int32_t index) { interactWithTrafficVehicle(index); }
    double GetCoinBonusPercent() const { return getDecorationBonusPercent(); }

    // Other names the town's screens use.
    void RemoveObject(TycoonObject* object) { deleteObject(object); }
    TycoonObject* ReplaceObject(TycoonObject* object, const std::string& templateName)
    {
        return replaceObject(object, templateName);
    }
    void MoveObject(TycoonObject* object, const tessel::core::vector3df& gridPosition)
    {
        moveObject(object, gridPosition);
    }
    void RotateObject(TycoonObject* object) { rotateObject(object); }
    void Update(int64_t frameMilliseconds) { updateObjects(frameMilliseconds); }
    TownPickUp* SpawnCoinPickUp(const tessel::core::vector3df& gridPosition, const std::string& templateName,
                                float launchAngle, int32_t amount, tessel::scene::CSceneManager* sceneManager)
    {
        return newTownPickUp(gridPosition, templateName, launchAngle, amount, sceneManager);
    }
    int32_t CountObjects(std::string_view templateName) const { return getNumObjects(templateName); }
    void ResetObjectLooks() { resetAllDarkness(); }

    // Files an object made elsewhere (a track file's piece): the manager's
    // lists own it from here on.
    TycoonObject* AddObject(std::unique_ptr<TycoonObject> object) { return registerObject(std::move(object)); }
    // Deletes every object of every list, and the race's chains with them.
    void ClearObjects();
    // Replaces the object of the current map standing on the ground cell of
    // `worldPoint` (its world position at or past the point by less than
    // half a cell in x and z) by a new object of `templateName` in the same
    // list place: same level, place, turn and flags, a track piece again
    // when it was one (its direction kept), and the chains that held the
    // old piece hold the new one. The new object, or null (and a trace
    // line) when no object stands there.
    TycoonObject* ReplaceObjectAt(const tessel::core::vector3df& worldPoint, std::string_view templateName);
    // Appends the lists of track pieces that start at `start` to `lists`.
    void CollectTrackChains(TycoonObject* start, std::vector<DataManager::TrackList>& lists);
    // The lists of track pieces the race drives; their pieces must be
    // objects of the lists.
    void SetTrackChains(std::vector<DataManager::TrackList> lists) { m_trackChains = std::move(lists); }

    // The lane paths last built are consistent.
    bool m_LanePathsValid = false;
    // The placement grid; null until built.
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_GridNode;
    // The darkness last applied to the models; 1 means none.
    float m_Darkness = 1.0f;
    // The map's ground, kept for its grid values; null until built.
    std::unique_ptr<MapGround> m_Grid;
    // The town's traffic, by name.
    std::map<std::string, std::unique_ptr<TownNPCCar>> m_TrafficVehicles;
    // Made by the latest creation; cleared when the manager deletes it.
    TycoonObject* m_LastCreatedObject = nullptr;

private:
    bool IsTownCurrent() const;
    bool IsTrackCurrent() const;
    bool IsTutorialTownCurrent() const;
    std::vector<std::unique_ptr<TycoonObject>>& CurrentDecorations() const;
    int32_t CurrentPieceCount() const;
    TycoonObject* CurrentPieceAt(int32_t index) const;
    // Skips what is left of a record whose template makes no object: 0 or
    // 8 bytes, whichever leaves a known template name (or the last record)
    // next; false when neither does.
    // One lane path's walk on from its last lane (buildLanePaths); true
    // when it ends at an exit without a link.
    bool extendLanePath(LanePath& path, std::vector<PieceSegment*>& queue, std::vector<PieceConnector*>& forks);
    // The race's lists of pieces read from the lane paths; false (nothing
    // added) when the current pieces make no valid closed circuit.
    bool CollectLanePathChains(TycoonObject* start, std::vector<DataManager::TrackList>& lists);
    bool SkipUnknownRecordExtra(sociallib::CMemoryStream& stream, const std::string& name);
    void ForgetLastCreated(const TycoonObject* object);

    MapKind m_mapKind = MapKind::kFromMapManager;
    // Records of the block being read that are still to come.
    int32_t m_recordsLeft = 0;
    std::vector<DataManager::TrackList> m_trackChains;
};
