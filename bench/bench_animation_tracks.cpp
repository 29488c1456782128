// Evaluating animation channels through their track handlers beside a plain
// loop that does the same work without the handler table:
// - 10,000 channels per frame, half floats and half quaternions, 32 keys
//   each at int32 milliseconds, every channel at its own time;
// - one float channel of 100,000 keys evaluated at many times;
// - the key search alone over 1,000 keys, from the last key found (times
//   moving forward a frame at a time) and without a hint, each beside
//   std::upper_bound over the same key times; the search from the last key
//   also beside a plain linear scan forward from that key.
// The plain loop runs the same binary key search over the same bytes and the
// same interpolation (component-wise for floats, the quaternion slerp).
#include <algorithm>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "tessel/collada/CAnimationTrackHandlerBase.h"
#include "tessel/collada/TrackHandlers.h"
#include "tessel/collada/animation/CAnimationTrack.h"
#include "tessel/core/quaternion.h"

namespace bench_animation_tracks {

namespace {

using namespace tessel;
using tessel::collada::CAnimationTrack;

template <class T>
void put(std::vector<u8>& bytes, u32 at, T value)
{
    std::memcpy(bytes.data() + at, &value, sizeof(T));
}
u32 grow(std::vector<u8>& bytes, u32 size)
{
    const auto at = static_cast<u32>(bytes.size());
    bytes.resize(at + ((size + 3) & ~3u));
    return at;
}
void link(std::vector<u8>& bytes, u32 field, u32 target)
{
    put<s32>(bytes, field, static_cast<s32>(target) - static_cast<s32>(field));
}

// Channels of one image and their key-data blocks, each channel's keys in a
// block of its own.
struct SChannels {
    std::vector<u8> image;
    std::vector<std::vector<u8>> blocks;
    std::vector<u32> records;
    std::vector<int> components;
    std::vector<CAnimationTrack> tracks;

    void add(s32 type, int count, u32 keys, u32 seed)
    {
        const u32 channel = grow(image, 32);
        const u32 sampler = grow(image, 32);
        const u32 target = grow(image, 12);
        link(image, channel + 8, sampler);
        link(image, channel + 16, target);
        put<s32>(image, sampler, 1);
        put<s32>(image, sampler + 4, 4);
        put<s32>(image, sampler + 12, 0);
        put<s32>(image, sampler + 16, 6);
        put<s32>(image, sampler + 20, count);
        put<s32>(image, sampler + 24, 1);
        put<u16>(image, sampler + 30, static_cast<u16>(4 * count));
        put<s32>(image, target + 4, type);
        records.push_back(channel);
        components.push_back(count);

        std::vector<u8> block(24 + 4 * keys + 4 * static_cast<u32>(count) * keys);
        put<u32>(block, 0, 2);
        put<s32>(block, 4, 4);
        put<u32>(block, 8, 4 * keys);
        put<s32>(block, 12, 24 - 12);
        put<u32>(block, 16, 4 * static_cast<u32>(count) * keys);
        put<s32>(block, 20, static_cast<s32>(24 + 4 * keys - 20));
        for (u32 k = 0; k < keys; ++k) {
            put<s32>(block, 24 + 4 * k, static_cast<s32>(33 * k));
            core::quaternion q;
            q.fromAngleAxis(0.1f * static_cast<f32>(k + seed), core::vector3df(0.6f, 0.8f, 0.0f));
            const f32 value[4] = {q.X, q.Y, q.Z, q.W};
            std::memcpy(block.data() + 24 + 4 * keys + 4 * static_cast<u32>(count) * k, value,
                        4 * static_cast<u32>(count));
        }
        blocks.push_back(std::move(block));
    }

    // Binds every channel's handler as the preload does, then makes tracks.
    void bind()
    {
        for (size_t c = 0; c < records.size(); ++c) {
            const auto kind =
                collada::bindTrackHandler(image.data() + records[c], image.data(), static_cast<u32>(image.size()));
            put<u32>(image, records[c] + 20, static_cast<u32>(kind));
            tracks.emplace_back(image.data() + records[c], blocks[c].data(), static_cast<u32>(blocks[c].size()));
        }
    }
};

SChannels& frameChannels()
{
    static SChannels channels = [] {
        SChannels made;
        for (u32 c = 0; c < 10000; ++c) {
            made.add(c % 2 == 0 ? 14 : 5, c % 2 == 0 ? 1 : 4, 32, c);
        }
        made.bind();
        return made;
    }();
    return channels;
}

SChannels& longChannel()
{
    static SChannels channels = [] {
        SChannels made;
        made.add(14, 1, 100000, 0);
        made.bind();
        return made;
    }();
    return channels;
}

// ---- the plain peer: the same key search and interpolation, inline ----
struct SPlainTrack {
    const s32* times;
    const f32* values;
    s32 keys;
    int components;
};

SPlainTrack plainTrack(const SChannels& channels, size_t c)
{
    const u8* block = channels.blocks[c].data();
    s32 keys = 0;
    std::memcpy(&keys, block + 8, 4);
    return {reinterpret_cast<const s32*>(block + 24), reinterpret_cast<const f32*>(block + 24 + keys), keys / 4,
            channels.components[c]};
}

void plainValueAt(const SPlainTrack& track, f32 time, f32* out)
{
    s32 low = 0;
    s32 high = track.keys;
    while (low < high) {
        const s32 middle = low + (high - low) / 2;
        if (static_cast<f32>(track.times[middle]) <= time) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    const s32 key = low > 0 ? low - 1 : 0;
    const f32* a = track.values + key * track.components;
    if (key + 1 >= track.keys || static_cast<f32>(track.times[key]) >= time) {
        std::memcpy(out, a, 4 * static_cast<size_t>(track.components));
        return;
    }
    const f32 t =
        (time - static_cast<f32>(track.times[key])) / static_cast<f32>(track.times[key + 1] - track.times[key]);
    const f32* b = a + track.components;
    if (track.components == 4) {
        core::quaternion q;
        q.slerp(core::quaternion(a[0], a[1], a[2], a[3]), core::quaternion(b[0], b[1], b[2], b[3]), t);
        out[0] = q.X;
        out[1] = q.Y;
        out[2] = q.Z;
        out[3] = q.W;
        return;
    }
    for (int i = 0; i < track.components; ++i) {
        out[i] = (1.0f - t) * a[i] + t * b[i];
    }
}

f32 frameTime(size_t channel, u32 frame)
{
    return static_cast<f32>((channel * 7 + frame * 16) % 1000) + 0.5f;
}

void BM_Channels_TrackHandlers(benchmark::State& state)
{
    SChannels& channels = frameChannels();
    u32 frame = 0;
    f32 out[4];
    for (auto _ : state) {
        for (size_t c = 0; c < channels.tracks.size(); ++c) {
            channels.tracks[c].getValueAtTime(frameTime(c, frame), out, nullptr, true);
            benchmark::DoNotOptimize(out);
        }
        ++frame;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<s64>(channels.tracks.size()));
}
BENCHMARK(BM_Channels_TrackHandlers)->Unit(benchmark::kMicrosecond);

void BM_Channels_PlainLoop(benchmark::State& state)
{
    SChannels& channels = frameChannels();
    std::vector<SPlainTrack> plain;
    for (size_t c = 0; c < channels.tracks.size(); ++c) {
        plain.push_back(plainTrack(channels, c));
    }
    u32 frame = 0;
    f32 out[4];
    for (auto _ : state) {
        for (size_t c = 0; c < plain.size(); ++c) {
            plainValueAt(plain[c], frameTime(c, frame), out);
            benchmark::DoNotOptimize(out);
        }
        ++frame;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<s64>(plain.size()));
}
BENCHMARK(BM_Channels_PlainLoop)->Unit(benchmark::kMicrosecond);

void BM_LongTrack_TrackHandler(benchmark::State& state)
{
    const CAnimationTrack& track = longChannel().tracks[0];
    u32 step = 0;
    f32 out = 0;
    for (auto _ : state) {
        track.getValueAtTime(static_cast<f32>((step++ * 7919u) % 3300000u) + 0.5f, &out, nullptr, true);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_LongTrack_TrackHandler);

void BM_LongTrack_PlainLoop(benchmark::State& state)
{
    const SPlainTrack track = plainTrack(longChannel(), 0);
    u32 step = 0;
    f32 out = 0;
    for (auto _ : state) {
        plainValueAt(track, static_cast<f32>((step++ * 7919u) % 3300000u) + 0.5f, &out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_LongTrack_PlainLoop);

SChannels& thousandKeys()
{
    static SChannels channels = [] {
        SChannels made;
        made.add(14, 1, 1000, 0);
        made.bind();
        return made;
    }();
    return channels;
}

// A time a frame later each step, wrapping past the last key (33,000 ms).
f32 searchTime(u32 step)
{
    return static_cast<f32>((step * 33u + 7u) % 33100u) + 0.5f;
}
// A time anywhere among the keys each step.
f32 scatteredTime(u32 step)
{
    return static_cast<f32>((step * 7919u) % 33100u) + 0.5f;
}

void BM_KeySearch_Hint(benchmark::State& state)
{
    const CAnimationTrack& track = thousandKeys().tracks[0];
    u32 step = 0;
    s32 hint = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(track.findKey(searchTime(step++), &hint, true));
    }
}
BENCHMARK(BM_KeySearch_Hint);

void BM_KeySearch_HintPeerUpperBound(benchmark::State& state)
{
    const SPlainTrack plain = plainTrack(thousandKeys(), 0);
    u32 step = 0;
    for (auto _ : state) {
        const f32 time = searchTime(step++);
        const s32* at = std::upper_bound(plain.times, plain.times + plain.keys, time,
                                         [](f32 t, s32 key) { return t < static_cast<f32>(key); });
        benchmark::DoNotOptimize(at);
    }
}
BENCHMARK(BM_KeySearch_HintPeerUpperBound);

void BM_KeySearch_Full(benchmark::State& state)
{
    const CAnimationTrack& track = thousandKeys().tracks[0];
    u32 step = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(track.findKey(scatteredTime(step++), nullptr, true));
    }
}
BENCHMARK(BM_KeySearch_Full);

void BM_KeySearch_FullPeerUpperBound(benchmark::State& state)
{
    const SPlainTrack plain = plainTrack(thousandKeys(), 0);
    u32 step = 0;
    for (auto _ : state) {
        const f32 time = scatteredTime(step++);
        const s32* at = std::upper_bound(plain.times, plain.times + plain.keys, time,
                                         [](f32 t, s32 key) { return t < static_cast<f32>(key); });
        benchmark::DoNotOptimize(at);
    }
}
BENCHMARK(BM_KeySearch_FullPeerUpperBound);

// The plain way of following a moving time: walk forward from the key found
// last, back to key 0 when the time went back.
void BM_KeySearch_HintPeerLinearScan(benchmark::State& state)
{
    const SPlainTrack plain = plainTrack(thousandKeys(), 0);
    u32 step = 0;
    s32 key = 0;
    for (auto _ : state) {
        const f32 time = searchTime(step++);
        if (time < static_cast<f32>(plain.times[key])) {
            key = 0;
        }
        while (key + 1 < plain.keys && !(time < static_cast<f32>(plain.times[key + 1]))) {
            ++key;
        }
        benchmark::DoNotOptimize(key);
    }
}
BENCHMARK(BM_KeySearch_HintPeerLinearScan);

}  // namespace

}  // namespace bench_animation_tracks
