#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// What the track writer's commands share: the template catalogue, layouts, the
// track records a file holds, and their encoding. Bad input is reported by
// throwing `Failure`; `main` prints its message and exits with 1.
namespace mktrack {

class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Bytes = std::vector<uint8_t>;

// One tile is this many world units.
constexpr double kTile = 300.0;

struct LanePointTemplate {
    std::array<double, 3> position{};
    double yawDegrees = 0.0;
    double pitchDegrees = 0.0;
    double firstHalfWidth = 0.0;
    double secondHalfWidth = 0.0;
    int marker = 0;
};

// The clips in file order: success, success reversed, failure, failure
// reversed.
using Clips = std::array<std::string, 4>;

// One kind of track element. Its frame: centred on its grid cell, entered at
// z = -0.5 heading +z, y up, one unit a tile.
struct Template {
    std::string name;
    // The turtle's letter, 0 for none.
    char letter = 0;
    bool start = false;
    int32_t turnPercentage = 0;
    int32_t keepSlope = 0;
    int32_t boost = 0;
    Clips clips;
    // Cells (x, z) the element covers in its frame.
    std::vector<std::array<int, 2>> footprint;
    // The next element's cell in this frame, and its quarter turns (positive
    // toward +x).
    std::array<double, 3> exitOffset{};
    int exitTurn = 0;
    std::vector<LanePointTemplate> lane;
};

struct Catalogue {
    std::vector<Template> templates;
    // The catalogue's bytes as read, which `sample` copies.
    std::string text;

    const Template* Find(const std::string& name) const;
    const Template* FindLetter(char letter) const;
};

Catalogue ReadCatalogue(const std::string& path);
Catalogue ParseCatalogue(const std::string& text, const std::string& what);

// One element placed by a layout: grid position in tiles (multiples of 0.5),
// quarter turns of its frame about +y (0 heads +z, 1 +x, 2 -z, 3 -x), and
// whether it is driven back to front.
struct Placement {
    const Template* kind = nullptr;
    std::array<double, 3> grid{};
    int quarterTurns = 0;
    bool reversed = false;
};
using PlacedList = std::vector<Placement>;
using Layout = std::vector<PlacedList>;

// "TEMPLATE x y z quarter-turns [reversed]" lines, "list" lines between
// lists, "#" comments and blank lines.
Layout ParseLayoutLines(const Catalogue& catalogue, const std::string& text, const std::string& what);
// One element per letter from cell (0, 0, 0) heading +z; elements may not cover
// a cell (x, z) twice. With `closed` the walk must end where it began, at
// the same height and heading.
Layout WalkTurtle(const Catalogue& catalogue, const std::string& letters, bool closed);
// The turtle letters of a random simple closed loop of straights and
// corners ("S", "R", "L", the first straight written "F").
std::string RandomLoopLetters(uint64_t seed);

// The records of a track file.
struct LaneRecord {
    std::array<float, 3> position{};
    std::array<float, 4> rotation{};
    float firstHalfWidth = 0.0f;
    float secondHalfWidth = 0.0f;
    uint8_t marker = 0;
};
struct ElementRecord {
    std::string templateName;
    uint32_t flags = 0;
    bool along = true;
    bool reversed = false;
    Clips clips;
    std::array<float, 4> orientation{};
    std::array<float, 3> grid{};
    uint8_t exitDirection = 0;
    std::vector<LaneRecord> lane;
};
using TrackRecord = std::vector<std::vector<ElementRecord>>;

// The records of a layout; refused when a list is empty, a limit of the
// file is passed or two lane points walked one after the other coincide.
TrackRecord MakeTrack(const Layout& layout);
Bytes EncodeTrack(const TrackRecord& track);
// Reads a track file back, checking it as the game's loader does.
TrackRecord DecodeTrack(const Bytes& bytes);
// A readable listing: every element and lane point with its world centre
// and heading, and per list the walk's centre chords and the waypoints the
// race path samples from them.
std::string DumpTrack(const TrackRecord& track);

// The road of a track as a ".bdae" package: per list, a strip between the
// two road edges at every lane point the race path walks (the first element
// once more at the end), checkered in two shades of the engine's unlit
// colour effect, and the empty nodes "trigger_start" and "trigger_end" at
// the entry and exit of the start piece (the first element with flag 2)
// when there is one. Refused when no list has two lane points.
Bytes EncodeRoad(const TrackRecord& track);

// The named test tracks and the random loops, by file name.
struct Fixture {
    std::string fileName;
    Bytes bytes;
};
std::vector<Fixture> MakeFixtures(const Catalogue& catalogue);

Bytes ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const Bytes& bytes);

}  // namespace mktrack
