#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/IColladaMesh.h"
#include "tessel/scene/CMeshBase.h"

namespace tessel::video {
class IVideoDriver;
}

namespace tessel::collada {

class CRootSceneNode;

// The mesh of a skin controller record, deformed by the joints of its
// skeleton. The joints are nodes of the scene the mesh belongs to, so the
// mesh finds them only once that scene is complete: the scene's root binds
// the skeleton then (see CRootSceneNode::addPendingSkin). It keeps a copy of
// its database, so its file stays loaded.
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
    CColladaDatabase m_Database;
    const u8* m_Controller;
    // The scene owns its root and, through its nodes, this mesh.
    CRootSceneNode* m_BoundRoot = nullptr;
    s32 m_CachedJointIndex = -1;
    SStreamDescriptor m_Streams[2] = {{2, 2, false}, {4, 2, false}};
    bool m_Sharing = true;
};

}  // namespace tessel::collada
