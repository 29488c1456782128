/*
 * Makes the process's tweakable on first request and passes the tool's changes on to the
 * registered callback.
 */
#include "GameOptions/GameOptionsBaseTweakable.h"

#include "tessel/IDevice.h"

namespace {

GameOptionsBaseTweakable* sTweakable = nullptr;

}  // namespace

GameOptionsBaseTweakable* GameOptionsBaseTweakable::GetInstance(tessel::IDevice* device)
{
    if (sTweakable == nullptr) {
        // `device` counts only here; an existing tweakable keeps the one it was made with.
        sTweakable = new GameOptionsBaseTweakable(device);
    }
    return sTweakable;
}

GameOptionsBaseTweakable* GameOptionsBaseTweakable::GetExisting()
{
    return sTweakable;
}

GameOptionsBaseTweakable::GameOptionsBaseTweakable(tessel::IDevice* device) : m_device(device)
{
    SetClassName(kClassName);
}

GameOptionsBaseTweakable::~GameOptionsBaseTweakable()
{
    if (sTweakable == this) {
        // Lets the next GetInstance make a new one.
        sTweakable = nullptr;
    }
}

void GameOptionsBaseTweakable::onTweakableChanged(const char* name)
{
    if (m_changeCallback) {
        m_changeCallback(name ? name : "");
    }
}
