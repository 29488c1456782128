#include "ZKLegacy/GameStates/StatesStack.h"

#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/GameStates.h"

namespace ZKLegacy::System {

namespace {

gxStateStack* sStateStack = nullptr;

}  // namespace

gxStateStack::gxStateStack()
{
    m_deferredDeletes.reserve(GAME_STATES_STACK_SIZE);
}

gxStateStack::~gxStateStack()
{
    Clear();
    DeleteDeferred();
    if (sStateStack == this) {
        sStateStack = nullptr;
    }
}

gxStateStack* gxStateStack::GetInstance()
{
    if (sStateStack == nullptr) {
        sStateStack = new gxStateStack();
    }
    return sStateStack;
}

void gxStateStack::DestroyInstance()
{
    delete sStateStack;
    sStateStack = nullptr;
}

gxGameState* gxStateStack::GetCurrentState() const
{
    return m_stateIndex < 0 ? nullptr : m_states[m_stateIndex];
}

gxGameState* gxStateStack::GetState(int index) const
{
    return index < 0 || index > m_stateIndex ? nullptr : m_states[index];
}

void gxStateStack::PushState(gxGameState* state)
{
    m_pendingPush.push_back(state);
}

int gxStateStack::PopState()
{
    if (m_stateIndex < 0) {
        Api::AssertFail(__FILE__, __LINE__, "ZKLegacy::System::gxStateStack::PopState", "m_stateIndex >= 0");
        return m_stateIndex;
    }
    m_pendingPop = m_states[m_stateIndex];
    return m_stateIndex;
}

void gxStateStack::PopTop(bool deleteIt, bool clearActive)
{
    gxGameState* state = m_states[m_stateIndex];
    state->Pause();
    state->Release();
    if (clearActive) {
        state->m_active = false;
    }
    m_states[m_stateIndex] = nullptr;
    --m_stateIndex;
    if (deleteIt) {
        AddDeferredDelete(state);
    }
}

void gxStateStack::ApplyPendingPop()
{
    if (m_pendingPop == nullptr) {
        return;
    }
    // A change or a clear since the pop was asked for may have taken the
    // state off already; it is then no longer ours to pop.
    if (m_stateIndex >= 0 && m_states[m_stateIndex] == m_pendingPop) {
        PopTop(true, true);
        if (gxGameState* below = GetCurrentState()) {
            below->Resume();
        }
    }
    m_pendingPop = nullptr;
}

void gxStateStack::ApplyPendingPush()
{
    if (m_pendingPush.empty()) {
        return;
    }
    gxGameState* state = m_pendingPush.front();
    m_pendingPush.pop_front();
    if (state == nullptr) {
        Api::AssertFail(__FILE__, __LINE__, "ZKLegacy::System::gxStateStack::Update",
                        "false && \"Tried to add a NULL state !!!\"");
        Clear();
        return;
    }
    if (m_stateIndex + 1 >= GAME_STATES_STACK_SIZE) {
        // There is no slot for it: the state is refused and, as the stack
        // was given it, deleted.
        Api::AssertFail(__FILE__, __LINE__, "ZKLegacy::System::gxStateStack::Update",
                        "m_stateIndex < GAME_STATES_STACK_SIZE");
        AddDeferredDelete(state);
        return;
    }
    gxGameState* current = GetCurrentState();
    if (current != nullptr) {
        current->Pause();
    }
    state->m_parent = current;
    m_states[++m_stateIndex] = state;
    if (state->Create() < 0) {
        Api::AssertFail(__FILE__, __LINE__, "ZKLegacy::System::gxStateStack::Update",
                        "false && \"Failed to create the current state!!!!\\n\"");
        Clear();
        return;
    }
    state->m_active = true;
    state->Resume();
    state->m_firstUpdate = true;
}

void gxStateStack::Update(int64_t dt)
{
    ApplyPendingPop();
    ApplyPendingPush();
    DeleteDeferred();
    gxGameState* current = GetCurrentState();
    if (current == nullptr) {
        return;
    }
    if (current->m_firstUpdate) {
        current->m_firstUpdate = current->FirstUpdate();
        return;
    }
    current->Update(dt);
}

void gxStateStack::ChangeState(bool deleteOld, gxGameState* newState, gxGameState* stopAt)
{
    if (m_stateIndex < 0) {
        Api::AssertFail(__FILE__, __LINE__, "ZKLegacy::System::gxStateStack::ChangeState", "m_stateIndex >= 0");
        return;
    }
    m_changingState = m_states[m_stateIndex];
    PopTop(deleteOld, true);
    // The ancestors keep their active flags: only the top one was running.
    for (gxGameState* parent = m_changingState->m_parent; parent != nullptr && parent != stopAt && m_stateIndex >= 0;
         parent = parent->m_parent) {
        PopTop(deleteOld, false);
    }
    m_changingState = nullptr;

    if (newState == nullptr) {
        Api::AssertFail(__FILE__, __LINE__, "ZKLegacy::System::gxStateStack::ChangeState",
                        "false && \"Tried to add a NULL state !!!\\n\"");
        Clear();
        return;
    }
    if (m_stateIndex + 1 >= GAME_STATES_STACK_SIZE) {
        Api::AssertFail(__FILE__, __LINE__, "ZKLegacy::System::gxStateStack::ChangeState",
                        "m_stateIndex < GAME_STATES_STACK_SIZE");
        AddDeferredDelete(newState);
        return;
    }
    m_states[++m_stateIndex] = newState;
    newState->m_parent = m_stateIndex > 0 ? m_states[m_stateIndex - 1] : nullptr;
    const int result = newState->Create();
    if (result < 0) {
        Api::debug_out(" state create failed with %d ", result);
        Api::AssertFail(__FILE__, __LINE__, "ZKLegacy::System::gxStateStack::ChangeState",
                        "false && \"Failed to create the current state!!!!\\n\"");
        Clear();
        return;
    }
    newState->Resume();
}

void gxStateStack::ReplaceState(gxGameState* newState)
{
    gxGameState* current = GetCurrentState();
    ChangeState(true, newState, current != nullptr ? current->m_parent : nullptr);
}

void gxStateStack::Clear()
{
    while (m_stateIndex >= 0) {
        PopTop(true, true);
    }
    // A state handed to the stack is the stack's to delete, created or not.
    while (!m_pendingPush.empty()) {
        gxGameState* state = m_pendingPush.front();
        m_pendingPush.pop_front();
        if (state != nullptr) {
            AddDeferredDelete(state);
        }
    }
    m_pendingPop = nullptr;
}

void gxStateStack::AddDeferredDelete(gxGameState* state)
{
    m_deferredDeletes.push_back(state);
}

void gxStateStack::DeleteDeferred()
{
    // A destructor may hand the stack more states; take them in turn.
    while (!m_deferredDeletes.empty()) {
        gxGameState* state = m_deferredDeletes.back();
        m_deferredDeletes.pop_back();
        delete state;
    }
}

}  // namespace ZKLegacy::System
