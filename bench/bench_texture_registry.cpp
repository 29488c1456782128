// A texture found by name, as the texture attribute and the lights do it:
// the manager's hash table of registered names beside a
// std::unordered_map<std::string, ...> that builds a key string for every
// lookup. Both answer the texture's 16-bit id.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/video/CNullTexture.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/STextureDesc.h"

namespace bench_texture_registry {

namespace {

using namespace tessel;
using namespace tessel::video;

constexpr int kTextures = 256;
constexpr int kOperations = 10000;

class Driver : public IVideoDriver {
public:
    Driver() : IVideoDriver(0), textures(this) { setTextureManager(&textures); }
    u32 getDriverType() const override { return 0; }
    boost::intrusive_ptr<ITexture> createTexture(const char* name, const STextureDesc& desc) override
    {
        return createNullTexture(name, this, desc);
    }
    CTextureManager textures;
};

// File-like names, long enough to leave the small-string buffer.
std::vector<std::string> makeNames()
{
    std::vector<std::string> names;
    char buffer[64];
    for (int i = 0; i < kTextures; ++i) {
        std::snprintf(buffer, sizeof buffer, "data/textures/track/surface_%03d.png", i);
        names.emplace_back(buffer);
    }
    return names;
}

void BM_TextureManagerGetId(benchmark::State& state)
{
    const std::vector<std::string> names = makeNames();
    boost::intrusive_ptr<Driver> driver(new Driver);
    std::vector<boost::intrusive_ptr<ITexture>> held;
    for (const std::string& name : names) {
        held.push_back(driver->textures.addTexture(name.c_str(), STextureDesc()));
    }
    for (auto _ : state) {
        unsigned sum = 0;
        for (int i = 0; i < kOperations; ++i) {
            sum += driver->textures.getId(names[static_cast<std::size_t>(i % kTextures)].c_str());
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kOperations);
}
BENCHMARK(BM_TextureManagerGetId);

void BM_UnorderedMapFind(benchmark::State& state)
{
    const std::vector<std::string> names = makeNames();
    std::unordered_map<std::string, u16> ids;
    for (std::size_t i = 0; i < names.size(); ++i) {
        ids.emplace(names[i], static_cast<u16>(i));
    }
    for (auto _ : state) {
        unsigned sum = 0;
        for (int i = 0; i < kOperations; ++i) {
            // Callers hold a C string: the map needs a key string built from it.
            const char* name = names[static_cast<std::size_t>(i % kTextures)].c_str();
            sum += ids.find(std::string(name))->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kOperations);
}
BENCHMARK(BM_UnorderedMapFind);

}  // namespace

}  // namespace bench_texture_registry
