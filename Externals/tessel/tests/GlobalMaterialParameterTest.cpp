/*
 * Checks how the parameter manager registers names, lays out its value storage and guards the
 * float4 setters and getters. Registration hands out ids counting up from zero and reserves room
 * for the values, and later calls reach a value by id and element. Refusals are seen in the
 * invalid id, a false result and an untouched output, and for bad registrations also in the logged
 * message. Names are kept in a shared string heap, which the fixture holds open while a test's
 * manager lives.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "RecordingLogger.h"
#include "tessel/video/CGlobalMaterialParameterManager.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"
#include "zktest/tessel/SharedStringHeapScope.h"

using namespace tessel;
using namespace tessel::video;
using tessel::core::vector4df;

namespace {

// The id that stands for no parameter: lookups return it for unknown names, and a refused
// registration returns it too.
constexpr u16 NO_ID = CGlobalMaterialParameterManager::INVALID_ID;

// Holds the string heap as a member, so it outlives the managers, which are locals of the test
// bodies.
class GlobalMaterialParameterTest : public ::testing::Test {
protected:
    // Optional, so that a test can go without the heap for a while.
    std::optional<zktest::tessel::SharedStringHeapScope> m_heap{std::in_place};
};

}  // namespace

TEST_F(GlobalMaterialParameterTest, RegistersNamesUnderDenseIds)
{
    CGlobalMaterialParameterManager manager;
    EXPECT_EQ(manager.getParameterID("FogColor"), NO_ID);
    EXPECT_EQ(manager.getParameterID(nullptr), NO_ID);
    EXPECT_EQ(manager.getParameterDef(0), nullptr);

    const auto fog = manager.addParameter("FogColor", ESPS_FOG_COLOR, ESPT_FLOAT4, 1);
    EXPECT_EQ(fog.id, 0);
    EXPECT_TRUE(fog.added);
    const auto light = manager.addParameter("DynamicLight3", ESPS_LIGHT, ESPT_LIGHT, 1, 3);
    EXPECT_EQ(light.id, 1);
    EXPECT_TRUE(light.added);

    // Looked up by text, not by pointer.
    const std::string name = std::string("Fog") + "Color";
    // The string is put together at run time, so its address differs from the literal used for
    // registering; the match is also case sensitive, as the lower case lookup below shows.
    EXPECT_EQ(manager.getParameterID(name.c_str()), 0);
    EXPECT_EQ(manager.getParameterID("DynamicLight3"), 1);
    EXPECT_EQ(manager.getParameterID("fogcolor"), NO_ID);
    EXPECT_EQ(manager.getParameterCount(), 2);

    const SShaderParameterDef* def = manager.getParameterDef(1);
    ASSERT_NE(def, nullptr);
    EXPECT_STREQ(def->getName(), "DynamicLight3");
    EXPECT_EQ(def->semantic, ESPS_LIGHT);
    EXPECT_EQ(def->valueType, ESPT_LIGHT);
    EXPECT_EQ(def->subId, 3);
    EXPECT_EQ(def->flags, 0);
    EXPECT_EQ(def->arraySize, 1);
    EXPECT_EQ(def->extra, 65535);
    // The light's value starts right behind the float4 of the first parameter, which takes 16
    // bytes.
    EXPECT_EQ(def->index, 16);
    // Two parameters have the ids 0 and 1, so 2 is the first id without a definition.
    EXPECT_EQ(manager.getParameterDef(2), nullptr);
    EXPECT_EQ(manager.getParameterDef(NO_ID), nullptr);
}

TEST_F(GlobalMaterialParameterTest, AddingANameTwiceAddsNothing)
{
    CGlobalMaterialParameterManager manager;
    ASSERT_TRUE(manager.addParameter("Ambient", ESPS_SCENE_AMBIENT_LIGHT, ESPT_COLORF, 1).added);
    const std::size_t used = manager.getValueSize();
    // Semantic, type and array size all differ from the first call, and all are ignored: the
    // caller gets the existing id with `added` false and has to check that flag to notice.
    const auto again = manager.addParameter("Ambient", ESPS_TIME, ESPT_FLOAT4X4, 8);
    EXPECT_EQ(again.id, 0);
    EXPECT_FALSE(again.added);
    EXPECT_EQ(manager.getValueSize(), used);
    EXPECT_EQ(manager.getParameterDef(0)->valueType, ESPT_COLORF);
    EXPECT_EQ(manager.getParameterCount(), 1);
}

TEST_F(GlobalMaterialParameterTest, StorageDoublesFromOneByte)
{
    CGlobalMaterialParameterManager manager;
    EXPECT_EQ(manager.getValueCapacity(), 0u);
    manager.addParameter("Ambient", ESPS_SCENE_AMBIENT_LIGHT, ESPT_COLORF, 1);
    // Doubling from one byte, 1, 2, 4, 8, 16, until the 16 bytes of the colour fit.
    EXPECT_EQ(manager.getValueCapacity(), 16u);
    manager.addParameter("Density", ESPS_FOG_DENSITY, ESPT_FLOAT, 1);
    EXPECT_EQ(manager.getParameterDef(0)->index, 0);
    EXPECT_EQ(manager.getParameterDef(1)->index, 16);
    // The float adds 4 bytes at offset 16. The 20 bytes no longer fit into 16, so one more
    // doubling gives 32.
    EXPECT_EQ(manager.getValueSize(), 20u);
    EXPECT_EQ(manager.getValueCapacity(), 32u);
}

TEST_F(GlobalMaterialParameterTest, RefusesInvalidRegistrations)
{
    struct Case {
        const char* name;
        u8 semantic;
        u8 valueType;
        u16 arraySize;
        const char* message;
        const char* hint;
    };
    const char* const addName = "tessel::video::CGlobalMaterialParameterManager::addParameter";
    // A bad name cannot identify itself, so those two cases expect the method's name as the
    // message; the others expect the parameter's name. The none and count values are the two ends
    // just outside the valid range.
    const Case cases[] = {
        {nullptr, ESPS_TIME, ESPT_FLOAT4, 1, addName, "invalid parameter name"},
        {"", ESPS_TIME, ESPT_FLOAT4, 1, addName, "invalid parameter name"},
        {"a", ESPS_NONE, ESPT_FLOAT4, 1, "a", "unknown parameter type"},
        {"b", ESPS_COUNT, ESPT_FLOAT4, 1, "b", "unknown parameter type"},
        {"c", ESPS_TIME, ESPT_NONE, 1, "c", "unknown parameter value type"},
        {"d", ESPS_TIME, ESPT_COUNT, 1, "d", "unknown parameter value type"},
        {"e", ESPS_TIME, ESPT_FLOAT4, 0, "e", "null array size"},
        // The checks run in this order.
        {"f", ESPS_NONE, ESPT_NONE, 0, "f", "unknown parameter type"},
    };
    CGlobalMaterialParameterManager manager;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint);
        // A new logger for each case, so that exactly one message can be expected every time.
        tesseltest::RecordingLogger logger;
        const auto result = manager.addParameter(c.name, c.semantic, c.valueType, c.arraySize);
        EXPECT_EQ(result.id, NO_ID);
        EXPECT_FALSE(result.added);
        ASSERT_EQ(logger.messages.size(), 1u);
        EXPECT_EQ(logger.messages[0], (tesseltest::RecordingLogger::Message{c.message, c.hint, ELL_ERROR}));
        if (c.name != nullptr) {
            EXPECT_EQ(manager.getParameterID(c.name), NO_ID);
        }
    }
    EXPECT_EQ(manager.getParameterCount(), 0);
    // Refused registrations must not reserve storage either, so the capacity stays at zero.
    EXPECT_EQ(manager.getValueCapacity(), 0u);
}

TEST_F(GlobalMaterialParameterTest, NameThatCannotBeInternedIsRefused)
{
    // Without a shared string heap no name but the empty one can be kept.
    if (!m_heap->OwnsHeap()) {
        GTEST_SKIP() << "another owner keeps the shared string heap";
    }
    // Has to come before the registration, which would otherwise find the heap and succeed.
    m_heap.reset();
    CGlobalMaterialParameterManager manager;
    tesseltest::RecordingLogger logger;
    const auto result = manager.addParameter("FogColor", ESPS_FOG_COLOR, ESPT_FLOAT4, 1);
    EXPECT_EQ(result.id, NO_ID);
    EXPECT_EQ(logger.messages.size(), 1u);
    EXPECT_EQ(manager.getParameterCount(), 0);
    // Brings the heap back before the manager and the fixture are destroyed at the end of the
    // test.
    m_heap.emplace();
}

TEST_F(GlobalMaterialParameterTest, Float4SetterStoresElementZero)
{
    CGlobalMaterialParameterManager manager;
    const u16 id = manager.addParameter("Clip", ESPS_CLIP_PLANE, ESPT_FLOAT4, 3).id;

    // Starts out nonzero, so the zeros read next must come from the manager's fresh storage.
    vector4df read(9, 9, 9, 9);
    ASSERT_TRUE(manager.getParameter(id, 1, read));
    EXPECT_EQ(read, vector4df(0, 0, 0, 0));

    // The form without an element writes element 0 only; element 1 is checked below to be still
    // zero between its two neighbours.
    EXPECT_TRUE(manager.setParameter(id, vector4df(1, 2, 3, 4)));
    EXPECT_TRUE(manager.setParameter(id, 2, vector4df(5, 6, 7, 8)));
    ASSERT_TRUE(manager.getParameter(id, 0, read));
    EXPECT_EQ(read, vector4df(1, 2, 3, 4));
    ASSERT_TRUE(manager.getParameter(id, 1, read));
    EXPECT_EQ(read, vector4df(0, 0, 0, 0));
    ASSERT_TRUE(manager.getParameter(id, 2, read));
    EXPECT_EQ(read, vector4df(5, 6, 7, 8));

    // Values move with the storage when it grows.
    for (int i = 0; i < 40; ++i) {
        const std::string name = "Extra" + std::to_string(i);
        // Each registration adds 2 matrix elements, so forty of them force the storage to grow
        // several times.
        ASSERT_TRUE(manager.addParameter(name.c_str(), ESPS_CONSTANT, ESPT_FLOAT4X4, 2).added);
    }
    EXPECT_GE(manager.getValueCapacity(), manager.getValueSize());
    ASSERT_TRUE(manager.getParameter(id, 0, read));
    EXPECT_EQ(read, vector4df(1, 2, 3, 4));
    ASSERT_TRUE(manager.getParameter(id, 2, read));
    EXPECT_EQ(read, vector4df(5, 6, 7, 8));
    // Clip has id 0, so Extra0 gets 1 and Extra39 gets 40.
    EXPECT_EQ(manager.getParameterID("Extra39"), 40);
}

TEST_F(GlobalMaterialParameterTest, Float4SetterRefusals)
{
    CGlobalMaterialParameterManager manager;
    const u16 fog = manager.addParameter("FogColor", ESPS_FOG_COLOR, ESPT_COLORF, 1).id;
    // Four floats fill as many bytes as one float4, but the type has to match, not the size.
    const u16 time = manager.addParameter("Time", ESPS_TIME, ESPT_FLOAT, 4).id;
    const u16 color = manager.addParameter("Tint", ESPS_COLOR, ESPT_COLOR, 1).id;
    // The type is right here, so its case below can fail only because element 1 lies beyond an
    // array of one.
    const u16 single = manager.addParameter("Viewport", ESPS_VIEWPORT, ESPT_FLOAT4, 1).id;

    struct Case {
        const char* what;
        u16 id;
        u16 element;
    };
    // No conversion between float4 and the colour types here, unlike
    // materials; ids never registered fall back to the unset description.
    const Case cases[] = {
        {"colorf", fog, 0},     {"float", time, 0},  {"color", color, 0}, {"beyond the array", single, 1},
        {"unregistered", 4, 0}, {"no id", NO_ID, 0},
    };
    const vector4df value(1, 2, 3, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(manager.setParameter(c.id, c.element, value));
        // A recognisable value, to show that a failed read leaves the caller's variable as it was.
        vector4df read(7, 7, 7, 7);
        EXPECT_FALSE(manager.getParameter(c.id, c.element, read));
        EXPECT_EQ(read, vector4df(7, 7, 7, 7));
    }
    EXPECT_FALSE(manager.setParameter(fog, value));
    EXPECT_TRUE(manager.setParameter(single, value));

    vector4df read;
    ASSERT_TRUE(manager.getParameter(single, 0, read));
    EXPECT_EQ(read, value);
}
