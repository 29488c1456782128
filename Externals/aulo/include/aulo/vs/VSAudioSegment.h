#pragma once

#include <cstdint>

namespace aulo::vs {

// One recording of a vehicle-sound package: its codec, its rate and where
// its bytes lie (relative to the end of the package's metadata).
struct VSAudioSegment {
    // Codecs: raw 16-bit PCM, whole RIFF/WAVE files (PCM, MS ADPCM, IMA
    // ADPCM), a Musepack SV8 stream, an Ogg Vorbis stream, a native music
    // file; other values leave the segment silent.
    static constexpr int32_t kCodecRaw = 0;
    static constexpr int32_t kCodecWavPcm = 1;
    static constexpr int32_t kCodecWavMsAdpcm = 2;
    static constexpr int32_t kCodecWavImaAdpcm = 3;
    static constexpr int32_t kCodecMusepack = 4;
    static constexpr int32_t kCodecVorbis = 5;
    static constexpr int32_t kCodecNative = 6;
    // Mode bits: bit 1 decodes the whole segment at creation, bit 0 (without
    // bit 1) reads the compressed bytes into a pooled buffer; 0 streams from
    // the file.
    static constexpr int32_t kModePooled = 1;
    static constexpr int32_t kModeDecoded = 2;

    int32_t id = 0;
    int32_t codec = 0;
    int32_t sampleRate = 0;
    int32_t dataOffset = 0;
    // A segment of size 0 (or one too large for 31 bits) is never attached.
    int32_t dataSize = 0;
    int32_t frameCount = 0;
    int32_t mode = 0;
};

}  // namespace aulo::vs
