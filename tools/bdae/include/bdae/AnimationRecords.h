#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bdae {

class Writer;

// The animation records of a resource: channel samplers with their key
// encodings and packed values, key-data blocks, the clip table, the event
// track and the shared-key-times flag.

// Key times in an encoding: 1 unsigned 8-bit frames, 3 unsigned 16-bit
// frames, 4 signed 32-bit milliseconds; any other encoding is written as
// 32-bit words (the engine reads only key 0 of those).
std::vector<uint8_t> encodeKeyTimes(int32_t encoding, const std::vector<int32_t>& times);

// Float values of `components` each, one key record of `stride` bytes per
// key with the value at `offset` inside it (the packed value source).
std::vector<uint8_t> packKeyValues(const std::vector<float>& values, uint32_t components, uint16_t offset,
                                   uint16_t stride);

// How a channel's keys are stored: encoding 0 (signed 8-bit) or 1 (signed
// 16-bit) integers, component i decoding as stored x scale[i] + bias[i];
// encoding 2 is float keys, which need no quantization record.
struct KeyQuantization {
    int32_t encoding = 2;
    std::vector<float> scale{};
    std::vector<float> bias{};
};

// Key values stored as integers and the quantization that decodes them.
struct QuantizedKeys {
    std::vector<uint8_t> bytes{};
    KeyQuantization quantization{};
};

// Float values of `components` each stored as `encoding` integers (0 8-bit,
// 1 16-bit), one key record of `stride` bytes per key with the value at
// `offset`. Per component, the scale and bias spread the integers' symmetric
// range (-127..127, -32767..32767) over the values' range; a constant
// component gets scale 0 and its value as bias. Each value is rounded to the
// nearest stored step.
QuantizedKeys quantizeKeyValues(const std::vector<float>& values, uint32_t components, int32_t encoding,
                                uint16_t offset, uint16_t stride);

// The channel's key quantization record (channel offset 28): the encoding
// and its scale and bias arrays.
void putKeyQuantization(Writer& writer, uint32_t channel, const KeyQuantization& quantization);

// The bytes of a key-data block: buffer count, self-relative offset to the
// 8-byte entries (byte size, self-relative offset), then the buffers.
std::vector<uint8_t> keyDataBlock(const std::vector<std::vector<uint8_t>>& buffers);

struct AnimationSampler {
    int32_t interpolation = 1;  // 0: step
    int32_t timeEncoding = 4;
    int32_t targetType = 0;  // the component a sampler of several animates
    int32_t timeBuffer = 0;
    int32_t componentType = 6;  // value type code (6: float)
    int32_t components = 1;
    int32_t valueBuffer = 1;
    uint16_t valueOffset = 0;
    uint16_t valueStride = 4;
};
// The channel's samplers: their count and records at the channel record.
void putSamplers(Writer& writer, uint32_t channel, const std::vector<AnimationSampler>& samplers);

struct AnimationClip {
    std::string name;
    int32_t start = 0;
    int32_t end = 0;
    int32_t aux = 0;
};
// The root's clip table with its index list sorted by start (ties in table
// order).
void putClips(Writer& writer, const std::vector<AnimationClip>& clips);

struct AnimationEventKey {
    int32_t time = 0;  // in the encoding's unit
    std::vector<std::string> names;
};
// The root's event track; its position.
uint32_t putEventTrack(Writer& writer, int32_t encoding, const std::vector<AnimationEventKey>& keys);

// Whether every channel reads one key-time array.
void putSharedKeyTimes(Writer& writer, bool shared);

}  // namespace bdae
