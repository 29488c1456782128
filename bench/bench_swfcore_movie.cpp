// The movie reader beside plain work on the same bytes: a generated 5 MB
// movie of many small tags (frames of actions and labels, sprites, bitmaps)
// read into a definition, as FWS against a plain walk over its tag headers
// and a plain read of the file, and as CWS against zlib's uncompress of its
// body. Then inflate_wrapper fed a tag's bytes in 4096-byte blocks against
// one byte at a time (the same output).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "SwfWriter.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/FileStream.h"
#include "swfcore/core/Stream.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/BitmapLoaders.h"
#include "swfcore/swf/MovieDefImpl.h"
#include "swfcore/swf/TagLoaders.h"

namespace bench_swfcore_movie {

namespace {

const swfwrite::SwfWriter& movie_writer()
{
    static const swfwrite::SwfWriter sWriter = [] {
        swfwrite::SwfWriter w;
        w.as3 = false;
        std::vector<uint8_t> actions(96, 0x07);  // Stop actions
        actions.push_back(0);
        swfwrite::SwfWriter sprite;
        for (int i = 0; i < 4; ++i) {
            sprite.addDoAction(actions);
            sprite.showFrame();
        }
        std::vector<uint8_t> pixels(16 * 16 * 4);
        for (size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = uint8_t(i * 7);
        }
        // A frame takes about 300 bytes: 17,500 of them make 5 MB.
        for (int frame = 0; frame < 17500; ++frame) {
            w.addFrameLabel("frame" + std::to_string(frame));
            w.addDoAction(actions);
            w.setBackgroundColor(1, 2, 3);
            if (frame % 4 == 0) {
                w.addSprite(uint16_t(1 + frame), sprite);
                w.addLossless(uint16_t(30000 + frame / 4), true, 5, 16, 16, pixels);
            }
            w.showFrame();
        }
        return w;
    }();
    return sWriter;
}

const std::vector<uint8_t>& movie_bytes(bool compressed)
{
    static const std::vector<uint8_t> sPlain = movie_writer().finish(false);
    static const std::vector<uint8_t> sPacked = movie_writer().finish(true);
    return compressed ? sPacked : sPlain;
}

void read_movie(benchmark::State& state, bool compressed)
{
    swfcore::register_all_tag_loaders();
    std::vector<uint8_t> bytes = movie_bytes(compressed);
    swfcore::StrongRef<swfcore::Player> player(new (swfcore::swf_new(sizeof(swfcore::Player))) swfcore::Player());
    for (auto _ : state) {
        swfcore::FileStream file = swfcore::create_memory_stream(int32_t(bytes.size()), bytes.data());
        swfcore::StrongRef<swfcore::MovieDefImpl> movie(new (swfcore::swf_new(sizeof(swfcore::MovieDefImpl)))
                                                            swfcore::MovieDefImpl(player.get(), 0, 0, "bench.swf"));
        movie->read(&file);
        benchmark::DoNotOptimize(movie->getLoadedFrames());
        file.close();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(movie_bytes(false).size()));
}

void BM_ReadMovieFws(benchmark::State& state)
{
    read_movie(state, false);
}
BENCHMARK(BM_ReadMovieFws)->Unit(benchmark::kMillisecond);

void BM_ReadMovieCws(benchmark::State& state)
{
    read_movie(state, true);
}
BENCHMARK(BM_ReadMovieCws)->Unit(benchmark::kMillisecond);

// Peer of the FWS read: every tag header, nested sprites skipped whole.
void BM_PlainTagHeaderWalk(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = movie_bytes(false);
    for (auto _ : state) {
        const size_t rectBits = 5 + 4 * (bytes[8] >> 3);
        size_t at = 8 + (rectBits + 7) / 8 + 4;
        int64_t tags = 0;
        while (at + 2 <= bytes.size()) {
            const uint32_t header = uint32_t(bytes[at] | bytes[at + 1] << 8);
            at += 2;
            uint32_t length = header & 0x3F;
            if (length == 0x3F && at + 4 <= bytes.size()) {
                std::memcpy(&length, &bytes[at], 4);
                at += 4;
            }
            at += length;
            ++tags;
        }
        benchmark::DoNotOptimize(tags);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_PlainTagHeaderWalk)->Unit(benchmark::kMillisecond);

// Peer of the FWS read: the file's bytes through the player's file object.
void BM_PlainFileRead(benchmark::State& state)
{
    std::vector<uint8_t> bytes = movie_bytes(false);
    std::vector<uint8_t> copy(bytes.size());
    for (auto _ : state) {
        swfcore::FileStream file = swfcore::create_memory_stream(int32_t(bytes.size()), bytes.data());
        benchmark::DoNotOptimize(file.readBytes(copy.data(), int32_t(copy.size())));
        file.close();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_PlainFileRead)->Unit(benchmark::kMillisecond);

// Peer of the CWS read: zlib's uncompress of the body.
void BM_ZlibUncompressBody(benchmark::State& state)
{
    const std::vector<uint8_t>& packed = movie_bytes(true);
    std::vector<uint8_t> plain(movie_bytes(false).size());
    for (auto _ : state) {
        uLongf size = uLongf(plain.size());
        benchmark::DoNotOptimize(uncompress(plain.data(), &size, packed.data() + 8, uLong(packed.size() - 8)));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain.size()));
}
BENCHMARK(BM_ZlibUncompressBody)->Unit(benchmark::kMillisecond);

// One tag holding a megabyte of deflated pixels.
struct DeflatedTag {
    DeflatedTag()
    {
        std::vector<uint8_t> pixels(1u << 20);
        for (size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = uint8_t((i * 31) ^ (i >> 9));
        }
        bytes = swfwrite::SwfWriter::tagBytes(36, swfwrite::SwfWriter::deflate(pixels), true);
        size = int32_t(pixels.size());
    }
    std::vector<uint8_t> bytes;
    int32_t size;
};

void inflate_tag(benchmark::State& state, int32_t blockSize)
{
    static DeflatedTag tag;
    std::vector<uint8_t> out(size_t(tag.size));
    for (auto _ : state) {
        swfcore::FileStream file = swfcore::create_memory_stream(int32_t(tag.bytes.size()), tag.bytes.data());
        {
            swfcore::Stream in(&file, 0);
            in.openTag();
            benchmark::DoNotOptimize(swfcore::inflate_wrapper(in, out.data(), tag.size, blockSize));
            in.closeTag();
        }
        file.close();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * tag.size);
}

void BM_InflateWrapperBlocks(benchmark::State& state)
{
    inflate_tag(state, 4096);
}
BENCHMARK(BM_InflateWrapperBlocks)->Unit(benchmark::kMillisecond);

void BM_InflateWrapperByteAtATime(benchmark::State& state)
{
    inflate_tag(state, 1);
}
BENCHMARK(BM_InflateWrapperByteAtATime)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_swfcore_movie
