#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"
#include "tessel/video/EVertexAttribute.h"

namespace tessel::core {
class matrix4;
}

namespace tessel::scene {
class CBatchMeshBuffer;
}

namespace tessel::video {

class CMaterial;
class CMaterialVertexAttributeMap;
class CVertexStreams;
class IBuffer;
struct SIndexStream;

// No stream holds the attribute.
constexpr u8 BATCH_NO_STREAM = 255;

// One drawable item to copy into a batch.
struct SBatchSource {
    const CVertexStreams* streams = nullptr;
    // For each attribute, the index of the item's stream that holds it, or
    // BATCH_NO_STREAM.
    u8 streamOfAttribute[EVA_COUNT];
    // The item's vertices [firstVertex, endVertex).
    u32 firstVertex = 0;
    u32 endVertex = 0;
    // The material whose technique's first pass names the attributes to copy.
    const CMaterial* material = nullptr;
    u8 technique = 0;
    // Written into an InstanceId stream.
    u8 instanceId = 0;
    // Null: the item has no index step.
    const SIndexStream* indexStream = nullptr;
    // The item's primitives [firstPrimitive, endPrimitive).
    u32 firstPrimitive = 0;
    u32 endPrimitive = 0;

    SBatchSource();
};

// Where the item goes in the batch.
struct SBatchTarget {
    CVertexStreams* streams = nullptr;
    u8 streamOfAttribute[EVA_COUNT];
    u32 firstVertex = 0;
    // Only streams of these attributes (and of the batch's own mask) are written.
    u32 attributeMask = 0;
    IBuffer* indexBuffer = nullptr;
    u16 indexType = 0;
    u32 firstTriangle = 0;

    SBatchTarget();
};

// Each attribute of `streams` that has a buffer to its entry's index, the
// others to BATCH_NO_STREAM.
void mapStreamsOfAttributes(const CVertexStreams* streams, u8 (&streamOfAttribute)[EVA_COUNT]);

// The batcher of one render pass: lays out the shared buffers of a batch for
// the attributes the pass reads, makes the one material that draws the
// batch, tells whether an item's material may join it and copies items in.
// The shader manager makes one per program, and the video driver's dynamic
// batching runs through it as well.
class IBatcher : public IReferenceCounted {
public:
    // Copies one item: indices and then vertices, with positions, normals
    // and texture transforms applied.
    virtual bool batchItem(const SBatchSource& source, const SBatchTarget& target, const core::matrix4& world) = 0;
    virtual boost::intrusive_ptr<CMaterial> getBatchMaterial(const CMaterial& source, u8 technique) = 0;
    // Null: the map of the batch material; else a new map of its renderer
    // built for `streams`.
    virtual boost::intrusive_ptr<CMaterialVertexAttributeMap> getBatchAttributeMap(const CVertexStreams* streams) = 0;
    // A new stream set laid out for the pass, and in `streamOfAttribute`
    // the batch stream of each laid-out attribute.
    virtual boost::intrusive_ptr<CVertexStreams> createBatchStreams(u8 (&streamOfAttribute)[EVA_COUNT]) = 0;
    // Lays the pass's streams into the buffer's one vertex buffer; the stride.
    virtual u32 setUpBatchLayout(scene::CBatchMeshBuffer& batch) = 0;
    virtual bool isCompatible(const CMaterial& a, u8 techniqueA, const CMaterial* b, u8 techniqueB) = 0;
    virtual bool isCompatibleWithBatch(const CMaterial& material, u8 technique) = 0;
    // Bit s for each parameter semantic s that material comparisons leave
    // out, since the batch supplies it per draw.
    virtual u64 getIgnoreMask() const = 0;
};

// The name the video driver's side knows the batcher by.
using IDynamicBatcher = IBatcher;

}  // namespace tessel::video
