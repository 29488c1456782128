#pragma once

#include <vector>

#include "tessel/IReferenceCounted.h"
#include "tessel/collada/animation/SAnimationTargetDescription.h"
#include "tessel/core/tessel_types.h"

namespace tessel::scene {
class ISceneNode;
}

namespace tessel::collada {

// The tracks an animation drives once bound to a node tree: per track the
// scene node it was bound to and the target it animates. This holds what
// the track callbacks need; the evaluation's own data comes with the
// animation clocks and keys.
class CAnimationTrackSet : public IReferenceCounted {
public:
    struct STrack {
        scene::ISceneNode* Node = nullptr;  // not counted: the tree owns it
        SAnimationTargetDescription Target;
    };

    explicit CAnimationTrackSet(u32 callbackWord = 0) : m_CallbackWord(callbackWord) {}

    void addTrack(const STrack& track) { m_Tracks.push_back(track); }
    s32 getTrackCount() const { return static_cast<s32>(m_Tracks.size()); }
    scene::ISceneNode* getTrackNode(s32 track) const { return m_Tracks[static_cast<size_t>(track)].Node; }
    const SAnimationTargetDescription& getTrackTarget(s32 track) const
    {
        return m_Tracks[static_cast<size_t>(track)].Target;
    }
    // A word of the set that each callback table takes a copy of.
    u32 getCallbackWord() const { return m_CallbackWord; }

private:
    std::vector<STrack> m_Tracks;
    u32 m_CallbackWord;
};

}  // namespace tessel::collada
