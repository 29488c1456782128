#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/scene/ISceneNode.h"
#include "tessel/video/CLight.h"
#include "tessel/video/SColor.h"

namespace tessel::scene {

inline constexpr u32 ESNT_LIGHT = makeSceneNodeType('l', 'g', 'h', 't');

// Places a dynamic light: the light's transformation is the node's absolute
// transformation, the node registers in the light pass and drawing hands
// the light to the driver. The light may outlive the node, keeping the
// node's last transformation.
class CLightSceneNode : public ISceneNode {
public:
    CLightSceneNode();
    // Diffuse `color`, specular 0.7 x `color` + 0.3 x white.
    CLightSceneNode(s32 id, const core::vector3df& position, const video::SColorf& color, f32 radius);
    ~CLightSceneNode() override;

    void render(u32 part) override;
    bool onRegisterSceneNode(u32 context) override;
    // Recomputed first when the light's type changed since the last time.
    const core::aabbox3df& getBoundingBox() const override;
    void accept(IRenderableVisitor& visitor) override;
    void setAutomaticCulling(u32 /*selector*/, E_CULLING_TYPE mode) override { m_culling = mode; }
    E_CULLING_TYPE getAutomaticCulling(u32 /*selector*/) const override { return m_culling; }
    u32 getType() const override { return ESNT_LIGHT; }
    boost::intrusive_ptr<ISceneNode> clone() override;

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    video::CLight* getLight() const { return m_light.get(); }

protected:
    // A copy of the other node's light and box, linked to this node.
    explicit CLightSceneNode(const CLightSceneNode& other);

private:
    // Box and culling from the light's type and radius.
    void computeBox() const;

    boost::intrusive_ptr<video::CLight> m_light;
    // Kept up to date from const getBoundingBox.
    mutable u16 m_cachedType = 0xFFFF;
    mutable core::aabbox3df m_box{0, 0, 0, 0, 0, 0};
    mutable E_CULLING_TYPE m_culling = EAC_OFF;
};

}  // namespace tessel::scene
