/*
 * Script-side colour control of a display object: an ASColor holds a target character, and its
 * four native methods read or replace that character's ColorTransform. The methods first resolve
 * the target through live_target, so a call on a non-ASColor object, or after the character has
 * died, does nothing. The getters build their numbers from multiply terms reduced to bytes. The
 * setters start from a fresh ColorTransform and hand it to the target whole, so terms they do not
 * fill are not carried over from the old transform.
 */
#include "swfcore/builtins/ASColor.h"

#include <cmath>
#include <new>

#include "swfcore/builtins/NativeMembers.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/FiniteFloat.h"
#include "swfcore/core/String.h"
#include "swfcore/display/Character.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/Player.h"

namespace swfcore {

namespace ascolor_natives {

// The eight transform members, in the order getTransform writes them.
constexpr const char* kTransformMembers[4][2] = {{"ra", "rb"}, {"ga", "gb"}, {"ba", "bb"}, {"aa", "ab"}};

// Null both for a `this` of another class and for a target that is gone or dead, so callers need a
// single check.
Character* live_target(const FunctionCall& call)
{
    ASColor* color = as_cast<ASColor::kColorId, ASColor>(call.thisObject);
    return color != nullptr ? color->getLiveTarget() : nullptr;
}

// A multiply term as a byte: ceiling of 255 times it, kept to its low 8
// bits. The add terms never take part.
int32_t multiply_byte(float multiply)
{
    const double scaled = std::ceil(double(multiply) * 255.0);
    // Tested before the cast because converting NaN, an infinity or an out-of-range double to an
    // integer is undefined; such terms read as 0.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 2147483648.0) {
        return 0;
    }
    // Values outside 0..255 wrap instead of clamping: 0.5 gives 127.5, then 128, while 1.5 gives
    // 383, which becomes 127, and -1.0 gives -255, which becomes 1.
    return int32_t(int64_t(scaled) & 255);
}

void get_rgb(const FunctionCall& call)
{
    Character* target = live_target(call);
    if (target == nullptr || call.result == nullptr) {
        return;
    }
    const ColorTransform& transform = target->getColorTransform();
    const int32_t r = multiply_byte(transform.channels[0].mul);
    const int32_t g = multiply_byte(transform.channels[1].mul);
    const int32_t b = multiply_byte(transform.channels[2].mul);
    // Packed as 0xRRGGBB: multiply terms 1.0, 0.5 and 0 give 255, 128 and 0, hence 16744448
    // (0xFF8000).
    call.result->setNumber(double(r * 65536 + g * 256 + b));
}

void set_rgb(const FunctionCall& call)
{
    Character* target = live_target(call);
    if (target == nullptr || call.nargs < 1) {
        return;
    }
    // Unsigned, so the shifts below are well defined for negative script numbers too.
    const uint32_t c = uint32_t(call.arg(0).toInt());
    ColorTransform transform;
    for (int32_t channel = 0; channel < 3; ++channel) {
        transform.channels[channel].mul = 0.0f;
        // Shifts of 16, 8 and 0 pick red, green and blue: 0xFF8040 yields 255, 128 and 64. With
        // the multiply term at 0 the add term alone decides the channel; alpha is left at its
        // default.
        transform.channels[channel].add = float((c >> (16 - 8 * channel)) & 255);
    }
    target->setColorTransform(transform);
}

void get_transform(const FunctionCall& call)
{
    Character* target = live_target(call);
    if (target == nullptr || call.result == nullptr) {
        return;
    }
    void* block = swf_new(sizeof(ASObject));
    // swf_new returns raw memory and may fail, hence the placement new and the null test. The
    // strong reference keeps the object alive while its members are filled in.
    const StrongRef<ASObject> result(block != nullptr ? new (block) ASObject(call.player()) : nullptr);
    if (!result) {
        return;
    }
    const ColorTransform& transform = target->getColorTransform();
    for (int32_t channel = 0; channel < 4; ++channel) {
        const int32_t m = multiply_byte(transform.channels[channel].mul);
        // Computed in single precision, as the percentage always was.
        const float percent = float(m) / 255.0f * 100.0f;
        result->setMemberByName(String(kTransformMembers[channel][0]), ASValue(double(percent)));
        result->setMemberByName(String(kTransformMembers[channel][1]), ASValue(double(m)));
    }
    call.result->setObject(result.get());
}

void set_transform(const FunctionCall& call)
{
    Character* target = live_target(call);
    ASObject* source = call.nargs >= 1 ? call.arg(0).toObject() : nullptr;
    if (target == nullptr || source == nullptr) {
        return;
    }
    ColorTransform transform;
    for (int32_t channel = 0; channel < 4; ++channel) {
        ASValue value;
        if (source->getMemberByName(String(kTransformMembers[channel][0]), value)) {
            // Scripts give this term as a percentage, so 50 becomes 0.5; the add term below is
            // taken without scaling. A member the source lacks leaves the default term in place.
            transform.channels[channel].mul = set_finite_float(value.toNumber() / 100.0);
        }
        if (source->getMemberByName(String(kTransformMembers[channel][1]), value)) {
            transform.channels[channel].add = set_finite_float(value.toNumber());
        }
    }
    target->setColorTransform(transform);
}

constexpr native_members::NativeMember kColorMethods[] = {
    {"getRGB", get_rgb},
    {"setRGB", set_rgb},
    {"getTransform", get_transform},
    {"setTransform", set_transform},
};

}  // namespace ascolor_natives

ASColor::ASColor(Player* player, Character* target) : ASObject(player), mTarget(target)
{
    // The target's transform is copied at construction, so later changes to the character do not
    // alter the copy.
    if (target != nullptr) {
        mInitialTransform = target->getColorTransform();
    }
    native_members::add_native_members(this, ascolor_natives::kColorMethods);
}

Character* ASColor::getLiveTarget()
{
    Character* target = mTarget.get();
    return target != nullptr && target->isAlive() ? target : nullptr;
}

void ASColor::create(const FunctionCall& call)
{
    // Exactly one argument that resolves to a display object is required; otherwise the call's
    // result is left untouched.
    Character* target = call.nargs == 1 ? native_members::display_object_of(call.arg(0).toObject()) : nullptr;
    if (target == nullptr || call.result == nullptr) {
        return;
    }
    void* block = swf_new(sizeof(ASColor));
    const StrongRef<ASColor> color(block != nullptr ? new (block) ASColor(call.player(), target) : nullptr);
    if (!color) {
        return;
    }
    Player* player = call.player();
    ASValue constructor;
    // The new object is linked to whatever the global "Color" holds at this moment; without a
    // player, a global object or that member it simply has no constructor set here.
    if (player != nullptr && player->getGlobal() != nullptr &&
        player->getGlobal()->getMemberByName(String("Color"), constructor)) {
        color->setConstructor(constructor);
    }
    call.result->setObject(color.get());
}

}  // namespace swfcore
