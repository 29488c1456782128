/*
 * Checks how render states and passes are written to an attribute container and how states are
 * read back. Enumerations travel as text, so the name tables, their order and their exact spelling
 * are part of what is checked. Two states carry the tests: the default one and one that differs
 * from it in each written field, so a field that is skipped or mixed up shows. Reading follows one
 * rule throughout: a missing or unusable value leaves its field alone, logs a message and makes
 * the whole read return false, while the other fields are still read. A recording logger is
 * created before the read whose messages are counted.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "RecordingLogger.h"
#include "tessel/io/CAttributes.h"
#include "tessel/io/SAttributeReadWriteOptions.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"
#include "tessel/video/SRenderPass.h"
#include "tessel/video/SRenderState.h"

using namespace tessel;
using namespace tessel::io;
using namespace tessel::video;

namespace {

// Walks the table up to its null terminator, so a table without one would be read past its end.
// Copying into strings makes later comparisons go by text rather than by pointer.
std::vector<std::string> listOf(const char* const* names)
{
    std::vector<std::string> list;
    for (; *names != nullptr; ++names) {
        list.emplace_back(*names);
    }
    return list;
}

boost::intrusive_ptr<CAttributes> makeStateContainer()
{
    return boost::intrusive_ptr<CAttributes>(new CAttributes(nullptr));
}

// Compares raw bytes, so it also covers fields that no getter is called for. It is stricter than
// comparing values: 0.0f and -0.0f differ, and unused bits must match too.
bool sameState(const SRenderState& a, const SRenderState& b)
{
    return std::memcmp(&a, &b, sizeof(SRenderState)) == 0;
}

// One written attribute: for enumerations the text, for colours the stored
// word, for the other kinds the value.
struct Expected {
    const char* name;
    E_ATTRIBUTE_TYPE type;
    // Null in rows that are not enumerations.
    const char* text;
    // A double holds any 32-bit colour word exactly, as well as the small integers, floats and 0
    // or 1 for booleans used here.
    double number;
};

// Compares by position, so the expected rows also fix the order in which attributes are written. A
// failed ASSERT leaves only this function; the calling test goes on.
void expectAttributes(const CAttributes& attributes, const std::vector<Expected>& expected)
{
    // Equal counts come first because the loop indexes both sides with the same i.
    ASSERT_EQ(attributes.getAttributeCount(), static_cast<s32>(expected.size()));
    for (s32 i = 0; i < attributes.getAttributeCount(); ++i) {
        const Expected& row = expected[static_cast<size_t>(i)];
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(attributes.getAttributeName(i), row.name);
        // The type must be right before the switch picks a typed getter by it.
        ASSERT_EQ(attributes.getAttributeType(i), row.type);
        EXPECT_EQ(attributes.getAttribute(i)->getTag(), 0);
        switch (row.type) {
        case EAT_BOOL:
            EXPECT_EQ(attributes.getBool(i), row.number != 0);
            break;
        case EAT_ENUM:
            EXPECT_STREQ(attributes.getEnum(i), row.text);
            break;
        case EAT_FLOAT:
            // Compared without tolerance, which works because the values used, such as 2.5, -1.5
            // and 0.25, have exact float forms.
            EXPECT_EQ(attributes.getFloat(i), static_cast<f32>(row.number));
            break;
        case EAT_INT:
            EXPECT_EQ(attributes.getInt(i), static_cast<s32>(row.number));
            break;
        case EAT_COLOR:
            EXPECT_EQ(attributes.getColor(i).color, static_cast<u32>(row.number));
            break;
        default:
            // A row of a type without a case fails here instead of passing unchecked.
            ADD_FAILURE() << "unexpected type";
        }
    }
}

// Each field must differ from its default, because the round trip test uses this state and the
// default one as opposites. A field added to SRenderState needs a non-default value here as well.
SRenderState makeNonDefaultState()
{
    SRenderState state;
    state.setBlendEnable(true);
    // Four different bytes, so swapped channels show. The stored word is expected to be
    // 0x80302010: the first argument is in the top byte and the second in the lowest.
    state.BlendColor = SColor(0x80, 0x10, 0x20, 0x30);
    state.setBlendEquation(EBE_REVERSE_SUBTRACT);
    state.setBlendFactors(EBF_SRC_ALPHA, EBF_ONE_MINUS_SRC_ALPHA);
    state.setCullFaceEnable(true);
    state.setCullFace(ECF_FRONT_AND_BACK);
    state.setFrontFace(EFF_CW);
    state.setDepthTestEnable(false);
    state.setDepthFunc(ECFN_GEQUAL);
    state.setDepthMask(false);
    state.LineWidth = 2.5f;
    state.PointSize = 4.0f;
    // Front and back get different modes, so writing one in place of the other is noticed; the
    // three stencil operations below differ for the same reason.
    state.setPolygonModeFront(EPM_LINE);
    state.setPolygonModeBack(EPM_POINT);
    state.setPolygonOffsetFillEnable(true);
    state.setPolygonOffsetLineEnable(true);
    state.setPolygonOffsetPointEnable(true);
    state.PolygonOffsetFactor = -1.5f;
    state.PolygonOffsetUnits = 2.0f;
    state.setSampleAlphaToCoverageEnable(true);
    state.setSampleCoverageEnable(true);
    state.setSampleCoverageInvert(true);
    state.SampleCoverageValue = 0.25f;
    state.setStencilTestEnable(true);
    state.setStencilFunc(ECFN_NOTEQUAL);
    // Above 127 on purpose: held in a signed byte, 200 would come back as -56.
    state.setStencilFuncRef(200);
    state.setStencilFuncMask(0x0F);
    state.setStencilOpFail(ESO_INVERT);
    state.setStencilOpZFail(ESO_DECR_WRAP);
    state.setStencilOpZPass(ESO_INCR_WRAP);
    return state;
}

}  // namespace

// A name's position in its table is the value it stands for, so inserting or moving a name would
// change the meaning of those after it. "Less or Equal", for example, must stay at position 3 of
// the compare functions.
TEST(RenderStateAttributesTest, NameListsInValueOrder)
{
    struct Case {
        const char* const* names;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {getBlendFactorNames(),
         {"Zero", "One", "Source Color", "1 - Source Color", "Source Alpha", "1 - Source Alpha", "Destination Color",
          "1 - Destination Color", "Destination Alpha", "1 - Destination Alpha", "Constant Color", "1 - Constant Color",
          "Constant Alpha", "1 - Constant Alpha", "Source Alpha Saturate", "Separate"}},
        {getBlendEquationNames(), {"Add", "Subtract", "Reverse Subtract", "Min", "Max", "Separate"}},
        {getCullFaceNames(), {"Back", "Front", "Front and Back"}},
        {getFrontFaceNames(), {"Counterclockwise", "Clockwise"}},
        {getCompareFuncNames(),
         {"Never", "Less", "Equal", "Less or Equal", "Greater", "Not Equal", "Greater or Equal", "Always", "Separate"}},
        {getPolygonModeNames(), {"Fill", "Line", "Point"}},
        {getStencilOpNames(),
         {"Keep", "Zero", "Replace", "Increment", "Increment Wrap", "Decrement", "Decrement Wrap", "Invert",
          "Separate"}},
        {getParameterTypeNames(),
         {"ubyte",     "int",         "int2",        "int3",     "int4",     "float",     "float2",
          "float3",    "float4",      "float2x2",    "float3x3", "float4x4", "sampler1D", "sampler2D",
          "sampler3D", "samplerCUBE", "samplerRECT", "color",    "colorf",   "light"}},
    };
    for (const Case& c : cases) {
        // Comparing whole lists also catches a name too many or too few at the end.
        EXPECT_EQ(listOf(c.names), c.expected);
    }
}

// Spellings are pinned letter by letter, odd ones included. Names are looked up by exact
// comparison, so altering a single letter would stop texts written with the old spelling from
// matching.
TEST(RenderStateAttributesTest, SemanticNamesKeepTheirSpelling)
{
    const std::vector<std::string> names = listOf(getParameterSemanticNames());
    // Must hold before the lookups below: 147 names make 146 the last valid index.
    ASSERT_EQ(names.size(), 147u);
    EXPECT_EQ(names[ESPS_CONSTANT], "Constant");
    EXPECT_EQ(names[ESPS_EMISSION_COLOR], "Emsission Color");
    EXPECT_EQ(names[ESPS_MATERIAL_SPECULAR_D0_LOOKUP_TABLE], "Material Specualr D0 LookupTable");
    EXPECT_EQ(names[46], "Light Atenuation LookupTable");
    EXPECT_EQ(names[47], "Light spotlight LookupTable");
    EXPECT_EQ(names[ESPS_SCENE_AMBIENT_LIGHT], "Scene Ambient Light");
    EXPECT_EQ(names[ESPS_MODEL_VIEW_PROJECTION_MATRIX], "Model View Projection Matrix");
    EXPECT_EQ(names[ESPS_TIME], "Time");
    EXPECT_EQ(names[ESPS_IRRADIANCE_CAMERA], "Irradiance camera");
    EXPECT_EQ(names[146], "GI Hotspot Color");
}

TEST(RenderStateAttributesTest, EnumIndexComparesWithCase)
{
    auto attributes = makeStateContainer();
    attributes->addEnum("exact", "Less or Equal", getCompareFuncNames());
    // The container stores the text as given, even though it is not in the table; the mismatch
    // shows only when the index is asked for.
    attributes->addEnum("lower", "less or equal", getCompareFuncNames());
    // Counted from zero: Never, Less, Equal, Less or Equal. A text that is not found gives -1.
    EXPECT_EQ(attributes->getEnumIndex("exact", getCompareFuncNames()), 3);
    EXPECT_EQ(attributes->getEnumIndex("lower", getCompareFuncNames()), -1);
}

// Depth test and depth mask are the only switches that start on, and the stencil mask starts with
// all 8 bits set. Enumeration rows carry an unused 0 as their number.
TEST(RenderStateAttributesTest, DefaultStateWritesItsDefaults)
{
    auto attributes = makeStateContainer();
    SRenderState().serializeAttributes(attributes.get());
    expectAttributes(*attributes, {
                                      {"BlendEnable", EAT_BOOL, nullptr, 0},
                                      {"BlendColor", EAT_COLOR, nullptr, 0},
                                      {"BlendEquation", EAT_ENUM, "Add", 0},
                                      {"BlendFactorSrc", EAT_ENUM, "One", 0},
                                      {"BlendFactorDest", EAT_ENUM, "Zero", 0},
                                      {"CullFaceEnable", EAT_BOOL, nullptr, 0},
                                      {"CullFace", EAT_ENUM, "Back", 0},
                                      {"FrontFace", EAT_ENUM, "Counterclockwise", 0},
                                      {"DepthTestEnable", EAT_BOOL, nullptr, 1},
                                      {"DepthFunc", EAT_ENUM, "Less or Equal", 0},
                                      {"DepthMask", EAT_BOOL, nullptr, 1},
                                      {"LineWidth", EAT_FLOAT, nullptr, 1},
                                      {"PointSize", EAT_FLOAT, nullptr, 1},
                                      {"PolygonModeFront", EAT_ENUM, "Fill", 0},
                                      {"PolygonModeBack", EAT_ENUM, "Fill", 0},
                                      {"PolygonOffsetFillEnable", EAT_BOOL, nullptr, 0},
                                      {"PolygonOffsetLineEnable", EAT_BOOL, nullptr, 0},
                                      {"PolygonOffsetPointEnable", EAT_BOOL, nullptr, 0},
                                      {"PolygonOffsetFactor", EAT_FLOAT, nullptr, 0},
                                      {"PolygonOffsetUnits", EAT_FLOAT, nullptr, 1},
                                      {"SampleAlphaToCoverageEnable", EAT_BOOL, nullptr, 0},
                                      {"SampleCoverageEnable", EAT_BOOL, nullptr, 0},
                                      {"SampleCoverageInvert", EAT_BOOL, nullptr, 0},
                                      {"SampleCoverageValue", EAT_FLOAT, nullptr, 1},
                                      {"StencilTestEnable", EAT_BOOL, nullptr, 0},
                                      {"StencilFunc", EAT_ENUM, "Always", 0},
                                      {"StencilFuncRef", EAT_INT, nullptr, 0},
                                      {"StencilFuncMask", EAT_INT, nullptr, 255},
                                      {"StencilOpFail", EAT_ENUM, "Keep", 0},
                                      {"StencilOpZFail", EAT_ENUM, "Keep", 0},
                                      {"StencilOpZPass", EAT_ENUM, "Keep", 0},
                                  });
}

// Same names, types and order as for the default state, with each value changed, so a writer that
// emits a constant or the wrong field fails in at least one of the two tests.
TEST(RenderStateAttributesTest, NonDefaultStateWritesEveryField)
{
    auto attributes = makeStateContainer();
    // The expected texts follow from the name tables: ECFN_GEQUAL, for instance, must come out as
    // "Greater or Equal" and not as its neighbour "Not Equal".
    makeNonDefaultState().serializeAttributes(attributes.get());
    expectAttributes(*attributes, {
                                      {"BlendEnable", EAT_BOOL, nullptr, 1},
                                      {"BlendColor", EAT_COLOR, nullptr, 0x80302010u},
                                      {"BlendEquation", EAT_ENUM, "Reverse Subtract", 0},
                                      {"BlendFactorSrc", EAT_ENUM, "Source Alpha", 0},
                                      {"BlendFactorDest", EAT_ENUM, "1 - Source Alpha", 0},
                                      {"CullFaceEnable", EAT_BOOL, nullptr, 1},
                                      {"CullFace", EAT_ENUM, "Front and Back", 0},
                                      {"FrontFace", EAT_ENUM, "Clockwise", 0},
                                      {"DepthTestEnable", EAT_BOOL, nullptr, 0},
                                      {"DepthFunc", EAT_ENUM, "Greater or Equal", 0},
                                      {"DepthMask", EAT_BOOL, nullptr, 0},
                                      {"LineWidth", EAT_FLOAT, nullptr, 2.5},
                                      {"PointSize", EAT_FLOAT, nullptr, 4},
                                      {"PolygonModeFront", EAT_ENUM, "Line", 0},
                                      {"PolygonModeBack", EAT_ENUM, "Point", 0},
                                      {"PolygonOffsetFillEnable", EAT_BOOL, nullptr, 1},
                                      {"PolygonOffsetLineEnable", EAT_BOOL, nullptr, 1},
                                      {"PolygonOffsetPointEnable", EAT_BOOL, nullptr, 1},
                                      {"PolygonOffsetFactor", EAT_FLOAT, nullptr, -1.5},
                                      {"PolygonOffsetUnits", EAT_FLOAT, nullptr, 2},
                                      {"SampleAlphaToCoverageEnable", EAT_BOOL, nullptr, 1},
                                      {"SampleCoverageEnable", EAT_BOOL, nullptr, 1},
                                      {"SampleCoverageInvert", EAT_BOOL, nullptr, 1},
                                      {"SampleCoverageValue", EAT_FLOAT, nullptr, 0.25},
                                      {"StencilTestEnable", EAT_BOOL, nullptr, 1},
                                      {"StencilFunc", EAT_ENUM, "Not Equal", 0},
                                      {"StencilFuncRef", EAT_INT, nullptr, 200},
                                      {"StencilFuncMask", EAT_INT, nullptr, 15},
                                      {"StencilOpFail", EAT_ENUM, "Invert", 0},
                                      {"StencilOpZFail", EAT_ENUM, "Decrement Wrap", 0},
                                      {"StencilOpZPass", EAT_ENUM, "Increment Wrap", 0},
                                  });
}

TEST(RenderStateAttributesTest, WritesIntoTheCurrentGroup)
{
    auto attributes = makeStateContainer();
    // Opens the group and makes it current, so the attributes that follow land inside it.
    attributes->beginGroup("Render States");
    SRenderState().serializeAttributes(attributes.get());
    attributes->endGroup();
    // Counts refer to the current group: after endGroup that is the outer one, which holds no
    // attributes of its own.
    EXPECT_EQ(attributes->getAttributeCount(), 0);
    ASSERT_EQ(attributes->getGroupCount(), 1);
    ASSERT_TRUE(attributes->enterGroup(0));
    // One attribute for each of the 31 rows in the tables above.
    EXPECT_EQ(attributes->getAttributeCount(), 31);
}

// Runs in both directions, default into non-default and back, so a field that is never read keeps
// the opposite value and breaks the byte comparison.
TEST(RenderStateAttributesTest, RoundTripChangesNothing)
{
    tesseltest::RecordingLogger logger;
    for (const SRenderState& written : {SRenderState(), makeNonDefaultState()}) {
        auto attributes = makeStateContainer();
        written.serializeAttributes(attributes.get());

        // Read into a state that differs in every field from the written one.
        SRenderState read = sameState(written, SRenderState()) ? makeNonDefaultState() : SRenderState();
        EXPECT_TRUE(read.deserializeAttributes(attributes.get()));
        EXPECT_TRUE(sameState(read, written));

        // Reading leaves the container as it was.
        auto again = makeStateContainer();
        // `read` equals `written` by now, so writing it again must give the same texts as the
        // first container; had reading altered that container, the two would differ.
        read.serializeAttributes(again.get());
        // Has to stop the test on a mismatch, since the loop uses one index for both containers.
        ASSERT_EQ(again->getAttributeCount(), attributes->getAttributeCount());
        for (s32 i = 0; i < attributes->getAttributeCount(); ++i) {
            // Comparing as strings covers all attribute types with one getter.
            EXPECT_EQ(again->getString(i), attributes->getString(i)) << attributes->getAttributeName(i);
        }
    }
    // Checked after both rounds: a complete read must not log anything.
    EXPECT_TRUE(logger.messages.empty());
}

TEST(RenderStateAttributesTest, UnnamedValueIsWrittenAsEmptyText)
{
    SRenderState state;
    // One past the end of the table, whose six names take positions 0 to 5.
    state.setBlendEquation(static_cast<E_BLEND_EQUATION>(6));
    // Makes sure the field really holds 6. Had it been cut to a smaller number, the write below
    // would find a name and the test would prove nothing.
    ASSERT_EQ(state.getBlendEquation(), 6u);
    auto attributes = makeStateContainer();
    state.serializeAttributes(attributes.get());
    EXPECT_STREQ(attributes->getEnum("BlendEquation"), "");

    // The empty text names no equation: reading it keeps what the field holds.
    tesseltest::RecordingLogger logger;
    SRenderState read;
    // Not the default, so keeping the old value can be told from falling back to "Add".
    read.setBlendEquation(EBE_MAX);
    EXPECT_FALSE(read.deserializeAttributes(attributes.get()));
    EXPECT_EQ(read.getBlendEquation(), EBE_MAX);
    // Exactly one message: the other 30 attributes are valid and are read silently.
    ASSERT_EQ(logger.messages.size(), 1u);
    EXPECT_NE(logger.messages[0].text.find("BlendEquation"), std::string::npos);
    EXPECT_EQ(logger.messages[0].level, ELL_WARNING);
}

// Covers both kinds of bad value: a text that names nothing storable, and a number outside 0 to
// 255. Each must be refused, not cut to fit.
TEST(RenderStateAttributesTest, ValuesTheFieldCannotHoldAreRefused)
{
    struct Case {
        const char* attribute;
        const char* text;
    };
    // Wrong case; "Separate" names no stored value, and a 3-bit field would
    // cut its position 8 to "Never"; a text from another list.
    const Case enumCases[] = {
        {"DepthFunc", "less or equal"}, {"StencilFunc", "Separate"},   {"BlendFactorSrc", "Separate"},
        {"BlendEquation", "Separate"},  {"StencilOpFail", "Separate"}, {"CullFace", "Fill"},
    };
    const SRenderState original = makeNonDefaultState();
    for (const Case& c : enumCases) {
        SCOPED_TRACE(c.attribute);
        auto attributes = makeStateContainer();
        original.serializeAttributes(attributes.get());
        // Spoils a single attribute after a full write, so any other difference in the result
        // comes from the reading itself.
        attributes->setEnum(c.attribute, c.text, nullptr);
        tesseltest::RecordingLogger logger;
        SRenderState read;
        EXPECT_FALSE(read.deserializeAttributes(attributes.get()));
        EXPECT_EQ(logger.messages.size(), 1u);
        // Every other field is read; the refused one keeps its default.
        SRenderState expected = original;
        const SRenderState defaults;
        // Only the field under test goes back to its default. The final else stands for CullFace,
        // so a new attribute in the table needs a branch of its own before it.
        if (std::strcmp(c.attribute, "DepthFunc") == 0) {
            expected.setDepthFunc(defaults.getDepthFunc());
        } else if (std::strcmp(c.attribute, "StencilFunc") == 0) {
            expected.setStencilFunc(defaults.getStencilFunc());
        } else if (std::strcmp(c.attribute, "BlendFactorSrc") == 0) {
            expected.setBlendFactorSrc(defaults.getBlendFactorSrc());
        } else if (std::strcmp(c.attribute, "BlendEquation") == 0) {
            expected.setBlendEquation(defaults.getBlendEquation());
        } else if (std::strcmp(c.attribute, "StencilOpFail") == 0) {
            expected.setStencilOpFail(defaults.getStencilOpFail());
        } else {
            expected.setCullFace(defaults.getCullFace());
        }
        EXPECT_TRUE(sameState(read, expected));
    }

    // Just below the range, just above it, and well above. Cut to 8 bits, -1 would become 255, 256
    // would become 0 and 300 would become 44. Using both fields matters: 255 is the mask's default
    // and 0 the reference's, so each hides one of these results and the other reveals it.
    for (s32 value : {-1, 256, 300}) {
        auto attributes = makeStateContainer();
        original.serializeAttributes(attributes.get());
        attributes->setInt("StencilFuncRef", value);
        attributes->setInt("StencilFuncMask", value);
        tesseltest::RecordingLogger logger;
        SRenderState read;
        EXPECT_FALSE(read.deserializeAttributes(attributes.get()));
        // One message per refused field; the first refusal does not end the reading.
        EXPECT_EQ(logger.messages.size(), 2u);
        EXPECT_EQ(read.getStencilFuncRef(), 0);
        EXPECT_EQ(read.getStencilFuncMask(), 255);
    }
}

// A missing attribute counts as a failed read, but only its own field is left untouched.
TEST(RenderStateAttributesTest, MissingAttributesKeepTheirFields)
{
    auto attributes = makeStateContainer();
    makeNonDefaultState().serializeAttributes(attributes.get());
    // Setting a null string removes the attribute, which the count confirms: 31 - 2 = 29.
    attributes->setString("LineWidth", nullptr);
    attributes->setString("CullFace", nullptr);
    ASSERT_EQ(attributes->getAttributeCount(), 29);

    tesseltest::RecordingLogger logger;
    SRenderState read;
    EXPECT_FALSE(read.deserializeAttributes(attributes.get()));
    EXPECT_EQ(logger.messages.size(), 2u);
    EXPECT_EQ(read.LineWidth, 1.0f);
    EXPECT_EQ(read.getCullFace(), ECF_BACK);
    // The default is 1, so 4 proves that attributes after the missing LineWidth were still read.
    EXPECT_EQ(read.PointSize, 4.0f);

    // A null container is accepted both ways: reading reports failure, and writing simply does
    // nothing.
    EXPECT_FALSE(read.deserializeAttributes(nullptr));
    SRenderState().serializeAttributes(nullptr);
}

namespace {

// Stands in for a shader program: writes its two source names.
class FakeProgram : public tessel::io::IAttributeExchangingObject {
public:
    void serializeAttributes(tessel::io::IAttributes* out,
                             tessel::io::SAttributeReadWriteOptions* /*options*/) const override
    {
        // Two attributes, a count that cannot be confused with the 31 of the render state group.
        out->addString("VertexShader", "car.vsh");
        out->addString("FragmentShader", "car.fsh");
    }
    void deserializeAttributes(tessel::io::IAttributes* /*in*/,
                               tessel::io::SAttributeReadWriteOptions* /*options*/) override
    {
    }
};

}  // namespace

// The shader group depends on the write flag alone; the render states are written either way, and
// after the shader when both are present.
TEST(RenderStateAttributesTest, PassWritesItsShaderOnlyWhenAsked)
{
    SRenderState state;
    const SRenderPass pass(new FakeProgram, state, nullptr, nullptr, nullptr, 0, 0, 0);
    struct Case {
        bool withShaders;
        std::vector<std::string> groups;
    };
    for (const Case& c : {Case{false, {"Render States"}}, Case{true, {"Shader", "Render States"}}}) {
        auto attributes = makeStateContainer();
        tessel::io::SAttributeReadWriteOptions options;
        // With no flag set the pass still holds a program, so the missing "Shader" group is due to
        // the option and not to a lack of anything to write.
        options.Flags = c.withShaders ? tessel::u32{tessel::io::EARWF_WRITE_SHADERS} : 0u;
        pass.serializeAttributes(attributes.get(), &options);
        // The pass puts everything into groups and leaves the top level without attributes.
        EXPECT_EQ(attributes->getAttributeCount(), 0);
        ASSERT_EQ(attributes->getGroupCount(), static_cast<tessel::s32>(c.groups.size()));
        for (tessel::s32 i = 0; i < attributes->getGroupCount(); ++i) {
            // The index is relative to the current group, so the endGroup at the bottom of the
            // loop has to lead back out before the next group can be entered.
            ASSERT_TRUE(attributes->enterGroup(i));
            EXPECT_EQ(attributes->getGroupName(), c.groups[static_cast<size_t>(i)]);
            const bool isShader = c.groups[static_cast<size_t>(i)] == "Shader";
            EXPECT_EQ(attributes->getAttributeCount(), isShader ? 2 : 31);
            if (isShader) {
                EXPECT_EQ(attributes->getString("VertexShader"), "car.vsh");
            }
            attributes->endGroup();
        }
    }
}
