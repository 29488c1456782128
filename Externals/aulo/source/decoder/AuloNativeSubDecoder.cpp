#include "aulo/decoder/AuloNativeSubDecoder.h"

#include <cstring>

namespace aulo {

AuloNativeSubDecoder::AuloNativeSubDecoder(StreamCursorInterface* stream, const NativeMusicLayout& layout)
    : mStream(stream), mLayout(layout)
{
    mLayout.bitsPerSample = 16;
    mSlots[kSlotA].kind = SegmentSlot::kDropped;
    mSlots[kSlotB].kind = SegmentSlot::kFading;
    mSlots[kSlotC].kind = SegmentSlot::kCurrent;
}

void AuloNativeSubDecoder::Reset()
{
    mPlaying = true;
    mActiveSlots = 0;
    mStartOffset = 0;
    mResetOnEntry = true;
    mTriggerPosition = -1;
    mPreviousRule = mNextRule = -1;
    mPreviousState = mCurrentState = mTargetState = -1;
    mPreviousPlaylist = mCurrentPlaylist = mTargetPlaylist = -1;
    for (SegmentSlot& slot : mSlots) {
        slot.MakeIdle();
    }
    mPreviousElement = mCurrentElement = mNextElement = PlaylistElement();
}

void AuloNativeSubDecoder::SaveState(NativeSubDecoderState& state) const
{
    state.previousState = mPreviousState;
    state.currentState = mCurrentState;
    state.targetState = mTargetState;
    state.previousPlaylist = mPreviousPlaylist;
    state.currentPlaylist = mCurrentPlaylist;
    state.targetPlaylist = mTargetPlaylist;
    state.resetOnEntry = mResetOnEntry;
    state.previousElement = mPreviousElement;
    state.currentElement = mCurrentElement;
    state.nextElement = mNextElement;
    state.previousRule = mPreviousRule;
    state.nextRule = mNextRule;
    state.activeSlots = mActiveSlots;
    for (int i = 0; i < 3; ++i) {
        state.slots[i] = mSlots[i];
    }
    state.triggerPosition = mTriggerPosition;
    state.startOffset = mStartOffset;
    state.playing = mPlaying;
}

void AuloNativeSubDecoder::RestoreState(const NativeSubDecoderState& state)
{
    mPreviousState = state.previousState;
    mCurrentState = state.currentState;
    mTargetState = state.targetState;
    mPreviousPlaylist = state.previousPlaylist;
    mCurrentPlaylist = state.currentPlaylist;
    mTargetPlaylist = state.targetPlaylist;
    mResetOnEntry = state.resetOnEntry;
    mPreviousElement = state.previousElement;
    mCurrentElement = state.currentElement;
    mNextElement = state.nextElement;
    mPreviousRule = state.previousRule;
    mNextRule = state.nextRule;
    mActiveSlots = state.activeSlots;
    for (int i = 0; i < 3; ++i) {
        mSlots[i] = state.slots[i];
    }
    mTriggerPosition = state.triggerPosition;
    mStartOffset = state.startOffset;
    mPlaying = state.playing;
}

void AuloNativeSubDecoder::ClearSlot(int slot)
{
    SegmentSlot& s = mSlots[slot];
    ReleaseBlockBuffer(s.blockBuffer);
    if (s.state == SegmentSlot::kFinished && mActiveSlots > 0) {
        --mActiveSlots;
    }
    if (slot == kSlotC) {
        mPlaying = false;
    }
    s.MakeIdle();
}

TrackParams AuloNativeSubDecoder::GetFormat() const
{
    TrackParams format;
    format.channels = mLayout.channels;
    format.sampleRate = static_cast<int32_t>(mLayout.sampleRate);
    format.bitsPerSample = 16;
    return format;
}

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
    SegmentSlot& s = mSlots[slot];
    // The slot's block buffer would otherwise stay taken for good.
    ReleaseBlockBuffer(s.blockBuffer);
    s.MakeIdle();
    if (!ValidSegment(segment)) {
        return;
    }
    s.segment = segment;
    s.loopCount = loopCount;
    s.loopsRemaining = loopCount;
    s.tail = tail;
    s.restartPosition = 0;
    s.position = 0;
    s.endPosition = loopCount == 1 && tail == 1 ? Cue(segment, -1) : Cue(segment, 2);
    s.state = SegmentSlot::kPlaying;
    s.volume = 0x40000000;
    s.newSegment = 1;
    ++mActiveSlots;
}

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

int32_t AuloNativeSubDecoder::AdvanceSlot(int slot, int32_t frames)
{
    SegmentSlot& s = mSlots[slot];
    int32_t r = frames;
    while (r > 0) {
        uint32_t p = static_cast<uint32_t>(s.position) + static_cast<uint32_t>(r);
        const uint32_t end = static_cast<uint32_t>(s.endPosition);
        const bool passed = p > end;
        if (passed) {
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
        if (--s.loopsRemaining == 0) {
            if (s.tail == 1) {
                s.endPosition = Cue(s.segment, -1);
            }
            if (slot == kSlotC) {
                AdvanceSegment();
            }
        }
        if (s.state == SegmentSlot::kPlaying && s.loopsRemaining != 0) {
            s.position = s.restartPosition;
        } else if (s.state == SegmentSlot::kPlayingToEnd && static_cast<uint32_t>(s.position) > end) {
            s.state = SegmentSlot::kFinished;
            break;
        } else if (FramesBeforeEnd(s) == 0) {
            // Nothing more to play in this segment until playback moves on.
            break;
        }
    }
    if (slot == kSlotA) {
        s.state = SegmentSlot::kFinished;
    }
    return r;
}

int32_t AuloNativeSubDecoder::DecodeCurrentSegment(void* buffer, int32_t bytes)
{
    const int32_t frameBytes = FrameBytes();
    if (!buffer || frameBytes < 1 || bytes < frameBytes) {
        return 0;
    }
    int32_t silence = 0;
    if (mStartOffset > 0) {
        silence = mStartOffset < bytes / frameBytes ? mStartOffset : bytes / frameBytes;
        std::memset(buffer, 0, size_t(silence) * frameBytes);
        mStartOffset = 0;
    }
    auto* out = static_cast<uint8_t*>(buffer) + int64_t{silence} * frameBytes;
    return silence * frameBytes + DecodeSegment(out, bytes - silence * frameBytes, kSlotC);
}

int32_t AuloNativeSubDecoder::SkipCurrentSegment(int32_t bytes)
{
    const int32_t frameBytes = FrameBytes();
    if (frameBytes < 1 || bytes < frameBytes) {
        return 0;
    }
    int32_t silence = 0;
    if (mStartOffset > 0) {
        silence = mStartOffset < bytes / frameBytes ? mStartOffset : bytes / frameBytes;
        mStartOffset = 0;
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
    const int32_t left = AdvanceSlot(slot, frames);
    return (frames - left) * frameBytes;
}

int32_t AuloNativeSubDecoder::SeekTarget(int32_t frame, int slot) const
{
    const SegmentSlot& s = mSlots[slot];
    if (!ValidSegment(s.segment)) {
        return -1;
    }
    if (frame < 0) {
        frame = s.restartPosition;
    }
    if (static_cast<uint32_t>(frame) > mLayout.segments[s.segment].frames) {
        return -1;
    }
    return frame;
}

}  // namespace aulo
