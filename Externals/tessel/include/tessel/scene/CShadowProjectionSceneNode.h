#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/plane3d.h"
#include "tessel/scene/CMeshSceneNode.h"
#include "tessel/video/SColor.h"

namespace tessel::video {
class CLight;
class CMaterial;
class IVideoDriver;
}  // namespace tessel::video

namespace tessel::scene {

inline constexpr u32 ESNT_SHADOW_PROJECTION = makeSceneNodeType('s', 'h', 'd', 'p');

// A planar shadow: the caster's mesh flattened onto a plane as seen from a
// light, drawn in the shadow colour in the shadow pass. The absolute matrix
// is rebuilt from the light and the caster every time the shadow is drawn,
// so moving either shows in the next frame without telling the shadow.
class CShadowProjectionSceneNode : public CMeshSceneNode {
public:
    // The technique choices of the constructor.
    enum E_TECHNIQUE_CHOICE : u32 {
        ETC_STENCIL = 0,
        ETC_TWO_PASS = 1,
        ETC_FRAMEBUFFER_ALPHA = 2,
    };
    // The techniques of the "ShadowProjection" effect, in its order.
    enum E_TECHNIQUE : u8 {
        ET_STENCIL = 0,
        ET_FRAMEBUFFER_ALPHA = 1,
        ET_TWO_PASS_DEPTH = 2,
        ET_TWO_PASS_SHADE = 3,
        ET_NONE = 255,
    };
    // The effect file opened for the material.
    static constexpr const char* kEffectFile = "ShadowProjection.bdae";

    // `planeD` is lowered by `planeOffset` before it is kept. A choice the
    // node does not know is logged and drawn with the two passes.
    CShadowProjectionSceneNode(video::IVideoDriver* driver, IMesh* mesh, ISceneNode* caster, video::CLight* light,
                               u32 techniqueChoice, f32 planeNormalX, f32 planeNormalY, f32 planeNormalZ, f32 planeD,
                               video::SColor shadowColor, f32 planeOffset = 0.0f, s32 id = -1,
                               const core::vector3df& position = core::vector3df(0, 0, 0),
                               const core::quaternion& rotation = core::quaternion(0, 0, 0, 1),
                               const core::vector3df& scale = core::vector3df(1, 1, 1));
    ~CShadowProjectionSceneNode() override;

    void render(u32 part) override;
    bool onRegisterSceneNode(u32 context) override;
    // The caster's boxes: the shadow is culled with its caster.
    const core::aabbox3df& getBoundingBox() const override;
    const core::aabbox3df& getTransformedBoundingBox() const override;
    u32 getType() const override { return ESNT_SHADOW_PROJECTION; }
    // A shadow never receives shadows.
    void setIsShadowReceiver(bool /*on*/) override {}

    video::CMaterial* getShadowMaterial() const { return m_material.get(); }
    ISceneNode* getCaster() const { return m_caster.get(); }
    video::CLight* getLight() const { return m_light.get(); }
    video::SColor getShadowColor() const { return m_shadowColor; }
    const core::plane3df& getPlane() const { return m_plane; }
    u32 getTechniqueChoice() const { return m_techniqueChoice; }
    u8 getFirstTechnique() const { return m_firstTechnique; }
    u8 getSecondTechnique() const { return m_secondTechnique; }

    // The matrix that moves every point along the line from the point light
    // `light` through it onto `plane` (a point of the plane stays put). The
    // normal is normalised first; D is used as it is.
    static core::matrix4 makePlanarShadowMatrix(const core::vector3df& light, const core::plane3df& plane);

private:
    void chooseTechniques(video::IVideoDriver* driver);
    void createMaterial(video::IVideoDriver* driver);

    boost::intrusive_ptr<video::CMaterial> m_material;
    boost::intrusive_ptr<ISceneNode> m_caster;
    video::SColor m_shadowColor;
    boost::intrusive_ptr<video::CLight> m_light;
    core::plane3df m_plane;
    u32 m_techniqueChoice;
    u8 m_firstTechnique = ET_TWO_PASS_DEPTH;
    u8 m_secondTechnique = ET_TWO_PASS_SHADE;
};

}  // namespace tessel::scene
