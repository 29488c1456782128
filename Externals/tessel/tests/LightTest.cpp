#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/CMatrixBlockPool.h"
#include "tessel/io/CAttributes.h"
#include "tessel/video/CLight.h"

using namespace tessel;
using namespace tessel::io;
using tessel::video::CLight;

namespace {

boost::intrusive_ptr<CAttributes> makeContainer()
{
    return boost::intrusive_ptr<CAttributes>(new CAttributes(nullptr));
}

}  // namespace

TEST(LightTest, NewLightValues)
{
    boost::intrusive_ptr<CLight> light = CLight::create();
    EXPECT_EQ(light->getReferenceCount(), 1);
    EXPECT_EQ(light->getType(), video::ELT_POINT);
    EXPECT_EQ(light->getAmbientColor(), video::SColorf(0, 0, 0, 1));
    EXPECT_EQ(light->getDiffuseColor(), video::SColorf(1, 1, 1, 1));
    EXPECT_EQ(light->getAttenuation(), core::vector3df(1, 0, 0));
    EXPECT_FLOAT_EQ(light->getRadius(), 5.3251162e18f);
    EXPECT_EQ(light->getOuterConeAngle(), 45.0f);
    EXPECT_EQ(light->getFlags(), CLight::EF_CAST_SHADOWS | CLight::EF_ATTENUATION_STALE | CLight::EF_SPOT_STALE);
    EXPECT_TRUE(light->getTransformationHolder().isOwned());
    EXPECT_EQ(light->getTransformation(), core::matrix4());

    const char* const* names = video::getLightTypeNames();
    EXPECT_STREQ(names[0], "Point");
    EXPECT_STREQ(names[3], "Ambient");
    EXPECT_EQ(names[4], nullptr);
}

TEST(LightTest, WritesTenAttributesInOrder)
{
    boost::intrusive_ptr<CLight> light = CLight::create();
    auto attributes = makeContainer();
    attributes->beginGroup("Light");
    // A clone starts with clear stale flags, so the write's own mark shows.
    boost::intrusive_ptr<CLight> fresh = light->clone();
    EXPECT_EQ(fresh->getFlags(), CLight::EF_CAST_SHADOWS);
    fresh->serializeAttributes(attributes.get());
    EXPECT_EQ(fresh->getFlags() & CLight::EF_SPOT_STALE, CLight::EF_SPOT_STALE);
    attributes->endGroup();

    ASSERT_TRUE(attributes->enterGroup(0));
    const char* expected[] = {"Type", "AmbientColor", "DiffuseColor", "SpecularColor", "Attenuation",
                              "Radius", "InnerConeAngle", "OuterConeAngle", "Falloff", "CastShadows"};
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

    auto attributes = makeContainer();
    attributes->beginGroup("Light");
    light->serializeAttributes(attributes.get());
    attributes->endGroup();

    boost::intrusive_ptr<CLight> read = CLight::create();
    attributes->beginGroup("Light");
    read->deserializeAttributes(attributes.get());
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
        first.push_back(attributes->getStringW(i));
    }
    attributes->endGroup();
    ASSERT_TRUE(attributes->enterGroup(1));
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
    const Case cases[] = {{"Spot", video::ELT_SPOT}, {"spot", video::ELT_DIRECTIONAL}, {"Ambient", video::ELT_AMBIENT}, {"", video::ELT_DIRECTIONAL}};
    for (const Case& c : cases) {
        auto attributes = makeContainer();
        attributes->addEnum("Type", c.text, nullptr);
        boost::intrusive_ptr<CLight> light = CLight::create();
        light->setType(video::ELT_DIRECTIONAL);
        light->deserializeAttributes(attributes.get());
        EXPECT_EQ(light->getType(), c.expected) << c.text;
    }

    auto empty = makeContainer();
    boost::intrusive_ptr<CLight> light = CLight::create();
    light->deserializeAttributes(empty.get());
    EXPECT_EQ(light->getType(), video::ELT_POINT);
    EXPECT_EQ(light->getDiffuseColor(), video::SColorf(0, 0, 0, 1));
    EXPECT_EQ(light->getAttenuation(), core::vector3df(0, 0, 0));
    EXPECT_EQ(light->getRadius(), 0.0f);
    EXPECT_FALSE(light->getCastShadows());

    light->setType(7);
    auto out = makeContainer();
    light->serializeAttributes(out.get());
    EXPECT_STREQ(out->getEnum("Type"), "");
}

TEST(LightTest, AttenuationGeneratorKeyAndValues)
{
    boost::intrusive_ptr<video::CLightAttenuationGenerator> a(new video::CLightAttenuationGenerator(core::vector3df(1, 0, 0)));
    EXPECT_EQ(a->getKey(), "Att00000001000000000000000000");
    boost::intrusive_ptr<video::CLightAttenuationGenerator> b(new video::CLightAttenuationGenerator(core::vector3df(1, 0.5f, 0)));
    boost::intrusive_ptr<video::CLightAttenuationGenerator> c(new video::CLightAttenuationGenerator(core::vector3df(1, 0.9f, 0)));
    EXPECT_EQ(b->getKey(), c->getKey());
    boost::intrusive_ptr<video::CLightAttenuationGenerator> d(new video::CLightAttenuationGenerator(core::vector3df(-1, 2, 300)));
    EXPECT_EQ(d->getKey(), "Attffffffff000000020000012c00");

    std::vector<f32> values(512, -1.0f);
    a->fill(values.data(), 512);
    EXPECT_EQ(values.front(), 1.0f);
    EXPECT_EQ(values.back(), 0.001953125f);
    std::vector<f32> untouched(1, -1.0f);
    a->fill(untouched.data(), 0);
    EXPECT_EQ(untouched[0], -1.0f);
}

TEST(LightTest, TransformationHolderBorrowsAndOwns)
{
    video::CLightTransformation* holder = nullptr;
    boost::intrusive_ptr<CLight> light = CLight::create(&holder);
    ASSERT_EQ(holder, &light->getTransformationHolder());
    EXPECT_FALSE(holder->isOwned());
    EXPECT_EQ(light->getTransformation(), core::matrix4());

    core::matrix4 nodeMatrix;
    nodeMatrix.setTranslation(core::vector3df(4, 5, 6));
    holder->borrow(&nodeMatrix);
    EXPECT_EQ(&light->getTransformation(), &nodeMatrix);

    holder->makeOwned();
    EXPECT_TRUE(holder->isOwned());
    EXPECT_NE(&light->getTransformation(), &nodeMatrix);
    EXPECT_EQ(light->getTransformation(), nodeMatrix);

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
    EXPECT_EQ(copy->getFlags(), CLight::EF_CAST_SHADOWS);
    EXPECT_EQ(copy->getFalloff(), 9.0f);
}
