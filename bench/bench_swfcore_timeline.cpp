// Timelines beside plain code doing the same work: advancing a menu-like
// tree of 2,000 display objects in which 20 sprites animate, against a plain
// loop that visits the same objects (the skip of subtrees that need no
// advance should make the static panels nearly free); and one frame's place
// tags for 500 children followed by the next frame's remove tags, against
// the same display-list calls made directly.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "SwfWriter.h"
#include "SwfcoreLibraryRun.h"
#include "swfcore/core/HostInterface.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/display/DisplayObjectContainer.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/MovieDefImpl.h"
#include "swfcore/swf/MovieReader.h"
#include "zkf/io/MemoryStream.h"

namespace bench_swfcore_timeline {

namespace {

using swfcore::StrongRef;

// Opens the one movie of the benchmark from memory; prints nothing.
class MemoryHost : public swfcore::HostInterface {
public:
    int print(int, const char* text) override { return int(std::strlen(text)); }
    zkf::Stream* openFile(const char*, const char*) override
    {
        auto* copy = new uint8_t[movie.size() + 1];
        std::memcpy(copy, movie.data(), movie.size());
        return new zkf::MemoryStream(copy, uint32_t(movie.size()), true);
    }
    std::vector<uint8_t> movie;
};

void place(swfwrite::SwfWriter& w, uint16_t depth, int32_t id, int32_t tx = 0)
{
    swfwrite::SwfWriter::PlaceObject p;
    p.depth = depth;
    p.characterId = id;
    p.hasMatrix = tx != 0;
    p.tx = tx;
    w.addPlaceObject(p);
}

// 20 static panels of 99 shapes each, and 20 two-frame sprites whose shape
// moves: 2,000 objects under the root, 20 of them animating.
std::vector<uint8_t> menu_movie()
{
    swfwrite::SwfWriter w;
    w.version = 8;
    w.as3 = false;
    w.addTag(2, {1, 0});
    swfwrite::SwfWriter panel;
    for (uint16_t d = 1; d <= 99; ++d) {
        place(panel, d, 1);
    }
    panel.showFrame();
    w.addSprite(10, panel);
    swfwrite::SwfWriter animated;
    place(animated, 1, 1);
    animated.showFrame();
    swfwrite::SwfWriter::PlaceObject move;
    move.depth = 1;
    move.move = true;
    move.hasMatrix = true;
    move.tx = 200;
    animated.addPlaceObject(move);
    animated.showFrame();
    w.addSprite(11, animated);
    for (uint16_t i = 0; i < 20; ++i) {
        place(w, uint16_t(1 + 2 * i), 10);
        place(w, uint16_t(2 + 2 * i), 11);
    }
    w.showFrame();
    return w.finish(false);
}

// 500 shapes placed on frame 0 and removed on frame 1.
std::vector<uint8_t> place_remove_movie()
{
    swfwrite::SwfWriter w;
    w.version = 8;
    w.as3 = false;
    w.addTag(2, {1, 0});
    for (uint16_t d = 1; d <= 500; ++d) {
        place(w, d, 1);
    }
    w.showFrame();
    for (uint16_t d = 1; d <= 500; ++d) {
        w.addRemoveObject(d);
    }
    w.showFrame();
    return w.finish(false);
}

// The movie loaded through the library over its host, made for each run.
struct Loaded {
    explicit Loaded(const std::vector<uint8_t>& bytes)
    {
        host.movie = bytes;
        definition = swfcore::read_movie(&player, "movie.swf");
        movie = definition->createInstance();
        movie->getRootSpriteInstance()->executeFrameTags(0, false);
        movie->advance(0.0f, false);
    }
    ~Loaded()
    {
        movie = nullptr;
        definition = nullptr;
    }
    MemoryHost host;
    swfbench::LibraryRun library{&host};
    swfcore::Player player;
    StrongRef<swfcore::MovieDefImpl> definition;
    StrongRef<swfcore::RootMovie> movie;
};

int64_t visit(swfcore::DisplayObjectContainer& container)
{
    int64_t count = 0;
    swfcore::DisplayList& list = container.getDisplayList();
    for (int32_t i = 0; i < list.size(); ++i) {
        swfcore::Character* child = list.at(i);
        count += child->isVisible() ? 1 : 0;
        if (child->is(swfcore::Character::kContainerId)) {
            count += visit(*static_cast<swfcore::DisplayObjectContainer*>(child));
        }
    }
    return count;
}

void BM_AdvanceMenuTree(benchmark::State& state)
{
    Loaded loaded(menu_movie());
    swfcore::RootMovie& movie = *loaded.movie;
    for (auto _ : state) {
        movie.advance(movie.getFramePeriod(), false);
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_AdvanceMenuTree);

void BM_VisitMenuTreePlainLoop(benchmark::State& state)
{
    Loaded loaded(menu_movie());
    swfcore::SpriteInstance& root = *loaded.movie->getRootSpriteInstance();
    for (auto _ : state) {
        benchmark::DoNotOptimize(visit(root));
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_VisitMenuTreePlainLoop);

void BM_PlaceAndRemoveTags(benchmark::State& state)
{
    Loaded loaded(place_remove_movie());
    swfcore::SpriteInstance& root = *loaded.movie->getRootSpriteInstance();
    for (auto _ : state) {
        root.executeFrameTags(1, false);
        root.executeFrameTags(0, false);
    }
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_PlaceAndRemoveTags);

void BM_PlaceAndRemoveDirect(benchmark::State& state)
{
    Loaded loaded(place_remove_movie());
    swfcore::SpriteInstance& root = *loaded.movie->getRootSpriteInstance();
    swfcore::CharacterDef* shape = loaded.definition->getCharacterDef(1);
    swfcore::DisplayList& list = root.getDisplayList();
    list.clear();
    for (auto _ : state) {
        for (int32_t d = 1; d <= 500; ++d) {
            StrongRef<swfcore::Character> child(shape->createCharacterInstance(&root, 1));
            list.addDisplayObject(child.get(), d, true, nullptr, nullptr, 0.0f, 0);
        }
        for (int32_t d = 1; d <= 500; ++d) {
            list.removeDisplayObject(d, -1);
        }
    }
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_PlaceAndRemoveDirect);

}  // namespace

}  // namespace bench_swfcore_timeline
