#pragma once

#include "swfcore/script/ASObject.h"

namespace swfcore {

// The activation object of a method and the scope object of a catch block
// (class id 59). Installing a Class trait on it also fills the trait's slot.
class ScriptScope : public ASObject {
public:
    explicit ScriptScope(Player* player) : ASObject(player) {}

    bool is(int32_t classId) const override { return classId == kScriptScopeId || ASObject::is(classId); }
    const char* toString() override { return "[object ScriptScope]"; }

protected:
    ~ScriptScope() override = default;
};

}  // namespace swfcore
