#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/ISkinTechnique.h"
#include "tessel/collada/ISkinnedMesh.h"
#include "tessel/collada/SSkinBufferEntry.h"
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
// lets later meshes skip the lock. The block's second block is read too and
// kept, one reference per mesh, while the mesh lives. Every count of the block is checked
// against what it counts (see CColladaSoftwareSkinTechnique::checkSkinBlock)
// and the vertex data against the source mesh's vertices: a bad block builds
// no mesh (isValid() false, the factory answers null) and is logged. A
// controller without a block is an empty skin.
class CColladaSkinnedMesh : public ISkinnedMesh {
public:
    // `oncePerFrame` goes to the software technique: a buffer is then
    // skinned at most once per frame.
    CColladaSkinnedMesh(const CColladaDatabase& database, video::IVideoDriver* driver, const u8* controller,
                        CRootSceneNode* root, bool oncePerFrame = true);
    ~CColladaSkinnedMesh() override;

    const CColladaDatabase& getDatabase() const { return m_Database; }
    const u8* getController() const { return m_Controller; }

    // Binds the skeleton to the scene under `root`: both techniques look
    // the joints up there from now on, and every joint-state bit is set.
    void bindToRoot(CRootSceneNode* root);
    void setRootNode(CRootSceneNode* root) { bindToRoot(root); }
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
    // The second block inside the skin data, which the techniques may read:
    // loaded with the mesh and kept while it lives; null when the skin has
    // none.
    const u8* getJointBlock() const { return m_JointData; }
    u32 getJointBlockSize() const { return m_JointSize; }
    u32 getJointCount() const;
    u32 getInfluenceCount() const;
    core::matrix4 getBindShapeMatrix() const override;
    // The box of the joints at `jointMatrices` (one per joint, null for a
    // joint without node): each valid joint box moved by its joint, or,
    // without joint boxes, the joints' translations. Every joint counts,
    // however many there are.
    core::aabbox3df computeJointBox(const core::matrix4* const* jointMatrices, u32 count) const;
    const SSkinJointState& getJointState() const { return m_JointState; }
    u32& getJointStateWord() { return m_JointState.jointState; }
    ISkinTechnique* getHardwareTechnique() const { return m_HardwareTechnique; }
    ISkinTechnique* getSoftwareTechnique() const { return m_SoftwareTechnique; }
    const SSkinBufferEntry& getEntry(u32 index) const { return m_SkinEntries[index]; }

    s32 getMeshType() const override { return ECMT_SKINNED; }
    // The source prepares its own buffers first; then every buffer chooses
    // its technique and is prepared once.
    void prepareProcessBuffers(video::IVideoDriver* driver, bool sharing, const SStreamDescriptor& vertexStreams,
                               const SStreamDescriptor& indexStreams) override;
    const SStreamDescriptor& getStreamDescriptor(u32 i) const { return m_Streams[i & 1]; }
    bool isSharingProcessBuffer() const { return (m_SkinFlags & ESF_SHARED) != 0; }

    u32 getMeshBufferCount() const override { return static_cast<u32>(m_SkinEntries.size()); }
    scene::CMeshBuffer* getMeshBuffer(u32 index) const override;
    boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) const override;
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(u32 index) const override;
    // Also resets the buffer's technique indices, so that its next update
    // chooses and prepares again, and sets the source's material.
    void setMaterial(u32 index, const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) override;
    // Recomputed first when the joints moved.
    const core::aabbox3df& getBoundingBox() const override;
    void onPrepareRegister() override;
    void onAnimate(f32 timeMs) override;
    u32 getBufferState(u32 pass, video::IVideoDriver* driver, u32 index) override;
    void onBufferDrawn(video::IVideoDriver* driver, u32 index) override;
    const u8* getGeometryData() const override;

    void updateBuffer(u32 index) override;
    void setupBuffer(u32 index, const boost::intrusive_ptr<video::CMaterial>& material) override;
    void resetBuffer(u32 index) override;
    bool isBufferOnCpu(u32 index) override;
    bool isAnyBufferOnCpu() override;
    void setSoftwareSkinning(bool on) override;
    u8 getJointPaletteOffset(u32 index) const override;
    void setJointPaletteOffset(u32 index, u8 value) override;
    u8 getWeightCountOverride(u32 index) const override;
    void setWeightCountOverride(u32 index, u8 value) override;
    ISkinTechnique* getTechnique(u32 index) const override;
    const SStreamDescriptor& getProcessDescriptor() const override { return m_Streams[0]; }

    // A mesh of the same controller, bound to the same root.
    boost::intrusive_ptr<scene::IMesh> clone() const override;

protected:
    u32 getProcessedAttributes(u32 index) const override;
    video::CVertexProcessor* getVertexProcessor(u32 index) const override;

private:
    // Loads the block (once per controller) and builds the source mesh.
    void buildFromBlock(video::IVideoDriver* driver, CRootSceneNode* root);
    // The buffer's technique for its material's current technique index.
    void chooseTechnique(SSkinBufferEntry& entry);
    scene::CMeshBuffer* getSourceBuffer(u32 index) const;
    void recomputeBoundingBox() const;

    CColladaDatabase m_Database;
    const u8* m_Controller;
    video::IVideoDriver* m_Driver;
    CRootSceneNode* m_Owner;
    res::onDemandPointer m_SkinBlock;
    // Its record lies inside the skin data: released before the skin block.
    res::onDemandPointer m_JointBlock;
    const u8* m_JointData = nullptr;
    u32 m_JointSize = 0;
    const u8* m_SkinData = nullptr;
    u32 m_SkinSize = 0;
    std::vector<SSkinBufferEntry> m_SkinEntries;
    boost::intrusive_ptr<IColladaMesh> m_SourceMesh;
    bool m_Valid = true;
    bool m_OncePerFrame;
    // The scene owns its root and, through its nodes, this mesh.
    CRootSceneNode* m_BoundRoot = nullptr;
    s32 m_CachedJointIndex = -1;
    SStreamDescriptor m_Streams[2] = {{2, 2, false}, {4, 2, false}};
    ISkinTechnique* m_HardwareTechnique = nullptr;
    ISkinTechnique* m_SoftwareTechnique = nullptr;
    // The box follows the joints; getBoundingBox recomputes it.
    mutable SSkinJointState m_JointState;
    mutable core::aabbox3df m_SkinBox;
};

}  // namespace tessel::collada
