// The movie reader beside plain work on the same bytes: a generated 5 MB
// movie of many small tags (frames of actions and labels, sprites, bitmaps)
// read into a definition, as FWS against a plain reader of the same tags to
// the same depth (zlib for the bitmaps), a plain walk over its tag headers
// and a plain read of the file, and as CWS against zlib's uncompress of its
// body. Then inflate_wrapper fed a tag's bytes in 4096-byte blocks against
// one byte at a time (the same output).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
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

// Peer of the FWS read that reads less: every tag header, nested sprites
// skipped whole (a floor).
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

// The fair peer of the FWS read: the plain reader a user would write over
// the same bytes, reading every tag's fields as deep as ours does. Frame
// labels go into a hash map, each DoAction's records are walked (code, and
// the length of those with data) and copied, background colours are kept
// per frame, sprites are read with their own frames into a map by id, and
// each lossless bitmap is inflated with zlib's uncompress and converted
// from premultiplied ARGB to RGBA.
struct PlainMovie {
    struct Frame {
        std::vector<std::vector<uint8_t>> actions;
        uint32_t background = 0;
    };
    struct Bitmap {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> rgba;
    };
    std::vector<Frame> frames;
    std::unordered_map<std::string, int> labels;
    std::unordered_map<int, std::vector<Frame>> sprites;
    std::unordered_map<int, Bitmap> bitmaps;
};

class PlainReader {
public:
    explicit PlainReader(const std::vector<uint8_t>& bytes) : mBytes(bytes.data()), mEnd(bytes.size()) {}

    PlainMovie read()
    {
        PlainMovie movie;
        const size_t rectBits = 5 + 4 * (mBytes[8] >> 3);
        mAt = 8 + (rectBits + 7) / 8 + 4;
        readTags(movie, mEnd, movie.frames);
        return movie;
    }

private:
    uint16_t u16(size_t at) const { return uint16_t(mBytes[at] | mBytes[at + 1] << 8); }

    void readTags(PlainMovie& movie, size_t end, std::vector<PlainMovie::Frame>& frames)
    {
        PlainMovie::Frame frame;
        while (mAt + 2 <= end) {
            const uint16_t header = u16(mAt);
            mAt += 2;
            uint32_t length = header & 0x3F;
            if (length == 0x3F && mAt + 4 <= end) {
                std::memcpy(&length, mBytes + mAt, 4);
                mAt += 4;
            }
            const size_t tagEnd = std::min(end, mAt + length);
            switch (header >> 6) {
            case 0:
                mAt = tagEnd;
                return;
            case 1:
                frames.push_back(std::move(frame));
                frame = PlainMovie::Frame();
                break;
            case 9:
                frame.background = uint32_t(mBytes[mAt] << 16 | mBytes[mAt + 1] << 8 | mBytes[mAt + 2]);
                break;
            case 12:
                frame.actions.push_back(readActions(tagEnd));
                break;
            case 43: {
                const auto* text = reinterpret_cast<const char*>(mBytes + mAt);
                movie.labels[std::string(text, strnlen(text, tagEnd - mAt))] = int(frames.size());
                break;
            }
            case 39: {
                const int id = u16(mAt);
                mAt += 4;
                std::vector<PlainMovie::Frame> spriteFrames;
                readTags(movie, tagEnd, spriteFrames);
                movie.sprites[id] = std::move(spriteFrames);
                break;
            }
            case 20:
            case 36:
                readLossless(movie, header >> 6 == 36, tagEnd);
                break;
            default:
                break;
            }
            mAt = tagEnd;
        }
    }

    std::vector<uint8_t> readActions(size_t tagEnd) const
    {
        std::vector<uint8_t> actions;
        actions.reserve(tagEnd - mAt + 1);
        size_t at = mAt;
        while (at < tagEnd) {
            const uint8_t code = mBytes[at++];
            actions.push_back(code);
            if (code == 0) {
                break;
            }
            if (code >= 0x80 && at + 2 <= tagEnd) {
                const size_t data = u16(at);
                const size_t stop = std::min(tagEnd, at + 2 + data);
                actions.insert(actions.end(), mBytes + at, mBytes + stop);
                at = stop;
            }
        }
        return actions;
    }

    void readLossless(PlainMovie& movie, bool alpha, size_t tagEnd)
    {
        const int id = u16(mAt);
        PlainMovie::Bitmap& bitmap = movie.bitmaps[id];
        bitmap.width = u16(mAt + 3);
        bitmap.height = u16(mAt + 5);
        std::vector<uint8_t> argb(size_t(bitmap.width) * size_t(bitmap.height) * 4);
        uLongf size = uLongf(argb.size());
        uncompress(argb.data(), &size, mBytes + mAt + 7, uLong(tagEnd - mAt - 7));
        bitmap.rgba.resize(argb.size());
        for (size_t i = 0; i < argb.size(); i += 4) {
            const uint8_t a = argb[i];
            for (int c = 0; c < 3; ++c) {
                const uint8_t v = argb[i + 1 + size_t(c)];
                bitmap.rgba[i + size_t(c)] = alpha && a != 0 && a != 255 ? uint8_t(std::min(255, v * 255 / a)) : v;
            }
            bitmap.rgba[i + 3] = a;
        }
    }

    const uint8_t* mBytes;
    size_t mEnd;
    size_t mAt = 0;
};

void BM_PlainReaderFws(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = movie_bytes(false);
    const PlainMovie check = PlainReader(bytes).read();
    if (check.frames.size() != 17500 || check.labels.size() != 17500 || check.sprites.size() != 4375 ||
        check.bitmaps.size() != 4375 || check.sprites.begin()->second.size() != 4) {
        state.SkipWithError("the plain reader missed tags");
        return;
    }
    for (auto _ : state) {
        PlainMovie movie = PlainReader(bytes).read();
        benchmark::DoNotOptimize(movie.frames.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_PlainReaderFws)->Unit(benchmark::kMillisecond);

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
