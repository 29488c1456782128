/*
 * Keeps the entry list shared by meshes, each entry tying a buffer to its material and attribute
 * map. Reads beyond the end give null and writes there are ignored, so callers may probe an index.
 */
#include "tessel/scene/CMeshBase.h"

namespace tessel::scene {

CMeshBuffer* CMeshBase::getMeshBuffer(u32 index) const
{
    return index < m_entries.size() ? m_entries[index].buffer.get() : nullptr;
}

boost::intrusive_ptr<video::CMaterial> CMeshBase::getMaterial(u32 index) const
{
    return index < m_entries.size() ? m_entries[index].material : nullptr;
}

boost::intrusive_ptr<video::CMaterialVertexAttributeMap> CMeshBase::getMaterialVertexAttributeMap(u32 index) const
{
    return index < m_entries.size() ? m_entries[index].attributeMap : nullptr;
}

void CMeshBase::setMaterial(u32 index, const boost::intrusive_ptr<video::CMaterial>& material,
                            const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap)
{
    if (index < m_entries.size()) {
        m_entries[index].material = material;
        m_entries[index].attributeMap = attributeMap;
    }
}

void CMeshBase::getTransformedBoundingBox(core::aabbox3df& out, const core::matrix4& matrix) const
{
    // Works on a copy, so the mesh's own box stays untransformed.
    out = m_box;
    matrix.transformBoxEx(out);
}

void CMeshBase::appendEntry(const boost::intrusive_ptr<CMeshBuffer>& buffer,
                            const boost::intrusive_ptr<video::CMaterial>& material,
                            const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap)
{
    // Null buffers are dropped here, because CMesh::recalculateBoundingBox dereferences the buffer
    // of each entry without a test.
    if (buffer) {
        m_entries.push_back({buffer, material, attributeMap});
    }
}

}  // namespace tessel::scene
