/*
 * Asks the state stack for a pop on the first update and moves the tutorial on when the release
 * follows; the file name is only kept and logged.
 */
#include "Game/States/GS_Cinematic.h"

#include "Game/Game.h"
#include "Game/Tutorial/TutorialManager.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"

GS_Cinematic::GS_Cinematic(const char* file) : m_file(file != nullptr ? file : "")
{
    ZKLegacy::Api::debug_out("GS_Cinematic %s", m_file.c_str());
}

GS_Cinematic::~GS_Cinematic() = default;

bool GS_Cinematic::IsType(int stateType)
{
    return stateType == kTypeId || GS_StateBase::IsType(stateType);
}

int GS_Cinematic::Create()
{
    GS_StateBase::Create();
    Game* game = Game::GetInstance();
    m_sceneManager = game != nullptr ? game->GetSceneManager() : nullptr;
    return 1;
}

void GS_Cinematic::Update(int64_t dt)
{
    GS_StateBase::Update(dt);
    // One pop, however many frames come before the stack applies it.
    if (!m_leaving) {
        m_leaving = true;
        ZKLegacy::System::gxStateStack::GetInstance()->PopState();
    }
}

void GS_Cinematic::Release()
{
    GS_StateBase::Release();
    TutorialManager* tutorial = TutorialManager::GetInstance();
    // Read once, so one release makes at most one move: 1 becomes 3, 17 becomes 18, and at other
    // steps the tutorial is left as it is.
    const int32_t step = tutorial->GetStep();
    if (step == 1) {
        tutorial->SetStep(3);
    } else if (step == 17) {
        tutorial->SetStep(18);
    }
}
