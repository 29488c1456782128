#pragma once

#include <boost/intrusive_ptr.hpp>

namespace tessel::scene {
class ISceneNode;
}

// The town and track map manager, as far as the game's data needs it. Until
// the town builder lands each call leaves a trace line.
class TycoonMapManager {
public:
    // The manager, made on first use.
    static TycoonMapManager* GetInstance();
    static void DestroyInstance();

    TycoonMapManager();
    ~TycoonMapManager();
    TycoonMapManager(const TycoonMapManager&) = delete;
    TycoonMapManager& operator=(const TycoonMapManager&) = delete;

    // Empties the town map file and the track map files (a save reset).
    void DeleteMapFiles();
    // Writes the current map file.
    void SaveCurrentMap(bool flag);
    // The kind of the current map: the town, a track map; neither while no
    // map is current.
    bool IsTownMapLoaded() const { return false; }
    bool IsTrackMapLoaded() const { return false; }

    // The node the map's scene hangs under (the cars and their guides among
    // it): an empty node under the root of the game's scene manager, made on
    // first use and again when the scene dropped it; null while the game has
    // no scene manager.
    tessel::scene::ISceneNode* GetMapRootNode();

private:
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_mapRoot;
};
