#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/scene/IMesh.h"
#include "tessel/scene/IMeshSceneNode.h"

namespace tessel::scene {

inline constexpr u32 ESNT_MESH = makeSceneNodeType('m', 'e', 's', 'h');

// Shows a mesh: one render-list entry per mesh buffer (entry i + 1 for
// buffer i), each drawn with the buffer's own material. The culling mode
// is kept apart from the node's flag bits, which stay 0.
class CMeshSceneNode : public IMeshSceneNode {
public:
    explicit CMeshSceneNode(IMesh* mesh = nullptr, s32 id = -1,
                            const core::vector3df& position = core::vector3df(0, 0, 0),
                            const core::quaternion& rotation = core::quaternion(0, 0, 0, 1),
                            const core::vector3df& scale = core::vector3df(1, 1, 1));

    void render(u32 part) override;
    bool onRegisterSceneNode(u32 context) override;
    // The mesh's box; without a mesh the empty box, so that culling drops
    // the node instead of reading a missing mesh.
    const core::aabbox3df& getBoundingBox() const override;
    void accept(IRenderableVisitor& visitor) override;
    video::CMaterial* getMaterial(u32 index) const override;
    u32 getMaterialCount() const override;
    void setAutomaticCulling(u32 /*selector*/, E_CULLING_TYPE mode) override { m_culling = mode; }
    E_CULLING_TYPE getAutomaticCulling(u32 /*selector*/) const override { return m_culling; }
    u32 getType() const override { return m_type; }
    // The type a saved scene names the node by, 'mesh' by default. A node
    // whose geometry a factory type rebuilds (the default factory's cube and
    // sphere) takes that type, so that a reloaded scene gets its geometry
    // back instead of an empty mesh node.
    void setType(u32 type) { m_type = type; }
    boost::intrusive_ptr<ISceneNode> clone() override;

    void setMesh(IMesh* mesh) override { m_mesh = mesh; }
    boost::intrusive_ptr<IMesh> getMesh() const override { return m_mesh; }

private:
    boost::intrusive_ptr<IMesh> m_mesh;
    E_CULLING_TYPE m_culling = EAC_FRUSTUM_BOX;
    u32 m_type = ESNT_MESH;
};

}  // namespace tessel::scene
