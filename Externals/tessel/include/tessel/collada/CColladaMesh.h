#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/SBufferDescriptor.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/scene/IMesh.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialVertexAttributeMap.h"

namespace tessel::video {
class IVideoDriver;
}

namespace tessel::collada {

// The mesh of a Collada geometry record: one mesh buffer per primitive group
// of the geometry's mesh data, each drawn with the material of the material
// binding of the same index. It keeps a copy of its database, so its file
// stays loaded, and the buffer policies it was made with.
class CColladaMesh : public scene::IMesh {
public:
    CColladaMesh(const CColladaDatabase& database, video::IVideoDriver* driver, const u8* geometry,
                 const SBufferDescriptor& vertexBuffer, const SBufferDescriptor& indexBuffer, bool sharing,
                 u32 reserved);

    const CColladaDatabase& getDatabase() const { return m_Database; }
    const u8* getGeometry() const { return m_Geometry; }
    const SBufferDescriptor& getVertexBufferDescriptor() const { return m_VertexBuffer; }
    const SBufferDescriptor& getIndexBufferDescriptor() const { return m_IndexBuffer; }
    bool isSharing() const { return m_Sharing; }

    boost::intrusive_ptr<scene::IMesh> clone() const override;
    u32 getMeshBufferCount() const override { return static_cast<u32>(m_Entries.size()); }
    scene::CMeshBuffer* getMeshBuffer(u32 index) const override;
    boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) const override;
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(u32 index) const override;
    void setMaterial(u32 index, const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) override;
    const core::aabbox3df& getBoundingBox() const override { return m_Box; }
    void getTransformedBoundingBox(core::aabbox3df& out, const core::matrix4& matrix) const override;
    void setBoundingBox(const core::aabbox3df& box) override { m_Box = box; }

    // Appends a buffer (a null one is ignored), as the geometry's groups do.
    void addMeshBuffer(const boost::intrusive_ptr<scene::CMeshBuffer>& buffer);

private:
    struct SEntry {
        boost::intrusive_ptr<scene::CMeshBuffer> buffer;
        boost::intrusive_ptr<video::CMaterial> material;
        boost::intrusive_ptr<video::CMaterialVertexAttributeMap> attributeMap;
    };

    CColladaDatabase m_Database;
    const u8* m_Geometry;
    SBufferDescriptor m_VertexBuffer;
    SBufferDescriptor m_IndexBuffer;
    bool m_Sharing;
    std::vector<SEntry> m_Entries;
    core::aabbox3df m_Box{0, 0, 0, 0, 0, 0};
};

}  // namespace tessel::collada
