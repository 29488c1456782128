// The game's handles and movie cache beside what they stand for: resolving
// a display-object handle (one test of its weak proxy) against reading a
// raw pointer, and createMovie of a path already in the Player's cache
// against reading the same small movie again.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <new>
#include <vector>

#include "SwfWriter.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/FileStream.h"
#include "swfcore/core/HostInterface.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/display/GenericCharacter.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/MovieDefImpl.h"
#include "swfcore/swf/TagLoaders.h"
#include "zkf/io/MemoryStream.h"

namespace bench_swfcore_handles {

namespace {

// A small AS2 movie: a few frames of actions and labels.
std::vector<uint8_t>& small_movie()
{
    static std::vector<uint8_t> sBytes = [] {
        swfwrite::SwfWriter w;
        w.as3 = false;
        const std::vector<uint8_t> actions = {0x07, 0x00};  // Stop, End
        for (int frame = 0; frame < 8; ++frame) {
            w.addFrameLabel("frame" + std::to_string(frame));
            w.addDoAction(actions);
            w.showFrame();
        }
        return w.finish(false);
    }();
    return sBytes;
}

// Opens the small movie from memory under any path.
class BenchMovieHost : public swfcore::HostInterface {
public:
    zkf::Stream* openFile(const char*, const char*) override
    {
        return new zkf::MemoryStream(small_movie().data(), uint32_t(small_movie().size()), false);
    }
    int print(int, const char*) override { return 0; }
};

// The library for the run of one benchmark.
struct BenchLibrary {
    BenchLibrary() { swfcore::init_library(&host); }
    ~BenchLibrary() { swfcore::shutdown_library(); }
    BenchMovieHost host;
};

// A definition without pixels for the shape a handle points at.
class EmptyDefinition : public swfcore::CharacterDef {
public:
    EmptyDefinition() : CharacterDef(nullptr, 1) {}
};

void BM_HandleResolve(benchmark::State& state)
{
    BenchLibrary library;
    {
        swfcore::StrongRef<swfcore::Player> player(new (swfcore::swf_new(sizeof(swfcore::Player))) swfcore::Player());
        swfcore::StrongRef<EmptyDefinition> definition(new (swfcore::swf_new(sizeof(EmptyDefinition)))
                                                           EmptyDefinition());
        swfcore::StrongRef<swfcore::GenericCharacter> shape(new (swfcore::swf_new(
            sizeof(swfcore::GenericCharacter))) swfcore::GenericCharacter(player.get(), definition.get(), nullptr, 1));
        swfcore::CharacterHandle handle(shape.get());
        for (auto _ : state) {
            benchmark::DoNotOptimize(handle.getCharacter());
        }
        shape = nullptr;
        player->collectAll();
    }
}
BENCHMARK(BM_HandleResolve);

// Peer: the pointer the handle resolves to, read directly.
void BM_RawPointerRead(benchmark::State& state)
{
    int value = 0;
    int* volatile pointer = &value;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pointer);
    }
}
BENCHMARK(BM_RawPointerRead);

void BM_CreateMovieCached(benchmark::State& state)
{
    BenchLibrary library;
    {
        swfcore::StrongRef<swfcore::Player> player(new (swfcore::swf_new(sizeof(swfcore::Player))) swfcore::Player());
        player->createMovie("menu.swf");
        for (auto _ : state) {
            benchmark::DoNotOptimize(player->createMovie("MENU.SWF"));
        }
    }
}
BENCHMARK(BM_CreateMovieCached);

// Peer: the same movie read again into a new definition.
void BM_ReadSmallMovieAgain(benchmark::State& state)
{
    BenchLibrary library;
    {
        swfcore::register_all_tag_loaders();
        swfcore::StrongRef<swfcore::Player> player(new (swfcore::swf_new(sizeof(swfcore::Player))) swfcore::Player());
        std::vector<uint8_t>& bytes = small_movie();
        for (auto _ : state) {
            swfcore::FileStream file = swfcore::create_memory_stream(int32_t(bytes.size()), bytes.data());
            swfcore::StrongRef<swfcore::MovieDefImpl> movie(new (swfcore::swf_new(sizeof(swfcore::MovieDefImpl)))
                                                                swfcore::MovieDefImpl(player.get(), 0, 0, "menu.swf"));
            movie->read(&file);
            benchmark::DoNotOptimize(movie->getLoadedFrames());
            file.close();
        }
    }
}
BENCHMARK(BM_ReadSmallMovieAgain);

}  // namespace

}  // namespace bench_swfcore_handles
