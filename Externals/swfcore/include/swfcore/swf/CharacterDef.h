#pragma once

#include <cstdint>

#include "swfcore/core/WeakRef.h"
#include "swfcore/script/ASObject.h"

namespace swfcore {

class Character;
class Player;
class Stream;
struct Rect;

// The base of every definition in a movie's dictionary. Definitions are
// shared by reference count and stay off the player's heap list: they hold
// no script values, and the collector never needs to see them.
class CharacterDef : public ASObject {
public:
    enum : int32_t {
        kMovieDefinitionId = 12,
        kTimelineDefinitionId = 13,
        kCharacterDefId = 14,
        kSpriteDefinitionId = 15
    };

    CharacterDef(Player* player, int32_t id);

    bool is(int32_t classId) const override { return classId == kCharacterDefId; }
    // Shapes, static texts, bitmaps and morph shapes draw their instance here.
    virtual void display(Character*) {}
    // The definition's own pixels; nothing is hit by default.
    virtual bool pointTest(float, float) { return false; }
    virtual void getBounds(Rect&) {}
    // A new display object of this definition, with a count the caller
    // takes over. Sprites, buttons, edit texts and videos make their own
    // kinds; every other definition makes a generic display object that
    // the definition draws.
    virtual Character* createCharacterInstance(Character* parent, int32_t id);
    // Static and edit texts read a CSMTextSettings body here.
    virtual void readCSMTextSettings(Stream&) {}
    // Gives a display object of character `characterId` (-1 for a root) the
    // ActionScript 3 class its movie bound to that id; only a movie binds.
    virtual void attachSymbolClass(ASObject*, int32_t) {}
    // The definition with a timeline whose bound class is named `className`
    // exactly, or null; `id` receives the character id of a bound name.
    virtual CharacterDef* findSpriteDefinitionByClassName(const char*, int32_t*) { return nullptr; }

    Player* getPlayer() { return mPlayerRef.get(); }
    int32_t getId() const { return mId; }
    void setId(int32_t id) { mId = id; }

private:
    WeakRef<Player> mPlayerRef;
    int32_t mId;
};

}  // namespace swfcore
