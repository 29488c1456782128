#pragma once

#include <cstdint>

#include "swfcore/core/WeakRef.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/swf/ColorTransform.h"

namespace swfcore {

class Character;

// The ActionScript 2 Color (class id 21): reads and writes the colour
// transform of a display object it holds weakly. Once that object left the
// display list (or died) every method does nothing and answers nothing.
class ASColor : public ASObject {
public:
    static constexpr int32_t kColorId = 21;

    ASColor(Player* player, Character* target);

    bool is(int32_t classId) const override { return classId == kColorId || ASObject::is(classId); }

    // The target while it is alive and placed, else null.
    Character* getLiveTarget();

    // The global Color: with exactly one argument holding a display object,
    // a new Color bound to it; otherwise no result.
    static void create(const FunctionCall& call);

protected:
    ~ASColor() override = default;

private:
    WeakRef<Character> mTarget;
    // The target's transform when the object was made; nothing reads it.
    ColorTransform mInitialTransform;
};

inline void as_global_color_ctor(const FunctionCall& call)
{
    ASColor::create(call);
}

}  // namespace swfcore
