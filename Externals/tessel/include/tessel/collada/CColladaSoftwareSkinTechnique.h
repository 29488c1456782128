#pragma once

#include "tessel/collada/ISkinTechnique.h"
#include "tessel/core/matrix4.h"
#include "tessel/core/tessel_types.h"

namespace tessel::collada {

// The processor's half of skinning: the per-vertex blend of positions,
// normals, tangents and binormals by the joints' skinning matrices into
// processed streams of the buffer's own, and the checks of the skin block
// that every skinned mesh runs before it trusts a count or an offset of it.
//
// It takes every material technique. When the technique's program was
// written for hardware skinning (a skin of more joints than its "Bone
// Matrices" hold), the program is fed identities so that its own blend
// changes nothing, and a performance warning is reported once.
class CColladaSoftwareSkinTechnique : public ISkinTechnique {
public:
    using ISkinTechnique::ISkinTechnique;

    bool isSoftwareForBuffer(u32 /*index*/) const override { return true; }
    bool isSoftware() const override { return true; }
    bool prepare(SSkinBufferEntry& entry, scene::CMeshBuffer* source, video::IVideoDriver* driver, bool shared,
                 const SStreamDescriptor& process) override;
    void update(u32 index, SSkinBufferEntry& entry, scene::CMeshBuffer* source,
                boost::intrusive_ptr<video::CMaterial> material) override;
    bool accepts(const video::CMaterial* /*material*/, u8 /*technique*/, u32 /*jointCount*/) override { return true; }
    u32 onPrepareBufferForRendering(u32 pass, u32 index, video::IVideoDriver* driver, SSkinBufferEntry& entry,
                                    scene::CMeshBuffer* source) override;

    // Skin a buffer at most once per frame (set by the mesh after creation).
    void setOncePerFrame(bool once) { m_OncePerFrame = once; }
    bool isOncePerFrame() const { return m_OncePerFrame; }
    // The effective once-per-frame answer of the last prepare (false with
    // shared process buffers).
    bool isReusedWithinFrame() const { return m_ReuseWithinFrame; }
    bool isHardwareShaderInUse() const { return m_HardwareShaderInUse; }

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

    // Why the skin block of `size` bytes at `block` cannot be skinned from,
    // or null: the joint count against the inverse bind matrices, the joint
    // id array and the joint boxes, the influences per vertex (1 to 4), and
    // the skin vertex data (`vertexDataSize` bytes) against the `vertexCount`
    // vertices of the source mesh.
    static const char* checkSkinBlock(const u8* block, u32 size, u32 vertexDataSize, u32 vertexCount);

private:
    bool m_ReuseWithinFrame = false;
    bool m_OncePerFrame = false;
    bool m_HardwareShaderInUse = false;
    bool m_Warned = false;
    bool m_LoggedBadJoint = false;
};

}  // namespace tessel::collada
