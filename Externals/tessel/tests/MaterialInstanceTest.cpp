/*
 * Exercises material instances that take their parameter layout and default values from a shared
 * renderer. Each test starts from a single-pass renderer with eight parameters, allocates
 * materials from it, writes through the setter families and reads back through the typed getters.
 * Texture reference counts serve as the ownership probe: the fixture's own pointer accounts for
 * one, and each block of values holding the texture adds another. Change tracking is probed by
 * clearing the dirty state, calling a setter and then asking isAppliedDirty(0).
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "MaterialFixtures.h"
#include "tessel/core/matrix4.h"
#include "tessel/video/CLight.h"
#include "tessel/video/ShaderParameterValues.h"
#include "zktest/tessel/SharedStringHeapScope.h"

using namespace tesseltest;

namespace {

// Remembers each notice with the count the material had then.
class CRecordingOwner : public IMaterialOwner {
public:
    // The notice arrives before the decrement, so the count read here still includes the reference
    // being released.
    void onMaterialReferenceDropToOne(CMaterial* material) override
    {
        notices.push_back(material->getReferenceCount());
    }
    std::vector<s32> notices;
};

class MaterialInstanceTest : public ::testing::Test {
protected:
    // The values are parameter ids and follow the order of the list given to the fixture below:
    // Tint is 0, Soft is 7. Reordering one without the other points the tests at the wrong
    // parameter.
    enum : u16 { TINT, MAP, SPOT, BONES, LAMP, PAIR, COLOR, SOFT };

    // Declared first so that it is built before the renderer and the texture and destroyed after
    // them.
    zktest::tessel::SharedStringHeapScope heap;
    SSinglePassRenderer fixture{{
        parameter("Tint", ESPS_DIFFUSE_COLOR, ESPT_FLOAT4, 3),
        parameter("Map", ESPS_TEXTURE, ESPT_SAMPLER2D),
        parameter("Spot", ESPS_NONE, ESPT_FLOAT4X4, 2),
        parameter("Bones", ESPS_BONE_MATRICES, ESPT_FLOAT4X4),
        parameter("Lamp", ESPS_LIGHT, ESPT_LIGHT),
        parameter("Pair", ESPS_NONE, ESPT_INT2),
        parameter("Color", ESPS_COLOR, ESPT_COLOR),
        parameter("Soft", ESPS_COLOR, ESPT_COLORF),
    }};
    CMaterialRenderer& renderer = *fixture.renderer;
    boost::intrusive_ptr<ITexture> texture = makeTexture();

    // Reporting the material as applied resets isAppliedDirty(0), which starts out true after
    // allocation. Without this step a later true would say nothing about the setter under test.
    static void clearDirty(CMaterial& material) { material.onApplied(0); }
    // Factors other than 1 give matrices that differ from the identity default, so an unwritten
    // element cannot pass for a written one.
    static core::matrix4 scaled(f32 factor)
    {
        core::matrix4 m;
        m.setScale(core::vector3df(factor, factor, factor));
        return m;
    }
};

TEST_F(MaterialInstanceTest, AllocateCopiesTheDefaultsWithReferences)
{
    // The defaults must be in the renderer before the material is allocated, because allocation is
    // what copies them.
    ASSERT_TRUE(renderer.setParameter(MAP, 0, texture.get()));
    ASSERT_TRUE(renderer.setParameter(SPOT, 1, scaled(2)));
    boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(&renderer, "stone", 0);
    ASSERT_TRUE(material);
    EXPECT_EQ(material->getReferenceCount(), 1);
    EXPECT_STREQ(material->getName(), "stone");
    // One reference each for the fixture's pointer, the renderer's default and the material's
    // copy.
    EXPECT_EQ(texture->getReferenceCount(), 3);
    EXPECT_TRUE(material->isAppliedDirty(0));
    // 127 is the last index a renderer with the maximum of 128 techniques can use, so this looks
    // at the far end of the dirty state.
    EXPECT_TRUE(material->isSortKeyDirty(127));
    EXPECT_EQ(material->getParameterHash(0), 0u);

    core::matrix4 matrix;
    ASSERT_TRUE(material->getParameter(SPOT, 1, matrix));
    EXPECT_EQ(matrix, scaled(2));
    // Never set: the identity.
    ASSERT_TRUE(material->getParameter(SPOT, 0, matrix));
    EXPECT_TRUE(matrix.isIdentity());
    // Its own block, not the renderer's.
    EXPECT_NE(getParameterMatrixBlock(material->getValues() + fixture.parameters[SPOT].index, 1),
              getParameterMatrixBlock(renderer.getDefaultValues() + fixture.parameters[SPOT].index, 1));
    // Drops the last reference; the destroyed material gives its texture reference back, which
    // leaves the fixture and the renderer default.
    material.reset();
    EXPECT_EQ(texture->getReferenceCount(), 2);
    EXPECT_FALSE(CMaterial::allocate(nullptr));
}

TEST_F(MaterialInstanceTest, CloneOwnsItsReferencesAndBlocks)
{
    boost::intrusive_ptr<CMaterial> first = CMaterial::allocate(&renderer, "first");
    first->setParameterTexture(MAP, 0, texture);
    first->setParameterMatrix(SPOT, 0, scaled(4));
    first->setGroup(3);
    // Computed before cloning so that the clone has a stored hash to carry over; a fresh material
    // reports 0.
    first->computeParameterHash(0);
    boost::intrusive_ptr<CMaterial> copy = first->clone();
    EXPECT_STREQ(copy->getName(), "first");
    // The renamed clone is a temporary that dies at the end of this statement, so its texture
    // reference is gone before the count is checked below.
    EXPECT_STREQ(first->clone("other")->getName(), "other");
    EXPECT_EQ(copy->getGroup(), 3);
    EXPECT_EQ(copy->getParameterHash(0), first->getParameterHash(0));
    EXPECT_TRUE(copy->isAppliedDirty(0));

    // With the source gone, the values read below can come from the clone's own storage alone. The
    // texture count of 2 is the fixture plus the clone.
    first.reset();
    ITexture* held = nullptr;
    ASSERT_TRUE(copy->getParameter(MAP, 0, held));
    EXPECT_EQ(held, texture.get());
    EXPECT_EQ(texture->getReferenceCount(), 2);
    core::matrix4 matrix;
    copy->getParameter(SPOT, 0, matrix);
    EXPECT_EQ(matrix, scaled(4));
}

TEST_F(MaterialInstanceTest, CopyFromNeedsTheSameRenderer)
{
    boost::intrusive_ptr<CMaterial> a = CMaterial::allocate(&renderer);
    boost::intrusive_ptr<CMaterial> b = CMaterial::allocate(&renderer);
    // Its one parameter is declared exactly like Tint above, yet copying is refused: the renderer
    // itself has to match, not just the layout.
    SSinglePassRenderer otherFixture({parameter("Tint", ESPS_DIFFUSE_COLOR, ESPT_FLOAT4, 3)});
    boost::intrusive_ptr<CMaterial> stranger = CMaterial::allocate(otherFixture.renderer.get());

    a->setParameterVector4(TINT, 0, core::vector4df(1, 2, 3, 4));
    a->setParameterTexture(MAP, 0, texture);
    a->setGroup(2);
    EXPECT_FALSE(b->copyFrom(*stranger));
    // Copying a material onto itself succeeds and must leave its values alone, since b is filled
    // from a afterwards.
    EXPECT_TRUE(a->copyFrom(*a));
    clearDirty(*b);
    ASSERT_TRUE(b->copyFrom(*a));
    core::vector4df tint;
    b->getParameter(TINT, 0, tint);
    EXPECT_EQ(tint, core::vector4df(1, 2, 3, 4));
    EXPECT_EQ(b->getGroup(), 2);
    EXPECT_TRUE(b->isAppliedDirty(0));
    // Fixture, a and b hold one reference each.
    EXPECT_EQ(texture->getReferenceCount(), 3);

    // No default texture was set on the renderer in this test, so going back to the defaults
    // empties the sampler and releases b's reference.
    b->resetToDefaults();
    EXPECT_EQ(b->getGroup(), 0);
    EXPECT_EQ(texture->getReferenceCount(), 2);
    b->getParameter(TINT, 0, tint);
    EXPECT_EQ(tint, core::vector4df(0, 0, 0, 0));

    a->clearValues();
    EXPECT_EQ(texture->getReferenceCount(), 1);
}

TEST_F(MaterialInstanceTest, OwnerIsToldOnceBeforeTheCountDropsToOne)
{
    // Handed over as a raw pointer and declared before the material, so it is still alive when the
    // last reference to the material goes.
    CRecordingOwner owner;
    boost::intrusive_ptr<CMaterial> kept = CMaterial::allocate(&renderer);
    kept->setOwner(&owner);
    {
        boost::intrusive_ptr<CMaterial> second = kept;
        boost::intrusive_ptr<CMaterial> third = kept;
        // The count falls from 3 to 2, which is not the transition the owner is told about. The
        // scope's end then releases second, 2 to 1, and that gives the single notice, recorded as
        // 2.
        third.reset();
        EXPECT_TRUE(owner.notices.empty());
    }
    EXPECT_EQ(owner.notices, std::vector<s32>{2});
    EXPECT_EQ(kept->getReferenceCount(), 1);
}

// The exact family takes only the parameter's own type; the converting one
// also lets float4, color and colorf into one another. A stride of 0 means
// the source's own element width.
TEST_F(MaterialInstanceTest, ArraySetterTable)
{
    struct Case {
        bool converting;
        u8 sourceType;
        u16 id;
        // Distance in bytes between source elements: 32 steps over two float4 groups, 4 over one
        // packed colour.
        u32 stride;
        bool ok;
    };
    const Case cases[] = {
        {false, ESPT_FLOAT4, TINT, 0, true},  {false, ESPT_FLOAT4, TINT, 32, true},
        {false, ESPT_COLOR, TINT, 4, false},  {true, ESPT_COLOR, TINT, 4, true},
        {true, ESPT_COLOR, TINT, 0, true},    {true, ESPT_COLORF, COLOR, 16, true},
        {true, ESPT_INT2, TINT, 0, false},    {false, ESPT_SAMPLER1D, MAP, 0, true},
        {true, ESPT_SAMPLER3D, MAP, 0, true}, {false, ESPT_FLOAT4X4, SPOT, 0, true},
        {false, ESPT_FLOAT4, 99, 0, false},   {false, ESPT_LIGHT, LAMP, 0, true},
    };
    // Stored low byte first this reads FF 00 00 FF: red and alpha full, green and blue zero.
    const u32 red = 0xFF0000FFu;
    // The nines fill the second half of a 32-byte stride. With one element copied they must never
    // be read.
    const f32 floats[8] = {0.5f, 0.25f, 0.0f, 1.0f, 9, 9, 9, 9};
    ITexture* const textures[1] = {texture.get()};
    const core::matrix4 matrices[1] = {scaled(5)};
    const boost::intrusive_ptr<CLight> light = CLight::create();
    CLight* const lights[1] = {light.get()};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << getParameterTypeName(c.sourceType) << " into " << c.id);
        // A new material per row keeps one row's value from hiding the change made by the next.
        boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(&renderer);
        clearDirty(*material);
        const void* source = c.sourceType == ESPT_COLOR             ? static_cast<const void*>(&red)
                             : isSamplerParameterType(c.sourceType) ? static_cast<const void*>(textures)
                             : c.sourceType == ESPT_FLOAT4X4        ? static_cast<const void*>(matrices)
                             : c.sourceType == ESPT_LIGHT           ? static_cast<const void*>(lights)
                                                                    : static_cast<const void*>(floats);
        const bool ok = c.converting ? material->setParameterConverted(c.id, c.sourceType, source, 0, 1, c.stride)
                                     : material->setParameter(c.id, c.sourceType, source, 0, 1, c.stride);
        EXPECT_EQ(ok, c.ok);
        // Success and the dirty mark go together: a refused source must leave the material
        // unmarked.
        EXPECT_EQ(material->isAppliedDirty(0), c.ok);
    }

    // A colour converted into float4: bytes / 255.
    boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(&renderer);
    ASSERT_TRUE(material->setParameterConverted(TINT, ESPT_COLOR, &red, 1, 1, 0));
    core::vector4df tint;
    material->getParameter(TINT, 1, tint);
    EXPECT_EQ(tint, core::vector4df(1, 0, 0, 1));
    // A strided float4 source into color: one float group per element.
    ASSERT_TRUE(material->setParameterConverted(COLOR, ESPT_FLOAT4, floats, 0, 1, 32));
    SColor color;
    material->getParameter(COLOR, 0, color);
    // 0.5 * 255 is 127.5, and the fraction is cut off rather than rounded up.
    EXPECT_EQ(color.getRed(), 127u);
    EXPECT_EQ(color.getAlpha(), 255u);
    // The whole array through the exact family.
    const f32 three[12] = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    // This overload has no first element or count; it fills the three elements of Tint from twelve
    // floats, and the last argument is the stride.
    ASSERT_TRUE(material->setParameter(TINT, ESPT_FLOAT4, three, 0));
    material->getParameter(TINT, 2, tint);
    EXPECT_EQ(tint, core::vector4df(3, 3, 3, 3));
    // A cube map refused by the sampler copier.
    const boost::intrusive_ptr<ITexture> cube = makeTexture(ETT_CUBE_MAP);
    ITexture* const cubes[1] = {cube.get()};
    EXPECT_FALSE(material->setParameter(MAP, ESPT_SAMPLERCUBE, cubes, 0, 1, 0));
    // A refused texture must not gain a reference.
    EXPECT_EQ(cube->getReferenceCount(), 1);
}

TEST_F(MaterialInstanceTest, SingleElementSettersMarkOnlyChanges)
{
    boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(&renderer);
    ASSERT_TRUE(material->setParameter(SOFT, 0, SColorf(0.5f, 0.25f, 0.125f, 1.0f)));
    clearDirty(*material);
    // A difference of 5e-7 counts as equal, so the call succeeds without marking anything; 1e-4
    // below is large enough to count as a change.
    ASSERT_TRUE(material->setParameter(SOFT, 0, SColorf(0.5f + 5e-7f, 0.25f, 0.125f, 1.0f)));
    EXPECT_FALSE(material->isAppliedDirty(0));
    ASSERT_TRUE(material->setParameter(SOFT, 0, SColorf(0.5f + 1e-4f, 0.25f, 0.125f, 1.0f)));
    EXPECT_TRUE(material->isAppliedDirty(0));

    clearDirty(*material);
    // The pair already holds zeros and the sampler null by default, so writing the same values
    // again is accepted without a mark.
    ASSERT_TRUE(material->setParameter(PAIR, 0, core::vector2di(0, 0)));
    EXPECT_FALSE(material->isAppliedDirty(0));
    ASSERT_TRUE(material->setParameterTexture(MAP, 0, nullptr));
    EXPECT_FALSE(material->isAppliedDirty(0));
    // A matrix always counts as a change.
    ASSERT_TRUE(material->setParameterMatrix(SPOT, 0, core::matrix4()));
    EXPECT_TRUE(material->isAppliedDirty(0));

    // Wrong type or element: false and nothing marked.
    clearDirty(*material);
    // Pair has a single element, so index 1 is out of range. The next three fail on type: float
    // into float4, cube map into a 2D sampler, matrix into float4.
    EXPECT_FALSE(material->setParameter(PAIR, 1, core::vector2di(1, 1)));
    EXPECT_FALSE(material->setParameter(TINT, 0, 1.0f));
    EXPECT_FALSE(material->setParameterTexture(MAP, 0, makeTexture(ETT_CUBE_MAP)));
    EXPECT_FALSE(material->setParameterMatrix(TINT, 0, core::matrix4()));
    EXPECT_FALSE(material->isAppliedDirty(0));

    // Null into a sampler releases the previous texture.
    ASSERT_TRUE(material->setParameterTexture(MAP, 0, texture));
    EXPECT_EQ(texture->getReferenceCount(), 2);
    ASSERT_TRUE(material->setParameterTexture(MAP, 0, nullptr));
    EXPECT_EQ(texture->getReferenceCount(), 1);
}

TEST_F(MaterialInstanceTest, ColorSettersConvertIntoTheParameterType)
{
    boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(&renderer);
    // The arguments run alpha, red, green, blue, so blue is 51 and becomes 51 / 255 = 0.2 in Z.
    // Element 1 is read first to show that its neighbour stays untouched.
    ASSERT_TRUE(material->setParameterColor(TINT, 2, SColor(255, 255, 0, 51)));
    core::vector4df tint;
    material->getParameter(TINT, 1, tint);
    EXPECT_EQ(tint, core::vector4df(0, 0, 0, 0));
    material->getParameter(TINT, 2, tint);
    EXPECT_FLOAT_EQ(tint.X, 1.0f);
    EXPECT_FLOAT_EQ(tint.Z, 0.2f);

    ASSERT_TRUE(material->setParameterColor(COLOR, 0, core::vector4df(1, 0, 1, 1)));
    SColor color;
    material->getParameter(COLOR, 0, color);
    EXPECT_EQ(color.color, SColor(255, 255, 0, 255).color);
    ASSERT_TRUE(material->setParameterColor(SOFT, 0, SColor(255, 0, 255, 0)));
    SColorf soft;
    material->getParameter(SOFT, 0, soft);
    EXPECT_FLOAT_EQ(soft.g, 1.0f);
    // An int2 has no colour form, and Tint ends at element 2.
    EXPECT_FALSE(material->setParameterColor(PAIR, 0, SColor(0)));
    EXPECT_FALSE(material->setParameterColor(TINT, 3, SColor(0)));
}

TEST_F(MaterialInstanceTest, GettersNeedTheExactType)
{
    boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(&renderer);
    const boost::intrusive_ptr<CLight> light = CLight::create();
    ASSERT_TRUE(material->setParameter(LAMP, 0, light));
    boost::intrusive_ptr<CLight> lamp;
    ASSERT_TRUE(material->getParameter(LAMP, 0, lamp));
    EXPECT_EQ(lamp, light);

    // A nonzero start value shows that a failed getter leaves its output as it was.
    core::vector2di pair(7, 7);
    EXPECT_FALSE(material->getParameter(TINT, 0, pair));
    EXPECT_EQ(pair, core::vector2di(7, 7));
    f32 value = 3;
    EXPECT_FALSE(material->getParameter(99, 0, value));
    boost::intrusive_ptr<ITexture> held;
    // An empty sampler still reads successfully: true reports that the parameter and element
    // exist, not that a texture is set.
    EXPECT_TRUE(material->getParameter(MAP, 0, held));
    EXPECT_FALSE(held);
    EXPECT_FALSE(material->getParameter(MAP, 1, held));
}

TEST_F(MaterialInstanceTest, StructureOnlyMaterialsKeepTheirName)
{
    // Built directly, because allocate returns null when there is no renderer. Such a material has
    // no passes and cannot be cloned.
    CMaterial* bare = new CMaterial(nullptr, "bare");
    boost::intrusive_ptr<CMaterial> held(bare);
    EXPECT_STREQ(held->getName(), "bare");
    EXPECT_EQ(held->getPassCount(), 0);
    EXPECT_FALSE(held->clone());
}

}  // namespace
