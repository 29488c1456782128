/*
 * Checks how a material packs base technique and modifiers into one technique byte, how it refuses
 * bad values, and how an active technique map changes the technique it reports. The fixture's two
 * modifiers take the two low bits and the base the bits above, so a technique is base * 4 +
 * modifiers. Setters write the stored byte; getTechnique derives its answer from that byte, the
 * material's group and the driver's current map. Refusals are observed through an assert hook that
 * records file, line and message.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MaterialFixtures.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/CNullDriver.h"
#include "zkf/core/Assert.h"
#include "zktest/tessel/SharedStringHeapScope.h"

using namespace tesseltest;

namespace {

// Records where each report comes from.
class CSiteRecorder {
public:
    // The hook keeps the address of this object, which is why copying is ruled out. The destructor
    // clears the hook instead of restoring an earlier one, so two recorders must not overlap.
    CSiteRecorder() { zkf::SetAssertHook(&CSiteRecorder::hook, this); }
    ~CSiteRecorder() { zkf::SetAssertHook(nullptr, nullptr); }
    CSiteRecorder(const CSiteRecorder&) = delete;
    CSiteRecorder& operator=(const CSiteRecorder&) = delete;

    struct Site {
        std::string file;
        int line;
        std::string message;
    };
    std::vector<Site> sites;

private:
    // Copies the texts, so a site stays valid after the report is gone. Continuing lets the
    // checked call return, and the test can then look at what it left behind.
    static int hook(const zkf::AssertReport& report, void* user)
    {
        static_cast<CSiteRecorder*>(user)->sites.push_back({report.file, report.line, report.message});
        return zkf::ASSERT_CONTINUE;
    }
};

// Three base techniques with two modifiers: twelve techniques of one pass.
class MaterialTechniqueTest : public ::testing::Test {
protected:
    MaterialTechniqueTest()
    {
        std::vector<CMaterialRenderer::STechnique> techniques;
        // 3 bases times the 4 combinations of two modifiers.
        for (int i = 0; i < 12; ++i) {
            techniques.push_back({"t" + std::to_string(i), 1});
        }
        const char* modifiers[] = {"Fog", "Skin"};
        renderer = CMaterialRenderer::create(driver.get(), 4, "water", 2, modifiers, 12, techniques.data(), 0, nullptr,
                                             0, 0, nullptr);
        material = CMaterial::allocate(renderer.get(), "lake");
    }

    zktest::tessel::SharedStringHeapScope heap;
    boost::intrusive_ptr<IVideoDriver> driver = createNullDriver(nullptr);
    boost::intrusive_ptr<CMaterialRenderer> renderer;
    boost::intrusive_ptr<CMaterial> material;
};

TEST_F(MaterialTechniqueTest, BaseAndModifiersShareTheByte)
{
    struct Case {
        const char* what;
        u8 start;
        int base;       // -1: leave
        int modifiers;  // -1: leave
        u8 expected;
    };
    // Traced for the second row: 0b0110 is base 1 with modifier bits 10; base 0 clears the upper
    // part and leaves 0b0010. The last row gives 2 * 4 + 3 = 11, the highest valid technique.
    const Case cases[] = {
        {"same base keeps the modifiers", 0b0110, 1, -1, 0b0110},
        {"base 0 keeps the modifiers", 0b0110, 0, -1, 0b0010},
        {"modifiers replace the low bits", 0b0110, -1, 0b01, 0b0101},
        {"base 2 with both modifiers", 0b0000, 2, 0b11, 0b1011},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        material->setTechnique(c.start);
        if (c.base >= 0) {
            material->setBaseTechnique(static_cast<u8>(c.base));
        }
        if (c.modifiers >= 0) {
            material->setTechniqueModifiers(static_cast<u8>(c.modifiers));
        }
        EXPECT_EQ(material->getTechniqueByte(), c.expected);
        EXPECT_EQ(material->getTechnique(), c.expected);
    }
    // 0b1010 is base 2 with only modifier 1 set.
    material->setTechnique(0b1010);
    EXPECT_TRUE(material->hasTechniqueModifier(1));
    EXPECT_FALSE(material->hasTechniqueModifier(0));
    EXPECT_EQ(material->getBaseTechnique(), 2);
}

// Out of range: reported at the check's own position, the technique kept.
TEST_F(MaterialTechniqueTest, InvalidValuesAreReportedAndRefused)
{
    CSiteRecorder reports;
    material->setTechnique(0b0101);
    // Each value is the first one past its range: bases end at 2, modifier masks at 0b11 and
    // techniques at 11.
    material->setBaseTechnique(3);
    material->setTechniqueModifiers(0b100);
    material->setTechnique(12);
    EXPECT_EQ(material->getTechniqueByte(), 0b0101);
    EXPECT_TRUE(material->hasTechniqueModifier(2));  // bit 2 is base bit 0

    const CSiteRecorder::Site expected[] = {
        {"include/tessel/video/CMaterial_inline", 188,
         "setting invalid base technique (3) for material \"lake\" (instance of renderer \"water\"), base technique "
         "count is 3"},
        {"include/tessel/video/CMaterial_inline", 265,
         "setting overflowed modifier mask (0x04) for material \"lake\" (instance of renderer \"water\"), only the 2 "
         "least significant bits can be used"},
        {"include/tessel/video/CMaterial_inline", 286,
         "setting invalid mangled technique (12) for material \"lake\" (instance of renderer \"water\"), maximum "
         "technique count is 12"},
        {"include/tessel/video/CMaterial_inline", 244,
         "querying invalid technique modifier (2) for material \"lake\" (instance of renderer \"water\"), technique "
         "modifier count is 2"},
    };
    // Fatal on a mismatch, because the loop below indexes four sites. They must come in the order
    // of the calls above.
    ASSERT_EQ(reports.sites.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(reports.sites[i].file, expected[i].file);
        EXPECT_EQ(reports.sites[i].line, expected[i].line);
        // File and line are compared exactly, while the message only has to contain the expected
        // text.
        EXPECT_NE(reports.sites[i].message.find(expected[i].message), std::string::npos) << reports.sites[i].message;
    }
}

TEST_F(MaterialTechniqueTest, ActiveTechniqueMapRemapsTheBaseOfTheGroup)
{
    CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
    // Two maps over three groups; map 1 sends base 1 of group 2 to base 0.
    manager.setTechniqueMapLayout(2, 3);
    // One entry per map, group and base, with the base varying fastest. Filling with i % 3 sends
    // each base to itself.
    std::vector<u8> table(2 * 3 * 3);
    for (size_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<u8>(i % 3);
    }
    // Entry (3 * 1 + 2) * 3 + 1 = 16 is map 1, group 2, base 1.
    table[(3 * 1 + 2) * 3 + 1] = 0;
    manager.setTechniqueMap(renderer->getId(), table);

    material->setTechnique((1 << 2) | 0b11);
    material->setGroup(2);
    // No active map: the stored technique, whatever the group.
    EXPECT_EQ(material->getTechnique(), 0b0111);
    driver->setTechniqueMapIndex(1);
    // Base 1 becomes 0 and the modifier bits 11 stay, so 0b0111 reads as 0b0011. The stored byte
    // is untouched, as the later checks show.
    EXPECT_EQ(material->getTechnique(), 0b0011);
    material->setGroup(1);
    // Group 1 uses entry 13, which still maps base 1 to itself.
    EXPECT_EQ(material->getTechnique(), 0b0111);
    driver->setTechniqueMapIndex(-1);
    material->setGroup(2);
    EXPECT_EQ(material->getTechnique(), 0b0111);
}

TEST_F(MaterialTechniqueTest, WithoutModifiersEveryIndexIsABase)
{
    SSinglePassRenderer single({parameter("Tint", ESPS_DIFFUSE_COLOR, ESPT_FLOAT4)});
    boost::intrusive_ptr<CMaterial> plain = CMaterial::allocate(single.renderer.get());
    CSiteRecorder reports;
    plain->setTechnique(0);
    EXPECT_EQ(plain->getTechnique(), 0);
    EXPECT_FALSE(plain->hasTechniqueModifier(0));
    // The one report comes from the modifier query: with a modifier count of 0, even index 0 is
    // out of range.
    EXPECT_EQ(reports.sites.size(), 1u);
}

}  // namespace
