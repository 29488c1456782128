// The Collada animators as far as the factory makes them: each keeps what it
// was made with. Evaluating and applying tracks come with the animation
// subsystem, so running one changes nothing yet.
#include "tessel/CEngineObjectFactory.h"
#include "tessel/collada/animation/CSceneNodeAnimator.h"
#include "tessel/collada/animation/CSceneNodeAnimatorBlender.h"
#include "tessel/collada/animation/CSceneNodeAnimatorGroup.h"
#include "tessel/collada/animation/CSceneNodeAnimatorTrackBlender.h"
#include "tessel/collada/animation/CSceneNodeAnimatorTrackSubset.h"

namespace tessel::collada {

CSceneNodeAnimator::CSceneNodeAnimator(const boost::intrusive_ptr<CAnimationSet>& set) : m_AnimationSet(set) {}

CSceneNodeAnimator::CSceneNodeAnimator(const CColladaDatabase& database) : m_AnimationSet(new CAnimationSet)
{
    m_AnimationSet->addDatabase(database);
}

void CSceneNodeAnimator::animateNode(scene::ISceneNode* /*node*/, f32 /*timeMs*/) {}

CSceneNodeAnimatorTrackSubset::CSceneNodeAnimatorTrackSubset(const boost::intrusive_ptr<CAnimationSet>& set)
    : m_AnimationSet(set)
{
}

void CSceneNodeAnimatorTrackSubset::animateNode(scene::ISceneNode* /*node*/, f32 /*timeMs*/) {}

void CSceneNodeAnimatorGroup::animateNode(scene::ISceneNode* /*node*/, f32 /*timeMs*/) {}

CSceneNodeAnimatorBlender::CSceneNodeAnimatorBlender(const boost::intrusive_ptr<CAnimationSet>& set)
    : m_AnimationSet(set), m_ClipHandler(CEngineObjectFactory::getInstance().createAnimationClipHandler())
{
}

void CSceneNodeAnimatorBlender::animateNode(scene::ISceneNode* /*node*/, f32 /*timeMs*/) {}

void CSceneNodeAnimatorTrackBlender::animateNode(scene::ISceneNode* /*node*/, f32 /*timeMs*/) {}

}  // namespace tessel::collada
