#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/collada/animation/CTrackValuePool.h"
#include "tessel/core/tessel_types.h"

namespace tessel::scene {
class ISceneNode;
}

namespace tessel::collada {

class CAnimation;
class CAnimationTargetBinding;
class CAnimationTrackSet;
class CAnimationTrackMask;
class IColladaSceneNodeAnimator;

// The callbacks a listener wants for the values an animator writes: per
// track of the bound track set one optional callback and an enabled flag,
// and the mask of tracks whose callback is present and enabled, always in
// step with both. Track indices must be below the track count.
class CTrackCallbackTable : public IReferenceCounted {
public:
    // The evaluation passes the track set, the track, its value, its node and
    // a word of its own; the last argument is the table's owner.
    using Callback = void (*)(CAnimationTrackSet* trackSet, s32 track, const void* value, scene::ISceneNode* node,
                              u32 word, void* owner);

    // `animator` must be bound to a node tree.
    explicit CTrackCallbackTable(const boost::intrusive_ptr<IColladaSceneNodeAnimator>& animator);
    // Over the tracks of `binding` (none for null).
    explicit CTrackCallbackTable(const CAnimationTargetBinding* binding);
    ~CTrackCallbackTable() override;

    void setTrackCallback(s32 track, Callback callback);
    void setTrackCallbackEnabled(s32 track, bool enabled);
    void setAllTrackCallbacks(Callback callback, bool enabled);
    // Only the tracks bound to `node` whose target has type `targetType`.
    void setTrackCallbacksForNode(const scene::ISceneNode* node, s32 targetType, Callback callback, bool enabled);

    Callback getTrackCallback(s32 track) const { return m_Callbacks[static_cast<size_t>(track)]; }
    bool isTrackCallbackEnabled(s32 track) const { return m_Enabled[static_cast<size_t>(track)] != 0; }
    const boost::intrusive_ptr<CAnimationTrackMask>& getActiveTracks() const { return m_ActiveTracks; }
    s32 getTrackCount() const { return static_cast<s32>(m_Callbacks.size()); }
    u32 getCallbackWord() const { return m_CallbackWord; }

    void* getOwner() const { return m_Owner; }
    void setOwner(void* owner) { m_Owner = owner; }

    // The track set `animation` refers to; null for none.
    static boost::intrusive_ptr<CAnimationTrackSet> getBoundTrackSet(const boost::intrusive_ptr<CAnimation>& animation);

private:
    void updateBit(s32 track);

    CTrackValuePool m_ValuePool;
    u32 m_CallbackWord = 0;
    std::vector<u8> m_Enabled;
    std::vector<Callback> m_Callbacks;
    void* m_Owner = nullptr;
    boost::intrusive_ptr<CAnimation> m_Animation;
    boost::intrusive_ptr<CAnimationTrackMask> m_ActiveTracks;
};

}  // namespace tessel::collada
