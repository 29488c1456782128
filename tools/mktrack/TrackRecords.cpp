// Track records: made from a layout, written to the file's bytes, read back
// with the game loader's checks, and listed readably.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "Core/TrackFileFormat.h"
#include "Mktrack.h"
#include "TrackMath.h"

namespace mktrack {

namespace {

namespace format = TrackFileFormat;

// Sine and cosine of 45 degrees. A quaternion holds half its angle, so one quarter turn of 90
// degrees has this value in both y and w.
constexpr double kHalfRoot2 = 0.70710678118654752440;
// The frame of an element turned by q quarter turns about +y, exactly.
constexpr Quaternion kQuarterTurns[4] = {{0.0, 0.0, 0.0, 1.0},
                                         {0.0, kHalfRoot2, 0.0, kHalfRoot2},
                                         {0.0, 1.0, 0.0, 0.0},
                                         {0.0, -kHalfRoot2, 0.0, kHalfRoot2}};
// Two lane centres walked one after the other closer than this (world units)
// give the race path a chord it cannot fit.
constexpr double kShortestChord = 0.3;
// The race path samples this many waypoints per tile of chord.
constexpr double kWaypointsPerTile = 16.0;

// The product in x, y, z, w order, with b applied first: Rotate(Multiply(a, b), v) equals
// Rotate(a, Rotate(b, v)) for unit quaternions. Swapping the arguments in LaneRotation would pitch
// about the world's x axis instead of the lane's own.
Quaternion Multiply(const Quaternion& a, const Quaternion& b)
{
    return {
        a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1], a[3] * b[1] + a[1] * b[3] + a[2] * b[0] - a[0] * b[2],
        a[3] * b[2] + a[2] * b[3] + a[0] * b[1] - a[1] * b[0], a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

// The catalogue gives a lane point's heading along the lane: yaw about +y
// (positive turns +z toward +x) after pitch (positive raises the nose). The
// race path takes a lane point's +z as facing back along the lane, its +y as
// the road's up and forward x up as the side of the road's first edge, so
// the rotation written is the heading turned half round about the road's
// up: yaw + 180 degrees after the opposite pitch about +x.
Quaternion LaneRotation(double yawDegrees, double pitchDegrees)
{
    // Worked through: yaw 0 and pitch 0 give (0, 1, 0, 0), which takes +z to -z. With pitch 30, +z
    // ends at about (0, -0.5, -0.866), so the heading, its opposite, rises by 0.5 as a raised nose
    // should.
    const double yaw = (yawDegrees + 180.0) * std::numbers::pi / 180.0;
    const double pitch = pitchDegrees * std::numbers::pi / 180.0;
    Quaternion q = Multiply({0.0, std::sin(yaw / 2.0), 0.0, std::cos(yaw / 2.0)},
                            {std::sin(pitch / 2.0), 0.0, 0.0, std::cos(pitch / 2.0)});
    // cos(90 degrees) and its kind come out near 1e-17: such a component is 0.
    for (double& component : q) {
        // Without this, yaw 0 would leave about 6e-17 in w, because pi is rounded, and that noise
        // would reach the file and the dump. The limit lies far below any component that matters
        // to a float rotation.
        component = std::abs(component) < 1e-12 ? 0.0 : component;
    }
    return q;
}

// One stop of the walk. Both indices are those of the stored record, also where an element is
// walked backwards, so that a message can name the point as DumpTrack lists it.
struct WalkedPoint {
    size_t element;
    size_t lane;
    Vector centre;
};

// A world coordinate of a grid coordinate: 300 times it taken down to a
// multiple of 0.5, as the race path places elements.
double WorldCoordinate(float grid)
{
    // The cut goes toward zero, on both sides of it: 1.7 becomes 1.5 and gives 450, -1.7 becomes
    // -1.5 and gives -450, and 0.4 gives 0.
    return kTile * std::trunc(2.0 * static_cast<double>(grid)) / 2.0;
}

// The lane point's position is in tiles within the element's own frame, so it is turned by the
// element first, then scaled and added to the element's place. Only the grid part is cut to half
// tiles. Example: grid (1, 0, 0), one quarter turn and position (0, 0, 0.5) give the offset (0.5,
// 0, 0) and the centre (450, 0, 0). WalkElement in Road.cpp places its centres by the same sum, so
// the two have to change together.
Vector Centre(const ElementRecord& element, const LaneRecord& lane)
{
    const Vector offset = Rotate(Widen(element.orientation), Widen(lane.position));
    return {WorldCoordinate(element.grid[0]) + kTile * offset[0], WorldCoordinate(element.grid[1]) + kTile * offset[1],
            WorldCoordinate(element.grid[2]) + kTile * offset[2]};
}

// The lane centres in the order the race path walks a list: each element
// (its lane points backwards when it is not along the list), then the first
// element once more.
std::vector<WalkedPoint> Walk(const std::vector<ElementRecord>& list)
{
    // The list must hold at least one element, since the index is taken modulo its size; MakeTrack
    // and DecodeTrack both refuse an empty list. Elements with 3 and 2 lane points give 3 + 2 + 3
    // = 8 stops, and a single element is simply walked twice.
    std::vector<WalkedPoint> points;
    for (size_t i = 0; i <= list.size(); ++i) {
        const size_t e = i % list.size();
        const ElementRecord& element = list[e];
        for (size_t k = 0; k < element.lane.size(); ++k) {
            const size_t lane = element.along ? k : element.lane.size() - 1 - k;
            points.push_back({e, lane, Centre(element, element.lane[lane])});
        }
    }
    return points;
}

double Distance(const Vector& a, const Vector& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The Put functions append to the end of the buffer, low byte first whatever the machine's own
// order. Each has a counterpart in Reader that has to take the same number of bytes.
void PutU8(Bytes& out, uint8_t value)
{
    out.push_back(value);
}

void PutU16(Bytes& out, uint16_t value)
{
    // 0x1234 is written as 34 12; the cast keeps the low eight bits.
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(Bytes& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

void PutF32(Bytes& out, float value)
{
    // The bits are copied rather than the number converted, so a finite float comes back from
    // Reader::F32 exactly, down to the sign of a zero.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    PutU32(out, bits);
}

void PutText(Bytes& out, const std::string& text)
{
    // The length takes one byte and the text follows with no terminator. Text must therefore stay
    // within 255 bytes, and within kMaxTextLength for Reader::Text to accept it.
    PutU8(out, static_cast<uint8_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// Reads the file's fields in order; every read is checked against the bytes
// left, and a failure names the field and its byte offset.
class Reader {
public:
    // Only a reference is kept, so the bytes must outlive the reader and stay unchanged while it
    // is in use.
    explicit Reader(const Bytes& bytes) : m_bytes(bytes) {}

    size_t Offset() const { return m_at; }
    size_t Left() const { return m_bytes.size() - m_at; }

    // All reads end up here. The check comes before the position moves, so m_at never passes the
    // end and Left cannot wrap round. The pointer returned leads into the file's bytes and is no
    // copy; for a count of 0 it may be the end and must not be read through.
    const uint8_t* Take(size_t count, const std::string& what)
    {
        if (Left() < count) {
            throw Failure(what + ": the file ends at byte " + std::to_string(m_bytes.size()) + ", " +
                          std::to_string(count) + " bytes wanted at byte " + std::to_string(m_at));
        }
        const uint8_t* at = m_bytes.data() + m_at;
        m_at += count;
        return at;
    }
    uint8_t U8(const std::string& what) { return *Take(1, what); }
    uint16_t U16(const std::string& what)
    {
        const uint8_t* p = Take(2, what);
        return static_cast<uint16_t>(p[0] | p[1] << 8);
    }
    uint32_t U32(const std::string& what)
    {
        const uint8_t* p = Take(4, what);
        // Each byte is widened to unsigned before its shift: as a plain int, a top byte of 0x80 or
        // more would be shifted into the sign bit.
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[3]) << 24;
    }
    float F32(const std::string& what)
    {
        // Taken before the read, so that the message names the value's first byte and not the one
        // after it.
        const size_t at = m_at;
        const uint32_t bits = U32(what);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        // The range checks further on rely on this: every comparison with NaN is false, so a NaN
        // would pass both CheckRange and the half-width test.
        if (!std::isfinite(value)) {
            throw Failure(what + ": " + (std::isnan(value) ? "NaN" : "an infinite value") + " at byte " +
                          std::to_string(at));
        }
        return value;
    }
    std::string Text(const std::string& what)
    {
        const size_t at = m_at;
        const uint8_t length = U8(what);
        if (length > format::kMaxTextLength) {
            throw Failure(what + ": " + std::to_string(length) + " bytes at byte " + std::to_string(at) + ", at most " +
                          std::to_string(format::kMaxTextLength));
        }
        // A length of 0 is accepted here and gives an empty string, so a clip name may be empty.
        // Where a name is required, the caller checks for that itself.
        const uint8_t* p = Take(length, what);
        for (uint8_t i = 0; i < length; ++i) {
            if (p[i] < 0x20 || p[i] == 0x7F) {
                // The 1 steps over the length byte. Bytes from 0x80 up are let through, so UTF-8
                // names pass, while a line break, which would split a line of DumpTrack, does not.
                throw Failure(what + ": a control byte at byte " + std::to_string(at + 1 + i));
            }
        }
        return std::string(reinterpret_cast<const char*>(p), length);
    }
    bool Flag(const std::string& what)
    {
        // Values above 1 are refused rather than read as true, because the flag is kept as a bool
        // and EncodeTrack could not write such a byte back.
        const size_t at = m_at;
        const uint8_t value = U8(what);
        if (value > 1) {
            throw Failure(what + ": " + std::to_string(value) + " at byte " + std::to_string(at) + " is not 0 or 1");
        }
        return value == 1;
    }

private:
    // Not owned; see the constructor.
    const Bytes& m_bytes;
    size_t m_at = 0;
};

// The limit itself is allowed, on both sides of zero. The value must be finite already. The
// message prints the limit as an integer, so it reads correctly for whole limits only.
void CheckRange(float value, float limit, const std::string& what)
{
    if (std::abs(value) > limit) {
        char text[64];
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
        throw Failure(what + ": " + text + " is beyond " + std::to_string(static_cast<int>(limit)));
    }
}

std::array<float, 4> ReadQuaternion(Reader& reader, const std::string& what)
{
    std::array<float, 4> q{};
    double length = 0.0;
    for (float& component : q) {
        component = reader.F32(what);
        // Summed in double, so that the sum adds no float rounding of its own. The tolerance
        // applies to the squared length, which strays about twice as far as the length: 1.001
        // squared is about 1.002.
        length += static_cast<double>(component) * component;
    }
    if (std::abs(length - 1.0) > format::kUnitTolerance) {
        throw Failure(what + ": not of unit length (squared length " + std::to_string(length) + ")");
    }
    return q;
}

// Nine significant digits give a float back exactly; `decimals` from 0 on
// prints a fixed number of decimals instead.
std::string Number(double value, int decimals = -1)
{
    char text[64];
    if (decimals < 0) {
        std::snprintf(text, sizeof text, "%.9g", value);
    } else {
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
    }
    std::string out = text;
    // A coordinate that rounds to zero is printed as 0 whatever its sign.
    if (out.find_first_not_of("-0.") == std::string::npos) {
        // For example -0.0004 at three decimals comes out as "-0.000" and turns into "0", while
        // "-0.001" has a digit other than 0 and stays.
        out = "0";
    }
    return out;
}

template <size_t N>
std::string Numbers(const std::array<float, N>& values)
{
    std::string out;
    for (size_t i = 0; i < N; ++i) {
        // Commas without spaces keep a group of numbers one word in the dump's line.
        out += (i ? "," : "") + Number(values[i]);
    }
    return out;
}

// For values worked out in double, such as centres and headings, where a fixed number of decimals
// hides rounding noise. The form above prints the record's own floats in full.
std::string Numbers(const Vector& values, int decimals)
{
    return Number(values[0], decimals) + "," + Number(values[1], decimals) + "," + Number(values[2], decimals);
}

}  // namespace

// Builds the records list by list and throws Failure at the first list that breaks a rule. A
// list's chords are checked only when all its elements are in, because the walk closes the lap
// through the first element.
TrackRecord MakeTrack(const Layout& layout)
{
    if (layout.empty() || layout.size() > format::kMaxLists) {
        throw Failure("a track holds 1 to " + std::to_string(format::kMaxLists) + " lists, not " +
                      std::to_string(layout.size()));
    }
    TrackRecord track;
    for (size_t l = 0; l < layout.size(); ++l) {
        const PlacedList& placed = layout[l];
        if (placed.empty() || placed.size() > format::kMaxElementsPerList) {
            throw Failure("list " + std::to_string(l) + ": a list holds 1 to " +
                          std::to_string(format::kMaxElementsPerList) + " elements, not " +
                          std::to_string(placed.size()));
        }
        // This reference, and `element` and `lane` below, hold only until the next emplace_back on
        // the same vector, so each record is filled before the next one is added.
        std::vector<ElementRecord>& list = track.emplace_back();
        for (const Placement& placement : placed) {
            // The placement must point to a template; there is no test for null.
            const Template& kind = *placement.kind;
            ElementRecord& element = list.emplace_back();
            element.templateName = kind.name;
            element.flags = kind.start ? format::kFlagStart : 0;
            // Here the two flags are always opposites, but the file stores both and DecodeTrack
            // reads them independently. Walk goes by `along` alone.
            element.along = !placement.reversed;
            element.reversed = placement.reversed;
            element.clips = kind.clips;
            // Brings any count of turns, negative ones too, into 0 to 3 as an index: -1 % 4 is -1
            // in C++, then 3 after the addition, and 5 gives 1.
            const int quarter = ((placement.quarterTurns % 4) + 4) % 4;
            for (size_t i = 0; i < 4; ++i) {
                element.orientation[i] = static_cast<float>(kQuarterTurns[quarter][i]);
            }
            for (size_t i = 0; i < 3; ++i) {
                element.grid[i] = static_cast<float>(placement.grid[i]);
            }
            // A reversed element is left through its entry, heading its -z.
            const int heading = (((quarter + (placement.reversed ? 2 : kind.exitTurn)) % 4) + 4) % 4;
            // The file counts directions the other way round from the heading. One quarter turn
            // with an exit turn of 1 makes heading 2 and stores 1; a reversed element at three
            // quarter turns makes heading (3 + 2) % 4 = 1 and stores 2.
            element.exitDirection = static_cast<uint8_t>(3 - heading);
            for (const LanePointTemplate& source : kind.lane) {
                // Lane points stay in the template's order and frame, even for a reversed element.
                // Walk applies the order and Centre the element's turn; doing either here as well
                // would apply it twice.
                LaneRecord& lane = element.lane.emplace_back();
                for (size_t i = 0; i < 3; ++i) {
                    lane.position[i] = static_cast<float>(source.position[i]);
                }
                const Quaternion rotation = LaneRotation(source.yawDegrees, source.pitchDegrees);
                for (size_t i = 0; i < 4; ++i) {
                    lane.rotation[i] = static_cast<float>(rotation[i]);
                }
                lane.firstHalfWidth = static_cast<float>(source.firstHalfWidth);
                lane.secondHalfWidth = static_cast<float>(source.secondHalfWidth);
                lane.marker = static_cast<uint8_t>(source.marker);
            }
        }
        // Walked from the finished float records, so the distances tested are those of the values
        // to be written, not of the catalogue's doubles.
        const std::vector<WalkedPoint> walk = Walk(list);
        for (size_t i = 0; i + 1 < walk.size(); ++i) {
            // This also covers the joint between two elements: if one ends and the next begins on
            // the same spot, the distance is 0 and the list is refused, so only one of them may
            // carry the shared point. A list with one element of one lane point fails too, as it
            // follows itself.
            if (Distance(walk[i].centre, walk[i + 1].centre) < kShortestChord) {
                throw Failure("list " + std::to_string(l) + ": lane point " + std::to_string(walk[i].lane) +
                              " of element " + std::to_string(walk[i].element) + " and lane point " +
                              std::to_string(walk[i + 1].lane) + " of element " + std::to_string(walk[i + 1].element) +
                              ", walked one after the other, coincide");
            }
        }
    }
    return track;
}

// Writes the fields in exactly the order DecodeTrack reads them; a change to one needs the same
// change in the other. Nothing is checked here and counts are narrowed to their field's width, so
// the record must already keep the limits that DecodeTrack enforces.
Bytes EncodeTrack(const TrackRecord& track)
{
    Bytes out(std::begin(format::kMagic), std::end(format::kMagic));
    PutU16(out, format::kVersion);
    PutU16(out, static_cast<uint16_t>(track.size()));
    for (const std::vector<ElementRecord>& list : track) {
        PutU16(out, static_cast<uint16_t>(list.size()));
        for (const ElementRecord& element : list) {
            PutText(out, element.templateName);
            PutU32(out, element.flags);
            PutU8(out, element.along ? 1 : 0);
            PutU8(out, element.reversed ? 1 : 0);
            // No count is written: the number of clips is fixed, and their order gives them their
            // meaning, as DumpTrack labels them.
            for (const std::string& clip : element.clips) {
                PutText(out, clip);
            }
            for (const float component : element.orientation) {
                PutF32(out, component);
            }
            for (const float c : element.grid) {
                PutF32(out, c);
            }
            PutU8(out, element.exitDirection);
            PutU8(out, static_cast<uint8_t>(element.lane.size()));
            for (const LaneRecord& lane : element.lane) {
                for (const float c : lane.position) {
                    PutF32(out, c);
                }
                for (const float component : lane.rotation) {
                    PutF32(out, component);
                }
                PutF32(out, lane.firstHalfWidth);
                PutF32(out, lane.secondHalfWidth);
                PutU8(out, lane.marker);
            }
        }
    }
    return out;
}

// Each count is tested against its limit and against the bytes left before its records are built,
// and the first broken rule throws Failure, so no partly read track is returned.
TrackRecord DecodeTrack(const Bytes& bytes)
{
    Reader reader(bytes);
    const uint8_t* magic = reader.Take(4, "header");
    if (std::memcmp(magic, format::kMagic, 4) != 0) {
        throw Failure("header: not a track file (no \"ZTRK\" at its start)");
    }
    const uint16_t version = reader.U16("header");
    if (version != format::kVersion) {
        throw Failure("header: version " + std::to_string(version) + ", only " + std::to_string(format::kVersion) +
                      " is read");
    }
    const uint16_t listCount = reader.U16("header");
    if (listCount == 0 || listCount > format::kMaxLists) {
        throw Failure("header: " + std::to_string(listCount) + " lists, want 1 to " +
                      std::to_string(format::kMaxLists));
    }
    // A lower bound: each list needs its header and at least one element of the smallest size. It
    // turns away an impossible count early; the product is taken in 64 bits so that it cannot
    // wrap.
    if (uint64_t{listCount} * (format::kListHeaderSize + format::kMinElementSize) > reader.Left()) {
        throw Failure("header: " + std::to_string(listCount) + " lists cannot fit the " +
                      std::to_string(reader.Left()) + " bytes that follow");
    }
    TrackRecord track;
    for (uint16_t l = 0; l < listCount; ++l) {
        const std::string listAt = "list " + std::to_string(l);
        const uint16_t count = reader.U16(listAt);
        if (count == 0) {
            throw Failure(listAt + ": empty");
        }
        if (count > format::kMaxElementsPerList) {
            throw Failure(listAt + ": " + std::to_string(count) + " elements, at most " +
                          std::to_string(format::kMaxElementsPerList));
        }
        // Again only the least the elements can take. Names and further lane points make them
        // longer, so the reads below still check for themselves.
        if (uint64_t{count} * format::kMinElementSize > reader.Left()) {
            throw Failure(listAt + ": " + std::to_string(count) + " elements cannot fit the " +
                          std::to_string(reader.Left()) + " bytes that follow");
        }
        std::vector<ElementRecord>& list = track.emplace_back();
        for (uint16_t e = 0; e < count; ++e) {
            const std::string at = listAt + ", element " + std::to_string(e);
            ElementRecord& element = list.emplace_back();
            element.templateName = reader.Text(at + ", template name");
            if (element.templateName.empty()) {
                throw Failure(at + ": the template name is empty");
            }
            element.flags = reader.U32(at + ", flags");
            element.along = reader.Flag(at + ", along flag");
            element.reversed = reader.Flag(at + ", reversed flag");
            for (std::string& clip : element.clips) {
                clip = reader.Text(at + ", clip name");
            }
            element.orientation = ReadQuaternion(reader, at + ", orientation");
            for (float& c : element.grid) {
                c = reader.F32(at + ", grid position");
                CheckRange(c, format::kMaxGridCoordinate, at + ", grid position");
            }
            const size_t exitAt = reader.Offset();
            element.exitDirection = reader.U8(at + ", exit direction");
            if (element.exitDirection >= format::kExitDirectionCount) {
                throw Failure(at + ": exit direction " + std::to_string(element.exitDirection) + " at byte " +
                              std::to_string(exitAt) + " is not 0 to 3");
            }
            const uint8_t lanes = reader.U8(at + ", lane point count");
            // With no empty list and no element without lane points, the walk of a decoded list
            // has at least two stops, since the first element is repeated.
            if (lanes == 0 || lanes > format::kMaxLanePoints) {
                throw Failure(at + ": " + std::to_string(lanes) + " lane points, want 1 to " +
                              std::to_string(format::kMaxLanePoints));
            }
            // Lane points have a fixed size: 12 bytes of position, 16 of rotation, 8 of
            // half-widths and 1 of marker, 37 in all.
            if (size_t{lanes} * format::kLanePointSize > reader.Left()) {
                throw Failure(at + ": " + std::to_string(lanes) + " lane points cannot fit the " +
                              std::to_string(reader.Left()) + " bytes that follow");
            }
            for (uint8_t k = 0; k < lanes; ++k) {
                const std::string laneAt = at + ", lane point " + std::to_string(k);
                LaneRecord& lane = element.lane.emplace_back();
                for (float& c : lane.position) {
                    c = reader.F32(laneAt + ", position");
                    CheckRange(c, format::kMaxLaneCoordinate, laneAt + ", position");
                }
                lane.rotation = ReadQuaternion(reader, laneAt + ", rotation");
                lane.firstHalfWidth = reader.F32(laneAt + ", first half-width");
                lane.secondHalfWidth = reader.F32(laneAt + ", second half-width");
                for (const float width : {lane.firstHalfWidth, lane.secondHalfWidth}) {
                    if (width < 0.0f || width > format::kMaxHalfWidth) {
                        throw Failure(laneAt + ": a half-width outside 0 to " +
                                      std::to_string(static_cast<int>(format::kMaxHalfWidth)));
                    }
                }
                const size_t markerAt = reader.Offset();
                lane.marker = reader.U8(laneAt + ", marker");
                if (lane.marker > format::kMarkerMax) {
                    throw Failure(laneAt + ": marker " + std::to_string(lane.marker) + " at byte " +
                                  std::to_string(markerAt) + " is not 0, 1 or 2");
                }
            }
        }
    }
    // A file has to end with its last list, so a count that is too small shows up here instead of
    // silently dropping data.
    if (reader.Left() != 0) {
        throw Failure(std::to_string(reader.Left()) + " bytes follow the last list at byte " +
                      std::to_string(reader.Offset()));
    }
    return track;
}

// Prints the stored fields along with values derived from them: each lane point's world centre and
// heading, and for each list a summary of its walk. The version shown is the format's constant, as
// the record does not keep one.
std::string DumpTrack(const TrackRecord& track)
{
    std::string out =
        "track version=" + std::to_string(format::kVersion) + " lists=" + std::to_string(track.size()) + "\n";
    for (size_t l = 0; l < track.size(); ++l) {
        const std::vector<ElementRecord>& list = track[l];
        out += "list=" + std::to_string(l) + " elements=" + std::to_string(list.size()) + "\n";
        for (size_t e = 0; e < list.size(); ++e) {
            const ElementRecord& element = list[e];
            out += "element=" + std::to_string(e) + " template=" + element.templateName +
                   " flags=" + std::to_string(element.flags) + " along=" + (element.along ? "1" : "0") +
                   " reversed=" + (element.reversed ? "1" : "0") + " grid=" + Numbers(element.grid) +
                   " exit=" + std::to_string(element.exitDirection) + " orientation=" + Numbers(element.orientation) +
                   "\n";
            out += "clips success=\"" + element.clips[0] + "\" success_reversed=\"" + element.clips[1] +
                   "\" failure=\"" + element.clips[2] + "\" failure_reversed=\"" + element.clips[3] + "\"\n";
            for (size_t k = 0; k < element.lane.size(); ++k) {
                const LaneRecord& lane = element.lane[k];
                const Quaternion orientation = Widen(element.orientation);
                // The lane's heading: the lane point's +z faces back.
                const Vector forward = Rotate(orientation, Rotate(Widen(lane.rotation), {0.0, 0.0, -1.0}));
                out += "lane=" + std::to_string(k) + " position=" + Numbers(lane.position) +
                       " rotation=" + Numbers(lane.rotation) + " widths=" + Number(lane.firstHalfWidth) + "," +
                       Number(lane.secondHalfWidth) + " marker=" + std::to_string(lane.marker) +
                       " centre=" + Numbers(Centre(element, lane), 3) + " forward=" + Numbers(forward, 6) + "\n";
            }
        }
        // Per chord the race path samples trunc(chord * 16 / 300) waypoints,
        // at least one, and one more ends the path.
        const std::vector<WalkedPoint> walk = Walk(list);
        // Stays infinite when the walk has fewer than two stops. MakeTrack's chord limit is not
        // applied on decoding, so for a file read back this figure is where a short chord shows.
        double shortest = INFINITY;
        // Starts at the one waypoint that ends the path; the loop adds those of each chord.
        int64_t waypoints = 1;
        for (size_t i = 0; i + 1 < walk.size(); ++i) {
            const double chord = Distance(walk[i].centre, walk[i + 1].centre);
            shortest = std::min(shortest, chord);
            // The race path lets a chord a hair short of a whole number of
            // samples reach it (float lane points).
            waypoints += std::max<int64_t>(1, static_cast<int64_t>(chord * kWaypointsPerTile / kTile + 1e-4));
        }
        // The points include the first element's second pass, so they exceed the lane points
        // listed above by that element's count.
        out += "walk list=" + std::to_string(l) + " points=" + std::to_string(walk.size()) +
               " shortest=" + Number(shortest, 3) + " waypoints=" + std::to_string(waypoints) + "\n";
    }
    return out;
}

}  // namespace mktrack
