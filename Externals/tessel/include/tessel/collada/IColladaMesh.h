#pragma once

#include "tessel/collada/SStreamDescriptor.h"
#include "tessel/core/aabbox3d.h"
#include "tessel/core/matrix4.h"
#include "tessel/core/tessel_types.h"
#include "tessel/scene/CMeshBase.h"

namespace tessel::video {
class IVideoDriver;
}

namespace tessel::collada {

// What the Collada scene nodes ask of every Collada mesh (static, morphing,
// skinned, segmented) beside `scene::IMesh`: the per-frame hooks, how each
// buffer is to be drawn, and the mesh's kind. The defaults are those of the
// static mesh, which draws its buffers unchanged.
class IColladaMesh : public scene::CMeshBase {
public:
    // What getBufferState answers: 4 and 16 register (and draw) the buffer,
    // 4 also asks for onBufferDrawn; 5 registers nothing and has the node
    // bring the mesh's box up to date.
    enum E_BUFFER_STATE : u32 {
        EBS_DRAW_AND_NOTIFY = 4,
        EBS_UPDATE_BOX = 5,
        EBS_DRAW = 16,
    };
    // getBufferState's pass: 0 while registering, 1 just before drawing.
    enum E_BUFFER_PASS : u32 {
        EBP_REGISTER = 0,
        EBP_DRAW = 1,
    };

    // Kinds of getMeshType.
    enum E_COLLADA_MESH_TYPE : s32 {
        ECMT_STATIC = 0,
        ECMT_MORPHING = 1,
        ECMT_SKINNED = 2,
        ECMT_SEGMENTED = 3,
    };

    // The geometry's id inside the resource; "" until a subclass sets it.
    const char* getName() const { return m_Name; }
    // Bit i set: buffer i is drawn as it is, without asking getBufferState.
    u32 getBufferFlags() const { return m_BufferFlags; }
    void setBufferFlags(u32 flags) { m_BufferFlags = flags; }

    // Called before the node registers the buffers (the skinned mesh
    // updates here).
    virtual void onPrepareRegister() {}
    virtual s32 getMeshType() const { return ECMT_STATIC; }
    // The same, under the name scene construction asks it by.
    s32 getColladaMeshType() const { return getMeshType(); }
    // The node's time step, when the node animates.
    virtual void onAnimate(f32 /*timeMs*/) {}
    virtual u32 getBufferState(u32 /*pass*/, video::IVideoDriver* /*driver*/, u32 /*index*/) { return EBS_DRAW; }
    virtual void onBufferDrawn(video::IVideoDriver* /*driver*/, u32 /*index*/) {}
    // Morphing and skinned meshes prepare their process buffers for the
    // streams the factory chose; `own` for this mesh, `below` for the mesh
    // it deforms.
    virtual void prepareProcessBuffers(video::IVideoDriver* /*driver*/, bool /*shared*/,
                                       const SStreamDescriptor& /*own*/, const SStreamDescriptor& /*below*/)
    {
    }
    void prepareBuffers(video::IVideoDriver* driver, bool shared, const SStreamDescriptor& own,
                        const SStreamDescriptor& below)
    {
        prepareProcessBuffers(driver, shared, own, below);
    }
    // The world transform for the following draws and the world box the
    // driver's lighting reads; the pending batch is not drawn first.
    virtual void setWorldTransform(video::IVideoDriver* driver, const core::matrix4& matrix,
                                   const core::aabbox3df& worldBox);
    // The loaded geometry block, or null (clones hold none).
    virtual const u8* getGeometryData() const { return nullptr; }

protected:
    explicit IColladaMesh(const core::aabbox3df& box) : CMeshBase(box) {}
    void setName(const char* name) { m_Name = name != nullptr ? name : ""; }

private:
    const char* m_Name = "";
    u32 m_BufferFlags = 0;
};

}  // namespace tessel::collada
