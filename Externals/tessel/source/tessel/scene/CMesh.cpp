#include "tessel/scene/CMesh.h"

#include <limits>

namespace tessel::scene {

CMesh::CMesh()
    : m_box(core::vector3df(std::numeric_limits<f32>::max()), core::vector3df(-std::numeric_limits<f32>::max()))
{
}

boost::intrusive_ptr<IMesh> CMesh::clone() const
{
    boost::intrusive_ptr<CMesh> copy(new CMesh);
    copy->m_entries = m_entries;
    copy->m_box = m_box;
    return copy;
}

CMeshBuffer* CMesh::getMeshBuffer(u32 index) const
{
    return index < m_entries.size() ? m_entries[index].buffer.get() : nullptr;
}

boost::intrusive_ptr<video::CMaterial> CMesh::getMaterial(u32 index) const
{
    return index < m_entries.size() ? m_entries[index].material : nullptr;
}

boost::intrusive_ptr<video::CMaterialVertexAttributeMap> CMesh::getMaterialVertexAttributeMap(u32 index) const
{
    return index < m_entries.size() ? m_entries[index].attributeMap : nullptr;
}

void CMesh::setMaterial(u32 index, const boost::intrusive_ptr<video::CMaterial>& material,
                        const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap)
{
    if (index < m_entries.size()) {
        m_entries[index].material = material;
        m_entries[index].attributeMap = attributeMap;
    }
}

void CMesh::getTransformedBoundingBox(core::aabbox3df& out, const core::matrix4& matrix) const
{
    out = m_box;
    matrix.transformBoxEx(out);
}

void CMesh::addMeshBuffer(const boost::intrusive_ptr<CMeshBuffer>& buffer,
                          const boost::intrusive_ptr<video::CMaterial>& material,
                          const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap)
{
    if (buffer) {
        m_entries.push_back({buffer, material, attributeMap});
    }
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
        if (first) {
            m_box = box;
            first = false;
        } else {
            m_box.addInternalBox(box);
        }
    }
}

}  // namespace tessel::scene
