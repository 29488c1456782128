#pragma once

#include <string>
#include <vector>

#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/IColladaMesh.h"
#include "tessel/collada/res/onDemandPointer.h"
#include "tessel/scene/CMeshBase.h"

namespace tessel::video {
class IVideoDriver;
class CVertexProcessor;
}  // namespace tessel::video

namespace tessel::collada {

class CRootSceneNode;

// The mesh of a morph controller record: the positions and normals of a
// base mesh and of its target meshes, blended by one weight per mesh into
// buffers of its own, which share every other stream and the indices with
// the base. Target 0 is the base (weight 1, or 1 minus the others' sum with
// the normalised method); `getWeight`/`setWeight` take the index the
// animation binding gives, the first morph target being 0, while
// `getWeightRef`/`getMesh` count the base as 0. A buffer is blended again
// only when a weight changed or the driver lends fresh processed vertices.
// It keeps a copy of its database, so its file stays loaded.
//
// The morph block is loaded once per controller, under the process-wide
// morph mutex, where its target entries turn from geometry indices into
// image offsets of the geometry records (an entry that names no geometry
// becomes 0 and is logged). A record whose counts or arrays leave its block
// builds a morph without targets (reported), and `isValid` is false.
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

    struct STarget {
        boost::intrusive_ptr<IColladaMesh> mesh;
        f32 weight = 0.0f;
    };

    s32 getWeightCount() const { return static_cast<s32>(m_Targets.size()) - 1; }
    // 0 for an index outside the weights (reported).
    f32 getWeight(s32 index) const;
    // An index outside the weights is reported and changes nothing; an equal
    // value changes nothing either.
    void setWeight(s32 index, f32 value);

    // The weight of target `index` (0: the base); past the targets it is
    // reported and a shared dummy answers. Writing through it marks nothing.
    f32& getWeightRef(s32 index);
    // Target `index` (0: the base); past the targets, reported, the base.
    const STarget& getMesh(s32 index) const;
    s32 getTargetCount() const { return static_cast<s32>(m_Targets.size()); }
    // 0 normalised (the base takes what the targets leave), else relative.
    u32 getMorphMethod() const { return m_Method; }
    bool isValid() const { return m_Valid; }

    // Whether the weights changed since the blended result was built.
    bool isBlendOutOfDate() const { return m_DirtyMask != 0; }
    void setBlendUpToDate() { m_DirtyMask = 0; }
    // Bit i: buffer i must be blended again / has processed vertices.
    u32 getDirtyMask() const { return m_DirtyMask; }
    u32 getProcessedMask() const { return getBufferFlags(); }

    u32 getMeshBufferCount() const override;
    void setMaterial(u32 index, const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) override;
    const core::aabbox3df& getBoundingBox() const override;
    void setBoundingBox(const core::aabbox3df& /*box*/) override {}
    const u8* getGeometryData() const override;
    u32 getBufferState(u32 pass, video::IVideoDriver* driver, u32 index) override;
    void onBufferDrawn(video::IVideoDriver* driver, u32 index) override;
    void onAnimate(f32 timeMs) override;
    // Blends buffer `index` now; `discard` maps the output for writing with
    // the discard flag.
    void updateMorph(u32 index, bool discard);
    // The blend of `count` vertices of three floats: out = weight x in, or,
    // with `add`, out += weight x in; each side steps by its own stride.
    static void blendVertices(u8* out, u32 outStride, const u8* in, u32 inStride, u32 count, f32 weight, bool add);

    // The root that lists this morph (see CRootSceneNode::addMorph); the
    // morph leaves its list when it goes, and the root clears this when it
    // goes first.
    CRootSceneNode* getRoot() const { return m_Root; }
    void setRoot(CRootSceneNode* root) { m_Root = root; }

    s32 getMeshType() const override { return ECMT_MORPHING; }
    // Keeps the streams the scene asked for and makes the blended buffers:
    // the base prepares its own first, then each buffer gets own position
    // and normal streams (processed vertices of their own unless `sharing`).
    void prepareProcessBuffers(video::IVideoDriver* driver, bool sharing, const SStreamDescriptor& vertexStreams,
                               const SStreamDescriptor& indexStreams) override;
    const SStreamDescriptor& getStreamDescriptor(u32 i) const { return m_Streams[i & 1]; }
    bool isSharingProcessBuffer() const { return m_Sharing; }

    // A morph of the same controller, buffers, streams and current weights,
    // listed by no root.
    boost::intrusive_ptr<scene::IMesh> clone() const override;

private:
    // Loads the block (once per controller) and builds the targets.
    void buildFromBlock(video::IVideoDriver* driver, CRootSceneNode* root);
    // Attributes of buffer `index` that the current technique reads.
    u32 neededBlendAttributes(u32 index) const;

    CColladaDatabase m_Database;
    const u8* m_Controller = nullptr;
    std::vector<STarget> m_Targets;
    std::vector<boost::intrusive_ptr<video::CVertexProcessor>> m_Processors;
    res::onDemandPointer m_MorphBlock;
    const u8* m_MorphData = nullptr;
    u32 m_Method = 0;
    std::string m_ObjectId;
    std::string m_FileName;
    CRootSceneNode* m_Root = nullptr;
    u32 m_DirtyMask = 0xFFFFFFFFu;
    bool m_Valid = true;
    SStreamDescriptor m_Streams[2] = {{2, 2, false}, {4, 2, false}};
    bool m_Sharing = true;
};

}  // namespace tessel::collada
