// The renderer manager's two common operations beside a plain map doing the
// least of the same work: creating and registering a one-technique renderer
// whose factory generates two modifiers (against inserting and erasing the
// name in a std::unordered_map, the floor any registry pays), and finding a
// renderer by name (against std::unordered_map<std::string, T>::find, which
// builds a key string from the caller's C string).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/CSharedStringHeap.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/IMaterialRendererFactory.h"
#include "tessel/video/IShaderProgram.h"

namespace bench_renderer_registry {

namespace {

using namespace tessel;
using namespace tessel::video;

constexpr int kRenderers = 256;
// With 256 names walked in order, 10000 lookups make 39 full rounds (9984) and then touch the
// first 16 names once more, so the load is spread almost evenly.
constexpr int kLookups = 10000;

class CBenchProgram : public IShaderProgram {
public:
    CBenchProgram() : IShaderProgram(1, "bench", nullptr) {}
    void unload() override {}
};

// Two modifiers whose variants reuse the base program.
class CTwoModifierFactory : public IMaterialRendererFactory {
public:
    u8 getTechniqueModifierCount() const override { return 2; }
    // Must agree with the count above: index 0 is Fog and any other index answers Skin, so raising
    // the count to 3 would give two modifiers the same name.
    const char* getTechniqueModifierName(u8 index) const override { return index == 0 ? "Fog" : "Skin"; }
    bool hasExplicitModifierTechniques() const override { return false; }
    // Hands back the base program whatever the indices are, so no variant program is built inside
    // the timed creation. The optional is engaged in every case, even for a null program.
    std::optional<boost::intrusive_ptr<IShaderProgram>> getShader(u8, u8, u8, IShaderProgram* program,
                                                                  SPassState) override
    {
        return boost::intrusive_ptr<IShaderProgram>(program);
    }
};

std::vector<std::string> makeRendererNames()
{
    std::vector<std::string> names;
    char buffer[64];
    for (int i = 0; i < kRenderers; ++i) {
        // Runs from surface_000 to surface_255. Each name has 25 characters, which fits the buffer
        // but exceeds the inline storage of the common std::string implementations, so a key
        // string built from it allocates. The first 22 characters are shared by the whole set.
        std::snprintf(buffer, sizeof buffer, "effects/track/surface_%03d", i);
        names.emplace_back(buffer);
    }
    return names;
}

struct SBenchDriver {
    SBenchDriver() { core::CSharedStringHeap::create(); }
    ~SBenchDriver()
    {
        // Members are destroyed only after this body, so the driver reference must be dropped by
        // hand to be gone before the string heap is destroyed.
        driver = nullptr;
        core::CSharedStringHeap::destroy();
    }
    boost::intrusive_ptr<IVideoDriver> driver = createNullDriver(nullptr);
};

// Takes one creation context through its order of calls: begin the renderer, open a technique, add
// a pass, close the technique, end the renderer. The driver is dereferenced at once and must not
// be null; the factory may be null, as the lookup benchmarks pass it.
boost::intrusive_ptr<CMaterialRenderer> createRenderer(IVideoDriver* driver, const char* name, IShaderProgram* program,
                                                       IMaterialRendererFactory* factory)
{
    CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
    CMaterialRendererManager::SCreationContext context;
    manager.beginMaterialRenderer(driver, name, factory, true, context);
    context.beginTechnique("main", true);
    context.beginPass(program, SRenderState());
    context.endTechnique(false, 0);
    return manager.endMaterialRenderer(context);
}

void BM_RendererManagerCreate(benchmark::State& state)
{
    SBenchDriver bench;
    CMaterialRendererManager& manager = *bench.driver->getMaterialRendererManager();
    boost::intrusive_ptr<IShaderProgram> program = new CBenchProgram;
    CTwoModifierFactory factory;
    for (auto _ : state) {
        boost::intrusive_ptr<CMaterialRenderer> renderer =
            createRenderer(bench.driver.get(), "effects/track/surface", program.get(), &factory);
        // The id has to be read while the renderer is still held. The loop's reference is then
        // dropped before the removal, and the removal lets the next pass register the same name
        // again.
        const u16 id = renderer->getId();
        renderer = nullptr;
        manager.removeRenderer(id, true);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RendererManagerCreate);

void BM_UnorderedMapInsert(benchmark::State& state)
{
    std::unordered_map<std::string, u16> ids;
    const char* name = "effects/track/surface";
    for (auto _ : state) {
        // Insertion and erasure each build their own key string, so one pass pays for two, and the
        // map is empty again when the next pass begins.
        ids.emplace(std::string(name), u16{1});
        benchmark::DoNotOptimize(ids.size());
        ids.erase(std::string(name));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnorderedMapInsert);

void BM_RendererManagerGetRenderer(benchmark::State& state)
{
    SBenchDriver bench;
    CMaterialRendererManager& manager = *bench.driver->getMaterialRendererManager();
    boost::intrusive_ptr<IShaderProgram> program = new CBenchProgram;
    const std::vector<std::string> names = makeRendererNames();
    // Holds a reference to each renderer through the timed loop. Being declared after the driver,
    // it is destroyed first, so these references go before the driver and the string heap.
    std::vector<boost::intrusive_ptr<CMaterialRenderer>> held;
    for (const std::string& name : names) {
        held.push_back(createRenderer(bench.driver.get(), name.c_str(), program.get(), nullptr));
    }
    for (auto _ : state) {
        unsigned sum = 0;
        for (int i = 0; i < kLookups; ++i) {
            // Dereferenced without a null check, which relies on the setup having registered each
            // of these names. Adding up the ids gives the lookups a result that is used.
            sum += manager.getRenderer(names[static_cast<std::size_t>(i % kRenderers)].c_str())->getId();
        }
        benchmark::DoNotOptimize(sum);
    }
    // An item is one lookup, while the reported time per iteration covers all 10000 of them.
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_RendererManagerGetRenderer);

void BM_UnorderedMapFindRenderer(benchmark::State& state)
{
    SBenchDriver bench;
    boost::intrusive_ptr<IShaderProgram> program = new CBenchProgram;
    const std::vector<std::string> names = makeRendererNames();
    std::unordered_map<std::string, boost::intrusive_ptr<CMaterialRenderer>> renderers;
    for (const std::string& name : names) {
        // Created just as in the manager's benchmark, with no factory, so both lookups end at the
        // same kind of object and differ in the way the name is found.
        renderers.emplace(name, createRenderer(bench.driver.get(), name.c_str(), program.get(), nullptr));
    }
    for (auto _ : state) {
        unsigned sum = 0;
        for (int i = 0; i < kLookups; ++i) {
            const char* name = names[static_cast<std::size_t>(i % kRenderers)].c_str();
            // A new reference, as the manager hands out.
            boost::intrusive_ptr<CMaterialRenderer> renderer = renderers.find(std::string(name))->second;
            // Reading the id through the new reference makes the loop pay for taking and releasing
            // it, as well as for the key string and the search.
            sum += renderer->getId();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_UnorderedMapFindRenderer);

}  // namespace

}  // namespace bench_renderer_registry
