/*
 * Mirrors another timeline: setters go to the source, and its time and range are then copied back
 * here. A change made directly on the source shows in the copies at the next update or setter
 * call.
 */
#include "tessel/collada/animation/CForwardingTimeline.h"

#include <utility>

namespace tessel::collada {

// The source is read at once, so it must not be null.
CForwardingTimeline::CForwardingTimeline(boost::intrusive_ptr<ITimeline> source) : m_Source(std::move(source))
{
    follow();
}

void CForwardingTimeline::follow()
{
    m_Time = m_Source->getTime();
    m_Start = m_Source->getRangeStart();
    m_End = m_Source->getRangeEnd();
}

void CForwardingTimeline::update(f32 /*time*/)
{
    // The source's owner moves it on; this only reads where it is.
    follow();
}

void CForwardingTimeline::setCurrentTime(f32 time)
{
    m_Source->setCurrentTime(time);
    follow();
}

s32 CForwardingTimeline::setClip(const char* name)
{
    // The copies are refreshed before returning, since choosing a clip can change both time and
    // range.
    const s32 index = m_Source->setClip(name);
    follow();
    return index;
}

void CForwardingTimeline::setClipIndex(s32 index)
{
    m_Source->setClipIndex(index);
    follow();
}

void CForwardingTimeline::setRange(f32 start, f32 end, bool moveToStart)
{
    m_Source->setRange(start, end, moveToStart);
    follow();
}

}  // namespace tessel::collada
