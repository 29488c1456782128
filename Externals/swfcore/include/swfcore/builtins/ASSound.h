#pragma once

#include <cstdint>

#include "swfcore/core/WeakRef.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/FunctionCall.h"

namespace swfcore {

class Character;

// The ActionScript 2 Sound (class id 22) over the player's sound back end.
// Without a usable back end (get_sound_handler answers null) the methods
// that would play, stop or load do nothing and `position` reads undefined;
// misuse is still reported.
class ASSound : public ASObject {
public:
    static constexpr int32_t kSoundId = 22;
    // Class id of a sound definition in a movie's dictionary.
    static constexpr int32_t kSoundSampleId = 17;

    ASSound(Player* player, Character* target);

    bool is(int32_t classId) const override { return classId == kSoundId || ASObject::is(classId); }

    int32_t getSoundId() const { return mId; }
    bool ownsSound() const { return mLoaded; }
    // The target while it is alive and placed, else null.
    Character* getLiveTarget();
    // Takes a sound the back end loaded for this object, releasing the one
    // it loaded before.
    void adoptLoadedSound(int32_t id);

    // The global Sound: a new sound with no id, bound to the display object
    // its argument names (a path or a display object), when there is one.
    static void create(const FunctionCall& call);

protected:
    ~ASSound() override;

private:
    void releaseLoaded();

    int32_t mId = -1;
    bool mLoaded = false;
    WeakRef<Character> mTarget;
};

inline void as_global_sound_ctor(const FunctionCall& call)
{
    ASSound::create(call);
}

}  // namespace swfcore
