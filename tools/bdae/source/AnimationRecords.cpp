/*
 * Encodes animation data in two ways: some functions return plain byte vectors (key times, key
 * values, the block that gathers them), others write records through a Writer at positions it
 * hands out. A caller can encode each buffer first, join the buffers with keyDataBlock, and
 * describe them to the reader with sampler and quantization records. The byte encoders keep no
 * state; the record functions share only the Writer, and those taking a channel need that record
 * allocated beforehand. Clips, the event track and the shared-times flag hang off the root record
 * instead.
 */
#include "bdae/AnimationRecords.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "bdae/Writer.h"
#include "tessel/collada/res/ResLayout.h"

namespace bdae {

namespace lay = tessel::collada::res::layout;

namespace {

// The channel record's self-relative offset to its key quantization record.
constexpr uint32_t ChannelQuantization = 28;

// Emits the low byte first whatever the host's byte order, and drops the bytes above `size`:
// 0x1234 with size 1 gives 0x34.
void appendLe(std::vector<uint8_t>& bytes, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i) {
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// Encoding 1 takes one byte and 3 takes two; every other value falls back to four.
int keyTimeSize(int32_t encoding)
{
    return encoding == 1 ? 1 : encoding == 3 ? 2 : 4;
}

}  // namespace

// Times are cut to the encoding's width without a range check, so 300 under encoding 1 is stored
// as 44. The caller has to pick an encoding wide enough for the last key.
std::vector<uint8_t> encodeKeyTimes(int32_t encoding, const std::vector<int32_t>& times)
{
    std::vector<uint8_t> bytes;
    for (int32_t t : times) {
        appendLe(bytes, static_cast<uint32_t>(t), keyTimeSize(encoding));
    }
    return bytes;
}

std::vector<uint8_t> packKeyValues(const std::vector<float>& values, uint32_t components, uint16_t offset,
                                   uint16_t stride)
{
    const size_t keys = components == 0 ? 0 : values.size() / components;
    // The last key ends after its components, not after a full stride: 3 keys of 3 components at
    // offset 4 and stride 16 need 4 + 2 * 16 + 12 = 48 bytes. Gaps between keys stay zero. The
    // stride must be at least 4 * components, or keys overwrite each other.
    std::vector<uint8_t> bytes(keys == 0 ? 0 : offset + (keys - 1) * stride + 4 * components, 0);
    for (size_t k = 0; k < keys; ++k) {
        for (uint32_t c = 0; c < components; ++c) {
            uint32_t word = 0;
            std::memcpy(&word, &values[k * components + c], 4);
            for (int b = 0; b < 4; ++b) {
                bytes[offset + k * stride + 4 * c + static_cast<size_t>(b)] = static_cast<uint8_t>(word >> (8 * b));
            }
        }
    }
    return bytes;
}

// Maps each component's own range onto signed steps, one byte for encoding 0 and two for any
// other, so that value = bias + step * scale. With encoding 0 and values from -1 to 3, bias is 1
// and scale 4 / 254; -1 becomes -127 and 3 becomes 127.
QuantizedKeys quantizeKeyValues(const std::vector<float>& values, uint32_t components, int32_t encoding,
                                uint16_t offset, uint16_t stride)
{
    QuantizedKeys keys;
    keys.quantization.encoding = encoding;
    const size_t count = components == 0 ? 0 : values.size() / components;
    const int size = encoding == 0 ? 1 : 2;
    const float limit = encoding == 0 ? 127.0f : 32767.0f;
    keys.bytes.assign(count == 0 ? 0 : offset + (count - 1) * stride + static_cast<size_t>(size) * components, 0);
    for (uint32_t c = 0; c < components; ++c) {
        float low = 0.0f;
        float high = 0.0f;
        for (size_t k = 0; k < count; ++k) {
            const float v = values[k * components + c];
            low = k == 0 ? v : std::min(low, v);
            high = k == 0 ? v : std::max(high, v);
        }
        const float bias = low + (high - low) / 2.0f;
        const float scale = (high - low) / (2.0f * limit);
        keys.quantization.scale.push_back(scale);
        keys.quantization.bias.push_back(bias);
        for (size_t k = 0; k < count; ++k) {
            // A component that never changes has scale 0; its steps are all 0 and the bias alone
            // carries the value, which also avoids dividing by zero.
            const float step = scale > 0.0f ? std::round((values[k * components + c] - bias) / scale) : 0.0f;
            // Rounding error in the division could push an end value past the limit and wrap its
            // sign once cut to `size` bytes.
            const auto stored = static_cast<int32_t>(std::clamp(step, -limit, limit));
            const size_t at = offset + k * stride + static_cast<size_t>(size) * c;
            for (int b = 0; b < size; ++b) {
                keys.bytes[at + static_cast<size_t>(b)] =
                    static_cast<uint8_t>(static_cast<uint32_t>(stored) >> (8 * b));
            }
        }
    }
    return keys;
}

void putKeyQuantization(Writer& writer, uint32_t channel, const KeyQuantization& quantization)
{
    const uint32_t record = writer.allocate(12);
    writer.putSelfRelative(channel + ChannelQuantization, record);
    writer.putS32(record, quantization.encoding);
    const auto putFloats = [&](uint32_t field, const std::vector<float>& floats) {
        // An absent array leaves its offset field at the zero that allocate put there.
        if (floats.empty()) {
            return;
        }
        const auto size = static_cast<uint32_t>(4 * floats.size());
        const uint32_t at = writer.allocate(size);
        writer.putBytes(at, floats.data(), size);
        writer.putSelfRelative(field, at);
    };
    putFloats(record + 4, quantization.scale);
    putFloats(record + 8, quantization.bias);
}

// Lays out a count, an offset to the table, one size and offset pair per buffer, then the buffers
// padded to 4 bytes. Sizes are stored without padding. Buffers of 5 and 2 bytes start at 24 and
// 32, and the block is 36 bytes long.
std::vector<uint8_t> keyDataBlock(const std::vector<std::vector<uint8_t>>& buffers)
{
    const auto count = static_cast<uint32_t>(buffers.size());
    std::vector<uint8_t> bytes;
    appendLe(bytes, count, 4);
    // Self-relative like the others: the field lies at 4 and the table at 8.
    appendLe(bytes, 4, 4);
    std::vector<uint32_t> starts;
    uint32_t at = 8 + 8 * count;
    for (const auto& buffer : buffers) {
        starts.push_back(at);
        at += (static_cast<uint32_t>(buffer.size()) + 3) & ~3u;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t field = 8 + 8 * i + 4;
        appendLe(bytes, static_cast<uint32_t>(buffers[i].size()), 4);
        // Counted from the offset field itself, so the block can be placed anywhere: the first of
        // two buffers stores 24 - 12 = 12.
        appendLe(bytes, starts[i] - field, 4);
    }
    for (const auto& buffer : buffers) {
        bytes.insert(bytes.end(), buffer.begin(), buffer.end());
        bytes.resize((bytes.size() + 3) & ~static_cast<size_t>(3), 0);
    }
    return bytes;
}

void putSamplers(Writer& writer, uint32_t channel, const std::vector<AnimationSampler>& samplers)
{
    const uint32_t first = writer.allocateArray(channel + lay::ChannelSamplerCount,
                                                static_cast<uint32_t>(samplers.size()), lay::SamplerSize);
    for (size_t i = 0; i < samplers.size(); ++i) {
        const AnimationSampler& s = samplers[i];
        const uint32_t at = first + static_cast<uint32_t>(i) * lay::SamplerSize;
        writer.putS32(at, s.interpolation);
        writer.putS32(at + 4, s.timeEncoding);
        writer.putS32(at + lay::SamplerTargetType, s.targetType);
        writer.putS32(at + 12, s.timeBuffer);
        writer.putS32(at + 16, s.componentType);
        writer.putS32(at + 20, s.components);
        writer.putS32(at + 24, s.valueBuffer);
        writer.putU16(at + 28, s.valueOffset);
        writer.putU16(at + 30, s.valueStride);
    }
}

// Clip records keep the caller's order, so a clip's index stays what the caller expects; a second
// array lists those indices by start time. Starts of 50, 0 and 50 give 1, 0, 2, as the stable sort
// keeps equal starts in order. Indices are 16 bits wide.
void putClips(Writer& writer, const std::vector<AnimationClip>& clips)
{
    const auto count = static_cast<uint32_t>(clips.size());
    const uint32_t records = writer.allocateArray(Writer::Root + lay::RootClips, count, lay::ClipSize);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = records + i * lay::ClipSize;
        writer.putString(at, clips[i].name);
        writer.putS32(at + 4, clips[i].start);
        writer.putS32(at + 8, clips[i].end);
        writer.putS32(at + 12, clips[i].aux);
    }
    std::vector<uint16_t> order(count);
    std::iota(order.begin(), order.end(), uint16_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](uint16_t a, uint16_t b) { return clips[a].start < clips[b].start; });
    const uint32_t indices = writer.allocateArray(Writer::Root + lay::RootClips + 8, count, 2);
    for (uint32_t i = 0; i < count; ++i) {
        writer.putU16(indices + 2 * i, order[i]);
    }
}

// Key times and name lists are parallel arrays: list k belongs to time k. Keys are written in the
// order given, not sorted.
uint32_t putEventTrack(Writer& writer, int32_t encoding, const std::vector<AnimationEventKey>& keys)
{
    const auto count = static_cast<uint32_t>(keys.size());
    const uint32_t track = writer.allocate(lay::EventTrackSize);
    writer.putSelfRelative(Writer::Root + lay::RootEventTrack, track);
    writer.putS32(track, encoding);
    const std::vector<uint8_t> times = encodeKeyTimes(encoding, [&] {
        std::vector<int32_t> t;
        for (const AnimationEventKey& key : keys) {
            t.push_back(key.time);
        }
        return t;
    }());
    writer.putS32(track + 8, static_cast<int32_t>(count));
    const uint32_t timeBytes = writer.allocate(static_cast<uint32_t>(times.size()));
    writer.putBytes(timeBytes, times.data(), static_cast<uint32_t>(times.size()));
    writer.putSelfRelative(track + 12, timeBytes);
    // Each 8-byte element is itself a counted array, filled in below with references to that key's
    // names.
    const uint32_t lists = writer.allocateArray(track + 16, count, 8);
    for (uint32_t k = 0; k < count; ++k) {
        const auto names = static_cast<uint32_t>(keys[k].names.size());
        const uint32_t refs = writer.allocateArray(lists + 8 * k, names, 4);
        for (uint32_t n = 0; n < names; ++n) {
            writer.putString(refs + 4 * n, keys[k].names[n]);
        }
    }
    return track;
}

void putSharedKeyTimes(Writer& writer, bool shared)
{
    writer.putU32(Writer::Root + lay::RootSharedKeyTimes, shared ? 1 : 0);
}

}  // namespace bdae
