// The animator that carries a car over a stunt piece.
#include "Game/Racing/TrackAnimator.h"

#include <strings.h>

#include <charconv>
#include <cstring>
#include <string>

#include "Core/GameUtils.h"
#include "Game/Game.h"
#include "ZKLegacy/Commons.h"
#include "tessel/collada/animation/CSceneNodeAnimator.h"
#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"
#include "tessel/collada/animation/SAnimationEvent.h"
#include "tessel/core/quaternion.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SAnimateTraversal.h"

namespace trackanimator {

// Plays a stunt's animation set on a node tree and turns the set's events into slow motion and
// clips of the car. SetAnimation attaches a set to the node and registers this object as the user
// data of its events; OnAnimationEvent gets that pointer back and works on the car's own set. A
// set reports to whoever registered last, so its callback is cleared only while it still names
// this object. Stop removes the animators from the node, so SetAnimation has to come before the
// next stunt.
constexpr const char* kReportFile = "src/Game/Racing/TrackAnimator.cpp";
constexpr const char kSlowMotionPrefix[] = "slomo=";
// sizeof counts the closing zero, so one is taken off: 7 - 1 = 6 characters to compare and later
// to skip.
constexpr size_t kSlowMotionPrefixLength = sizeof kSlowMotionPrefix - 1;
// The clip a stopped animation rests on.
constexpr const char* kRestClip = "index";

}  // namespace trackanimator

int32_t FindClipQuietly(const tessel::collada::ITimeline& controller, const char* name)
{
    if (name == nullptr) {
        return -1;
    }
    const int32_t count = controller.getClipCount();
    // The first match wins where two clip names differ only in case.
    for (int32_t i = 0; i < count; ++i) {
        if (strcasecmp(controller.getClipName(i), name) == 0) {
            return i;
        }
    }
    return -1;
}

TrackAnimator::TrackAnimator() = default;

TrackAnimator::TrackAnimator(const char* sceneFile, AnimationSetPtr carAnimationSet)
    : m_carAnimationSet(std::move(carAnimationSet))
{
    Game* game = Game::GetInstance();
    tessel::scene::CSceneManager* sceneManager = game != nullptr ? game->GetSceneManager() : nullptr;
    // The animator then has no node, which SetAnimation, Stop and the destructor each test for.
    if (sceneFile == nullptr || sceneManager == nullptr) {
        return;
    }
    SetSceneNode(GameUtils::LoadNamedScene(sceneFile, sceneManager));
}

TrackAnimator::~TrackAnimator()
{
    // The set may outlive this animator (a node in the scene cache holds it):
    // its events must not come here any more.
    if (m_animationSet && m_animationSet->getEventsUserData() == this) {
        m_animationSet->setEventsCallback(nullptr, nullptr);
    }
    // After AssignFrom two animators hold the same node, and the end of either strips it.
    // SetAnimation on the one that stays must therefore come after the temporary is gone.
    if (m_SceneNode) {
        m_SceneNode->removeAnimators();
    }
}

// The event callback is not redirected: a set that reports to `other` does so until SetAnimation
// is called here.
void TrackAnimator::AssignFrom(const TrackAnimator& other)
{
    SetSceneNode(other.m_SceneNode);
    m_slowMotionEnabled = other.m_slowMotionEnabled;
    m_carAnimationSet = other.m_carAnimationSet;
    m_animationSet = other.m_animationSet;
}

void TrackAnimator::SetAnimation(const AnimationSetPtr& set)
{
    // A set that another animator has claimed since keeps its callback, and setting the same set
    // again does not clear it in between.
    if (m_animationSet && m_animationSet != set && m_animationSet->getEventsUserData() == this) {
        m_animationSet->setEventsCallback(nullptr, nullptr);
    }
    m_animationSet = set;
    if (m_SceneNode) {
        m_SceneNode->removeAnimators();
    }
    if (!set) {
        return;
    }
    if (m_SceneNode) {
        m_SceneNode->addAnimator(set.get());
    }
    set->setEventsCallback(&TrackAnimator::OnAnimationEvent, this);
    // Selecting the animation again hands the callback to its dispatcher.
    if (auto* player = dynamic_cast<tessel::collada::CSceneNodeAnimator*>(set.get())) {
        player->setCurrentAnimation(player->getCurrentAnimation());
    }
}

bool TrackAnimator::IsAtEnd() const
{
    const tessel::collada::ITimeline* controller = GetController();
    return controller == nullptr || controller->getTime() == controller->getCurrentClipEnd();
}

void TrackAnimator::Stop()
{
    if (tessel::collada::ITimeline* controller = GetController()) {
        // A set without the rest clip keeps its current clip; only its looping ends.
        const int32_t rest = FindClipQuietly(*controller, trackanimator::kRestClip);
        if (rest >= 0) {
            controller->setClipIndex(rest);
        }
        controller->setLooping(false);
    }
    if (!m_SceneNode) {
        return;
    }
    // The traversal runs while the animators are still attached, so that the nodes can take the
    // pose of the rest clip. Rotation and position are reset last, after anything that could still
    // animate them is gone.
    tessel::scene::SAnimateTraversal(0, true)(m_SceneNode);
    m_SceneNode->removeAnimators();
    m_SceneNode->setRotation(tessel::core::quaternion(0.0f, 0.0f, 0.0f, 1.0f));
    m_SceneNode->setPosition(tessel::core::vector3df(0.0f, 0.0f, 0.0f));
}

tessel::collada::ITimeline* TrackAnimator::GetController() const
{
    return m_animationSet ? m_animationSet->getTimeline().get() : nullptr;
}

void TrackAnimator::OnAnimationEvent(const tessel::collada::SAnimationEvent* event, void* userData)
{
    auto* self = static_cast<TrackAnimator*>(userData);
    if (self == nullptr || event == nullptr || event->Name == nullptr) {
        return;
    }
    // With slow motion disabled the event is still looked up as a clip name below.
    if (self->m_slowMotionEnabled &&
        std::strncmp(event->Name, trackanimator::kSlowMotionPrefix, trackanimator::kSlowMotionPrefixLength) == 0) {
        self->ApplySlowMotionEvent(event->Name);
    }
    // Every event may name a clip of the car; names the car lacks change
    // nothing.
    tessel::collada::ITimeline* carController =
        self->m_carAnimationSet ? self->m_carAnimationSet->getTimeline().get() : nullptr;
    if (carController == nullptr) {
        return;
    }
    const int32_t clip = FindClipQuietly(*carController, event->Name);
    if (clip < 0) {
        return;
    }
    carController->setClipIndex(clip);
    carController->setLooping(false);
}

void TrackAnimator::ApplySlowMotionEvent(const char* name)
{
    Game* game = Game::GetInstance();
    if (game == nullptr) {
        return;
    }
    const char* digits = name + trackanimator::kSlowMotionPrefixLength;
    const char* end = digits + std::strlen(digits);
    int32_t percent = 0;
    const std::from_chars_result parsed = std::from_chars(digits, end, percent);
    // Requiring the parse to stop at the end refuses trailing characters: "slomo=50" gives 50,
    // while "slomo=50x" and "slomo=" are invalid.
    const bool valid = parsed.ec == std::errc() && parsed.ptr == end && percent >= 1 && percent <= 100;
    if (!valid) {
        // The line breaks on both sides make the search match whole names, so a reported
        // "slomo=5000" does not silence "slomo=500".
        const std::string key = std::string(name) + "\n";
        if (("\n" + m_reportedEvents).find("\n" + key) != std::string::npos) {
            return;
        }
        m_reportedEvents += key;
        ZKLegacy::Api::AssertFail(trackanimator::kReportFile, __LINE__, "TrackAnimator::OnAnimationEvent",
                                  "false && \"The track animation's event '%s' wants a slow motion of 1 to 100 "
                                  "%%; slow motion stays as it is\"",
                                  name);
        return;
    }
    if (percent == 100) {
        // The present value is passed back, so that only the switch changes.
        game->SetQTE(false, game->GetQTEValue());
        return;
    }
    game->SetQTE(true, static_cast<float>(percent) * 0.01f);
}
