/*
 * Turns a parameter vector into clips and weights on a blender. create picks a controller by type,
 * and a linear controller's constructor locates its tables in the file data through
 * CParametricDataReader, which checks them against the bounds of that data. Later, apply asks
 * computeWeights for pairs of key and weight, looks the keys up in the clip map and sets the
 * resulting clips and weights on the blender.
 */
#include "tessel/collada/animation/IParametricController.h"

#include <algorithm>

#include "ParametricControllers.h"
#include "tessel/collada/animation/CSceneNodeAnimatorBlender.h"
#include "tessel/collada/animation/IAnimationClipMap.h"
#include "tessel/collada/animation/ParametricControllerLayout.h"
#include "tessel/core/loadBytes.h"
#include "tessel/os/Printer.h"

namespace tessel::collada {

namespace pkg = res::package;

bool CParametricDataReader::inside(const u8* at, u64 size) const
{
    if (m_Begin == nullptr || at == nullptr || at < m_Begin) {
        return false;
    }
    const auto position = static_cast<u64>(at - m_Begin);
    // Subtracting after the position test cannot wrap, whereas adding position and size could.
    // With 100 bytes of data, position 96 and size 8 compare as 8 against 4 and fail.
    return position <= m_Size && size <= m_Size - position;
}

const u8* CParametricDataReader::record(const u8* at, u32 size, const char* what)
{
    // Once a read has failed, record and array return null without looking further, so a
    // constructor can make several reads and test ok() once at the end.
    if (!ok()) {
        return nullptr;
    }
    if (!inside(at, size)) {
        fail(what);
        return nullptr;
    }
    return at;
}

s32 CParametricDataReader::readS32(const u8* field) const
{
    // Unlike record and array, this gives 0 for a field outside the data and does not mark the
    // reader as failed.
    return inside(field, 4) ? core::loadBytes<s32>(field) : 0;
}

const u8* CParametricDataReader::array(const u8* field, s64 count, u32 size, const char* what)
{
    if (!ok()) {
        return nullptr;
    }
    if (count < 0 || !inside(field, 4)) {
        fail(what);
        return nullptr;
    }
    // For an empty array the result is just a non-null marker. It points at the offset field, so
    // no element may be read from it.
    if (count == 0) {
        return field;
    }
    // The offset is signed and counts from the field itself, so it may lead backwards: a field at
    // byte 40 holding -16 gives position 24.
    const s64 position = static_cast<s64>(field - m_Begin) + core::loadBytes<s32>(field);
    if (position < 0 || static_cast<u64>(position) > m_Size ||
        static_cast<u64>(count) * size > m_Size - static_cast<u64>(position)) {
        fail(what);
        return nullptr;
    }
    return m_Begin + position;
}

core::vector3df loadParametricVector(const u8* at)
{
    return {core::loadBytes<f32>(at), core::loadBytes<f32>(at + 4), core::loadBytes<f32>(at + 8)};
}

IParametricController::IParametricController(s32 type, const char* name,
                                             const boost::intrusive_ptr<IAnimationClipMap>& map)
    : m_Type(type), m_ClipMap(map), m_Name(name != nullptr ? name : "")
{
}

IParametricController::~IParametricController() = default;

void IParametricController::reject(const char* what)
{
    m_Valid = false;
    os::Printer::logf(ELL_ERROR, "parametric controller \"%s\" (type %d): %s; it computes no weights", m_Name.c_str(),
                      m_Type, what);
}

s32 IParametricController::getAnimatorCount() const
{
    switch (m_Type) {
    case EPCT_LINEAR_1D:
    case EPCT_CIRCULAR_1D:
        return 2;
    case EPCT_PLANAR_2D:
    case EPCT_DIRECTIONAL_2D:
        return 3;
    case EPCT_CARTESIAN_3D:
    case EPCT_CYLINDRICAL_3D:
        return 4;
    default:
        return 0;
    }
}

boost::intrusive_ptr<IParametricController> IParametricController::create(
    s32 type, const char* name, const boost::intrusive_ptr<IAnimationClipMap>& map, const SParametricData& data)
{
    // An unknown type gives null, but bad data need not: a linear controller is still returned,
    // marked invalid, and yields no weights.
    switch (type) {
    case EPCT_LINEAR_1D:
        return new CParametricControllerLinear1D(name, map, data);
    case EPCT_CIRCULAR_1D:
        return new CColladaParametricController1DBase(name, map, data);
    case EPCT_PLANAR_2D:
        return new CParametricControllerPlanar2D(name, map, data);
    case EPCT_DIRECTIONAL_2D:
        return new CParametricControllerDirectional2D(name, map, data);
    case EPCT_CARTESIAN_3D:
        return new CParametricControllerCartesian3D(name, map, data);
    case EPCT_CYLINDRICAL_3D:
        return new CParametricControllerCylindrical3D(name, map, data);
    default:
        return nullptr;
    }
}

bool IParametricController::apply(CSceneNodeAnimatorBlender& blender, const core::vector3df& parameter,
                                  core::vector3df* clamped)
{
    SParametricResult results[MaxResults];
    const s32 count = computeWeights(parameter, results, clamped);
    // A key whose entry is unset (a map cleared by a merge) would index the
    // animation set with -1: it is left out before the blender is touched.
    struct SResolved {
        SAnimationClipEntry Entry;
        f32 Weight;
    } resolved[MaxResults];
    s32 used = 0;
    for (s32 i = 0; i < count && i < MaxResults; ++i) {
        const SAnimationClipEntry entry = m_ClipMap ? m_ClipMap->getEntry(results[i].Key) : SAnimationClipEntry{};
        if (entry.isSet()) {
            resolved[used++] = {entry, results[i].Weight};
        }
    }
    if (used == 0) {
        return false;
    }
    // The blender is grown but not shrunk, so it can have more slots than this result fills; the
    // last loop sets the weight of those to 0.
    if (blender.getAnimatorCount() < getAnimatorCount()) {
        blender.setAnimatorCount(getAnimatorCount());
    }
    for (s32 i = 0; i < used; ++i) {
        blender.setAnimation(i, resolved[i].Entry.Library, resolved[i].Entry.Clip);
        blender.setWeight(i, resolved[i].Weight);
    }
    for (s32 i = used; i < blender.getAnimatorCount(); ++i) {
        blender.setWeight(i, 0.0f);
    }
    return true;
}

// ---- Linear ----

CParametricControllerLinear1D::CParametricControllerLinear1D(const char* name,
                                                             const boost::intrusive_ptr<IAnimationClipMap>& map,
                                                             const SParametricData& data)
    : IParametricController(EPCT_LINEAR_1D, name, map)
{
    CParametricDataReader reader(data);
    const u8* record = reader.record(data.Data, pkg::Linear1DSize, "the data leaves the file");
    const u8* axis =
        record != nullptr ? reader.array(record + pkg::Data1DAxes, 1, 12, "axis outside the file") : nullptr;
    m_Count = reader.readS32(record != nullptr ? record + pkg::Data1DPointCount : nullptr);
    m_Points = record != nullptr
                   ? reader.array(record + pkg::Data1DPoints, m_Count, pkg::Point1DSize, "points outside the file")
                   : nullptr;
    if (!reader.ok()) {
        // computeWeights tests m_Count before it touches the points, so clearing it keeps
        // m_Points, which may be null, from being read.
        m_Count = 0;
        reject(reader.failure());
        return;
    }
    m_Axis = loadParametricVector(axis);
}

f32 CParametricControllerLinear1D::position(s32 point) const
{
    return core::loadBytes<f32>(m_Points + pkg::Point1DSize * static_cast<u32>(point) + 4);
}

s32 CParametricControllerLinear1D::key(s32 point) const
{
    return core::loadBytes<s32>(m_Points + pkg::Point1DSize * static_cast<u32>(point));
}

s32 CParametricControllerLinear1D::computeWeights(const core::vector3df& parameter, SParametricResult* results,
                                                  core::vector3df* clamped) const
{
    if (m_Count <= 0) {
        return 0;
    }
    const f32 u = toSpace(parameter);
    // The first point whose position is not below u.
    s32 first = 0;
    s32 count = m_Count;
    // This binary search needs the points sorted by rising position. With positions 0, 10 and 20
    // and u = 12, first ends at 2, so t = 2 / 10 = 0.2 and the keys of points 1 and 2 get 0.8 and
    // 0.2.
    while (count > 0) {
        const s32 half = count / 2;
        if (position(first + half) < u) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    // At or below the first point, or above the last, there is no pair to blend, so the end point
    // takes the full weight.
    if (first == m_Count || first == 0) {
        const s32 point = first == 0 ? 0 : m_Count - 1;
        results[0] = {key(point), 1.0f};
        if (clamped != nullptr) {
            *clamped = fromSpace(position(point));
        }
        return 1;
    }
    const f32 a = position(first - 1);
    // The search leaves the lower position below u and the upper one not below it, so the divisor
    // is positive even when positions repeat.
    const f32 t = (u - a) / (position(first) - a);
    s32 n = 0;
    // A share no larger than Epsilon is dropped and the other is not rescaled. With u equal to the
    // last of several positions, t is 1 and one key comes back.
    if (1.0f - t > Epsilon) {
        results[n++] = {key(first - 1), 1.0f - t};
    }
    if (t > Epsilon) {
        results[n++] = {key(first), t};
    }
    if (clamped != nullptr) {
        *clamped = parameter;
    }
    return n;
}

}  // namespace tessel::collada
