// Render-list work of materials. Sorting a solid render list of 10,000
// parts over 10,000 materials of 20 renderers as the scene manager does each
// frame, beside the plain way: a 64-bit key per part (the same sort key),
// std::sort of (key, part) pairs and the list rebuilt in that order. Sorting
// the materials with CMaterial::isLessThan alone, which walks each pass's
// bindings and is the render list's tie-break, beside std::sort of 10,000
// precomputed 64-bit keys (the floor any key-based sort could reach). Hashing the values a typical ten-parameter pass
// binds with computeParameterHash beside boost::hash_range over the same value bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <boost/container_hash/hash.hpp>
#include <boost/intrusive_ptr.hpp>

#include "tessel/core/CSharedStringHeap.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ESceneNodeRenderPass.h"
#include "tessel/scene/RenderListOrder.h"
#include "tessel/scene/SRenderListEntry.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CNullTexture.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"
#include "tessel/video/IShaderProgram.h"

namespace bench_materials {

namespace {

using namespace tessel;
using namespace tessel::video;

// Builds a synthetic scene and times sorting and hashing on it. SScene makes the textures,
// renderers and materials from a fixed seed, and SSolidList wraps the materials in render-list
// entries, so each benchmark that uses them starts from the same data. Those benchmarks create the
// shared string heap first and destroy it last, with an inner scope between the two so that the
// scene is gone before the heap. Building the scene stays outside the timed loops.
constexpr int kMaterials = 10000;
constexpr int kRenderers = 20;
constexpr int kTextures = 64;

// A program with a single stage and nothing to unload. setStage receives a pointer into
// m_parameters, so the vector is a member that lives as long as the program, and it must not be
// resized after construction.
class CBenchProgram : public IShaderProgram {
public:
    CBenchProgram(u16 id, std::vector<SShaderParameterDef> parameters)
        : IShaderProgram(id, "bench", nullptr), m_parameters(std::move(parameters))
    {
        setStage(0, m_parameters.data(), 1, static_cast<u16>(m_parameters.size()));
        updateFlags();
    }
    void unload() override {}

private:
    std::vector<SShaderParameterDef> m_parameters;
};

// A typical pass: two textures, six vectors, a colour and a matrix.
std::vector<SShaderParameterDef> typicalParameters(u32& size)
{
    // Only the first two entries are samplers; the loop below relies on that order when it gives
    // indices 0 and 1 the texture semantic and the rest the constant one.
    const u8 types[10] = {ESPT_SAMPLER2D, ESPT_SAMPLER2D, ESPT_FLOAT4, ESPT_FLOAT4, ESPT_FLOAT4,
                          ESPT_FLOAT3,    ESPT_FLOAT2,    ESPT_FLOAT,  ESPT_COLOR,  ESPT_FLOAT4X4};
    std::vector<SShaderParameterDef> parameters;
    size = 0;
    char name[16];
    for (int i = 0; i < 10; ++i) {
        std::snprintf(name, sizeof name, "p%d", i);
        const u8 semantic = i < 2 ? u8{ESPS_TEXTURE} : u8{ESPS_CONSTANT};
        // size is the running offset: each parameter starts where the one before it ends, with no
        // padding, and the first starts at 0. After the loop it holds the size of the whole value
        // block, which the caller passes on to the renderer.
        parameters.emplace_back(name, semantic, types[i], 1, static_cast<s32>(size), 255, 65535, 0);
        size += static_cast<u32>(getParameterTypeElementSize(types[i]));
    }
    return parameters;
}

// Owns what the benchmarks work on. The sort lists and render-list entries take plain pointers
// from these vectors, so the scene has to outlive them.
struct SScene {
    std::vector<boost::intrusive_ptr<ITexture>> textures;
    std::vector<boost::intrusive_ptr<CMaterialRenderer>> renderers;
    std::vector<boost::intrusive_ptr<CMaterial>> materials;

    SScene()
    {
        STextureDesc desc;
        desc.width = 4;
        desc.height = 4;
        for (int i = 0; i < kTextures; ++i) {
            textures.push_back(new CNullTexture("t", nullptr, desc));
        }
        u32 size = 0;
        const std::vector<SShaderParameterDef> parameters = typicalParameters(size);
        std::vector<SShaderParameterDef> programParameters = parameters;
        // The program gets one parameter more than the materials: "mvp" at the front, with no
        // semantic and offset -1 because it has no place in the value block. The program thus has
        // eleven parameters and the renderer ten.
        programParameters.insert(programParameters.begin(),
                                 SShaderParameterDef("mvp", ESPS_NONE, ESPT_FLOAT4X4, 1, -1, 255, 65535, 0));
        const u16 ids[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        for (int r = 0; r < kRenderers; ++r) {
            CMaterialRenderer::SPassDefinition pass;
            // Program ids repeat: over 20 renderers, r % 7 gives ids 0 to 5 three times and id 6
            // twice. Blending is on for odd r, so renderers 0 and 7 share an id but differ in
            // render state.
            pass.program = new CBenchProgram(static_cast<u16>(r % 7), programParameters);
            pass.hasBindingIds = true;
            pass.renderState.setBlendEnable((r & 1) != 0);
            // The technique points at pass, so both have to stay alive until create returns.
            const CMaterialRenderer::STechnique technique{"main", 1, &pass};
            renderers.push_back(CMaterialRenderer::create(nullptr, 0xFFFF, "r", 0, nullptr, 1, &technique, 10,
                                                          parameters.data(), size, 10, ids));
        }
        // The fixed seed gives the same materials each time a scene is built, so the sorting
        // benchmarks face the same starting order.
        std::mt19937 random(7);
        for (int m = 0; m < kMaterials; ++m) {
            // With 10,000 materials over 20 renderers, about 500 share each renderer, and about 8
            // of those also share their first texture. Many pairs therefore agree in part, and a
            // comparison cannot always be settled by the renderer alone.
            boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(renderers[random() % kRenderers].get());
            material->setParameterTexture(0, 0, textures[random() % kTextures]);
            material->setParameterTexture(1, 0, textures[random() % kTextures]);
            // Just four values, 0 to 3, so this vector is often equal between materials as well.
            // Parameters 3 to 9 are not set here and stay as allocate left them.
            const f32 v = static_cast<f32>(random() % 4);
            material->setParameterVector4(2, 0, core::vector4df(v, v, v, 1));
            materials.push_back(material);
        }
    }
};

void BM_SortMaterialsIsLessThan(benchmark::State& state)
{
    core::CSharedStringHeap::create();
    {
        SScene scene;
        std::vector<CMaterial*> order;
        for (auto _ : state) {
            // The refill restores the creation order with the clock stopped. Without it, later
            // iterations would sort a list that is already in order. clear() keeps the capacity,
            // so the refill does not reallocate after the first round.
            state.PauseTiming();
            order.clear();
            for (const auto& material : scene.materials) {
                order.push_back(material.get());
            }
            state.ResumeTiming();
            std::sort(order.begin(), order.end(),
                      [](const CMaterial* a, const CMaterial* b) { return a->isLessThan(0, 1, *b, 0); });
            benchmark::DoNotOptimize(order.data());
        }
    }
    core::CSharedStringHeap::destroy();
}
BENCHMARK(BM_SortMaterialsIsLessThan);

// The peer: the same count of precomputed 64-bit keys.
void BM_SortPrecomputedKeys(benchmark::State& state)
{
    std::mt19937_64 random(7);
    std::vector<std::uint64_t> keys(kMaterials);
    for (std::uint64_t& key : keys) {
        key = random();
    }
    std::vector<std::uint64_t> order;
    for (auto _ : state) {
        state.PauseTiming();
        // Each round sorts a new copy of the same unsorted keys, and the copying is not timed.
        order = keys;
        state.ResumeTiming();
        std::sort(order.begin(), order.end());
        benchmark::DoNotOptimize(order.data());
    }
}
BENCHMARK(BM_SortPrecomputedKeys);

// A solid list of one part per material, each on a node of its own.
struct SSolidList {
    std::vector<boost::intrusive_ptr<scene::ISceneNode>> nodes;
    std::vector<scene::SRenderListEntry> entries;

    explicit SSolidList(const SScene& scene)
    {
        for (const auto& material : scene.materials) {
            nodes.push_back(new scene::CEmptySceneNode);
            scene::SRenderListEntry entry;
            entry.node = nodes.back().get();
            // Taken before the push, so it equals the entry's own index: 0 for the first, 9999 for
            // the last.
            entry.part = static_cast<u32>(entries.size());
            entry.material = material.get();
            entries.push_back(entry);
        }
    }
};

void BM_SortSolidRenderListOfMaterials(benchmark::State& state)
{
    core::CSharedStringHeap::create();
    {
        SScene scene;
        const SSolidList source(scene);
        std::vector<scene::SRenderListEntry> list;
        for (auto _ : state) {
            // The copy back to the unsorted list is timed here. The peer below copies in the same
            // way, so the cost falls on both sides.
            list = source.entries;
            scene::sortRenderList(list, scene::ESNRP_SOLID);
            benchmark::DoNotOptimize(list.data());
        }
    }
    core::CSharedStringHeap::destroy();
}
BENCHMARK(BM_SortSolidRenderListOfMaterials);

// The peer: each part's material key, then std::sort of (key, part) pairs.
void BM_SortListByMaterialKeys(benchmark::State& state)
{
    core::CSharedStringHeap::create();
    {
        SScene scene;
        const SSolidList source(scene);
        std::vector<scene::SRenderListEntry> list;
        std::vector<std::pair<u64, u32>> keys;
        std::vector<scene::SRenderListEntry> sorted;
        for (auto _ : state) {
            list = source.entries;
            keys.clear();
            for (u32 i = 0; i < list.size(); ++i) {
                const CMaterial* material = list[i].material;
                // The index is the second half of the pair and so breaks ties between equal keys:
                // (5,2), (3,0), (5,1) sorts to (3,0), (5,1), (5,2). Equal keys thus keep their
                // list order, although std::sort is not stable.
                keys.emplace_back(scene::CSceneManager::getMaterialSortKey(material, material->getTechnique()), i);
            }
            std::sort(keys.begin(), keys.end());
            sorted.clear();
            for (const auto& key : keys) {
                // The indices refer to the unsorted list, so the entries are gathered into a
                // second vector; writing them back in place would overwrite entries still to be
                // read.
                sorted.push_back(list[key.second]);
            }
            // Swapping hands over the result without another copy. sorted is left with the old
            // entries, which the next round clears while keeping the storage.
            list.swap(sorted);
            benchmark::DoNotOptimize(list.data());
        }
    }
    core::CSharedStringHeap::destroy();
}
BENCHMARK(BM_SortListByMaterialKeys);

void BM_ComputeParameterHash(benchmark::State& state)
{
    core::CSharedStringHeap::create();
    {
        SScene scene;
        CMaterial& material = *scene.materials[0];
        for (auto _ : state) {
            // One iteration covers 1000 hashes, here and in the peer below, so the reported times
            // compare directly but must be divided by 1000 for a single hash.
            for (int i = 0; i < 1000; ++i) {
                material.computeParameterHash(0);
                benchmark::DoNotOptimize(material.getParameterHash(0));
            }
        }
    }
    core::CSharedStringHeap::destroy();
}
BENCHMARK(BM_ComputeParameterHash);

// The peer: boost::hash_range over the same value bytes.
void BM_BoostHashRangeOfValues(benchmark::State& state)
{
    core::CSharedStringHeap::create();
    {
        SScene scene;
        const CMaterial& material = *scene.materials[0];
        // Both pointers lead into the material's own value block, which the scene keeps alive for
        // the whole loop. As they are u8 pointers, the range is hashed as a sequence of single
        // bytes.
        const u8* begin = material.getValues();
        const u8* end = begin + material.getMaterialRenderer()->getValueBlockSize();
        for (auto _ : state) {
            for (int i = 0; i < 1000; ++i) {
                benchmark::DoNotOptimize(boost::hash_range(begin, end));
            }
        }
    }
    core::CSharedStringHeap::destroy();
}
BENCHMARK(BM_BoostHashRangeOfValues);

}  // namespace

}  // namespace bench_materials
