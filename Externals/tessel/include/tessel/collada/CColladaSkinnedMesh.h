#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/IColladaMesh.h"
#include "tessel/collada/res/onDemandPointer.h"
#include "tessel/core/matrix4.h"
#include "tessel/scene/CMeshBase.h"

namespace tessel::video {
class IBuffer;
class IVideoDriver;
}  // namespace tessel::video

namespace tessel::collada {

class CRootSceneNode;

// The mesh of a skin controller record, deformed by the joints of its
// skeleton. The joints are nodes of the scene the mesh belongs to, so the
// mesh finds them only once that scene is complete: the scene's root binds
// the skeleton then (see CRootSceneNode::addPendingSkin). It keeps a copy of
// its database, so its file stays loaded.
//
// The skin block is loaded once per controller, under the process-wide skin
// mutex, by the first mesh, which also makes the skin vertex buffer (one
// influence record per vertex) from the block's vertex data and keeps its
// side-table handle in the block; the block's ready byte, written last,
// lets later meshes skip the lock. Every count of the block is checked
// against what it counts (see CColladaSoftwareSkinTechnique::checkSkinBlock)
// and the vertex data against the source mesh's vertices: a bad block builds
// no mesh (isValid() false, the factory answers null) and is logged. A
// controller without a block is an empty skin.
class CColladaSkinnedMesh : public IColladaMesh {
public:
    CColladaSkinnedMesh(const CColladaDatabase& database, video::IVideoDriver* driver, const u8* controller,
                        CRootSceneNode* root);

    const CColladaDatabase& getDatabase() const { return m_Database; }
    const u8* getController() const { return m_Controller; }

    // Binds the skeleton to the scene under `root`: the joints are looked up
    // there from now on, and the joint found last is forgotten.
    void bindToRoot(CRootSceneNode* root);
    // The root the skeleton is bound to; null before `bindToRoot`.
    CRootSceneNode* getBoundRoot() const { return m_BoundRoot; }
    // The joint found last, -1 for none.
    s32 getCachedJointIndex() const { return m_CachedJointIndex; }

    // False when the skin block was refused.
    bool isValid() const { return m_Valid; }
    // The mesh being skinned (a morph's mesh for a skin over a morph).
    IColladaMesh* getSourceMesh() const { return m_SourceMesh.get(); }
    // The skin vertex buffer of the controller, shared by all its meshes.
    video::IBuffer* getSkinVertexBuffer() const;
    u32 getJointCount() const;
    u32 getInfluenceCount() const;
    core::matrix4 getBindShapeMatrix() const;
    // The box of the joints at `jointMatrices` (one per joint, null for a
    // joint without node): each valid joint box moved by its joint, or,
    // without joint boxes, the joints' translations. Every joint counts,
    // however many there are.
    core::aabbox3df computeJointBox(const core::matrix4* const* jointMatrices, u32 count) const;

    s32 getMeshType() const override { return ECMT_SKINNED; }
    // Keeps the streams the scene asked for; the buffers are made from them
    // when the skin is first drawn.
    void prepareProcessBuffers(video::IVideoDriver* /*driver*/, bool sharing, const SStreamDescriptor& vertexStreams,
                               const SStreamDescriptor& indexStreams) override
    {
        m_Sharing = sharing;
        m_Streams[0] = vertexStreams;
        m_Streams[1] = indexStreams;
    }
    const SStreamDescriptor& getStreamDescriptor(u32 i) const { return m_Streams[i & 1]; }
    bool isSharingProcessBuffer() const { return m_Sharing; }

    // A mesh of the same controller and buffers, bound to the same root.
    boost::intrusive_ptr<scene::IMesh> clone() const override;

private:
    // Loads the block (once per controller) and builds the source mesh.
    void buildFromBlock(video::IVideoDriver* driver, CRootSceneNode* root);

    CColladaDatabase m_Database;
    const u8* m_Controller;
    res::onDemandPointer m_SkinBlock;
    const u8* m_SkinData = nullptr;
    u32 m_SkinSize = 0;
    boost::intrusive_ptr<IColladaMesh> m_SourceMesh;
    bool m_Valid = true;
    // The scene owns its root and, through its nodes, this mesh.
    CRootSceneNode* m_BoundRoot = nullptr;
    s32 m_CachedJointIndex = -1;
    SStreamDescriptor m_Streams[2] = {{2, 2, false}, {4, 2, false}};
    bool m_Sharing = true;
};

}  // namespace tessel::collada
