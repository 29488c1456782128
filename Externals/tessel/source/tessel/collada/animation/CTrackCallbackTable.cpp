/*
 * Keeps a callback and an enabled flag for the tracks of a binding's animation, and marks in
 * m_ActiveTracks those that have both. The constructor sizes the arrays from the animation's track
 * set; afterwards the setters change one array and call updateBit, which keeps the mask in step.
 * Without a binding, an animation or a track set, the constructor returns early and makes no mask.
 */
#include "tessel/collada/animation/CTrackCallbackTable.h"

#include "tessel/collada/animation/CAnimation.h"
#include "tessel/collada/animation/CAnimationTrackMask.h"
#include "tessel/collada/animation/CAnimationTrackSet.h"
#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"

namespace tessel::collada {

CTrackCallbackTable::CTrackCallbackTable(const boost::intrusive_ptr<IColladaSceneNodeAnimator>& animator)
    : CTrackCallbackTable(animator ? animator->getBinding().get() : nullptr)
{
}

CTrackCallbackTable::CTrackCallbackTable(const CAnimationTargetBinding* binding)
{
    m_Animation = binding != nullptr ? binding->getBoundTracks() : nullptr;
    const boost::intrusive_ptr<CAnimationTrackSet> trackSet = getBoundTrackSet(m_Animation);
    if (!trackSet) {
        return;
    }
    m_ActiveTracks = new CAnimationTrackMask(trackSet->getTrackCount());
    const auto count = static_cast<size_t>(trackSet->getTrackCount());
    m_Enabled.assign(count, 0);
    m_Callbacks.assign(count, nullptr);
    for (s32 track = 0; track < trackSet->getTrackCount(); ++track) {
        setTrackCallbackEnabled(track, false);
    }
    m_CallbackWord = trackSet->getCallbackWord();
}

CTrackCallbackTable::~CTrackCallbackTable() = default;

boost::intrusive_ptr<CAnimationTrackSet> CTrackCallbackTable::getBoundTrackSet(
    const boost::intrusive_ptr<CAnimation>& animation)
{
    return animation ? animation->getTrackSet() : nullptr;
}

void CTrackCallbackTable::updateBit(s32 track)
{
    const auto i = static_cast<size_t>(track);
    // The bit needs both halves, so callback and flag can be set in either order: a track enabled
    // without a callback stays clear until one is set.
    if (m_Callbacks[i] != nullptr && m_Enabled[i] != 0) {
        m_ActiveTracks->set(track);
    } else {
        m_ActiveTracks->clear(track);
    }
}

void CTrackCallbackTable::setTrackCallback(s32 track, Callback callback)
{
    // The index is not checked: it must be at least 0 and below the track count, which also means
    // the constructor must have found a track set.
    m_Callbacks[static_cast<size_t>(track)] = callback;
    updateBit(track);
}

void CTrackCallbackTable::setTrackCallbackEnabled(s32 track, bool enabled)
{
    m_Enabled[static_cast<size_t>(track)] = enabled ? 1 : 0;
    updateBit(track);
}

void CTrackCallbackTable::setAllTrackCallbacks(Callback callback, bool enabled)
{
    for (s32 track = 0; track < getTrackCount(); ++track) {
        setTrackCallback(track, callback);
        setTrackCallbackEnabled(track, enabled);
    }
}

void CTrackCallbackTable::setTrackCallbacksForNode(const scene::ISceneNode* node, s32 targetType, Callback callback,
                                                   bool enabled)
{
    const boost::intrusive_ptr<CAnimationTrackSet> trackSet = getBoundTrackSet(m_Animation);
    for (s32 track = 0; trackSet && track < getTrackCount(); ++track) {
        // The target type narrows the choice among a node's tracks. The loop does not stop at the
        // first match, so several tracks can receive the callback.
        if (trackSet->getTrackNode(track) == node && trackSet->getTrackTarget(track).Type == targetType) {
            setTrackCallback(track, callback);
            setTrackCallbackEnabled(track, enabled);
        }
    }
}

}  // namespace tessel::collada
