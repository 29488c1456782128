#pragma once

#include "tessel/core/tessel_types.h"

// The byte layout of animation packages and of the parameter data of their
// parametric controllers, shared by the engine's reader and the writer under
// tools/bdae. Offsets are from the start of each record; every "offset" field
// is a signed 32-bit offset counted from the field itself. Fields the
// evaluation does not read hold counts our writer fills and the reader checks
// the data against.
namespace tessel::collada::res::package {

// The root's word at 36: self-relative offset to {count, self-relative
// offset} of the file's package records (0: none).
constexpr u32 RootPackages = 36;

constexpr u32 RecordSize = 40;
constexpr u32 RecordName = 0;
constexpr u32 RecordKeepUnmatched = 4;
constexpr u32 RecordBdaeCount = 8;
constexpr u32 RecordBdaes = 12;
constexpr u32 RecordMapCount = 16;
constexpr u32 RecordMaps = 20;
constexpr u32 RecordControllerCount = 32;
constexpr u32 RecordControllers = 36;

constexpr u32 BdaeSize = 16;
constexpr u32 BdaeName = 0;
constexpr u32 BdaeFile = 4;

constexpr u32 MapSize = 16;
constexpr u32 MapName = 0;
constexpr u32 MapParent = 4;
constexpr u32 MapItemCount = 8;
constexpr u32 MapItems = 12;
constexpr u32 ItemSize = 12;
constexpr u32 ItemKey = 0;
constexpr u32 ItemBdae = 4;
constexpr u32 ItemClip = 8;

constexpr u32 ControllerSize = 12;
constexpr u32 ControllerName = 0;
constexpr u32 ControllerType = 4;
constexpr u32 ControllerData = 8;

// Linear (0) and circular (1) one-dimensional data.
constexpr u32 Linear1DSize = 12;
constexpr u32 Circular1DSize = 36;
constexpr u32 Data1DAxes = 0;
constexpr u32 Data1DPointCount = 4;
constexpr u32 Data1DPoints = 8;
constexpr u32 Point1DSize = 8;  // key, position
constexpr u32 CircularSegmentCount = 12;
constexpr u32 CircularSegments = 16;
constexpr u32 CircularSegmentSize = 8;  // u16 a, u16 b, 1 / length
constexpr u32 CircularBucketCount = 20;
constexpr u32 CircularBuckets = 24;
constexpr u32 CircularBucketSize = 4;  // u16 first, u16 count
constexpr u32 CircularListCount = 28;
constexpr u32 CircularList = 32;

// Planar (2) and directional (3) two-dimensional data.
constexpr u32 Data2DSize = 60;
constexpr u32 Data2DAxes = 0;
constexpr u32 Data2DPointCount = 4;
constexpr u32 Data2DPoints = 8;
constexpr u32 Data2DRowCount = 12;
constexpr u32 Data2DRows = 16;
constexpr u32 Data2DKeySetCount = 20;
constexpr u32 Data2DKeySets = 24;
constexpr u32 Data2DRowSetCount = 28;
constexpr u32 Data2DRowSets = 32;
constexpr u32 Data2DTriangleCount = 36;
constexpr u32 Data2DTriangles = 40;
constexpr u32 Data2DBoundaryCount = 44;
constexpr u32 Data2DBoundary = 48;
constexpr u32 Data2DFrameCount = 52;
constexpr u32 Data2DGrids = 56;
constexpr u32 TriangleSize = 20;  // key set, row set, three point indices
constexpr u32 BoundaryEdgeSize = 12;
constexpr u32 Grid2DSize = 64;
constexpr u32 Grid2DNx = 0;
constexpr u32 Grid2DNy = 4;
constexpr u32 Grid2DOrigin = 8;
constexpr u32 Grid2DMax = 16;
constexpr u32 Grid2DExtent = 24;
constexpr u32 Grid2DCellSize = 32;
constexpr u32 Grid2DLocatedCount = 40;
constexpr u32 Grid2DLocated = 44;
constexpr u32 Grid2DCellCount = 48;
constexpr u32 Grid2DCells = 52;
constexpr u32 Grid2DListCount = 56;
constexpr u32 Grid2DList = 60;
constexpr u32 LocatedTriangleSize = 40;
constexpr u32 CellSize = 8;

// Cartesian (4) and cylindrical (5) three-dimensional data.
constexpr u32 Data3DSize = 112;
constexpr u32 Data3DAxes = 0;
constexpr u32 Data3DKeySetCount = 4;
constexpr u32 Data3DKeySets = 8;
constexpr u32 Data3DRowCount = 12;
constexpr u32 Data3DRows = 16;
constexpr u32 Data3DRowSetCount = 20;
constexpr u32 Data3DRowSets = 24;
constexpr u32 Data3DNx = 28;
constexpr u32 Data3DOrigin = 40;
constexpr u32 Data3DMax = 52;
constexpr u32 Data3DExtent = 64;
constexpr u32 Data3DCellSize = 76;
constexpr u32 Data3DTetrahedronCount = 88;
constexpr u32 Data3DTetrahedra = 92;
constexpr u32 Data3DCellCount = 96;
constexpr u32 Data3DCells = 100;
constexpr u32 Data3DListCount = 104;
constexpr u32 Data3DList = 108;
constexpr u32 TetrahedronSize = 72;

// The directional type's projection frames, one per octant: d and e1 before
// normalising; e2 = d x e1.
constexpr s32 ProjectionFrameCount = 8;
constexpr f32 ProjectionFrameD[8][3] = {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, -1}, {-1, 1, 1},
                                        {1, -1, -1},  {1, -1, 1},  {1, 1, -1},  {1, 1, 1}};
constexpr f32 ProjectionFrameE1[8][3] = {{0, 1, -1}, {0, 1, 1}, {0, 1, 1}, {0, 1, -1},
                                         {0, 1, -1}, {0, 1, 1}, {0, 1, 1}, {0, 1, -1}};

}  // namespace tessel::collada::res::package
