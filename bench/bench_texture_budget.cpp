// The texture memory budget's two hot operations beside a plain LRU made of
// a std::list and a std::unordered_map from texture to list position:
// stamping 1,000 used textures in one frame, and evicting the 100 least
// recently used of 10,000 textures to make room.
#include <benchmark/benchmark.h>

#include <list>
#include <unordered_map>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/os/Timer.h"
#include "tessel/video/CNullTexture.h"
#include "tessel/video/CTextureMemoryBudget.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/STextureDesc.h"

namespace bench_texture_budget {

namespace {

using namespace tessel;
using namespace tessel::video;

constexpr int kTouched = 1000;
constexpr int kListed = 10000;
constexpr int kEvicted = 100;

// Every texture gets the same 4 by 4 description, so the size read from one of them holds for all.
// The returned vector owns the references; the raw pointers that PlainLru lists are valid only
// while it lives.
std::vector<boost::intrusive_ptr<ITexture>> makeTextures(int count)
{
    STextureDesc desc;
    desc.width = 4;
    desc.height = 4;
    std::vector<boost::intrusive_ptr<ITexture>> textures;
    textures.reserve(count);
    for (int i = 0; i < count; ++i) {
        textures.push_back(createNullTexture("t", nullptr, desc));
    }
    return textures;
}

// The peer: most recently used at the back.
struct PlainLru {
    std::list<ITexture*> order;
    // Splicing or appending list nodes leaves other iterators valid, so a stored position stays
    // right until its own node is erased.
    std::unordered_map<ITexture*, std::list<ITexture*>::iterator> positions;
    unsigned bytes = 0;

    // Expects a texture not yet listed: a second add would leave two nodes in the list, with the
    // map knowing only the newer one, and count the bytes twice.
    void add(ITexture* texture)
    {
        order.push_back(texture);
        positions[texture] = std::prev(order.end());
        bytes += CTextureMemoryBudget::getTextureSize(texture);
    }
    // Relinks the existing node at the back, with no allocation or copy. The texture must have
    // been added: operator[] would otherwise insert an iterator that points nowhere and hand it to
    // splice.
    void touch(ITexture* texture) { order.splice(order.end(), order, positions[texture]); }
    // Takes from the front, the least recently used end, and stops early if the list runs out. It
    // counts textures, not bytes.
    void evict(int count)
    {
        for (int i = 0; i < count && !order.empty(); ++i) {
            ITexture* texture = order.front();
            positions.erase(texture);
            order.pop_front();
            bytes -= CTextureMemoryBudget::getTextureSize(texture);
        }
    }
};

void BM_BudgetTouchTexture(benchmark::State& state)
{
    const auto textures = makeTextures(kTouched);
    boost::intrusive_ptr<CTextureMemoryBudget> budget(new CTextureMemoryBudget(0x4000000, nullptr));
    for (const auto& texture : textures) {
        budget->registerTexture(texture.get());
    }
    for (auto _ : state) {
        for (const auto& texture : textures) {
            budget->touchTexture(texture.get());
        }
        // Makes the compiler treat memory as read here, so the writes of the pass can't be
        // dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTouched);
}
BENCHMARK(BM_BudgetTouchTexture);

void BM_PlainLruTouch(benchmark::State& state)
{
    const auto textures = makeTextures(kTouched);
    PlainLru lru;
    for (const auto& texture : textures) {
        lru.add(texture.get());
    }
    for (auto _ : state) {
        for (const auto& texture : textures) {
            lru.touch(texture.get());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTouched);
}
BENCHMARK(BM_PlainLruTouch);

void BM_BudgetMakeRoom(benchmark::State& state)
{
    const auto textures = makeTextures(kListed);
    const u32 size = CTextureMemoryBudget::getTextureSize(textures[0].get());
    boost::intrusive_ptr<CTextureMemoryBudget> budget;
    for (auto _ : state) {
        state.PauseTiming();
        // The capacity equals the size of all 10,000 textures, and the request below equals that
        // of 100. Assigning here also releases the previous pass's budget while the clock is
        // stopped.
        budget = new CTextureMemoryBudget(size * kListed, nullptr);
        for (const auto& texture : textures) {
            budget->registerTexture(texture.get());
        }
        // Nothing is protected: every texture was used three frames ago.
        for (int frame = 0; frame < 3; ++frame) {
            os::Timer::tick();
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(budget->makeRoom(size * kEvicted));
    }
    state.SetItemsProcessed(state.iterations() * kEvicted);
}
BENCHMARK(BM_BudgetMakeRoom);

void BM_PlainLruEvict(benchmark::State& state)
{
    const auto textures = makeTextures(kListed);
    PlainLru lru;
    for (auto _ : state) {
        state.PauseTiming();
        // The last pass left 9,900 entries behind; adding on top of them would list those textures
        // twice. Their teardown also stays untimed.
        lru = PlainLru();
        for (const auto& texture : textures) {
            lru.add(texture.get());
        }
        state.ResumeTiming();
        lru.evict(kEvicted);
        benchmark::DoNotOptimize(lru.bytes);
    }
    state.SetItemsProcessed(state.iterations() * kEvicted);
}
BENCHMARK(BM_PlainLruEvict);

}  // namespace

}  // namespace bench_texture_budget
