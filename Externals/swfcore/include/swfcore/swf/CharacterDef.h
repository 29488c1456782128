#pragma once

#include <cstdint>

#include "swfcore/core/WeakRef.h"
#include "swfcore/script/ASObject.h"

namespace swfcore {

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
    // The definition's own pixels; nothing is hit by default.
    virtual bool pointTest(float, float) { return false; }
    virtual void getBounds(Rect&) {}
    // Static and edit texts read a CSMTextSettings body here.
    virtual void readCSMTextSettings(Stream&) {}

    Player* getPlayer() { return mPlayerRef.get(); }
    int32_t getId() const { return mId; }
    void setId(int32_t id) { mId = id; }

private:
    WeakRef<Player> mPlayerRef;
    int32_t mId;
};

}  // namespace swfcore
