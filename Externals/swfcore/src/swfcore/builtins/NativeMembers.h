#pragma once

#include <cstddef>
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/String.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/script/ASCppFunction.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/FunctionCall.h"

namespace swfcore::native_members {

// A method an object gets as a do-not-enumerate member when it is built.
struct NativeMember {
    const char* name;
    NativeFunction native;
};

template <size_t N>
void add_native_members(ASObject* object, const NativeMember (&members)[N])
{
    for (const NativeMember& member : members) {
        void* block = swf_new(sizeof(ASCppFunction));
        ASValue value(block != nullptr ? new (block) ASCppFunction(object->getPlayer(), member.native, 0) : nullptr);
        object->setBuiltinMember(String(member.name), value);
    }
}

// The display object an object stands for, or null. Objects of the script
// layer may answer the display classes without being display objects (the
// interpreter's sprite stand-in), so the class is checked for real.
inline Character* display_object_of(ASObject* object)
{
    return object != nullptr && object->is(ASObject::kCharacterId) ? dynamic_cast<Character*>(object) : nullptr;
}

inline SpriteInstance* sprite_of(ASObject* object)
{
    return object != nullptr && object->is(SpriteInstance::kSpriteClassId) ? dynamic_cast<SpriteInstance*>(object)
                                                                           : nullptr;
}

}  // namespace swfcore::native_members
