#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TycoonObjectManager;

// Race track files (".trk", laid out in Core/TrackFileFormat.h, written by
// tools/mktrack): lists of placed track elements. A load makes one track item per
// element, hands the items to the town objects' manager and sets its
// track lists to the file's, from which the data manager builds the race
// paths. Items of a track loaded before stay objects of the map until the
// manager's objects are cleared.
class TrackFile {
public:
    // Loads a track file's bytes. A file that is cut short, holds counts over
    // its limits or over what its bytes can hold, a float that is NaN or
    // infinite or out of its range, an exit direction or marker out of range
    // or an empty list is refused: false, `objects` as it was, and `error`
    // names what is wrong and where (list, element, lane point, byte offset).
    static bool Load(const uint8_t* data, size_t size, TycoonObjectManager& objects, std::string& error);
    // Reads the file at `path` whole and loads it; a file that cannot be read
    // is refused alike.
    // A track loaded from a file is seen on its road: see PlaceScenery.
    static bool LoadFile(const std::string& path, TycoonObjectManager& objects, std::string& error);

    // The node names the road and the ground get under the map root.
    static constexpr const char* kRoadNodeName = "TRACK_ROAD";
    static constexpr const char* kGroundNodeName = "TRACK_GROUND";
    // The ground plane's model, in the data folder.
    static constexpr const char* kGroundFile = "ground.bdae";

    // The road model of the track file at `trackPath`: "<stem>_road.bdae"
    // beside it.
    static std::string RoadFileOf(const std::string& trackPath);
    // When the game has a scene manager, puts the track's road and the ground
    // plane under the map root through the game's scene loader, in place of
    // those a track placed before. A model that cannot be loaded is reported
    // once per file and left out: the race goes on without it. Answers how
    // many of the two were placed.
    static int PlaceScenery(const std::string& trackPath);
};
