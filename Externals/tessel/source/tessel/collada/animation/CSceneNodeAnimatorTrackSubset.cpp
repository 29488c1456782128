/*
 * Writes a delegate animator's values onto the tracks of a binding's current list, or copies them
 * into a caller's buffer. Both paths call runDelegate, which has the delegate fill slot 0 of
 * m_OwnBuffer, and then walk the list. Without a delegate the buffer's present contents are used,
 * so values stored by captureCurrentValues can be played. onBind must first have run with a
 * non-null binding, because it creates the buffer.
 */
#include "tessel/collada/animation/CSceneNodeAnimatorTrackSubset.h"

#include <cstring>

#include "tessel/collada/CAnimationTrackHandlerBase.h"
#include "tessel/collada/animation/CTrackIndexList.h"

namespace tessel::collada {

namespace {

// Keeps a binding's list mode for one call.
class CSubsetListModeScope {
public:
    CSubsetListModeScope(CAnimationTargetBinding& binding, s32 mode)
        : m_Binding(binding), m_Saved(binding.getListMode())
    {
        // The initializer has already read the old mode into m_Saved, so the destructor can put it
        // back on whichever path the caller returns.
        binding.setListMode(mode);
    }
    ~CSubsetListModeScope() { m_Binding.setListMode(m_Saved); }
    CSubsetListModeScope(const CSubsetListModeScope&) = delete;
    CSubsetListModeScope& operator=(const CSubsetListModeScope&) = delete;

private:
    CAnimationTargetBinding& m_Binding;
    s32 m_Saved;
};

}  // namespace

CSceneNodeAnimatorTrackSubset::CSceneNodeAnimatorTrackSubset(const boost::intrusive_ptr<CAnimationSet>& set)
    : CSceneNodeAnimator(set, 1)
{
}

CSceneNodeAnimatorTrackSubset::~CSceneNodeAnimatorTrackSubset() = default;

void CSceneNodeAnimatorTrackSubset::onBind(scene::ISceneNode* node, CAnimationTargetBinding* binding)
{
    CSceneNodeAnimator::onBind(node, binding);
    m_BoundBinding = binding;
    if (!m_OwnBuffer && binding != nullptr) {
        m_OwnBuffer = std::make_unique<CAnimationValueBuffer>(binding, 1, CAnimationValueBuffer::EH_GENERAL);
    }
    // A delegate that leads back here (the group holding this animator)
    // would pass the binding round for ever.
    if (m_Delegate && !m_Busy) {
        m_Busy = true;
        m_Delegate->onBind(node, binding);
        m_Busy = false;
    }
}

void CSceneNodeAnimatorTrackSubset::onUnbind(scene::ISceneNode* node, CAnimationTargetBinding* binding)
{
    CSceneNodeAnimator::onUnbind(node, binding);
    m_BoundBinding = nullptr;
}

void CSceneNodeAnimatorTrackSubset::setDelegate(const boost::intrusive_ptr<IColladaSceneNodeAnimator>& delegate)
{
    // Nothing is passed on here: a delegate set after onBind has not been given the binding by
    // this object, so set it before binding.
    m_Delegate = delegate;
}

bool CSceneNodeAnimatorTrackSubset::runDelegate(f32 timeMs, CAnimationTargetBinding* binding)
{
    // These cases return false, the same as success, so the callers carry on with what the buffer
    // already holds or stop at their own check for a missing buffer.
    if (!m_Delegate || m_Busy || !m_OwnBuffer) {
        return false;
    }
    m_Busy = true;
    const bool failed = m_Delegate->computeAnimationValues(timeMs, binding, m_OwnBuffer.get(), 0);
    m_Busy = false;
    return failed;
}

void CSceneNodeAnimatorTrackSubset::applyAnimationValues(f32 timeMs, CAnimationTargetBinding* binding)
{
    if (binding == nullptr) {
        return;
    }
    // The mode is set before the delegate runs because the delegate is handed the same binding,
    // whose current list the loop below also reads.
    CSubsetListModeScope mode(*binding, 2);
    if (runDelegate(timeMs, binding) || !m_OwnBuffer) {
        return;
    }
    const boost::intrusive_ptr<CAnimationSet>& set = getAnimationSet();
    for (const u16 index : binding->getCurrentTrackList()->getIndices()) {
        const auto track = static_cast<s32>(index);
        void* target = binding->getTarget(track);
        const CAnimationTrackHandlerBase* handler = set ? set->getTrackHandler(track) : nullptr;
        const u8* value = m_OwnBuffer->getValue(track, 0);
        if (target == nullptr || handler == nullptr || value == nullptr) {
            continue;
        }
        const SAnimationTrackBinding extra = binding->getHandlerBinding(track);
        handler->applyValue(value, target, &extra);
    }
}

bool CSceneNodeAnimatorTrackSubset::computeAnimationValues(f32 timeMs, CAnimationTargetBinding* binding,
                                                           CAnimationValueBuffer* buffer, s32 slot)
{
    if (binding == nullptr) {
        return false;
    }
    // The list mode stays as the caller set it, unlike in applyAnimationValues. True means
    // failure, and this method has then copied nothing.
    if (runDelegate(timeMs, binding)) {
        return true;
    }
    if (!m_OwnBuffer || buffer == nullptr) {
        return false;
    }
    const std::vector<u8>* sizes = binding->getValueSizes();
    for (const u16 index : binding->getCurrentTrackList()->getIndices()) {
        const auto track = static_cast<s32>(index);
        const u8* from = m_OwnBuffer->getValue(track, 0);
        u8* to = buffer->getValue(track, slot);
        if (binding->getTarget(track) == nullptr || from == nullptr || to == nullptr || sizes == nullptr) {
            continue;
        }
        // The value leaves slot 0 but goes to the caller's slot. The byte count comes from the
        // binding's size table, so both buffers must be laid out for that binding.
        std::memcpy(to, from, (*sizes)[index]);
    }
    return false;
}

void CSceneNodeAnimatorTrackSubset::captureCurrentValues()
{
    CAnimationTargetBinding* binding = m_BoundBinding.get();
    const boost::intrusive_ptr<CAnimationSet>& set = getAnimationSet();
    if (binding == nullptr || !m_OwnBuffer || !set) {
        return;
    }
    // The order of the two passes matters: the buffer first takes the targets' present values,
    // then the tracks of list mode 1 are overwritten with their handler's default. Reversed, the
    // target values would replace the defaults.
    for (s32 track = 0; track < binding->getTrackCount(); ++track) {
        void* target = binding->getTarget(track);
        const CAnimationTrackHandlerBase* handler = set->getTrackHandler(track);
        u8* value = m_OwnBuffer->getValue(track, 0);
        if (target != nullptr && handler != nullptr && value != nullptr) {
            handler->getTargetValue(target, value);
        }
    }
    binding->refreshTrackLists();
    CSubsetListModeScope mode(*binding, 1);
    for (const u16 index : binding->getCurrentTrackList()->getIndices()) {
        const auto track = static_cast<s32>(index);
        const CAnimationTrackHandlerBase* handler = set->getTrackHandler(track);
        u8* value = m_OwnBuffer->getValue(track, 0);
        if (handler != nullptr && value != nullptr) {
            handler->getDefaultValue(value);
        }
    }
}

}  // namespace tessel::collada
