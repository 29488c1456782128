// Parameter values of ".bdae" effects written into renderer defaults.
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "MaterialFixtures.h"
#include "RecordingLogger.h"
#include "bdae/Scene.h"
#include "bdae/Writer.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/ColladaParameterValues.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/io/CFileSystem.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace {

using namespace tessel;
using namespace tessel::collada;
namespace lay = tessel::collada::res::layout;

// Copying the bytes gives the float's exact bit pattern, where a cast would convert the number.
// For example, 2.5 becomes 0x40200000, not 2.
u32 bitsOf(f32 value)
{
    u32 bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Effect parameters carry their values as 32-bit words whatever their type, so floats have to be
// packed this way both for the input records and for the expected defaults. Integer values are
// written as they are.
std::vector<u32> floatWords(std::initializer_list<f32> values)
{
    std::vector<u32> words;
    for (f32 v : values) {
        words.push_back(bitsOf(v));
    }
    return words;
}

TEST(ColladaValueTypesTest, EachEngineTypeAcceptsItsListedColladaTypes)
{
    // A longer vector may feed a shorter one of the same base type, as float4 does for float, but
    // not the reverse. Int and float mix just as single values: "int2" is not accepted for a
    // float. The colour types are wider and take three or four components of either base type. The
    // empty set says that ESPT_UBYTE accepts nothing.
    const std::map<u32, std::set<std::string>> accepted = {
        {video::ESPT_UBYTE, {}},
        {video::ESPT_INT, {"int", "int2", "int3", "int4", "float"}},
        {video::ESPT_INT2, {"int2", "int3", "int4"}},
        {video::ESPT_INT3, {"int3", "int4"}},
        {video::ESPT_INT4, {"int4"}},
        {video::ESPT_FLOAT, {"int", "float", "float2", "float3", "float4"}},
        {video::ESPT_FLOAT2, {"float2", "float3", "float4"}},
        {video::ESPT_FLOAT3, {"float3", "float4"}},
        {video::ESPT_FLOAT4, {"float4", "color", "colorf"}},
        {video::ESPT_FLOAT2X2, {"float2x2"}},
        {video::ESPT_FLOAT3X3, {"float3x3"}},
        {video::ESPT_FLOAT4X4, {"float4x4", "matrixTexture"}},
        {video::ESPT_SAMPLER1D, {"sampler1D"}},
        {video::ESPT_SAMPLER2D, {"sampler2D"}},
        {video::ESPT_SAMPLER3D, {"sampler3D"}},
        {video::ESPT_SAMPLERCUBE, {"samplerCube"}},
        {video::ESPT_SAMPLERRECT, {"samplerRect"}},
        {video::ESPT_COLOR, {"int3", "int4", "float3", "float4", "color", "colorf"}},
        {video::ESPT_COLORF, {"int3", "int4", "float3", "float4", "color", "colorf"}},
        {video::ESPT_LIGHT, {"light", "url"}},
    };
    // Forces the table to grow with the engine's type list: a new parameter type without a row
    // stops the test here.
    ASSERT_EQ(accepted.size(), static_cast<size_t>(video::ESPT_COUNT));
    for (const auto& [engine, names] : accepted) {
        // The loop runs one step past the last Collada type. ECVT_COUNT is named "unknown", which
        // is in no set, so it must be refused for each engine type.
        for (u32 collada = 0; collada <= ECVT_COUNT; ++collada) {
            EXPECT_EQ(isColladaValueAccepted(engine, collada), names.count(getColladaValueTypeName(collada)) == 1)
                << video::getParameterTypeName(engine) << " <- " << getColladaValueTypeName(collada);
        }
        EXPECT_FALSE(isColladaValueAccepted(255, ECVT_FLOAT));
    }
    EXPECT_STREQ(getColladaValueTypeName(ECVT_MATRIX_TEXTURE), "matrixTexture");
    EXPECT_STREQ(getColladaValueTypeName(ECVT_TECHNIQUE), "technique");
    EXPECT_STREQ(getColladaValueTypeName(ECVT_COUNT), "unknown");
}

TEST(ColladaValueTypesTest, TextureMatricesAndSamplers)
{
    // Unit scale, no offset and a centre of (0.5, 0.5) must cancel out to the identity. Its
    // diagonal is at the indexes 0, 5, 10 and 15, which are the multiples of 5 tested below.
    const core::matrix4 identity =
        buildTextureMatrix(0, core::vector2df(0.5f, 0.5f), core::vector2df(0, 0), core::vector2df(1, 1));
    for (u32 i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(identity[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    }
    const core::matrix4 shifted =
        buildTextureMatrix(0, core::vector2df(0.5f, 0.5f), core::vector2df(0.25f, 0.5f), core::vector2df(2, 3));
    EXPECT_FLOAT_EQ(shifted[0], 2);
    EXPECT_FLOAT_EQ(shifted[5], 3);
    // Scaling works around the centre, so the offset ends up in elements 8 and 9 as (offset -
    // centre) * scale + centre. In X that is (0.25 - 0.5) * 2 + 0.5 = 0. In Y the offset equals
    // the centre, so the scale of 3 drops out and 0.5 remains.
    EXPECT_FLOAT_EQ(shifted[8], (0.25f - 0.5f) * 2 + 0.5f);
    EXPECT_FLOAT_EQ(shifted[9], 0.5f);

    boost::intrusive_ptr<video::ITexture> texture = tesseltest::makeTexture();
    // Read before the sampler is applied, because fields left unset in the sampler must not change
    // the texture. Just wrap[0] is set below, so the second wrap mode and the filter have to keep
    // these values.
    const video::E_TEXTURE_WRAP wrapT = texture->getWrap(1);
    const video::E_TEXTURE_FILTER minFilter = texture->getMinFilter();
    STextureSampler sampler;
    sampler.wrap[0] = video::ETW_CLAMP;
    applyTextureSampler(texture.get(), sampler);
    EXPECT_EQ(texture->getWrap(0), video::ETW_CLAMP);
    EXPECT_EQ(texture->getWrap(1), wrapT);
    EXPECT_EQ(texture->getMinFilter(), minFilter);
}

// Each test describes effect parameters, write() puts them into one effect of a packaged file, and
// parameterRecord() hands the stored records to the function under test. Messages are gathered by
// the logger, so a refusal can be checked by its text as well as by its return value.
class ColladaParameterValuesTest : public ::testing::Test {
protected:
    ColladaParameterValuesTest()
        : fileSystem(new io::CFileSystem(&folder.fs())), manager(new CColladaResFileManager(fileSystem.get()))
    {
    }
    // The database of a file with one effect holding `parameters`.
    CColladaDatabase write(const std::vector<bdae::EffectParameter>& parameters)
    {
        bdae::Scene scene;
        bdae::Effect fx("fx");
        fx.parameters = parameters;
        scene.effects = {fx};
        // The counter gives each database of a test its own file name, so a later case cannot meet
        // the contents of an earlier one.
        const std::string name = "values" + std::to_string(files++) + ".bdae";
        const std::vector<u8> bytes = bdae::writePackage(bdae::buildResource(scene));
        folder.write(name, std::string(bytes.begin(), bytes.end()));
        return CColladaDatabase(name.c_str());
    }
    // The index follows the order of the list given to write(), and the effect is always looked up
    // as "fx", the id that write() uses.
    static const u8* parameterRecord(const CColladaDatabase& db, u32 index)
    {
        return db.getArrayElement(db.getEffect("fx") + lay::EffectParameters, lay::EffectParameterSize, index);
    }
    std::string lastMessage() const { return logger.messages.empty() ? "" : logger.messages.back().text; }

    zktest::tessel::SharedStringHeapScope heap;
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<io::CFileSystem> fileSystem;
    boost::intrusive_ptr<CColladaResFileManager> manager;
    tesseltest::RecordingLogger logger;
    int files = 0;
};

TEST_F(ColladaParameterValuesTest, ValuesBecomeRendererDefaultsWhenTheTypesFit)
{
    // The number just before the words is the element count of the value, to be compared with
    // arraySize, the room in the renderer. A refused type returns false and leaves the defaults at
    // zero. Too few elements still count as success: the 7 is stored, the second slot stays 0 and
    // a message is logged. Surplus elements are dropped without a message.
    const struct {
        const char* what;
        u8 engineType;
        u16 arraySize;
        bdae::EffectParameter value;
        bool accepted;
        std::vector<u32> defaults;
        std::string message;
    } cases[] = {
        {"float from float",
         video::ESPT_FLOAT,
         1,
         {"p", ECVT_FLOAT, 0, 1, 1, floatWords({2.5f})},
         true,
         floatWords({2.5f}),
         ""},
        {"float from the first of a float4",
         video::ESPT_FLOAT,
         1,
         {"p", ECVT_FLOAT4, 0, 1, 1, floatWords({3, 4, 5, 6})},
         true,
         floatWords({3}),
         ""},
        {"float4 from float4",
         video::ESPT_FLOAT4,
         1,
         {"p", ECVT_FLOAT4, 0, 1, 1, floatWords({1, 2, 3, 4})},
         true,
         floatWords({1, 2, 3, 4}),
         ""},
        {"int4 refuses float4",
         video::ESPT_INT4,
         1,
         {"p", ECVT_FLOAT4, 0, 1, 1, floatWords({1, 2, 3, 4})},
         false,
         {0, 0, 0, 0},
         "parameter type mismatch when setting \"single/p\": want int4, got float4"},
        {"int4 from int4", video::ESPT_INT4, 1, {"p", ECVT_INT4, 0, 1, 1, {1, 2, 3, 4}}, true, {1, 2, 3, 4}, ""},
        {"too few elements: what there is",
         video::ESPT_FLOAT,
         2,
         {"p", ECVT_FLOAT, 0, 1, 1, floatWords({7})},
         true,
         floatWords({7, 0}),
         "Not enough elements in parameter array \"single/p\""},
        {"more elements than room",
         video::ESPT_FLOAT,
         1,
         {"p", ECVT_FLOAT, 0, 1, 3, floatWords({7, 8, 9})},
         true,
         floatWords({7}),
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared before the file is written and the renderer is built, so an expected empty
        // message also means that neither of those steps logged anything.
        logger.messages.clear();
        CColladaDatabase db = write({c.value});
        tesseltest::SSinglePassRenderer single(
            {tesseltest::parameter("p", video::ESPS_NONE, c.engineType, c.arraySize)});
        ASSERT_TRUE(single.renderer);
        EXPECT_EQ(setRendererParameterDefault(db, single.renderer.get(), 0, parameterRecord(db, 0), nullptr),
                  c.accepted);
        // The expected list sets how many words are read from the start of the defaults block,
        // where the single parameter of this renderer lies. Comparing words keeps integer and
        // float cases in one table and makes the match exact to the bit.
        std::vector<u32> defaults(c.defaults.size());
        std::memcpy(defaults.data(), single.renderer->getDefaultValues(), defaults.size() * 4);
        EXPECT_EQ(defaults, c.defaults);
        EXPECT_EQ(lastMessage(), c.message);
    }
}

TEST_F(ColladaParameterValuesTest, MatricesSkipIdentityElementsAndTextureTransformsBuildOne)
{
    // Two matrices follow each other in one value: the first scales by 2, the second is the
    // identity. The element count of 2 in the record below splits the 32 words between them.
    std::vector<u32> matrices = floatWords({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
    const std::vector<u32> identity = floatWords({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    matrices.insert(matrices.end(), identity.begin(), identity.end());
    CColladaDatabase db = write(
        {{"m", ECVT_FLOAT4X4, 0, 1, 2, matrices}, {"t", ECVT_MATRIX_TEXTURE, 0, 1, 1, floatWords({0, 0, 0, 1, 1})}});
    tesseltest::SSinglePassRenderer single({tesseltest::parameter("m", video::ESPS_NONE, video::ESPT_FLOAT4X4, 2),
                                            tesseltest::parameter("t", video::ESPS_NONE, video::ESPT_FLOAT4X4, 1)});
    ASSERT_TRUE(single.renderer);
    core::matrix4 marker;
    // A value that the identity does not have is planted in element 1 of the matrix array. If the
    // identity element were written, entry 12 would become 0; finding 42 afterwards shows that it
    // was skipped.
    marker[12] = 42;
    ASSERT_TRUE(single.renderer->setParameter(0, 1, marker));
    EXPECT_TRUE(setRendererParameterDefault(db, single.renderer.get(), 0, parameterRecord(db, 0), nullptr));
    EXPECT_TRUE(setRendererParameterDefault(db, single.renderer.get(), 1, parameterRecord(db, 1), nullptr));
    // The material is allocated after both defaults are set, so it starts from them and its
    // getters can be used to read them back as matrices.
    boost::intrusive_ptr<video::CMaterial> material = video::CMaterial::allocate(single.renderer.get());
    ASSERT_TRUE(material);
    core::matrix4 first;
    core::matrix4 second;
    core::matrix4 texture;
    ASSERT_TRUE(material->getParameter(0, 0, first));
    ASSERT_TRUE(material->getParameter(0, 1, second));
    ASSERT_TRUE(material->getParameter(1, 0, texture));
    EXPECT_EQ(first[0], 2);
    EXPECT_EQ(second[12], 42);
    // The record for "t" holds five floats and not a matrix. They describe a neutral texture
    // transform, so the matrix built from them must be the identity, and here it has to be
    // written.
    for (u32 i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(texture[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    }
}

// The type names of the mismatch message: a type past either table (255,
// which no renderer parameter can hold) is written as "unknown".
TEST(ColladaParameterTypeNames, TypesPastTheTablesAreUnknown)
{
    EXPECT_STREQ(video::getParameterTypeName(video::ESPT_FLOAT4), "float4");
    EXPECT_STREQ(video::getParameterTypeName(255), "unknown");
    // The count is the first value past the table and so tests the exact edge of the range check,
    // while 255 tests a value far beyond it. The Collada names below are tested at the same two
    // places.
    EXPECT_STREQ(video::getParameterTypeName(video::ESPT_COUNT), "unknown");
    EXPECT_STREQ(getColladaValueTypeName(ECVT_COLORF), "colorf");
    EXPECT_STREQ(getColladaValueTypeName(255), "unknown");
    EXPECT_STREQ(getColladaValueTypeName(ECVT_COUNT), "unknown");
}

}  // namespace
