#include "swfcore/script/Player.h"

#include "swfcore/script/ASObject.h"

namespace swfcore {

Player::~Player()
{
    // Objects outliving their Player must not reach back into it.
    for (ASObject* object : mHeapObjects) {
        object->dropRef();
    }
    mHeapObjects.reserve(0);
}

void Player::addHeapObject(ASObject* object)
{
    object->addRef();
    mHeapObjects.push_back(object);
}

}  // namespace swfcore
