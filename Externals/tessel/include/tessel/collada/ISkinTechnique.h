#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/SSkinBufferEntry.h"
#include "tessel/collada/SStreamDescriptor.h"
#include "tessel/core/matrix4.h"
#include "tessel/core/tessel_types.h"

namespace tessel::scene {
class CMeshBuffer;
class ISceneNode;
}  // namespace tessel::scene

namespace tessel::video {
class CMaterial;
class IBuffer;
class IVideoDriver;
}  // namespace tessel::video

namespace tessel::collada {

// How one mesh buffer of a skinned mesh is deformed: on the graphics
// hardware (the vertex shader blends by "Bone Matrices") or on the
// processor (the vertices are blended into processed streams). A skinned
// mesh owns one of each and asks them in that order whether they take a
// buffer's material technique.
//
// Called on the drawing thread only.
class ISkinTechnique {
public:
    // The skin block (already checked by the mesh) and the mesh's joints;
    // neither is owned.
    ISkinTechnique(const u8* skin, SSkinJointState* joints) : m_Skin(skin), m_Joints(joints) {}
    virtual ~ISkinTechnique() = default;

    ISkinTechnique(const ISkinTechnique&) = delete;
    ISkinTechnique& operator=(const ISkinTechnique&) = delete;

    virtual bool isSoftwareForBuffer(u32 index) const = 0;
    // True when the buffers of this technique are skinned on the processor.
    virtual bool isSoftware() const = 0;
    // Builds the entry's output buffer for `source`; true when the buffer
    // is processed on the processor.
    virtual bool prepare(SSkinBufferEntry& entry, scene::CMeshBuffer* source, video::IVideoDriver* driver, bool shared,
                         const SStreamDescriptor& process) = 0;
    // Skins buffer `index` (bit 31: map the output with the discard flag)
    // for the current frame.
    virtual void update(u32 index, SSkinBufferEntry& entry, scene::CMeshBuffer* source,
                        boost::intrusive_ptr<video::CMaterial> material) = 0;
    // `update` with the entry's own material.
    void updateForwarder(u32 index, SSkinBufferEntry& entry, scene::CMeshBuffer* source);
    // Whether technique `technique` of `material`'s renderer can draw a
    // skin of `jointCount` joints this way.
    virtual bool accepts(const video::CMaterial* material, u8 technique, u32 jointCount) = 0;
    // The scene node under which the joints are looked up.
    void setRootNode(scene::ISceneNode* root) { m_RootNode = root; }
    scene::ISceneNode* getRootNode() const { return m_RootNode; }
    // Called before buffer `index` is registered (pass 0) or drawn (pass
    // 1); answers what the mesh's getBufferState answers.
    virtual u32 onPrepareBufferForRendering(u32 pass, u32 index, video::IVideoDriver* driver, SSkinBufferEntry& entry,
                                            scene::CMeshBuffer* source) = 0;

    // The skin block's size and the skin vertex buffer (one influence record
    // per vertex), which lives in the file's buffer side table.
    void setSkinSource(u32 skinSize, video::IBuffer* skinVertexBuffer)
    {
        m_SkinSize = skinSize;
        m_SkinVertexBuffer = skinVertexBuffer;
    }
    video::IBuffer* getSkinVertexBuffer() const { return m_SkinVertexBuffer; }
    u32 getJointCount() const;
    u32 getInfluenceCount() const;
    const char* getSourceId() const;

    // Looks the joints up under the root node again when the joint state
    // asks for it.
    void resolveJoints();
    // Joint `joint`'s absolute transformation after its inverse bind
    // matrix; the identity for a joint without node.
    core::matrix4 getSkinningMatrix(u32 joint) const;

    // The skinning matrix of a joint: its absolute transformation after its
    // inverse bind matrix, both affine (their fourth rows taken as 0, 0, 0,
    // 1); the identity for a joint without node (null `joint`).
    static core::matrix4 skinningMatrix(const core::matrix4* joint, const core::matrix4& inverseBind);

protected:
    // What both techniques do first: the entry's output buffer shares every
    // stream of `source` but the skin streams, which read the influence
    // records of the buffer's vertices.
    void prepareOutputBuffer(SSkinBufferEntry& entry, scene::CMeshBuffer* source);
    // The text the self-relative field at `field` of the skin block names,
    // or null when it leaves the block.
    const char* skinText(u32 field) const;

    const u8* m_Skin;
    u32 m_SkinSize = 0;
    SSkinJointState* m_Joints;
    scene::ISceneNode* m_RootNode = nullptr;
    video::IBuffer* m_SkinVertexBuffer = nullptr;
};

}  // namespace tessel::collada
