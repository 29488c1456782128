#pragma once

#include <vector>

#include "tessel/scene/CMeshBuffer.h"
#include "tessel/scene/IMesh.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialVertexAttributeMap.h"

namespace tessel::scene {

// The plain mesh: generated geometry and meshes assembled at run time.
class CMesh final : public IMesh {
public:
    // Empty, with the empty box (minimum at the largest float).
    CMesh();

    boost::intrusive_ptr<IMesh> clone() const override;
    u32 getMeshBufferCount() const override { return static_cast<u32>(m_entries.size()); }
    CMeshBuffer* getMeshBuffer(u32 index) const override;
    boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) const override;
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(u32 index) const override;
    void setMaterial(u32 index, const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) override;
    const core::aabbox3df& getBoundingBox() const override { return m_box; }
    void getTransformedBoundingBox(core::aabbox3df& out, const core::matrix4& matrix) const override;
    void setBoundingBox(const core::aabbox3df& box) override { m_box = box; }

    // A null buffer is ignored; material and map may be null.
    void addMeshBuffer(const boost::intrusive_ptr<CMeshBuffer>& buffer,
                       const boost::intrusive_ptr<video::CMaterial>& material = nullptr,
                       const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap = nullptr);
    // The box of every buffer's drawn vertex range; the zero box without
    // buffers.
    void recalculateBoundingBox();

private:
    struct SEntry {
        boost::intrusive_ptr<CMeshBuffer> buffer;
        boost::intrusive_ptr<video::CMaterial> material;
        boost::intrusive_ptr<video::CMaterialVertexAttributeMap> attributeMap;
    };
    std::vector<SEntry> m_entries;
    core::aabbox3df m_box;
};

}  // namespace tessel::scene
