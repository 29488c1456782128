#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"

namespace swfcore {

class Stream;

// One point of a sound's volume envelope: the position in 44 kHz samples
// and the level of each channel (0 to 32768).
struct SoundEnvelope {
    uint32_t pos44 = 0;
    uint16_t leftLevel = 0;
    uint16_t rightLevel = 0;
};

// How a sound is started or stopped (StartSound, DefineButtonSound): the
// SOUNDINFO record.
struct SoundInfo {
    bool noMultiple = false;
    bool stop = false;
    bool hasEnvelope = false;
    bool hasLoops = false;
    bool hasOutPoint = false;
    bool hasInPoint = false;
    uint32_t inPoint = 0;
    uint32_t outPoint = 0;
    int32_t loopCount = 0;
    Array<SoundEnvelope> envelope;

    // Reads the record from the stream's position. The envelope count is a
    // byte, so the points are never more than 255; points past the tag end
    // read as zeros.
    void read(Stream& in);
};

}  // namespace swfcore
