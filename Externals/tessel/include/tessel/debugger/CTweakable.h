#pragma once

#include "tessel/video/SColor.h"
#include "zkf/debugger/Tweakable.h"

namespace tessel::debugger {

// The engine's tweakable base: the framework's, with colours of the engine
// and the tool's change notification.
class CTweakable : public zkf::debugger::Tweakable {
public:
    using zkf::debugger::Tweakable::AddVariable;
    void AddVariable(const char* name, video::SColor* value);

    // The tool changed the variable `name` (the new value is in place).
    virtual void onVariableChanged(const char* /*name*/) {}
};

}  // namespace tessel::debugger
