#include "Game/Tutorial/TutorialManager.h"

#include <cinttypes>

#include "Game/GameData/UserData.h"
#include "ZKLegacy/Commons.h"

namespace {

TutorialManager* sTutorialManager = nullptr;
bool sTutorialSkipped = true;

}  // namespace

TutorialManager* TutorialManager::GetInstance()
{
    if (sTutorialManager == nullptr) {
        sTutorialManager = new TutorialManager();
    }
    return sTutorialManager;
}

void TutorialManager::DestroyInstance()
{
    delete sTutorialManager;
    sTutorialManager = nullptr;
}

void TutorialManager::SetStep(int32_t step)
{
    m_step = step;
    UserData::GetInstance()->SetTutorialStep(step);
}

void TutorialManager::OnRaceWaypoint(int32_t index)
{
    ZKLegacy::Api::frame_trace("TutorialManager::OnRaceWaypoint %" PRId32, index);
}

bool TutorialManager::Update(int64_t dt, bool touching)
{
    ZKLegacy::Api::frame_trace("TutorialManager::Update %" PRId64 " %d", dt, touching ? 1 : 0);
    return false;
}

void TutorialManager::IncrementEventCounter()
{
    ++m_eventCounter;
    ZKLegacy::Api::frame_trace("TutorialManager::IncrementEventCounter %" PRId32, m_eventCounter);
}

bool TutorialManager::IsSkipped()
{
    return sTutorialSkipped;
}

void TutorialManager::SetSkipped(bool skipped)
{
    sTutorialSkipped = skipped;
}
