#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"
#include "tessel/scene/IStaticBatch.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/SIndexStream.h"

namespace tessel::collada {
class CColladaResFile;
}

namespace tessel::video {
class CMaterial;
class CVertexProcessor;
class IDrawCache;
}  // namespace tessel::video

namespace tessel::scene {

class IMeshBufferListener;

// Geometry of one draw: a vertex-stream set, the index stream and the
// material it is drawn with (none at construction).
class CMeshBuffer : public IReferenceCounted {
public:
    // Shares `vertexStreams` and copies `indexStream`. `flag` is the
    // creator's, kept as given.
    CMeshBuffer(const boost::intrusive_ptr<video::CVertexStreams>& vertexStreams,
                const video::SIndexStream& indexStream, u8 flag);
    // With a new vertex-stream set for `attributeMask`, laid out as
    // createVertexStreams(out, attributeMask) lays it.
    CMeshBuffer(u32 attributeMask, const video::SIndexStream& indexStream, u8 flag);
    // Primitive group `group` of a geometry's mesh data (`geometry`, of
    // `geometrySize` bytes, from `file`, whose buffer side table holds the
    // buffers the data's handles name), flag 0. The streams reach the
    // geometry's vertex buffer from the group's smallest vertex on, so index
    // values count from there; attributes of `extraAttributeMask` that the
    // group does not give get empty entries. A missing buffer is reported
    // and left null. A group that the data cannot hold (no such group, an
    // unknown kind or input, a vertex range or index count past the buffers)
    // is reported and gets no index buffer and a vertex count of 0.
    CMeshBuffer(const collada::CColladaResFile& file, const u8* geometry, u32 geometrySize, u32 group,
                u32 extraAttributeMask);
    ~CMeshBuffer() override;

    CMeshBuffer(const CMeshBuffer&) = delete;
    CMeshBuffer& operator=(const CMeshBuffer&) = delete;

    // Null only when the set for a mask could not be made.
    video::CVertexStreams* getVertexStreams() const { return m_vertexStreams.get(); }
    const video::SIndexStream& getIndexStream() const { return m_indexStream; }
    video::SIndexStream& getIndexStream() { return m_indexStream; }

    video::CMaterial* getMaterial() const { return m_material.get(); }
    void setMaterial(const boost::intrusive_ptr<video::CMaterial>& material);

    u8 getFlag() const { return m_flag; }
    // 1 from construction on; its meaning belongs to the scene graph.
    u8 getState() const { return m_state; }
    void setState(u8 state) { m_state = state; }

    // None at construction. Not owned.
    IMeshBufferListener* getListener() const { return m_listener; }
    void setListener(IMeshBufferListener* listener) { m_listener = listener; }
    // Tells the listener, and the draw cache to let go of what it holds.
    void onPreDelete() override;

    // The processed vertices the driver's vertex processing keeps for this
    // buffer: none at construction; the driver stores the processor it
    // makes through the slot, and the buffer owns it.
    video::CVertexProcessor* getProcessBuffer() const { return m_processBuffer.get(); }
    boost::intrusive_ptr<video::CVertexProcessor>& getProcessBufferSlot() { return m_processBuffer; }

    // A buffer over a copy of the vertex-stream set (its entries still on
    // the same buffers), the same index stream and the same flag; without
    // material, listener, draw cache or processed vertices.
    boost::intrusive_ptr<CMeshBuffer> clone() const;

    // What the driver keeps for this buffer between draws; null until the
    // first draw.
    video::IDrawCache* getDrawCache() const { return m_drawCache; }
    bool ownsDrawCache() const { return m_ownsDrawCache; }
    // Keeps `cache` (deleting the owned one it replaces) and owns it.
    void setDrawCache(video::IDrawCache* cache);

    // The static batch entry this buffer is merged into, if any.
    const SStaticBatchRecord& getStaticBatchRecord() const { return m_staticBatch; }
    SStaticBatchRecord& getStaticBatchRecord() { return m_staticBatch; }

private:
    boost::intrusive_ptr<video::CVertexStreams> m_vertexStreams;
    video::SIndexStream m_indexStream;
    boost::intrusive_ptr<video::CMaterial> m_material;
    IMeshBufferListener* m_listener = nullptr;
    video::IDrawCache* m_drawCache = nullptr;
    bool m_ownsDrawCache = true;
    SStaticBatchRecord m_staticBatch;
    boost::intrusive_ptr<video::CVertexProcessor> m_processBuffer;
    u8 m_state = 1;
    u8 m_flag;
};

}  // namespace tessel::scene
