/*
 * Checks that a vertex attribute survives being written to CAttributes and read back, with its
 * type and component type stored as enumeration texts. Further tests cover a text that matches no
 * enumeration value and the list of shader stage names. The fixture supplies the shared string
 * heap and a logger that records what the reading reports.
 */
#include <gtest/gtest.h>

#include <string>

#include "RecordingLogger.h"
#include "tessel/io/CAttributes.h"
#include "tessel/video/SShaderVertexAttribute.h"
#include "zktest/tessel/SharedStringHeapScope.h"

using namespace tessel;
using namespace tessel::video;

namespace {

class ShaderVertexAttributeTest : public ::testing::Test {
protected:
    zktest::tessel::SharedStringHeapScope heap;
    tesseltest::RecordingLogger log;
};

TEST_F(ShaderVertexAttributeTest, DumpsNameTheStreamAndTheComponentTypeAndReadBack)
{
    const struct {
        const char* name;
        u8 type;
        u8 valueType;
        const char* typeText;
        const char* valueTypeText;
    } cases[] = {
        {"aNormal", 15, 6, "Normal", "Float"},
        {"aPosition", 0, 1, "Position", "Unsigned Byte"},
        {"aInstance", 29, 4, "InstanceId", "Int"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SShaderVertexAttribute written(c.name, c.type, c.valueType, 3, 5, 0xFFFF);
        io::CAttributes dump;
        written.serializeAttributes(&dump);
        // The fields are stored in a group named after the attribute. The group must be closed
        // again before deserializeAttributes, which starts from the top level and finds it by
        // name.
        dump.beginGroup(c.name);
        EXPECT_STREQ(dump.getEnum("Type"), c.typeText);
        EXPECT_STREQ(dump.getEnum("ValueType"), c.valueTypeText);
        dump.endGroup();

        // The starting values differ from the expected ones in every field, so a field that was
        // not read back would show.
        SShaderVertexAttribute read(c.name, 255, 255, 0, 0, 0);
        EXPECT_TRUE(read.deserializeAttributes(&dump));
        EXPECT_EQ(read.type, c.type);
        EXPECT_EQ(read.componentType, c.valueType);
        EXPECT_EQ(read.componentCount, 3);
        EXPECT_EQ(read.location, 5);
        EXPECT_EQ(read.parameterLink, 0xFFFF);
    }
}

TEST_F(ShaderVertexAttributeTest, AnUnknownEnumerationTextLeavesItsFieldAndIsReported)
{
    io::CAttributes dump;
    dump.beginGroup("aColor");
    dump.addEnum("Type", "Color7", nullptr);
    dump.addEnum("ValueType", "Float", nullptr);
    dump.endGroup();
    // The unknown text leaves type at 16, but reading goes on: "Float" still changes the component
    // type from 1 to 6. A false result therefore does not mean an untouched attribute.
    SShaderVertexAttribute read("aColor", 16, 1, 0, 0, 0);
    EXPECT_FALSE(read.deserializeAttributes(&dump));
    EXPECT_EQ(read.type, 16);
    EXPECT_EQ(read.componentType, 6);
    ASSERT_FALSE(log.messages.empty());
    EXPECT_EQ(log.messages.back().text, "vertex attribute \"aColor\": unknown type \"Color7\"");
}

TEST_F(ShaderVertexAttributeTest, StageNamesAreVertexAndFragment)
{
    const char* const* names = getShaderStageNames();
    EXPECT_STREQ(names[0], "Vertex");
    EXPECT_STREQ(names[1], "Fragment");
    // The null entry ends the list, so it can be walked without a separate count.
    EXPECT_EQ(names[2], nullptr);
}

}  // namespace
