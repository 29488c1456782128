// The interactive-music state machine of the native sub-decoders: how a
// requested state is reached, and how one segment hands over to the next.
#include "aulo/decoder/AuloNativeSubDecoder.h"
#include "aulo/decoder/NativePlaylistsManager.h"

namespace aulo {

namespace {

int32_t NativeMinFrames(int32_t a, int32_t b)
{
    return a < b ? a : b;
}

}  // namespace

// With no state yet (from below 0) every target passes, even one out of range; SetState has
// checked the range before it asks.
bool AuloNativeSubDecoder::IsTransitionAllowed(int32_t from, int32_t to) const
{
    if (from < 0) {
        return true;
    }
    if (to < 0 || to >= mLayout.stateCount || from >= mLayout.stateCount || !mLayout.transitionLists) {
        return false;
    }
    const TransitionList& list = mLayout.transitionLists[from];
    // A state's list may be shorter than the number of states, so the target is tested against the
    // list's own count before it is used as an index.
    return to < list.count && list.items[to].rule >= 0 && list.items[to].rule < mLayout.ruleCount;
}

// The first state starts its playlist at once. A later one goes through ScheduleTransition, which
// may only set a trigger for the hand-over. Asking for the state already playing also counts as a
// transition and needs a rule from that state to itself.
bool AuloNativeSubDecoder::SetState(int32_t state)
{
    if (state < 0 || state >= mLayout.stateCount || !mLayout.statePlaylists || !mLayout.playlists) {
        return false;
    }
    NativePlaybackState& p = mPlayback;
    // Nothing is assigned before the test has passed: a refused request
    // leaves a pending transition as it was, and a transition never runs
    // without its rule.
    if (p.currentState >= 0) {
        if (!IsTransitionAllowed(p.currentState, state)) {
            return false;
        }
        const TransitionParams& params = mLayout.transitionLists[p.currentState].items[state];
        p.nextRule = params.rule;
        p.resetOnEntry = params.reset != 0;
    }
    p.targetState = state;
    p.targetPlaylist = mLayout.statePlaylists[state];
    if (p.currentState >= 0) {
        ScheduleTransition(p.nextRule);
    } else {
        AdvanceSegment();
    }
    return true;
}

// Decides when the requested state takes over: at once for sync 0 or when either segment is not
// valid, otherwise at a trigger position measured in slot C's segment. The next element is only
// peeked at here; AdvanceSegment fetches it when the hand-over happens.
void AuloNativeSubDecoder::ScheduleTransition(int32_t rule)
{
    const SegmentSlot& c = mPlayback.slots[kSlotC];
    if (mLayout.rules[rule].sync == 0 || !ValidSegment(c.segment)) {
        AdvanceSegment();
        return;
    }
    const PlaylistElement* next = mLayout.playlists->PeekNextElement(mPlayback.targetPlaylist);
    if (!next || !ValidSegment(next->segment)) {
        AdvanceSegment();
        return;
    }
    // A pick-up is lined up so that it ends where the current segment
    // reaches its exit cue.
    const int32_t exitCue = Cue(c.segment, 2);
    // With the exit cue at 96000 and cue 1 of the next segment at 12000, a pick-up is triggered at
    // 84000. Without a pick-up the trigger is 96000 itself.
    mPlayback.triggerPosition = next->startMode == 1 ? exitCue - Cue(next->segment, 1) : exitCue;
}

// Hands slot C over to the next element. The order matters: the element is chosen first, then the
// older segments move down from C to B to A, and only then does StartSegment overwrite C. The
// current and previous fields change last, because the steps before them still read the outgoing
// state and element.
void AuloNativeSubDecoder::AdvanceSegment()
{
    NativePlaybackState& p = mPlayback;
    if (!mLayout.playlists) {
        // A segment played on its own has nothing to hand over to.
        return;
    }
    const int32_t playlist = p.targetPlaylist;
    // The rule stays null for a step within a state, and the fade lengths derived from it are then
    // 0.
    const TransitionRule* rule = nullptr;
    if (p.currentState >= 0 && p.currentState != p.targetState) {
        if (p.nextRule >= 0 && p.nextRule < mLayout.ruleCount) {
            rule = &mLayout.rules[p.nextRule];
        }
        ApplyTransitionRule(rule);
    } else {
        const PlaylistElement* next = mLayout.playlists->GetElement(playlist, NativePlaylistsManager::kNext);
        p.nextElement = next ? *next : PlaylistElement();
        // Segment -1 stands for a playlist that has run out; StartSegment takes it as the end of
        // the music.
        if (!next) {
            p.nextElement.segment = -1;
        }
    }
    SegmentSlot& c = p.slots[kSlotC];
    if (ValidSegment(p.nextElement.segment)) {
        // Tells whether the old and the new segment sound together, which takes one more slot, up
        // to three. Under a rule any sync other than 0 or any fade-out asks for it; within a state
        // only a tail or a pick-up does.
        bool overlap;
        if (p.activeSlots == 0) {
            overlap = true;
        } else if (rule) {
            overlap = rule->sync != 0 || Frames(rule->fadeOutLength) > 0;
        } else {
            overlap = p.currentElement.tail == 1 || p.nextElement.startMode == 1;
        }
        if (overlap && p.activeSlots < 3) {
            ++p.activeSlots;
        }
        if (p.activeSlots == 3) {
            // Slot B has to move to A before C moves to B, or the segment already fading would be
            // overwritten.
            DropFadingSlot(rule);
            FadeOutCurrentSlot(rule);
        } else if (p.activeSlots == 2) {
            FadeOutCurrentSlot(rule);
        }
        // With one slot the old segment simply stops where it is.
        StartSegment(rule);
        if (c.position > 0) {
            c.resync = 1;
        }
        // The old trigger was measured in the outgoing segment and means nothing in the new one.
        // It stays at -1 unless ArmLastPassTrigger finds a reason to set it.
        p.triggerPosition = -1;
        ArmLastPassTrigger(playlist, p.nextElement);
    } else {
        StartSegment(rule);
    }
    p.previousState = p.currentState;
    p.currentState = p.targetState;
    p.previousPlaylist = p.currentPlaylist;
    p.currentPlaylist = p.targetPlaylist;
    p.previousElement = p.currentElement;
    p.currentElement = p.nextElement;
    p.previousRule = p.nextRule;
}

// Sets a trigger only while slot C is on its last pass and both its segment and the one to follow
// are valid. Otherwise triggerPosition keeps the value the caller left, so a segment with more
// passes to play is not cut short.
void AuloNativeSubDecoder::ArmLastPassTrigger(int32_t playlist, const PlaylistElement& playing)
{
    const SegmentSlot& c = mPlayback.slots[kSlotC];
    const PlaylistElement* peek = mLayout.playlists ? mLayout.playlists->PeekNextElement(playlist) : nullptr;
    if (c.loopsRemaining != 1 || !ValidSegment(c.segment) || !peek || !ValidSegment(peek->segment)) {
        return;
    }
    // The hand-over within the state: at the pick-up of the element after
    // this one, or at the exit cue when this one's tail must sound on.
    if (peek->startMode == 1) {
        mPlayback.triggerPosition = Cue(c.segment, 2) - Cue(peek->segment, 1);
    } else if (playing.tail == 1) {
        mPlayback.triggerPosition = Cue(c.segment, 2);
    }
}

// Fills nextElement for a change of state. Rule type 1 lines the target playlist up with the one
// being heard and takes its current element. Other types, and a missing rule, take the playlist's
// next element, after a reset if SetState asked for one.
void AuloNativeSubDecoder::ApplyTransitionRule(const TransitionRule* rule)
{
    NativePlaybackState& p = mPlayback;
    NativePlaylistsManager* playlists = mLayout.playlists;
    const PlaylistElement* element = nullptr;
    if (rule && rule->type == 1) {
        // Continue: the target playlist goes on from the position heard.
        const int leading = GetLeadingSlot();
        if (leading == 2) {
            playlists->SyncPlaylist(p.currentPlaylist, p.targetPlaylist);
        } else {
            // The older segment is the one heard, so the playlist has already stepped past it. If
            // both segments came from the same playlist, that step is taken back before the sync.
            if (p.currentPlaylist == p.previousPlaylist) {
                playlists->UndoLast(p.currentPlaylist);
            }
            playlists->SyncPlaylist(p.previousPlaylist, p.targetPlaylist);
            // The heard segment must be in slot C, because for type 1 StartSegment carries on from
            // the position it finds there.
            SwapCurrentAndFading();
        }
        element = playlists->GetElement(p.targetPlaylist, NativePlaylistsManager::kCurrent);
        // With no fade-out to carry them, the older slots are dropped at once. activeSlots is
        // lowered with them, as AdvanceSegment reads it next to decide which slots to shift.
        if (Frames(rule->fadeOutLength) <= 0) {
            for (int slot : {kSlotB, kSlotA}) {
                SegmentSlot& s = p.slots[slot];
                if (s.state == SegmentSlot::kPlaying || s.state == SegmentSlot::kPlayingToEnd) {
                    s.state = SegmentSlot::kStateDropped;
                    --p.activeSlots;
                }
            }
        }
    } else {
        if (p.resetOnEntry) {
            playlists->ResetPlaylist(p.targetPlaylist);
            p.resetOnEntry = false;
        }
        element = playlists->GetElement(p.targetPlaylist, NativePlaylistsManager::kNext);
    }
    if (element) {
        p.nextElement = *element;
        // The rule's type and start mode replace the playlist's own, so StartSegment, and later
        // GetLeadingSlot, follow the transition.
        if (rule) {
            p.nextElement.type = rule->type;
            p.nextElement.startMode = rule->startMode;
        }
    } else {
        p.nextElement = PlaylistElement();
        p.nextElement.segment = -1;
    }
}

// Returns 2 when slot C carries the music being heard and 1 when slot B still does. For type 1
// during a change of state the louder slot leads, with C winning a tie. For a pick-up, B leads
// until C reaches its cue 1.
int AuloNativeSubDecoder::GetLeadingSlot() const
{
    const NativePlaybackState& p = mPlayback;
    if (p.activeSlots <= 1) {
        return 2;
    }
    const SegmentSlot& c = p.slots[kSlotC];
    if (p.currentElement.type == 1) {
        if (p.targetState == p.currentState) {
            return 2;
        }
        return c.volume < p.slots[kSlotB].volume ? 1 : 2;
    }
    if (p.currentElement.startMode == 1 && ValidSegment(c.segment)) {
        // Still in its pick-up: the older segment is the one heard.
        return c.position < Cue(c.segment, 1) ? 1 : 2;
    }
    return 2;
}

// Puts nextElement into slot C and works out its fade-in. Type 1 resumes at the position the slot
// already has, while other types start from a cue with fresh end and loop values. The caller must
// have moved the old content away first if it is to sound on.
void AuloNativeSubDecoder::StartSegment(const TransitionRule* rule)
{
    NativePlaybackState& p = mPlayback;
    const PlaylistElement& e = p.nextElement;
    SegmentSlot& c = p.slots[kSlotC];
    if (!ValidSegment(e.segment)) {
        // The end of the music: slot C plays to its end (and an empty one
        // ends at once).
        p.triggerPosition = -1;
        c.loopCount = c.loopsRemaining = 1;
        c.state = ValidSegment(c.segment) ? SegmentSlot::kPlayingToEnd : SegmentSlot::kFinished;
        return;
    }
    ++mStarts;
    c.newSegment = 1;
    c.segment = e.segment;
    if (e.type == 1) {
        SeekCurrentSegment(c.position);
    } else {
        c.restartPosition = e.startMode == 1 ? Cue(e.segment, 0) : Cue(e.segment, 1);
        c.endPosition = Cue(e.segment, 2);
        c.loopCount = c.loopsRemaining = e.loopCount;
        c.tail = e.tail;
        // A start found late begins as far into the segment as it is late.
        c.position = p.startOffset < 0 ? c.restartPosition - p.startOffset : c.restartPosition;
        SeekCurrentSegment(c.position);
        c.state = SegmentSlot::kPlaying;
    }
    // FadeOutCurrentSlot leaves -1 here after passing the buffer on to slot B along with its
    // segment. When nothing was shifted, the slot keeps the buffer it had.
    if (c.blockBuffer < 0) {
        c.blockBuffer = AcquireBlockBuffer();
        c.resync = 0;
    }

    int32_t length = rule ? Frames(rule->fadeInLength) : 0;
    if (length <= 0) {
        // A fadeLength of 0 means no fade, so the volume of 0 is not silence: the fade-out code
        // treats such a slot as being at full volume.
        c.fadeDelay = c.fadeLength = c.fadeRemaining = c.fadeStep = c.volume = 0;
    } else {
        // The delay is the number of frames before the fade begins, and ref is the position from
        // which the room left for it is measured.
        int32_t ref = 0;
        int32_t delay = 0;
        if (rule->sync == 0) {
            delay = Frames(rule->fadeInEnd - rule->fadeInLength);
            ref = e.type != 0 ? c.position : e.startMode == 0 ? Cue(e.segment, 1) : 0;
        } else if (rule->sync == 6 && e.type == 0) {
            const int32_t fadeEnd = Frames(rule->fadeInEnd);
            if (e.startMode == 1) {
                delay = fadeEnd - length + Cue(e.segment, 1);
            } else {
                ref = Cue(e.segment, 1);
                delay = fadeEnd - length;
            }
            delay += p.startOffset;
        }
        // A fade that should have begun earlier loses its missed part: a length of 1000 with a
        // delay of -300 becomes 700 frames starting at once.
        if (delay < 0) {
            length = length + delay > 0 ? length + delay : 0;
            delay = 0;
        }
        // On the last pass the fade may not outlast the segment: from ref 44000 to an end cue of
        // 48000 there is room for 4001 frames.
        if (c.loopsRemaining == 1) {
            length = NativeMinFrames(length, (rule->tail == 1 ? Cue(e.segment, -1) : Cue(e.segment, 2)) - ref + 1);
        }
        if (length <= 0) {
            c.fadeDelay = c.fadeLength = c.fadeRemaining = c.fadeStep = c.volume = 0;
        } else {
            c.fadeDelay = delay;
            c.fadeLength = c.fadeRemaining = length;
            c.volume = 0;
            // Volume is fixed point with 0x40000000 as full. Over 48000 frames the step is 22369,
            // and rounding down keeps the sum from going past full.
            c.fadeStep = 0x40000000 / length;
        }
    }
    // A late start has been spent; a positive offset is silence still to
    // come in this block.
    if (p.startOffset < 0) {
        p.startOffset = 0;
    }
}

// Moves slot C to slot B and gives it a fade-out, or lets it play to its end when no fade is left.
// Whatever B held is lost here, so DropFadingSlot has to run first if it must go on sounding.
void AuloNativeSubDecoder::FadeOutCurrentSlot(const TransitionRule* rule)
{
    SegmentSlot& b = mPlayback.slots[kSlotB];
    SegmentSlot& c = mPlayback.slots[kSlotC];
    ReleaseBlockBuffer(b.blockBuffer);
    b = c;
    b.kind = SegmentSlot::kFading;
    // The slot's kind has changed, and a decoder that keeps its cursors by kind must open the
    // segment again for the new one.
    b.newSegment = 1;
    c.blockBuffer = -1;
    int32_t length = rule ? Frames(rule->fadeOutLength) : 0;
    auto playOnToEnd = [&b]() {
        b.fadeDelay = b.fadeLength = b.fadeRemaining = b.fadeStep = b.volume = 0;
        b.state = SegmentSlot::kPlayingToEnd;
        b.loopCount = b.loopsRemaining = 1;
    };
    if (length <= 0) {
        playOnToEnd();
        return;
    }
    b.tail = rule->tail;
    const bool wasFading = b.fadeLength > 0;
    const int32_t offset = Frames(rule->fadeOutDelay);
    int32_t ref = b.position;
    bool limited = true;
    int32_t delay = offset;
    const CueList& cues = mLayout.cueLists[b.segment];
    switch (rule->sync) {
    case 0:
        // Not on its last pass, the segment keeps looping while it fades.
        limited = b.loopsRemaining == 1;
        break;
    case 4:
    case 5:
        // Sync 4 searches from cue 0 and sync 5 from cue 3 for the first cue in the list beyond
        // the position. If none is found, ref stays at the position and only the rule's own delay
        // applies.
        for (int32_t i = rule->sync == 4 ? 0 : 3; i < cues.count; ++i) {
            if (cues.cues[i] > b.position) {
                ref = cues.cues[i];
                break;
            }
        }
        delay = offset - b.position + ref;
        break;
    case 6:
        ref = Cue(b.segment, 2);
        // With the exit cue at 96000, the position at 90000 and an offset of -2000, the fade
        // begins in 4000 frames.
        delay = offset - b.position + ref;
        break;
    default:
        break;
    }
    if (delay < 0) {
        length = length + delay > 0 ? length + delay : 0;
        delay = 0;
    }
    if (limited) {
        length = NativeMinFrames(length, (rule->tail == 1 ? Cue(b.segment, -1) : Cue(b.segment, 2)) - ref + 1);
    }
    if (length <= 0) {
        playOnToEnd();
        return;
    }
    b.fadeDelay = delay;
    b.fadeLength = b.fadeRemaining = length;
    // Slot C still holds the outgoing segment here, so a fade-in cut short goes down from the
    // volume it had reached instead of jumping to full.
    b.volume = wasFading ? c.volume : 0x40000000;
    // A fade from silence still ends the slot.
    b.fadeStep = b.volume / length > 0 ? -(b.volume / length) : -1;
    if (limited) {
        b.state = SegmentSlot::kPlayingToEnd;
        b.loopCount = b.loopsRemaining = 1;
    }
}

// Moves slot B to slot A and gives it a last, short fade. Without a rule that takes 256 frames, or
// what remained of a fade under way; a rule puts its own fade-out length in place of both.
void AuloNativeSubDecoder::DropFadingSlot(const TransitionRule* rule)
{
    SegmentSlot& a = mPlayback.slots[kSlotA];
    SegmentSlot& b = mPlayback.slots[kSlotB];
    ReleaseBlockBuffer(a.blockBuffer);
    a = b;
    a.kind = SegmentSlot::kDropped;
    a.newSegment = 1;
    b.blockBuffer = -1;
    if (a.state == SegmentSlot::kPlaying) {
        a.state = SegmentSlot::kPlayingToEnd;
    }
    int32_t length = 256;
    if (a.fadeLength == 0) {
        a.volume = 0x40000000;
    } else {
        length = a.fadeRemaining;
    }
    if (rule) {
        length = Frames(rule->fadeOutLength);
    }
    if (ValidSegment(a.segment)) {
        // At position 95900 with an end cue of 96000, the fade gets at most 101 frames.
        length = NativeMinFrames(length, (a.tail == 1 ? Cue(a.segment, -1) : Cue(a.segment, 2)) - a.position + 1);
    }
    a.fadeLength = a.fadeRemaining = length > 0 ? length : 0;
    if (length > 0) {
        a.fadeStep = -(a.volume / length);
    }
}

// Exchanges whole slots, positions and buffers included. The kinds are then set again, because
// they belong to the place and not to the segment in it.
void AuloNativeSubDecoder::SwapCurrentAndFading()
{
    SegmentSlot held = mPlayback.slots[kSlotB];
    mPlayback.slots[kSlotB] = mPlayback.slots[kSlotC];
    mPlayback.slots[kSlotC] = held;
    mPlayback.slots[kSlotC].kind = SegmentSlot::kCurrent;
    mPlayback.slots[kSlotB].kind = SegmentSlot::kFading;
}

}  // namespace aulo
