#pragma once

#include <memory>
#include <utility>

#include "tessel/collada/animation/CAnimatorBinding.h"
#include "tessel/collada/animation/ITimeline.h"
#include "tessel/scene/ISceneNodeAnimator.h"

namespace tessel::collada {

// An animator of Collada animations; once bound to a node tree it keeps the
// binding (none before).
class IColladaSceneNodeAnimator : public scene::ISceneNodeAnimator {
public:
    CAnimatorBinding* getBinding() const { return m_Binding.get(); }
    void setBinding(std::unique_ptr<CAnimatorBinding> binding) { m_Binding = std::move(binding); }

    // The timeline that drives the animator; scenes joined to another one
    // may follow that scene's timeline instead.
    virtual void setTimelineController(boost::intrusive_ptr<ITimeline> timeline) { m_Timeline = std::move(timeline); }
    virtual ITimeline* getTimelineController() const { return m_Timeline.get(); }

private:
    std::unique_ptr<CAnimatorBinding> m_Binding;
    boost::intrusive_ptr<ITimeline> m_Timeline;
};

}  // namespace tessel::collada
