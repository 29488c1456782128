// The pause popup's stand-in.
#include "Game/States/GS_Pause.h"

#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "zkf/event/EventManager.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"

GS_Pause::GS_Pause()
{
    ZKLegacy::Api::debug_out("GS_Pause");
}

GS_Pause::~GS_Pause()
{
    StopListening();
}

void GS_Pause::Resume()
{
    GS_StateBase::Resume();
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
        events->AddEventReceiver(this, kEventPriority);
    }
}

void GS_Pause::Pause()
{
    StopListening();
    GS_StateBase::Pause();
}

void GS_Pause::Release()
{
    StopListening();
    GS_StateBase::Release();
}

void GS_Pause::StopListening()
{
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
}

bool GS_Pause::IsType(int stateType)
{
    return stateType == kTypeId || GS_StateBase::IsType(stateType);
}

bool GS_Pause::OnEvent(const zkf::CoreEvent& event)
{
    if (event.mType == zkf::IET_MOUSE_BTN_DOWN || event.mType == zkf::IET_MOUSE_BTN_UP) {
        const auto& mouse = static_cast<const zkf::MouseEvent&>(event);
        if (mouse.mButton == 0) {
            if (event.mType == zkf::IET_MOUSE_BTN_DOWN) {
                OnTouchBegan(kMouseTouch, mouse.mX, mouse.mY);
            } else {
                OnTouchEnded(kMouseTouch, mouse.mX, mouse.mY);
            }
        }
        return false;
    }
    return GS_StateBase::OnEvent(event);
}

void GS_Pause::OnTouchBegan(int32_t touchId, int x, int y)
{
    if (touchId != kMouseTouch) {
        GS_StateBase::OnTouchBegan(touchId, x, y);
    }
    m_pressed.insert(touchId);
}

void GS_Pause::OnTouchEnded(int32_t touchId, int x, int y)
{
    if (touchId != kMouseTouch) {
        GS_StateBase::OnTouchEnded(touchId, x, y);
    }
    if (m_pressed.erase(touchId) == 0 || m_closing) {
        return;
    }
    m_closing = true;
    ZKLegacy::Api::debug_out("GS_Pause resume");
    ZKLegacy::System::gxStateStack::GetInstance()->PopState();
}
