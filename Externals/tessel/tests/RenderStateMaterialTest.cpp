/*
 * Checks how a material's technique number is put together and how the renderer answers for
 * technique and pass numbers. The technique byte holds the base technique above the modifier bits,
 * so with two modifier bits it is (base << 2) | modifiers. The material keeps this choice, while
 * pass states live in the renderer, and blending is looked up there through the chosen technique.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "zkf/core/Assert.h"
#include "zktest/AssertRecorder.h"

namespace tessel::video {
namespace {

using CAssertLog = zktest::AssertRecorder;

// Two modifier bits over three base techniques: 12 techniques, pass counts 1 and 2.
boost::intrusive_ptr<CMaterialRenderer> makeRenderer()
{
    std::vector<CMaterialRenderer::STechnique> techniques;
    for (int i = 0; i < 12; ++i) {
        std::string name = "t";
        name += std::to_string(i);
        // Even techniques get one pass and odd ones two, so pass 1 is valid for technique 1 but
        // not for technique 0.
        techniques.push_back({name, static_cast<u8>(1 + i % 2)});
    }
    return boost::intrusive_ptr<CMaterialRenderer>(new CMaterialRenderer("glass", techniques, 2));
}

TEST(RenderStateMaterial, RendererPassesAndTechniques)
{
    boost::intrusive_ptr<CMaterialRenderer> renderer = makeRenderer();
    EXPECT_EQ(renderer->getTechniqueCount(), 12);
    EXPECT_EQ(renderer->getBaseTechniqueCount(), 3);
    EXPECT_EQ(renderer->getTechniqueID("t5"), 5);
    EXPECT_EQ(renderer->getTechniqueID("none"), 0xFF);
    EXPECT_EQ(renderer->getPassCount(1), 2);

    SRenderState blended;
    blended.setBlendEnable(true);
    EXPECT_TRUE(renderer->setRenderState(1, 1, blended));
    EXPECT_TRUE(renderer->getRenderState(1, 1).getBlendEnable());
    EXPECT_FALSE(renderer->getRenderState(1, 0).getBlendEnable());
    EXPECT_TRUE(renderer->getPass(1, 1)->renderStateChanged);

    CAssertLog asserts;
    // Both bad lookups assert and carry on: technique 0 has no pass 1, and technique 12 is one
    // past the last, which yields a default state.
    EXPECT_FALSE(renderer->setRenderState(0, 1, blended));
    EXPECT_EQ(renderer->getRenderState(12, 0).Words[1], SRenderState().Words[1]);
    EXPECT_EQ(asserts.messages.size(), 2u);
}

TEST(RenderStateMaterial, BaseTechniqueKeepsTheModifiers)
{
    boost::intrusive_ptr<CMaterialRenderer> renderer = makeRenderer();
    boost::intrusive_ptr<CMaterial> material(new CMaterial(renderer.get(), "window"));
    material->setTechniqueModifiers(0x3);
    CAssertLog asserts;
    material->setBaseTechnique(2);
    EXPECT_TRUE(asserts.messages.empty());
    EXPECT_EQ(material->getTechniqueByte(), (2 << 2) | 3);
    EXPECT_EQ(material->getBaseTechnique(), 2);
    EXPECT_EQ(material->getTechniqueModifiers(), 3);

    // Valid base techniques are 0 to 2, so 3 is the first one refused; the byte stays at 11, from
    // (2 << 2) | 3.
    material->setBaseTechnique(3);
    ASSERT_EQ(asserts.messages.size(), 1u);
    EXPECT_NE(asserts.messages[0].find("setting invalid base technique (3) for material \"window\" (instance of "
                                       "renderer \"glass\"), base technique count is 3"),
              std::string::npos);
    EXPECT_EQ(material->getTechniqueByte(), (2 << 2) | 3);
}

TEST(RenderStateMaterial, BlendEnabledFollowsPassZeroOfTheTechniqueInUse)
{
    boost::intrusive_ptr<CMaterialRenderer> renderer = makeRenderer();
    boost::intrusive_ptr<CMaterial> material(new CMaterial(renderer.get()));
    EXPECT_EQ(material->getName(), nullptr);
    SRenderState blended;
    blended.setBlendEnable(true);
    // Technique 4 is base 1 with no modifiers (1 << 2). It starts blending after the material was
    // built, and the material still sees it once base 1 is chosen.
    renderer->setRenderState(4, 0, blended);
    EXPECT_FALSE(material->isBlendEnabled());
    material->setBaseTechnique(1);
    EXPECT_EQ(material->getTechnique(), 4);
    EXPECT_TRUE(material->isBlendEnabled());

    boost::intrusive_ptr<CMaterial> bare(new CMaterial(nullptr));
    // Without a renderer there is no pass to ask, and the answer is false.
    EXPECT_FALSE(bare->isBlendEnabled());
}

}  // namespace
}  // namespace tessel::video
