#pragma once

#include <cstdint>

#include "zkf/event/EventReceiver.h"

namespace ZKLegacy::System {

class gxStateStack;

// One screen of the game (loading, town, race, menu, popup) as the state
// stack drives it. States never delete themselves: they ask the stack to pop
// them, and the stack deletes them at its next update.
class gxGameState : public zkf::EventReceiver {
public:
    gxGameState();
    ~gxGameState() override;

    bool OnEvent(const zkf::CoreEvent& event) override;
    // Each state class answers true for its own type id.
    virtual bool IsType(int stateType);
    // A negative result means the state could not be made; the stack then
    // empties itself.
    virtual int Create();
    virtual void Release();
    // `dt` is the frame time in milliseconds.
    virtual void Update(int64_t dt) = 0;
    virtual void Render() = 0;
    virtual void Pause();
    virtual void Resume();
    virtual void OnHook() {}
    // Reached through the application's notification of the current state.
    virtual void OnNotify() {}
    // Called instead of Update on the first frames after a push while it
    // answers true.
    virtual bool FirstUpdate();

    // The ancestor `level` + 1 steps up the parent chain of `state` (level 0
    // is the direct parent), or null when the chain is shorter.
    static gxGameState* GetParent(int level, gxGameState* state);

    gxGameState* GetParentState() const { return m_parent; }
    bool IsActive() const { return m_active; }
    bool IsFirstUpdatePending() const { return m_firstUpdate; }

private:
    friend class gxStateStack;

    gxGameState* m_parent = nullptr;
    bool m_firstUpdate = false;
    bool m_active = false;
};

}  // namespace ZKLegacy::System
