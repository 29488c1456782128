#pragma once

#include "tessel/core/matrix4.h"
#include "tessel/core/tessel_types.h"

namespace tessel::collada {

// The processor's half of skinning: the per-vertex blend of positions,
// normals, tangents and binormals by the joints' skinning matrices, and the
// checks of the skin block that every skinned mesh runs before it trusts a
// count or an offset of it.
class CColladaSoftwareSkinTechnique {
public:
    // One attribute to skin: three floats per vertex read from `source` and
    // written to `target`, each stepping by its own stride. The first
    // stream of a call is the positions (moved by the translation), the
    // others directions (not moved, not renormalised).
    struct SSkinStream {
        const u8* source = nullptr;
        u32 sourceStride = 12;
        u8* target = nullptr;
        u32 targetStride = 12;
    };

    // Skins `vertexCount` vertices. `influences` holds one record per
    // vertex: four 8-bit joint indices, then `influenceCount` (1 to 4)
    // float weights, so a stride of 4 + 4 x influenceCount. Weights are used
    // as stored (a vertex whose weights do not sum to 1 is scaled), and the
    // first weight of exactly 0 ends the vertex's list. An index that is
    // not below `jointCount` would read past the palette: that influence is
    // skipped. Answers the number of influences skipped so.
    static u32 skinVertices(const core::matrix4* palette, u32 jointCount, const u8* influences, u32 influenceCount,
                            u32 vertexCount, const SSkinStream* streams, u32 streamCount);

    // The skinning matrix of a joint: its absolute transformation after its
    // inverse bind matrix, both affine (their fourth rows taken as 0, 0, 0,
    // 1); the identity for a joint without node (null `joint`).
    static core::matrix4 skinningMatrix(const core::matrix4* joint, const core::matrix4& inverseBind);

    // Why the skin block of `size` bytes at `block` cannot be skinned from,
    // or null: the joint count against the inverse bind matrices, the joint
    // id array and the joint boxes, the influences per vertex (1 to 4), and
    // the skin vertex data (`vertexDataSize` bytes) against the `vertexCount`
    // vertices of the source mesh.
    static const char* checkSkinBlock(const u8* block, u32 size, u32 vertexDataSize, u32 vertexCount);
};

}  // namespace tessel::collada
