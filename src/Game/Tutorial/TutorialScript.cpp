#include "Game/Tutorial/TutorialManager.h"
#include "Game/Tutorial/TutorialStage.h"

TutorialStage* TutorialManager::GetStage()
{
    return m_stage;
}

bool TutorialManager::RunStep(int64_t /*dt*/, bool /*touching*/)
{
    return false;
}
