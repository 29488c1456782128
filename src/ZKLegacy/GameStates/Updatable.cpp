#include "ZKLegacy/GameStates/Updatable.h"

#include <list>

namespace ZKLegacy::System {

namespace {

// A function-local static: objects with static storage may register before
// this file's own statics would be constructed.
std::list<gxUpdatable*>& UpdatableList()
{
    static std::list<gxUpdatable*> list;
    return list;
}

}  // namespace

gxUpdatable::gxUpdatable()
{
    Register(this);
}

gxUpdatable::~gxUpdatable()
{
    Unregister(this);
}

void gxUpdatable::Register(gxUpdatable* object)
{
    UpdatableList().push_back(object);
}

void gxUpdatable::Unregister(gxUpdatable* object)
{
    UpdatableList().remove(object);
}

void gxUpdatable::UpdateAll(int64_t dt)
{
    for (gxUpdatable* object : UpdatableList()) {
        object->Update(dt);
    }
}

int gxUpdatable::GetRegisteredCount()
{
    return static_cast<int>(UpdatableList().size());
}

}  // namespace ZKLegacy::System
