#pragma once

#include <cstdint>

namespace aulo {

// One playing segment of native music. Positions are sample frames within
// the segment; volumes and fade steps are Q30 (0x40000000 is full level).
struct SegmentSlot {
    enum Kind : int32_t { kDropped = 3, kFading = 2, kCurrent = 1 };
    enum State : int32_t { kStateDropped = 0, kFinished = 1, kIdle = 2, kPlaying = 3, kPlayingToEnd = 4 };

    int32_t segment = -1;
    int32_t kind = kCurrent;
    int32_t reserved = 0;
    int32_t position = 0;         // the next frame to play
    int32_t restartPosition = 0;  // where a new pass of the loop region begins
    int32_t endPosition = 0;      // the last frame of the current pass
    int32_t loopCount = 1;
    int32_t loopsRemaining = 1;
    int32_t tail = 0;  // 1: on the last pass the end moves to the segment's last frame
    int32_t state = kIdle;
    int32_t fadeDelay = 0;
    int32_t fadeLength = 0;
    int32_t fadeRemaining = 0;
    int32_t fadeStep = 0;
    int32_t volume = 0;
    int32_t blockBuffer = -1;  // the ADPCM formats' block buffer of this slot
    uint8_t resync = 0;        // the block must be decoded again before the next output
    uint8_t newSegment = 0;    // the slot received a segment

    // Back to idle; the kind stays, and so does the new-segment flag.
    void MakeIdle()
    {
        const int32_t keptKind = kind;
        const uint8_t keptNew = newSegment;
        *this = SegmentSlot();
        kind = keptKind;
        newSegment = keptNew;
    }
};

// A segment of a native music file: where its audio lies, relative to the
// file's data offset, and its length.
struct SegmentInfo {
    uint32_t byteOffset = 0;
    uint32_t byteSize = 0;
    uint32_t frames = 0;
};

// A segment's completed cue list: 0, the entry cue, the exit cue (and any
// further cues), the last frame; at least four entries.
struct CueList {
    const int32_t* cues = nullptr;
    int32_t count = 0;
};

// The Microsoft ADPCM extension of a native music file ("Msae").
struct FmtExtendedInfos {
    uint16_t size = 0;
    uint16_t samplesPerBlock = 0;
    uint16_t count = 0;
    int16_t coefficients[256][2] = {};
};

}  // namespace aulo
