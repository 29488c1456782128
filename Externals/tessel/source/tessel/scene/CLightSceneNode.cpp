/*
 * Puts a light into the scene graph: the node holds a reference to the light, and the light
 * borrows the node's absolute transformation, so it moves with the node. The box and the culling
 * mode are caches derived from the light's type and radius, and a change of type refreshes them on
 * the next box query. Registration queues the node for the light pass, where rendering binds the
 * light to the video driver.
 */
#include "tessel/scene/CLightSceneNode.h"

#include <limits>

#include "tessel/io/IAttributes.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ESceneNodeRenderPass.h"
#include "tessel/scene/IRenderableVisitor.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::scene {

CLightSceneNode::CLightSceneNode() : m_light(video::CLight::create())
{
    m_light->getTransformationHolder().borrow(&getAbsoluteTransformation());
    computeBox();
}

CLightSceneNode::CLightSceneNode(s32 id, const core::vector3df& position, const video::SColorf& color, f32 radius)
    : ISceneNode(id, position), m_light(video::CLight::create())
{
    m_light->getTransformationHolder().borrow(&getAbsoluteTransformation());
    m_light->setRadius(radius);
    m_light->setDiffuseColor(color);
    // The specular colour is the diffuse colour pulled towards one: 0 becomes 0.3, 0.5 becomes
    // 0.65 and 1 stays 1.
    m_light->setSpecularColor(
        video::SColorf(color.r * 0.7f + 0.3f, color.g * 0.7f + 0.3f, color.b * 0.7f + 0.3f, color.a * 0.7f + 0.3f));
    computeBox();
}

CLightSceneNode::CLightSceneNode(const CLightSceneNode& other)
    : IReferenceCounted(),
      ISceneNode(-1),
      m_light(other.m_light->clone()),
      m_cachedType(other.m_cachedType),
      m_box(other.m_box),
      m_culling(other.m_culling)
{
    // Ties the cloned light to this node's transformation, so that it follows the copy and not the
    // source node.
    m_light->getTransformationHolder().borrow(&getAbsoluteTransformation());
    cloneMembers(const_cast<CLightSceneNode*>(&other));
}

// The member itself accounts for one reference, so a higher count means the light outlives the
// transformation it borrows.
CLightSceneNode::~CLightSceneNode()
{
    // Whoever still holds the light keeps the node's last transformation.
    if (m_light->getReferenceCount() > 1) {
        m_light->getTransformationHolder().makeOwned();
    }
}

void CLightSceneNode::computeBox() const
{
    const u16 type = m_light->getType();
    if (type == video::ELT_POINT || type == video::ELT_SPOT) {
        const f32 radius = m_light->getRadius();
        // The largest float stands for an unlimited radius. Squaring it would overflow to
        // infinity, so the box is left alone and culling goes off.
        if (radius == std::numeric_limits<f32>::max()) {
            m_culling = EAC_OFF;
        } else {
            const f32 r = radius * radius * 0.5f;
            m_box = core::aabbox3df(-r, -r, -r, r, r, r);
            m_culling = EAC_BOX;
        }
    } else if (type == video::ELT_DIRECTIONAL) {
        m_box = core::aabbox3df(0, 0, 0, 0, 0, 0);
        m_culling = EAC_OFF;
    }
    // Recorded for other types too: they keep the previous box and culling, and later queries do
    // not recompute.
    m_cachedType = type;
}

const core::aabbox3df& CLightSceneNode::getBoundingBox() const
{
    if (m_light->getType() != m_cachedType) {
        computeBox();
    }
    return m_box;
}

bool CLightSceneNode::onRegisterSceneNode(u32 context)
{
    if (CSceneManager* manager = getSceneManager()) {
        manager->registerNodeForRendering(this, context, nullptr, 0, ESNRP_LIGHT);
    }
    return true;
}

void CLightSceneNode::render(u32 /*part*/)
{
    CSceneManager* manager = getSceneManager();
    if (manager == nullptr || manager->getVideoDriver() == nullptr) {
        return;
    }
    // The driver ignores lights beyond its limit.
    manager->getVideoDriver()->bindDynamicLight(m_light.get());
}

void CLightSceneNode::accept(IRenderableVisitor& visitor)
{
    visitor.visit(*this, 0);
}

boost::intrusive_ptr<ISceneNode> CLightSceneNode::clone()
{
    return new CLightSceneNode(*this);
}

void CLightSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    ISceneNode::serializeAttributes(out, options);
    if (out == nullptr) {
        return;
    }
    out->beginGroup("Light");
    m_light->serializeAttributes(out, options);
    out->endGroup();
}

void CLightSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    ISceneNode::deserializeAttributes(in, options);
    if (in == nullptr) {
        return;
    }
    // The group name must match the one serializeAttributes writes.
    in->beginGroup("Light");
    m_light->deserializeAttributes(in, options);
    in->endGroup();
}

}  // namespace tessel::scene
