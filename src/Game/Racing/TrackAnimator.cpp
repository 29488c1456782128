// The animator that carries a car over a stunt piece.
#include "Game/Racing/TrackAnimator.h"

#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"
#include "tessel/collada/animation/SAnimationEvent.h"

TrackAnimator::TrackAnimator() = default;

TrackAnimator::TrackAnimator(const char* /*sceneFile*/, AnimationSetPtr carAnimationSet)
    : m_carAnimationSet(std::move(carAnimationSet))
{
}

TrackAnimator::~TrackAnimator() = default;

void TrackAnimator::AssignFrom(const TrackAnimator& other)
{
    SetSceneNode(other.m_SceneNode);
    m_slowMotionEnabled = other.m_slowMotionEnabled;
    m_carAnimationSet = other.m_carAnimationSet;
    m_animationSet = other.m_animationSet;
}

void TrackAnimator::SetAnimation(const AnimationSetPtr& set)
{
    m_animationSet = set;
}

bool TrackAnimator::IsAtEnd() const
{
    return true;
}

void TrackAnimator::Stop() {}

tessel::collada::ITimeline* TrackAnimator::GetController() const
{
    return m_animationSet ? m_animationSet->getTimeline().get() : nullptr;
}

void TrackAnimator::OnAnimationEvent(const tessel::collada::SAnimationEvent* /*event*/, void* /*userData*/) {}
