#pragma once

#include <string>

#include <boost/intrusive_ptr.hpp>

namespace tessel::scene {
class ISceneNode;
}

// The current map: the town ("map_town"), one of the five track-building maps
// ("map_track_1" to "map_track_5") or the tutorial town ("map_tutorial").
// A map loads from its save file, or from its starting layout in the game
// data when there is no save, one object record per LoadMapStep so that the
// screen keeps animating. The town's objects and scene stay, hidden, while a
// track map is shown; a track map is discarded when left.
//
// The scene of a map is one empty node under the scene root named like the
// map; a map is cached exactly when that node exists and is hidden.
class TycoonMapManager {
public:
    // The tutorial's town: always loaded from its starting layout, and
    // neither the town nor a track map.
    static constexpr const char* kTutorialMapName = "map_tutorial";

    // The manager, made on first use.
    static TycoonMapManager* GetInstance();
    static void DestroyInstance();

    TycoonMapManager();
    ~TycoonMapManager();
    TycoonMapManager(const TycoonMapManager&) = delete;
    TycoonMapManager& operator=(const TycoonMapManager&) = delete;

    // Starts making `mapName` current: nothing for the current map; a cached
    // map is shown again without reading a file; otherwise the map's file is
    // opened and its objects follow through LoadMapStep. Leaving the town
    // caches it, leaving a track map unloads it.
    void LoadMapStart(std::string mapName);
    // One object of the loading map per call; true once the map is complete
    // (at once when nothing is loading).
    bool LoadMapStep();
    // Deletes the current map's objects and removes its scene node.
    void UnloadCurrentMap();
    // Hides the current map's scene and forgets its name; its objects and
    // scene stay.
    void HideAndCacheCurrentMap();
    // Makes the hidden map `mapRootName` current and visible again.
    void SetCurrentMapFromCache(const std::string& mapRootName);
    // Writes the current map's save file, except while the tutorial runs.
    void SaveCurrentMap(bool flag);

    // Map kinds, by substring of the current name ("first_map_town" is the
    // town too); "map_tutorial" is neither.
    bool IsTownMapLoaded() const;
    bool IsTrackMapLoaded() const;
    const std::string& GetCurrentMapName() const { return m_CurrentMapName; }
    bool IsMapLoadPending() const { return m_MapLoadPending; }
    // "map_track_" followed by `index`.
    static std::string GetTrackMapName(int index);
    // The scenery model of the current map's kind, which the map's ground
    // lays at its start piece; empty for none.
    std::string GetBackgroundModelName() const;

    // Finds the node `mapRootName` under the scene root, or makes it there,
    // and holds it as the map root.
    void SetMapRootNode(const std::string& mapRootName);
    void SetCurrentMapVisible(bool visible);
    // Shows or hides the node `mapRootName`; nothing without one.
    void SetMapSceneVisible(const std::string& mapRootName, bool visible);
    // True when the node `mapRootName` exists and is hidden.
    bool IsMapSceneCached(const std::string& mapRootName);

    // The node the current map's scene hangs under, held by the manager;
    // null while the game has no scene manager. With no map current (a race
    // on a track file) it is a node of its own named kUnmappedRootName, made
    // under the scene root on demand, so the race's nodes still have a
    // place; the map's node is made again when the scene dropped it.
    tessel::scene::ISceneNode* GetMapRootNode();
    static constexpr const char* kUnmappedRootName = "MAP_ROOT";

    // Empties the save files of the town and of the five track maps (a
    // progress reset); the current map stays loaded but is no longer
    // current.
    void DeleteMapFiles();

private:
    // Whether the data manager's object lists of the map kind are empty,
    // which a map's load starts from.
    bool AreMapListsEmpty(bool town) const;

    std::string m_CurrentMapName;
    bool m_MapLoadPending = false;
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_MapRootSceneNode;
};
