#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "DisplayTestSupport.h"
#include "SwfTestSupport.h"
#include "swfcore/display/GenericCharacter.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/Matrix.h"

namespace {

using swfcore::Matrix;
using swftest::make_rect;
using swftest::make_shape;
using swftest::ScopedLibrary;

// A definition that notes the local point it was asked about.
class ProbeDefinition : public swfcore::CharacterDef {
public:
    ProbeDefinition() : CharacterDef(nullptr, 1) {}
    bool pointTest(float x, float y) override
    {
        askedX = x;
        askedY = y;
        return true;
    }
    float askedX = -1.0f;
    float askedY = -1.0f;
};

TEST(DisplayDefaults, AParentlessObjectAnswersNeutrally)
{
    ScopedLibrary library;
    swfcore::Player player;
    auto shape = make_shape(&player, "s", make_rect(0, 0, 1, 1));
    int32_t x = 7;
    int32_t y = 7;
    int32_t buttons = 7;
    shape->getMouseState(x, y, buttons);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(buttons, 0);
    EXPECT_EQ(shape->getCharacterDefById(1), nullptr);
    EXPECT_EQ(shape->getOwningDefinition(), nullptr);
    EXPECT_EQ(shape->getStageScale(), 1.0f);
    EXPECT_EQ(shape->getBackgroundAlpha(), 1.0f);
    EXPECT_STREQ(shape->getTextByName(swfcore::String("t")), "");
    swfcore::ColorTransform untouched;
    untouched.channels[0].mul = 3.0f;
    shape->getRootColorTransform(untouched);
    EXPECT_EQ(untouched.channels[0].mul, 3.0f);
    // A generic object, a display object, an event dispatcher, an object.
    for (const int32_t id : {0, 1, 3, 57}) {
        EXPECT_TRUE(shape->is(id)) << id;
    }
    EXPECT_FALSE(shape->is(2));
    EXPECT_FALSE(shape->isPendingConstruction());
    EXPECT_FALSE(shape->isAlive());
}

TEST(DisplayDefaults, APointTestAsksTheDefinitionInLocalSpace)
{
    ScopedLibrary library;
    swfcore::Player player;
    auto definition = swftest::make_object<ProbeDefinition>();
    auto shape = swftest::make_object<swfcore::GenericCharacter>(&player, definition.get(), nullptr, 1);
    Matrix scaled;
    scaled.a = 2.0f;
    shape->setMatrix(scaled);
    EXPECT_EQ(shape->hitTest(10.0f, 0.0f), shape.get());
    EXPECT_FLOAT_EQ(definition->askedX, 5.0f);
    EXPECT_FLOAT_EQ(definition->askedY, 0.0f);
}

TEST(DisplayDefaults, AnInvisibleObjectDrawsNothingButRecordsItsTime)
{
    ScopedLibrary library;
    swftest::ScopedRecordingHandler recording;
    swfcore::Player player;
    auto shape = make_shape(&player, "s", make_rect(0, 0, 1, 1));
    shape->setLastDisplayTime(-1);
    shape->setVisible(false);
    shape->display();
    EXPECT_EQ(recording.handler.names(), "");
    EXPECT_GE(shape->getLastDisplayTime(), 0);
    shape->setVisible(true);
    shape->display();
    EXPECT_EQ(recording.handler.names(), "draw:s");
}

void ignore_display(const swfcore::DisplayCallbackInfo&, void*) {}

TEST(DisplayDefaults, ADisplayCallbackMakesTheOverridesOnce)
{
    ScopedLibrary library;
    swfcore::Player player;
    auto shape = make_shape(&player, "s", make_rect(0, 0, 1, 1));
    EXPECT_EQ(shape->findTransformExtra(), nullptr);
    int data = 0;
    shape->setDisplayCallback(ignore_display, &data);
    swfcore::TransformExtra* first = shape->findTransformExtra();
    ASSERT_NE(first, nullptr);
    shape->setDisplayCallback(ignore_display, nullptr);
    EXPECT_EQ(shape->findTransformExtra(), first);
    EXPECT_EQ(first->displayCallbackData, nullptr);
}

TEST(DisplayDefaults, MatrixProductsAndTranslationsStoreZeroOnOverflow)
{
    Matrix big;
    big.a = 3.0e38f;
    Matrix twice;
    twice.a = 2.0f;
    twice.d = 2.0f;
    big.concatenate(twice);
    EXPECT_EQ(big.a, 0.0f);
    EXPECT_EQ(big.d, 2.0f);

    Matrix far;
    far.tx = 3.0e38f;
    far.concatenateTranslation(3.0e38f, 0.0f);
    EXPECT_EQ(far.tx, 0.0f);
    far.concatenateTranslation(2.0f, 5.0f);
    EXPECT_EQ(far.tx, 2.0f);
    EXPECT_EQ(far.ty, 5.0f);
    far.concatenateTranslation(NAN, 1.0f);
    EXPECT_EQ(far.tx, 0.0f);
    EXPECT_EQ(far.ty, 0.0f);

    // A singular matrix inverts to the identity with the translation negated.
    Matrix singular;
    singular.a = 0.0f;
    singular.d = 0.0f;
    singular.tx = 4.0f;
    float x = 0.0f;
    float y = 0.0f;
    singular.inverseTransformPoint(x, y, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(x, -3.0f);
    EXPECT_FLOAT_EQ(y, 1.0f);

    swfcore::Matrix4x4 m4;
    m4.m[5] = 9.0f;
    m4.setIdentity();
    EXPECT_EQ(m4.m[5], 1.0f);
}

}  // namespace
