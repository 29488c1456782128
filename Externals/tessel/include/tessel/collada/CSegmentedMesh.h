#pragma once

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/ISkinnedMesh.h"
#include "tessel/collada/SStreamDescriptor.h"
#include "tessel/video/CSharedBatchCache.h"
#include "tessel/video/CVertexProcessor.h"
#include "tessel/video/EVertexAttribute.h"

namespace tessel::video {
class CVertexProcessor;
class IBuffer;
class IVideoDriver;
}  // namespace tessel::video

namespace tessel::collada {

class CRootSceneNode;

// One segment slot: the variant it shows (-1 for none), that variant's
// mesh, and the override mesh buffers kept per material, of which the one
// for the material of the mesh's buffer 0 is in use. An override in use
// that has processed vertices of its own (a process buffer) serves the
// mesh's buffer 0 in place of the combined buffers.
struct SMeshSegment {
    s32 variant = -1;
    boost::intrusive_ptr<scene::IMesh> mesh;
    boost::intrusive_ptr<scene::CMeshBuffer> override;
    // By the material's address; the pointer keeps the material alive.
    std::map<const video::CMaterial*,
             std::pair<boost::intrusive_ptr<video::CMaterial>, boost::intrusive_ptr<scene::CMeshBuffer>>>
        overrides;

    void clear()
    {
        mesh = nullptr;
        override = nullptr;
        variant = -1;
    }
};

// One group of compatible member buffers drawn together.
struct SCombinedBuffer {
    enum E_KIND : u8 {
        // The members are skinned on the processor into this buffer.
        ECBK_CPU = 1,
        // The buffer holds a static copy of the members with rebased joints.
        ECBK_GPU = 2,
    };
    boost::intrusive_ptr<video::IBuffer> vertexBuffer;
    boost::intrusive_ptr<video::IBuffer> indexBuffer;
    boost::intrusive_ptr<video::CMaterial> material;
    boost::intrusive_ptr<scene::CMeshBuffer> meshBuffer;
    u32 attributeMask = 0;
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> attributeMap;
    // (segment, buffer of the segment's mesh), in the order added.
    std::vector<std::pair<u32, u32>> members;
    u8 kind = 0;
    // The processing of a processor-skinned group's dynamic streams.
    boost::intrusive_ptr<video::CVertexProcessor> processor;
};

// A material group over all variants of a segment: the largest vertex and
// index counts any variant needs for a buffer of a compatible material.
struct SVariantMaterialGroup {
    boost::intrusive_ptr<video::CMaterial> material;
    u32 vertexCount = 0;
    u32 indexCount = 0;
};

// ---- Layout rules, kept apart from the mesh so that tables can test them ----

// Indices are 16-bit and joint indices 8-bit: no group may pass these.
inline constexpr u32 MaxCombinedVertices = 65536;
inline constexpr u32 MaxCombinedJoints = 256;
inline constexpr u32 UnlimitedJoints = 0xFFFFFFFFu;

// One buffer of a shown variant, as the grouping sees it.
struct SLayoutPart {
    u32 segment = 0;
    u32 buffer = 0;
    video::CMaterial* material = nullptr;
    // Joints of the buffer's skin (0 without).
    u32 joints = 0;
    // Skinned on the processor.
    bool cpu = false;
    // Vertices counted into the group's buffer (0 when served through the
    // processed vertices of the segment's override).
    u32 vertices = 0;
    // Existing groups are tried (the segment mesh skins on the processor,
    // or grouping is on).
    bool tryGroups = true;
};

struct SLayoutGroup {
    std::vector<u32> parts;  // indices into the part list
    video::CMaterial* material = nullptr;
    u8 kind = 0;
    u32 jointCapacity = UnlimitedJoints;
    u32 jointsUsed = 0;
    u32 vertices = 0;
};

// Groups `parts` in order: the first group that accepts a part gets it;
// a group accepts while its joints (capped at 256) and counted vertices
// (at most 65,536) allow and its material is `compatible`. A new group is a
// CPU group for a processor-skinned part, else a GPU group whose capacity
// is `boneCapacity` of its material.
std::vector<SLayoutGroup> groupLayoutParts(
    const std::vector<SLayoutPart>& parts, bool grouping,
    const std::function<bool(const video::CMaterial*, const video::CMaterial*)>& compatible,
    const std::function<u32(const video::CMaterial*)>& boneCapacity);

// The interleaved vertex of a combined buffer.
struct SCombinedVertexLayout {
    u32 offsets[video::EVA_COUNT] = {};
    u16 types[video::EVA_COUNT] = {};
    u16 counts[video::EVA_COUNT] = {};
    u32 stride = 0;
};

// Each attribute of `mask` in attribute order with its default component
// type and `counts[attribute]` components, at the running offset rounded up
// to max(4, component size); the stride is the total rounded up to the
// largest alignment used.
SCombinedVertexLayout computeCombinedVertexLayout(u32 mask, const u16 (&counts)[video::EVA_COUNT]);

// The vertex attributes the current technique of `material` reads; 0 when
// its programs do not say.
u32 getTechniqueAttributes(const video::CMaterial* material);

// The name hash of the layout key (seed 0, characters taken as signed).
u32 hashSegmentName(const char* name);

// Whether two materials may share one combined buffer: the same renderer,
// the same passes with the same shader and render state, equal parameters
// but those of the semantics in `excluded` (the segmented mesh passes
// 0x22000).
bool isBatchCompatible(const video::CMaterial& a, u8 techniqueA, const video::CMaterial& b, u8 techniqueB,
                       u64 excluded);

// The mesh of a segmented mesh instance: segments whose shown variants
// (meshes of geometry or controller instances of the same file) are drawn
// through combined buffers, one per group of compatible materials; models
// with the same layout share those buffers through the shared cache.
//
// A record whose counts or references do not fit the file makes an invalid
// mesh (isValid() false), which the factory reports and drops.
class CSegmentedMesh : public ISkinnedMesh {
public:
    // Bits of the skin flags word of its own.
    enum E_SEGMENTED_FLAG : u32 {
        ESMF_SHARED = 1u << 9,
        ESMF_CPU_GROUPS = 1u << 10,
        ESMF_CPU_PREPARED = 1u << 11,
        ESMF_GROUP = 1u << 12,
        ESMF_OVERRIDE_SERVED = 1u << 13,
        ESMF_COUNTED = 1u << 14,
        ESMF_REBUILD = 1u << 15,
        ESMF_BOX_DIRTY = 1u << 16,
    };

    CSegmentedMesh(const CColladaDatabase& database, video::IVideoDriver* driver, const u8* instance,
                   CRootSceneNode* root, bool sharing, const SStreamDescriptor& streams, bool group = true);
    ~CSegmentedMesh() override;

    bool isValid() const { return m_Valid; }
    const CColladaDatabase& getDatabase() const { return m_Database; }
    const u8* getInstance() const { return m_Record; }
    bool isSharing() const { return (m_SkinFlags & ESMF_SHARED) != 0; }
    const SStreamDescriptor& getStreamDescriptor() const { return m_ProcessDescriptor; }
    // The node variant meshes are built for (not owned).
    void setOwner(CRootSceneNode* owner) { m_Owner = owner; }

    // ---- Segments ----
    s32 getSegmentCount() const { return m_DescribedSegments; }
    s32 getSegmentKey(s32 segment) const;
    s32 getVariantCount(s32 segment) const;
    const char* getVariantName(s32 segment, s32 variant) const;
    s32 findVariant(s32 segment, const char* name) const;
    s32 getSegmentVariant(s32 segment) const;
    void setSegmentVariant(s32 segment, s32 variant, bool notify);
    void setSegmentOverride(s32 segment, const boost::intrusive_ptr<video::CMaterial>& material,
                            const boost::intrusive_ptr<scene::CMeshBuffer>& buffer);
    void refreshSegmentOverrides();
    void setSegmentCount(u32 count, bool rebuild);
    u32 getSegmentSlotCount() const { return static_cast<u32>(m_Segments.size()); }
    const SMeshSegment& getSegment(u32 slot) const { return m_Segments[slot]; }
    void collectVariantMaterialGroups(s32 segment, std::vector<SVariantMaterialGroup>& groups) const;

    // ---- Combined buffers ----
    // Builds the layout and the combined buffers when a rebuild is pending;
    // false when a buffer could not be made.
    bool rebuild(bool shared);
    const std::vector<SCombinedBuffer>& getCombinedBuffers() const { return m_CombinedBuffers; }
    const video::SBatchKey& getLayoutKey() const { return m_LayoutKey; }
    // The material of the first combined buffer with a member of `segment`.
    boost::intrusive_ptr<video::CMaterial> getSegmentMaterial(s32 segment) const;
    bool updateAllSegments();

    // ---- IMesh, IColladaMesh, ISkinnedMesh ----
    boost::intrusive_ptr<scene::IMesh> clone() const override { return nullptr; }
    u32 getMeshBufferCount() const override { return static_cast<u32>(m_CombinedBuffers.size()); }
    scene::CMeshBuffer* getMeshBuffer(u32 index) const override;
    boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) const override;
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(u32 index) const override;
    void setMaterial(u32 index, const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) override;
    const core::aabbox3df& getBoundingBox() const override;
    s32 getMeshType() const override { return ECMT_SEGMENTED; }
    // The per-frame update: segments whose buffers changed rebuild the layout.
    void onPrepareRegister() override;
    void onAnimate(f32 timeMs) override;
    u32 getBufferState(u32 pass, video::IVideoDriver* driver, u32 index) override;
    void prepareProcessBuffers(video::IVideoDriver* driver, bool shared, const SStreamDescriptor& own,
                               const SStreamDescriptor& below) override;
    void updateBuffer(u32 index) override;
    void setupBuffer(u32 /*index*/, const boost::intrusive_ptr<video::CMaterial>& /*material*/) override {}
    void resetBuffer(u32 /*index*/) override {}
    bool isBufferOnCpu(u32 index) override;
    // The CPU groups of the current layout.
    bool isAnyBufferOnCpu() override { return (m_SkinFlags & ESMF_CPU_GROUPS) != 0; }
    void setSoftwareSkinning(bool on) override;
    const SStreamDescriptor& getProcessDescriptor() const override { return m_ProcessDescriptor; }
    core::matrix4 getBindShapeMatrix() const override { return core::matrix4(); }

private:
    // Whether member (segment, buffer) is served through the processed
    // vertices of the segment's override rather than counted into its
    // combined buffer: buffer 0 (whose material chose the override) when
    // the override has processed vertices and room for it.
    bool servedByOverride(u32 segment, u32 buffer) const;
    // Gives the override of a served member the member's `mask` attributes
    // (joint indices moved by `jointOffset`) and triangles, and its vertex
    // and index counts.
    bool transferToOverride(u32 segment, u32 buffer, u32 mask, u32 jointOffset);
    bool checkRecord();
    const u8* segmentRecord(s32 segment) const;
    const u8* variantInstance(s32 segment, s32 variant) const;
    boost::intrusive_ptr<scene::IMesh> buildVariant(s32 segment, s32 variant) const;
    ISkinnedMesh* segmentMesh(u32 segment) const;
    std::vector<SLayoutGroup> buildLayout(std::vector<SLayoutPart>& parts);
    bool buildGroupBuffers(SCombinedBuffer& group, u32 staticMask, u32 dynamicMask);
    void releaseLayoutKey();
    void recomputeBoundingBox() const;
    // Brings group `index` up to date for drawing: a processor-skinned
    // group has its members skinned straight into its processed streams
    // (with `overridesOnly`, only those served through overrides); other
    // groups have their members write their joints into the shared material.
    void updateCombinedBuffer(u32 index, u32 pass, video::IVideoDriver* driver, bool overridesOnly);
    // The skinnable attributes a processor-skinned group's processing holds.
    static u32 processedAttributes(const SCombinedBuffer& group);

    CColladaDatabase m_Database;
    video::IVideoDriver* m_Driver;
    const u8* m_Record;
    CRootSceneNode* m_Owner;
    bool m_Valid = false;
    s32 m_DescribedSegments = 0;
    std::vector<SMeshSegment> m_Segments;
    std::vector<SCombinedBuffer> m_CombinedBuffers;
    video::SBatchKey m_LayoutKey;
    bool m_HasLayoutKey = false;
    mutable core::aabbox3df m_SegmentBox;
    SStreamDescriptor m_ProcessDescriptor;
};

using CColladaSegmentedMesh = CSegmentedMesh;

}  // namespace tessel::collada
