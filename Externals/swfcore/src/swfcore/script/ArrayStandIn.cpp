/*
 * Imitates an array with a plain object that keeps its elements as members named by decimal index
 * beside a "length" member.
 */
#include "swfcore/script/ArrayStandIn.h"

#include <cstdio>
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASObject.h"

namespace swfcore {

StrongRef<ASObject> new_array_stand_in(Player* player)
{
    void* block = swf_new(sizeof(ASObject));
    // Constructing in a null block would be invalid, so a failed allocation returns an empty
    // reference.
    if (block == nullptr) {
        return nullptr;
    }
    StrongRef<ASObject> array(new (block) ASObject(player));
    array->setMemberByName(String("length"), ASValue(0));
    return array;
}

void array_stand_in_push(ASObject* array, const ASValue& value)
{
    ASValue length;
    array->getMemberByName(String("length"), length);
    // The current length names the new slot: at length 0 the value becomes member "0".
    const int32_t index = length.toInt();
    char name[16];
    snprintf(name, sizeof name, "%d", index);
    array->setMemberByName(String(name), value);
    array->setMemberByName(String("length"), ASValue(index + 1));
}

}  // namespace swfcore
