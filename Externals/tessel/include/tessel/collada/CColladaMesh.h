#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/SBufferDescriptor.h"
#include "tessel/scene/CMeshBase.h"

namespace tessel::video {
class IVideoDriver;
}

namespace tessel::collada {

// The mesh of a Collada geometry record: one mesh buffer per primitive group
// of the geometry's mesh data, each drawn with the material of the material
// binding of the same index. It keeps a copy of its database, so its file
// stays loaded, and the buffer policies it was made with.
class CColladaMesh : public scene::CMeshBase {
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

    // Appends a buffer (a null one is ignored), as the geometry's groups do.
    void addMeshBuffer(const boost::intrusive_ptr<scene::CMeshBuffer>& buffer);

private:
    CColladaDatabase m_Database;
    const u8* m_Geometry;
    SBufferDescriptor m_VertexBuffer;
    SBufferDescriptor m_IndexBuffer;
    bool m_Sharing;
};

}  // namespace tessel::collada
