#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bdae/MeshData.h"
#include "bdae/Writer.h"
#include "tessel/collada/res/ResLayout.h"

namespace tesseltest {

// A unit quad in the z = 0 plane from (x0, 0) to (x0 + 1, 1): four float
// positions, then `groupCount` triangle groups of its two triangles each
// (the first group the lower right triangle, the others the upper left).
inline bdae::MeshData quadMeshData(float x0 = 0.0f, uint32_t groupCount = 2)
{
    bdae::MeshData mesh;
    mesh.inputs = {bdae::MeshInput{12, 0, 6, 3}};
    const float corners[4][3] = {{x0, 0, 0}, {x0 + 1, 0, 0}, {x0 + 1, 1, 0}, {x0, 1, 0}};
    for (const auto& corner : corners) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(corner);
        mesh.vertices.insert(mesh.vertices.end(), bytes, bytes + sizeof corner);
    }
    for (uint32_t g = 0; g < groupCount; ++g) {
        bdae::MeshGroup group;
        group.largest = 3;
        const std::vector<uint32_t> indices = g == 0 ? std::vector<uint32_t>{0, 1, 2} : std::vector<uint32_t>{0, 2, 3};
        group.indexCount = static_cast<uint32_t>(indices.size());
        group.indices = bdae::indices16(indices);
        mesh.groups.push_back(group);
    }
    mesh.box = {x0, 0, 0, x0 + 1, 1, 0};
    return mesh;
}

// A resource whose only geometry, "quad" unless named otherwise, has the
// mesh data of `mesh`, the block's bytes passed through `mutate` first (a
// packed block carries no relocation entries, so mutated offsets reach the
// mesh unchecked by the loader).
inline std::vector<uint8_t> geometryResource(const bdae::MeshData& mesh,
                                             const std::function<void(std::vector<uint8_t>&)>& mutate = {},
                                             const std::string& id = "quad")
{
    namespace lay = tessel::collada::res::layout;
    bdae::Writer writer;
    writer.putString(bdae::Writer::Root + lay::RootVersion, lay::VersionText);
    const uint32_t record = writer.allocateArray(bdae::Writer::Root + lay::RootGeometries, 1, lay::GeometrySize);
    const uint32_t block = writer.allocate(lay::BlockSize);
    writer.putString(record, id);
    writer.putSelfRelative(record + 12, block);
    bdae::Writer::TailBlock tail = bdae::buildMeshData(mesh);
    if (mutate) {
        mutate(tail.data);
    }
    writer.putTailBlock(block, tail);
    return writer.finish();
}

// Stores a little-endian word into block bytes.
inline void putMeshWord(std::vector<uint8_t>& bytes, uint32_t at, uint32_t value)
{
    if (at + 4 <= bytes.size()) {
        std::memcpy(bytes.data() + at, &value, 4);
    }
}

}  // namespace tesseltest
