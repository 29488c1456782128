#pragma once

#include "tessel/scene/CMeshBase.h"

namespace tessel::scene {

// The plain mesh: generated geometry and meshes assembled at run time.
class CMesh final : public CMeshBase {
public:
    // Empty, with the empty box (minimum at the largest float).
    CMesh();

    boost::intrusive_ptr<IMesh> clone() const override;

    // A null buffer is ignored; material and map may be null.
    void addMeshBuffer(const boost::intrusive_ptr<CMeshBuffer>& buffer,
                       const boost::intrusive_ptr<video::CMaterial>& material = nullptr,
                       const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap = nullptr);
    // The box of every buffer's drawn vertex range; the zero box without
    // buffers.
    void recalculateBoundingBox();
};

}  // namespace tessel::scene
