// The builder's guide strip geometry over a closed circuit of 300 track
// pieces (a ring 50 cells across, some 94,000 world units round, four lane
// points a piece), with the sample data's guide options (10 rows a 1000
// units, 4 a texture repeat): 944 rows, 1,890 vertices.
// - BM_GuideStripFill: the builder's FillGuideStrip, which places each row
//   on the path's curve and across its side vector and gives it its alpha;
// - BM_GuideStripCopyPeer: the same vertices and indices, already
//   computed, copied into two std::vectors with a plain loop: the least a
//   caller holding the finished geometry would do.
// - BM_GuidePathPointAt: the path's GetPointAt at 10,000 parameters spread
//   over the same circuit (some 1,200 nodes), each a binary search over
//   the node distances and a cubic Hermite segment;
// - BM_GuidePathLinearPeer: the same 10,000 parameters looked up with
//   std::upper_bound over the same node distances and placed by linear
//   interpolation between the same node positions: the cheapest curve
//   through the nodes, without their tangents.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "Game/States/GS_TycoonMode.h"
#include "Game/Town/GuidePath.h"
#include "Game/Town/LanePoint.h"
#include "Game/Town/TrackItem.h"
#include "GameOptions/GameOptionsRegistry.h"
#include "tessel/core/quaternion.h"
#include "tessel/core/vector3d.h"
#include "tessel/video/SColor.h"

namespace bench_game_guide_strip {

using tessel::core::vector3df;

constexpr int32_t kPieces = 300;
constexpr int32_t kPointsPerPiece = 4;
constexpr float kRadiusCells = 50.0f;
constexpr float kTau = 6.28318531f;

void SetInt(const char* name, int32_t value)
{
    GameOptionsRegistry& registry = GameOptionsRegistry::GetInstance();
    if (!registry.SetInt(name, value)) {
        registry.AddInt(name, value);
    }
}

void SetFloat(const char* name, float value)
{
    GameOptionsRegistry& registry = GameOptionsRegistry::GetInstance();
    if (!registry.SetFloat(name, value)) {
        registry.AddFloat(name, value);
    }
}

void SetGuideOptions()
{
    SetInt("TY_EXP_guide_striplen", 10);
    SetInt("TY_EXP_guide_uvlen", 4);
    SetFloat("TY_EXP_guide_yoffset", 10.0f);
    SetFloat("TY_EXP_guide_width", 0.6f);
}

// The circuit: piece i carries the arc from i / 300 to (i + 1) / 300 of the
// ring, its lane points heading round it.
GuidePath RingCircuit()
{
    GuidePath path;
    path.SetClosed(true);
    for (int32_t i = 0; i < kPieces; ++i) {
        TrackItem piece(vector3df(0, 0, 0), "TRK_A", nullptr, 0);
        std::vector<PiecePathPoint> points;
        for (int32_t p = 0; p < kPointsPerPiece; ++p) {
            const float angle = kTau * (static_cast<float>(i) + static_cast<float>(p) / kPointsPerPiece) / kPieces;
            PiecePathPoint point;
            point.position = vector3df(kRadiusCells * std::cos(angle), 0.0f, kRadiusCells * std::sin(angle));
            tessel::core::quaternion turn;
            turn.fromAngleAxis(-angle, vector3df(0, 1, 0));
            point.rotation = turn;
            points.push_back(point);
        }
        piece.AddSegment({0, 0, 0.5f}, {0, 0, -0.5f}, std::move(points));
        path.AppendPiece(piece);
    }
    return path;
}

void BM_GuideStripFill(benchmark::State& state)
{
    SetGuideOptions();
    const GuidePath path = RingCircuit();
    const tessel::video::SColor colour(255, 80, 200, 255);
    std::vector<GuideVertex> vertices;
    std::vector<uint16_t> indices;
    for (auto _ : state) {
        GS_TycoonMode::FillGuideStrip(path, colour, 1.0f, 1.0f, vertices, indices);
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
    }
    state.counters["vertices"] = static_cast<double>(vertices.size());
}
BENCHMARK(BM_GuideStripFill);

void BM_GuideStripCopyPeer(benchmark::State& state)
{
    SetGuideOptions();
    const GuidePath path = RingCircuit();
    std::vector<GuideVertex> computed;
    std::vector<uint16_t> computedIndices;
    GS_TycoonMode::FillGuideStrip(path, tessel::video::SColor(255, 80, 200, 255), 1.0f, 1.0f, computed,
                                  computedIndices);
    std::vector<GuideVertex> vertices;
    std::vector<uint16_t> indices;
    for (auto _ : state) {
        vertices.clear();
        indices.clear();
        for (size_t i = 0; i < computed.size(); ++i) {
            vertices.push_back(computed[i]);
            indices.push_back(computedIndices[i]);
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
    }
    state.counters["vertices"] = static_cast<double>(vertices.size());
}
BENCHMARK(BM_GuideStripCopyPeer);

constexpr int32_t kParameters = 10000;

// Spread over the whole path, off the nodes: t = (i + 0.5) / kParameters.
float ParameterAt(int32_t i)
{
    return (static_cast<float>(i) + 0.5f) / static_cast<float>(kParameters);
}

void BM_GuidePathPointAt(benchmark::State& state)
{
    const GuidePath path = RingCircuit();
    for (auto _ : state) {
        vector3df sum;
        for (int32_t i = 0; i < kParameters; ++i) {
            sum += path.GetPointAt(ParameterAt(i));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["nodes"] = static_cast<double>(path.GetNodeCount());
    state.SetItemsProcessed(state.iterations() * kParameters);
}
BENCHMARK(BM_GuidePathPointAt);

void BM_GuidePathLinearPeer(benchmark::State& state)
{
    const GuidePath path = RingCircuit();
    std::vector<float> distances;
    std::vector<vector3df> positions;
    for (const GuidePathNode& node : path.GetNodes()) {
        distances.push_back(node.distance);
        positions.push_back(node.position);
    }
    const float length = distances.back();
    for (auto _ : state) {
        vector3df sum;
        for (int32_t i = 0; i < kParameters; ++i) {
            const float target = ParameterAt(i) * length;
            const auto above = std::upper_bound(distances.begin() + 1, distances.end() - 1, target);
            const auto hi = static_cast<size_t>(above - distances.begin());
            const size_t lo = hi - 1;
            const float s = (target - distances[lo]) / (distances[hi] - distances[lo]);
            sum += positions[lo] + (positions[hi] - positions[lo]) * s;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["nodes"] = static_cast<double>(positions.size());
    state.SetItemsProcessed(state.iterations() * kParameters);
}
BENCHMARK(BM_GuidePathLinearPeer);

}  // namespace bench_game_guide_strip
