#include <cstdint>

#include "Game/Flash/FlashManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/States/GS_TycoonMode.h"
#include "tessel/core/vector2d.h"
#include "tessel/scene/CSceneManager.h"

// The builder's frame and HUD as the town's first screen had them: the
// scene from the builder's camera, which a drag pans and a pinch zooms,
// under "tycoon.swf" and the status bar. The full frame (requests, markers,
// tilt-shift) and the HUD's navigation replace these bodies.

namespace tycoonmodeframe {

constexpr const char* kMovie = "tycoon.swf";
// The buildings' bubbles and the pointer to a building wait for the
// builder's markers.
constexpr const char* kBuilderClips[] = {"mc_bubbles", "mc_GotoBuilding"};

tessel::core::vector2df ToFloat(const tessel::core::vector2di& point)
{
    return tessel::core::vector2df(static_cast<float>(point.X), static_cast<float>(point.Y));
}

void HideMovies()
{
    FlashManager* flash = FlashManager::GetInstance();
    flash->DisableMovieInput(kMovie);
    flash->SetMovieVisible(kMovie, false);
    flash->DisableMovieInput(PlayerHUD::kMovie);
    PlayerHUD::GetInstance()->HideAll();
}

}  // namespace tycoonmodeframe

void GS_TycoonMode::Update(int64_t dt)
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
            m_Camera.beginDrag(tycoonmodeframe::ToFloat(gesture.position0));
            m_Camera.updateDrag(tycoonmodeframe::ToFloat(touches.GetTouchPosition(0)));
            break;
        case TouchGesture::kDragMoved:
            m_Camera.updateDrag(tycoonmodeframe::ToFloat(gesture.position0));
            break;
        case TouchGesture::kTwoFingerBegan:
            m_Camera.beginPinch(tycoonmodeframe::ToFloat(gesture.position0),
                                tycoonmodeframe::ToFloat(gesture.position1));
            break;
        case TouchGesture::kTwoFingerMoved:
            m_Camera.updatePinch(tycoonmodeframe::ToFloat(gesture.position0),
                                 tycoonmodeframe::ToFloat(gesture.position1), false);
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
    if (m_SceneManager != nullptr) {
        m_SceneManager->update(static_cast<float>(dt), false);
    }
}

void GS_TycoonMode::Render()
{
    if (m_SceneManager != nullptr) {
        m_SceneManager->drawAll();
    }
}

void GS_TycoonMode::ShowHud()
{
    FlashManager* flash = FlashManager::GetInstance();
    // The other screens the loading brought in wait unseen until their
    // states show them.
    const char* const shown[] = {tycoonmodeframe::kMovie, PlayerHUD::kMovie, "dialog_bubble.swf"};
    flash->SetMoviesVisibleByList(shown, 3, false, true);
    flash->SetMovieVisible(tycoonmodeframe::kMovie, true);
    flash->EnableMovieInput(tycoonmodeframe::kMovie);
    for (const char* clip : tycoonmodeframe::kBuilderClips) {
        flash->SetVisible(tycoonmodeframe::kMovie, clip, false);
    }
    flash->SetMovieVisible(PlayerHUD::kMovie, true);
    flash->EnableMovieInput(PlayerHUD::kMovie);
    const char* const front[] = {PlayerHUD::kMovie};
    flash->BringMoviesToFront(front, 1);
    PlayerHUD::GetInstance()->ShowAll(true);
}

void GS_TycoonMode::HideHud()
{
    m_Camera.stopGestures();
    tycoonmodeframe::HideMovies();
}

void GS_TycoonMode::HideHudOnRelease()
{
    m_Camera.stopGestures();
    tycoonmodeframe::HideMovies();
    // Resume showed the quest icons; they go with the builder.
    FlashManager::GetInstance()->SetVisible("dialog_bubble.swf", "mc_quest_icons", false);
}
