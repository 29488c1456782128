#pragma once

#include <cstdint>

namespace aulo {

// The block decoders shared by the WAV and the native-segment sub-decoders.
// Each decodes one block of `bytes` bytes (a last block may be short) into
// interleaved 16-bit frames and answers their count; a block shorter than
// its header (7 c bytes for MS ADPCM, 4 c for IMA ADPCM) is the end of the
// data and answers 0, as does a block naming a predictor outside the table.
// `out` holds at least 2 x `bytes` samples.

// Microsoft ADPCM, 1 or 2 channels, with `count` coefficient pairs.
int32_t DecodeMsAdpcmBlock(const uint8_t* raw, int32_t bytes, int32_t channels, const int16_t (*coefficients)[2],
                           int32_t count, int16_t* out);
// IMA ADPCM, 1 to 8 channels.
int32_t DecodeImaAdpcmBlock(const uint8_t* raw, int32_t bytes, int32_t channels, int16_t* out);

// Frames in an MS and an IMA ADPCM block of `bytes` bytes, without decoding;
// 0 for a block shorter than its header.
int32_t MsAdpcmBlockFrames(int32_t bytes, int32_t channels);
int32_t ImaAdpcmBlockFrames(int32_t bytes, int32_t channels);

}  // namespace aulo
