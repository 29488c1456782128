#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/IColladaMesh.h"
#include "tessel/collada/SStreamDescriptor.h"
#include "tessel/core/matrix4.h"

namespace tessel::video {
class CMaterial;
class CVertexProcessor;
}  // namespace tessel::video

namespace tessel::collada {

class ISkinTechnique;

// What every skinned Collada mesh (the mesh of a skin controller, the
// segmented mesh) answers beside IColladaMesh: its skinning state word, the
// world transform its vertices need, and the per-buffer technique calls.
// The base's buffer flags are the CPU mask: bit i set while buffer i is
// skinned on the processor into processed streams of its own.
class ISkinnedMesh : public IColladaMesh {
public:
    // Bits of the skin flags.
    enum E_SKIN_FLAG : u32 {
        // Vertices are skinned on the processor into world space.
        ESF_SOFTWARE = 1u << 0,
        ESF_REQUESTED = 1u << 1,
        ESF_ACTIVE = 1u << 2,
        // The active bit stays as set until the next onAnimate.
        ESF_LOCKED = 1u << 3,
        ESF_PROCESS = 1u << 4,
        ESF_PROCESSED = 1u << 5,
        ESF_COPY_NODE_MATRIX = 1u << 6,
        ESF_INVERT_NODE_MATRIX = 1u << 7,
        ESF_BOX_UPDATED = 1u << 8,
        ESF_SHARED = 1u << 9,
        ESF_NOTIFY_SOURCE = 1u << 11,
        ESF_SWITCH_PENDING = 1u << 12,
    };

    u32 getSkinFlags() const { return m_SkinFlags; }
    void setSkinFlags(u32 flags) { m_SkinFlags = flags; }
    u32 getCpuMask() const { return getBufferFlags(); }
    bool isSoftwareSkinning() const { return (m_SkinFlags & ESF_SOFTWARE) != 0; }

    // The box of slot 8, untransformed: skinned vertices carry their own
    // placement.
    void getTransformedBoundingBox(core::aabbox3df& out, const core::matrix4& matrix) const override;
    // The driver's world transform is getWorldTransform of the node's.
    void setWorldTransform(video::IVideoDriver* driver, const core::matrix4& matrix,
                           const core::aabbox3df& worldBox) override;
    // Lets go of the processed streams of buffer `index`.
    void onBufferDrawn(video::IVideoDriver* driver, u32 index) override;

    // Brings buffer `index` up to date with its material's technique.
    virtual void updateBuffer(u32 index) = 0;
    virtual void setupBuffer(u32 index, const boost::intrusive_ptr<video::CMaterial>& material) = 0;
    virtual void resetBuffer(u32 index) = 0;
    virtual bool isBufferOnCpu(u32 index) = 0;
    virtual bool isAnyBufferOnCpu() = 0;
    virtual void setSoftwareSkinning(bool on) { m_SkinFlags = on ? m_SkinFlags | ESF_SOFTWARE : m_SkinFlags & ~1u; }
    // With software skinning the identity (the vertices are in world
    // space); with buffer 0 on the processor the node's matrix after the
    // inverse of the one its vertices were last placed by; otherwise the
    // node's matrix after the bind-shape matrix.
    virtual void getWorldTransform(core::matrix4& out, const core::matrix4& node);
    virtual u8 getJointPaletteOffset(u32 /*index*/) const { return 0; }
    virtual void setJointPaletteOffset(u32 /*index*/, u8 /*value*/) {}
    virtual u8 getWeightCountOverride(u32 /*index*/) const { return 255; }
    virtual void setWeightCountOverride(u32 /*index*/, u8 /*value*/) {}
    virtual ISkinTechnique* getTechnique(u32 /*index*/) const { return nullptr; }
    virtual const SStreamDescriptor& getProcessDescriptor() const = 0;
    virtual core::matrix4 getBindShapeMatrix() const = 0;

    // Skinning on or off until the next onAnimate.
    void setSkinningActive(bool on)
    {
        m_SkinFlags = (on ? m_SkinFlags | ESF_ACTIVE : m_SkinFlags & ~u32{ESF_ACTIVE}) | ESF_LOCKED;
    }

protected:
    explicit ISkinnedMesh(const core::aabbox3df& box) : IColladaMesh(box) {}

    // The attributes buffer `index`'s processed streams hold (for the
    // release after drawing), and the processing that holds them.
    virtual u32 getProcessedAttributes(u32 /*index*/) const { return 0; }
    virtual video::CVertexProcessor* getVertexProcessor(u32 /*index*/) const { return nullptr; }

    // A box recomputed inside the const box query records it here.
    mutable u32 m_SkinFlags = ESF_SOFTWARE | ESF_REQUESTED;
    core::matrix4 m_NodeMatrixInverse;
    core::matrix4 m_NodeMatrix;
};

}  // namespace tessel::collada
