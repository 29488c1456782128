#pragma once

#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/SStreamDescriptor.h"
#include "tessel/scene/CMeshBase.h"

namespace tessel::video {
class IVideoDriver;
}

namespace tessel::collada {

class CRootSceneNode;

// The mesh of a segmented mesh instance: segments of shared geometry drawn
// together through the shared batch cache. It keeps a copy of its database
// (its file stays loaded), the instance data it was made from and how its
// streams are kept; gathering the segments comes with the mesh classes.
class CSegmentedMesh : public scene::CMeshBase {
public:
    CSegmentedMesh(const CColladaDatabase& database, video::IVideoDriver* driver, const u8* instance,
                   CRootSceneNode* root, bool sharing, const SStreamDescriptor& streams);

    const CColladaDatabase& getDatabase() const { return m_Database; }
    const u8* getInstance() const { return m_Instance; }
    bool isSharing() const { return m_Sharing; }
    const SStreamDescriptor& getStreamDescriptor() const { return m_Streams; }

    // A mesh of the same instance that shares this one's buffers.
    boost::intrusive_ptr<scene::IMesh> clone() const override;

private:
    CColladaDatabase m_Database;
    const u8* m_Instance;
    bool m_Sharing;
    SStreamDescriptor m_Streams;
};

}  // namespace tessel::collada
