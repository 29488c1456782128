#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"

namespace tessel::scene {
class CBatchMeshBuffer;
}

namespace tessel::video {

class CMaterial;
class CMaterialVertexAttributeMap;
class CVertexStreams;
class IShaderProgram;
class IVideoDriver;
struct SIndexStream;

// One draw offered to a batch: where its vertices and indices come from.
struct SBatchSource {
    const CVertexStreams* streams = nullptr;
    const SIndexStream* primitives = nullptr;
    // The attribute map the batch technique reads the source through; null
    // when the caller gave none.
    const CMaterialVertexAttributeMap* attributeMap = nullptr;
    // The per-source material copy and its technique, for batchings that
    // take per-draw values from it.
    CMaterial* materialInstance = nullptr;
    u8 technique = 255;
};

// Where the offered draw lands in the batch.
struct SBatchTarget {
    scene::CBatchMeshBuffer* batch = nullptr;
    CVertexStreams* streams = nullptr;
    SIndexStream* primitives = nullptr;
    const CMaterialVertexAttributeMap* attributeMap = nullptr;
    // Vertices [firstVertex, endVertex) and triangles [firstTriangle,
    // endTriangle) of the batch are the draw's.
    u32 firstVertex = 0;
    u32 endVertex = 0;
    u32 firstTriangle = 0;
    u32 endTriangle = 0;
    s32 instance = -1;
};

// The batching object of one shader program: the driver's dynamic batching
// asks it whether a draw may join the batch of its pass and has it copy the
// draw in. The shader manager makes one per registered program on first
// request and drops it at the end of a frame in which nobody else held it.
// It points at its program without holding it, so that a program nobody
// uses can leave the manager's cache while its batching object lives on
// until the frame ends.
//
// This form refuses every batch: a driver that asks it draws each request
// on its own. The scene graph's batching derives from it and fills the
// batch buffers.
class IDynamicBatcher : public IReferenceCounted {
public:
    explicit IDynamicBatcher(const IShaderProgram& program);
    ~IDynamicBatcher() override;

    IDynamicBatcher(const IDynamicBatcher&) = delete;
    IDynamicBatcher& operator=(const IDynamicBatcher&) = delete;

    const IShaderProgram* getProgram() const { return m_program; }
    // A parameter of either stage has the per-instance flag (bit 0): its
    // value changes from one batched draw to the next.
    bool hasInstanceParameters() const { return m_hasInstanceParameters; }

    // Whether a draw with `material` and `technique` may join the current
    // batch.
    virtual bool canBatch(const CMaterial& material, u8 technique);
    // Bit s for each parameter semantic s that the material parameter hash
    // and the material equality test leave out, since the batch supplies it
    // per draw.
    virtual u64 getExcludedSemantics() const;

    // ---- Filling a batch ----
    // Copies one draw into the batch (vertices in world space, indices
    // moved to the target's first vertex); false refuses the draw, which
    // the driver then draws on its own.
    virtual bool append(const SBatchSource& source, SBatchTarget& target, IVideoDriver& driver);
    // The material the whole batch is drawn with (technique 0); null
    // leaves the batch unbound.
    virtual boost::intrusive_ptr<CMaterial> createBatchMaterial(CMaterial& material, u8 technique);
    // How the batch technique reads the batch streams; null for "as laid".
    virtual CMaterialVertexAttributeMap* getAttributeMap() const { return nullptr; }
    // A batch starts to fill, or the batch buffers changed under it.
    virtual void begin(scene::CBatchMeshBuffer& /*batch*/) {}
    // ---- end of filling a batch ----

protected:
    // Filled by the batching: the batch being filled and where it stands.
    u32 m_batchWords[2] = {0, 0};
    u16 m_batchIndex = 0xFFFF;

private:
    const IShaderProgram* m_program;
    bool m_hasInstanceParameters = false;
};

}  // namespace tessel::video
