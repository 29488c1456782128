/*
 * Puts a collectable model and its effect into the map scene and watches for the car coming near.
 * The constructor hangs both nodes under the map root, slightly above the given position. After
 * that, each Update runs the distance check, which on a hit hides the model, stamps the shared
 * time, saves the map and starts the burst. MysteryGift reuses all of this without a time to
 * stamp.
 */
#include "Game/Racing/TrackPickUp.h"

#include "Core/GameUtils.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/Town/TycoonMapManager.h"
#include "ZKLegacy/Commons.h"
#include "tessel/collada/animation/ITimeline.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/ISceneNodeAnimator.h"

namespace {

constexpr float kRaise = 10.0f;
constexpr float kModelScale = 100.0f;
constexpr float kEffectScale = 300.0f;

tessel::scene::CSceneManager* SceneManager()
{
    Game* game = Game::GetInstance();
    return game != nullptr ? game->GetSceneManager() : nullptr;
}

}  // namespace

TrackPickUp::TrackPickUp(const char* modelName, const tessel::core::vector3df& position, int64_t* timeReference)
    : m_timeReference(timeReference)
{
    tessel::scene::CSceneManager* scene = SceneManager();
    // The map manager must already exist here, as its instance is used without a check; a null map
    // root only leaves the nodes unattached.
    tessel::scene::ISceneNode* mapRoot = TycoonMapManager::GetInstance()->GetMapRootNode();
    const tessel::core::vector3df raised = position + tessel::core::vector3df(0.0f, kRaise, 0.0f);

    SetSceneNode(GameUtils::LoadScene(modelName, scene));
    if (m_SceneNode) {
        setPosition(raised);
        setScale(kModelScale);
        if (mapRoot != nullptr) {
            mapRoot->addChild(m_SceneNode.get());
        }
    } else {
        ZKLegacy::Api::debug_out("TrackPickUp: %s could not be loaded", modelName != nullptr ? modelName : "(null)");
    }

    m_effect.Load(kEffectFile, scene);
    if (tessel::scene::ISceneNode* effect = m_effect.GetRoot()) {
        effect->setPosition(raised);
        effect->setScale(tessel::core::vector3df(kEffectScale, kEffectScale, kEffectScale));
        PlayEffect(false);
        // PlayEffect leaves clip 1 current, so the idle clip has to be selected again after it.
        m_effect.SelectAnimation(0, false);
        if (mapRoot != nullptr) {
            mapRoot->addChild(effect);
        }
    }

    if (m_timeReference != nullptr) {
        *m_timeReference = 0;
    }
}

TrackPickUp::~TrackPickUp()
{
    m_effect.Unload();
}

void TrackPickUp::Update(float /*dt*/, const tessel::core::vector3df& position)
{
    CheckCollect(position);
    m_value = kValue;
}

// The distance is measured from the raised node, so a car level with the original position is 10
// below it and must come within about 149.7 horizontally (22500 - 100, square root). Exactly 150
// away does not collect.
void TrackPickUp::CheckCollect(const tessel::core::vector3df& position)
{
    // A star whose model did not load is nowhere to pass by.
    if (m_SceneNode && !m_collected &&
        (position - m_SceneNode->getPosition()).getLengthSQ() < kCollectDistanceSquared) {
        m_SceneNode->setVisible(false);
        m_collected = true;
        m_collectedThisFrame = true;
        // Written before the save below, so that the saved map already holds the new time.
        if (m_timeReference != nullptr) {
            *m_timeReference = DataManager::GetWallClock();
        }
        // The decoration's star time is part of the map: the collection
        // must outlive a quit before the next save.
        TycoonMapManager::GetInstance()->SaveCurrentMap(false);
        PlayEffect(true);
        // Leaves before the flag is cleared at the end, so IsCollectedThisFrame holds until the
        // next check.
        return;
    }
    if (m_effect.GetAnimationCount() == kReplayAnimationCount) {
        PlayEffect(false);
    }
    m_collectedThisFrame = false;
}

void TrackPickUp::PlayEffect(bool highlight)
{
    tessel::scene::ISceneNodeAnimator* animator = m_effect.GetAnimator();
    tessel::collada::ITimeline* timeline = animator != nullptr ? animator->getTimeline().get() : nullptr;
    // Clip 0 is the idle sparkle and clip 1 the burst: both start again from
    // their beginning, clip 1 left current.
    for (int clip = 0; clip < 2; ++clip) {
        // Selecting comes before rewinding, because the start time read below is that of the clip
        // now current.
        m_effect.SelectAnimation(clip, false);
        if (timeline != nullptr && clip < timeline->getClipCount()) {
            timeline->setCurrentTime(timeline->getCurrentClipStart());
        }
    }
    if (highlight) {
        m_effect.SetHighlight();
    } else {
        m_effect.ClearHighlight();
    }
}

// With a null time reference, collecting a gift writes no time, though it still saves the map.
MysteryGift::MysteryGift(const char* modelName, const tessel::core::vector3df& position, int32_t key)
    : TrackPickUp(modelName, position, nullptr), m_key(key)
{
}

MysteryGift::~MysteryGift() = default;
