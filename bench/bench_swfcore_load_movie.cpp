// loadMovie of a 200 KB movie into a clip (the script's target resolved,
// the file read into a definition, a sprite of it put in the clip's place
// and its init actions run) beside createMovie of the same file alone, the
// reading that dominates it. Each iteration has a fresh Player, so that
// neither is answered from the Player's movie cache.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "SwfWriter.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/HostInterface.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/MovieDefImpl.h"
#include "zkf/io/MemoryStream.h"

namespace bench_swfcore_load_movie {

namespace {

// About 200 KB (950 frames): frames of actions and labels, with a 16 x 16 bitmap and a
// sprite every fourth frame.
const std::vector<uint8_t>& loaded_movie()
{
    static const std::vector<uint8_t> sBytes = [] {
        swfwrite::SwfWriter w;
        w.as3 = false;
        std::vector<uint8_t> actions(96, 0x07);  // Stop actions
        actions.push_back(0);
        swfwrite::SwfWriter sprite;
        sprite.addDoAction(actions);
        sprite.showFrame();
        std::vector<uint8_t> pixels(16 * 16 * 4);
        for (size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = uint8_t(i * 7);
        }
        for (int frame = 0; frame < 950; ++frame) {
            w.addFrameLabel("frame" + std::to_string(frame));
            w.addDoAction(actions);
            if (frame % 4 == 0) {
                w.addSprite(uint16_t(1 + frame), sprite);
                w.addLossless(uint16_t(30000 + frame / 4), true, 5, 16, 16, pixels);
            }
            w.showFrame();
        }
        return w.finish(false);
    }();
    return sBytes;
}

// The movie loaded into: one empty sprite "holder" at depth 1.
const std::vector<uint8_t>& root_movie()
{
    static const std::vector<uint8_t> sBytes = [] {
        swfwrite::SwfWriter w;
        w.as3 = false;
        swfwrite::SwfWriter holder;
        holder.showFrame();
        w.addSprite(1, holder);
        swfwrite::SwfWriter::PlaceObject place;
        place.characterId = 1;
        place.name = "holder";
        w.addPlaceObject(place);
        w.showFrame();
        return w.finish(false);
    }();
    return sBytes;
}

// "root.swf" is the root movie; any other path the loaded movie.
class LoadBenchHost : public swfcore::HostInterface {
public:
    zkf::Stream* openFile(const char* path, const char*) override
    {
        const std::vector<uint8_t>& bytes = std::strcmp(path, "root.swf") == 0 ? root_movie() : loaded_movie();
        return new zkf::MemoryStream(const_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()), false);
    }
    int print(int, const char*) override { return 0; }
};

struct LoadBenchLibrary {
    LoadBenchLibrary()
    {
        // The movies are written before timing starts.
        root_movie();
        loaded_movie();
        swfcore::init_library(&host);
    }
    ~LoadBenchLibrary() { swfcore::shutdown_library(); }
    LoadBenchHost host;
};

swfcore::StrongRef<swfcore::Player> fresh_player()
{
    swfcore::StrongRef<swfcore::Player> player(new (swfcore::swf_new(sizeof(swfcore::Player))) swfcore::Player());
    player->initGlobals();
    return player;
}

void BM_LoadMovieIntoClip(benchmark::State& state)
{
    LoadBenchLibrary library;
    const swfcore::String url("big.swf");
    const swfcore::ASValue target("holder");
    for (auto _ : state) {
        state.PauseTiming();
        swfcore::StrongRef<swfcore::Player> player = fresh_player();
        swfcore::StrongRef<swfcore::RootMovie> root = player->loadFile("root.swf");
        swfcore::SpriteInstance* sprite = root ? root->getRootSpriteInstance() : nullptr;
        swfcore::ASEnvironment* env = sprite != nullptr ? sprite->getEnvironment() : nullptr;
        if (env == nullptr) {
            state.SkipWithError("the root movie did not load");
            break;
        }
        state.ResumeTiming();
        swfcore::ASObject* loaded = env->loadMovie(url, target);
        benchmark::DoNotOptimize(loaded);
        state.PauseTiming();
        if (loaded == nullptr) {
            state.SkipWithError("the movie did not load into the clip");
            break;
        }
        root = nullptr;
        player->setRoot(nullptr);
        player->collectAll();
        player = nullptr;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(loaded_movie().size()));
    state.counters["file_kb"] = double(loaded_movie().size()) / 1024.0;
}
BENCHMARK(BM_LoadMovieIntoClip)->Unit(benchmark::kMicrosecond);

// Peer: the definition alone, read by createMovie.
void BM_CreateMovieAlone(benchmark::State& state)
{
    LoadBenchLibrary library;
    for (auto _ : state) {
        state.PauseTiming();
        swfcore::StrongRef<swfcore::Player> player = fresh_player();
        state.ResumeTiming();
        swfcore::MovieDefImpl* movie = player->createMovie("big.swf");
        benchmark::DoNotOptimize(movie);
        state.PauseTiming();
        if (movie == nullptr) {
            state.SkipWithError("the movie was not read");
            break;
        }
        player->collectAll();
        player = nullptr;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(loaded_movie().size()));
}
BENCHMARK(BM_CreateMovieAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_swfcore_load_movie
