#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bdae/Writer.h"

namespace bdae {

// One vertex input of a geometry: where its values sit in a vertex of the
// geometry's vertex data, their component type (an engine component type:
// 1 unsigned byte ... 6 float) and count, and the scale and offset that
// decode quantized values, when there are such.
struct MeshInput {
    uint32_t stride = 0;
    uint32_t offset = 0;
    uint32_t valueType = 6;
    uint32_t componentCount = 3;
    bool decoded = false;
    std::array<float, 3> scale{1.f, 1.f, 1.f};
    std::array<float, 3> decodeOffset{0.f, 0.f, 0.f};
};

// One primitive group: its kind (0 triangles, 1 triangle strip, 2 lines,
// 3 line strip, 4 line loop), the input number of each attribute it uses
// (negative: none; lists of texture coordinates, binormals and tangents end
// at their first negative entry), the vertex range its indices reach and
// its index data. Index values count from `smallest`.
struct MeshGroup {
    uint32_t kind = 0;
    int8_t position = 0;
    int8_t normal = -1;
    std::array<int8_t, 2> colors{-1, -1};
    std::array<int8_t, 4> texCoords{-1, -1, -1, -1};
    std::array<int8_t, 4> binormals{-1, -1, -1, -1};
    std::array<int8_t, 4> tangents{-1, -1, -1, -1};
    int8_t skinWeights = -1;
    int8_t skinIndices = -1;
    uint32_t smallest = 0;
    uint32_t largest = 0;
    uint32_t indexCount = 0;
    std::vector<uint8_t> indices;
    bool packed = false;
};

// The data of one geometry: inputs, interleaved vertex bytes, groups and the
// bounding box (minimum, then maximum).
struct MeshData {
    std::vector<MeshInput> inputs;
    std::vector<uint8_t> vertices;
    bool packedVertices = false;
    std::vector<MeshGroup> groups;
    std::array<float, 6> box{};
    // The mesh block itself zlib-packed (its self-relative offsets then go
    // without relocation entries, which packed blocks do not carry).
    bool packed = false;
};

// 16-bit little-endian indices, the form groups of up to 65535 vertices use.
std::vector<uint8_t> indices16(const std::vector<uint32_t>& values);
// 32-bit little-endian indices, for larger groups.
std::vector<uint8_t> indices32(const std::vector<uint32_t>& values);

// The mesh block of `mesh`: header, input arrays, decode records and 76-byte
// groups, with the vertex data and each group's index data as nested
// blocks. Buffer handles and kept mesh buffers are left 0 (none yet).
Writer::TailBlock buildMeshData(const MeshData& mesh);

// A geometry for the root's geometry array: its id, its mesh data and the
// record's flag word at 8 (non-zero: not a triangle mesh, which the engine
// builds no mesh for).
struct Geometry {
    std::string id;
    MeshData mesh;
    uint32_t nonTriangle = 0;
};
// Fills the root's geometry array with `geometries`, each record pointing at
// a block record that holds its mesh data; answers the block records' body
// positions, in order.
std::vector<uint32_t> putGeometries(Writer& writer, const std::vector<Geometry>& geometries);

}  // namespace bdae
