#pragma once

#include <cstdint>

// The track file (".trk"): the lists of placed track elements a race track is
// made of, as the track writer (tools/mktrack) writes them and the game's
// loader (Game/GameData/TrackFile) reads them. Both read these constants, so
// a limit cannot differ between them. Every number is little-endian; floats
// are IEEE 754 single precision. The same track always gives the same bytes.
//
//   header       magic "ZTRK", u16 version, u16 list count (1..kMaxLists)
//   list         u16 element count (1..kMaxElementsPerList), the elements
//   element      text template name (not empty)
//                u32 flags (kFlagStart: the start and finish element)
//                u8 along (1: driven from its first lane point to its last)
//                u8 reversed (1: placed back to front; the race plays the
//                   reversed clips)
//                text success clip, text success reversed clip,
//                text failure clip, text failure reversed clip
//                f32 x4 orientation quaternion (x, y, z, w), unit length
//                f32 x3 grid position in tiles
//                u8 exit direction (0 -x, 1 -z, 2 +x, 3 +z)
//                u8 lane point count (1..kMaxLanePoints), the lane points
//   lane point   f32 x3 position in tiles in the element's frame
//                f32 x4 rotation quaternion (x, y, z, w), unit length
//                f32 first half-width, f32 second half-width (tiles)
//                u8 marker (1 first, 2 last, 0 others)
//   text         u8 length (0..kMaxTextLength), the bytes (no terminator)
//
// Nothing follows the last list.
namespace TrackFileFormat {

constexpr uint8_t kMagic[4] = {'Z', 'T', 'R', 'K'};
constexpr uint16_t kVersion = 1;

constexpr uint32_t kHeaderSize = 8;
constexpr uint32_t kListHeaderSize = 2;
constexpr uint32_t kLanePointSize = 3 * 4 + 4 * 4 + 2 * 4 + 1;
// An element whose texts are all empty, without its lane points.
constexpr uint32_t kElementFixedSize = 1 + 4 + 1 + 1 + 4 * 1 + 4 * 4 + 3 * 4 + 1 + 1;
// The smallest element: a template name of one byte and one lane point.
constexpr uint32_t kMinElementSize = kElementFixedSize + 1 + kLanePointSize;

constexpr uint32_t kMaxLists = 64;
constexpr uint32_t kMaxElementsPerList = 4096;
constexpr uint32_t kMaxLanePoints = 16;
// Template names must fit the 64-byte name field of the element templates
// with its terminator; clip names are held to the same.
constexpr uint32_t kMaxTextLength = 63;

constexpr uint32_t kFlagStart = 2;
constexpr uint8_t kExitDirectionCount = 4;
constexpr uint8_t kMarkerMax = 2;

// Ranges that keep the race path's arithmetic far from overflow: grid
// coordinates and lane point coordinates (tiles), half-widths (tiles), and
// how far a quaternion's squared length may stray from 1.
constexpr float kMaxGridCoordinate = 4096.0f;
constexpr float kMaxLaneCoordinate = 8.0f;
constexpr float kMaxHalfWidth = 8.0f;
constexpr float kUnitTolerance = 1e-3f;

}  // namespace TrackFileFormat
