#include "Game/States/GS_TownTycoon.h"

#include <algorithm>

#include "Game/Flash/FlashManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/Game.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "tessel/core/vector2d.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "zkf/event/EventManager.h"

using tessel::core::vector2df;
using tessel::core::vector3df;

namespace towntycoon {

// Zoom change of one step of the mouse wheel.
constexpr float kWheelZoomStep = 0.1f;
// Among the game's states, as the race listens.
constexpr int kEventPriority = 200;
constexpr const char* kMovie = "tycoon.swf";
constexpr const char* kBuilderClips[] = {"mc_bubbles", "mc_GotoBuilding"};

tessel::scene::CSceneManager* Scene()
{
    Game* game = Game::GetInstance();
    return game != nullptr ? game->GetSceneManager() : nullptr;
}

vector2df ToFloat(const tessel::core::vector2di& point)
{
    return vector2df(static_cast<float>(point.X), static_cast<float>(point.Y));
}

}  // namespace towntycoon

GS_TownTycoon::GS_TownTycoon() = default;

GS_TownTycoon::~GS_TownTycoon()
{
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
}

bool GS_TownTycoon::IsType(int stateType)
{
    return stateType == kTycoonTypeId || stateType == kTypeId || GS_StateBase::IsType(stateType);
}

int GS_TownTycoon::Create()
{
    const int created = GS_StateBase::Create();
    m_Camera.setTownMode(true);
    m_Camera.loadSettings();
    m_Camera.loadBounds();
    // The camera looks at the middle of what the map holds.
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    bool found = false;
    vector3df low;
    vector3df high;
    for (int32_t i = 0; i < objects->getNumObjects(); ++i) {
        const TycoonObject* object = objects->getObjectFromIndex(i);
        if (object == nullptr) {
            continue;
        }
        const vector3df at = object->GetWorldPosition();
        low = found ? vector3df(std::min(low.X, at.X), 0.0f, std::min(low.Z, at.Z)) : vector3df(at.X, 0.0f, at.Z);
        high = found ? vector3df(std::max(high.X, at.X), 0.0f, std::max(high.Z, at.Z)) : vector3df(at.X, 0.0f, at.Z);
        found = true;
    }
    if (found) {
        m_Camera.moveTo((low + high) * 0.5f);
    }
    return created;
}

void GS_TownTycoon::Release()
{
    Hide();
    GS_StateBase::Release();
}

void GS_TownTycoon::Pause()
{
    Hide();
    GS_StateBase::Pause();
}

void GS_TownTycoon::Resume()
{
    GS_StateBase::Resume();
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
        events->AddEventReceiver(this, towntycoon::kEventPriority);
    }
    // Whatever was shown over the town may have looked through its own
    // camera.
    if (tessel::scene::CSceneManager* scene = towntycoon::Scene()) {
        scene->setActiveCamera(m_Camera.getNode());
    }
    FlashManager* flash = FlashManager::GetInstance();
    // Until the builder lands, the town draws its own movie, the status bar
    // and the dialogue bubbles; the other screens the loading brought in
    // wait unseen until their states show them.
    const char* const shown[] = {towntycoon::kMovie, PlayerHUD::kMovie, "dialog_bubble.swf"};
    flash->SetMoviesVisibleByList(shown, 3, false, true);
    flash->SetMovieVisible(towntycoon::kMovie, true);
    flash->EnableMovieInput(towntycoon::kMovie);
    // The buildings' bubbles and the pointer to a building are the
    // builder's to show; there are none yet.
    for (const char* clip : towntycoon::kBuilderClips) {
        flash->SetVisible(towntycoon::kMovie, clip, false);
    }
    flash->SetMovieVisible(PlayerHUD::kMovie, true);
    flash->EnableMovieInput(PlayerHUD::kMovie);
    const char* const front[] = {PlayerHUD::kMovie};
    flash->BringMoviesToFront(front, 1);
    PlayerHUD::GetInstance()->ShowAll(true);
}

void GS_TownTycoon::Hide()
{
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
    m_Camera.stopGestures();
    FlashManager* flash = FlashManager::GetInstance();
    flash->DisableMovieInput(towntycoon::kMovie);
    flash->SetMovieVisible(towntycoon::kMovie, false);
    flash->DisableMovieInput(PlayerHUD::kMovie);
    PlayerHUD::GetInstance()->HideAll();
}

void GS_TownTycoon::Update(int64_t dt)
{
    GS_StateBase::Update(dt);
    if (IsPaused() || IsExitRequested()) {
        return;
    }
    TouchTracker& touches = GetTouchTracker();
    while (touches.HasGesture()) {
        const TouchGesture gesture = touches.PopGesture();
        switch (gesture.type) {
        case TouchGesture::kDragBegan:
            m_Camera.beginDrag(towntycoon::ToFloat(gesture.position0));
            m_Camera.updateDrag(towntycoon::ToFloat(touches.GetTouchPosition(0)));
            break;
        case TouchGesture::kDragMoved:
            m_Camera.updateDrag(towntycoon::ToFloat(gesture.position0));
            break;
        case TouchGesture::kTwoFingerBegan:
            m_Camera.beginPinch(towntycoon::ToFloat(gesture.position0), towntycoon::ToFloat(gesture.position1));
            break;
        case TouchGesture::kTwoFingerMoved:
            m_Camera.updatePinch(towntycoon::ToFloat(gesture.position0), towntycoon::ToFloat(gesture.position1), false);
            break;
        case TouchGesture::kDragEnded:
        case TouchGesture::kTwoFingerEnded:
            // Let go: the camera glides on with the drag's last speed.
            m_Camera.setTouching(false);
            break;
        default:
            break;
        }
    }
    m_Camera.update(static_cast<float>(dt));
    if (tessel::scene::CSceneManager* scene = towntycoon::Scene()) {
        scene->update(static_cast<float>(dt), false);
    }
}

void GS_TownTycoon::Render()
{
    if (tessel::scene::CSceneManager* scene = towntycoon::Scene()) {
        scene->drawAll();
    }
}

void GS_TownTycoon::OnMouseWheel(float delta)
{
    m_Camera.setZoom(m_Camera.getZoom() + delta * towntycoon::kWheelZoomStep);
}
