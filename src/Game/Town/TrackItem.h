#pragma once

#include <string>
#include <utility>

#include "Game/Town/TycoonObject.h"

// A piece of a race track: a town object with the animation clips the race
// plays on it when a quick-time event ahead of it succeeds or fails, and the
// way it was placed (a reversed piece is driven from its exit to its entry,
// and the race plays the reversed form of its clips). The town builder
// completes it with its model, segments and connectors.
class TrackItem : public TycoonObject {
public:
    TrackItem(std::string templateName, int32_t level, int32_t id = 0)
        : TycoonObject(std::move(templateName), level, id)
    {
    }

    // Empty for a piece without a stunt animation.
    const std::string& GetSuccessClip() const { return m_successClip; }
    const std::string& GetSuccessReversedClip() const { return m_successReversedClip; }
    const std::string& GetFailureClip() const { return m_failureClip; }
    const std::string& GetFailureReversedClip() const { return m_failureReversedClip; }
    void SetSuccessClips(std::string clip, std::string reversedClip)
    {
        m_successClip = std::move(clip);
        m_successReversedClip = std::move(reversedClip);
    }
    void SetFailureClips(std::string clip, std::string reversedClip)
    {
        m_failureClip = std::move(clip);
        m_failureReversedClip = std::move(reversedClip);
    }

    bool IsReversed() const { return m_reversed; }
    void SetReversed(bool reversed) { m_reversed = reversed; }

private:
    std::string m_successClip;
    std::string m_successReversedClip;
    std::string m_failureClip;
    std::string m_failureReversedClip;
    bool m_reversed = false;
};
