// Native music cross-fading two PCM segments (one fading out in slot B, one
// fading in in slot C, mixed with saturation), beside the same work done
// plainly: both segments read through two memory stream cursors, each
// scaled by its linear fade, summed and saturated to 16 bits; and beside
// reading one raw PCM stream of the same length (the read alone, a floor).
// All deliver the same bytes in blocks of 1024 stereo frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "aulo/decoder/AuloNativeSubDecoderPCM.h"
#include "aulo/io/StreamCursorInterface.h"
#include "aulo/io/StreamMemoryBuffer.h"

namespace bench_aulo_native_music {

namespace {

// Builds the same two-segment test signal for each of three benchmarks and times how long 44100
// stereo frames take to come out of it. Every benchmark keeps the bytes alive under a memory
// stream, gets its cursors from that stream and hands them back after the timed loop. Each
// iteration starts over from the beginning of the fade or the read, so iterations do equal work.
// Throughput counts the bytes delivered, one segment's worth, even where two segments are read to
// make them.
constexpr int32_t kMusicFrames = 44100;
constexpr int32_t kMusicBlockFrames = 1024;
// Two channels of two bytes each; every byte count below is a frame count times this.
constexpr int32_t kMusicFrameBytes = 4;

// Two stereo segments of kMusicFrames frames, one after the other.
std::string MusicSegments()
{
    std::string bytes;
    for (int segment = 0; segment < 2; ++segment) {
        for (int32_t f = 0; f < kMusicFrames; ++f) {
            // A sawtooth between -10000 and 9999 whose slope differs per segment, so the two are
            // distinguishable. Frame 7000 of segment 0 gives 21000 % 20000 - 10000 = -9000. The
            // largest product, 44099 * 4, fits easily in 32 bits.
            const auto sample = static_cast<int16_t>((f * (segment + 3)) % 20000 - 10000);
            for (int c = 0; c < 2; ++c) {
                bytes.append(reinterpret_cast<const char*>(&sample), 2);
            }
        }
    }
    return bytes;
}

void BM_NativeCrossFade(benchmark::State& state)
{
    const std::string bytes = MusicSegments();
    aulo::StreamMemoryBuffer stream(aulo::MemoryBufferDesc{bytes.data(), static_cast<int32_t>(bytes.size())});
    aulo::StreamCursorInterface* cursor = stream.CreateNewCursor();
    const uint32_t segmentBytes = kMusicFrames * kMusicFrameBytes;
    // Each entry starts with a byte offset and a byte length: the second segment begins at 176400,
    // where the first ends.
    const aulo::SegmentInfo segments[2] = {{0, segmentBytes, kMusicFrames}, {segmentBytes, segmentBytes, kMusicFrames}};
    const int32_t cues[4] = {0, 0, kMusicFrames - 1, kMusicFrames - 1};
    // Both segments share one cue array. The layout holds plain pointers to these local arrays, so
    // they are declared before the decoder and outlive it.
    const aulo::CueList cueLists[2] = {{cues, 4}, {cues, 4}};
    aulo::NativeMusicLayout layout;
    layout.formatTag = 1;
    layout.channels = 2;
    layout.sampleRate = 44100;
    layout.blockAlign = kMusicFrameBytes;
    layout.segments = segments;
    layout.segmentCount = 2;
    layout.cueLists = cueLists;
    aulo::AuloNativeSubDecoderPCM decoder(cursor, layout);
    std::vector<int16_t> block(size_t(kMusicBlockFrames) * 2);
    for (auto _ : state) {
        decoder.Reset();
        decoder.StartSegment(aulo::AuloNativeSubDecoder::kSlotB, 0, 1, 0);
        // Both slots start in the same pass, so the segments overlap instead of following one
        // another. The fade fields are set by hand only after both starts.
        decoder.StartSegment(aulo::AuloNativeSubDecoder::kSlotC, 1, 1, 0);
        aulo::SegmentSlot& out = decoder.Slot(aulo::AuloNativeSubDecoder::kSlotB);
        out.fadeLength = out.fadeRemaining = kMusicFrames;
        out.volume = 0x40000000;
        // Integer division gives a step of 24347, so 44100 steps cover 1073702700 of 1073741824:
        // the fade-out ends 39124 above zero and the fade-in as far below full volume.
        out.fadeStep = -(0x40000000 / kMusicFrames);
        aulo::SegmentSlot& in = decoder.Slot(aulo::AuloNativeSubDecoder::kSlotC);
        in.fadeLength = in.fadeRemaining = kMusicFrames;
        in.volume = 0;
        in.fadeStep = 0x40000000 / kMusicFrames;
        int64_t total = 0;
        int32_t n;
        while ((n = decoder.Decode(block.data(), kMusicBlockFrames * kMusicFrameBytes)) > 0) {
            total += n;
        }
        benchmark::DoNotOptimize(block.data());
        // Overlapped segments must yield exactly one segment's length, 176400 bytes; played in
        // sequence they would yield twice that. The break is needed because SkipWithError does not
        // leave the loop by itself.
        if (total != int64_t{kMusicFrames} * kMusicFrameBytes) {
            state.SkipWithError("the cross-fade is short");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kMusicFrames} * kMusicFrameBytes);
    stream.DestroyCursor(cursor);
}
BENCHMARK(BM_NativeCrossFade)->Unit(benchmark::kMicrosecond);

void BM_PlainPcmStreamRead(benchmark::State& state)
{
    const std::string bytes = MusicSegments();
    aulo::StreamMemoryBuffer stream(aulo::MemoryBufferDesc{bytes.data(), static_cast<int32_t>(bytes.size())});
    aulo::StreamCursorInterface* cursor = stream.CreateNewCursor();
    std::vector<int16_t> block(size_t(kMusicBlockFrames) * 2);
    for (auto _ : state) {
        cursor->Seek(0, 0);
        int64_t total = 0;
        while (total < int64_t{kMusicFrames} * kMusicFrameBytes) {
            const int64_t left = int64_t{kMusicFrames} * kMusicFrameBytes - total;
            // 43 full blocks of 4096 bytes leave 272, so the last request is for 68 frames and
            // never runs into the second segment.
            const int32_t want = left < kMusicBlockFrames * kMusicFrameBytes ? static_cast<int32_t>(left)
                                                                             : kMusicBlockFrames * kMusicFrameBytes;
            total += cursor->Read(block.data(), want);
        }
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kMusicFrames} * kMusicFrameBytes);
    stream.DestroyCursor(cursor);
}
BENCHMARK(BM_PlainPcmStreamRead)->Unit(benchmark::kMicrosecond);

void BM_PlainCrossFade(benchmark::State& state)
{
    const std::string bytes = MusicSegments();
    aulo::StreamMemoryBuffer stream(aulo::MemoryBufferDesc{bytes.data(), static_cast<int32_t>(bytes.size())});
    aulo::StreamCursorInterface* out = stream.CreateNewCursor();
    // A second cursor gives each segment its own read position, so the block loop needs no seeks.
    aulo::StreamCursorInterface* in = stream.CreateNewCursor();
    constexpr int32_t kSegmentBytes = kMusicFrames * kMusicFrameBytes;
    constexpr int32_t kStep = 0x40000000 / kMusicFrames;
    std::vector<int16_t> a(size_t(kMusicBlockFrames) * 2);
    std::vector<int16_t> b(size_t(kMusicBlockFrames) * 2);
    std::vector<int16_t> block(size_t(kMusicBlockFrames) * 2);
    for (auto _ : state) {
        out->Seek(0, 0);
        in->Seek(kSegmentBytes, 0);
        int32_t volumeOut = 0x40000000;
        int32_t volumeIn = 0;
        int64_t total = 0;
        while (total < kSegmentBytes) {
            const int32_t want = static_cast<int32_t>(
                std::min<int64_t>(kSegmentBytes - total, int64_t{kMusicBlockFrames} * kMusicFrameBytes));
            // Only frames present in both buffers can be mixed, so the shorter read sets the
            // count.
            const int32_t got = std::min(out->Read(a.data(), want), in->Read(b.data(), want));
            if (got <= 0) {
                break;
            }
            const int32_t frames = got / kMusicFrameBytes;
            for (int32_t f = 0; f < frames; ++f) {
                // The shift turns the volume into a gain where 32768 is unity, so a 16-bit sample
                // times the gain still fits in 32 bits.
                const int32_t gainOut = (volumeOut - f * kStep) >> 15;
                const int32_t gainIn = (volumeIn + f * kStep) >> 15;
                for (int c = 0; c < 2; ++c) {
                    const size_t i = 2 * size_t(f) + size_t(c);
                    // Halfway, at frame 22050 of the fade, the gains are 16384 and 16383; samples
                    // -3850 and -1800 become -1925 and -900, and the sum is -2825. The gains never
                    // add up to more than 32768, so this signal stays clear of the clamp, which
                    // still costs its comparisons.
                    const int32_t v = ((a[i] * gainOut) >> 15) + ((b[i] * gainIn) >> 15);
                    block[i] = static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
                }
            }
            // Volumes move once per block, while the inner loop derives each frame's value from
            // the block start. The step is an integer, so this matches stepping every frame: the
            // second block starts at 1048810496, a gain of 32007.
            volumeOut -= frames * kStep;
            volumeIn += frames * kStep;
            total += got;
        }
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kMusicFrames} * kMusicFrameBytes);
    stream.DestroyCursor(in);
    stream.DestroyCursor(out);
}
BENCHMARK(BM_PlainCrossFade)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_aulo_native_music
