#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/IColladaMesh.h"
#include "tessel/collada/SBufferDescriptor.h"
#include "tessel/collada/res/onDemandPointer.h"

namespace tessel::video {
class IVideoDriver;
}

namespace tessel::collada {

// The static mesh of a Collada geometry record: one mesh buffer per
// primitive group, each drawn with the material the scene builder gives it.
//
// The hardware buffers exist once per geometry: the first mesh built from
// it loads the geometry block and makes the vertex buffer and one index
// buffer per group, which stay with the block (their side-table handles in
// the block's fields) for every later mesh of the geometry. With sharing
// the `CMeshBuffer` objects are kept there too and every mesh holds the
// same ones. That creation runs under the process-wide geometry-creation
// mutex; the block's ready byte, written last with release order, lets the
// later meshes skip the lock.
//
// Every count, offset, stride and source index of the block is checked
// before it is used: a geometry that fails builds no mesh (isValid() is
// false, the factory answers null) and is reported.
class CColladaMesh : public IColladaMesh {
public:
    CColladaMesh(const CColladaDatabase& database, video::IVideoDriver* driver, const u8* geometry,
                 const SBufferDescriptor& vertexBuffer, const SBufferDescriptor& indexBuffer, bool sharing, u32 extra);
    ~CColladaMesh() override;

    const CColladaDatabase& getDatabase() const { return m_Database; }
    const u8* getGeometry() const { return m_Geometry; }
    const SBufferDescriptor& getVertexBufferDescriptor() const { return m_VertexBuffer; }
    const SBufferDescriptor& getIndexBufferDescriptor() const { return m_IndexBuffer; }
    bool isSharing() const { return m_Sharing; }
    // False when the geometry block was refused as malformed.
    bool isValid() const { return m_Valid; }

    // Shares the entries (buffers, materials, maps), the geometry record
    // and the box; holds no geometry block and keeps the default name.
    boost::intrusive_ptr<scene::IMesh> clone() const override;
    const u8* getGeometryData() const override;

    // Appends a buffer (a null one is ignored), as the geometry's groups do.
    void addMeshBuffer(const boost::intrusive_ptr<scene::CMeshBuffer>& buffer);

private:
    struct SCloneTag {};
    CColladaMesh(const CColladaMesh& source, SCloneTag);

    // Loads the block and makes the hardware buffers and this mesh's mesh
    // buffers; false (reported) for a malformed block.
    bool createOnFirstInstance(CColladaResFile& file, u8* blockFields, video::IVideoDriver* driver, u32 extra);
    // The buffers of a complete block: the kept ones, or new ones.
    void takeFromCompleteBlock(CColladaResFile& file, const u8* data, u32 size, u32 extra);

    CColladaDatabase m_Database;
    res::onDemandPointer m_GeometryBlock;
    const u8* m_Geometry;
    SBufferDescriptor m_VertexBuffer;
    SBufferDescriptor m_IndexBuffer;
    bool m_Sharing;
    bool m_Valid = true;
};

}  // namespace tessel::collada
