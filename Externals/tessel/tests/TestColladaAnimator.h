#pragma once

// A small Collada animator for tests: it plays nothing, and notes the hooks
// and evaluations it is asked for.
#include <string>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/animation/CAnimationSet.h"
#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"

namespace tesseltest {

class CTestColladaAnimator : public tessel::collada::IColladaSceneNodeAnimator {
public:
    // Without a set, an empty one of its own.
    explicit CTestColladaAnimator(boost::intrusive_ptr<tessel::collada::CAnimationSet> set = nullptr)
        : m_Set(set ? std::move(set) : new tessel::collada::CAnimationSet)
    {
    }

    boost::intrusive_ptr<tessel::collada::CAnimationSet>& getAnimationSet() override { return m_Set; }
    void onBind(tessel::scene::ISceneNode* /*node*/, tessel::collada::CAnimationTargetBinding* binding) override
    {
        calls.push_back("bind");
        boundWith = binding;
    }
    void onUnbind(tessel::scene::ISceneNode* /*node*/, tessel::collada::CAnimationTargetBinding* /*binding*/) override
    {
        calls.push_back("unbind");
    }
    void applyAnimation(tessel::f32 timeMs, tessel::collada::CAnimationTargetBinding* binding) override
    {
        calls.push_back("apply");
        if (binding != nullptr) {
            binding->refreshTrackLists();
        }
        applyAnimationValues(timeMs, binding);
    }
    bool computeAnimationValues(tessel::f32 /*timeMs*/, tessel::collada::CAnimationTargetBinding* /*binding*/,
                                tessel::collada::CAnimationValueBuffer* /*buffer*/, tessel::s32 /*slot*/) override
    {
        return false;
    }
    void applyAnimationValues(tessel::f32 timeMs, tessel::collada::CAnimationTargetBinding* /*binding*/) override
    {
        appliedAt.push_back(timeMs);
    }
    void evaluateTrack(tessel::s32 /*track*/, tessel::f32 /*timeMs*/, void* /*out*/) override {}

    void setTestDuration(tessel::f32 duration) { setDuration(duration); }

    std::vector<std::string> calls;
    std::vector<tessel::f32> appliedAt;
    tessel::collada::CAnimationTargetBinding* boundWith = nullptr;

private:
    boost::intrusive_ptr<tessel::collada::CAnimationSet> m_Set;
};

}  // namespace tesseltest
