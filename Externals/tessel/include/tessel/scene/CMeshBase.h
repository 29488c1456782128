#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/scene/CMeshBuffer.h"
#include "tessel/scene/IMesh.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialVertexAttributeMap.h"

namespace tessel::scene {

// What plain and Collada meshes keep alike: their mesh buffers, each with
// its material and vertex attribute map, and the mesh's box. Subclasses add
// how buffers come in and how the mesh is copied.
class CMeshBase : public IMesh {
public:
    u32 getMeshBufferCount() const override { return static_cast<u32>(m_entries.size()); }
    CMeshBuffer* getMeshBuffer(u32 index) const override;
    boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) const override;
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(u32 index) const override;
    void setMaterial(u32 index, const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) override;
    const core::aabbox3df& getBoundingBox() const override { return m_box; }
    void getTransformedBoundingBox(core::aabbox3df& out, const core::matrix4& matrix) const override;
    void setBoundingBox(const core::aabbox3df& box) override { m_box = box; }

protected:
    explicit CMeshBase(const core::aabbox3df& box) : m_box(box) {}

    struct SEntry {
        boost::intrusive_ptr<CMeshBuffer> buffer;
        boost::intrusive_ptr<video::CMaterial> material;
        boost::intrusive_ptr<video::CMaterialVertexAttributeMap> attributeMap;
    };
    // A null buffer is ignored; material and map may be null.
    void appendEntry(const boost::intrusive_ptr<CMeshBuffer>& buffer,
                     const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap);
    // Buffers, materials and box of `other`, shared, not copied.
    void copyEntriesFrom(const CMeshBase& other)
    {
        m_entries = other.m_entries;
        m_box = other.m_box;
    }

    std::vector<SEntry> m_entries;
    core::aabbox3df m_box;
};

}  // namespace tessel::scene
