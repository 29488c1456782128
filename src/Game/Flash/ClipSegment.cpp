/*
 * Drives a clip between two label frames by comparing frame numbers. Init looks up the labels and
 * parks the clip, then Update starts it and drops the playing flag at the end. AtEnd reads the
 * clip's current frame at each call, so no stored result can go stale.
 */
#include "Game/Flash/ClipSegment.h"

void ClipSegment::Init(const swfcore::CharacterHandle& clip, const char* fromLabel, const char* toLabel, bool play)
{
    m_active = true;
    m_clip = clip;
    m_fromFrame = m_clip.getFrameByLabel(fromLabel);
    m_toFrame = m_clip.getFrameByLabel(toLabel);
    m_playing = false;
    if (!m_clip.isVisible()) {
        // Nobody would see the transition: it is over at once.
        m_clip.gotoAndStop(m_toFrame);
        return;
    }
    m_clip.gotoAndStop(m_fromFrame);
    if (play) {
        Update();
    }
}

void ClipSegment::Update()
{
    if (!m_active) {
        return;
    }
    if (AtEnd()) {
        m_playing = false;
        return;
    }
    if (m_playing) {
        return;
    }
    const int32_t current = m_clip.getCurrentFrame();
    // A clip already inside the stretch is left to run on.
    if (current <= m_fromFrame || current > m_toFrame) {
        // For a stretch of 10 to 20, a clip on frame 10, 5 or 25 starts from 10; on 15 it is
        // neither moved nor marked as playing.
        m_clip.gotoAndPlay(m_fromFrame);
        m_playing = true;
    }
}

bool ClipSegment::AtEnd() const
{
    if (!m_active) {
        return false;
    }
    if (m_fromFrame == m_toFrame) {
        return true;
    }
    return m_clip.getCurrentFrame() == m_toFrame;
}

void ClipSegment::Restart(bool play)
{
    if (!m_active || m_fromFrame == -1 || m_toFrame == -1) {
        return;
    }
    m_clip.gotoAndStop(m_fromFrame);
    m_playing = false;
    if (play) {
        Update();
    }
}

void ClipSegment::Clear()
{
    m_active = false;
    m_fromFrame = -1;
    m_toFrame = -1;
    m_playing = false;
    m_clip = swfcore::CharacterHandle();
}
