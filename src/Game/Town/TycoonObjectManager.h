#pragma once

#include <cstdint>
#include <string_view>

namespace sociallib {
class CMemoryStream;
}

// The town builder's object manager, as far as the map files need it: the
// object records that follow the profile piece. Until the town builder
// lands it keeps no objects; each call leaves a trace line.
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
    // Runs after the last object of a map file was made.
    void CompleteLoadedMap();
};
