#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Game/GameData/DataManager.h"
#include "Game/Town/TycoonObject.h"

namespace sociallib {
class CMemoryStream;
}

// The town builder's object manager, as far as the game's data needs it: the
// object records that follow the profile piece, the objects standing on the
// map and the chains of track pieces. Until the town builder lands, its
// objects and chains are those handed to it, and each call leaves a trace
// line.
class TycoonObjectManager {
public:
    static constexpr uint16_t kObjectsVersion = 1;

    // The manager, made on first use.
    static TycoonObjectManager* GetInstance();
    static void DestroyInstance();

    // Appends the objects of the current map: a 16-bit version, a 32-bit
    // count and the records.
    void serializeTracks(sociallib::CMemoryStream& stream);
    // Reads the header of the object records; answers their count (0 for a
    // header that is not there whole, or a negative count).
    int32_t readTracksHeader(sociallib::CMemoryStream& stream);
    // Reads one object record and makes the object.
    void deserializeObject(sociallib::CMemoryStream& stream);
    // Objects of the current map by template name, and by element type.
    int32_t getNumObjects(std::string_view templateName);
    int32_t getNumObjects(int32_t elementType);
    // Every object of the current map, in the order they were placed, and
    // one of them (null outside 0 .. count - 1). Plain reads without a trace
    // line: the map screen walks them every frame.
    int32_t getNumObjects() const { return static_cast<int32_t>(m_objects.size()); }
    TycoonObject* getObjectFromIndex(int32_t index) const
    {
        return index >= 0 && index < getNumObjects() ? m_objects[static_cast<size_t>(index)].get() : nullptr;
    }
    // Runs after the last object of a map file was made.
    void CompleteLoadedMap();

    // Scene services the map manager calls at the end of a load and when the
    // town is unloaded: the placement grid with the map's background model
    // (empty name: none), the four grand-prix challenge vehicles, the coin
    // pick-up spots of the decorations, the buildings' entrances on the town
    // roads, and the town's traffic vehicles.
    void createGrid(const std::string& backgroundModelName);
    void placeChallengeCarObjects();
    void placeAllPickUpSpots();
    void connectAllEntrances();
    void deleteTrafficVehicles();

    // Places an object on the current map; the manager owns it.
    TycoonObject* AddObject(std::unique_ptr<TycoonObject> object);
    // The race hides the objects' selection outlines and the construction
    // sites' scaffolding, and shows them again when it ends; a refresh
    // brings every object's look up to date with its state.
    void setAllObjectsOutline(bool on);
    void setAllConstructionVisible(bool visible);
    void RefreshAllObjects();
    // Removes every object of the current map, and the chains with them.
    void ClearObjects();
    // Replaces the object standing on the ground cell of `worldPoint` (its
    // position at or past the point by less than half a tile in x and z) by
    // a new object of `templateName`: same id, level, place, turn and flags,
    // a track piece again when it was one (its direction kept), and the
    // chains that held the old piece hold the new one. The new object, or
    // null (and a trace line) when no object stands there.
    TycoonObject* ReplaceObjectAt(const tessel::core::vector3df& worldPoint, std::string_view templateName);
    // The first object of that template on the map, or null.
    TycoonObject* getBuilding(std::string_view templateName);
    // The object the track lists start from: the first piece of the map
    // with the start flag, else the first piece of the first list; null
    // without lists.
    TycoonObject* getFirstFlaggedObject();
    // Appends the lists of track pieces that start at `start` to `lists`.
    void CollectTrackChains(TycoonObject* start, std::vector<DataManager::TrackList>& lists);
    // The lists a loaded track holds; their pieces must be objects of the
    // map.
    void SetTrackChains(std::vector<DataManager::TrackList> lists) { m_trackChains = std::move(lists); }

private:
    std::vector<std::unique_ptr<TycoonObject>> m_objects;
    std::vector<DataManager::TrackList> m_trackChains;
};
