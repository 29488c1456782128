/*
 * Picks a level of detail for a bounding box from a list of thresholds, each paired with a
 * hysteresis value. One selector compares the distance from the eye to the box, the other the area
 * the box covers on the screen. With n thresholds the result runs from 0 to n, and n means that no
 * threshold was met. Both keep their lists in the base class, which also writes and reads them;
 * after a read, onValuesChanged lets a selector rebuild what it derives from them. createSubset
 * makes a new selector for a mesh that keeps just some of its levels.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "tessel/collada/ILODSelector.h"
#include "tessel/core/matrix4.h"
#include "tessel/core/vector4d.h"
#include "tessel/io/IReadFile.h"
#include "tessel/io/IWriteFile.h"
#include "tessel/scene/ICameraSceneNode.h"

namespace tessel::collada {

namespace {

// Stands in for the distance when there is no camera, and closes the list of squared thresholds.
constexpr f32 kLODFarthest = std::numeric_limits<f32>::max();

void putLODBytes(io::IWriteFile& out, const void* bytes, u32 size)
{
    if (size != 0) {
        out.write(bytes, size);
    }
}

// Writes a value with its lowest byte first on any machine; takeLODValue undoes the same swap.
template <typename T>
void putLODValue(io::IWriteFile& out, T value)
{
    u8 bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    if constexpr (std::endian::native == std::endian::big) {
        std::reverse(bytes, bytes + sizeof(T));
    }
    out.write(bytes, sizeof(T));
}

// Returns false on a short read and then leaves value as it was.
template <typename T>
bool takeLODValue(io::IReadFile& in, T& value)
{
    u8 bytes[sizeof(T)];
    if (in.read(bytes, sizeof(T)) != static_cast<s32>(sizeof(T))) {
        return false;
    }
    if constexpr (std::endian::native == std::endian::big) {
        std::reverse(bytes, bytes + sizeof(T));
    }
    std::memcpy(&value, bytes, sizeof(T));
    return true;
}

// The 8-bit count limits the list to 255 values. After a failure the list is partly filled and
// must be dropped.
bool takeLODFloats(io::IReadFile& in, std::vector<f32>& values, u8 count)
{
    values.resize(count);
    for (f32& value : values) {
        if (!takeLODValue(in, value)) {
            return false;
        }
    }
    return true;
}

// Squared distance from `point` to the closest point of `box`.
f32 lodSquaredDistanceToBox(const core::vector3df& point, const core::aabbox3df& box)
{
    // Clamping each axis gives the closest point, and a point inside the box clamps to itself, for
    // a distance of 0. With x = 12, a box from 0 to 10 and the other axes inside, the result is 2
    // * 2 = 4.
    const core::vector3df closest(std::clamp(point.X, box.MinEdge.X, box.MaxEdge.X),
                                  std::clamp(point.Y, box.MinEdge.Y, box.MaxEdge.Y),
                                  std::clamp(point.Z, box.MinEdge.Z, box.MaxEdge.Z));
    return point.getDistanceFromSQ(closest);
}

// The silhouette of a box seen from each outcode of the eye (Schmalstieg
// and Tobler): the corners in order, 0 entries for none.
struct SSilhouette {
    u8 count;
    u8 corners[6];
};

// Indexed by the bits that getProjectedArea sets. An eye cannot be both below and above the box on
// one axis, so rows such as 3 (both x bits) and 12 (both y bits) are empty. The highest usable row
// is 42 = 32 + 8 + 2.
constexpr SSilhouette kSilhouettes[43] = {
    {0, {}},                  // 0 inside
    {4, {0, 4, 7, 3}},        // 1
    {4, {1, 2, 6, 5}},        // 2
    {0, {}},                  // 3
    {4, {0, 1, 5, 4}},        // 4
    {6, {0, 1, 5, 4, 7, 3}},  // 5
    {6, {0, 1, 2, 6, 5, 4}},  // 6
    {0, {}},                  // 7
    {4, {2, 3, 7, 6}},        // 8
    {6, {0, 4, 7, 6, 2, 3}},  // 9
    {6, {1, 2, 3, 7, 6, 5}},  // 10
    {0, {}},                  // 11
    {0, {}},                  // 12
    {0, {}},                  // 13
    {0, {}},                  // 14
    {0, {}},                  // 15
    {4, {4, 5, 6, 7}},        // 16
    {6, {0, 4, 5, 6, 7, 3}},  // 17
    {6, {1, 2, 6, 7, 4, 5}},  // 18
    {0, {}},                  // 19
    {6, {0, 1, 5, 6, 7, 4}},  // 20
    {6, {0, 1, 5, 6, 7, 3}},  // 21
    {6, {0, 1, 2, 6, 7, 4}},  // 22
    {0, {}},                  // 23
    {6, {2, 3, 7, 4, 5, 6}},  // 24
    {6, {0, 4, 5, 6, 2, 3}},  // 25
    {6, {1, 2, 3, 7, 4, 5}},  // 26
    {0, {}},                  // 27
    {0, {}},                  // 28
    {0, {}},                  // 29
    {0, {}},                  // 30
    {0, {}},                  // 31
    {4, {0, 3, 2, 1}},        // 32
    {6, {0, 4, 7, 3, 2, 1}},  // 33
    {6, {0, 3, 2, 6, 5, 1}},  // 34
    {0, {}},                  // 35
    {6, {0, 3, 2, 1, 5, 4}},  // 36
    {6, {1, 5, 4, 7, 3, 2}},  // 37
    {6, {0, 3, 2, 6, 5, 4}},  // 38
    {0, {}},                  // 39
    {6, {0, 3, 7, 6, 2, 1}},  // 40
    {6, {0, 4, 7, 6, 2, 1}},  // 41
    {6, {0, 3, 7, 6, 5, 1}},  // 42
};

// Needs lists of equal length, positive thresholds and hysteresis below its threshold. Otherwise
// the test of distance plus hysteresis against the threshold could never pass. The comparisons are
// negated so that NaN is refused too.
bool distanceValuesValid(const std::vector<f32>& thresholds, const std::vector<f32>& hysteresis)
{
    if (thresholds.size() != hysteresis.size()) {
        return false;
    }
    for (std::size_t i = 0; i < thresholds.size(); ++i) {
        if (!(thresholds[i] > 0.0f) || !(hysteresis[i] < thresholds[i])) {
            return false;
        }
    }
    return true;
}

// Needs lists of equal length and thresholds below the limit. NaN fails the comparison, and
// negative thresholds pass.
bool areaValuesValid(const std::vector<f32>& thresholds, const std::vector<f32>& hysteresis)
{
    if (thresholds.size() != hysteresis.size()) {
        return false;
    }
    return std::all_of(thresholds.begin(), thresholds.end(), [](f32 value) { return value < 4294967296.0f; });
}

}  // namespace

// --- Common stream operations ---

void ILODSelector::writeRaw(io::IWriteFile& out) const
{
    // The lists go out without their counts, so a reader has to know them from elsewhere. The
    // name's length includes the closing zero: "ab" is written as 3 and then three bytes.
    putLODBytes(out, m_Thresholds.data(), static_cast<u32>(m_Thresholds.size() * sizeof(f32)));
    putLODBytes(out, m_Hysteresis.data(), static_cast<u32>(m_Hysteresis.size() * sizeof(f32)));
    putLODValue<u32>(out, static_cast<u32>(m_Name.size() + 1));
    out.write(m_Name.c_str(), static_cast<u32>(m_Name.size() + 1));
}

// Writes the fields in the order in which read takes them: type, name, thresholds, hysteresis.
// Counts and data are cut to the same limit, so the stream stays consistent: of 300 thresholds,
// the count says 255 and 255 values follow.
void ILODSelector::write(io::IWriteFile& out) const
{
    putLODValue<u32>(out, getType());
    // The stream format counts with 16 and 8 bits.
    const auto nameLength = static_cast<u16>(std::min<std::size_t>(m_Name.size(), 0xFFFF));
    putLODValue<u16>(out, nameLength);
    putLODBytes(out, m_Name.data(), nameLength);
    const auto thresholdCount = static_cast<u8>(std::min<std::size_t>(m_Thresholds.size(), 0xFF));
    putLODValue<u8>(out, thresholdCount);
    for (u32 i = 0; i < thresholdCount; ++i) {
        putLODValue<f32>(out, m_Thresholds[i]);
    }
    const auto hysteresisCount = static_cast<u8>(std::min<std::size_t>(m_Hysteresis.size(), 0xFF));
    putLODValue<u8>(out, hysteresisCount);
    for (u32 i = 0; i < hysteresisCount; ++i) {
        putLODValue<f32>(out, m_Hysteresis[i]);
    }
}

// Reads everything into locals and takes it over at the end, so a short stream leaves the selector
// unchanged.
bool ILODSelector::read(io::IReadFile& in)
{
    u32 type = 0;
    u16 nameLength = 0;
    if (!takeLODValue(in, type) || !takeLODValue(in, nameLength)) {
        return false;
    }
    std::string name(nameLength, '\0');
    if (nameLength != 0 && in.read(name.data(), nameLength) != nameLength) {
        return false;
    }
    u8 count = 0;
    std::vector<f32> thresholds;
    std::vector<f32> hysteresis;
    if (!takeLODValue(in, count) || !takeLODFloats(in, thresholds, count) || !takeLODValue(in, count) ||
        !takeLODFloats(in, hysteresis, count)) {
        return false;
    }
    m_Name = std::move(name);
    m_Thresholds = std::move(thresholds);
    m_Hysteresis = std::move(hysteresis);
    // The squared lists must follow the new values, or selectLevelFromPoint would go on using the
    // old ones.
    onValuesChanged();
    return true;
}

// --- 'rang' ---

CDistanceLODSelector::CDistanceLODSelector(const f32* thresholds, const f32* hysteresis, u32 count)
{
    // Both arrays must hold count values. If either is null the selector has no thresholds, and
    // selectLevel then returns 0.
    if (thresholds != nullptr && hysteresis != nullptr) {
        m_Thresholds.assign(thresholds, thresholds + count);
        m_Hysteresis.assign(hysteresis, hysteresis + count);
    }
    onValuesChanged();
}

CDistanceLODSelector::CDistanceLODSelector(const std::vector<f32>& thresholds, const std::vector<f32>& hysteresis)
{
    // Lists that fail the check are dropped as a whole, which leaves a selector without
    // thresholds.
    if (distanceValuesValid(thresholds, hysteresis)) {
        m_Thresholds = thresholds;
        m_Hysteresis = hysteresis;
    }
    onValuesChanged();
}

// Keeps squares so that selectLevelFromPoint needs no square root. Both lists end up one entry
// longer than their sources, so index n is valid in them as well.
void CDistanceLODSelector::onValuesChanged()
{
    m_SquaredThresholds.clear();
    m_SquaredHysteresis.clear();
    for (const f32 value : m_Thresholds) {
        m_SquaredThresholds.push_back(value * value);
    }
    m_SquaredThresholds.push_back(kLODFarthest);
    for (const f32 value : m_Hysteresis) {
        m_SquaredHysteresis.push_back(value * value);
    }
    m_SquaredHysteresis.push_back(0.0f);
}

s32 CDistanceLODSelector::selectLevel(scene::ICameraSceneNode* camera, const core::aabbox3df& bounds, s32 currentLevel,
                                      f32 maxDistance)
{
    const auto n = static_cast<s32>(m_Thresholds.size());
    if (n == 0) {
        return 0;
    }
    // Without a camera the distance is the largest float, so ordinary thresholds fail and the
    // result is n.
    const f32 d =
        camera != nullptr ? std::sqrt(lodSquaredDistanceToBox(camera->getAbsolutePosition(), bounds)) : kLODFarthest;
    // A negative maxDistance turns the limit off; a distance at or past the limit gives the last
    // level at once.
    if (maxDistance >= 0.0f && !(d < maxDistance)) {
        return n;
    }
    // The first threshold above the distance wins. With thresholds 10 and 20, distance 12 and
    // current level 1, 12 < 10 fails and 12 < 20 holds, so the result is 1.
    for (s32 i = 0; i < n; ++i) {
        const f32 v = i <= currentLevel ? d : d + m_Hysteresis[static_cast<u32>(i)];
        if (v < m_Thresholds[static_cast<u32>(i)]) {
            return i;
        }
    }
    return n;
}

s32 CDistanceLODSelector::selectLevelFromPoint(scene::ICameraSceneNode* /*camera*/, const core::vector3df& point,
                                               const core::aabbox3df& bounds, s32 currentLevel, f32 maxSquaredDistance)
{
    const auto n = static_cast<s32>(m_Thresholds.size());
    const f32 d2 = lodSquaredDistanceToBox(point, bounds);
    // The limit is squared as well, so a range of 50 is passed as 2500. A negative limit does not
    // turn the check off here: it gives n.
    if (!(maxSquaredDistance > d2)) {
        return n;
    }
    s32 i = 0;
    // Both loops share i: the second goes on with the levels after the current one. A negative
    // current level skips the first loop.
    for (; i <= currentLevel && i < n; ++i) {
        if (d2 < m_SquaredThresholds[static_cast<u32>(i)]) {
            return i;
        }
    }
    for (; i < n; ++i) {
        if (d2 + m_SquaredHysteresis[static_cast<u32>(i)] < m_SquaredThresholds[static_cast<u32>(i)]) {
            return i;
        }
    }
    return n;
}

// n thresholds separate n + 1 levels, so a subset needs one threshold fewer than the levels it
// keeps. Bits of levelMask stand for levels, and levels from 32 on count as dropped.
boost::intrusive_ptr<ILODSelector> CDistanceLODSelector::createSubset(u32 levelMask, bool keepFirst) const
{
    const u32 n = static_cast<u32>(m_Thresholds.size());
    std::vector<f32> thresholds;
    std::vector<f32> hysteresis;
    if (keepFirst) {
        u32 kept = 0;
        for (u32 level = 0; level <= n && level < 32; ++level) {
            kept += (levelMask >> level) & 1u;
        }
        // Takes the leading thresholds, whichever levels were kept. With three thresholds and mask
        // 1011 in binary, three levels remain and thresholds 0 and 1 are used.
        for (u32 i = 0; i + 1 < kept && i < n; ++i) {
            thresholds.push_back(m_Thresholds[i]);
            hysteresis.push_back(m_Hysteresis[i]);
        }
    } else {
        // Dropping a level removes the threshold before it, or the one after it if that is already
        // gone. With thresholds 10, 20 and 30 and levels 0 and 3 kept, level 1 removes 10 and
        // level 2 removes 20, so level 0 now reaches to 30. With levels 2 and 3 kept, level 0
        // removes 10, level 1 finds it gone and removes 20, and 30 still separates the two.
        std::vector<bool> removed(n, false);
        for (u32 level = 0; level <= n; ++level) {
            if (level < 32 && ((levelMask >> level) & 1u) != 0) {
                continue;
            }
            if (level == 0) {
                if (n > 0) {
                    removed[0] = true;
                }
            } else if (!removed[level - 1]) {
                removed[level - 1] = true;
            } else if (level < n) {
                removed[level] = true;
            }
        }
        for (u32 i = 0; i < n; ++i) {
            if (!removed[i]) {
                thresholds.push_back(m_Thresholds[i]);
                hysteresis.push_back(m_Hysteresis[i]);
            }
        }
    }
    // This constructor checks the lists again.
    boost::intrusive_ptr<ILODSelector> subset(new CDistanceLODSelector(thresholds, hysteresis));
    subset->setName(getName());
    return subset;
}

// --- 'proj' ---

CProjectedAreaLODSelector::CProjectedAreaLODSelector(const f32* thresholds, const f32* hysteresis, u32 count)
{
    if (thresholds != nullptr && hysteresis != nullptr) {
        m_Thresholds.assign(thresholds, thresholds + count);
        m_Hysteresis.assign(hysteresis, hysteresis + count);
    }
}

CProjectedAreaLODSelector::CProjectedAreaLODSelector(const std::vector<f32>& thresholds,
                                                     const std::vector<f32>& hysteresis)
{
    if (areaValuesValid(thresholds, hysteresis)) {
        m_Thresholds = thresholds;
        m_Hysteresis = hysteresis;
    }
}

// Projects the silhouette corners and measures the polygon they form. The unit is that of
// coordinates after the division by w, in which the whole view is 2 wide and 2 high, for an area
// of 4. Corners are not clipped to the view, so the result can be larger. It is -1 when the table
// has no silhouette, as for an eye inside the box.
f32 CProjectedAreaLODSelector::getProjectedArea(scene::ICameraSceneNode& camera, const core::aabbox3df& box)
{
    const core::vector3df eye = camera.getAbsolutePosition();
    // One bit for each side of the box that the eye lies beyond. An eye below min x and above max
    // y gives 1 + 8 = 9, a row with six corners because two faces are seen.
    u32 outcode = 0;
    outcode |= eye.X < box.MinEdge.X ? 1u : 0u;
    outcode |= eye.X > box.MaxEdge.X ? 2u : 0u;
    outcode |= eye.Y < box.MinEdge.Y ? 4u : 0u;
    outcode |= eye.Y > box.MaxEdge.Y ? 8u : 0u;
    outcode |= eye.Z > box.MaxEdge.Z ? 16u : 0u;
    outcode |= eye.Z < box.MinEdge.Z ? 32u : 0u;
    if (outcode >= std::size(kSilhouettes) || kSilhouettes[outcode].count == 0) {
        return -1.0f;
    }
    const SSilhouette& silhouette = kSilhouettes[outcode];
    const core::matrix4& view = camera.getViewMatrix();
    const core::matrix4& projection = camera.getProjectionMatrix();
    f32 x[6];
    f32 y[6];
    for (u32 i = 0; i < silhouette.count; ++i) {
        const u8 corner = silhouette.corners[i];
        // Corners 0-3 lie at min z, 4-7 at max z; in each square x goes
        // min, max, max, min and y min, min, max, max.
        const bool maxX = (corner & 3u) == 1u || (corner & 3u) == 2u;
        const bool maxY = (corner & 3u) >= 2u;
        const bool maxZ = corner >= 4u;
        core::vector3df point(maxX ? box.MaxEdge.X : box.MinEdge.X, maxY ? box.MaxEdge.Y : box.MinEdge.Y,
                              maxZ ? box.MaxEdge.Z : box.MinEdge.Z);
        view.transformVect(point);
        core::vector4df clip;
        projection.transformVect(clip, core::vector4df(point.X, point.Y, point.Z, 1.0f));
        // A w of 0 is replaced by 1 to avoid dividing by zero.
        const f32 w = clip.W != 0.0f ? clip.W : 1.0f;
        x[i] = clip.X / w;
        y[i] = clip.Y / w;
    }
    // Adds up the polygon's edges, the last one leading back to the first corner; half the sum is
    // the signed area. For the unit square (0,0), (1,0), (1,1), (0,1) the terms are 0, -2, 0 and
    // 0, which gives -1 and so an area of 1.
    f32 sum = 0.0f;
    for (u32 a = 0; a < silhouette.count; ++a) {
        const u32 b = (a + 1) % silhouette.count;
        sum += (x[a] + x[b]) * (y[a] - y[b]);
    }
    // The sign follows the winding on the screen, which the engine's
    // handedness decides; the area is its size.
    return std::abs(sum * 0.5f);
}

s32 CProjectedAreaLODSelector::selectLevel(scene::ICameraSceneNode* camera, const core::aabbox3df& bounds,
                                           s32 currentLevel, f32 /*maxDistance*/)
{
    const auto n = static_cast<s32>(m_Thresholds.size());
    const f32 area = camera != nullptr ? getProjectedArea(*camera, bounds) : 0.0f;
    s32 i = 0;
    // Stops at the first threshold below the area, so thresholds are expected from large to small.
    // With 0.5 and 0.1, an area of 0.3 gives level 1.
    while (i < n && !(m_Thresholds[static_cast<u32>(i)] < area)) {
        ++i;
    }
    // Coming from a coarser level, the area must pass the threshold by the hysteresis before the
    // finer level is taken. With threshold 0.5, hysteresis 0.05 and current level 1, an area of
    // 0.52 stays at 1 because 0.5 > 0.47, while 0.6 moves to 0.
    if (i < n && currentLevel > i && m_Thresholds[static_cast<u32>(i)] > area - m_Hysteresis[static_cast<u32>(i)]) {
        return i + 1;
    }
    return i;
}

s32 CProjectedAreaLODSelector::selectLevelFromPoint(scene::ICameraSceneNode* camera, const core::vector3df& /*point*/,
                                                    const core::aabbox3df& bounds, s32 currentLevel,
                                                    f32 /*maxSquaredDistance*/)
{
    // The area depends on the camera and the box alone, so the point and the distance limit play
    // no part.
    return selectLevel(camera, bounds, currentLevel, -1.0f);
}

// Here a threshold goes with the level of the same number, and the bit of level n is not looked
// at. With three thresholds and mask 101 in binary, keepFirst takes thresholds 0 and 1, the other
// way 0 and 2.
boost::intrusive_ptr<ILODSelector> CProjectedAreaLODSelector::createSubset(u32 levelMask, bool keepFirst) const
{
    const u32 n = static_cast<u32>(m_Thresholds.size());
    std::vector<f32> thresholds;
    std::vector<f32> hysteresis;
    if (keepFirst) {
        u32 kept = 0;
        for (u32 level = 0; level < n && level < 32; ++level) {
            kept += (levelMask >> level) & 1u;
        }
        // kept counts bits below n, so it cannot pass the end of either list.
        thresholds.assign(m_Thresholds.begin(), m_Thresholds.begin() + kept);
        hysteresis.assign(m_Hysteresis.begin(), m_Hysteresis.begin() + kept);
    } else {
        for (u32 level = 0; level < n && level < 32; ++level) {
            if (((levelMask >> level) & 1u) != 0) {
                thresholds.push_back(m_Thresholds[level]);
                hysteresis.push_back(m_Hysteresis[level]);
            }
        }
    }
    boost::intrusive_ptr<ILODSelector> subset(new CProjectedAreaLODSelector(thresholds, hysteresis));
    subset->setName(getName());
    return subset;
}

}  // namespace tessel::collada
