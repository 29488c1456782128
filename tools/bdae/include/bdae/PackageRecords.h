#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace bdae {

class Writer;

// Animation packages: the BDAE files of one animation set, clip maps over
// it and parametric controllers. Controllers are described by their space
// (points, and the triangles or tetrahedra between them); the writer
// computes everything the engine reads from that: weight rows, key and row
// sets, boundary edges, grids with their cells and barycentric rows.

struct PackageBdae {
    std::string name;  // the lookup name
    std::string file;  // relative to the package's file; empty: the package file
};

struct ClipMapItem {
    std::string key;
    std::string bdae;
    std::string clip;
};

struct ClipMap {
    std::string name;
    // A null parent reference means the package's first map; otherwise the
    // name (empty or unknown: no parent).
    bool nullParent = false;
    std::string parent;
    // Sorted by key by the writer in a map whose parent field is empty.
    std::vector<ClipMapItem> items;
};

// A sample point: the clip map key index it stands for and its place. One
// dimension: position[0]; planar: a position in parameter space;
// directional: a direction; cartesian: the point; cylindrical: (distance
// from the axis, angle, height).
struct ControllerPoint {
    int32_t key = 0;
    std::array<float, 3> position{0, 0, 0};
};

struct ParametricController {
    std::string name;
    int32_t type = 0;  // 0 linear, 1 circular, 2 planar, 3 directional, 4 cartesian, 5 cylindrical
    // Linear: axis0. Circular: the zero direction and the plane normal.
    // Planar: the two axes. Cylindrical: the zero-angle direction and the
    // height axis.
    std::array<float, 3> axis0{1, 0, 0};
    std::array<float, 3> axis1{0, 1, 0};
    std::vector<ControllerPoint> points;
    // Circular: the arcs between points (indices after sorting by position);
    // none: every neighbour pair, the last wrapping to the first.
    std::vector<std::array<int32_t, 2>> segments;
    int32_t buckets = 4;
    std::vector<std::array<int32_t, 3>> triangles;
    std::vector<std::array<int32_t, 4>> tetrahedra;
    // Grid cells along each axis of the two- and three-dimensional types.
    int32_t gridCells = 4;
    // When not empty, the data as given (hostile data for tests).
    std::vector<uint8_t> raw;
};

struct AnimationPackage {
    std::string name;
    bool keepUnmatchedTracks = false;
    std::vector<PackageBdae> bdaes;
    std::vector<ClipMap> maps;
    std::vector<ParametricController> controllers;
    // At least 0: the count written for the BDAE entries (hostile counts).
    int32_t bdaeCountOverride = -1;
};

// The controller's parameter data, position independent (its offsets are
// self-relative), 4-byte aligned.
std::vector<uint8_t> encodeControllerData(const ParametricController& controller);

// The root's package table.
void putAnimationPackages(Writer& writer, const std::vector<AnimationPackage>& packages);

}  // namespace bdae
