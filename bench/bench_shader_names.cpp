// Uniform names matched to engine semantics, as every program link does for
// each of its uniforms: our lookup (a per-thread memo by the name as
// written, normalising into the sorted name tables on a miss) beside a
// std::unordered_map<std::string, ...> holding the same names as written,
// which builds a key string for every lookup.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "tessel/core/ProcessBuffer.h"
#include "tessel/video/ShaderParameterSemanticNames.h"

namespace bench_shader_names {

namespace {

using namespace tessel;

// Names as shader authors write them.
const std::vector<std::string>& uniformNames()
{
    static const std::vector<std::string> names = {
        "tessel_WorldViewProjection",
        "WorldViewProjection",
        "ModelViewMatrix",
        "ViewProjection",
        "Light0Position",
        "Light1Direction",
        "LightColor2",
        "FogColor",
        "DiffuseTexture_size",
        "NormalMap_sizeinv",
        "uv_scale",
        "uv_offset",
        "Time",
        "EyePosition",
        "ViewportSize",
        "BoneMatrices[0]",
        "AmbientColor",
        "DiffuseColor",
        "SpecularPower",
        "AlphaRef",
        "ClipPlane0",
        "CameraNearAndFar",
        "SceneAmbient",
        "ColorMatrix",
        "Irradiance_cAr",
        "GIBasisColors",
        "ShadowMap",
        "u_custom_value",
    };
    return names;
}

void BM_SemanticLookup(benchmark::State& state)
{
    core::initProcessBufferHeap();
    const std::vector<std::string>& names = uniformNames();
    for (auto _ : state) {
        for (const std::string& name : names) {
            benchmark::DoNotOptimize(video::getParameterSemanticFromName(name.c_str(), false));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
    core::freeProcessBufferHeap();
}
BENCHMARK(BM_SemanticLookup);

void BM_SemanticUnorderedMapPeer(benchmark::State& state)
{
    const std::vector<std::string>& names = uniformNames();
    std::unordered_map<std::string, u8> map;
    for (const std::string& name : names) {
        map.emplace(name, video::getParameterSemanticFromName(name.c_str(), false));
    }
    std::vector<const char*> texts;
    for (const std::string& name : names) {
        texts.push_back(name.c_str());
    }
    for (auto _ : state) {
        for (const char* text : texts) {
            benchmark::DoNotOptimize(map.find(text));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_SemanticUnorderedMapPeer);

}  // namespace

}  // namespace bench_shader_names
