#pragma once

#include "tessel/video/SColor.h"
#include "zkf/debugger/Tweakable.h"

namespace tessel::debugger {

// The engine's tweakable base: the framework's, with colours of the engine,
// the name the tool shows and the tool's change notification in the engine's
// own terms.
class CTweakable : public zkf::debugger::Tweakable {
public:
    using zkf::debugger::Tweakable::AddVariable;
    void AddVariable(const char* name, video::SColor* value);

    const char* GetName() override { return getTweakableName(); }
    void OnValueChanged(const char* name) override { onTweakableChanged(name); }

    // The name the tool shows; the class name unless a subclass says more.
    virtual const char* getTweakableName() { return GetClassName().c_str(); }
    // The tool changed the variable `name` (the new value is in place).
    virtual void onTweakableChanged(const char* /*name*/) {}

    // The older name of onTweakableChanged.
    void onVariableChanged(const char* name) { onTweakableChanged(name); }
};

}  // namespace tessel::debugger
