/*
 * Stores and reads back values of the plain types, matrices, textures and lights in one parameter
 * manager, and checks who owns them and when they are given back. Typed setters and getters and a
 * generic setter taking a type tag and a pointer work on the same elements, and a value is
 * accepted only by a parameter of its own type. Textures and lights are followed through their
 * reference counts, matrices through the free count of the block pool. Releasing values empties
 * the elements but keeps the registrations, so the ids go on working. The last test reads the same
 * parameters from an attribute dump.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "RecordingLogger.h"
#include "TestTextureDriver.h"
#include "tessel/core/CMatrixBlockPool.h"
#include "tessel/io/CAttributes.h"
#include "tessel/io/SAttributeReadWriteOptions.h"
#include "tessel/video/CGlobalMaterialParameterManager.h"
#include "tessel/video/CLight.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"
#include "zktest/tessel/SharedStringHeapScope.h"

using namespace tessel;
using namespace tessel::video;
using tessel::core::matrix4;

namespace {

constexpr u16 NO_PARAMETER_ID = CGlobalMaterialParameterManager::INVALID_ID;

// Member order matters: the manager is built from the driver and destroyed first, while the driver
// and the string heap still exist.
class GlobalMaterialParameterValuesTest : public ::testing::Test {
protected:
    boost::intrusive_ptr<ITexture> texture(const char* name, u32 type)
    {
        STextureDesc desc;
        desc.type = type;
        return driver->createTexture(name, desc);
    }

    // What new storage reads as: all bytes zero (not every type's default).
    template <class Value>
    static Value zeroed()
    {
        Value value;
        // Fits only values that are plain bytes, which is why matrices in pooled blocks, textures
        // and lights have tests of their own. The cast to void* marks the overwriting of a class
        // object as intended.
        std::memset(static_cast<void*>(&value), 0, sizeof value);
        return value;
    }

    // Element 1 of a two-element parameter of `type` takes `value`; element 0
    // still reads zero, and the parameter of `otherType` takes none.
    template <class Value>
    void expectExactType(u8 type, u8 otherType, const Value& value)
    {
        SCOPED_TRACE(getParameterTypeName(type));
        // The type's name keeps the parameter names apart. The manager is shared by all calls in a
        // test, and a repeated name would return the old id with the old type.
        const std::string name = std::string("P") + getParameterTypeName(type);
        const u16 id = manager.addParameter(name.c_str(), ESPS_CONSTANT, type, 2).id;
        const u16 other = manager.addParameter((name + "Other").c_str(), ESPS_CONSTANT, otherType, 2).id;
        // A failed assertion leaves only this helper; the calling test goes on with the next type.
        ASSERT_NE(id, NO_PARAMETER_ID);
        EXPECT_TRUE(manager.setParameter(id, 1, value));
        Value read{};
        ASSERT_TRUE(manager.getParameter(id, 1, read));
        EXPECT_TRUE(read == value);
        ASSERT_TRUE(manager.getParameter(id, 0, read));
        EXPECT_TRUE(read == zeroed<Value>());
        // The array has two elements, so 2 is the first index out of range.
        EXPECT_FALSE(manager.setParameter(id, 2, value));
        EXPECT_FALSE(manager.setParameter(other, 0, value));
        EXPECT_FALSE(manager.getParameter(other, 0, read));
        // The generic setter dispatches on the type it is given.
        EXPECT_TRUE(manager.setParameter(id, 0, type, &value));
        // Element 0 read zero a moment ago, so finding the value here shows that the generic
        // setter wrote it.
        ASSERT_TRUE(manager.getParameter(id, 0, read));
        EXPECT_TRUE(read == value);
        EXPECT_FALSE(manager.setParameter(other, 0, type, &value));
    }

    zktest::tessel::SharedStringHeapScope heap;
    boost::intrusive_ptr<tesseltest::TestTextureDriver> driver{new tesseltest::TestTextureDriver};
    CGlobalMaterialParameterManager manager{driver.get()};
};

}  // namespace

TEST_F(GlobalMaterialParameterValuesTest, EveryPlainTypeTakesOnlyItself)
{
    // Each call pairs a type with a near relative, such as int with float or int4 with float4,
    // where a check by size alone could let the wrong one through.
    expectExactType<s32>(ESPT_INT, ESPT_FLOAT, -7);
    expectExactType(ESPT_INT2, ESPT_FLOAT2, core::vector2di(1, -2));
    expectExactType(ESPT_INT3, ESPT_FLOAT3, core::vector3di(1, 2, 3));
    expectExactType(ESPT_INT4, ESPT_FLOAT4, core::vector4d<s32>(1, 2, 3, 4));
    expectExactType<f32>(ESPT_FLOAT, ESPT_INT, 0.25f);
    expectExactType(ESPT_FLOAT2, ESPT_INT2, core::vector2df(0.5f, 1.5f));
    expectExactType(ESPT_FLOAT3, ESPT_INT3, core::vector3df(1, 2, 3));
    // A colour is never converted into a float4 here, nor the other way.
    expectExactType(ESPT_FLOAT4, ESPT_COLORF, core::vector4df(1, 2, 3, 4));
    expectExactType(ESPT_COLOR, ESPT_FLOAT4, SColor(1, 2, 3, 4));
    expectExactType(ESPT_COLORF, ESPT_FLOAT4, SColorf(0.5f, 0.25f, 1, 0.75f));
    expectExactType(ESPT_FLOAT2X2, ESPT_FLOAT4, core::matrix2(1, 2, 3, 4));
    core::matrix3 basis;
    basis[7] = 5;
    expectExactType(ESPT_FLOAT3X3, ESPT_FLOAT4X4, basis);
}

TEST_F(GlobalMaterialParameterValuesTest, GenericSetterRefusals)
{
    const u16 fog = manager.addParameter("FogColor", ESPS_FOG_COLOR, ESPT_COLORF, 1).id;
    const u16 flags = manager.addParameter("Flags", ESPS_CONSTANT, ESPT_UBYTE, 1).id;
    const core::vector4df value(1, 2, 3, 4);
    const u8 byte = 1;
    EXPECT_FALSE(manager.setParameter(fog, 0, ESPT_FLOAT4, &value));
    EXPECT_FALSE(manager.setParameter(fog, 0, ESPT_COLORF, nullptr));
    // Type tag and parameter agree here, yet the call is refused: a parameter of this type can be
    // registered, but the setter takes no value for it.
    EXPECT_FALSE(manager.setParameter(flags, 0, ESPT_UBYTE, &byte));
    EXPECT_FALSE(manager.setParameter(fog, 0, u8{200}, &value));
    EXPECT_FALSE(manager.setParameter(NO_PARAMETER_ID, 0, ESPT_COLORF, &value));
    // The pointer carries no type, so the setter goes by the tag alone and takes the four floats
    // as a colour. The caller must make sure that the pointer fits the tag.
    EXPECT_TRUE(manager.setParameter(fog, 0, ESPT_COLORF, &value));
}

TEST_F(GlobalMaterialParameterValuesTest, MatricesLiveInPooledBlocks)
{
    const u16 bones = manager.addParameter("Bones", ESPS_BONE_MATRICES, ESPT_FLOAT4X4, 2).id;
    matrix4 read;
    // Cleared first, so the identity read next must come from the manager: a matrix that was never
    // set reads as identity, not as zeros.
    read.makeZero();
    ASSERT_TRUE(manager.getParameter(bones, 1, read));
    EXPECT_TRUE(read.isIdentity());

    matrix4 moved;
    moved.setTranslation(core::vector3df(4, 5, 6));
    ASSERT_TRUE(manager.setParameter(bones, 1, moved));
    ASSERT_TRUE(manager.setParameter(bones, 0, ESPT_FLOAT4X4, &moved));
    // The block moves with the storage when it grows.
    for (int i = 0; i < 20; ++i) {
        manager.addParameter(("Grow" + std::to_string(i)).c_str(), ESPS_CONSTANT, ESPT_FLOAT4, 4);
    }
    ASSERT_TRUE(manager.getParameter(bones, 1, read));
    EXPECT_EQ(read, moved);
    EXPECT_FALSE(manager.setParameter(bones, 2, moved));
    EXPECT_FALSE(manager.getParameter(bones, 2, read));

    // The pool is shared by the whole process and may already hold free blocks, so only the
    // difference counts: two elements give back two blocks.
    const unsigned pooled = core::CMatrixBlockPool::freeCount();
    manager.releaseValues(bones);
    EXPECT_EQ(core::CMatrixBlockPool::freeCount(), pooled + 2);
    // The parameter is still registered after the release, and its elements read as identity
    // again.
    ASSERT_TRUE(manager.getParameter(bones, 0, read));
    EXPECT_TRUE(read.isIdentity());
}

TEST_F(GlobalMaterialParameterValuesTest, SamplersKeepTheirTypeAndReferences)
{
    const u16 framebuffer = manager.addParameter("Framebuffer", ESPS_FRAMEBUFFER_COLOR, ESPT_SAMPLER2D, 1).id;
    const u16 ramp = manager.addParameter("Ramp", ESPS_TEXTURE, ESPT_SAMPLER1D, 2).id;
    boost::intrusive_ptr<ITexture> flat = texture("flat", ETT_2D);
    boost::intrusive_ptr<ITexture> cube = texture("cube", ETT_CUBE_MAP);
    boost::intrusive_ptr<ITexture> line = texture("line", ETT_1D);

    tesseltest::RecordingLogger logger;
    // A cube map does not fit a 2D sampler. The refusal logs nothing and takes no reference, so
    // the caller learns of it only from the result.
    EXPECT_FALSE(manager.setParameter(framebuffer, 0, cube.get()));
    EXPECT_TRUE(logger.messages.empty());
    EXPECT_EQ(cube->getReferenceCount(), 1);

    ASSERT_TRUE(manager.setParameter(framebuffer, 0, flat.get()));
    // One reference is the test's own, the other the stored element's.
    EXPECT_EQ(flat->getReferenceCount(), 2);
    ITexture* raw = nullptr;
    // The raw pointer getter adds no reference, so the pointer is good only while something else
    // holds the texture.
    ASSERT_TRUE(manager.getParameter(framebuffer, 0, raw));
    EXPECT_EQ(raw, flat.get());
    EXPECT_EQ(flat->getReferenceCount(), 2);
    // The handle starts out on the cube map to show that the getter drops the old reference and
    // takes one on the texture it returns: the cube map falls back to 1 and the flat texture rises
    // to 3.
    boost::intrusive_ptr<ITexture> held = cube;
    ASSERT_TRUE(manager.getParameter(framebuffer, 0, held));
    EXPECT_EQ(held, flat);
    EXPECT_EQ(flat->getReferenceCount(), 3);
    EXPECT_EQ(cube->getReferenceCount(), 1);
    // Gives up the third reference, so that the count below can show the stored one going away.
    held.reset();

    // Null fits every sampler and releases what was there.
    ASSERT_TRUE(manager.setParameter(framebuffer, 0, static_cast<ITexture*>(nullptr)));
    EXPECT_EQ(flat->getReferenceCount(), 1);

    ASSERT_TRUE(manager.setParameter(ramp, 1, line.get()));
    EXPECT_FALSE(manager.setParameter(ramp, 2, line.get()));
    EXPECT_FALSE(manager.getParameter(manager.addParameter("Time", ESPS_TIME, ESPT_FLOAT, 1).id, 0, raw));
    // Still 2, one for the test and one for element 1, because the refused write to element 2 took
    // no reference.
    EXPECT_EQ(line->getReferenceCount(), 2);
    manager.releaseValues(ramp);
    EXPECT_EQ(line->getReferenceCount(), 1);
    ASSERT_TRUE(manager.getParameter(ramp, 1, raw));
    // A released sampler element reads as null, and the read itself succeeds.
    EXPECT_EQ(raw, nullptr);
}

TEST_F(GlobalMaterialParameterValuesTest, LightsAreReleasedWithTheValues)
{
    const u16 id = manager.addParameter("DynamicLight0", ESPS_LIGHT, ESPT_LIGHT, 1, 0).id;
    boost::intrusive_ptr<CLight> light = CLight::create();
    ASSERT_TRUE(manager.setParameter(id, 0, light.get()));
    EXPECT_EQ(light->getReferenceCount(), 2);
    boost::intrusive_ptr<CLight> read;
    ASSERT_TRUE(manager.getParameter(id, 0, read));
    EXPECT_EQ(read, light);
    // Dropped here so that the counts below cover only the test's own handle and the stored
    // reference.
    read.reset();
    // The name was never registered, so the lookup yields the invalid id, which the setter
    // refuses.
    EXPECT_FALSE(manager.setParameter(manager.getParameterID("missing"), 0, light.get()));

    manager.releaseAllValues();
    EXPECT_EQ(light->getReferenceCount(), 1);

    // What the driver did not release goes with the manager.
    {
        // Built without a driver, and its scope ends with the light still stored; the destructor
        // has to give that reference back.
        CGlobalMaterialParameterManager other;
        const u16 otherId = other.addParameter("DynamicLight1", ESPS_LIGHT, ESPT_LIGHT, 1, 1).id;
        ASSERT_TRUE(other.setParameter(otherId, 0, light.get()));
        EXPECT_EQ(light->getReferenceCount(), 2);
    }
    EXPECT_EQ(light->getReferenceCount(), 1);
}

TEST_F(GlobalMaterialParameterValuesTest, UseCountsStartAtOne)
{
    const u16 id = manager.addParameter("ColorMatrix", ESPS_COLOR_MATRIX, ESPT_FLOAT4X4, 1).id;
    EXPECT_EQ(manager.getUseCount(id), 1);
    manager.grab(id);
    manager.grab(id);
    manager.drop(id);
    // Registration counts as the first use: 1 + 2 - 1 = 2.
    EXPECT_EQ(manager.getUseCount(id), 2);
    // Grabbing an invalid id does nothing, and its count reads as zero.
    manager.grab(NO_PARAMETER_ID);
    EXPECT_EQ(manager.getUseCount(NO_PARAMETER_ID), 0);
}

TEST_F(GlobalMaterialParameterValuesTest, AttributeDumpWithAndWithoutDefinitions)
{
    const u16 ambient = manager.addParameter("SceneAmbientLight", ESPS_SCENE_AMBIENT_LIGHT, ESPT_COLORF, 1).id;
    const u16 times = manager.addParameter("Times", ESPS_TIME, ESPT_FLOAT, 2).id;
    manager.addParameter("Flags", ESPS_CONSTANT, ESPT_UBYTE, 1);
    ASSERT_TRUE(manager.setParameter(ambient, 0, SColorf(0.25f, 0.5f, 0.75f, 1.0f)));
    // Only the second element is set, so the dump has to show zero for the first.
    ASSERT_TRUE(manager.setParameter(times, 1, 3.5f));

    // Runs on both dumps. It expects the parameters' groups at the current level and leaves each
    // group it enters, so the caller's position is unchanged afterwards.
    auto expectValues = [&](io::CAttributes& out) {
        out.beginGroup("SceneAmbientLight");
        EXPECT_EQ(out.getInt("Id"), ambient);
        EXPECT_STREQ(out.getEnum("Type"), "Scene Ambient Light");
        EXPECT_STREQ(out.getEnum("Value Type"), "colorf");
        EXPECT_EQ(out.getInt("Array Size"), 1);
        EXPECT_EQ(out.getAttribute(out.findAttribute("Id"))->getTag(), 1);
        // An array of one is written under "value", a longer one under its indices, "[0]" and
        // "[1]". The tags differ as well: 1 on the id, 0 on the value.
        EXPECT_EQ(out.getColorf("value"), SColorf(0.25f, 0.5f, 0.75f, 1.0f));
        EXPECT_EQ(out.getAttribute(out.findAttribute("value"))->getTag(), 0);
        out.endGroup();
        out.beginGroup("Times");
        EXPECT_EQ(out.getFloat("[0]"), 0.0f);
        EXPECT_EQ(out.getFloat("[1]"), 3.5f);
        EXPECT_FALSE(out.existsAttribute("value"));
        out.endGroup();
        out.beginGroup("Flags");
        // Id, Type, Value Type and Array Size; a ubyte parameter gets no value entry.
        EXPECT_EQ(out.getAttributeCount(), 4);
        out.endGroup();
    };

    io::CAttributes full;
    manager.serializeAttributes(&full);
    ASSERT_EQ(full.getGroupCount(), 2);
    ASSERT_TRUE(full.enterGroup(0));
    EXPECT_STREQ(full.getGroupName(), "Definitions");
    EXPECT_EQ(full.getInt("ParameterCount"), 3);
    EXPECT_EQ(full.getGroupCount(), 3);
    // The loop finds the parameter by name, whatever its position, and this flag makes sure that
    // the checks inside it really ran.
    bool sawTimes = false;
    for (int k = 0; k < 3; ++k) {
        full.beginGroup("Param_", k);
        if (full.getString("Name") == "Times") {
            sawTimes = true;
            EXPECT_STREQ(full.getEnum("Type"), "Time");
            EXPECT_STREQ(full.getEnum("ValueType"), "float");
            EXPECT_EQ(full.getInt("ArraySize"), 2);
        }
        full.endGroup();
    }
    EXPECT_TRUE(sawTimes);
    full.endGroup();
    ASSERT_TRUE(full.enterGroup(1));
    EXPECT_STREQ(full.getGroupName(), "Content");
    EXPECT_EQ(full.getGroupCount(), 3);
    expectValues(full);
    full.endGroup();

    io::SAttributeReadWriteOptions contentOnly;
    // With this setting the definitions are left out, and the parameters' groups stand at the top
    // level instead of inside "Content".
    contentOnly.Flags = 2;
    io::CAttributes bare;
    manager.serializeAttributes(&bare, &contentOnly);
    EXPECT_EQ(bare.getGroupCount(), 3);
    EXPECT_EQ(bare.getAttributeCount(), 0);
    expectValues(bare);
    // Still three groups, so the lookups entered existing groups and added none.
    EXPECT_EQ(bare.getGroupCount(), 3);
}
