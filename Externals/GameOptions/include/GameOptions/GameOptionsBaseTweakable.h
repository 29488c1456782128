#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/debugger/CTweakable.h"

namespace tessel {
class IDevice;
}

// The tweakable "Game Options": every option as a variable, in the groups of
// its files. One per process.
class GameOptionsBaseTweakable : public tessel::debugger::CTweakable {
public:
    using ChangeCallback = void (*)(const char* name);
    static constexpr const char* kClassName = "Game Options";

    // The process's tweakable: the existing one, or a new one holding `device`.
    static GameOptionsBaseTweakable* GetInstance(tessel::IDevice* device);
    // The existing one, or null.
    static GameOptionsBaseTweakable* GetExisting();
    ~GameOptionsBaseTweakable() override;

    void SetChangeCallback(ChangeCallback callback) { m_changeCallback = callback; }
    // Calls the change callback with `name`.
    void onTweakableChanged(const char* name) override;

private:
    explicit GameOptionsBaseTweakable(tessel::IDevice* device);

    boost::intrusive_ptr<tessel::IDevice> m_device;
    ChangeCallback m_changeCallback = nullptr;
};
