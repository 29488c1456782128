/*
 * Checks how display objects answer when nothing richer stands behind them, and how those answers
 * change once a movie does. The parentless cases build a shape or generic character directly on a
 * local player and expect neutral results, such as zero mouse state and scale 1. The movie cases
 * load a small JSON movie, set state on its root movie and read it back through a nested sprite,
 * or edit the root's display list through the base class. One case stands apart and covers matrix
 * arithmetic at its numeric limits. Each test builds its own player or movie, so no state carries
 * over between them.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "DisplayTestSupport.h"
#include "MovieTestSupport.h"
#include "SwfTestSupport.h"
#include "swfcore/display/GenericCharacter.h"
#include "swfcore/display/SpriteInstance.h"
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
    // The owner is null and the id is 1, so a player or id reported by an instance can be told
    // apart from the definition's own.
    ProbeDefinition() : CharacterDef(nullptr, 1) {}
    bool pointTest(float x, float y) override
    {
        askedX = x;
        askedY = y;
        // Accepting every point means a hit test's result depends on the path to this call, not on
        // any geometry.
        return true;
    }
    // Starts at -1 because a test expects a local y of 0; a zero default would look the same as
    // never having been asked.
    float askedX = -1.0f;
    float askedY = -1.0f;
};

TEST(DisplayDefaults, AParentlessObjectAnswersNeutrally)
{
    // Declared ahead of the player and the shape, so it is destroyed after both.
    ScopedLibrary library;
    swfcore::Player player;
    auto shape = make_shape(&player, "s", make_rect(0, 0, 1, 1));
    // The outputs start at 7 so that the zeros below can only come from getMouseState writing
    // them; a call that returned early would leave 7.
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
    // With no root to copy from, the call must leave its argument alone, and a multiplier of 3
    // would reveal a reset.
    untouched.channels[0].mul = 3.0f;
    shape->getRootColorTransform(untouched);
    EXPECT_EQ(untouched.channels[0].mul, 3.0f);
    // A generic object, a display object, an event dispatcher, an object.
    for (const int32_t id : {0, 1, 3, 57}) {
        EXPECT_TRUE(shape->is(id)) << id;
    }
    // A negative case, without which an is() that accepted every id would pass the loop above.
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
    // Only x is scaled, so the point (10, 0) maps through the inverse to 10 / 2 = 5 in x and stays
    // 0 in y. A definition asked with the untransformed point would record 10.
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
    // A negative start value lets the later check for at least 0 prove that display() stored a
    // time even while the object was invisible.
    shape->setLastDisplayTime(-1);
    shape->setVisible(false);
    shape->display();
    // Must be read before the second display(), as it shows that the hidden pass added no draw to
    // the recording.
    EXPECT_EQ(recording.handler.names(), "");
    EXPECT_GE(shape->getLastDisplayTime(), 0);
    shape->setVisible(true);
    shape->display();
    EXPECT_EQ(recording.handler.names(), "draw:s");
}

// The tests need only a non-null callback to install, so it does nothing with its arguments.
void ignore_display(const swfcore::DisplayCallbackInfo&, void*) {}

TEST(DisplayDefaults, ADisplayCallbackMakesTheOverridesOnce)
{
    ScopedLibrary library;
    swfcore::Player player;
    auto shape = make_shape(&player, "s", make_rect(0, 0, 1, 1));
    // The overrides do not exist until something needs them; setting a callback is what creates
    // them here.
    EXPECT_EQ(shape->findTransformExtra(), nullptr);
    int data = 0;
    shape->setDisplayCallback(ignore_display, &data);
    swfcore::TransformExtra* first = shape->findTransformExtra();
    ASSERT_NE(first, nullptr);
    // Setting the callback again must reuse the existing overrides: the pointer stays the same
    // while the data pointer changes from &data to null.
    shape->setDisplayCallback(ignore_display, nullptr);
    EXPECT_EQ(shape->findTransformExtra(), first);
    EXPECT_EQ(first->displayCallbackData, nullptr);
}

TEST(DisplayDefaults, MatrixProductsAndTranslationsStoreZeroOnOverflow)
{
    Matrix big;
    // Doubling 3.0e38 gives 6.0e38, beyond the largest float of about 3.4e38, so the product is
    // stored as 0 rather than infinity. The d entry is judged separately: 1 * 2 = 2 survives.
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
    // The overflow left an ordinary zero behind, so later moves add up normally: 0 + 2 = 2 and 0 +
    // 5 = 5.
    far.concatenateTranslation(2.0f, 5.0f);
    EXPECT_EQ(far.tx, 2.0f);
    EXPECT_EQ(far.ty, 5.0f);
    // A NaN in x clears both parts of the translation. The y sum would have been a finite 5 + 1 =
    // 6, yet 0 is expected.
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
    // With a and d at zero there is no true inverse, so the point is only shifted back: 1 - 4 = -3
    // in x and 1 - 0 = 1 in y.
    singular.inverseTransformPoint(x, y, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(x, -3.0f);
    EXPECT_FLOAT_EQ(y, 1.0f);

    swfcore::Matrix4x4 m4;
    // Index 5 lies on the diagonal of a 4x4 matrix whether it is stored by rows or by columns, so
    // setIdentity must turn the 9 into 1.
    m4.m[5] = 9.0f;
    m4.setIdentity();
    EXPECT_EQ(m4.m[5], 1.0f);
}

// A movie whose root places sprite 5 as "kid".
const char* const kDefaultsMovie = R"({"version": 8, "as3": false, "width": 100, "height": 100, "rate": 10,
  "tags": [{"type": "sprite", "id": 5, "tags": [{"type": "frame"}]},
           {"type": "place", "depth": 1, "id": 5, "name": "kid"}, {"type": "frame"}]})";

// Every value set on the root movie below differs from what a parentless object reports, so a
// sprite falling back to the neutral answer would fail.
TEST(DisplayDefaults, SpritesAnswerFromTheirRootMovieAndDefinition)
{
    swftest::LoadedMovie movie(kDefaultsMovie);
    swfcore::SpriteInstance* root = movie.root();
    // Fatal on mismatch, because at(0) below relies on the list holding an entry.
    ASSERT_EQ(root->getDisplayList().size(), 1);
    auto* kid = static_cast<swfcore::SpriteInstance*>(root->getDisplayList().at(0));
    // The static_cast above does no run-time check, so the class id is confirmed before any sprite
    // method is called through kid.
    ASSERT_TRUE(kid->is(swfcore::SpriteInstance::kSpriteClassId));
    swfcore::RootMovie* rootMovie = movie.movie.get();

    EXPECT_EQ(kid->getOwningDefinition(), kid->getDefinition());
    EXPECT_EQ(root->getOwningDefinition(), movie.definition.get());
    // The sprite's own definition has no character 5: the movie's has.
    EXPECT_EQ(kid->getCharacterDefById(5), kid->getDefinition());
    EXPECT_EQ(kid->getCharacterDefById(99), nullptr);

    swfcore::RGBA background;
    // Alpha is held as a byte and reported as a fraction: 51 / 255 = 0.2.
    background.a = 51;
    rootMovie->setBackgroundColor(background);
    EXPECT_FLOAT_EQ(kid->getBackgroundAlpha(), 0.2f);

    rootMovie->setViewport(0, 0, 300, 300, 0);
    // Guards the next comparison: if the viewport left the scale at 1, a sprite giving the neutral
    // answer would pass unnoticed.
    EXPECT_NE(rootMovie->getDisplayScale(), 1.0f);
    EXPECT_EQ(kid->getStageScale(), rootMovie->getDisplayScale());

    swfcore::ColorTransform tint;
    tint.channels[0].mul = 0.5f;
    rootMovie->setRootColorTransform(tint);
    swfcore::ColorTransform copied;
    kid->getRootColorTransform(copied);
    EXPECT_EQ(copied.channels[0].mul, 0.5f);

    rootMovie->setMouseState(3, 4, 1);
    int32_t x = 0;
    int32_t y = 0;
    int32_t buttons = 0;
    kid->getMouseState(x, y, buttons);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
    EXPECT_EQ(buttons, 1);

    // A generic object asks its parents: the root sprite is the kid's, held
    // weakly; without a parent there is none.
    auto definition = swftest::make_object<ProbeDefinition>();
    swfcore::StrongRef<swfcore::Character> inner(movie.player.createGenericCharacter(definition.get(), kid, 9));
    ASSERT_NE(inner.get(), nullptr);
    EXPECT_EQ(inner->getRootSprite(), root);
    inner->getMouseState(x, y, buttons);
    EXPECT_EQ(x, 3);
    swfcore::StrongRef<swfcore::Character> loose(movie.player.createGenericCharacter(definition.get(), nullptr, 9));
    EXPECT_EQ(loose->getRootSprite(), nullptr);
}

TEST(DisplayDefaults, DisplayListEditsReachOnlySprites)
{
    swftest::LoadedMovie movie(kDefaultsMovie);
    swfcore::Character* root = movie.root();
    swfcore::Character::Placement placement;
    placement.characterId = 5;
    placement.depth = 2;
    const swfcore::String name("twin");
    // The placement holds a pointer to the string, not a copy, so name has to outlive every use of
    // placement in this test.
    placement.name = &name;

    // Through the base: the sprite's timeline operations run.
    swfcore::Character* added = root->addDisplayObject(placement);
    ASSERT_NE(added, nullptr);
    // Each entry of the dump reads depth:character id, name and translation, so "2:5 twin (0,0)"
    // is character 5 at depth 2.
    EXPECT_EQ(swftest::dump_display_list(*movie.root()), "1:5 kid (0,0) 2:5 twin (0,0)");
    const Matrix moved = swftest::make_matrix(7.0f, 8.0f);
    // Addresses the object by depth 2 and passes only a matrix; the dump then shows the name
    // "twin" kept and the position at (7,8).
    root->moveDisplayObject(2, nullptr, &moved, nullptr, 0.0f, 0);
    root->replaceDisplayObject(5, swfcore::String("again"), 1, nullptr, nullptr, nullptr, 0.0f, 0);
    EXPECT_EQ(swftest::dump_display_list(*movie.root()), "1:5 again (0,0) 2:5 twin (7,8)");
    root->removeDisplayObjectByName(name);
    EXPECT_EQ(swftest::dump_display_list(*movie.root()), "1:5 again (0,0)");

    // Any other object takes none of them.
    auto shape = make_shape(&movie.player, "s", make_rect(0, 0, 1, 1));
    swfcore::Character* base = shape.get();
    EXPECT_EQ(base->addDisplayObject(placement), nullptr);
    base->moveDisplayObject(2, nullptr, &moved, nullptr, 0.0f, 0);
    base->replaceDisplayObject(5, name, 2, nullptr, nullptr, nullptr, 0.0f, 0);
    base->replaceDisplayObjectWith(added, name, 2, nullptr, nullptr, nullptr, 0.0f, 0);
    base->removeDisplayObject(1, 5);
    base->removeChild(added);
    // Had the shape taken the move, its tx would be 7; the dump that follows shows that the calls
    // did not reach the root's list either.
    EXPECT_EQ(shape->getMatrix().tx, 0.0f);
    EXPECT_EQ(swftest::dump_display_list(*movie.root()), "1:5 again (0,0)");
}

TEST(DisplayDefaults, ThePlayerMakesGenericObjectsForPlainDefinitions)
{
    ScopedLibrary library;
    swfcore::Player player;
    auto definition = swftest::make_object<ProbeDefinition>();
    // The id 4 and the player come from this call, since the definition itself has id 1 and no
    // player; the checks below tell the two sources apart.
    swfcore::StrongRef<swfcore::Character> made(player.createGenericCharacter(definition.get(), nullptr, 4));
    ASSERT_NE(made.get(), nullptr);
    EXPECT_TRUE(made->is(swfcore::Character::kGenericId));
    EXPECT_EQ(made->getId(), 4);
    EXPECT_EQ(made->getPlayer(), &player);
    EXPECT_EQ(made->getCharacterDef(), definition.get());
    EXPECT_FALSE(made->isPendingConstruction());

    // A definition of a Player makes its instances through it.
    class OwnedDefinition : public swfcore::CharacterDef {
    public:
        explicit OwnedDefinition(swfcore::Player* owner) : CharacterDef(owner, 2) {}
    };
    auto owned = swftest::make_object<OwnedDefinition>(&player);
    // No player is passed here, so the one the instance reports has to come from the definition's
    // owner.
    swfcore::StrongRef<swfcore::Character> instance(owned->createCharacterInstance(nullptr, 2));
    ASSERT_NE(instance.get(), nullptr);
    EXPECT_TRUE(instance->is(swfcore::Character::kGenericId));
    EXPECT_EQ(instance->getPlayer(), &player);
}

}  // namespace
