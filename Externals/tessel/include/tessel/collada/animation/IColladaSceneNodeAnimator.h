#pragma once

#include <string>
#include <utility>

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/animation/CAnimationTargetBinding.h"
#include "tessel/collada/animation/ITimeline.h"
#include "tessel/scene/ISceneNodeAnimator.h"

namespace tessel::collada {

class CAnimationEventDispatcher;
class CAnimationSet;
class CAnimationValueBuffer;
struct SAnimationEvent;

// The base of every animator that plays animation data of binary Collada
// resource files. Attaching it to a scene's root binds its tracks to the
// objects of that tree once (the binding); animating then writes through
// the binding, whatever node the call names.
class IColladaSceneNodeAnimator : public scene::ISceneNodeAnimator {
public:
    using EventsCallback = void (*)(const SAnimationEvent* event, void* userData);

    IColladaSceneNodeAnimator();
    ~IColladaSceneNodeAnimator() override;

    // Profiler scope, then applyAnimation through the binding.
    void animateNode(scene::ISceneNode* node, f32 timeMs) override;
    // The timeline's update; the timeline must be set.
    void advanceTimeline(f32 timeMs) override;
    // Binds to `node`'s tree (replacing a previous binding), runs onBind,
    // hands the node a motion relay and reports the pair to the debugger.
    void onAttach(scene::ISceneNode* node) override;
    // Runs onUnbind and reports to the debugger; the binding stays.
    void onDetach(scene::ISceneNode* node) override;
    f32 getAnimationDuration() const override { return m_Duration; }

    // The set the animator plays from.
    virtual boost::intrusive_ptr<CAnimationSet>& getAnimationSet() = 0;
    virtual void onBind(scene::ISceneNode* /*node*/, CAnimationTargetBinding* /*binding*/) {}
    virtual void onUnbind(scene::ISceneNode* /*node*/, CAnimationTargetBinding* /*binding*/) {}
    // Evaluates and writes into the binding's targets; the binding must be set.
    virtual void applyAnimation(f32 timeMs, CAnimationTargetBinding* binding) = 0;
    // Evaluates into one slot of `buffer` instead of the targets; true when
    // the evaluation failed and the caller must stop.
    virtual bool computeAnimationValues(f32 timeMs, CAnimationTargetBinding* binding, CAnimationValueBuffer* buffer,
                                        s32 slot) = 0;
    virtual void applyAnimationValues(f32 timeMs, CAnimationTargetBinding* binding) = 0;
    virtual void evaluateTrack(s32 track, f32 timeMs, void* out) = 0;

    s32 getKind() const { return m_Kind; }
    // "0x" and the lowercase hexadecimal digits of the animator's address.
    const char* getName() const { return m_Name.c_str(); }
    const boost::intrusive_ptr<CAnimationTargetBinding>& getBinding() const { return m_Binding; }
    void setBinding(boost::intrusive_ptr<CAnimationTargetBinding> binding) { m_Binding = std::move(binding); }
    const boost::intrusive_ptr<CAnimationEventDispatcher>& getEventDispatcher() const { return m_EventDispatcher; }
    void setEventDispatcher(const boost::intrusive_ptr<CAnimationEventDispatcher>& dispatcher);
    EventsCallback getEventsCallback() const { return m_EventsCallback; }
    void* getEventsUserData() const { return m_EventsUserData; }
    void setEventsCallback(EventsCallback callback, void* userData)
    {
        m_EventsCallback = callback;
        m_EventsUserData = userData;
    }

    // Older names of the timeline's accessors: scenes joined to another one
    // follow that scene's timeline through them.
    virtual void setTimelineController(boost::intrusive_ptr<ITimeline> timeline) { setTimeline(timeline); }
    virtual ITimeline* getTimelineController() const { return m_Timeline.get(); }

protected:
    explicit IColladaSceneNodeAnimator(s32 kind);

    void setDuration(f32 duration) { m_Duration = duration; }

private:
    s32 m_Kind = 0;
    std::string m_Name;
    boost::intrusive_ptr<CAnimationTargetBinding> m_Binding;
    f32 m_Duration = 0.0f;
    boost::intrusive_ptr<CAnimationEventDispatcher> m_EventDispatcher;
    EventsCallback m_EventsCallback = nullptr;
    void* m_EventsUserData = nullptr;
};

}  // namespace tessel::collada
