/*
 * Checks a shader parameter record: its unset values, how its constructors share names by
 * reference count, and how it is stored in an attribute container. Writing opens a child group
 * named after the record, puts seven attributes in it and returns to the caller's group; reading
 * finds that group by name and takes back the semantic, sub id and extra. A record without a name
 * does neither. The fixture holds the string heap scope in which the names are made.
 */
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "tessel/io/CAttributes.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"
#include "tessel/video/SShaderParameterDef.h"
#include "zktest/tessel/SharedStringHeapScope.h"

using namespace tessel;
using namespace tessel::io;
using namespace tessel::video;
using tessel::core::SSharedString;

namespace {

class ShaderParameterDefTest : public ::testing::Test {
protected:
    static boost::intrusive_ptr<CAttributes> makeContainer()
    {
        return boost::intrusive_ptr<CAttributes>(new CAttributes(nullptr));
    }

    static void expectSameFields(const SShaderParameterDef& a, const SShaderParameterDef& b)
    {
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.index, b.index);
        EXPECT_EQ(a.semantic, b.semantic);
        EXPECT_EQ(a.valueType, b.valueType);
        EXPECT_EQ(a.subId, b.subId);
        EXPECT_EQ(a.flags, b.flags);
        EXPECT_EQ(a.arraySize, b.arraySize);
        EXPECT_EQ(a.extra, b.extra);
    }

private:
    // Constructed before a test body runs and destroyed after the body's locals are gone, so
    // records made in a test release their names while the scope still exists.
    zktest::tessel::SharedStringHeapScope m_heap;
};

}  // namespace

TEST_F(ShaderParameterDefTest, DefaultsMeanNotSet)
{
    const SShaderParameterDef& defaults = SShaderParameterDef::getDefault();
    // Two passes: the first checks the shared default record, the second, where the pointer is
    // null, a freshly constructed one. The cast gives both list elements the same type, which the
    // deduced initializer list needs.
    for (const SShaderParameterDef* def : {&defaults, static_cast<const SShaderParameterDef*>(nullptr)}) {
        const SShaderParameterDef fresh;
        const SShaderParameterDef& d = def != nullptr ? *def : fresh;
        EXPECT_TRUE(d.name.isNull());
        EXPECT_EQ(d.getName(), nullptr);
        EXPECT_EQ(d.index, -1);
        EXPECT_EQ(d.semantic, 255);
        EXPECT_EQ(d.valueType, 255);
        EXPECT_EQ(d.subId, 255);
        EXPECT_EQ(d.flags, 0);
        EXPECT_EQ(d.arraySize, 65535);
        EXPECT_EQ(d.extra, 65535);
    }
}

TEST_F(ShaderParameterDefTest, ConstructorsInternOrShareTheName)
{
    // Arguments after the name are semantic, value type, array size, index, sub id, extra and
    // flags, so 2 is the array size and 16 the index.
    const SShaderParameterDef byText("fogColor", ESPS_FOG_COLOR, ESPT_COLORF, 2, 16, 3, 7, 1);
    EXPECT_STREQ(byText.getName(), "fogColor");
    EXPECT_EQ(byText.index, 16);
    EXPECT_EQ(byText.semantic, ESPS_FOG_COLOR);
    EXPECT_EQ(byText.valueType, ESPT_COLORF);
    EXPECT_EQ(byText.subId, 3);
    EXPECT_EQ(byText.flags, 1);
    EXPECT_EQ(byText.arraySize, 2);
    EXPECT_EQ(byText.extra, 7);
    EXPECT_EQ(byText.name.getEntry()->getReferenceCount(), 1);

    // Built from an existing shared string, the record refers to the same entry: the count goes
    // from 1 to 2, to 3 while the copy below lives, and back to 2 when its block ends.
    const SShaderParameterDef shared(byText.name, ESPS_TIME, ESPT_FLOAT, 1, -1, 255, 65535, 0);
    EXPECT_EQ(shared.name, byText.name);
    EXPECT_EQ(byText.name.getEntry()->getReferenceCount(), 2);
    {
        const SShaderParameterDef copy = shared;
        EXPECT_EQ(byText.name.getEntry()->getReferenceCount(), 3);
    }
    EXPECT_EQ(byText.name.getEntry()->getReferenceCount(), 2);

    const SShaderParameterDef unnamed(nullptr, ESPS_TIME, ESPT_FLOAT, 1, 0, 0, 0, 0);
    EXPECT_TRUE(unnamed.name.isNull());
}

TEST_F(ShaderParameterDefTest, UnnamedRecordWritesAndReadsNothing)
{
    auto attributes = makeContainer();
    attributes->beginGroup("outer");
    SShaderParameterDef().serializeAttributes(attributes.get());
    EXPECT_EQ(attributes->getAttributeCount(), 0);
    EXPECT_EQ(attributes->getGroupCount(), 0);

    SShaderParameterDef unnamed;
    // A value other than 255, because reading a named group without a "Type" resets the semantic
    // to 255; here it has to survive.
    unnamed.semantic = ESPS_TIME;
    unnamed.deserializeAttributes(attributes.get());
    EXPECT_EQ(unnamed.semantic, ESPS_TIME);
    // The cursor stayed in the caller's group.
    EXPECT_STREQ(attributes->getGroupName(), "outer");
    EXPECT_EQ(attributes->getGroupCount(), 0);
}

TEST_F(ShaderParameterDefTest, WritesItsGroupWithTags)
{
    const SShaderParameterDef def("DynamicLight0", ESPS_LIGHT, ESPT_LIGHT, 1, -1, 255, 65535, 0);
    auto attributes = makeContainer();
    def.serializeAttributes(attributes.get());
    // Seen from the root, nothing but the new group was added, so writing has also moved the
    // cursor back out.
    EXPECT_EQ(attributes->getAttributeCount(), 0);
    ASSERT_EQ(attributes->getGroupCount(), 1);
    ASSERT_TRUE(attributes->enterGroup(0));
    EXPECT_STREQ(attributes->getGroupName(), "DynamicLight0");

    // A row with text is compared through getEnum, one without through getInt. Tag 0 marks the
    // three fields that reading restores, tag 1 those that are written but not read back.
    struct Row {
        const char* name;
        E_ATTRIBUTE_TYPE type;
        u8 tag;
        const char* text;
        s32 number;
    };
    // Unset 8- and 16-bit fields are widened without sign; the index keeps it.
    const Row rows[] = {
        {"Type", EAT_ENUM, 0, "Light", 0},     {"ValueType", EAT_ENUM, 1, "light", 0},
        {"Flags", EAT_INT, 1, nullptr, 0},     {"SubID", EAT_INT, 0, nullptr, 255},
        {"Extra", EAT_INT, 0, nullptr, 65535}, {"ArraySize", EAT_INT, 1, nullptr, 1},
        {"Index", EAT_INT, 1, nullptr, -1},
    };
    ASSERT_EQ(attributes->getAttributeCount(), 7);
    for (s32 i = 0; i < 7; ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(attributes->getAttributeName(i), row.name);
        EXPECT_EQ(attributes->getAttributeType(i), row.type);
        EXPECT_EQ(attributes->getAttribute(i)->getTag(), row.tag);
        if (row.text != nullptr) {
            EXPECT_STREQ(attributes->getEnum(i), row.text);
        } else {
            EXPECT_EQ(attributes->getInt(i), row.number);
        }
    }
}

TEST_F(ShaderParameterDefTest, RoundTripKeepsAllFields)
{
    const SShaderParameterDef cases[] = {
        {"diffuseTexture", ESPS_TEXTURE, ESPT_SAMPLER2D, 1, 4, 2, 9, 1},
        {"bones", ESPS_BONE_MATRICES, ESPT_FLOAT4X4, 40, 128, 255, 65535, 0},
        {"gi", ESPS_GI_HOTSPOT_COLOR, ESPT_COLOR, 65535, -1, 0, 0, 255},
        {"unset", 255, 255, 65535, -1, 255, 65535, 0},
    };
    auto attributes = makeContainer();
    for (const SShaderParameterDef& def : cases) {
        def.serializeAttributes(attributes.get());
    }
    for (const SShaderParameterDef& def : cases) {
        SCOPED_TRACE(def.getName());
        // Only the tag-0 fields come back; the others are those of `def`.
        SShaderParameterDef read(def.name, 0, def.valueType, def.arraySize, def.index, 0, 0, def.flags);
        // Semantic, sub id and extra start at 0 in the target, so for "bones" the 255 and 65535
        // can come from nowhere but the container.
        read.deserializeAttributes(attributes.get());
        expectSameFields(read, def);
        EXPECT_STREQ(attributes->getGroupName(), "");
    }
}

TEST_F(ShaderParameterDefTest, ReadingCutsToTheFieldWidths)
{
    auto attributes = makeContainer();
    attributes->beginGroup("p");
    attributes->addInt("SubID", 300);
    attributes->addInt("Extra", 70000);
    attributes->endGroup();

    SShaderParameterDef read("p", ESPS_TIME, ESPT_FLOAT, 3, 12, 1, 1, 1);
    read.deserializeAttributes(attributes.get());
    // 300 is kept in eight bits, 300 - 256 = 44, and 70000 in sixteen, giving 4464.
    EXPECT_EQ(read.subId, 44);
    EXPECT_EQ(read.extra, 70000 - 65536);
    // The group has no "Type": the missing-name index -1 becomes "not set".
    EXPECT_EQ(read.semantic, 255);
    EXPECT_EQ(read.valueType, ESPT_FLOAT);
    EXPECT_EQ(read.arraySize, 3);
    EXPECT_EQ(read.index, 12);
    EXPECT_EQ(read.flags, 1);
}

TEST_F(ShaderParameterDefTest, UnknownSemanticTextReadsAsNotSet)
{
    auto attributes = makeContainer();
    attributes->beginGroup("p");
    // Lower-case "light" is the text of the value type; the semantic is written as "Light", so the
    // lookup has to respect case.
    attributes->addEnum("Type", "light", getParameterSemanticNames());
    attributes->endGroup();

    SShaderParameterDef read("p", ESPS_LIGHT, ESPT_LIGHT, 1, 0, 0, 0, 0);
    read.deserializeAttributes(attributes.get());
    EXPECT_EQ(read.semantic, 255);
}
