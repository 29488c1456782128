#pragma once

#include <string>
#include <vector>

#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/IColladaMesh.h"
#include "tessel/scene/CMeshBase.h"

namespace tessel::video {
class IVideoDriver;
}

namespace tessel::collada {

class CRootSceneNode;

// The mesh of a morph controller record: geometry blended from morph
// targets by weights. This holds the weights the animation writes, starting
// from the ones the record's data stores, and the out-of-date mark of the
// blended result; building and drawing the blended geometry come with the
// Collada meshes. It keeps a copy of its database, so its file stays loaded.
//
// The scene's root finds morphs by their object id (the controller's id);
// the root and the morph forget each other when either goes.
class CMorphingMesh : public IColladaMesh {
public:
    // The weights stored in the controller's data (none, reported, when the
    // data was not read with the file or holds no valid weight array).
    CMorphingMesh(const CColladaDatabase& database, video::IVideoDriver* driver, const u8* controller,
                  CRootSceneNode* root);
    // A morph of given weights that no record describes.
    explicit CMorphingMesh(std::vector<f32> weights, std::string objectId = {}, std::string fileName = {});
    ~CMorphingMesh() override;

    const CColladaDatabase* getDatabase() const { return m_Database.getResFile() ? &m_Database : nullptr; }
    const u8* getController() const { return m_Controller; }

    // The name the scene's root finds the mesh by.
    const std::string& getObjectId() const { return m_ObjectId; }

    s32 getWeightCount() const { return static_cast<s32>(m_Weights.size()); }
    // 0 for an index outside the weights (reported).
    f32 getWeight(s32 index) const;
    // An index outside the weights is reported and changes nothing; an equal
    // value changes nothing either.
    void setWeight(s32 index, f32 value);

    // Whether the weights changed since the blended result was built.
    bool isBlendOutOfDate() const { return m_BlendOutOfDate; }
    void setBlendUpToDate() { m_BlendOutOfDate = false; }

    // The root that lists this morph (see CRootSceneNode::addMorph); the
    // morph leaves its list when it goes, and the root clears this when it
    // goes first.
    CRootSceneNode* getRoot() const { return m_Root; }
    void setRoot(CRootSceneNode* root) { m_Root = root; }

    s32 getMeshType() const override { return ECMT_MORPHING; }
    // Keeps the streams the scene asked for; the blended buffers are made
    // from them when the morph is first drawn.
    void prepareProcessBuffers(video::IVideoDriver* /*driver*/, bool sharing, const SStreamDescriptor& vertexStreams,
                               const SStreamDescriptor& indexStreams) override
    {
        m_Sharing = sharing;
        m_Streams[0] = vertexStreams;
        m_Streams[1] = indexStreams;
    }
    const SStreamDescriptor& getStreamDescriptor(u32 i) const { return m_Streams[i & 1]; }
    bool isSharingProcessBuffer() const { return m_Sharing; }

    // A morph of the same controller, buffers, streams and current weights,
    // listed by no root.
    boost::intrusive_ptr<scene::IMesh> clone() const override;

private:
    CColladaDatabase m_Database;
    const u8* m_Controller = nullptr;
    std::vector<f32> m_Weights;
    std::string m_ObjectId;
    std::string m_FileName;
    CRootSceneNode* m_Root = nullptr;
    bool m_BlendOutOfDate = false;
    SStreamDescriptor m_Streams[2] = {{2, 2, false}, {4, 2, false}};
    bool m_Sharing = true;
};

}  // namespace tessel::collada
