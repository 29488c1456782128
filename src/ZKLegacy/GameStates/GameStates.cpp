/*
 * Gives a game state its neutral defaults, hooks that do nothing or answer false or 0, and a
 * lookup that climbs the chain of parent links.
 */
#include "ZKLegacy/GameStates/GameStates.h"

#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"

namespace ZKLegacy::System {

gxGameState::gxGameState()
{
    SetEnabled(true);
}

gxGameState::~gxGameState()
{
    m_parent = nullptr;
}

bool gxGameState::OnEvent(const zkf::CoreEvent&)
{
    return false;
}

bool gxGameState::IsType(int)
{
    return false;
}

int gxGameState::Create()
{
    return 0;
}

void gxGameState::Release() {}

void gxGameState::Pause() {}

void gxGameState::Resume() {}

bool gxGameState::FirstUpdate()
{
    return false;
}

gxGameState* gxGameState::GetParent(int level, gxGameState* state)
{
    if (level < 0 || level > GAME_STATES_STACK_SIZE) {
        Api::AssertFail(__FILE__, __LINE__, "ZKLegacy::System::gxGameState::GetParent",
                        "level >= 0 && level <= GAME_STATES_STACK_SIZE");
        return nullptr;
    }
    gxGameState* ancestor = state;
    // Takes level + 1 steps: level 0 gives the parent of `state`, level 1 its grandparent. A chain
    // that ends early, or a null `state`, gives null.
    for (int step = 0; step <= level && ancestor != nullptr; ++step) {
        ancestor = ancestor->m_parent;
    }
    return ancestor;
}

}  // namespace ZKLegacy::System
