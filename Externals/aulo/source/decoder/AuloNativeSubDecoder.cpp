/*
 * Plays music made of segments through three slots: C holds the current segment, A and B older
 * ones that may still sound. Decode and Skip cut a request into stretches with BeginBlock, which
 * also makes a due hand-over, then run the slots and clear the finished ones. AdvanceSlot moves a
 * slot through its loop passes and calls AdvanceSegment when slot C has used up its own. Skip
 * changes the same state as Decode without making samples, so a change to one path needs its match
 * in the other. Block buffers belong to the subclass; slots only hold their index.
 */
#include "aulo/decoder/AuloNativeSubDecoder.h"

#include <cstring>

#include "aulo/core/Memory.h"
#include "aulo/decoder/NativePlaylistsManager.h"

namespace aulo {

AuloNativeSubDecoder::AuloNativeSubDecoder(StreamCursorInterface* stream, const NativeMusicLayout& layout)
    : mStream(stream), mLayout(layout)
{
    // Set whatever the layout says, because the mixer works on 16-bit samples.
    mLayout.bitsPerSample = 16;
    mPlayback.slots[kSlotA].kind = SegmentSlot::kDropped;
    mPlayback.slots[kSlotB].kind = SegmentSlot::kFading;
    mPlayback.slots[kSlotC].kind = SegmentSlot::kCurrent;
}

AuloNativeSubDecoder::~AuloNativeSubDecoder()
{
    MemoryImpl::Free(mMixBuffer);
}

void AuloNativeSubDecoder::Reset()
{
    if (mLayout.playlists) {
        mLayout.playlists->ResetAll();
    }
    mPlayback.playing = true;
    mPlayback.activeSlots = 0;
    mPlayback.startOffset = 0;
    mPlayback.resetOnEntry = true;
    mPlayback.triggerPosition = -1;
    mPlayback.previousRule = mPlayback.nextRule = -1;
    mPlayback.previousState = mPlayback.currentState = mPlayback.targetState = -1;
    mPlayback.previousPlaylist = mPlayback.currentPlaylist = mPlayback.targetPlaylist = -1;
    // The slots' block buffers must be free by now, as MakeIdle does not hand them back to the
    // pool; the ADPCM subclass releases them before it calls this.
    for (SegmentSlot& slot : mPlayback.slots) {
        slot.MakeIdle();
    }
    mPlayback.previousElement = mPlayback.currentElement = mPlayback.nextElement = PlaylistElement();
}

void AuloNativeSubDecoder::SaveState(NativeSubDecoderState& state) const
{
    if (mLayout.playlists) {
        // A copy starts fresh cycles; the state is taken over after.
        if (!state.playlists) {
            state.playlists = AULO_NEW(NativePlaylistsManager, *mLayout.playlists);
        }
        if (state.playlists) {
            state.playlists->CopyStateFrom(*mLayout.playlists);
        }
    }
    // Assigns only the playback part, so the playlists copied above and the subclass's buffer
    // flags in the state stay as they are.
    static_cast<NativePlaybackState&>(state) = mPlayback;
}

// Samples already decoded are not part of the state. A subclass that keeps some has to drop them
// and have its slots read again.
void AuloNativeSubDecoder::RestoreState(const NativeSubDecoderState& state)
{
    if (mLayout.playlists && state.playlists) {
        mLayout.playlists->CopyStateFrom(*state.playlists);
    }
    mPlayback = state;
}

void AuloNativeSubDecoder::ClearSlot(int slot)
{
    SegmentSlot& s = mPlayback.slots[slot];
    ReleaseBlockBuffer(s.blockBuffer);
    // StartSegment counted the slot once, so it is counted down once, on leaving kFinished. Slots
    // that are already idle also come through here and must not lower the count.
    if (s.state == SegmentSlot::kFinished && mPlayback.activeSlots > 0) {
        --mPlayback.activeSlots;
    }
    s.MakeIdle();
    // The music ends with its last sound: once slot C is cleared (its state
    // had nothing more to play), a segment still fading out in A or B is
    // heard to its end first.
    if (mPlayback.slots[kSlotC].state == SegmentSlot::kIdle && !IsSounding(kSlotA) && !IsSounding(kSlotB)) {
        mPlayback.playing = false;
    }
}

bool AuloNativeSubDecoder::IsSounding(int slot) const
{
    // Relies on the order of the state values: those from kPlaying upwards still give sound.
    return mPlayback.slots[slot].state >= SegmentSlot::kPlaying;
}

// A running fade rules out the direct path even for a lone slot, since only the mixer applies
// volume.
bool AuloNativeSubDecoder::OnlySlotCSounds() const
{
    const SegmentSlot& c = mPlayback.slots[kSlotC];
    return mPlayback.activeSlots == 1 && IsSounding(kSlotC) && c.fadeRemaining <= 0;
}

TrackParams AuloNativeSubDecoder::GetFormat() const
{
    TrackParams format;
    format.channels = mLayout.channels;
    format.sampleRate = static_cast<int32_t>(mLayout.sampleRate);
    format.bitsPerSample = 16;
    return format;
}

// Negative indexes count from the end, and the result is clamped to the list: with 4 cues, -1
// gives cue 3 and 9 gives cue 3 as well. An empty list gives position 0.
int32_t AuloNativeSubDecoder::Cue(int32_t segment, int32_t index) const
{
    const CueList& list = mLayout.cueLists[segment];
    if (list.count < 1) {
        return 0;
    }
    if (index < 0) {
        index += list.count;
    }
    return list.cues[index < 0 ? 0 : index >= list.count ? list.count - 1 : index];
}

void AuloNativeSubDecoder::StartSegment(int slot, int32_t segment, int32_t loopCount, int32_t tail)
{
    SegmentSlot& s = mPlayback.slots[slot];
    // The slot's block buffer would otherwise stay taken for good.
    ReleaseBlockBuffer(s.blockBuffer);
    s.MakeIdle();
    // The slot then stays idle and is not counted in activeSlots.
    if (!ValidSegment(segment)) {
        return;
    }
    s.segment = segment;
    s.loopCount = loopCount;
    s.loopsRemaining = loopCount;
    s.tail = tail;
    s.restartPosition = 0;
    s.position = 0;
    // A segment played once with its tail runs straight to its last cue. Otherwise a pass ends at
    // cue 2, and AdvanceSlot moves the end to the last cue after the final pass if there is a
    // tail.
    s.endPosition = loopCount == 1 && tail == 1 ? Cue(segment, -1) : Cue(segment, 2);
    s.state = SegmentSlot::kPlaying;
    // Full level: 32768 << 15, which the mixer shifts back to a gain of 32768, or 1.0.
    s.volume = 0x40000000;
    s.newSegment = 1;
    ++mPlayback.activeSlots;
}

// The end position is itself played, hence the + 1: position 90 with end 99 leaves 10 frames. A
// slot that is not playing has none.
int32_t AuloNativeSubDecoder::FramesBeforeEnd(const SegmentSlot& slot) const
{
    if (slot.state < SegmentSlot::kPlaying || !ValidSegment(slot.segment)) {
        return 0;
    }
    // Positions compare as unsigned numbers.
    const uint32_t end = static_cast<uint32_t>(slot.endPosition) + 1;
    const uint32_t position = static_cast<uint32_t>(slot.position);
    return end > position ? static_cast<int32_t>(end - position) : 0;
}

// Moves a slot on by the given frames, through as many loop passes as they cover, and returns the
// frames it could not use. Playing out a pass exactly already counts as passing its end, so the
// jump back or hand-over happens at once and not on the next call.
int32_t AuloNativeSubDecoder::AdvanceSlot(int slot, int32_t frames)
{
    SegmentSlot& s = mPlayback.slots[slot];
    int32_t r = frames;
    while (r > 0) {
        uint32_t p = static_cast<uint32_t>(s.position) + static_cast<uint32_t>(r);
        const uint32_t end = static_cast<uint32_t>(s.endPosition);
        const bool passed = p > end;
        if (passed) {
            // From position 90 with end 99, 25 frames use 10 for this pass and leave 15 for the
            // next.
            r -= static_cast<int32_t>(end + 1 - static_cast<uint32_t>(s.position));
            p = end + 1;
        } else {
            r = 0;
        }
        s.position = static_cast<int32_t>(p);
        if (!passed) {
            break;
        }
        // After the first pass the loop region starts at the entry cue.
        if (s.loopCount > 1 && s.loopsRemaining == s.loopCount) {
            s.restartPosition = Cue(s.segment, 1);
        }
        // A loop count of 0 goes straight to negative numbers here and so keeps looping, each time
        // from position 0.
        if (--s.loopsRemaining == 0) {
            if (s.tail == 1) {
                s.endPosition = Cue(s.segment, -1);
            }
            if (slot == kSlotC) {
                // AdvanceSegment may put a new segment into the slot that s refers to. A changed
                // mStarts tells this apart from a segment that merely goes on into its tail.
                const uint32_t starts = mStarts;
                AdvanceSegment();
                if (mStarts != starts) {
                    // The rest of the frames belong to the new segment.
                    continue;
                }
            }
        }
        if (s.state == SegmentSlot::kPlaying && s.loopsRemaining != 0) {
            s.position = s.restartPosition;
            // Armed only when no trigger is waiting, so one set earlier keeps its position.
            if (slot == kSlotC && s.loopsRemaining == 1 && mPlayback.triggerPosition < 0) {
                // A looping segment hands over from its last pass as one
                // played once does.
                ArmLastPassTrigger(mPlayback.currentPlaylist, mPlayback.currentElement);
            }
        } else if (s.state == SegmentSlot::kPlayingToEnd &&
                   static_cast<uint32_t>(s.position) > static_cast<uint32_t>(s.endPosition)) {
            // Past its end as it stands now: a tail moves the end on.
            s.state = SegmentSlot::kFinished;
            break;
        } else if (FramesBeforeEnd(s) == 0) {
            // Nothing more to play in this segment until playback moves on.
            break;
        }
    }
    // Slot A gets one advance only, however much of its segment is left.
    if (slot == kSlotA) {
        s.state = SegmentSlot::kFinished;
    }
    return r;
}

// Fills the frames before the new segment's entry with silence, then decodes slot C behind it.
// With startOffset 100 and a stretch of 256 frames, the segment gets the last 156.
int32_t AuloNativeSubDecoder::DecodeCurrentSegment(void* buffer, int32_t bytes)
{
    const int32_t frameBytes = FrameBytes();
    if (!buffer || frameBytes < 1 || bytes < frameBytes) {
        return 0;
    }
    int32_t silence = 0;
    if (mPlayback.startOffset > 0) {
        silence = mPlayback.startOffset < bytes / frameBytes ? mPlayback.startOffset : bytes / frameBytes;
        std::memset(buffer, 0, size_t(silence) * frameBytes);
        mPlayback.startOffset = 0;
    }
    auto* out = static_cast<uint8_t*>(buffer) + int64_t{silence} * frameBytes;
    return silence * frameBytes + DecodeSegment(out, bytes - silence * frameBytes, kSlotC);
}

// Spends startOffset just as DecodeCurrentSegment does, so that a skip and a decode of the same
// length end on the same frame.
int32_t AuloNativeSubDecoder::SkipCurrentSegment(int32_t bytes)
{
    const int32_t frameBytes = FrameBytes();
    if (frameBytes < 1 || bytes < frameBytes) {
        return 0;
    }
    int32_t silence = 0;
    if (mPlayback.startOffset > 0) {
        silence = mPlayback.startOffset < bytes / frameBytes ? mPlayback.startOffset : bytes / frameBytes;
        mPlayback.startOffset = 0;
    }
    return silence * frameBytes + SkipSegment(bytes - silence * frameBytes, kSlotC);
}

int32_t AuloNativeSubDecoder::SkipSegment(int32_t bytes, int slot)
{
    const int32_t frameBytes = FrameBytes();
    if (frameBytes < 1 || bytes < frameBytes) {
        return 0;
    }
    const int32_t frames = bytes / frameBytes;
    // Frames the slot could not use are taken off the result, which tells Skip that playback ran
    // dry.
    const int32_t left = AdvanceSlot(slot, frames);
    return (frames - left) * frameBytes;
}

int32_t AuloNativeSubDecoder::SeekTarget(int32_t frame, int slot) const
{
    const SegmentSlot& s = mPlayback.slots[slot];
    if (!ValidSegment(s.segment)) {
        return -1;
    }
    // A negative frame asks for the start of the current loop region.
    if (frame < 0) {
        frame = s.restartPosition;
    }
    // A frame equal to the segment's length is accepted: it is the position just past the last
    // frame.
    if (static_cast<uint32_t>(frame) > mLayout.segments[s.segment].frames) {
        return -1;
    }
    return frame;
}

// Makes the hand-over to the next segment if its trigger falls within the bytes asked for, and
// returns how many of them the slots may play before the state has to be looked at again. Both
// Decode and Skip must call it before each stretch.
int32_t AuloNativeSubDecoder::BeginBlock(int32_t bytes)
{
    const int32_t frameBytes = FrameBytes();
    if (frameBytes < 1 || bytes < frameBytes) {
        return 0;
    }
    int32_t frames = bytes / frameBytes;
    const SegmentSlot& c = mPlayback.slots[kSlotC];
    if (mPlayback.triggerPosition >= 0 && int64_t{mPlayback.triggerPosition} <= int64_t{c.position} + frames) {
        // Taken before AdvanceSegment, which can change slot C's position. Trigger 1000 with
        // position 900 gives 100 frames of lead; a trigger already passed gives a negative offset,
        // which counts as no lead.
        mPlayback.startOffset = mPlayback.triggerPosition - c.position;
        AdvanceSegment();
    }
    // A stretch ends where slot C's pass does: what comes next (a new pass, a
    // trigger armed for the last one, the next segment) then starts on the
    // same frame whatever the block size, and a skip lands where decoding does.
    // Nor past the trigger armed by a hand-over just made, which the next
    // stretch then starts with.
    const int64_t lead = mPlayback.startOffset > 0 ? mPlayback.startOffset : 0;
    // c refers to the slot, so after a hand-over this measures the new segment. A result of 0 sets
    // no limit.
    int64_t limit = FramesBeforeEnd(c);
    if (limit > 0) {
        limit += lead;
    }
    // The new segment starts only after the lead, so its trigger is that much further off: lead
    // 100, trigger 50 and position 0 make 150 frames.
    const int64_t untilTrigger = lead + mPlayback.triggerPosition - c.position;
    if (mPlayback.triggerPosition >= 0 && untilTrigger > 0 && (limit <= 0 || untilTrigger < limit)) {
        limit = untilTrigger;
    }
    if (limit > 0 && limit < frames) {
        frames = static_cast<int32_t>(limit);
    }
    return frames * frameBytes;
}

void AuloNativeSubDecoder::ClearFinishedSlots()
{
    // Slot C goes last, so that its check for sounding older slots sees A and B already cleared.
    for (int slot : {kSlotA, kSlotB, kSlotC}) {
        if (mPlayback.slots[slot].state <= SegmentSlot::kFinished) {
            ClearSlot(slot);
        }
    }
}

int32_t AuloNativeSubDecoder::Decode(void* buffer, int32_t bytes)
{
    const int32_t frameBytes = FrameBytes();
    if (!buffer || frameBytes < 1 || bytes < frameBytes) {
        return 0;
    }
    bytes -= bytes % frameBytes;
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t produced = 0;
    while (produced < bytes) {
        const int32_t stretch = BeginBlock(bytes - produced);
        // Slot C alone and at full level decodes straight into the output;
        // anything else (a fade, older segments, or an older one outliving
        // slot C) is mixed.
        int32_t n = 0;
        // Asked again for every stretch, since BeginBlock may have started a segment and the
        // clearing below may have ended one.
        if (OnlySlotCSounds()) {
            n = DecodeSegment(out + produced, stretch, kSlotC);
        } else if (mPlayback.activeSlots > 0) {
            n = MixMultipleSegments(out + produced, stretch);
        }
        ClearFinishedSlots();
        produced += n;
        // A short stretch means that nothing more can be had now. Without this exit, slots that
        // give 0 bytes would keep the loop running forever.
        if (n < stretch || stretch == 0) {
            break;
        }
    }
    return produced;
}

int32_t AuloNativeSubDecoder::MixMultipleSegments(void* buffer, int32_t bytes)
{
    // Each 16-bit sample gets a 32-bit sum, twice the bytes: a 4096-byte stretch needs 8192. The
    // buffer only grows and is kept for later calls.
    if (mMixBufferBytes < 2 * int64_t{bytes}) {
        MemoryImpl::Free(mMixBuffer);
        mMixBufferBytes = 0;
        mMixBuffer = static_cast<int32_t*>(AULO_ALLOC(2 * size_t(bytes)));
        if (!mMixBuffer) {
            // The sound ends at the next clear.
            for (SegmentSlot& slot : mPlayback.slots) {
                slot.state = SegmentSlot::kFinished;
            }
            return 0;
        }
        mMixBufferBytes = 2 * bytes;
    }
    std::memset(mMixBuffer, 0, size_t(mMixBufferBytes));
    auto* out = static_cast<int16_t*>(buffer);
    int32_t produced = 0;
    for (int slot : {kSlotA, kSlotB}) {
        if (mPlayback.slots[slot].state >= SegmentSlot::kPlaying) {
            // The output buffer serves as scratch for each slot in turn.
            const int32_t n = DecodeSegment(buffer, bytes, slot);
            AccumulateSlot(slot, out, n);
            produced = n > produced ? n : produced;
        }
    }
    // Goes through DecodeCurrentSegment, not DecodeSegment, because only slot C can have silence
    // ahead of its entry.
    const int32_t n = DecodeCurrentSegment(buffer, bytes);
    AccumulateSlot(kSlotC, out, n);
    produced = n > produced ? n : produced;
    // The whole stretch is written, even past what was produced, because the output still holds
    // the samples of the last slot decoded into it.
    const int32_t samples = bytes / 2;
    const int32_t* mixed = mMixBuffer;
    for (int32_t i = 0; i < samples; ++i) {
        const int32_t v = mixed[i];
        out[i] = static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
    }
    return produced;
}

// Adds a slot's samples to the mix in up to three parts: the wait before a fade, the fade itself
// and the rest at full level. Volume is 15 bits finer than the gain, so that small steps add up.
// AdvanceSlotFade has to move the same fields in the same way.
void AuloNativeSubDecoder::AccumulateSlot(int slot, const int16_t* samples, int32_t bytes)
{
    SegmentSlot& s = mPlayback.slots[slot];
    const int32_t channels = mLayout.channels;
    const int32_t frameBytes = FrameBytes();
    int32_t g = frameBytes > 0 && bytes > 0 ? bytes / frameBytes : 0;
    const int32_t delay = s.fadeDelay;
    const int32_t step = s.fadeStep;
    int32_t volume = s.volume;
    int32_t* mix = mMixBuffer;
    auto addUnscaled = [&](int32_t frames) {
        for (int32_t i = 0; i < frames * channels; ++i) {
            *mix++ += *samples++;
        }
    };
    s.fadeDelay = delay > g ? delay - g : 0;
    if (delay > 0) {
        const int32_t k = delay < g ? delay : g;
        // A fade-out still sounds at full level while it waits.
        if (step < 0) {
            addUnscaled(k);
        } else {
            // A fade-in is silent until its delay has passed.
            mix += int64_t{k} * channels;
            samples += int64_t{k} * channels;
        }
        g -= k;
    }
    const int32_t remaining = s.fadeRemaining;
    if (remaining > 0 && g > 0) {
        if (remaining > g && slot == kSlotA) {
            // The dropped segment fades to silence within this block.
            s.fadeStep = -(volume / g);
        }
        const int32_t faded = remaining < g ? remaining : g;
        // Held apart from the slot: the mix's stores could otherwise be
        // taken to change it.
        const int32_t fadeStep = s.fadeStep;
        // At most 32768 x 32768: each product fits 32 bits. Mono and stereo
        // have loops of their own that the compiler can widen.
        if (channels == 2) {
            for (int32_t f = 0; f < faded; ++f) {
                // Half volume, 0x20000000, becomes gain 16384, which turns a sample of 1000 into
                // 500.
                const int32_t gain = (volume + f * fadeStep) >> 15;
                mix[2 * f] += (samples[2 * f] * gain) >> 15;
                mix[2 * f + 1] += (samples[2 * f + 1] * gain) >> 15;
            }
        } else if (channels == 1) {
            for (int32_t f = 0; f < faded; ++f) {
                mix[f] += (samples[f] * ((volume + f * fadeStep) >> 15)) >> 15;
            }
        } else {
            for (int32_t f = 0; f < faded; ++f) {
                const int32_t gain = (volume + f * fadeStep) >> 15;
                for (int32_t c = 0; c < channels; ++c) {
                    mix[f * channels + c] += (samples[f * channels + c] * gain) >> 15;
                }
            }
        }
        mix += int64_t{faded} * channels;
        samples += int64_t{faded} * channels;
        volume += faded * fadeStep;
        s.fadeRemaining = remaining - faded;
        s.volume = volume;
        g -= faded;
    }
    // Also holds for a slot without any fade, whose samples are then all added here. After a
    // fade-in the rest of the block follows at full level; after a fade-out it is dropped and the
    // slot ends. The volume of 0 does not mute the slot, as volume is read only during a fade.
    if (s.fadeRemaining == 0) {
        const bool fadedOut = s.fadeStep < 0;
        s.fadeDelay = s.fadeLength = s.fadeRemaining = s.fadeStep = s.volume = 0;
        if (fadedOut) {
            s.state = SegmentSlot::kFinished;
        } else {
            addUnscaled(g);
        }
    }
    if (slot == kSlotA) {
        s.state = SegmentSlot::kFinished;
    }
}

// Runs the same stretches as Decode, so triggers, loops and fades end up where decoding the same
// bytes would leave them.
int32_t AuloNativeSubDecoder::Skip(int32_t bytes)
{
    const int32_t frameBytes = FrameBytes();
    if (frameBytes < 1 || bytes < frameBytes) {
        return 0;
    }
    bytes -= bytes % frameBytes;
    int32_t skipped = 0;
    while (skipped < bytes) {
        const int32_t stretch = BeginBlock(bytes - skipped);
        int32_t n = 0;
        if (OnlySlotCSounds()) {
            n = SkipSegment(stretch, kSlotC);
        } else if (mPlayback.activeSlots > 0) {
            n = SkipMultipleSegments(stretch);
        }
        ClearFinishedSlots();
        skipped += n;
        if (n < stretch || stretch == 0) {
            break;
        }
    }
    // The positions have moved without the stream, so slots still playing must find their data
    // again before they next give output.
    if (ResyncsAfterSkip()) {
        for (SegmentSlot& slot : mPlayback.slots) {
            if (slot.state == SegmentSlot::kPlaying) {
                slot.resync = 1;
            }
        }
    }
    return skipped;
}

// Matches MixMultipleSegments slot by slot, with AdvanceSlotFade in place of AccumulateSlot. The
// longest slot sets the result.
int32_t AuloNativeSubDecoder::SkipMultipleSegments(int32_t bytes)
{
    const int32_t frameBytes = FrameBytes();
    int32_t skipped = 0;
    for (int slot : {kSlotA, kSlotB}) {
        if (mPlayback.slots[slot].state >= SegmentSlot::kPlaying) {
            const int32_t n = SkipSegment(bytes, slot);
            AdvanceSlotFade(slot, n / frameBytes);
            skipped = n > skipped ? n : skipped;
        }
    }
    const int32_t n = SkipCurrentSegment(bytes);
    AdvanceSlotFade(kSlotC, n / frameBytes);
    return n > skipped ? n : skipped;
}

// Moves the fade on without samples. With a delay of 100, 200 fade frames and a skip of 256, the
// delay is used up, 156 frames fade and 44 remain.
void AuloNativeSubDecoder::AdvanceSlotFade(int slot, int32_t frames)
{
    SegmentSlot& s = mPlayback.slots[slot];
    const int32_t delay = s.fadeDelay;
    s.fadeDelay = delay > frames ? delay - frames : 0;
    if (delay > 0) {
        frames -= delay < frames ? delay : frames;
    }
    const int32_t remaining = s.fadeRemaining;
    if (remaining > 0 && frames > 0) {
        if (remaining > frames && slot == kSlotA) {
            s.fadeStep = -(s.volume / frames);
        }
        const int32_t faded = remaining < frames ? remaining : frames;
        // Multiplied in 64 bits, as step times frames is not bounded here.
        s.volume = static_cast<int32_t>(s.volume + int64_t{s.fadeStep} * faded);
        s.fadeRemaining = remaining - faded;
    }
    if (s.fadeRemaining == 0) {
        const bool fadedOut = s.fadeStep < 0;
        s.fadeDelay = s.fadeLength = s.fadeRemaining = s.fadeStep = s.volume = 0;
        if (fadedOut) {
            s.state = SegmentSlot::kFinished;
        }
    }
    if (slot == kSlotA) {
        s.state = SegmentSlot::kFinished;
    }
}

}  // namespace aulo
