#pragma once

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "tessel/scene/IMeshSceneNode.h"

namespace tessel::video {
class IVideoDriver;
}

namespace tessel::collada {

class IColladaMesh;

inline constexpr u32 ESNT_COLLADA_MESH = scene::makeSceneNodeType('d', 'a', 'e', 'm');

// The node that shows the mesh of a geometry instance of a Collada scene.
// Each mesh buffer is one render-list entry (entry i + 1 for buffer i),
// registered and drawn as the mesh's buffer states say; a draw asked for on
// another thread is handed to the main thread, which alone draws. The UID,
// by which emitters and animations find the node, is the one the scene
// builder gives it (its instance's), else one made from the mesh's name.
class CColladaMeshSceneNode : public scene::IMeshSceneNode {
public:
    explicit CColladaMeshSceneNode(scene::IMesh* mesh, s32 id = 0,
                                   const core::vector3df& position = core::vector3df(0, 0, 0),
                                   const core::quaternion& rotation = core::quaternion(0, 0, 0, 1),
                                   const core::vector3df& scale = core::vector3df(1, 1, 1));

    u32 getType() const override { return ESNT_COLLADA_MESH; }

    bool onRegisterSceneNode(u32 context) override;
    void render(u32 part) override;
    void onAnimate(f32 timeMs) override;
    using ISceneNode::onAnimate;
    void accept(scene::IRenderableVisitor& visitor) override;

    const core::aabbox3df& getBoundingBox() const override;
    // With flag 0x800 (ESNF_BOUNDING_BOX_POSITION) the box of every vertex
    // and every child's box, in world space, grown from the origin; else the
    // local box transformed. Cached until the node's box is marked dirty.
    const core::aabbox3df& getTransformedBoundingBox() const override;
    using ISceneNode::getTransformedBoundingBox;
    // The vertex count of buffer `part - 1`; -1 for none.
    s32 getVertexCount(u32 part) const;

    video::CMaterial* getMaterial(u32 index) const override;
    u32 getMaterialCount() const override;
    // The node's own culling mode ("frustum_box" at first), apart from the
    // flag bits.
    void setAutomaticCulling(u32 /*selector*/, scene::E_CULLING_TYPE mode) override { m_Culling = mode; }
    scene::E_CULLING_TYPE getAutomaticCulling(u32 /*selector*/) const override { return m_Culling; }

    // Not cloned: null.
    boost::intrusive_ptr<scene::ISceneNode> clone() override { return nullptr; }
    // The mesh never changes after construction.
    void setMesh(scene::IMesh* /*mesh*/) override {}
    boost::intrusive_ptr<scene::IMesh> getMesh() const override { return m_Mesh; }

    // The UID of the instance the node shows; null or "" for none.
    void setUID(const char* uid) { m_UID = uid != nullptr ? uid : ""; }
    const std::string& getInstanceUID() const { return m_UID; }
    // The instance's UID; else the mesh's name when the node has no parent;
    // else "<parent's UID>_<mesh name>", made once and kept.
    const char* getUID() const override;

    // Shown again: buffers of a static batch that another node took over
    // are handed back under this node; every batched buffer's entry follows
    // the node's visibility.
    void onVisibilityChanged(bool visible) override;

    s32 getBatchKey() const { return m_BatchKey; }
    void setBatchKey(s32 key) { m_BatchKey = key; }

protected:
    // The mesh the node works on; the LOD node points it at one mesh of its
    // current level at a time.
    void setCurrentMesh(scene::IMesh* mesh);
    // The draw of buffer `index` of the current mesh: world transform, the
    // draw (on the main thread) and the mesh's notification.
    void renderBuffer(u32 index);
    // The vertex count of buffer `index` of the current mesh; -1 for none.
    s32 getBufferVertexCount(u32 index) const;

private:
    // Sets the material and draws buffer `index` on the calling thread.
    void drawBuffer(video::IVideoDriver* driver, u32 index);

    boost::intrusive_ptr<scene::IMesh> m_Mesh;
    // m_Mesh as a Collada mesh, or null for a plain mesh.
    IColladaMesh* m_ColladaMesh;
    s32 m_BatchKey = -1;
    std::string m_UID;
    mutable std::string m_SynthesisedUID;
    mutable bool m_HasSynthesisedUID = false;
    mutable core::aabbox3df m_VertexBox;
    scene::E_CULLING_TYPE m_Culling = scene::EAC_FRUSTUM_BOX;
};

}  // namespace tessel::collada
