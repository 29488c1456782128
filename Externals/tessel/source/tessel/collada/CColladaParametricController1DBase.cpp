// The circular one-dimensional parametric controller.
#include <cmath>

#include "animation/ParametricControllers.h"
#include "tessel/collada/animation/ParametricControllerLayout.h"
#include "tessel/core/loadBytes.h"
#include "zkf/core/Assert.h"

namespace tessel::collada {

namespace {

namespace pkg = res::package;

constexpr f32 CircularTwoPi = 6.2831855f;
constexpr f32 CircularInverseTwoPi = 0.15915494f;

}  // namespace

// Takes the tables from packed data and checks their cross references once, so that computeWeights
// can follow the indices without testing them again.
CColladaParametricController1DBase::CColladaParametricController1DBase(
    const char* name, const boost::intrusive_ptr<IAnimationClipMap>& map, const SParametricData& data)
    : IParametricController(EPCT_CIRCULAR_1D, name, map)
{
    CParametricDataReader reader(data);
    const u8* record = reader.record(data.Data, pkg::Circular1DSize, "the data leaves the file");
    // Passes null on when the record itself couldn't be read, instead of forming a pointer from
    // it.
    const auto field = [&](u32 offset) { return record != nullptr ? record + offset : nullptr; };
    // One element of 24 bytes holds two vectors: the zero direction, then the normal at byte 12.
    const u8* axes = reader.array(field(pkg::Data1DAxes), 1, 24, "axes outside the file");
    m_Count = reader.readS32(field(pkg::Data1DPointCount));
    m_Points = reader.array(field(pkg::Data1DPoints), m_Count, pkg::Point1DSize, "points outside the file");
    const s32 segments = reader.readS32(field(pkg::CircularSegmentCount));
    m_Segments =
        reader.array(field(pkg::CircularSegments), segments, pkg::CircularSegmentSize, "segments outside the file");
    m_BucketCount = reader.readS32(field(pkg::CircularBucketCount));
    m_Buckets =
        reader.array(field(pkg::CircularBuckets), m_BucketCount, pkg::CircularBucketSize, "buckets outside the file");
    const s32 listed = reader.readS32(field(pkg::CircularListCount));
    m_List = reader.array(field(pkg::CircularList), listed, 2, "segment list outside the file");
    for (s32 s = 0; reader.ok() && s < segments; ++s) {
        const u8* segment = m_Segments + pkg::CircularSegmentSize * static_cast<u32>(s);
        if (core::loadBytes<u16>(segment) >= m_Count || core::loadBytes<u16>(segment + 2) >= m_Count) {
            reader.fail("a segment names a point past the points");
        }
    }
    for (s32 b = 0; reader.ok() && b < m_BucketCount; ++b) {
        const u8* bucket = m_Buckets + pkg::CircularBucketSize * static_cast<u32>(b);
        // Both 16-bit values are widened to int before adding, so the sum can't wrap. A start of 6
        // and a count of 3 need 9 entries and fail on a list of 8.
        if (core::loadBytes<u16>(bucket) + core::loadBytes<u16>(bucket + 2) > listed) {
            reader.fail("a bucket leaves the segment list");
        }
    }
    for (s32 i = 0; reader.ok() && i < listed; ++i) {
        if (core::loadBytes<u16>(m_List + 2 * static_cast<u32>(i)) >= segments) {
            reader.fail("the segment list names a segment past the segments");
        }
    }
    if (!reader.ok()) {
        // With both counts at 0, computeWeights finds neither bucket nor point and returns 0
        // results.
        m_Count = 0;
        m_BucketCount = 0;
        reject(reader.failure());
        return;
    }
    m_Zero = loadParametricVector(axes);
    m_Normal = loadParametricVector(axes + 12);
    // The direction a quarter turn on from zero. A zero direction of (1, 0, 0) and a normal of (0,
    // 0, 1) give (0, 1, 0).
    m_Third = m_Normal.crossProduct(m_Zero);
}

// A point record starts with its 4-byte key; the position on the circle follows.
f32 CColladaParametricController1DBase::position(s32 point) const
{
    return core::loadBytes<f32>(m_Points + pkg::Point1DSize * static_cast<u32>(point) + 4);
}

s32 CColladaParametricController1DBase::key(s32 point) const
{
    return core::loadBytes<s32>(m_Points + pkg::Point1DSize * static_cast<u32>(point));
}

// Maps a direction to a fraction of a turn. Length cancels out in atan2, and negative angles gain
// a full turn: a quarter turn backwards becomes three quarters, 0.75.
f32 CColladaParametricController1DBase::toSpace(const core::vector3df& parameter) const
{
    f32 angle = std::atan2(m_Third.dotProduct(parameter), m_Zero.dotProduct(parameter));
    if (angle < 0.0f) {
        angle += CircularTwoPi;
    }
    return angle * CircularInverseTwoPi;
}

// Inverse of toSpace for directions in the circle's plane: 0 gives m_Zero and 0.25 gives m_Third.
core::vector3df CColladaParametricController1DBase::fromSpace(f32 x) const
{
    const f32 angle = CircularTwoPi * x;
    return m_Zero * std::cos(angle) + m_Third * std::sin(angle);
}

// Blends the two points of the segment containing the parameter, or falls back to the nearest
// point. Returns the number of results written, so the array needs room for two. The clamped
// output differs from the input only in the fallback.
s32 CColladaParametricController1DBase::computeWeights(const core::vector3df& parameter, SParametricResult* results,
                                                       core::vector3df* clamped) const
{
    const f32 u = toSpace(parameter);
    if (clamped != nullptr) {
        *clamped = parameter;
    }
    // Scaling by the count less one keeps u = 1 inside the last bucket. With 9 buckets, u = 0.5
    // lands in bucket 4.
    const f32 bucketAt = u * static_cast<f32>(m_BucketCount - 1);
    if (m_BucketCount >= 1 && bucketAt >= 0.0f && bucketAt < static_cast<f32>(m_BucketCount)) {
        const u8* bucket = m_Buckets + pkg::CircularBucketSize * static_cast<u32>(bucketAt);
        const u32 first = core::loadBytes<u16>(bucket);
        const u32 count = core::loadBytes<u16>(bucket + 2);
        for (u32 i = first; i < first + count; ++i) {
            const u8* segment = m_Segments + pkg::CircularSegmentSize * core::loadBytes<u16>(m_List + 2 * i);
            const s32 a = core::loadBytes<u16>(segment);
            const s32 b = core::loadBytes<u16>(segment + 2);
            const f32 inverse = core::loadBytes<f32>(segment + 4);
            const f32 pa = position(a);
            const f32 pb = position(b);
            f32 w0 = 0.0f;
            f32 w1 = 0.0f;
            if (pa <= pb) {
                if (u < pa || u > pb) {
                    continue;
                }
                // From 0.2 to 0.6 with a stored inverse length of 2.5, u = 0.3 gives w1 = 0.25 and
                // w0 = 0.75.
                w1 = (u - pa) * inverse;
                w0 = 1.0f - w1;
            } else if (u >= pa) {
                // Here the segment runs through the zero point, and u lies before it. From 0.9 to
                // 0.1 with inverse 5, u = 0.95 gives w1 = 0.25.
                w1 = (u - pa) * inverse;
                w0 = 1.0f - w1;
            } else if (u <= pb) {
                // Past the zero point the distance is measured back from the end: u = 0.05 in the
                // same segment gives w0 = 0.25 and w1 = 0.75.
                w0 = (pb - u) * inverse;
                w1 = 1.0f - w0;
            } else {
                continue;
            }
            ZKF_ASSERT_MSG(w0 >= 0.0f && w0 <= 1.0f, "w0 >= 0.0f && w0 <= 1.0f");
            ZKF_ASSERT_MSG(w1 >= 0.0f && w1 <= 1.0f, "w1 >= 0.0f && w1 <= 1.0f");
            results[0] = {key(a), w0};
            results[1] = {key(b), w1};
            return 2;
        }
    }
    // Not covered: the nearest point around the circle.
    s32 nearest = -1;
    f32 best = 0.0f;
    for (s32 p = 0; p < m_Count; ++p) {
        f32 distance = std::fabs(u - position(p));
        // More than half a turn apart is shorter the other way: 0.95 and 0.05 differ by 0.9, which
        // becomes 0.1.
        if (distance > 0.5f) {
            distance = 1.0f - distance;
        }
        // The strict comparison keeps the earlier point on a tie.
        if (nearest < 0 || distance < best) {
            nearest = p;
            best = distance;
        }
    }
    if (nearest < 0) {
        return 0;
    }
    results[0] = {key(nearest), 1.0f};
    // The parameter has been moved to the chosen point, so the caller gets that point's direction.
    if (clamped != nullptr) {
        *clamped = fromSpace(position(nearest));
    }
    return 1;
}

}  // namespace tessel::collada
