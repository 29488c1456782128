#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/aabbox3d.h"
#include "tessel/core/matrix4.h"
#include "tessel/core/tessel_types.h"

namespace tessel::video {
class CMaterial;
class CMaterialVertexAttributeMap;
}  // namespace tessel::video

namespace tessel::scene {

class CMeshBuffer;

// Mesh buffers, each with the material that draws it and that material's
// vertex attribute map, and a box around them. Every index past the last
// buffer answers null and is ignored by setMaterial.
class IMesh : public IReferenceCounted {
public:
    virtual boost::intrusive_ptr<IMesh> clone() const = 0;
    virtual u32 getMeshBufferCount() const = 0;
    virtual CMeshBuffer* getMeshBuffer(u32 index) const = 0;
    virtual boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) const = 0;
    virtual boost::intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(u32 index) const = 0;
    virtual void setMaterial(u32 index, const boost::intrusive_ptr<video::CMaterial>& material,
                             const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) = 0;
    virtual const core::aabbox3df& getBoundingBox() const = 0;
    virtual void getTransformedBoundingBox(core::aabbox3df& out, const core::matrix4& matrix) const = 0;
    virtual void setBoundingBox(const core::aabbox3df& box) = 0;
};

}  // namespace tessel::scene
