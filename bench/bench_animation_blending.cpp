// Blending animations:
// - a linear parametric controller's weights over 64 points beside
//   std::lower_bound over the same positions with the same interpolation;
// - a planar controller over a 16 x 16 point lattice found through its grid
//   beside testing every triangle of the same space in turn;
// - an animator blender of two children beside an animator group of the
//   same two clips (40 joints, position tracks).
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/intrusive_ptr.hpp>

#include "bdae/AnimationRecords.h"
#include "bdae/PackageRecords.h"
#include "bdae/Scene.h"
#include "tessel/collada/CColladaAnimationStreamingManager.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/animation/CAnimationSet.h"
#include "tessel/collada/animation/CSceneNodeAnimator.h"
#include "tessel/collada/animation/CSceneNodeAnimatorBlender.h"
#include "tessel/collada/animation/CSceneNodeAnimatorGroup.h"
#include "tessel/collada/animation/IParametricController.h"
#include "tessel/core/CSharedStringHeap.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/video/CNullDriver.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"

namespace bench_animation_blending {

namespace {

using namespace tessel;

// Compares the engine's ways of blending with plain equivalents, from computing weights alone to
// animating a whole scene. The controller benchmarks encode a described point space to bytes,
// create a controller from them and feed it a moving parameter; their peers step the parameter
// identically and work out the weights by hand. CBlendBenchScene writes two clips of different
// length for the same 40 joints and loads them into one set. Blender and group then mix those
// clips with equal weights.
constexpr int kLinearPoints = 64;
constexpr int kLattice = 16;
constexpr int kBlendJoints = 40;

// Encodes the description and creates the controller from the resulting bytes in one step. The
// controller is given pointers into the vector, so the bytes are kept beside it for as long as it
// lives.
struct SControllerBytes {
    explicit SControllerBytes(const bdae::ParametricController& description)
        : bytes(bdae::encodeControllerData(description)),
          controller(collada::IParametricController::create(
              description.type, "bench", nullptr, {bytes.data(), static_cast<u32>(bytes.size()), bytes.data()}))
    {
    }
    // Must stay declared before controller: members are initialised in this order, and the
    // controller's initialiser reads bytes.data(). It also means the bytes are destroyed last.
    std::vector<uint8_t> bytes;
    boost::intrusive_ptr<collada::IParametricController> controller;
};

// Point i sits at position i with key i, so the weights are easy to predict: 2.25 lies between
// keys 2 and 3, a quarter of the way along.
bdae::ParametricController linearSpace()
{
    bdae::ParametricController c;
    c.type = 0;
    for (int i = 0; i < kLinearPoints; ++i) {
        c.points.push_back({i, {static_cast<float>(i), 0, 0}});
    }
    return c;
}

void BM_LinearControllerWeights(benchmark::State& state)
{
    const SControllerBytes linear(linearSpace());
    collada::SParametricResult results[collada::IParametricController::MaxResults];
    f32 u = 0.0f;
    for (auto _ : state) {
        // Steps by 0.37 and returns to 0 once past 64. The last point is at 63, so a few values on
        // each round lie beyond the end and exercise that case too. The peer below must use the
        // same steps.
        u = u > kLinearPoints ? 0.0f : u + 0.37f;
        benchmark::DoNotOptimize(linear.controller->computeWeights({u, 0, 0}, results, nullptr));
    }
}
BENCHMARK(BM_LinearControllerWeights);

void BM_LinearLowerBoundPeer(benchmark::State& state)
{
    std::vector<f32> positions;
    std::vector<s32> keys;
    for (int i = 0; i < kLinearPoints; ++i) {
        positions.push_back(static_cast<f32>(i));
        keys.push_back(i);
    }
    collada::SParametricResult results[2];
    f32 u = 0.0f;
    for (auto _ : state) {
        u = u > kLinearPoints ? 0.0f : u + 0.37f;
        // Finds the first position not below u. For u = 0.37 that is b = 1, so t = 0.37 and the
        // result is key 0 at 0.63 and key 1 at 0.37.
        const auto at = std::lower_bound(positions.begin(), positions.end(), u);
        const auto b = static_cast<size_t>(at - positions.begin());
        s32 n = 0;
        // At u = 0 there is no point before, and above 63 none after; the nearest end point then
        // takes the full weight as a single result. This also keeps b - 1 and b within the vector
        // below.
        if (b == 0 || b == positions.size()) {
            results[n++] = {keys[b == 0 ? 0 : b - 1], 1.0f};
        } else {
            const f32 t = (u - positions[b - 1]) / (positions[b] - positions[b - 1]);
            results[n++] = {keys[b - 1], 1.0f - t};
            results[n++] = {keys[b], t};
        }
        benchmark::DoNotOptimize(results);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_LinearLowerBoundPeer);

// Lays out 256 points on whole coordinates, keyed row by row, and splits each of the 15 x 15
// squares into two triangles, 450 in all.
bdae::ParametricController latticeSpace()
{
    bdae::ParametricController c;
    c.type = 2;
    c.gridCells = 8;
    for (int y = 0; y < kLattice; ++y) {
        for (int x = 0; x < kLattice; ++x) {
            c.points.push_back({y * kLattice + x, {static_cast<float>(x), static_cast<float>(y), 0}});
        }
    }
    for (int y = 0; y + 1 < kLattice; ++y) {
        for (int x = 0; x + 1 < kLattice; ++x) {
            // Lower left corner of a square. For x = 1, y = 1 it is 17, giving triangles 17, 18,
            // 34 and 17, 34, 33, which share the diagonal from 17 to 34. Stopping one short of the
            // last row and column keeps all corners inside the lattice.
            const int32_t p = y * kLattice + x;
            c.triangles.push_back({p, p + 1, p + kLattice + 1});
            c.triangles.push_back({p, p + kLattice + 1, p + kLattice});
        }
    }
    return c;
}

void BM_PlanarControllerWeights(benchmark::State& state)
{
    const SControllerBytes planar(latticeSpace());
    collada::SParametricResult results[collada::IParametricController::MaxResults];
    f32 x = 0.0f;
    for (auto _ : state) {
        // The parameter moves along a slanted line, from (0, 14) down to about (15, 2), so
        // successive lookups cross many squares. x goes slightly past 15 before it returns to 0,
        // which puts one point per round just outside the lattice.
        x = x > kLattice - 1 ? 0.0f : x + 0.173f;
        benchmark::DoNotOptimize(planar.controller->computeWeights({x, 14.0f - x * 0.8f, 0}, results, nullptr));
    }
}
BENCHMARK(BM_PlanarControllerWeights);

// The same triangles tested one after the other with barycentric weights.
void BM_PlanarEveryTrianglePeer(benchmark::State& state)
{
    const bdae::ParametricController space = latticeSpace();
    struct STriangle {
        f32 ax, ay, bx, by, cx, cy;
        s32 keys[3];
    };
    std::vector<STriangle> triangles;
    // Copies corner positions and keys into flat records before timing, so the loop reads them in
    // sequence instead of following point indices.
    for (const auto& t : space.triangles) {
        const auto& a = space.points[static_cast<size_t>(t[0])];
        const auto& b = space.points[static_cast<size_t>(t[1])];
        const auto& c = space.points[static_cast<size_t>(t[2])];
        triangles.push_back({a.position[0],
                             a.position[1],
                             b.position[0],
                             b.position[1],
                             c.position[0],
                             c.position[1],
                             {a.key, b.key, c.key}});
    }
    collada::SParametricResult results[3];
    f32 x = 0.0f;
    for (auto _ : state) {
        x = x > kLattice - 1 ? 0.0f : x + 0.173f;
        const f32 y = 14.0f - x * 0.8f;
        for (const STriangle& t : triangles) {
            // Twice the signed area of the triangle, which is 1 for each half square here. The
            // weights l1 and l2 are the areas opposite b and c divided by it. In the triangle
            // (0,0), (1,0), (1,1), the point (0.75, 0.25) gets l1 = 0.5, l2 = 0.25 and l0 = 0.25.
            const f32 det = (t.bx - t.ax) * (t.cy - t.ay) - (t.cx - t.ax) * (t.by - t.ay);
            const f32 l1 = ((x - t.ax) * (t.cy - t.ay) - (t.cx - t.ax) * (y - t.ay)) / det;
            const f32 l2 = ((t.bx - t.ax) * (y - t.ay) - (x - t.ax) * (t.by - t.ay)) / det;
            const f32 l0 = 1.0f - l1 - l2;
            // A point is inside when no weight is negative. The small tolerance keeps rounding
            // from rejecting points on a shared edge; the first triangle that accepts wins, so the
            // cost depends on how far down the list it stands.
            if (l0 >= -1.1920929e-4f && l1 >= -1.1920929e-4f && l2 >= -1.1920929e-4f) {
                results[0] = {t.keys[0], l0};
                results[1] = {t.keys[1], l1};
                results[2] = {t.keys[2], l2};
                break;
            }
        }
        benchmark::DoNotOptimize(results);
    }
}
BENCHMARK(BM_PlanarEveryTrianglePeer);

std::string blendJoint(int i)
{
    return "joint" + std::to_string(i);
}

// Each joint has two position keys, at frame 0 and at the given frame, moving from the origin to
// (j, 1, 2). Node ids and channels use the same blendJoint name, which ties track to joint.
bdae::Scene blendScene(int frames)
{
    bdae::Scene scene;
    std::vector<bdae::Node> joints;
    bdae::Animation& animation = scene.animation;
    animation.keyBuffers.push_back(bdae::encodeKeyTimes(3, {0, frames}));
    for (int j = 0; j < kBlendJoints; ++j) {
        bdae::Node node;
        node.id = node.name = blendJoint(j);
        joints.push_back(node);
        // Buffer 0 holds the shared key times, so joint j's values land in buffer 1 + j.
        const auto buffer = static_cast<int32_t>(animation.keyBuffers.size());
        animation.keyBuffers.push_back(bdae::packKeyValues({0, 0, 0, static_cast<float>(j), 1, 2}, 3, 0, 12));
        animation.channels.push_back(blendJoint(j));
        animation.targets.push_back({1, 0, ""});
        animation.samplers.push_back({1, 3, 0, 0, 6, 3, buffer, 0, 12});
    }
    scene.nodeLibraries = {{"lib", "Library", joints}};
    scene.scenes = {{6, "#lib"}};
    // Whole milliseconds at 30 frames per second: 30 frames give 1000, 18 give 600.
    animation.range = {0, frames * 1000 / 30};
    animation.blocks = {{animation.range.start, animation.range.end, {}}};
    return scene;
}

class CBlendBenchScene {
public:
    CBlendBenchScene()
        : m_Folder(std::filesystem::temp_directory_path() /
                   ("bench_animation_blending_" + std::to_string(reinterpret_cast<uintptr_t>(this))))
    {
        core::CSharedStringHeap::create();
        std::filesystem::create_directories(m_Folder);
        m_Fs.SetDataDir(m_Folder.c_str());
        // Both clips have the same joints and end positions and differ in length, so blending has
        // to deal with clips that are not equally long.
        for (const auto& [name, frames] : {std::pair<const char*, int>{"walk.bdae", 30}, {"run.bdae", 18}}) {
            const std::vector<uint8_t> bytes = bdae::writePackage(bdae::buildResource(blendScene(frames)));
            std::ofstream(m_Folder / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        m_Files = new io::CFileSystem(&m_Fs);
        m_Manager = new collada::CColladaResFileManager(m_Files.get());
        m_Driver = video::createNullDriver(nullptr);
        // The nodes come from the walk file alone. The run file names the same joints, so its
        // tracks apply to this tree as well.
        root = collada::CColladaDatabase::constructScene("walk.bdae", m_Driver.get(), 0, nullptr);
        set = new collada::CAnimationSet;
        // The order of adding matters: the benchmarks ask for the second library by index 1. Both
        // are added before link().
        set->addAnimationLibrary("walk.bdae");
        set->addAnimationLibrary("run.bdae");
        set->link();
    }
    ~CBlendBenchScene()
    {
        // The set and scene are released before the driver, manager and file system, and the
        // string heap is destroyed after all of them.
        set = nullptr;
        root = nullptr;
        m_Driver = nullptr;
        m_Manager = nullptr;
        m_Files = nullptr;
        std::filesystem::remove_all(m_Folder);
        core::CSharedStringHeap::destroy();
    }
    // Two libraries still give 40 tracks, not 80, because both clips use the same channels and
    // targets. Any other count means a load went wrong.
    bool ready() const { return root && set && set->getTrackCount() == kBlendJoints; }

    collada::CColladaAnimationStreamingManager streaming;
    boost::intrusive_ptr<collada::CRootSceneNode> root;
    boost::intrusive_ptr<collada::CAnimationSet> set;

private:
    std::filesystem::path m_Folder;
    zkf::Fs m_Fs;
    zkf::FileStreamManager m_Streams;
    boost::intrusive_ptr<io::CFileSystem> m_Files;
    boost::intrusive_ptr<collada::CColladaResFileManager> m_Manager;
    boost::intrusive_ptr<video::IVideoDriver> m_Driver;
};

void BM_AnimatorBlenderTwoChildren(benchmark::State& state)
{
    CBlendBenchScene scene;
    if (!scene.ready()) {
        state.SkipWithError("the scene did not load");
        return;
    }
    boost::intrusive_ptr<collada::CSceneNodeAnimatorBlender> blender(new collada::CSceneNodeAnimatorBlender(scene.set));
    // The children must exist before they are given a clip or a weight by index.
    blender->setAnimatorCount(2);
    // Child 0 plays the first library added and child 1 the second, at half weight each, the same
    // mix as in the group benchmark.
    blender->setAnimation(0, 0, 0);
    blender->setAnimation(1, 1, 0);
    blender->setWeight(0, 0.5f);
    blender->setWeight(1, 0.5f);
    scene.root->addAnimator(blender.get());
    for (auto _ : state) {
        blender->animateNode(scene.root.get(), 16.7f);
    }
    scene.root->removeAnimator(blender.get());
}
BENCHMARK(BM_AnimatorBlenderTwoChildren)->Unit(benchmark::kMicrosecond);

void BM_AnimatorGroupTwoChildrenPeer(benchmark::State& state)
{
    CBlendBenchScene scene;
    if (!scene.ready()) {
        state.SkipWithError("the scene did not load");
        return;
    }
    boost::intrusive_ptr<collada::CSceneNodeAnimatorGroup> group(new collada::CSceneNodeAnimatorGroup);
    boost::intrusive_ptr<collada::CSceneNodeAnimator> walk(new collada::CSceneNodeAnimator(scene.set));
    boost::intrusive_ptr<collada::CSceneNodeAnimator> run(new collada::CSceneNodeAnimator(scene.set));
    // Both animators share the set. This one is switched to the second clip, while walk keeps the
    // clip it starts with.
    run->setCurrentAnimation(1);
    group->addAnimator(walk);
    group->addAnimator(run);
    group->setWeight(0, 0.5f);
    group->setWeight(1, 0.5f);
    scene.root->addAnimator(group.get());
    for (auto _ : state) {
        group->animateNode(scene.root.get(), 16.7f);
    }
    // The group is still held by the local pointer here, so detaching it from the scene does not
    // destroy it.
    scene.root->removeAnimator(group.get());
}
BENCHMARK(BM_AnimatorGroupTwoChildrenPeer)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_animation_blending
