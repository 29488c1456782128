/*
 * Builds a mesh from buffers with their materials, and derives its bounding box from the vertex
 * ranges those buffers draw.
 */
#include "tessel/scene/CMesh.h"

#include <limits>

namespace tessel::scene {

// The box starts inside out, with its minimum above its maximum, so it encloses nothing until it
// is computed.
CMesh::CMesh()
    : CMeshBase(core::aabbox3df(core::vector3df(std::numeric_limits<f32>::max()),
                                core::vector3df(-std::numeric_limits<f32>::max())))
{
}

boost::intrusive_ptr<IMesh> CMesh::clone() const
{
    boost::intrusive_ptr<CMesh> copy(new CMesh);
    copy->copyEntriesFrom(*this);
    return copy;
}

void CMesh::addMeshBuffer(const boost::intrusive_ptr<CMeshBuffer>& buffer,
                          const boost::intrusive_ptr<video::CMaterial>& material,
                          const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap)
{
    appendEntry(buffer, material, attributeMap);
}

void CMesh::recalculateBoundingBox()
{
    if (m_entries.empty()) {
        m_box = core::aabbox3df(core::vector3df(0, 0, 0));
        return;
    }
    bool first = true;
    for (const SEntry& entry : m_entries) {
        const video::CVertexStreams* streams = entry.buffer->getVertexStreams();
        if (streams == nullptr) {
            continue;
        }
        const video::SIndexStream& range = entry.buffer->getIndexStream();
        core::aabbox3df box;
        streams->computeBoundingBox(range.FirstVertex, range.EndVertex, box);
        // The first computed box replaces the old one, which lets the mesh box shrink; later boxes
        // extend it. If no entry has vertex streams, the old box stays.
        if (first) {
            m_box = box;
            first = false;
        } else {
            m_box.addInternalBox(box);
        }
    }
}

}  // namespace tessel::scene
