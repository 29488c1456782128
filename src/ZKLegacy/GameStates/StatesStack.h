#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "ZKLegacy/GameStates/Updatable.h"

namespace ZKLegacy::System {

class gxGameState;

constexpr int GAME_STATES_STACK_SIZE = 12;

// The game's screens as a stack: the top state is current, those below are
// paused. Pushes and pops asked for during a frame are applied at the start
// of the next stack update, and popped states are deleted only after that
// point, so a state may ask for its own removal from inside its Update or
// its event handling. The stack owns every state handed to it (held, queued
// or waiting for deletion) and deletes them through their destructors.
class gxStateStack : public gxUpdatable {
public:
    gxStateStack();
    ~gxStateStack() override;

    // The game's stack, made on first use.
    static gxStateStack* GetInstance();
    static void DestroyInstance();

    // Applies a pending pop, then at most one pending push (later ones wait
    // for later frames), deletes what was popped, then updates the current
    // state (its FirstUpdate while that asks for it).
    void Update(int64_t dt) override;

    gxGameState* GetCurrentState() const;
    int GetStateIndex() const { return m_stateIndex; }
    gxGameState* GetState(int index) const;

    // Queues `state`; it becomes current at a later update.
    void PushState(gxGameState* state);
    // Marks the current state to be popped at the next update; answers the
    // current index.
    int PopState();
    // At once: pops the current state and its ancestors up to (not
    // including) `stopAt` (a null `stopAt` pops them all), deleting them
    // later when `deleteOld`, then puts `newState` on top and creates it. The
    // state below is not paused again, and the new state gets no
    // FirstUpdate.
    void ChangeState(bool deleteOld, gxGameState* newState, gxGameState* stopAt);
    // Replaces only the top state.
    void ReplaceState(gxGameState* newState);
    // Pauses and releases every state from the top down and queues it for
    // deletion; deletes the states waiting to be pushed and forgets the
    // pending pop.
    void Clear();
    void AddDeferredDelete(gxGameState* state);
    // Deletes the states queued for deletion, the most recent first.
    void DeleteDeferred();

    int GetPendingPushCount() const { return static_cast<int>(m_pendingPush.size()); }
    int GetDeferredDeleteCount() const { return static_cast<int>(m_deferredDeletes.size()); }

private:
    // Pause, Release, off the top; queued for deletion when `deleteIt`.
    void PopTop(bool deleteIt, bool clearActive);
    void ApplyPendingPop();
    void ApplyPendingPush();

    std::deque<gxGameState*> m_pendingPush;
    gxGameState* m_pendingPop = nullptr;
    gxGameState* m_states[GAME_STATES_STACK_SIZE] = {};
    gxGameState* m_changingState = nullptr;
    int32_t m_stateIndex = -1;
    // Usually a handful of entries; grows when a frame pops more states than
    // the stack can hold (a full change followed by a pending pop).
    std::vector<gxGameState*> m_deferredDeletes;
};

}  // namespace ZKLegacy::System
