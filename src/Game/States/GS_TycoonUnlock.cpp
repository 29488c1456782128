#include "Game/States/GS_TycoonUnlock.h"

#include "Game/States/TouchTracker.h"
#include "Game/Tutorial/TutorialManager.h"
#include "Modules/SystemSanityCheck/StateUtils.h"

GS_TycoonUnlock::GS_TycoonUnlock(int32_t flag, TycoonCamera* camera)
    : TycoonObjectPopup(nullptr, camera, kMovie, kPanel, kYesButton, kTypeId, kNoButton), m_flag(flag)
{
}

void GS_TycoonUnlock::Resume()
{
    TycoonObjectPopup::Resume();
    TutorialManager* tutorial = TutorialManager::GetInstance();
    if (tutorial->GetStep() == kStepLessonStart) {
        tutorial->SetStep(kStepLessonOpen);
    }
}

void GS_TycoonUnlock::Update(int64_t dt)
{
    TycoonObjectPopup::Update(dt);
    const bool touched = (GetTouchTracker().GetFlags() & TouchTracker::kTouched) != 0;
    TutorialManager::GetInstance()->Update(dt, touched);
}

void GS_TycoonUnlock::OnButtonTapped(int32_t button)
{
    if (button == 0) {
        Answer(kResultYes);
        return;
    }
    // The lesson walks the player through a purchase: no way out of it.
    const int32_t step = TutorialManager::GetInstance()->GetStep();
    if (step >= kStepLessonStart && step <= kStepLessonLast) {
        return;
    }
    Answer(kResultNo);
}

void GS_TycoonUnlock::Answer(int32_t result)
{
    if (IsClosing() || StateUtils::GetCurrentState() != this) {
        return;
    }
    // Set before the pop: the builder reads it as it resumes.
    if (auto* below = dynamic_cast<GS_StateBase*>(GetParentState())) {
        below->SetPopupResult(result);
    }
    Close();
}
