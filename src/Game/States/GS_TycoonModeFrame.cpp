#include <algorithm>
#include <cstdint>
#include <iterator>

#include "Core/GameUtils.h"
#include "Game/Device/DeviceProfile.h"
#include "Game/Flash/FlashManager.h"
#include "Game/GameData/DataManager.h"
#include "Game/Quests/QuestManager.h"
#include "Game/Racing/TrackNPCFleet.h"
#include "Game/Render/PostEffectChain.h"
#include "Game/States/GS_LoadingSystem.h"
#include "Game/States/GS_TycoonMode.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameOptions/GameOptions.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "aulo/engine/AuloEngine.h"
#include "tessel/core/rect.h"
#include "tessel/core/vector2d.h"
#include "tessel/core/vector3d.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SColor.h"

// The builder's frame: the world's time-driven parts first, then the HUD
// and hand-offs, then the requests other states leave, the tutorial and
// the player's touches, last the track's fleet. The render draws the scene
// (straight or through the tilt-shift pass), the flying texts and the white
// flash of an expansion reveal.

namespace tycoonmodeframe {

// Marker types: coins ready, coins full.
constexpr int32_t kMarkerCoinsReady = 3;
constexpr int32_t kMarkerCoinsFull = 4;

// The tutorial steps during which a held finger still taps what lies under
// it while the tutorial holds the frame's input.
constexpr int32_t kTapThroughSteps[] = {19, 22, 35, 36, 39, 50, 52, 53, 55};

bool TapsThrough(int32_t step)
{
    return std::find(std::begin(kTapThroughSteps), std::end(kTapThroughSteps), step) != std::end(kTapThroughSteps);
}

// Names each step of the update for a trace sink, so that the order can be
// watched; without a sink this costs nothing.
void Step(const char* name)
{
    ZKLegacy::Api::frame_trace("TycoonMode.Update %s", name);
}

// The plain 2D material renderer, and its variant without a texture.
constexpr tessel::u32 kPlain2DRenderer = 3;
constexpr tessel::u8 kUntexturedOption = 0;

// The same for the render's developer drawings.
void RenderStep(const char* name)
{
    ZKLegacy::Api::frame_trace("TycoonMode.Render %s", name);
}

}  // namespace tycoonmodeframe

void GS_TycoonMode::Update(int64_t dt)
{
    using tycoonmodeframe::Step;
    const float milliseconds = static_cast<float>(dt);
    Step("base");
    GS_StateBase::Update(dt);
    // The markers and the traffic fill the bubble list again below.
    Step("bubbles");
    DataManager::GetInstance()->m_BubbleList.clear();
    Step("objects");
    TycoonObjectManager::GetInstance()->updateObjects(dt);
    Step("scene");
    if (m_SceneManager != nullptr) {
        m_SceneManager->update(milliseconds, false);
    }
    Step("camera");
    m_Camera.loadBounds();
    m_Camera.update(milliseconds);
    Step("flash");
    UpdateExpansionFlash(milliseconds);
    Step("replace");
    UpdateReplaceEffect(milliseconds);
    Step("collect markers");
    RefreshCollectMarkers();
    Step("expansions");
    UpdateExpansions(milliseconds);
    Step("track guide");
    UpdateTrackGuide(milliseconds);
    Step("markers");
    UpdateMarkers(milliseconds);
    if (!IsExitRequested()) {
        Step("hand-off");
        if (UpdateHandOff()) {
            // Behind the clouds the camera flies out; nothing else moves
            // until the hand-off runs.
            m_Camera.startOutro();
            return;
        }
        Step("hud");
        UpdateHud();
        Step("requests");
        if (!ProcessRequests(milliseconds)) {
            return;
        }
        if (DataManager::GetInstance()->m_DebugMenuOpen) {
            Step("debug menu touch");
            ZKLegacy::System::gxStateStack* stack = ZKLegacy::System::gxStateStack::GetInstance();
            const auto* before = stack->GetCurrentState();
            HandleDebugMenuTouch();
            if (stack->GetCurrentState() != before) {
                // "Reset the Game" gave the whole stack to a new loading:
                // nothing of this town runs on.
                return;
            }
        } else {
            Step("touch");
            touch_update(milliseconds);
        }
        Step("listener");
        UpdateAudioListener();
        Step("developer keys");
        HandleDeveloperKeys();
    }
    Step("fleet");
    TrackNPCFleet::GetInstance()->UpdateAll(milliseconds);
}

void GS_TycoonMode::Render()
{
    const bool exiting = IsExitRequested();
    if (!exiting && GameOptions::GetBool("TY_TSFX_Debug")) {
        DrawTiltShiftDebug();
    } else if (GameOptions::GetBool("TY_TSFX_Enable") && DeviceProfile::GetInstance()->GetPostEffectsFlag()) {
        DrawSceneTiltShift();
    } else {
        DrawScene();
    }
    GetFlyingTexts().Draw();
    if (m_ExpansionFlashLevel != 0.0f && m_WhiteTexture) {
        // A level of exactly 1 covers the screen without blending.
        PostEffectChain::Blit(m_Driver, nullptr, m_WhiteTexture.get(), m_ExpansionFlashLevel);
    }
    if (exiting) {
        // A popup is coming over the builder: its developer drawings would
        // show through it.
        return;
    }
    using tycoonmodeframe::RenderStep;
    DataManager* data = DataManager::GetInstance();
    if (data->m_DebugMenuOpen) {
        RenderStep("debug menu");
        data->m_DebugMenu.Draw();
    }
    if (GameOptions::GetBool("TY_dbg_track")) {
        RenderStep("track debug");
        DrawTrackDebug();
    } else if (GameOptions::GetBool("TY_dbg_expansions")) {
        RenderStep("expansions debug");
        DrawExpansionsDebug();
    }
    if (GameOptions::GetBool("TY_dbg_text")) {
        RenderStep("debug text");
        DrawDebugText();
    }
    RenderStep("pinch line");
    DrawPinchLine();
}

void GS_TycoonMode::DrawPinchLine()
{
    const TouchTracker& touches = GetTouchTracker();
    if (m_Driver == nullptr || !touches.IsTwoFingerGesture()) {
        return;
    }
    const tessel::core::vector2di first = touches.GetTouchPosition(0);
    const tessel::core::vector2di second = touches.GetTouchPosition(1);
    const tessel::video::SColor black(255, 0, 0, 0);
    m_Driver->begin2DMode();
    // Lines carry no texture coordinates: they take the plain 2D material
    // without its texture, the squares the textured one as every 2D box.
    m_Driver->setTransform(tessel::video::ETS_WORLD, tessel::core::IdentityMatrix);
    if (tessel::video::CMaterialRendererManager* renderers = m_Driver->getMaterialRendererManager()) {
        m_Driver->setMaterial(renderers->createMaterialInstance(m_Driver, tycoonmodeframe::kPlain2DRenderer,
                                                                tycoonmodeframe::kUntexturedOption));
    }
    m_Driver->draw2DLine(first, second, black);
    GameUtils::Begin2D(m_Driver);
    for (const tessel::core::vector2di& point : {first, second}) {
        m_Driver->draw2DRectangle(tessel::core::recti(point.X - 2, point.Y - 2, point.X + 3, point.Y + 3), black);
    }
    m_Driver->end2DMode();
}

bool GS_TycoonMode::ProcessRequests(float dt)
{
    DataManager* data = DataManager::GetInstance();
    TutorialManager* tutorial = TutorialManager::GetInstance();
    if (!tutorial->IsActive()) {
        ClearInputFilter();
    }
    if (data->m_GoToGarageRequest) {
        data->m_GoToGarageRequest = false;
        FlashManager::GetInstance()->SetVisible("dialog_bubble.swf", "mc_tutorial", false);
        // The garage's loading takes the whole stack, this state included.
        ZKLegacy::System::gxStateStack::GetInstance()->ChangeState(
            true, new GS_LoadingSystem(GS_LoadingSystem::kModeGarage), nullptr);
        return false;
    }
    if (TycoonObject* object = data->m_CollectRequestObject) {
        data->m_CollectRequestObject = nullptr;
        m_SelectedObject = object;
        CollectSelectedObject();
    }
    if (TycoonObject* object = data->m_SellRequestObject) {
        data->m_SellRequestObject = nullptr;
        // A building whose destroy effect runs is sold already.
        if (!(IsReplaceTarget(object) && m_ReplaceDestroy)) {
            m_SelectedObject = object;
            SellSelectedObject();
        }
    }
    if (data->m_FocusExpansionRequest) {
        data->m_FocusExpansionRequest = false;
        const int32_t expansion = FindNearestAvailableExpansion();
        if (expansion >= 0 && static_cast<size_t>(expansion) < m_Expansions.size()) {
            m_Camera.panTo(m_Expansions[static_cast<size_t>(expansion)].IconPosition);
        }
    }
    TouchTracker& touches = GetTouchTracker();
    const bool touching = (touches.GetFlags() & TouchTracker::kTouched) != 0;
    if (tutorial->Update(static_cast<int64_t>(dt), touching)) {
        // The tutorial holds the input; only its tap steps let the finger
        // reach what lies under it. A tap held from before it took the input
        // goes.
        m_TapHeld = false;
        if (touching && touches.GetTouchCount() > 0 && tycoonmodeframe::TapsThrough(tutorial->GetStep())) {
            const tessel::core::vector2di point = touches.GetTouchPosition(0);
            ZKLegacy::Api::frame_trace("TycoonMode.TutorialTap %d %d", point.X, point.Y);
            HandleTap(point, dt);
        }
        return false;
    }
    QuestManager::GetInstance()->PopCompletedQuest();
    if (data->m_FocusFreeSlotRequest) {
        data->m_FocusFreeSlotRequest = false;
        if (TycoonObject* slot = FindNearestFreeSlot(data->m_FocusFreeSlotType)) {
            SelectObject(slot, true);
            m_Camera.panTo(slot->GetPosition());
        }
    }
    return true;
}

void GS_TycoonMode::RefreshCollectMarkers()
{
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    const int32_t count = objects->getNumObjects();
    for (int32_t i = 0; i < count; ++i) {
        TycoonObject* object = objects->getObjectFromIndex(i);
        if (object == nullptr || !object->HasCoinsToCollect()) {
            continue;
        }
        const ObjectMarker* marker = FindMarker(object);
        if (marker == nullptr) {
            SetMarker(object, tycoonmodeframe::kMarkerCoinsReady);
        } else if (marker->Type == tycoonmodeframe::kMarkerCoinsReady && object->GetProductionRatio() >= 1.0f) {
            SetMarker(object, tycoonmodeframe::kMarkerCoinsFull);
        }
    }
}

void GS_TycoonMode::UpdateAudioListener()
{
    const tessel::core::vector3df position = m_Camera.getPosition();
    // The listener looks from the camera to the ground point it looks at,
    // upright in a world whose up is y.
    tessel::core::vector3df forward = m_Camera.getLookPoint() - position;
    forward.normalize();
    const tessel::core::vector3df up(0.0f, 1.0f, 0.0f);
    ZKLegacy::Api::frame_trace("TycoonMode.Listener %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f", position.X,
                               position.Y, position.Z, forward.X, forward.Y, forward.Z, up.X, up.Y, up.Z);
    aulo::AuloEngine* engine = aulo::AuloEngine::GetInstance();
    if (engine == nullptr) {
        return;
    }
    engine->SetListenerPosition(position.X, position.Y, position.Z);
    engine->SetListenerVelocity(0.0f, 0.0f, 0.0f);
    engine->SetListenerOrientation(forward.X, forward.Y, forward.Z, up.X, up.Y, up.Z);
}

void GS_TycoonMode::DrawScene()
{
    if (m_SceneManager != nullptr) {
        m_SceneManager->drawAll();
    }
}

void GS_TycoonMode::DrawSceneTiltShift()
{
    // Zoomed in (1) the blur follows "TY_TSFX_ZoomIn", zoomed out (0)
    // "TY_TSFX_ZoomOut"; the options say how sharp each end stays.
    const float zoom = m_Camera.getZoom();
    const float blur = std::clamp(zoom * (1.0f - GameOptions::GetFloat("TY_TSFX_ZoomIn")) +
                                      (1.0f - zoom) * (1.0f - GameOptions::GetFloat("TY_TSFX_ZoomOut")),
                                  0.0f, 1.0f);
    const bool variable = GameOptions::GetBool("TY_TSFX_Variable");
    ZKLegacy::Api::frame_trace("TycoonMode.TiltShift %.3f %d", blur, variable ? 1 : 0);
    if (m_ScreenEffects) {
        m_ScreenEffects->BeginFrame();
    }
    m_PostEffects.BeginCapture(true);
    if (m_ScreenEffects) {
        m_ScreenEffects->RenderGlowObjects(m_SceneManager);
    }
    if (m_SceneManager != nullptr) {
        m_SceneManager->drawAll();
    }
    tessel::video::ITexture* mask = variable ? m_TiltShiftVariableTexture.get() : m_TiltShiftUniformTexture.get();
    m_PostEffects.Apply(mask, blur, GameOptions::GetFloat("TY_TSFX_Radius"), variable);
    if (m_ScreenEffects) {
        m_ScreenEffects->EndFrame();
    }
}
