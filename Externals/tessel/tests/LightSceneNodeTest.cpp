/*
 * Checks that a light scene node and the light it holds stay in step: box and culling follow the
 * light's type and radius, and the light's transformation follows the node's position. A position
 * set on the node reaches the light through updateAbsolutePosition, so the tests call that before
 * they compare. The light is reference counted and can be kept after its node is gone.
 * Registering, rendering and saving are covered too; only the render test needs a driver and a
 * scene manager, and each test builds its own nodes.
 */
#include <limits>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "tessel/io/CAttributes.h"
#include "tessel/scene/CLightSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ESceneNodeRenderPass.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/video/CNullDriver.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace tessel::scene {
namespace {

using LightNodePtr = boost::intrusive_ptr<CLightSceneNode>;

TEST(LightSceneNode, BoxAndCullingFollowTypeAndRadius)
{
    const f32 largest = std::numeric_limits<f32>::max();
    struct SCase {
        const char* what;
        f32 radius;
        u16 type;
        core::aabbox3df box;
        E_CULLING_TYPE culling;
    };
    // The boxes are given as minimum and maximum corner. Radius 10 gives the point light a half
    // size of 50, five times the radius, while the spot light of radius 2 gets exactly 2. A
    // directional light has no place to cull by, so its box is empty and culling is off.
    const SCase cases[] = {
        {"point of radius 10", 10.0f, video::ELT_POINT, {-50, -50, -50, 50, 50, 50}, EAC_BOX},
        {"spot of radius 2", 2.0f, video::ELT_SPOT, {-2, -2, -2, 2, 2, 2}, EAC_BOX},
        {"directional", 10.0f, video::ELT_DIRECTIONAL, {0, 0, 0, 0, 0, 0}, EAC_OFF},
        // The box stays what it was; only culling is switched off.
        {"largest radius", largest, video::ELT_POINT, {0, 0, 0, 0, 0, 0}, EAC_OFF},
        {"ambient keeps the point's box", 10.0f, video::ELT_AMBIENT, {-50, -50, -50, 50, 50, 50}, EAC_BOX},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        LightNodePtr node(new CLightSceneNode(-1, core::vector3df(0, 0, 0), video::SColorf(1, 1, 1), c.radius));
        // The type is changed on the light and not through the node, so the answers below must
        // take in a change the node was not told about. The constructor leaves a point light,
        // whose box the ambient case keeps.
        node->getLight()->setType(c.type);
        EXPECT_EQ(node->getBoundingBox(), c.box);
        EXPECT_EQ(node->getAutomaticCulling(0), c.culling);
        // The culling answer is worked out and not stored: the node's culling flag bits stay 0
        // even where the answer is EAC_BOX.
        EXPECT_EQ(node->getFlags() & ESNF_CULLING_MASK, 0u);
    }
    LightNodePtr plain(new CLightSceneNode);
    EXPECT_EQ(plain->getID(), -1);
    EXPECT_EQ(plain->getType(), makeSceneNodeType('l', 'g', 'h', 't'));
}

TEST(LightSceneNode, SpecularIsTheColourLiftedTowardsWhite)
{
    LightNodePtr node(new CLightSceneNode(3, core::vector3df(1, 2, 3), video::SColorf(1, 0, 0, 1), 10.0f));
    const video::SColorf& specular = node->getLight()->getSpecularColor();
    // A channel at 1 stays 1 and one at 0 becomes 0.3, which fits c + 0.3 * (1 - c). The diffuse
    // colour below keeps the value passed in.
    EXPECT_FLOAT_EQ(specular.r, 1.0f);
    EXPECT_FLOAT_EQ(specular.g, 0.3f);
    EXPECT_FLOAT_EQ(specular.b, 0.3f);
    EXPECT_FLOAT_EQ(specular.a, 1.0f);
    EXPECT_EQ(node->getLight()->getDiffuseColor(), video::SColorf(1, 0, 0, 1));
    EXPECT_EQ(node->getLight()->getRadius(), 10.0f);
    EXPECT_EQ(node->getID(), 3);
}

TEST(LightSceneNode, TheLightFollowsTheNodeAndOutlivesIt)
{
    LightNodePtr node(new CLightSceneNode(-1, core::vector3df(1, 2, 3), video::SColorf(1, 1, 1), 10.0f));
    node->updateAbsolutePosition();
    // This second reference keeps the light alive when the node is released at the end of the
    // test.
    boost::intrusive_ptr<video::CLight> light = node->getLight();
    EXPECT_EQ(light->getTransformation().getTranslation(), core::vector3df(1, 2, 3));
    node->setPosition(core::vector3df(4, 5, 6));
    node->updateAbsolutePosition();
    EXPECT_EQ(light->getTransformation().getTranslation(), core::vector3df(4, 5, 6));

    boost::intrusive_ptr<ISceneNode> copy;
    {
        // The clone is made under the read lock, and the block ends the lock before the copy is
        // moved.
        const SSceneGraphReadLock lock;
        copy = node->clone();
    }
    video::CLight* copied = static_cast<CLightSceneNode*>(copy.get())->getLight();
    EXPECT_NE(copied, light.get());
    EXPECT_EQ(copied->getRadius(), 10.0f);
    EXPECT_EQ(copy->getBoundingBox(), node->getBoundingBox());
    copy->setPosition(core::vector3df(7, 8, 9));
    copy->updateAbsolutePosition();
    EXPECT_EQ(copied->getTransformation().getTranslation(), core::vector3df(7, 8, 9));
    // Moving the copy must not move the original's light, which a shared light or matrix would do.
    EXPECT_EQ(light->getTransformation().getTranslation(), core::vector3df(4, 5, 6));

    node = nullptr;
    // With the node gone its matrix is gone too, so the light must hold a matrix of its own with
    // the last position in it.
    EXPECT_TRUE(light->getTransformationHolder().isOwned());
    EXPECT_EQ(light->getTransformation().getTranslation(), core::vector3df(4, 5, 6));
}

TEST(LightSceneNode, RegistersInTheLightPassAndBindsItsLight)
{
    // The driver's global parameters are named in the shared string heap.
    const zktest::tessel::SharedStringHeapScope heap;
    boost::intrusive_ptr<video::CNullDriver> driver(new video::CNullDriver(nullptr));
    boost::intrusive_ptr<CSceneManager> manager(new CSceneManager(driver.get(), nullptr));
    LightNodePtr node(new CLightSceneNode);
    manager->getRootSceneNode()->addChild(node.get());
    EXPECT_TRUE(node->onRegisterSceneNode(0));
    ASSERT_EQ(manager->getRenderList(ESNRP_LIGHT).size(), 1u);
    EXPECT_EQ(manager->getRenderList(ESNRP_LIGHT)[0].node, node.get());

    // Starting from no bound lights ties the count of 1 below to this render call.
    driver->unbindDynamicLights();
    node->render(0);
    ASSERT_EQ(driver->getBoundDynamicLightCount(), 1u);
    EXPECT_EQ(driver->getDynamicLight(0), node->getLight());
    driver->unbindDynamicLights();
}

TEST(LightSceneNode, AttributesKeepTheLightInItsOwnGroup)
{
    LightNodePtr node(new CLightSceneNode(-1, core::vector3df(0, 0, 0), video::SColorf(1, 0, 0), 4.0f));
    boost::intrusive_ptr<io::CAttributes> attributes(new io::CAttributes);
    node->serializeAttributes(attributes.get());
    // Beginning a group that already exists opens it again, so the value the node wrote can be
    // read and replaced. The group is closed before the other node reads, since that node finds
    // the group itself.
    attributes->beginGroup("Light");
    EXPECT_EQ(attributes->getFloat("Radius"), 4.0f);
    attributes->setFloat("Radius", 9.0f);
    attributes->endGroup();

    LightNodePtr other(new CLightSceneNode);
    other->deserializeAttributes(attributes.get());
    // 9 is neither the written 4 nor a constructor value, so it can only come from the edited
    // group.
    EXPECT_EQ(other->getLight()->getRadius(), 9.0f);
}

}  // namespace
}  // namespace tessel::scene
