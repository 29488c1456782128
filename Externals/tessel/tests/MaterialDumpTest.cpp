/*
 * Checks the attribute trees that a material renderer and a material write about themselves:
 * names, order and values of entries and groups. A tree has a current group that reads refer to,
 * so the tests walk down with beginGroup or enterGroup and come back with a matching endGroup
 * before the next sibling. groupNames and entryNames list what the current group holds and leave
 * it current. The material test dumps one material repeatedly, changing the loaded effects and the
 * technique map between dumps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "MaterialFixtures.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/io/CAttributes.h"
#include "tessel/io/SAttributeReadWriteOptions.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/CNullDriver.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace {

using namespace tesseltest;
using tessel::io::CAttributes;

// The names of the child groups of the current group.
std::vector<std::string> groupNames(CAttributes& tree)
{
    std::vector<std::string> names;
    for (s32 i = 0; i < tree.getGroupCount(); ++i) {
        tree.enterGroup(i);
        names.emplace_back(tree.getGroupName());
        tree.endGroup();
    }
    return names;
}

// The names of the entries of the current group.
std::vector<std::string> entryNames(CAttributes& tree)
{
    std::vector<std::string> names;
    for (s32 i = 0; i < tree.getAttributeCount(); ++i) {
        names.emplace_back(tree.getAttributeName(i));
    }
    return names;
}

class MaterialDumpTest : public ::testing::Test {
protected:
    // Declared before the driver so that it is built first and destroyed last: parameter names
    // live in this heap.
    zktest::tessel::SharedStringHeapScope heap;
    CNullDriver driver{nullptr};
};

TEST_F(MaterialDumpTest, TheRendererDumpHoldsItsParametersTechniquesAndPasses)
{
    // The four parameters cover a plain value, an array, a type dumped without a value and a
    // sampler. Their order here fixes their ids, 0 to 3.
    SSinglePassRenderer single(
        {parameter("tint", ESPS_NONE, ESPT_COLORF), parameter("offsets", ESPS_NONE, ESPT_FLOAT3, 3),
         parameter("mode", ESPS_NONE, ESPT_UBYTE), parameter("albedo", ESPS_NONE, ESPT_SAMPLER2D)},
        7, &driver);
    ASSERT_TRUE(single.renderer);
    boost::intrusive_ptr<CAttributes> tree = new CAttributes(nullptr);
    single.renderer->serializeAttributes(tree.get());

    EXPECT_EQ(entryNames(*tree), (std::vector<std::string>{"Name", "Parameter Count", "Technique Count"}));
    EXPECT_EQ(tree->getString("Name"), "single");
    EXPECT_EQ(tree->getInt("Parameter Count"), 4);
    EXPECT_EQ(tree->getInt("Technique Count"), 1);
    EXPECT_EQ(groupNames(*tree),
              (std::vector<std::string>{"Parameters and Default Values", "Technique Modifier", "Techniques"}));

    struct Case {
        const char* name;
        std::vector<std::string> entries;
        const char* valueType;
    };
    // An array of 3 writes three entries named by index, a single value writes one called value,
    // and the ubyte parameter writes none. The rows stand in definition order because the loop
    // uses the row number as the expected id.
    const Case cases[] = {
        {"tint", {"Id", "Type", "Value Type", "Array Size", "value"}, "colorf"},
        {"offsets", {"Id", "Type", "Value Type", "Array Size", "[0]", "[1]", "[2]"}, "float3"},
        {"mode", {"Id", "Type", "Value Type", "Array Size"}, "ubyte"},
        {"albedo", {"Id", "Type", "Value Type", "Array Size", "value"}, "sampler2D"},
    };
    tree->beginGroup("Parameters and Default Values");
    EXPECT_EQ(groupNames(*tree), (std::vector<std::string>{"tint", "offsets", "mode", "albedo"}));
    for (s32 id = 0; id < 4; ++id) {
        const Case& c = cases[id];
        tree->beginGroup(c.name);
        EXPECT_EQ(entryNames(*tree), c.entries) << c.name;
        EXPECT_EQ(tree->getInt("Id"), id) << c.name;
        EXPECT_STREQ(tree->getEnum("Value Type"), c.valueType) << c.name;
        EXPECT_EQ(tree->getAttribute(tree->findAttribute("Id"))->getTag(), 1) << c.name;
        tree->endGroup();
    }
    // Without resources asked for, a null sampler stays null.
    tree->beginGroup("albedo");
    EXPECT_FALSE(tree->getTexture("value"));
    EXPECT_EQ(tree->getAttribute(tree->findAttribute("value"))->getTag(), 0);
    tree->endGroup();
    tree->endGroup();

    tree->beginGroup("Technique Modifier");
    // The helper creates the renderer with no modifiers, hence the count of zero.
    EXPECT_EQ(tree->getInt("count"), 0);
    EXPECT_EQ(tree->getGroupCount(), 0);
    tree->endGroup();

    tree->beginGroup("Techniques");
    EXPECT_EQ(groupNames(*tree), std::vector<std::string>{"main"});
    tree->beginGroup("main");
    EXPECT_EQ(tree->getInt("Id"), 0);
    EXPECT_EQ(groupNames(*tree), std::vector<std::string>{"Pass 0"});
    tree->beginGroup("Pass 0");
    // Without options the pass lists no program; the second dump below has a Shader group ahead of
    // the render states.
    EXPECT_EQ(groupNames(*tree), std::vector<std::string>{"Render States"});
    tree->endGroup();
    tree->endGroup();
    tree->endGroup();

    // Asking for resources adds the pass's program and shows the default
    // texture in place of a null sampler.
    tessel::io::SAttributeReadWriteOptions options;
    options.Flags = tessel::io::EARWF_WRITE_SHADERS;
    boost::intrusive_ptr<CAttributes> full = new CAttributes(nullptr);
    single.renderer->serializeAttributes(full.get(), &options);
    full->beginGroup("Parameters and Default Values");
    full->beginGroup("albedo");
    EXPECT_TRUE(full->getTexture("value"));
    full->endGroup();
    full->endGroup();
    full->beginGroup("Techniques");
    full->beginGroup("main");
    full->beginGroup("Pass 0");
    EXPECT_EQ(groupNames(*full), (std::vector<std::string>{"Shader", "Render States"}));
}

TEST_F(MaterialDumpTest, TheMaterialDumpNamesItsFileTechniquesAndValues)
{
    std::vector<SShaderParameterDef> parameters{parameter("tint", ESPS_NONE, ESPT_COLORF)};
    const u32 size = layOut(parameters);
    // With one modifier the techniques come in pairs, plain then lit, so index = 2 * base + lit.
    // Index 1 is therefore base 0, opaque, with lit on. None has a pass, and the entries checked
    // here do not depend on one.
    const CMaterialRenderer::STechnique techniques[] = {
        {"opaque", 0, nullptr}, {"opaque_lit", 0, nullptr}, {"blended", 0, nullptr}, {"blended_lit", 0, nullptr}};
    const char* modifiers[] = {"lit"};
    boost::intrusive_ptr<CMaterialRenderer> renderer = CMaterialRenderer::create(
        &driver, 3, "glass", 1, modifiers, 4, techniques, 1, parameters.data(), size, 0, nullptr);
    ASSERT_TRUE(renderer);
    boost::intrusive_ptr<CMaterial> material(new CMaterial(renderer.get(), "window"));
    ASSERT_TRUE(material);
    material->setTechnique(1);

    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> effects;  // file, effect
        s32 techniqueMap;                                          // -1: none
        const char* file;
        const char* usedTechnique;
    };
    // In the second case z.bdae is added first, yet b.bdae is expected because the lookup goes by
    // file name; a.bdae sorts earlier but defines another effect. In the third, base 0 becomes
    // base 1 and lit is kept, so the technique is 2 * 1 + 1 = 3, blended_lit.
    const Case cases[] = {
        {"no loaded file defines the effect", {{"a.bdae", "stone"}}, -1, "", "opaque_lit"},
        {"first file in name order",
         {{"z.bdae", "glass"}, {"b.bdae", "glass"}, {"a.bdae", "stone"}},
         -1,
         "b.bdae",
         "opaque_lit"},
        {"technique map sends base 0 to base 1", {}, 0, "", "blended_lit"},
    };
    for (const Case& c : cases) {
        // Made anew for each case so that effects do not carry over. It is not passed to the
        // material, whose dump finds it on its own, so it has to stay alive until the dump is
        // done.
        tessel::collada::CColladaResFileManager files(static_cast<tessel::io::IFileSystem*>(nullptr));
        for (const auto& [file, effect] : c.effects) {
            files.addLoadedEffect(file, effect);
        }
        CMaterialRendererManager& manager = *driver.getMaterialRendererManager();
        manager.setTechniqueMapLayout(1, 1);
        // The map is installed in every case, and the index chosen below decides whether it
        // applies. Its first entry, 1, is what sends base 0 to base 1.
        manager.setTechniqueMap(renderer->getId(), {1, 1});
        driver.setTechniqueMapIndex(c.techniqueMap);

        boost::intrusive_ptr<CAttributes> tree = new CAttributes(nullptr);
        material->serializeAttributes(tree.get());
        EXPECT_EQ(entryNames(*tree), (std::vector<std::string>{"Name", "Material Renderer", "BDAE File",
                                                               "BaseTechnique", "Used Technique", "Group"}))
            << c.name;
        EXPECT_EQ(groupNames(*tree), (std::vector<std::string>{"Technique Modifiers", "Parameters"})) << c.name;
        EXPECT_EQ(tree->getString("Name"), "window") << c.name;
        EXPECT_EQ(tree->getString("Material Renderer"), "glass") << c.name;
        EXPECT_EQ(tree->getString("BDAE File"), c.file) << c.name;
        // The base stays opaque even when the map redirects it; the effect of the map shows in
        // Used Technique.
        EXPECT_STREQ(tree->getEnum("BaseTechnique"), "opaque") << c.name;
        std::vector<std::string> literals;
        tree->getEnumLiterals("BaseTechnique", literals);
        // The choices are the two bases, not all four techniques, since lit is given separately as
        // a modifier.
        EXPECT_EQ(literals, (std::vector<std::string>{"opaque", "blended"})) << c.name;
        EXPECT_STREQ(tree->getEnum("Used Technique"), c.usedTechnique) << c.name;
        EXPECT_EQ(tree->getAttribute(tree->findAttribute("Used Technique"))->getTag(), 1) << c.name;
        EXPECT_EQ(tree->getAttribute(tree->findAttribute("BaseTechnique"))->getTag(), 0) << c.name;
        tree->beginGroup("Technique Modifiers");
        EXPECT_TRUE(tree->getBool("lit")) << c.name;
        tree->endGroup();
        tree->beginGroup("Parameters");
        EXPECT_EQ(groupNames(*tree), std::vector<std::string>{"tint"}) << c.name;
        tree->endGroup();
    }
    driver.setTechniqueMapIndex(-1);
}

}  // namespace
