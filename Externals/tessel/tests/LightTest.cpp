/*
 * Tests the light on its own: its starting values, its attributes, its transformation holder and
 * its attenuation and spot tables. Setters and serialization only mark a table stale; the next
 * request for the table clears the mark. Attenuation tables are textures registered under a key
 * made from the attenuation, so lights with equal keys share one, and it is unregistered when the
 * last light using it lets go. Cloning gives a light with clear stale marks, which several tests
 * use to see a single mark appear.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "TestTextureDriver.h"
#include "tessel/core/CMatrixBlockPool.h"
#include "tessel/io/CAttributes.h"
#include "tessel/video/CLight.h"
#include "tessel/video/ITexture.h"

using namespace tessel;
using namespace tessel::io;
using tessel::video::CLight;

namespace {

boost::intrusive_ptr<CAttributes> makeLightContainer()
{
    return boost::intrusive_ptr<CAttributes>(new CAttributes(nullptr));
}

}  // namespace

TEST(LightTest, NewLightValues)
{
    boost::intrusive_ptr<CLight> light = CLight::create();
    // A count of 1 shows that create() hands over its reference without adding a second one, which
    // would leak the light.
    EXPECT_EQ(light->getReferenceCount(), 1);
    EXPECT_EQ(light->getType(), video::ELT_POINT);
    EXPECT_EQ(light->getAmbientColor(), video::SColorf(0, 0, 0, 1));
    EXPECT_EQ(light->getDiffuseColor(), video::SColorf(1, 1, 1, 1));
    EXPECT_EQ(light->getAttenuation(), core::vector3df(1, 0, 0));
    EXPECT_FLOAT_EQ(light->getRadius(), 5.3251162e18f);
    EXPECT_EQ(light->getOuterConeAngle(), 45.0f);
    // Both tables start out stale because neither has been built; the first request does that
    // work.
    EXPECT_EQ(light->getFlags(), CLight::EF_CAST_SHADOWS | CLight::EF_ATTENUATION_STALE | CLight::EF_SPOT_STALE);
    EXPECT_TRUE(light->getTransformationHolder().isOwned());
    EXPECT_EQ(light->getTransformation(), core::matrix4());

    const char* const* names = video::getLightTypeNames();
    EXPECT_STREQ(names[0], "Point");
    EXPECT_STREQ(names[3], "Ambient");
    // The list ends with a null pointer, so code walking it needs no separate count.
    EXPECT_EQ(names[4], nullptr);
}

TEST(LightTest, WritesTenAttributesInOrder)
{
    boost::intrusive_ptr<CLight> light = CLight::create();
    auto attributes = makeLightContainer();
    // The light writes into whatever group is open, so opening and closing it is the caller's
    // task.
    attributes->beginGroup("Light");
    // A clone starts with clear stale flags, so the write's own mark shows.
    boost::intrusive_ptr<CLight> fresh = light->clone();
    EXPECT_EQ(fresh->getFlags(), CLight::EF_CAST_SHADOWS);
    fresh->serializeAttributes(attributes.get());
    // Writing is not free of side effects: it marks the spot table stale on the light being
    // written.
    EXPECT_EQ(fresh->getFlags() & CLight::EF_SPOT_STALE, CLight::EF_SPOT_STALE);
    attributes->endGroup();

    ASSERT_TRUE(attributes->enterGroup(0));
    const char* expected[] = {"Type",   "AmbientColor",   "DiffuseColor",   "SpecularColor", "Attenuation",
                              "Radius", "InnerConeAngle", "OuterConeAngle", "Falloff",       "CastShadows"};
    // The count is asserted first because the loop below reads by index. The order matters as
    // well, since the round trip test compares the groups by position.
    ASSERT_EQ(attributes->getAttributeCount(), 10);
    for (s32 i = 0; i < 10; ++i) {
        EXPECT_STREQ(attributes->getAttributeName(i), expected[i]);
        EXPECT_EQ(attributes->getAttribute(i)->getTag(), 0);
    }
    EXPECT_STREQ(attributes->getEnum("Type"), "Point");
    EXPECT_TRUE(attributes->getBool("CastShadows"));
    EXPECT_EQ(attributes->getAttributeType("Attenuation"), EAT_VECTOR3D);
    attributes->endGroup();
}

TEST(LightTest, RoundTripChangesNothing)
{
    // The values differ from those of a new light, so an attribute that is not read back shows up.
    // Numbers such as 0.1 and 1/3 have no exact binary form; comparing them for equality requires
    // that writing and reading lose no bits.
    boost::intrusive_ptr<CLight> light = CLight::create();
    light->setType(video::ELT_SPOT);
    light->setAmbientColor(video::SColorf(0.1f, 0.2f, 0.3f, 1.0f));
    light->setDiffuseColor(video::SColorf(0.7f, 0.6f, 0.5f, 0.4f));
    light->setSpecularColor(video::SColorf(1.0f / 3.0f, 0, 0, 1));
    light->setAttenuation(core::vector3df(1, 0.5f, 0.25f));
    light->setRadius(123.456f);
    light->setInnerConeAngle(10.5f);
    light->setOuterConeAngle(30.0f);
    light->setFalloff(1.7f);
    light->setCastShadows(false);

    auto attributes = makeLightContainer();
    attributes->beginGroup("Light");
    light->serializeAttributes(attributes.get());
    attributes->endGroup();

    boost::intrusive_ptr<CLight> read = CLight::create();
    attributes->beginGroup("Light");
    read->deserializeAttributes(attributes.get());
    // CastShadows was written as false, so its bit is gone from the flags a new light starts with.
    // Both tables are stale after reading and will be fetched for the new values.
    EXPECT_EQ(read->getFlags(), CLight::EF_ATTENUATION_STALE | CLight::EF_SPOT_STALE);
    attributes->endGroup();

    EXPECT_EQ(read->getType(), video::ELT_SPOT);
    EXPECT_EQ(read->getAmbientColor(), light->getAmbientColor());
    EXPECT_EQ(read->getDiffuseColor(), light->getDiffuseColor());
    EXPECT_EQ(read->getSpecularColor(), light->getSpecularColor());
    EXPECT_EQ(read->getAttenuation(), light->getAttenuation());
    EXPECT_EQ(read->getRadius(), light->getRadius());
    EXPECT_EQ(read->getInnerConeAngle(), light->getInnerConeAngle());
    EXPECT_EQ(read->getOuterConeAngle(), light->getOuterConeAngle());
    EXPECT_EQ(read->getFalloff(), light->getFalloff());
    EXPECT_FALSE(read->getCastShadows());

    // Written again, the second group holds the same text as the first.
    attributes->beginGroup("Again");
    read->serializeAttributes(attributes.get());
    attributes->endGroup();
    ASSERT_TRUE(attributes->enterGroup(0));
    std::vector<std::wstring> first;
    for (s32 i = 0; i < attributes->getAttributeCount(); ++i) {
        // The text is compared and not the numbers, which also catches a value that reads back
        // equal but is written differently the second time.
        first.push_back(attributes->getStringW(i));
    }
    attributes->endGroup();
    ASSERT_TRUE(attributes->enterGroup(1));
    // Equal counts keep the index into `first` within range in the loop below.
    ASSERT_EQ(static_cast<std::size_t>(attributes->getAttributeCount()), first.size());
    for (s32 i = 0; i < attributes->getAttributeCount(); ++i) {
        EXPECT_EQ(attributes->getStringW(i), first[static_cast<std::size_t>(i)]) << i;
    }
    attributes->endGroup();
}

TEST(LightTest, TypeTextAndMissingAttributes)
{
    struct Case {
        const char* text;
        u16 expected;
    };
    // An unknown type keeps the type the light had (here Directional).
    const Case cases[] = {{"Spot", video::ELT_SPOT},
                          {"spot", video::ELT_DIRECTIONAL},
                          {"Ambient", video::ELT_AMBIENT},
                          {"", video::ELT_DIRECTIONAL}};
    for (const Case& c : cases) {
        auto attributes = makeLightContainer();
        attributes->addEnum("Type", c.text, nullptr);
        boost::intrusive_ptr<CLight> light = CLight::create();
        // Directional is not the type of a new light, so a kept type can be told from one reset to
        // Point.
        light->setType(video::ELT_DIRECTIONAL);
        light->deserializeAttributes(attributes.get());
        EXPECT_EQ(light->getType(), c.expected) << c.text;
    }

    auto empty = makeLightContainer();
    boost::intrusive_ptr<CLight> light = CLight::create();
    light->deserializeAttributes(empty.get());
    EXPECT_EQ(light->getType(), video::ELT_POINT);
    // Only the type survives a missing attribute. The others are overwritten with zero values: the
    // diffuse colour turns from white to black and the radius becomes 0, so a partial container
    // does not leave the defaults in place.
    EXPECT_EQ(light->getDiffuseColor(), video::SColorf(0, 0, 0, 1));
    EXPECT_EQ(light->getAttenuation(), core::vector3df(0, 0, 0));
    EXPECT_EQ(light->getRadius(), 0.0f);
    EXPECT_FALSE(light->getCastShadows());

    // Type 7 lies past the four names, so it is written as empty text. As the cases above show,
    // reading that back keeps whatever type the reader had.
    light->setType(7);
    auto out = makeLightContainer();
    light->serializeAttributes(out.get());
    EXPECT_STREQ(out->getEnum("Type"), "");
}

TEST(LightTest, AttenuationGeneratorKeyAndValues)
{
    boost::intrusive_ptr<video::CLightAttenuationGenerator> a(
        new video::CLightAttenuationGenerator(core::vector3df(1, 0, 0)));
    // The key is "Att", then each component cut to a whole number and written as eight hexadecimal
    // digits, then "00".
    EXPECT_EQ(a->getKey(), "Att00000001000000000000000000");
    boost::intrusive_ptr<video::CLightAttenuationGenerator> b(
        new video::CLightAttenuationGenerator(core::vector3df(1, 0.5f, 0)));
    boost::intrusive_ptr<video::CLightAttenuationGenerator> c(
        new video::CLightAttenuationGenerator(core::vector3df(1, 0.9f, 0)));
    // 0.5 and 0.9 are both cut to 0, so different attenuations can have the same key and with it
    // the same table.
    EXPECT_EQ(b->getKey(), c->getKey());
    boost::intrusive_ptr<video::CLightAttenuationGenerator> d(
        new video::CLightAttenuationGenerator(core::vector3df(-1, 2, 300)));
    // -1 appears in two's complement as ffffffff, and 300 is 12c in hexadecimal.
    EXPECT_EQ(d->getKey(), "Attffffffff000000020000012c00");

    // The -1 filling would show a value that was not written. The last of the 512 values is 1/512,
    // which a float holds exactly, so it can be compared for equality.
    std::vector<f32> values(512, -1.0f);
    a->fill(values.data(), 512);
    EXPECT_EQ(values.front(), 1.0f);
    EXPECT_EQ(values.back(), 0.001953125f);
    std::vector<f32> untouched(1, -1.0f);
    // A count of 0 must write nothing, not even the first value.
    a->fill(untouched.data(), 0);
    EXPECT_EQ(untouched[0], -1.0f);
}

TEST(LightTest, TransformationHolderBorrowsAndOwns)
{
    video::CLightTransformation* holder = nullptr;
    // Asking for the holder creates the light without a matrix of its own. Until one is borrowed,
    // the light answers the identity matrix.
    boost::intrusive_ptr<CLight> light = CLight::create(&holder);
    ASSERT_EQ(holder, &light->getTransformationHolder());
    EXPECT_FALSE(holder->isOwned());
    EXPECT_EQ(light->getTransformation(), core::matrix4());

    core::matrix4 nodeMatrix;
    nodeMatrix.setTranslation(core::vector3df(4, 5, 6));
    holder->borrow(&nodeMatrix);
    // Equal addresses prove that borrowing makes no copy: the light sees later changes of the
    // matrix, and the matrix must live until the holder borrows another or makes its own.
    EXPECT_EQ(&light->getTransformation(), &nodeMatrix);

    // Takes a block from the pool and copies the borrowed values into it, so the light no longer
    // depends on nodeMatrix.
    holder->makeOwned();
    EXPECT_TRUE(holder->isOwned());
    EXPECT_NE(&light->getTransformation(), &nodeMatrix);
    EXPECT_EQ(light->getTransformation(), nodeMatrix);

    // The pool is shared by the whole program, so only differences count: dropping the owned
    // matrix frees one block, owning again takes it back, and destroying the light frees it once
    // more.
    const unsigned before = core::CMatrixBlockPool::freeCount();
    holder->borrow(nullptr);
    EXPECT_EQ(core::CMatrixBlockPool::freeCount(), before + 1);
    holder->makeOwned();
    EXPECT_EQ(core::CMatrixBlockPool::freeCount(), before);
    light.reset();
    EXPECT_EQ(core::CMatrixBlockPool::freeCount(), before + 1);
}

TEST(LightTest, CloneCopiesValuesNotTables)
{
    boost::intrusive_ptr<CLight> light = CLight::create();
    light->setAttenuation(core::vector3df(2, 3, 4));
    light->setFalloff(9.0f);
    light->setType(video::ELT_AMBIENT);
    boost::intrusive_ptr<CLight> copy = light->clone();
    EXPECT_EQ(copy->getAttenuation(), core::vector3df(2, 3, 4));
    EXPECT_EQ(copy->getType(), video::ELT_AMBIENT);
    // The source is stale in both tables, but the copy takes over only the shadow flag.
    EXPECT_EQ(copy->getFlags(), CLight::EF_CAST_SHADOWS);
    EXPECT_EQ(copy->getFalloff(), 9.0f);
}

TEST(LightTest, LightsWithTheSameKeyShareOneAttenuationTable)
{
    boost::intrusive_ptr<tesseltest::TestTextureDriver> driver(new tesseltest::TestTextureDriver);
    boost::intrusive_ptr<CLight> first = CLight::create();
    boost::intrusive_ptr<CLight> second = CLight::create();
    first->setAttenuation(core::vector3df(1, 0.5f, 0));
    // 0.9 is cut to 0 in the key just like 0.5, so the second light gets the table built for the
    // first one, including its samples.
    second->setAttenuation(core::vector3df(1, 0.9f, 0));

    boost::intrusive_ptr<video::ITexture> table = first->getAttenuationTable(driver.get());
    ASSERT_TRUE(table);
    EXPECT_EQ(first->getFlags() & CLight::EF_ATTENUATION_STALE, 0);
    EXPECT_STREQ(table->getName(), "Att00000001000000000000000000");
    EXPECT_EQ(table->getSize(), core::dimension2di(512, 1));
    const f32* samples = static_cast<const f32*>(table->getClientData());
    ASSERT_NE(samples, nullptr);
    EXPECT_EQ(samples[0], 1.0f);
    EXPECT_EQ(samples[511], 0.001953125f);

    EXPECT_EQ(second->getAttenuationTable(driver.get()), table);
    // An up-to-date light answers its table without asking the manager.
    EXPECT_EQ(first->getAttenuationTable(driver.get()), table);
    // Three requests by two lights made one texture.
    EXPECT_EQ(driver->created, 1);
}

TEST(LightTest, AChangedLightGetsANewTableAndTheOldOneIsUnregistered)
{
    boost::intrusive_ptr<tesseltest::TestTextureDriver> driver(new tesseltest::TestTextureDriver);
    boost::intrusive_ptr<CLight> light = CLight::create();
    // The name is copied into a string because the texture it belongs to is destroyed further
    // down.
    const std::string oldKey = light->getAttenuationTable(driver.get())->getName();

    light->setAttenuationY(7.0f);
    EXPECT_EQ(light->getFlags() & CLight::EF_ATTENUATION_STALE, CLight::EF_ATTENUATION_STALE);
    boost::intrusive_ptr<video::ITexture> table = light->getAttenuationTable(driver.get());
    EXPECT_STREQ(table->getName(), "Att00000001000000070000000000");
    // No other light used the old table, so fetching the new one destroys it and removes its name
    // from the manager.
    EXPECT_EQ(driver->destroyed(), std::vector<std::string>{oldKey});
    EXPECT_EQ(driver->textures.getId(oldKey.c_str()), video::ITexture::INVALID_ID);

    // A table another light still uses stays with that light.
    boost::intrusive_ptr<CLight> other = CLight::create();
    other->setAttenuation(core::vector3df(1, 7, 0));
    EXPECT_EQ(other->getAttenuationTable(driver.get()), table);
    // The test's own reference is dropped so that only the lights keep the table alive from here
    // on.
    table.reset();
    light->setAttenuationZ(3.0f);
    light->getAttenuationTable(driver.get());
    // The count stays at 1: `light` moved on to the key for (1, 7, 3), but `other` still uses the
    // table for (1, 7, 0).
    EXPECT_EQ(driver->destroyed().size(), 1u);
    EXPECT_NE(driver->textures.getId("Att00000001000000070000000000"), video::ITexture::INVALID_ID);

    // The last light that uses a table takes its registration with it.
    other.reset();
    EXPECT_EQ(driver->destroyed().size(), 2u);
    EXPECT_EQ(driver->textures.getId("Att00000001000000070000000000"), video::ITexture::INVALID_ID);
}

TEST(LightTest, TablesNeedATextureManager)
{
    boost::intrusive_ptr<CLight> light = CLight::create();
    EXPECT_EQ(light->getAttenuationTable(nullptr), nullptr);
    // The mark stays set after the failed request, so a later one with a driver still knows that
    // the table has to be fetched.
    EXPECT_EQ(light->getFlags() & CLight::EF_ATTENUATION_STALE, CLight::EF_ATTENUATION_STALE);
}

TEST(LightTest, SpotTableRequestClearsTheStaleMark)
{
    boost::intrusive_ptr<CLight> light = CLight::create();
    EXPECT_EQ(light->getSpotTable(), nullptr);
    // The mark is cleared although the answer is null, so a clear mark does not mean that a spot
    // table exists.
    EXPECT_EQ(light->getFlags() & CLight::EF_SPOT_STALE, 0);
    auto attributes = makeLightContainer();
    light->serializeAttributes(attributes.get());
    EXPECT_EQ(light->getFlags() & CLight::EF_SPOT_STALE, CLight::EF_SPOT_STALE);
    EXPECT_EQ(light->getSpotTable(), nullptr);
    EXPECT_EQ(light->getFlags() & CLight::EF_SPOT_STALE, 0);
}

TEST(LightTest, AccessorSettersMarkTheirTablesStale)
{
    // A new light has both tables marked stale, which would hide what a setter does; the clone
    // starts with the marks clear.
    boost::intrusive_ptr<CLight> light = CLight::create()->clone();
    ASSERT_EQ(light->getFlags(), CLight::EF_CAST_SHADOWS);
    light->setAttenuationX(2.0f);
    EXPECT_EQ(light->getFlags(), CLight::EF_CAST_SHADOWS | CLight::EF_ATTENUATION_STALE);
    // Cloning again clears the mark left by the X setter, so the one seen below comes from the Z
    // setter alone.
    light = light->clone();
    light->setAttenuationZ(4.0f);
    // Each setter changes its own component only: X is 2 from before the clone, Y still 0 and Z
    // now 4.
    EXPECT_EQ(light->getAttenuation(), core::vector3df(2, 0, 4));
    EXPECT_EQ(light->getFlags(), CLight::EF_CAST_SHADOWS | CLight::EF_ATTENUATION_STALE);
    light->setFalloff(3.0f);
    EXPECT_EQ(light->getFlags() & CLight::EF_SPOT_STALE, CLight::EF_SPOT_STALE);
    light->setCastShadows(false);
    EXPECT_FALSE(light->getCastShadows());

    // The intensity is no attribute.
    light->setIntensity(0.25f);
    EXPECT_EQ(light->getIntensity(), 0.25f);
    auto attributes = makeLightContainer();
    light->serializeAttributes(attributes.get());
    // Still the ten attributes of a light with untouched intensity, so the intensity is lost when
    // a light is saved and read back.
    EXPECT_EQ(attributes->getAttributeCount(), 10);
}
