#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/collada/animation/CAnimation.h"
#include "tessel/collada/animation/CAnimationTrackMask.h"
#include "tessel/collada/animation/CTrackIndexList.h"
#include "tessel/collada/animation/ITrackTargetExtra.h"
#include "tessel/collada/animation/SAnimationTrackBinding.h"
#include "tessel/core/tessel_types.h"
#include "tessel/video/CMaterial.h"

namespace tessel::scene {
class ISceneNode;
}

namespace tessel::video {
class CMaterial;
}

namespace tessel::collada {

class CAnimationSet;
class CAnimationTargetBinding;
class CAnimationTrackHandlerBase;
class IColladaSceneNodeAnimator;

// What holders keep instead of a binding: the back pointer turns null when
// the binding goes.
struct SBindingHandle : public IReferenceCounted {
    CAnimationTargetBinding* Binding = nullptr;
};

// The split of a binding's tracks: the tracks inside the mask are the
// motion tracks; per track an optional callback and a mode byte, and one
// user value for every callback.
struct SAnimationTrackSplit : public IReferenceCounted {
    // A track's value goes to its callback instead of its target: the
    // track's handler, target and extra, its mode byte, the value and the
    // split's user value.
    using Callback = void (*)(const CAnimationTrackHandlerBase* handler, void* target,
                              const SAnimationTrackBinding* extra, u8 mode, const void* value, void* userValue);

    // Null past the callbacks.
    Callback getCallback(s32 track) const
    {
        return track >= 0 && static_cast<size_t>(track) < Callbacks.size() ? Callbacks[static_cast<size_t>(track)]
                                                                           : nullptr;
    }
    // 0 past the modes.
    u8 getMode(s32 track) const
    {
        return track >= 0 && static_cast<size_t>(track) < Modes.size() ? Modes[static_cast<size_t>(track)] : 0;
    }

    boost::intrusive_ptr<CAnimationTrackMask> Mask;
    std::vector<Callback> Callbacks;
    std::vector<u8> Modes;
    void* UserValue = nullptr;
};

// (UID, node) pairs of a tree, depth first, for resolving tracks.
using SNodeMap = std::vector<std::pair<const char*, scene::ISceneNode*>>;

// Depth first from `node` (parents before children, children in order),
// leaving out Collada roots of another resource file than `node`'s and their
// subtrees; then the pending aliases of `node` when it is a Collada root.
void collectNodesByUID(scene::ISceneNode* node, SNodeMap& map);
// The first node of `uid` (case-sensitive); null when none.
scene::ISceneNode* findNodeByUID(const SNodeMap& map, const char* uid);

// The tracks of an animator's animation set resolved once to the objects of
// a node tree that they drive (nodes, cameras, morph controllers, lights,
// materials): evaluation then writes through the target table without
// lookups. The binding holds a reference to every reference-counted target,
// so a target removed from the tree stays valid while bound (it is then
// written but no longer shown).
class CAnimationTargetBinding : public IReferenceCounted {
public:
    // The motion node's UID: its transform tracks drive the bound node.
    static constexpr const char* MotionNodeName = "Tessel_MotionNode-node";

    // Binds `animator`'s animation set to the tree of `node` (a scene's
    // Collada root); both are used only during construction.
    CAnimationTargetBinding(scene::ISceneNode* node, IColladaSceneNodeAnimator* animator);
    // Over tracks already resolved elsewhere, without an animation set.
    explicit CAnimationTargetBinding(boost::intrusive_ptr<CAnimation> boundTracks);
    ~CAnimationTargetBinding() override;

    CAnimationTargetBinding(const CAnimationTargetBinding&) = delete;
    CAnimationTargetBinding& operator=(const CAnimationTargetBinding&) = delete;

    void bindTargets(scene::ISceneNode* node, IColladaSceneNodeAnimator* animator);
    // The target not counted by the binding; the track's extra is cleared.
    void setTarget(s32 track, void* target);
    // The target with a copy of `extra` (none for null).
    void setTarget(s32 track, void* target, const ITrackTargetExtra* extra);
    void clearTarget(s32 track) { setTarget(track, nullptr); }
    void* getTarget(s32 track) const;
    const ITrackTargetExtra* getExtra(s32 track) const;
    // The extra as the track handlers read it: the morph weight index and
    // the material parameter id (made when the target is set, since
    // evaluation reads it for every track of every frame).
    SAnimationTrackBinding getHandlerBinding(s32 track) const
    {
        return track >= 0 && static_cast<size_t>(track) < m_HandlerBindings.size()
                   ? m_HandlerBindings[static_cast<size_t>(track)]
                   : SAnimationTrackBinding{};
    }
    // Whether the filter lets the track be written (every track without a
    // filter).
    bool isTrackEnabled(s32 track) const;
    s32 getTrackCount() const { return static_cast<s32>(m_Targets.size()); }

    const boost::intrusive_ptr<SBindingHandle>& getHandle() const { return m_Handle; }
    const boost::intrusive_ptr<CAnimationSet>& getAnimation() const { return m_Animation; }
    // Per track the bound node (transform tracks) and target, for the
    // listeners of values.
    const boost::intrusive_ptr<CAnimation>& getBoundTracks() const { return m_BoundTracks; }

    // Only the tracks of the filter are walked; a different filter rebuilds
    // the track lists before their next use.
    void setFilter(const boost::intrusive_ptr<CAnimationTrackMask>& filter);
    const boost::intrusive_ptr<CAnimationTrackMask>& getFilter() const { return m_Filter; }
    void setSplit(const boost::intrusive_ptr<SAnimationTrackSplit>& split);
    const boost::intrusive_ptr<SAnimationTrackSplit>& getSplit() const { return m_Split; }
    bool isOutOfDate() const { return m_OutOfDate != 0; }
    // Rebuilds the three track lists when out of date: the filtered tracks,
    // those inside the split mask and those outside it.
    void refreshTrackLists();
    // 0, 1 or 2.
    const boost::intrusive_ptr<CTrackIndexList>& getTrackList(s32 index) const
    {
        return m_TrackLists[static_cast<size_t>(index)];
    }
    // 1: the second list; 2: the third with a split, else the first; any
    // other: the first.
    s32 getListMode() const { return m_ListMode; }
    void setListMode(s32 mode) { m_ListMode = mode; }
    const boost::intrusive_ptr<CTrackIndexList>& getCurrentTrackList() const;

    s32 getTotalValueSize() const { return m_TotalValueSize; }
    const std::vector<u8>* getValueSizes() const { return m_ValueSizes; }
    const std::vector<u16>* getValueOffsets() const { return m_ValueOffsets; }

private:
    void sizeTables(s32 tracks);
    void bindCounted(s32 track, void* target, IReferenceCounted* holder, const ITrackTargetExtra* extra);

    boost::intrusive_ptr<SBindingHandle> m_Handle;
    boost::intrusive_ptr<CAnimationTrackMask> m_Filter;
    boost::intrusive_ptr<SAnimationTrackSplit> m_Split;
    u8 m_OutOfDate = 1;
    boost::intrusive_ptr<CTrackIndexList> m_TrackLists[3];
    boost::intrusive_ptr<CAnimationSet> m_Animation;
    s32 m_ListMode = 0;
    s32 m_TotalValueSize = 0;
    const std::vector<u8>* m_ValueSizes = nullptr;
    const std::vector<u16>* m_ValueOffsets = nullptr;
    std::vector<void*> m_Targets;
    std::vector<std::unique_ptr<ITrackTargetExtra>> m_Extras;
    std::vector<SAnimationTrackBinding> m_HandlerBindings;
    // The counted reference of each target that is reference counted.
    std::vector<boost::intrusive_ptr<IReferenceCounted>> m_Held;
    std::vector<boost::intrusive_ptr<video::CMaterial>> m_HeldMaterials;
    boost::intrusive_ptr<CAnimation> m_BoundTracks;
};

}  // namespace tessel::collada
