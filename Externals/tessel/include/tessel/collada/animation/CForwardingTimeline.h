#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/animation/ITimeline.h"

namespace tessel::collada {

// A timeline with no clock of its own: every request goes to the source
// timeline, which only its own owner moves on. Two animators of attached
// scenes read one clock this way. `update`, `setListener` and `setUserTag`
// do nothing, so the source keeps its owner's listener and tag. Its own
// time and range follow the source's after each of its operations, so that
// animators reading them directly see the source's clock.
class CForwardingTimeline : public ITimeline {
public:
    explicit CForwardingTimeline(boost::intrusive_ptr<ITimeline> source);

    const boost::intrusive_ptr<ITimeline>& getSource() const { return m_Source; }

    void update(f32 time) override;
    bool willCross(f32 time) const override { return m_Source->willCross(time); }
    void setCurrentTime(f32 time) override;
    using ITimeline::setClip;
    s32 setClip(const char* name) override;
    void setClipIndex(s32 index) override;
    s32 findClip(const char* name) const override { return m_Source->findClip(name); }
    s32 getClipCount() const override { return m_Source->getClipCount(); }
    f32 getClipStart(s32 index) const override { return m_Source->getClipStart(index); }
    f32 getClipEnd(s32 index) const override { return m_Source->getClipEnd(index); }
    f32 getClipDuration(s32 index) const override { return m_Source->getClipDuration(index); }
    f32 getCurrentClipStart() const override { return m_Source->getCurrentClipStart(); }
    f32 getCurrentClipEnd() const override { return m_Source->getCurrentClipEnd(); }
    f32 getCurrentClipDuration() const override { return m_Source->getCurrentClipDuration(); }
    s32 getCurrentClipIndex() const override { return m_Source->getCurrentClipIndex(); }
    f32 getCurrentClipAuxTime() const override { return m_Source->getCurrentClipAuxTime(); }
    const char* getClipName(s32 index) const override { return m_Source->getClipName(index); }
    void setLooping(bool looping) override { m_Source->setLooping(looping); }
    bool isLooping() const override { return m_Source->isLooping(); }
    void setSpeed(f32 speed) override { m_Source->setSpeed(speed); }
    f32 getSpeed() const override { return m_Source->getSpeed(); }
    void setRange(f32 start, f32 end, bool moveToStart) override;

private:
    void follow();

    boost::intrusive_ptr<ITimeline> m_Source;
};

// The forwarding timeline under its older name.
using CLinkedTimelineController = CForwardingTimeline;

}  // namespace tessel::collada
