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
    static bool LoadFile(const std::string& path, TycoonObjectManager& objects, std::string& error);
};
