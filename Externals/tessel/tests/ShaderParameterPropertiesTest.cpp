/*
 * Tests the steps that turn raw shader parameters into a usable table. Property text or the name
 * gives a parameter its semantic, sub id, extra and flags. Samplers receive texture units, and
 * derived parameters such as sizes take the unit of the sampler they are named after. Automatic
 * parameters are sorted to the front, and texture coordinate scales, offsets and matrices are
 * linked to vertex attributes by table index. The table functions work in place, and the fixture
 * supplies two vertex attributes and a recording logger.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingLogger.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"
#include "tessel/video/SShaderParameterDef.h"
#include "tessel/video/SShaderVertexAttribute.h"
#include "tessel/video/ShaderParameterProperties.h"
#include "zktest/tessel/SharedStringHeapScope.h"

using namespace tessel;
using namespace tessel::video;

namespace {

class ShaderParameterPropertiesTest : public ::testing::Test {
protected:
    ShaderParameterPropertiesTest()
    {
        attributes.resize(2);
        attributes[0].name = core::SSharedString("position");
        attributes[0].type = EVA_POSITION;
        attributes[1].name = core::SSharedString("uv");
        attributes[1].type = EVA_TEXCOORD0;
    }
    // Takes the value type before the semantic, the reverse of the record's constructor; both are
    // u8, so swapped arguments would compile. Semantic and sub id default to 255, not set.
    static SShaderParameterDef parameter(const char* name, u8 valueType, u8 semantic = 255, u8 subId = 255)
    {
        return SShaderParameterDef(name, semantic, valueType, 1, 0, subId, 65535, 0);
    }
    std::vector<std::string> names(const std::vector<SShaderParameterDef>& table) const
    {
        std::vector<std::string> out;
        for (const SShaderParameterDef& p : table) {
            out.push_back(p.getName());
        }
        return out;
    }

    // Declared before the attributes, so it is constructed first and destroyed last: the names
    // they hold are released while the scope still exists.
    zktest::tessel::SharedStringHeapScope heap;
    tesseltest::RecordingLogger log;
    std::vector<SShaderVertexAttribute> attributes;
};

}  // namespace

TEST_F(ShaderParameterPropertiesTest, PropertiesSetSemanticAttributeIndexAndFlag)
{
    const struct {
        const char* name;
        u8 valueType;
        // Null and empty text differ: for Light2Position null derives the light semantic and
        // number 2 from the name, while "" leaves both at 255. Order counts as well:
        // "_id2_semDiffuseColor" is refused at index 5, the s of sem, counted from 0.
        const char* properties;
        // Success and logging are separate: "_id7x_inst0" logs that an integer was expected, yet
        // succeeds with sub id 7.
        bool ok;
        int semantic;
        int subId;
        int extra;
        int flags;
        const char* error;
    } cases[] = {
        {"foo", ESPT_FLOAT4, "_semDiffuseColor_id2", true, ESPS_DIFFUSE_COLOR, 2, 65535, 0, nullptr},
        {"foo", ESPT_FLOAT4, "_id2_semDiffuseColor", false, 255, 2, 65535, 0,
         "corrupt properties at index 5 of _id2_semDiffuseColor for parameter foo"},
        {"foo", ESPT_FLOAT4, "_colour3", false, 255, 255, 65535, 0,
         "corrupt properties at index 1 of _colour3 for parameter foo"},
        {"tex", ESPT_SAMPLER2D, "_tcuv", true, ESPS_TEXTURE, 255, EVA_TEXCOORD0, 0, nullptr},
        {"tex", ESPT_SAMPLER2D, "_tcnormal", false, ESPS_TEXTURE, 255, 65535, 0,
         "vertex attribute normal not found for texcoord of parameter tex"},
        {"foo", ESPT_FLOAT4, "_tcuv", false, ESPS_CONSTANT, 255, 65535, 0,
         "property tc is for texture parameters only (foo)"},
        {"foo", ESPT_FLOAT4, "_sem", false, 255, 255, 65535, 0, "missing value for sem property for parameter foo"},
        {"foo", ESPT_FLOAT4, "_semNoSuchThing", false, 255, 255, 65535, 0,
         "unknown semantic for sem property of param foo: NoSuchThing"},
        {"foo", ESPT_FLOAT4, "_id300_inst1", true, ESPS_CONSTANT, 300 % 256, 65535, 1, nullptr},
        {"foo", ESPT_FLOAT4, "_id7x_inst0", true, ESPS_CONSTANT, 7, 65535, 0,
         "invalid value for property for parameter foo, integer expected"},
        {"Light2Position", ESPT_FLOAT4, "_inst1", true, ESPS_LIGHT_POSITION, 2, 65535, 1, nullptr},
        {"Light2Position", ESPT_FLOAT4, "", true, 255, 255, 65535, 0, nullptr},
        {"Light2Position", ESPT_FLOAT4, nullptr, true, ESPS_LIGHT_POSITION, 2, 65535, 0, nullptr},
        {"diffuseMap", ESPT_SAMPLER2D, nullptr, true, ESPS_TEXTURE, 255, 65535, 0, nullptr},
    };
    for (const auto& c : cases) {
        log.messages.clear();
        SShaderParameterDef p = parameter(c.name, c.valueType);
        EXPECT_EQ(applyParameterProperties(p, c.properties, attributes.data(), 2, nullptr), c.ok)
            << (c.properties ? c.properties : "(none)");
        // Fields are compared for accepted parameters alone; what a refused one holds is not
        // pinned down.
        if (c.ok) {
            EXPECT_EQ(p.semantic, c.semantic) << c.properties;
            EXPECT_EQ(p.subId, c.subId) << c.properties;
            EXPECT_EQ(p.extra, c.extra) << c.properties;
            EXPECT_EQ(p.flags, c.flags) << c.properties;
        }
        if (c.error) {
            ASSERT_EQ(log.messages.size(), 1u) << c.properties;
            EXPECT_EQ(log.messages[0].text, c.error);
            EXPECT_EQ(log.messages[0].level, ELL_ERROR);
        } else {
            EXPECT_TRUE(log.messages.empty()) << c.properties;
        }
    }
}

TEST_F(ShaderParameterPropertiesTest, SamplersGetFreeUnitsAndDerivedParametersFollowThem)
{
    // Preset ids are reserved first and 255 entries take the lowest unit left: {255, 255, 1, 255}
    // becomes 0, 2, 1, 3, since 1 belongs to the third sampler. Two samplers may preset the same
    // unit, as in the second case.
    const struct {
        std::vector<int> ids;
        std::vector<int> units;
    } cases[] = {
        {{255, 255, 1, 255}, {0, 2, 1, 3}},
        {{1, 1, 255, 255}, {1, 1, 0, 2}},
        {{255}, {0}},
    };
    for (const auto& c : cases) {
        std::vector<SShaderParameterDef> table;
        for (size_t i = 0; i < c.ids.size(); ++i) {
            const std::string name = "map" + std::to_string(i);
            table.push_back(parameter(name.c_str(), ESPT_SAMPLER2D, ESPS_TEXTURE, static_cast<u8>(c.ids[i])));
        }
        assignTextureUnits(table.data(), static_cast<u32>(table.size()));
        for (size_t i = 0; i < table.size(); ++i) {
            EXPECT_EQ(table[i].subId, c.units[i]) << i;
        }
    }

    // The part before the suffix names the sampler, so "diffuse_size" takes unit 1 from "diffuse".
    // With no sampler called "lonely" or "plain", a parameter falls back to texture if it is a
    // sampler itself and to constant otherwise.
    std::vector<SShaderParameterDef> table = {
        parameter("diffuse", ESPT_SAMPLER2D, ESPS_TEXTURE, 1),
        parameter("diffuse_size", ESPT_FLOAT2, ESPS_TEXTURE_SIZE),
        parameter("other", ESPT_SAMPLER2D, ESPS_TEXTURE),
        parameter("lonely_width", ESPT_SAMPLER2D, ESPS_TEXTURE_WIDTH),
        parameter("plain_height", ESPT_FLOAT, ESPS_TEXTURE_HEIGHT),
    };
    assignTextureUnits(table.data(), static_cast<u32>(table.size()));
    EXPECT_EQ(table[1].subId, 1);
    EXPECT_EQ(table[2].subId, 0);
    EXPECT_EQ(table[3].semantic, ESPS_TEXTURE);
    EXPECT_EQ(table[3].subId, 1);
    EXPECT_EQ(table[4].semantic, ESPS_CONSTANT);
}

// Light lookup tables keep their light number and get units of their own,
// past every unit the samplers can take at a draw (one per array element).
TEST_F(ShaderParameterPropertiesTest, LightLookupTablesGetUnitsPastTheSamplers)
{
    const auto array = [](SShaderParameterDef p, u16 size) {
        p.arraySize = size;
        return p;
    };
    // Samplers are numbered first, wherever they stand in the table, and lookup tables follow the
    // highest unit taken rather than filling gaps. With "shadow" on 5 the lookup table gets 6;
    // "layers" with 4 elements takes 0 to 3, so the next is 4.
    const struct {
        const char* what;
        std::vector<SShaderParameterDef> table;
        std::vector<u16> units;  // Extra of the lookup tables, in table order
    } cases[] = {
        {"alone",
         {parameter("Light0_attenuation_lookuptable", ESPT_SAMPLER1D, ESPS_LIGHT_ATTENUATION_LOOKUP_TABLE, 0)},
         {0}},
        {"after a sampler",
         {parameter("Light1_attenuation_lookuptable", ESPT_SAMPLER1D, ESPS_LIGHT_ATTENUATION_LOOKUP_TABLE, 1),
          parameter("diffuse", ESPT_SAMPLER2D),
          parameter("Light1_spot_lookuptable", ESPT_SAMPLER1D, ESPS_LIGHT_SPOTLIGHT_LOOKUP_TABLE, 1)},
         {1, 2}},
        {"after a sampler with a high id",
         {parameter("shadow", ESPT_SAMPLER2D, ESPS_TEXTURE, 5),
          parameter("Light0_spot_lookuptable", ESPT_SAMPLER1D, ESPS_LIGHT_SPOTLIGHT_LOOKUP_TABLE, 0)},
         {6}},
        {"after an array of samplers",
         {array(parameter("layers", ESPT_SAMPLER2D), 4),
          parameter("Light0_attenuation_lookuptable", ESPT_SAMPLER1D, ESPS_LIGHT_ATTENUATION_LOOKUP_TABLE, 0)},
         {4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Work on a copy: the call changes the table, and the untouched original supplies the sub
        // ids to compare with.
        std::vector<SShaderParameterDef> table = c.table;
        assignTextureUnits(table.data(), static_cast<u32>(table.size()));
        std::vector<u16> units;
        for (const SShaderParameterDef& p : table) {
            if (p.semantic == ESPS_LIGHT_ATTENUATION_LOOKUP_TABLE || p.semantic == ESPS_LIGHT_SPOTLIGHT_LOOKUP_TABLE) {
                units.push_back(p.extra);
                // The pointer difference is the index of p, valid because p refers into the
                // vector's contiguous storage. The unit went into extra, so the light number in
                // the sub id has to be unchanged.
                EXPECT_EQ(p.subId, c.table[&p - table.data()].subId);
            }
        }
        EXPECT_EQ(units, c.units);
    }
}

TEST_F(ShaderParameterPropertiesTest, AutomaticParametersComeFirstSortedBySemantic)
{
    std::vector<SShaderParameterDef> table = {
        parameter("colour", ESPT_FLOAT4, ESPS_DIFFUSE_COLOR),
        parameter("time", ESPT_FLOAT, ESPS_TIME),
        parameter("map", ESPT_SAMPLER2D, ESPS_TEXTURE),
        parameter("mvp", ESPT_FLOAT4X4, ESPS_MODEL_VIEW_PROJECTION_MATRIX),
    };
    // The return value is the number of automatic parameters, hence also the index of the first
    // other one. The others, "colour" and "map", keep their relative order.
    EXPECT_EQ(orderAutomaticParameters(table.data(), static_cast<u32>(table.size())), 2);
    EXPECT_EQ(names(table), (std::vector<std::string>{"mvp", "time", "colour", "map"}));
}

TEST_F(ShaderParameterPropertiesTest, TexCoordOffsetsFollowTheirScales)
{
    std::vector<SShaderParameterDef> table = {
        parameter("uv_offset", ESPT_FLOAT2, ESPS_TEXCOORD_OFFSET),
        parameter("colour", ESPT_FLOAT4, ESPS_DIFFUSE_COLOR),
        parameter("uv_scale", ESPT_FLOAT2, ESPS_TEXCOORD_SCALE),
        parameter("nothing_scale", ESPT_FLOAT2, ESPS_TEXCOORD_SCALE),
    };
    ASSERT_TRUE(bindTexCoordParameters(table.data(), static_cast<u32>(table.size()), attributes.data(), 2));
    // The pair is brought together with the scale first, though the offset came first in the
    // input. The attribute stores a single index, that of the scale, and the offset sits in the
    // next slot.
    EXPECT_EQ(names(table), (std::vector<std::string>{"uv_scale", "uv_offset", "colour", "nothing_scale"}));
    EXPECT_EQ(attributes[1].parameterLink, 0);
    EXPECT_EQ(table[0].subId, EVA_TEXCOORD0);
    EXPECT_EQ(table[1].subId, EVA_TEXCOORD0);
    // No attribute of that name: a constant.
    EXPECT_EQ(table[3].semantic, ESPS_CONSTANT);

    std::vector<SShaderParameterDef> mismatched = {
        parameter("uv_scale", ESPT_FLOAT2, ESPS_TEXCOORD_SCALE),
        parameter("uv_offset", ESPT_FLOAT3, ESPS_TEXCOORD_OFFSET),
    };
    EXPECT_FALSE(bindTexCoordParameters(mismatched.data(), 2, attributes.data(), 2));
    // One message in total, so the successful call above logged nothing.
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].text, "incoherent texcoord scale/offset value type between uv_scale and uv_offset");
}

TEST_F(ShaderParameterPropertiesTest, TextureMatricesLinkTheirAttribute)
{
    // "uv_transform" links to the attribute named by its prefix and keeps table index 1.
    // "transform" has no prefix, so its sub id stays 255, and the call still succeeds.
    std::vector<SShaderParameterDef> table = {
        parameter("colour", ESPT_FLOAT4, ESPS_DIFFUSE_COLOR),
        parameter("uv_transform", ESPT_FLOAT4X4, ESPS_TEXTURE_MATRIX),
        parameter("transform", ESPT_FLOAT4X4, ESPS_TEXTURE_MATRIX),
    };
    ASSERT_TRUE(bindTexCoordParameters(table.data(), 3, attributes.data(), 2));
    EXPECT_EQ(attributes[1].parameterLink, 1);
    EXPECT_EQ(table[1].subId, EVA_TEXCOORD0);
    EXPECT_EQ(table[2].subId, 255);
}
