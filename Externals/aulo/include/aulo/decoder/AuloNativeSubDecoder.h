#pragma once

#include <cstdint>

#include "aulo/decoder/NativeSubDecoderState.h"
#include "aulo/decoder/PlaylistElement.h"
#include "aulo/decoder/SegmentSlot.h"
#include "aulo/decoder/TransitionRule.h"
#include "aulo/engine/TrackParams.h"

namespace aulo {

class NativePlaylistsManager;
class StreamCursorInterface;

// The format and tables of a native music file that its segment
// sub-decoders read.
struct NativeMusicLayout {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 16;
    int32_t dataOffset = 0;  // D: where the segments' audio starts
    const SegmentInfo* segments = nullptr;
    int32_t segmentCount = 0;
    const CueList* cueLists = nullptr;        // one per segment
    const int32_t* statePlaylists = nullptr;  // the playlist of each state
    int32_t stateCount = 0;
    const TransitionList* transitionLists = nullptr;  // one per state
    const TransitionRule* rules = nullptr;
    int32_t ruleCount = 0;
    // The playing instance's own copy of the playlists (not owned).
    NativePlaylistsManager* playlists = nullptr;
};

// Base of the segment sub-decoders of native music: owns the three segment
// slots of one playing instance (A dropped, B fading, C current) and moves
// them through their pick-up, loop region and tail. Subclasses only decode
// and position one segment of their encoding; every frame they deliver or
// skip goes through AdvanceSlot.
class AuloNativeSubDecoder {
public:
    enum SlotIndex { kSlotA = 0, kSlotB = 1, kSlotC = 2 };

    AuloNativeSubDecoder(StreamCursorInterface* stream, const NativeMusicLayout& layout);
    virtual ~AuloNativeSubDecoder();
    AuloNativeSubDecoder(const AuloNativeSubDecoder&) = delete;
    AuloNativeSubDecoder& operator=(const AuloNativeSubDecoder&) = delete;

    virtual bool IsPlaying() const { return mPlayback.playing; }
    // Positions the slot's segment at frame (negative: its restart
    // position); -1 when the frame lies past the segment's length.
    virtual int SeekSegment(int32_t frame, int slot) = 0;
    virtual int Seek(int32_t /*frame*/) { return 0; }
    virtual void Reset();
    // Slot C: a positive start offset first becomes silence, then frames.
    virtual int32_t DecodeCurrentSegment(void* buffer, int32_t bytes);
    // Decodes whole frames of one slot; answers the bytes written.
    virtual int32_t DecodeSegment(void* buffer, int32_t bytes, int slot) = 0;
    // A free block buffer, -1 when none is free or the format needs none.
    virtual int AcquireBlockBuffer() { return -1; }
    virtual void ReleaseBlockBuffer(int /*index*/) {}
    virtual int SeekCurrentSegment(int32_t frame) { return SeekSegment(frame, kSlotC); }
    virtual void ResyncSlot(int /*slot*/) {}
    virtual int32_t SkipCurrentSegment(int32_t bytes);
    // Advances one slot as decoding would, without output; answers bytes.
    virtual int32_t SkipSegment(int32_t bytes, int slot);

    TrackParams GetFormat() const;
    int32_t GetCurrentState() const { return mPlayback.currentState; }
    // Copies every field that playback moves on into the snapshot, and
    // back: decoding after a restore repeats what followed the save.
    virtual void SaveState(NativeSubDecoderState& state) const;
    virtual void RestoreState(const NativeSubDecoderState& state);
    // Empties a slot once it is done: its block buffer is released, a
    // finished slot stops counting as active, and once slot C is empty and
    // no older segment still sounds the music has stopped.
    void ClearSlot(int slot);
    int32_t ActiveSlots() const { return mPlayback.activeSlots; }

    // Whole frames of every sounding slot: one segment without a fade goes
    // straight into the buffer, several (or a fade-in) are mixed with their
    // fades and saturated. Answers the bytes produced.
    int32_t Decode(void* buffer, int32_t bytes);
    // Moves every slot on as Decode would, without output.
    int32_t Skip(int32_t bytes);
    // Each sub-decoder owns its mix buffer, since native music decodes on
    // several threads at once (emitters, vehicle sounds); nothing is left
    // process-wide for the engine to free when it shuts down.
    static void ReleaseMixBuffer() {}
    SegmentSlot& Slot(int slot) { return mPlayback.slots[slot]; }
    const SegmentSlot& Slot(int slot) const { return mPlayback.slots[slot]; }
    // Puts a segment into a slot from its first frame: its pass runs to the
    // exit cue, or with one loop and no more to the last frame.
    void StartSegment(int slot, int32_t segment, int32_t loopCount, int32_t tail);

    // Asks for music state `state`: false (and nothing changed) when the
    // current state has no rule to it. The first request starts at once;
    // later ones follow their rule, at once or at the exit cue.
    bool SetState(int32_t state);
    // True when nothing plays yet (from < 0), false for no target, else
    // whether the file names a rule from `from` to `to`.
    bool IsTransitionAllowed(int32_t from, int32_t to) const;
    const NativePlaybackState& Playback() const { return mPlayback; }

protected:
    int32_t FrameBytes() const { return int32_t{mLayout.channels} * 2; }
    // The frames a slot may still play before its pass ends (0 when it
    // cannot play).
    int32_t FramesBeforeEnd(const SegmentSlot& slot) const;
    // Moves a slot on by `frames` frames through its loop region; answers
    // the frames not advanced (left when the slot finished).
    int32_t AdvanceSlot(int slot, int32_t frames);
    // Starts the next segment: of the target state's playlist, through the
    // pending rule when the state changes. Runs when slot C's last pass ends,
    // when the trigger falls in a block, and for a request taking effect at once.
    void AdvanceSegment();
    // The transition steps: when the rule takes effect, which element it
    // starts, and how slots C, B and A move and fade. A null rule is none.
    void ScheduleTransition(int32_t rule);
    void ApplyTransitionRule(const TransitionRule* rule);
    // Loads the next element into slot C with its fade-in.
    void StartSegment(const TransitionRule* rule);
    // Slot C moves to slot B and fades out there.
    void FadeOutCurrentSlot(const TransitionRule* rule);
    // Slot B moves to slot A and fades to silence within the next block.
    void DropFadingSlot(const TransitionRule* rule);
    // On slot C's last pass, sets the trigger for the hand-over to the
    // playlist's next element when that one has a pick-up or `playing` has a
    // tail; the trigger stays as it is otherwise.
    void ArmLastPassTrigger(int32_t playlist, const PlaylistElement& playing);
    // 2 when slot C is the segment heard, 1 when it is slot B.
    int GetLeadingSlot() const;
    void SwapCurrentAndFading();
    // Seconds of the file's rules as frames, truncated.
    int32_t Frames(float seconds) const { return static_cast<int32_t>(double(mLayout.sampleRate) * seconds); }
    // The bytes of whole frames to decode or skip next of the `bytes` left
    // in a block (0 when not one frame), after handing over to the next
    // segment when its trigger falls in them; never past slot C's pass end.
    int32_t BeginBlock(int32_t bytes);
    // Empties every slot that finished or was dropped.
    void ClearFinishedSlots();
    int32_t MixMultipleSegments(void* buffer, int32_t bytes);
    // Adds `bytes` of a slot's decoded frames to the mix buffer through its
    // fade delay and fade, then moves the fade on.
    void AccumulateSlot(int slot, const int16_t* samples, int32_t bytes);
    int32_t SkipMultipleSegments(int32_t bytes);
    // Moves a slot's fade delay and fade on by `frames` frames skipped.
    void AdvanceSlotFade(int slot, int32_t frames);
    // The formats whose skipped slots must decode their block again.
    virtual bool ResyncsAfterSkip() const { return false; }
    // The segment's cue `index` (negative: counted from the end).
    int32_t Cue(int32_t segment, int32_t index) const;
    bool ValidSegment(int32_t segment) const { return segment >= 0 && segment < mLayout.segmentCount; }
    // The frame a seek of slot `slot` to `frame` lands on (a negative frame
    // means the slot's restart position); -1 when the slot has no segment or
    // the frame lies past the segment's end.
    int32_t SeekTarget(int32_t frame, int slot) const;
    // Stream offset of a slot's frame for the formats that store frames.
    int64_t SegmentStart(int32_t segment) const
    {
        return int64_t{mLayout.dataOffset} + mLayout.segments[segment].byteOffset;
    }

    StreamCursorInterface* mStream;
    NativeMusicLayout mLayout;
    NativePlaybackState mPlayback;

private:
    // In state playing or playing to its end.
    bool IsSounding(int slot) const;
    // Slot C is the one segment sounding, with no fade running.
    bool OnlySlotCSounds() const;
    // 32-bit accumulators of the mix, one per output sample.
    int32_t* mMixBuffer = nullptr;
    int32_t mMixBufferBytes = 0;
    // Counts the segments loaded into slot C, so that a pass ending in a
    // hand-over goes on in the new segment.
    uint32_t mStarts = 0;
};

}  // namespace aulo
