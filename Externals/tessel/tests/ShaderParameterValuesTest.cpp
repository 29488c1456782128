/*
 * Checks how shader parameter values live in raw bytes: typed sources are converted or copied into
 * a value block, and what pointer slots hold is counted or pooled. The fixture's copy() asks
 * getParameterElementCopier for a function that fits the parameter and source types and runs it on
 * a block that is only 4-byte aligned. The getters then read the block back, while
 * grabParameterValues and releaseParameterValues adjust the ownership of what its slots hold.
 * Plain tests beside the fixture cover type names and compatibility, the near-identity tolerance
 * of matrices and the packing of colours into 16 bits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include <boost/intrusive_ptr.hpp>

#include "RecordingLogger.h"
#include "TestTextureDriver.h"
#include "tessel/core/CMatrixBlockPool.h"
#include "tessel/video/CLight.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"
#include "tessel/video/SColor.h"
#include "tessel/video/SShaderParameterDef.h"
#include "tessel/video/ShaderParameterValues.h"
#include "zktest/tessel/SharedStringHeapScope.h"

using namespace tessel;
using namespace tessel::video;
using tessel::core::matrix4;

namespace {

class ShaderParameterValuesTest : public ::testing::Test {
protected:
    // The arguments after arraySize are the same for every definition, so two parameters here
    // differ just in name, value type and array size.
    static SShaderParameterDef parameter(const char* name, u8 valueType, u16 arraySize)
    {
        return SShaderParameterDef(name, ESPS_CONSTANT, valueType, arraySize, 0, 255, 65535, 0);
    }

    boost::intrusive_ptr<ITexture> texture(const char* name, u32 type)
    {
        // The sampler check reads the texture's own type, so the type is the one field of the
        // description that these tests set.
        STextureDesc desc;
        desc.type = type;
        return driver->createTexture(name, desc);
    }

    // A false result has two possible sources: no copier exists for the pair of types, or the
    // copier ran and refused its arguments. Tests that care about the first ask
    // getParameterElementCopier directly.
    bool copy(const SShaderParameterDef& def, u8 sourceType, const void* source, u32 first, u32 count, u32 stride)
    {
        const ParameterElementCopier copier = getParameterElementCopier(def.valueType, sourceType);
        return copier != nullptr && copier(def, value, source, first, count, stride);
    }

    // Declared first, so that it is constructed before the driver and destroyed after it;
    // parameter names are shared strings and need the heap while they exist.
    zktest::tessel::SharedStringHeapScope heap;
    boost::intrusive_ptr<tesseltest::TestTextureDriver> driver{new tesseltest::TestTextureDriver};
    // The alignment of 16 makes the 4 bytes skipped by value a known offset: the block starts on a
    // multiple of 4 but not of 8, and 256 bytes remain. The zeroes count too, since a null slot is
    // an empty one, with no earlier reference to give up.
    alignas(16) u8 storage[260] = {};
    // Value offsets need not be aligned; neither are these slots.
    u8* value = storage + 4;
};

}  // namespace

TEST(ShaderParameterTypes, NamesWithUnknownOutsideTheTable)
{
    EXPECT_STREQ(getParameterTypeName(ESPT_UBYTE), "ubyte");
    EXPECT_STREQ(getParameterTypeName(ESPT_FLOAT4X4), "float4x4");
    EXPECT_STREQ(getParameterTypeName(ESPT_SAMPLERCUBE), "samplerCUBE");
    EXPECT_STREQ(getParameterTypeName(ESPT_LIGHT), "light");
    EXPECT_STREQ(getParameterTypeName(ESPT_NONE), "unknown");
    EXPECT_STREQ(getParameterTypeName(ESPT_COUNT), "unknown");
}

TEST(ShaderParameterTypes, OnlyTheColourTypesAcceptEachOther)
{
    struct Case {
        u8 source;
        u8 parameter;
        bool accepted;
    };
    // Each row reads source into parameter. Equal size is not enough: a float2x2 and a float4 both
    // hold four floats, yet the pair is refused. ESPT_NONE does not even accept itself.
    const Case cases[] = {
        {ESPT_COLOR, ESPT_FLOAT4, true},         {ESPT_FLOAT4, ESPT_COLORF, true},    {ESPT_COLORF, ESPT_COLOR, true},
        {ESPT_COLORF, ESPT_COLORF, true},        {ESPT_LIGHT, ESPT_LIGHT, true},      {ESPT_UBYTE, ESPT_UBYTE, true},
        {ESPT_INT, ESPT_FLOAT, false},           {ESPT_FLOAT, ESPT_INT, false},       {ESPT_FLOAT3, ESPT_FLOAT4, false},
        {ESPT_SAMPLER2D, ESPT_SAMPLER1D, false}, {ESPT_FLOAT2X2, ESPT_FLOAT4, false}, {ESPT_INT4, ESPT_COLORF, false},
        {ESPT_NONE, ESPT_NONE, false},           {ESPT_FLOAT4, ESPT_NONE, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isParameterTypeCompatible(c.source, c.parameter), c.accepted)
            << getParameterTypeName(c.source) << " into " << getParameterTypeName(c.parameter);
    }
    // Every type takes itself, and the three colour types two more each.
    int accepted = 0;
    // Going through every pair catches an acceptance that the table above does not list.
    for (u32 parameter = 0; parameter < ESPT_COUNT; ++parameter) {
        for (u32 source = 0; source < ESPT_COUNT; ++source) {
            accepted += isParameterTypeCompatible(source, parameter) ? 1 : 0;
        }
    }
    // The diagonal gives ESPT_COUNT pairs, and three colour types that each take the two others
    // add 3 * 2 = 6. A new convertible type changes this sum.
    EXPECT_EQ(accepted, ESPT_COUNT + 6);
}

TEST_F(ShaderParameterValuesTest, ColourBytesBecomeFloats)
{
    // The constructor takes alpha, red, green, blue, while the floats come out as red, green,
    // blue, alpha. So 255, 255, 128, 0 must be read back as 1, 128/255, 0, 1.
    const SColor bytes(255, 255, 128, 0);
    for (u8 type : {ESPT_COLORF, ESPT_FLOAT4}) {
        const SShaderParameterDef def = parameter("Tint", type, 1);
        ASSERT_TRUE(copy(def, ESPT_COLOR, &bytes.color, 0, 1, 4)) << getParameterTypeName(type);
        f32 floats[4];
        std::memcpy(floats, value, sizeof floats);
        EXPECT_EQ(floats[0], 1.0f);
        // The exact comparison repeats the multiplication by the reciprocal, because dividing 128
        // by 255 directly may round to a neighbouring float. The looser check below it guards the
        // value itself.
        EXPECT_EQ(floats[1], 128.0f * (1.0f / 255.0f));
        EXPECT_NEAR(floats[1], 0.50196f, 0.00001f);
        EXPECT_EQ(floats[2], 0.0f);
        EXPECT_EQ(floats[3], 1.0f);
    }
}

TEST_F(ShaderParameterValuesTest, FloatsBecomeClampedColourBytes)
{
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    // A channel is scaled by 255 and its fraction cut, not rounded: 0.5 gives 127.5 and is stored
    // as 127, 0.999 gives 254.745 and is stored as 254. NaN fails every ordered comparison, so the
    // clamp has to be arranged to end at 0 for it.
    struct Case {
        f32 channel;
        u32 byte;
    };
    // A bright colour stays bright: values beyond 0..1 clamp, never wrap.
    const Case cases[] = {
        {1.0f, 255}, {0.5f, 127}, {0.999f, 254}, {0.0f, 0}, {1.5f, 255}, {-0.2f, 0}, {1e20f, 255}, {nan, 0},
    };
    const SShaderParameterDef def = parameter("Tint", ESPT_COLOR, 1);
    for (u8 source : {ESPT_COLORF, ESPT_FLOAT4}) {
        for (const Case& c : cases) {
            // The tested channel is red; the other three stay fixed, so a value that spilled over
            // into a neighbouring byte would show in the comparison of the whole colour.
            const f32 floats[4] = {c.channel, 0.5f, 0.0f, 1.0f};
            ASSERT_TRUE(copy(def, source, floats, 0, 1, sizeof floats));
            SColor written;
            std::memcpy(&written.color, value, 4);
            EXPECT_EQ(written, SColor(255, c.byte, 127, 0)) << c.channel << " from " << getParameterTypeName(source);
        }
    }
}

TEST_F(ShaderParameterValuesTest, CopiesFollowTheRangeAndTheStride)
{
    const SShaderParameterDef def = parameter("Offsets", ESPT_FLOAT2, 3);
    // Source elements 12 bytes apart; the third float of each is skipped.
    const f32 source[] = {1, 2, -1, 3, 4, -1};
    // The first index counts elements of the parameter, not of the source, which is read from its
    // start. Here {1, 2} and {3, 4} land in elements 1 and 2, and element 0 keeps its zeroes.
    ASSERT_TRUE(copy(def, ESPT_FLOAT2, source, 1, 2, 12));
    f32 written[6];
    std::memcpy(written, value, sizeof written);
    const f32 expected[] = {0, 0, 1, 2, 3, 4};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(written[i], expected[i]) << i;
    }

    struct Case {
        const char* what;
        const void* source;
        u32 first;
        u32 count;
        bool accepted;
    };
    // The parameter has three elements, so 2 + 2 and 3 + 1 both run past it. For the huge count, 1
    // + 0xFFFFFFFF wraps to 0 in 32 bits, so a range check by plain addition would let it through.
    // A count of 0 succeeds before the null source or the first index of 5 matters.
    const Case cases[] = {
        {"past the end", source, 2, 2, false},
        {"first beyond", source, 3, 1, false},
        {"huge count", source, 1, 0xFFFFFFFFu, false},
        {"null source", nullptr, 0, 1, false},
        {"nothing", nullptr, 5, 0, true},
    };
    for (const Case& c : cases) {
        // The pattern makes a stray write visible. At 8 bytes per element, value[0] begins element
        // 0 and value[16] begins element 2, so a refused copy must not have stored a part of its
        // range first.
        std::memset(storage, 0x5A, sizeof storage);
        EXPECT_EQ(copy(def, ESPT_FLOAT2, c.source, c.first, c.count, 12), c.accepted) << c.what;
        EXPECT_EQ(value[0], 0x5A) << c.what;
        EXPECT_EQ(value[16], 0x5A) << c.what;
    }
    // Types that do not go together give a null function instead of one that refuses, which is why
    // copy() tests the pointer before calling it.
    EXPECT_EQ(getParameterElementCopier(ESPT_FLOAT3, ESPT_FLOAT4), nullptr);
    EXPECT_EQ(getParameterElementCopier(ESPT_NONE, ESPT_NONE), nullptr);
}

TEST_F(ShaderParameterValuesTest, TexturesOfAnotherSamplerTypeAreRefused)
{
    const SShaderParameterDef def = parameter("Diffuse", ESPT_SAMPLER2D, 2);
    boost::intrusive_ptr<ITexture> flat = texture("flat", ETT_2D);
    boost::intrusive_ptr<ITexture> cube = texture("cube", ETT_CUBE_MAP);
    ITexture* source[] = {flat.get(), flat.get()};
    ASSERT_TRUE(copy(def, ESPT_SAMPLER2D, source, 0, 2, sizeof(ITexture*)));
    // One reference belongs to the local pointer and one to each of the two elements, even though
    // both hold the same texture.
    EXPECT_EQ(flat->getReferenceCount(), 3);
    EXPECT_EQ(getParameterTexture(value, 1), flat.get());

    tesseltest::RecordingLogger logger;
    ITexture* wrong = cube.get();
    // A copier exists here, since parameter and source are both declared sampler2D. The refusal
    // comes from the cube texture's own type, and it must leave the old texture in element 1 and
    // take no reference to the cube.
    EXPECT_FALSE(copy(def, ESPT_SAMPLER2D, &wrong, 1, 1, sizeof(ITexture*)));
    EXPECT_EQ(getParameterTexture(value, 1), flat.get());
    EXPECT_EQ(cube->getReferenceCount(), 1);
    ASSERT_EQ(logger.messages.size(), 1u);
    EXPECT_EQ(logger.messages[0].text,
              "Material Parameter Error: trying to set parameter Diffuse of type sampler2D from type samplerCUBE");
    EXPECT_EQ(logger.messages[0].level, ELL_ERROR);

    // Null clears the element and releases what it held.
    ITexture* none = nullptr;
    EXPECT_TRUE(copy(def, ESPT_SAMPLER2D, &none, 0, 1, sizeof(ITexture*)));
    EXPECT_EQ(getParameterTexture(value, 0), nullptr);
    EXPECT_EQ(flat->getReferenceCount(), 2);
    // Element 0 is already null, so element 1 alone gives up a reference and the count goes from 2
    // to 1. The slot is nulled as well, so it no longer names a texture it does not own.
    releaseParameterValues(def, value);
    EXPECT_EQ(flat->getReferenceCount(), 1);
    EXPECT_EQ(getParameterTexture(value, 1), nullptr);
}

TEST_F(ShaderParameterValuesTest, LightsAreCountedAndReleased)
{
    const SShaderParameterDef def = parameter("DynamicLight0", ESPT_LIGHT, 1);
    boost::intrusive_ptr<CLight> first = CLight::create();
    boost::intrusive_ptr<CLight> second = CLight::create();
    CLight* source = first.get();
    ASSERT_TRUE(copy(def, ESPT_LIGHT, &source, 0, 1, sizeof source));
    EXPECT_EQ(first->getReferenceCount(), 2);
    source = second.get();
    // Overwriting a slot has to release the old light as well as take the new one: first falls
    // from 2 to 1 while second rises from 1 to 2.
    ASSERT_TRUE(copy(def, ESPT_LIGHT, &source, 0, 1, sizeof source));
    EXPECT_EQ(first->getReferenceCount(), 1);
    EXPECT_EQ(second->getReferenceCount(), 2);

    // A bytewise copy of the storage needs its own references.
    alignas(16) u8 copied[16];
    std::memcpy(copied, value, sizeof(CLight*));
    // memcpy duplicates the pointer but not the count. Without this call the two releases below
    // would give back two references where one was taken; with it the count goes 2, 3, 2, 1.
    grabParameterValues(def, copied);
    EXPECT_EQ(second->getReferenceCount(), 3);
    releaseParameterValues(def, copied);
    releaseParameterValues(def, value);
    EXPECT_EQ(second->getReferenceCount(), 1);
    EXPECT_EQ(getParameterLight(value, 0), nullptr);
}

TEST_F(ShaderParameterValuesTest, MatrixElementsArePointerSlotsFromTheValueStart)
{
    const SShaderParameterDef def = parameter("Bones", ESPT_FLOAT4X4, 3);
    // An element that was never set has a null slot and reads as the identity, so readers need no
    // case of their own for it.
    EXPECT_TRUE(getParameterMatrix(value, 1).isIdentity());

    matrix4 moved;
    moved.setTranslation(core::vector3df(1, 2, 3));
    ASSERT_TRUE(copy(def, ESPT_FLOAT4X4, moved.pointer(), 1, 1, sizeof moved));
    // Element 1 is the second slot, whoever reads or writes it.
    const matrix4* block = getParameterMatrixBlock(value, 1);
    ASSERT_NE(block, nullptr);
    const matrix4* slot;
    // The slot lies at an offset that is not a multiple of 8, so with 8-byte pointers it cannot be
    // read through a pointer to a pointer; memcpy has no alignment demand.
    std::memcpy(&slot, value + sizeof(void*), sizeof slot);
    EXPECT_EQ(slot, block);
    EXPECT_EQ(getParameterMatrix(value, 1), moved);
    EXPECT_TRUE(getParameterMatrix(value, 0).isIdentity());
    EXPECT_TRUE(getParameterMatrix(value, 2).isIdentity());

    // A bytewise copy gets blocks of its own, so both can be released.
    alignas(16) u8 copied[3 * sizeof(void*)];
    std::memcpy(copied, value, sizeof copied);
    // Where a light gains a reference, a matrix gets a new block with the same contents, as the
    // differing addresses and equal values below show.
    grabParameterValues(def, copied);
    EXPECT_NE(getParameterMatrixBlock(copied, 1), block);
    EXPECT_EQ(getParameterMatrix(copied, 1), moved);

    // Taken just before the releases, because the pool may already hold free blocks. Each of the
    // two value blocks has one matrix set, in element 1, so two blocks return; the null slots add
    // none.
    const unsigned pooled = core::CMatrixBlockPool::freeCount();
    releaseParameterValues(def, copied);
    releaseParameterValues(def, value);
    EXPECT_EQ(core::CMatrixBlockPool::freeCount(), pooled + 2);
    EXPECT_EQ(getParameterMatrixBlock(value, 1), nullptr);
}

TEST(ShaderParameterMatrix, IdentityWithinTheTolerance)
{
    struct Case {
        const char* what;
        int element;
        f32 change;
        bool near;
    };
    // The accepted deviations reach 0.0000009 and the refused ones start at 0.000002, so the limit
    // lies between them. Elements 0, 5, 10 and 15 form the diagonal, which is compared with 1, and
    // the others with 0. NaN must be refused, so a test that merely looks for too large a
    // difference would miss it.
    const Case cases[] = {
        {"exact", 0, 1.0f, true},
        {"diagonal a little above 1", 5, 1.0000005f, true},
        {"diagonal too far", 10, 1.000002f, false},
        {"off-diagonal inside", 4, 0.0000009f, true},
        {"off-diagonal outside", 4, 0.000002f, false},
        {"negative off-diagonal outside", 12, -0.000002f, false},
        {"not a number", 15, std::numeric_limits<f32>::quiet_NaN(), false},
    };
    for (const Case& c : cases) {
        // A default matrix is the identity, so each case differs from it in a single element.
        matrix4 m;
        m[c.element] = c.change;
        EXPECT_EQ(m.isNearIdentity(), c.near) << c.what;
    }
    // The tolerance applies to every element at once.
    matrix4 m;
    for (int i = 0; i < 16; ++i) {
        // i % 5 == 0 picks 0, 5, 10 and 15, the diagonal of a 4x4 matrix.
        m[i] = i % 5 == 0 ? 1.0000005f : 0.0000009f;
    }
    EXPECT_TRUE(m.isNearIdentity());
    // The exact test stays exact.
    EXPECT_FALSE(m.isIdentity());
}

TEST(SColorPacking, A1R5G5B5KeepsTheTopBits)
{
    struct Case {
        SColor color;
        u16 packed;
    };
    // Alpha keeps its top bit and each colour its top five. For 128, 8, 16, 248 that is 1, 1, 2
    // and 31: 0x8000 + (1 << 10) + (2 << 5) + 31 = 0x845F. Alpha 127 and colour 7 lie just below
    // the first kept bit and give 0.
    const Case cases[] = {
        {SColor(255, 255, 255, 255), 0xFFFF}, {SColor(0, 0, 0, 0), 0x0000},   {SColor(127, 7, 7, 7), 0x0000},
        {SColor(128, 8, 16, 248), 0x845F},    {SColor(0, 255, 0, 0), 0x7C00}, {SColor(0, 0, 255, 0), 0x03E0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.color.toA1R5G5B5(), c.packed) << std::hex << c.color.color;
        EXPECT_EQ(SColor::packA1R5G5B5(c.color.getAlpha(), c.color.getRed(), c.color.getGreen(), c.color.getBlue()),
                  c.packed);
    }
    // Float colours are clamped first.
    EXPECT_EQ(SColorf(1.5f, -0.2f, 0.5f, 1.0f).toA1R5G5B5(), 0xFC0F);
    // If v / 255 * 255 came out slightly below v and the fraction were then cut, the byte would
    // return one too low. That depends on the rounding of each value, so all 256 are tried.
    for (u32 v = 0; v < 256; ++v) {
        const SColor c(v, v, v, v);
        EXPECT_EQ(SColorf(c).toClampedSColor(), c) << v;
    }
}
