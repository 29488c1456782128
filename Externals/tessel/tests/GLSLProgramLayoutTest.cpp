/*
 * Checks how a program layout packs its attribute records, parameter records and
 * attribute-to-parameter links into one block. The table test builds a layout from small inputs,
 * reads the link lists back through their offsets, and then checks that the three parts follow
 * each other with no more than alignment padding between them. The second test follows ownership:
 * what a move leaves behind, which names can be released early, and what a reset clears.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/opengl/CGLSLProgramLayout.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace tessel::video {
namespace {

// parameterLink is the index of the attribute's scale parameter, with 0xFFFF for an attribute that
// has none.
SShaderVertexAttribute layoutAttribute(const char* name, u8 type, u16 parameterLink)
{
    SShaderVertexAttribute record;
    record.name = core::SSharedString(name);
    record.type = type;
    record.parameterLink = parameterLink;
    return record;
}

// For a texture parameter, extra is the texture coordinate attribute it is linked to; 0xFFFF names
// no attribute.
SShaderParameterDef layoutParameter(const char* name, u8 semantic, u16 extra)
{
    return SShaderParameterDef(name, semantic, 8, 1, 0, 255, extra, 0);
}

// Record names are shared strings, which need the engine's heap.
class GLSLProgramLayoutTest : public ::testing::Test {
protected:
    zktest::tessel::SharedStringHeapScope heap;
};

TEST_F(GLSLProgramLayoutTest, AttributeLinksListTheScaleThenTheTexturesOfEachAttribute)
{
    const SShaderParameterDef parameters[] = {layoutParameter("diffuse", ESPS_TEXTURE, EVA_TEXCOORD0),
                                              layoutParameter("TexCoord0_scale", 255, 0xFFFF),
                                              layoutParameter("detail", ESPS_TEXTURE, EVA_TEXCOORD0 + 1),
                                              layoutParameter("mask", ESPS_TEXTURE, EVA_TEXCOORD0),
                                              // Only texture parameters follow their coordinates.
                                              layoutParameter("diffuse_size", ESPS_TEXTURE_SIZE, EVA_TEXCOORD0)};
    const struct {
        const char* name;
        std::vector<SShaderVertexAttribute> attributes;
        u16 parameterCount;
        // Expected parameter indices for each attribute, scale first. For "scale and textures"
        // TexCoord0 gets its scale 1, then the textures 0 and 3 in parameter order, and TexCoord1
        // gets 2. The block's links then read 4, 4, 7, 8 as offsets, followed by 1, 0, 3, 2.
        std::vector<std::vector<u16>> links;
    } cases[] = {
        {"nothing", {}, 0, {}},
        {"no links", {layoutAttribute("position", EVA_POSITION, 0xFFFF)}, 5, {{}}},
        {"scale and textures",
         {layoutAttribute("position", EVA_POSITION, 0xFFFF), layoutAttribute("TexCoord0", EVA_TEXCOORD0, 1),
          layoutAttribute("TexCoord1", EVA_TEXCOORD0 + 1, 0xFFFF)},
         5,
         {{}, {1, 0, 3}, {2}}},
        {"no parameters", {layoutAttribute("TexCoord0", EVA_TEXCOORD0, 0xFFFF)}, 0, {{}}},
    };
    for (const auto& c : cases) {
        CGLSLProgramLayout layout;
        ASSERT_TRUE(
            layout.build(c.attributes.data(), static_cast<u8>(c.attributes.size()), parameters, c.parameterCount))
            << c.name;
        ASSERT_EQ(layout.getAttributeCount(), c.attributes.size()) << c.name;
        ASSERT_EQ(layout.getParameterCount(), c.parameterCount) << c.name;
        const u16* links = layout.getAttributeLinks();
        ASSERT_NE(links, nullptr) << c.name;
        // The table opens with one offset per attribute plus a closing one, so the first list
        // starts right behind them. Without attributes the table still exists and holds the single
        // offset 1.
        EXPECT_EQ(links[0], c.attributes.size() + 1) << c.name;
        for (size_t i = 0; i < c.links.size(); ++i) {
            // Offset i + 1 ends list i, which is why the closing offset is needed for the last
            // attribute. Equal offsets mean an empty list.
            EXPECT_EQ(std::vector<u16>(links + links[i], links + links[i + 1]), c.links[i]) << c.name << " " << i;
            EXPECT_STREQ(layout.getAttributes()[i].name.c_str(), c.attributes[i].name.c_str()) << c.name;
        }
        for (u16 p = 0; p < c.parameterCount; ++p) {
            ASSERT_NE(parameters[p].getName(), nullptr);
            EXPECT_STREQ(layout.getParameters()[p].getName(), parameters[p].getName()) << c.name;
        }
        // One block: attribute records, parameter records, links.
        const auto* attributesEnd = reinterpret_cast<const char*>(layout.getAttributes() + layout.getAttributeCount());
        const auto* parametersStart = reinterpret_cast<const char*>(layout.getParameters());
        const auto* parametersEnd = reinterpret_cast<const char*>(layout.getParameters() + c.parameterCount);
        EXPECT_GE(parametersStart, attributesEnd) << c.name;
        // A gap is allowed just for alignment, so it must stay smaller than the alignment of the
        // type that follows.
        EXPECT_LT(parametersStart - attributesEnd, static_cast<std::ptrdiff_t>(alignof(SShaderParameterDef)));
        EXPECT_GE(reinterpret_cast<const char*>(links), parametersEnd) << c.name;
        EXPECT_LT(reinterpret_cast<const char*>(links) - parametersEnd, static_cast<std::ptrdiff_t>(alignof(u16)));
    }
}

TEST_F(GLSLProgramLayoutTest, MovingAndReleasingKeepTheParametersAndLetTheNamesGo)
{
    const SShaderVertexAttribute attributes[] = {layoutAttribute("tessel_layout_attribute_name", EVA_POSITION, 0xFFFF)};
    const SShaderParameterDef parameters[] = {layoutParameter("tessel_layout_parameter_name", 255, 0xFFFF)};
    CGLSLProgramLayout layout;
    ASSERT_TRUE(layout.build(attributes, 1, parameters, 1));
    CGLSLProgramLayout reference = std::move(layout);
    // The move hands over the block, so the source must read as empty and must not keep a stale
    // count.
    EXPECT_TRUE(layout.isEmpty());
    EXPECT_EQ(layout.getParameterCount(), 0u);
    ASSERT_FALSE(reference.isEmpty());
    reference.releaseAttributeNames();
    // The record itself stays readable after the release; its name is simply null. Parameter names
    // are not touched.
    EXPECT_EQ(reference.getAttributes()[0].name.c_str(), nullptr);
    EXPECT_STREQ(reference.getParameters()[0].getName(), "tessel_layout_parameter_name");
    reference.reset();
    EXPECT_TRUE(reference.isEmpty());
    EXPECT_EQ(reference.getAttributeLinks(), nullptr);
}

}  // namespace
}  // namespace tessel::video
