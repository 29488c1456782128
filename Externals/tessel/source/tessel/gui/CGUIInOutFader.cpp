/*
 * Covers its rectangle with a colour that blends over time between a full and a transparent one.
 * fadeIn and fadeOut go through start, which sets the time span and the action and then has
 * setColor pick the colours to blend from and to; draw works out the blend from the clock on each
 * call. A finished fade-in turns itself off in draw, while a finished fade-out goes on painting
 * the full colour until another fade starts.
 */
#include "tessel/gui/CGUIInOutFader.h"

#include "tessel/gui/IGUIEnvironment.h"
#include "tessel/io/IAttributes.h"
#include "tessel/os/Timer.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::gui {

CGUIInOutFader::CGUIInOutFader(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
    : IGUIInOutFader(environment, parent, id, rectangle)
{
    setColor(video::SColor(255, 0, 0, 0), video::SColor(0u));
}

void CGUIInOutFader::setColor(video::SColor full, video::SColor transparent)
{
    m_FullColor = full;
    m_TransColor = transparent;
    if (m_Action == kFadeIn) {
        m_FromColor = full;
        m_ToColor = transparent;
    } else if (m_Action == kFadeOut) {
        m_FromColor = transparent;
        m_ToColor = full;
    }
}

// Both ends share the red, green and blue of the colour, so only the alpha moves during the fade;
// the alpha passed in is replaced.
void CGUIInOutFader::setColor(video::SColor color)
{
    video::SColor full = color;
    full.setAlpha(255);
    video::SColor transparent = color;
    transparent.setAlpha(0);
    setColor(full, transparent);
}

void CGUIInOutFader::start(u32 time, EAction action)
{
    m_StartTime = os::Timer::getTime();
    m_EndTime = m_StartTime + time;
    m_Action = action;
    // Must follow the write to m_Action, by which setColor chooses the from and to colours.
    setColor(m_FullColor, m_TransColor);
}

void CGUIInOutFader::fadeIn(u32 time)
{
    start(time, kFadeIn);
}

void CGUIInOutFader::fadeOut(u32 time)
{
    start(time, kFadeOut);
}

bool CGUIInOutFader::isReady() const
{
    // The comparison is strict, so at the exact end time the fade is not ready yet.
    return m_EndTime < os::Timer::getTime();
}

void CGUIInOutFader::draw()
{
    if (!isVisible() || m_Action == kNone) {
        return;
    }
    const u32 now = os::Timer::getTime();
    if (m_Action == kFadeIn && m_EndTime < now) {
        m_Action = kNone;
        return;
    }
    if (video::IVideoDriver* driver = m_Environment != nullptr ? m_Environment->getVideoDriver() : nullptr) {
        // A fade of no length is at its end from the start: 0 / 0 counts as
        // 0, which draws the colour the fade goes to.
        f32 d = 0.0f;
        if (m_EndTime >= now && m_EndTime != m_StartTime) {
            // The share of time left, which is the weight of the from colour: a fade from 1000 to
            // 3000 gives 0.75 at 1500.
            d = static_cast<f32>(m_EndTime - now) / static_cast<f32>(m_EndTime - m_StartTime);
        }
        driver->draw2DRectangle(m_AbsoluteRect, m_FromColor.getInterpolated(m_ToColor, d), &m_ClipRect);
    }
    IGUIElement::draw();
}

void CGUIInOutFader::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    IGUIInOutFader::serializeAttributes(out, options);
    if (out == nullptr) {
        return;
    }
    out->addColor("FullColor", m_FullColor);
    out->addColor("TransColor", m_TransColor);
}

void CGUIInOutFader::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    IGUIInOutFader::deserializeAttributes(in, options);
    if (in == nullptr) {
        return;
    }
    m_FullColor = in->getColor("FullColor");
    m_TransColor = in->getColor("TransColor");
}

}  // namespace tessel::gui
