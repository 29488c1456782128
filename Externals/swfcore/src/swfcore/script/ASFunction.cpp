/*
 * Gives script functions their printed form and their prototype member, and takes part in garbage
 * collection for that one extra reference.
 */
#include "swfcore/script/ASFunction.h"

#include <cstdint>
#include <cstdio>

#include "swfcore/script/Player.h"
#include "swfcore/script/StandardMembers.h"

namespace swfcore {

namespace {

char sFunctionText[50];

}  // namespace

const char* ASFunction::toString()
{
    // All functions share this buffer, so a text lasts only until the next call on any of them.
    snprintf(sFunctionText, sizeof sFunctionText, "<function 0x%llx>",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
    return sFunctionText;
}

bool ASFunction::getStandardMember(int32_t index, ASValue& result)
{
    if (index != kPrototypeMember) {
        // False sends getMemberByName on to the ordinary members.
        return false;
    }
    result.setObject(mPrototypeObject.get());
    return true;
}

bool ASFunction::setStandardMember(int32_t index, const ASValue& value)
{
    if (index != kPrototypeMember) {
        return false;
    }
    mPrototypeObject = value.toObject();
    return true;
}

void ASFunction::pushReferents(Player& player)
{
    ASObject::pushReferents(player);
    if (mPrototypeObject) {
        player.pushMarked(mPrototypeObject.get());
    }
}

void ASFunction::clearRefs(int32_t mark)
{
    ASObject::clearRefs(mark);
    // Runs after marking; pushReferents must have pushed the prototype, or a live one would be
    // dropped here.
    if (mPrototypeObject && mPrototypeObject->getMark() < mark) {
        mPrototypeObject = nullptr;
    }
}

}  // namespace swfcore
