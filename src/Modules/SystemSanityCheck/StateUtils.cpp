/*
 * Finds the current state, passes on exit requests and walks a state's ancestors to update or
 * render the suspended ones. The exit request links the two halves: PushOverCurrent sets it on the
 * state being covered, and the walks pick their states by it. Each kind of walk has its own flag
 * against nesting, so an update walk does not block a render walk.
 */
#include "Modules/SystemSanityCheck/StateUtils.h"

#include "Game/Game.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_StateBase.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "tessel/scene/CSceneManager.h"

namespace StateUtils {

namespace {

using ZKLegacy::System::gxGameState;

// The farthest ancestor level the walks look at (level 0 is the parent).
constexpr int kDeepestLevel = ZKLegacy::System::GAME_STATES_STACK_SIZE;

// Whether a walk of that kind is running; the walks call into states, which
// may walk again.
bool sUpdateWalk = false;
bool sRenderWalk = false;

// Clears the flag on every way out, exceptions included. It sets false rather than the earlier
// value, so it may be created only after the flag was found clear.
class WalkScope {
public:
    explicit WalkScope(bool& running) : m_running(running) { m_running = true; }
    ~WalkScope() { m_running = false; }
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;

private:
    bool& m_running;
};

// The cast gives null for a null or foreign state, so a true answer also tells the walks that the
// ancestor can be called.
bool IsSuspended(gxGameState* state)
{
    auto* gameState = dynamic_cast<GS_StateBase*>(state);
    return gameState != nullptr && gameState->IsExitRequested();
}

tessel::scene::CSceneManager* SceneManager()
{
    Game* game = Game::GetInstance();
    return game != nullptr ? game->GetSceneManager() : nullptr;
}

}  // namespace

ZKLegacy::System::gxGameState* GetCurrentState()
{
    return ZKLegacy::System::gxStateStack::GetInstance()->GetCurrentState();
}

void RequestExit(ZKLegacy::System::gxGameState* state)
{
    if (state == nullptr) {
        state = GetCurrentState();
    }
    if (auto* gameState = dynamic_cast<GS_StateBase*>(state)) {
        gameState->RequestExit();
    }
}

void PushOverCurrent(ZKLegacy::System::gxGameState* state)
{
    // Must come before the push, while the current state is still the one to be covered.
    RequestExit(nullptr);
    if (Game* game = Game::GetInstance()) {
        game->PushState(state);
    }
}

void SetPeriodicSaveEnabled(bool enabled)
{
    UserData::SetPeriodicSaveEnabled(enabled);
}

void UpdateStatesBelow(gxGameState* state, float dt)
{
    if (sUpdateWalk) {
        return;
    }
    const WalkScope scope(sUpdateWalk);
    // Remembered now, because `state` is replaced below and the scene fallback depends on it.
    const bool given = state != nullptr;
    if (!given) {
        state = GetCurrentState();
    }
    bool updated = false;
    for (int level = kDeepestLevel; level >= 0; --level) {
        gxGameState* ancestor = gxGameState::GetParent(level, state);
        if (!IsSuspended(ancestor)) {
            continue;
        }
        // A dt of 16.7 reaches the state as 16, while the scene below gets the fraction too.
        ancestor->Update(static_cast<int64_t>(dt));
        updated = true;
    }
    if (given || updated) {
        return;
    }
    if (tessel::scene::CSceneManager* scene = SceneManager()) {
        scene->update(dt);
    }
}

void RenderStatesBelow(gxGameState* state)
{
    Game* game = Game::GetInstance();
    // Tested before the scope exists; otherwise a nested call would clear the outer walk's flag on
    // return.
    if (sRenderWalk || (game != nullptr && game->IsStateChanging())) {
        return;
    }
    const WalkScope scope(sRenderWalk);
    const bool given = state != nullptr;
    if (!given) {
        state = GetCurrentState();
    }
    bool drawn = false;
    for (int level = kDeepestLevel; level >= 0; --level) {
        gxGameState* ancestor = gxGameState::GetParent(level, state);
        if (!IsSuspended(ancestor)) {
            continue;
        }
        ancestor->Render();
        drawn = true;
    }
    if (given || drawn) {
        return;
    }
    if (tessel::scene::CSceneManager* scene = SceneManager()) {
        scene->drawAll();
    }
}

}  // namespace StateUtils
