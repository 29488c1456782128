// The cartesian and cylindrical three-dimensional parametric controllers.
#include <algorithm>
#include <cmath>

#include "ParametricControllers.h"
#include "tessel/collada/animation/ParametricControllerLayout.h"
#include "tessel/core/loadBytes.h"

namespace tessel::collada {

namespace {

namespace pkg = res::package;

// Turns a parameter into weighted keys by finding the tetrahedron around it in a grid and mixing
// the weight rows of its four corners. The base constructor checks the links between records and
// sets m_Data last, which is what lets lookup run. The cartesian type passes the parameter to
// lookup as it is; the cylindrical type first converts it to radius, angle and height and may try
// the angle a full turn away. Neither has a boundary to fall back on, so a parameter outside the
// tetrahedra gets 0 keys.
constexpr f32 Cylinder2Pi = 6.2831855f;

}  // namespace

// Resolves the arrays, compares the grid with its cell count and then checks the indices record by
// record. The loops stop at the first failure because the arrays they read may be null after it.
CParametricController3D::CParametricController3D(s32 type, const char* name,
                                                 const boost::intrusive_ptr<IAnimationClipMap>& map,
                                                 const SParametricData& data)
    : IParametricController(type, name, map)
{
    CParametricDataReader reader(data);
    const u8* record = reader.record(data.Data, pkg::Data3DSize, "the data leaves the file");
    const auto field = [&](u32 offset) { return record != nullptr ? record + offset : nullptr; };
    const s32 keySets = reader.readS32(field(pkg::Data3DKeySetCount));
    const s32 rows = reader.readS32(field(pkg::Data3DRowCount));
    const s32 rowSets = reader.readS32(field(pkg::Data3DRowSetCount));
    const s32 tetrahedra = reader.readS32(field(pkg::Data3DTetrahedronCount));
    const s32 cells = reader.readS32(field(pkg::Data3DCellCount));
    const s32 listed = reader.readS32(field(pkg::Data3DListCount));
    // Two vectors of 12 bytes, read for the cylindrical type alone; the third axis is derived from
    // them at the end.
    const u8* axes =
        type == EPCT_CYLINDRICAL_3D ? reader.array(field(pkg::Data3DAxes), 1, 24, "axes outside the file") : nullptr;
    m_KeySets = reader.array(field(pkg::Data3DKeySets), keySets, 16, "key sets outside the file");
    m_Rows = reader.array(field(pkg::Data3DRows), rows, 16, "weight rows outside the file");
    m_RowSets = reader.array(field(pkg::Data3DRowSets), rowSets, 16, "row sets outside the file");
    m_Tetrahedra =
        reader.array(field(pkg::Data3DTetrahedra), tetrahedra, pkg::TetrahedronSize, "tetrahedra outside the file");
    m_Cells = reader.array(field(pkg::Data3DCells), cells, pkg::CellSize, "cells outside the file");
    m_List = reader.array(field(pkg::Data3DList), listed, 2, "cell list outside the file");
    // Starts at 1 and is capped after each factor, so the largest step is 2^32 * (2^31 - 1), which
    // still fits in an s64.
    s64 gridCells = 1;
    for (u32 a = 0; a < 3; ++a) {
        m_N[a] = reader.readS32(field(pkg::Data3DNx + 4 * a));
        if (m_N[a] <= 0) {
            reader.fail("a grid without cells along an axis");
        }
        // Capped so that three large counts cannot overflow the product; any
        // cap above the largest cell count refuses the grid all the same.
        gridCells = std::min<s64>(gridCells * (m_N[a] > 0 ? m_N[a] : 0), s64(1) << 32);
    }
    // Holding the product to an s32 count also keeps the cell number that lookup computes in s32
    // within range.
    if (gridCells > cells) {
        reader.fail("a grid has more cells than it lists");
    }
    for (s32 s = 0; reader.ok() && s < rowSets; ++s) {
        for (u32 j = 0; j < 4; ++j) {
            const s32 row = loadParametricInt(m_RowSets, 16 * static_cast<u32>(s) + 4 * j);
            if (row < 0 || row >= rows) {
                reader.fail("a row set names a row past the rows");
            }
        }
    }
    for (s32 t = 0; reader.ok() && t < tetrahedra; ++t) {
        const u8* tetrahedron = m_Tetrahedra + pkg::TetrahedronSize * static_cast<u32>(t);
        const s32 keySet = loadParametricInt(tetrahedron, 0);
        const s32 rowSet = loadParametricInt(tetrahedron, 4);
        if (keySet < 0 || keySet >= keySets || rowSet < 0 || rowSet >= rowSets) {
            reader.fail("a tetrahedron names a key set or row set past them");
        }
    }
    // The sum is formed in s64, where two s32 values cannot overflow, so a large `first` cannot
    // slip past the comparison.
    for (s32 c = 0; reader.ok() && c < cells; ++c) {
        const s64 first = loadParametricInt(m_Cells, pkg::CellSize * static_cast<u32>(c));
        const s64 count = loadParametricInt(m_Cells, pkg::CellSize * static_cast<u32>(c) + 4);
        if (first < 0 || count < 0 || first + count > listed) {
            reader.fail("a cell leaves the cell list");
        }
    }
    // The list names tetrahedra directly in 16 bits, without the located records that the
    // two-dimensional grids put in between.
    for (s32 i = 0; reader.ok() && i < listed; ++i) {
        if (core::loadBytes<u16>(m_List + 2 * static_cast<u32>(i)) >= tetrahedra) {
            reader.fail("the cell list names a tetrahedron past them");
        }
    }
    if (!reader.ok()) {
        m_N[0] = m_N[1] = m_N[2] = 0;
        reject(reader.failure());
        return;
    }
    // Set after every check has passed. While it is null lookup answers null at once, so rejected
    // data yields no keys.
    m_Data = record;
    if (axes != nullptr) {
        m_Axes[0] = loadParametricVector(axes);
        m_Axes[1] = loadParametricVector(axes + 12);
        // The direction a quarter turn from axis 0 around axis 1. The order of the factors decides
        // which way angles grow, and toSpace and fromSpace both depend on it.
        m_Axes[2] = m_Axes[1].crossProduct(m_Axes[0]);
    }
}

// Answers null when the coordinates are outside the grid or no tetrahedron of the cell holds them.
// `weights` also serves as working space, so its content means something only with a non-null
// answer.
const u8* CParametricController3D::lookup(const core::vector3df& coordinates, f32 weights[4]) const
{
    if (m_Data == nullptr) {
        return nullptr;
    }
    s32 index[3];
    f32 unit[3];
    for (u32 a = 0; a < 3; ++a) {
        const f32 d = coordinates[a] - loadParametricFloat(m_Data, pkg::Data3DOrigin + 4 * a);
        const f32 cell = d / loadParametricFloat(m_Data, pkg::Data3DCellSize + 4 * a);
        // As floats first: a zero or negative cell size or a huge coordinate
        // must not reach the integer conversion.
        if (d < 0.0f || !(cell >= 0.0f && cell < static_cast<f32>(m_N[a]))) {
            return nullptr;
        }
        index[a] = static_cast<s32>(cell);
        unit[a] = d / loadParametricFloat(m_Data, pkg::Data3DExtent + 4 * a);
    }
    // Cells run along the first axis, then the second, then the third. With counts 4, 3 and 2, the
    // indices (1, 2, 1) give (1 * 3 + 2) * 4 + 1 = 21 of 24 cells.
    const u8* cell = m_Cells + pkg::CellSize * static_cast<u32>((index[2] * m_N[1] + index[1]) * m_N[0] + index[0]);
    const s32 first = loadParametricInt(cell, 0);
    const s32 count = loadParametricInt(cell, 4);
    for (s32 i = first; i < first + count; ++i) {
        const u8* t = m_Tetrahedra + pkg::TetrahedronSize * core::loadBytes<u16>(m_List + 2 * static_cast<u32>(i));
        bool inside = true;
        for (u32 j = 0; j < 4; ++j) {
            // One linear function per corner: the constants start at byte 8 and the slopes along
            // the three axes at 24, 40 and 56, four floats each. `unit` is the offset as a
            // fraction of the extent, the scale these slopes expect.
            weights[j] = loadParametricFloat(t, 8 + 4 * j) + unit[0] * loadParametricFloat(t, 24 + 4 * j) +
                         unit[1] * loadParametricFloat(t, 40 + 4 * j) + unit[2] * loadParametricFloat(t, 56 + 4 * j);
            // Slightly negative weights pass, so that rounding does not leave a gap on a face
            // between two tetrahedra; the first one listed is taken.
            inside = inside && weights[j] >= -Epsilon;
        }
        if (inside) {
            return t;
        }
    }
    return nullptr;
}

// Sums, for each of the four keys, the corner weights times that key's column in the rows. Equal
// keys share one entry, and a new key is entered only when its weight exceeds Epsilon in size.
// `results` needs room for four entries.
s32 CParametricController3D::keyWeights(const u8* tetrahedron, const f32 weights[4], SParametricResult* results) const
{
    const u8* keys = m_KeySets + 16 * static_cast<u32>(loadParametricInt(tetrahedron, 0));
    const u8* rowSet = m_RowSets + 16 * static_cast<u32>(loadParametricInt(tetrahedron, 4));
    const u8* rows[4];
    for (u32 i = 0; i < 4; ++i) {
        rows[i] = m_Rows + 16 * static_cast<u32>(loadParametricInt(rowSet, 4 * i));
    }
    s32 n = 0;
    for (u32 j = 0; j < 4; ++j) {
        f32 w = 0.0f;
        for (u32 i = 0; i < 4; ++i) {
            w += weights[i] * loadParametricFloat(rows[i], 4 * j);
        }
        const s32 key = loadParametricInt(keys, 4 * j);
        s32 existing = 0;
        while (existing < n && results[existing].Key != key) {
            ++existing;
        }
        if (existing < n) {
            results[existing].Weight += w;
        } else if (std::fabs(w) > Epsilon) {
            results[n++] = {key, w};
        }
    }
    return n;
}

CParametricControllerCartesian3D::CParametricControllerCartesian3D(const char* name,
                                                                   const boost::intrusive_ptr<IAnimationClipMap>& map,
                                                                   const SParametricData& data)
    : CParametricController3D(EPCT_CARTESIAN_3D, name, map, data)
{
}

// `clamped` is the parameter itself even when the answer is 0, so a caller must use the count to
// tell whether a tetrahedron was found.
s32 CParametricControllerCartesian3D::computeWeights(const core::vector3df& parameter, SParametricResult* results,
                                                     core::vector3df* clamped) const
{
    if (clamped != nullptr) {
        *clamped = parameter;
    }
    f32 weights[4];
    const u8* tetrahedron = lookup(parameter, weights);
    return tetrahedron != nullptr ? keyWeights(tetrahedron, weights, results) : 0;
}

CParametricControllerCylindrical3D::CParametricControllerCylindrical3D(
    const char* name, const boost::intrusive_ptr<IAnimationClipMap>& map, const SParametricData& data)
    : CParametricController3D(EPCT_CYLINDRICAL_3D, name, map, data)
{
}

// Axis 1 carries the height, and the angle is measured from axis 0 towards axis 2. A parameter
// equal to axis 2 gives radius 1, angle pi / 2 and height 0 when the axes are perpendicular unit
// vectors.
core::vector3df CParametricControllerCylindrical3D::toSpace(const core::vector3df& parameter) const
{
    const f32 a = m_Axes[0].dotProduct(parameter);
    const f32 c = m_Axes[2].dotProduct(parameter);
    return {std::sqrt(a * a + c * c), std::atan2(c, a), m_Axes[1].dotProduct(parameter)};
}

// Undoes toSpace for perpendicular unit axes: radius 2, angle pi / 2 and height 3 give twice axis
// 2 plus three times axis 1, up to rounding.
core::vector3df CParametricControllerCylindrical3D::fromSpace(const core::vector3df& coordinates) const
{
    return (m_Axes[0] * std::cos(coordinates.Y) + m_Axes[2] * std::sin(coordinates.Y)) * coordinates.X +
           m_Axes[1] * coordinates.Z;
}

// Makes at most two lookups, since the same direction has two angles a full turn apart and the
// grid may cover either.
s32 CParametricControllerCylindrical3D::computeWeights(const core::vector3df& parameter, SParametricResult* results,
                                                       core::vector3df* clamped) const
{
    if (clamped != nullptr) {
        *clamped = parameter;
    }
    core::vector3df coordinates = toSpace(parameter);
    f32 weights[4];
    const u8* tetrahedron = lookup(coordinates, weights);
    if (tetrahedron == nullptr) {
        // The space may cover the angles past pi (or below -pi) instead.
        coordinates.Y += coordinates.Y > 0.0f ? -Cylinder2Pi : Cylinder2Pi;
        // For a grid over 0 to 2 pi, the angle -1.5708 misses at first and is found as 4.7124.
        // Radius and height are unchanged, so a miss caused by them fails again.
        tetrahedron = lookup(coordinates, weights);
    }
    return tetrahedron != nullptr ? keyWeights(tetrahedron, weights, results) : 0;
}

}  // namespace tessel::collada
