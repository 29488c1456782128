#pragma once

#include <cstdint>

#include "swfcore/display/CharacterHandle.h"

// One labelled stretch of a clip's timeline, played once: the menus' opening
// ("show" to "open") and closing ("hide" to "close") transitions. The owner
// updates it with its own updates and acts once it is at its end. The clip's
// timeline is expected to stop itself at the "to" label; the segment only
// starts it and watches for that frame.
class ClipSegment {
public:
    ClipSegment() = default;

    // Sets the segment on the clip's two labels (a missing label is frame
    // -1). A visible clip goes to the "from" frame and stops there, then
    // starts at once when `play`; an invisible clip goes straight to the "to"
    // frame, so its transition counts as done.
    void Init(const swfcore::CharacterHandle& clip, const char* fromLabel, const char* toLabel, bool play);
    // Starts the playback from the "from" frame when the clip is not yet
    // within the stretch; ends it once the clip is at its end. Nothing while
    // no segment is set.
    void Update();
    // Whether the clip stands on the "to" frame; always when both labels
    // are the same frame (missing labels included), never when no segment
    // is set.
    bool AtEnd() const;
    bool IsPlaying() const { return m_playing; }
    // Back to the "from" frame, stopped, and playing again when `play`;
    // nothing unless both labels were found.
    void Restart(bool play);
    // Forgets the segment and its clip.
    void Clear();

    bool IsActive() const { return m_active; }
    swfcore::CharacterHandle& GetClip() { return m_clip; }
    int32_t GetFromFrame() const { return m_fromFrame; }
    // Owners compare it with a label's frame to tell which transition ended.
    int32_t GetToFrame() const { return m_toFrame; }

private:
    // A handle resolves its weak reference on every use, even to read.
    mutable swfcore::CharacterHandle m_clip;
    bool m_active = false;
    int32_t m_fromFrame = -1;
    int32_t m_toFrame = -1;
    bool m_playing = false;
};
