/*
 * Checks how a movie's symbol entries tie script classes to its characters, how an object is given
 * the tied class, and how frame labels reach scripts. The symbol tests assemble two small classes
 * into a movie, put its bytes in the recording host under a path and let read_movie open that
 * path; the results are then read from the player's class registry and the movie definition. Each
 * ScopedLibrary is declared before the Player and the movies, so the library is shut down after
 * they are gone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "Avm2TestSupport.h"
#include "SwfTestSupport.h"
#include "SwfWriter.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASFrameLabel.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/ClassRegistry.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/MovieDefImpl.h"
#include "swfcore/swf/MovieReader.h"
#include "swfcore/swf/SpriteDefinition.h"

namespace {

using swfcore::ASClass;
using swfcore::MovieDefImpl;
using swfcore::Player;
using swfcore::String;
using swfcore::StrongRef;
using swftest::ScopedLibrary;
using swfwrite::SwfWriter;

// Two classes of package "game": Hero and Tile.
const char* const kSymbolClasses = R"(
ns $pub package "game"
mn $Hero qname $pub "Hero"
mn $Tile qname $pub "Tile"
method $m
end
body $m
  returnvoid
end
class $Hero
  name $Hero
  super "Object"
  iinit $m
  cinit $m
end
class $Tile
  name $Tile
  super "Object"
  iinit $m
  cinit $m
end
)";

ASClass* symbol_test_class(Player& player, const char* name)
{
    return player.getClassRegistry().lookupClass(String("game"), String(name), false);
}

StrongRef<MovieDefImpl> symbol_test_read(ScopedLibrary& library, Player& player, const SwfWriter& w,
                                         const std::string& path)
{
    // The bytes must be in place before read_movie runs, as the host answers null for a path it
    // does not hold. Using a path again replaces the earlier movie's bytes.
    library.host.files[path] = w.finish(true);
    return swfcore::read_movie(&player, path.c_str());
}

// A movie with the classes, a sprite 5, a bitmap 6 and the SymbolClass
// entries given.
SwfWriter symbol_test_movie(bool as3, const std::vector<std::pair<uint16_t, std::string>>& symbols)
{
    SwfWriter w;
    w.as3 = as3;
    w.addAbc(swftest::assemble_abc(kSymbolClasses, false), "classes", false);
    SwfWriter inner;
    inner.showFrame();
    w.addSprite(5, inner);
    w.addLossless(6, true, 5, 1, 1, {0xFF, 1, 2, 3});
    // Added after the classes, the sprite and the bitmap, so an entry refers to things the movie
    // has already been given.
    w.addSymbols(symbols);
    w.showFrame();
    return w;
}

TEST(SymbolClasses, BindingClassesToCharacters)
{
    const struct {
        const char* name;
        bool as3;
        std::vector<std::pair<uint16_t, std::string>> symbols;
        // A failed ASSERT inside a check returns from that lambda alone, so the loop still goes on
        // to the next case.
        std::function<void(Player&, MovieDefImpl&)> check;
    } cases[] = {
        {"a sprite's class is bound to its definition and exported under its name",
         true,
         {{5, "game.Hero"}},
         [](Player& player, MovieDefImpl& m) {
             ASClass* hero = symbol_test_class(player, "Hero");
             ASSERT_NE(hero, nullptr);
             // The class must point at the very definition the movie holds under id 5, not at an
             // equal one.
             EXPECT_EQ(hero->getLinkedDefinition(), m.getCharacterDef(5));
             EXPECT_EQ(hero->getCharacterId(), 5);
             EXPECT_EQ(m.getExportedResource("game.Hero"), m.getCharacterDef(5));
             // Starts at a value no character here has, so finding 5 afterwards proves the call
             // stored it.
             int32_t id = -1;
             EXPECT_EQ(m.findSpriteDefinitionByClassName("game.Hero", &id), m.getCharacterDef(5));
             EXPECT_EQ(id, 5);
             // Names are matched by exact case, and a caller that does not want the id may pass
             // null.
             EXPECT_EQ(m.findSpriteDefinitionByClassName("game.hero", nullptr), nullptr);
         }},
        {"a bitmap's class is bound to the bitmap character, which has no timeline",
         true,
         {{6, "game.Tile"}},
         [](Player& player, MovieDefImpl& m) {
             ASClass* tile = symbol_test_class(player, "Tile");
             ASSERT_NE(tile, nullptr);
             EXPECT_EQ(tile->getLinkedDefinition(), m.getBitmapCharacter(6));
             int32_t id = -1;
             // A null result does not mean the name is unknown: the id is still filled in with 6.
             // A caller that needs the character rather than a timeline has to look at the id.
             EXPECT_EQ(m.findSpriteDefinitionByClassName("game.Tile", &id), nullptr);
             EXPECT_EQ(id, 6);
         }},
        {"a class that does not exist is only recorded",
         true,
         {{5, "game.Ghost"}},
         [](Player&, MovieDefImpl& m) {
             // The entry is kept by id even though no class answers to the name, but nothing is
             // exported for it.
             EXPECT_STREQ(m.getSymbolClass(5)->c_str(), "game.Ghost");
             EXPECT_EQ(m.getExportCount(), 0);
         }},
        {"an ActionScript 2 player binds nothing",
         false,
         {{5, "game.Hero"}},
         [](Player& player, MovieDefImpl& m) {
             // The class itself is loaded and can be looked up; it just has no link to the sprite.
             EXPECT_EQ(symbol_test_class(player, "Hero")->getLinkedDefinition(), nullptr);
             EXPECT_EQ(m.getExportCount(), 0);
             // The search by class name still finds sprite 5 with no export and no bound class, so
             // it does not depend on either.
             EXPECT_NE(m.findSpriteDefinitionByClassName("game.Hero", nullptr), nullptr);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedLibrary library;
        Player player;
        StrongRef<MovieDefImpl> movie = symbol_test_read(library, player, symbol_test_movie(c.as3, c.symbols), "a.swf");
        ASSERT_NE(movie.get(), nullptr);
        // Reading must be silent in each case, including the one that names a class that does not
        // exist.
        EXPECT_EQ(library.host.printed(), "");
        c.check(player, *movie);
    }
}

TEST(SymbolClasses, AClassBoundByOneMovieStaysWithIt)
{
    ScopedLibrary library;
    Player player;
    // Both movies bring their own game.Hero and bind it to their own sprite 5, but they share one
    // player and so one class registry. The order of the two reads decides which movie gets the
    // class.
    StrongRef<MovieDefImpl> first =
        symbol_test_read(library, player, symbol_test_movie(true, {{5, "game.Hero"}}), "first.swf");
    StrongRef<MovieDefImpl> second =
        symbol_test_read(library, player, symbol_test_movie(true, {{5, "game.Hero"}}), "second.swf");
    EXPECT_NE(library.host.printed().find("symbol class already registered: game.Hero\n"), std::string::npos)
        << library.host.printed();
    // The later movie neither takes over the link nor exports the name, although its sprite was
    // read too.
    EXPECT_EQ(symbol_test_class(player, "Hero")->getLinkedDefinition(), first->getCharacterDef(5));
    EXPECT_EQ(second->getExportCount(), 0);
    // The binding only observes its definition.
    first = nullptr;
    // The class stays in the player's registry after the movie is released, and its link must then
    // read as null instead of pointing at a freed definition.
    EXPECT_EQ(symbol_test_class(player, "Hero")->getLinkedDefinition(), nullptr);
}

TEST(SymbolClasses, AttachingTheBoundClassToADisplayObject)
{
    // Id 0 does have an entry, game.Tile, yet passing 0 attaches nothing, while -1 is turned into
    // 0 for the lookup. That keeps a script-made sprite from being given the class meant for the
    // root.
    const struct {
        const char* name;
        int32_t characterId;
        const char* attached;
    } cases[] = {
        {"the sprite's id", 5, "Hero"},
        {"an id without a class", 6, nullptr},
        {"a root, whose -1 takes the movie's own class, bound to id 0", -1, "Tile"},
        {"a script-made sprite, whose id is 0 itself", 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedLibrary library;
        Player player;
        StrongRef<MovieDefImpl> movie =
            symbol_test_read(library, player, symbol_test_movie(true, {{5, "game.Hero"}, {0, "game.Tile"}}), "a.swf");
        // Built by placement new in memory from swf_new and held by the StrongRef, which is
        // released before the movie and the player because it is declared after them. The object
        // starts without a class, which the null cases rely on.
        StrongRef<swfcore::ASObject> instance(new (swfcore::swf_new(sizeof(swfcore::ASObject)))
                                                  swfcore::ASObject(&player));
        movie->attachSymbolClass(instance.get(), c.characterId);
        if (c.attached != nullptr) {
            ASClass* bound = symbol_test_class(player, c.attached);
            ASSERT_NE(bound, nullptr);
            EXPECT_EQ(instance->getClass(), bound);
            // Attaching must also leave the class initialised; nothing earlier in this test asks
            // for that.
            EXPECT_TRUE(bound->isInitialised());
        } else {
            EXPECT_EQ(instance->getClass(), nullptr);
        }
        // A sprite definition attaches nothing itself.
        swfcore::CharacterDef* sprite = movie->getCharacterDef(5);
        ASSERT_NE(sprite, nullptr);
        // The same name asked of the movie would find this sprite; asked of the sprite's own
        // definition it gives null.
        EXPECT_EQ(sprite->findSpriteDefinitionByClassName("game.Hero", nullptr), nullptr);
    }
}

// Labels reach scripts as an array of frame labels by ascending frame, the
// same array on every request, for the movie and for its sprites.
TEST(SymbolClasses, FrameLabelArrays)
{
    ScopedLibrary library;
    Player player;
    SwfWriter w;
    w.as3 = false;
    SwfWriter inner;
    inner.showFrame();
    // A label belongs to the frame being built, counted from 0. One showFrame has already ended
    // frame 0, so "spin" lands on frame 1.
    inner.addFrameLabel("spin");
    inner.showFrame();
    w.addSprite(3, inner);
    SwfWriter empty;
    empty.showFrame();
    w.addSprite(4, empty);
    w.showFrame();
    // By the same count "two" and "second" share frame 1, and "three", after another showFrame, is
    // on frame 2.
    w.addFrameLabel("two");
    w.addFrameLabel("second");
    w.showFrame();
    w.addFrameLabel("three");
    w.showFrame();
    library.host.files["labels.swf"] = w.finish(false);
    StrongRef<MovieDefImpl> movie = swfcore::read_movie(&player, "labels.swf");
    // Taken before the first label array is requested, so the comparison at the end would reveal
    // arrays or labels added to the player's count.
    const int32_t heap = player.getHeapObjectCount();
    const struct {
        const char* name;
        // Characters come back as CharacterDef pointers; the static casts below hold because ids 3
        // and 4 were written as sprites.
        swfcore::MovieDefinition* definition;
        // One entry for each label, not for each frame, so frame 1 appears twice for the movie.
        std::vector<int32_t> frames;
    } cases[] = {
        {"movie", movie.get(), {1, 1, 2}},
        {"sprite", static_cast<swfcore::MovieDefinition*>(movie->getCharacterDef(3)), {1}},
        {"no labels", static_cast<swfcore::MovieDefinition*>(movie->getCharacterDef(4)), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        swfcore::ASObject* array = c.definition->getFrameLabels();
        // A definition without labels must give an empty array, not null.
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(c.definition->getFrameLabels(), array);
        swfcore::ASValue length;
        array->getMemberByName(String("length"), length);
        ASSERT_EQ(length.toInt(), int32_t(c.frames.size()));
        for (size_t i = 0; i < c.frames.size(); ++i) {
            swfcore::ASValue element;
            // Elements are fetched as a script would, with the index as a decimal member name such
            // as "0".
            array->getMemberByName(String(std::to_string(i).c_str()), element);
            ASSERT_NE(element.toObject(), nullptr);
            // Confirms the type before the unchecked cast below.
            ASSERT_TRUE(element.toObject()->is(swfcore::ASFrameLabel::kFrameLabelId));
            auto* label = static_cast<swfcore::ASFrameLabel*>(element.toObject());
            EXPECT_EQ(label->getFrame(), c.frames[i]);
            int32_t frame = -1;
            // Goes the other way, from the label's name to its frame, so both names on frame 1
            // must lead back to 1.
            EXPECT_TRUE(c.definition->getLabeledFrame(label->getName()->c_str(), &frame));
            EXPECT_EQ(frame, c.frames[i]);
        }
    }
    // Kept by the definitions, outside the collector's list.
    EXPECT_EQ(player.getHeapObjectCount(), heap);
}

}  // namespace
