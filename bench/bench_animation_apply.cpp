// Playing animations onto a tree of 60 joints with three tracks each
// (position, rotation, scale; 30 float keys at 16-bit frames):
// - one Collada animator's evaluation and application (target: below 20
//   microseconds) beside a direct loop that searches and interpolates the
//   same keys and writes the same nodes without virtual calls;
// - a group of two such animators blended at (0.5, 0.5) beside the two
//   animators applied one after the other.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/intrusive_ptr.hpp>

#include "bdae/AnimationRecords.h"
#include "bdae/Scene.h"
#include "tessel/collada/CColladaAnimationStreamingManager.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/animation/CAnimationSet.h"
#include "tessel/collada/animation/CSceneNodeAnimator.h"
#include "tessel/collada/animation/CSceneNodeAnimatorGroup.h"
#include "tessel/core/CSharedStringHeap.h"
#include "tessel/core/ProcessBuffer.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/CNullDriver.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"

namespace bench_animation_apply {

namespace {

using namespace tessel;

// Measures what it costs to animate 60 joints, through the engine's animators and through a
// hand-written loop. jointKeys makes the key values, jointScene packs them into a scene
// description, and CApplyBenchScene writes that to a temporary file and loads it back as a node
// tree and a linked animation set. Each benchmark builds its own fixture, gives up with an error
// unless ready() holds, and does its setup outside the timed loop. The direct loop takes its
// values from jointKeys again, so both sides work on the same numbers.
constexpr int kJoints = 60;
constexpr int kKeys = 30;
// About 33.33 ms per frame, so the 16.7 step of the direct loop is roughly half a frame.
constexpr f32 kFrameMs = 1000.0f / 30.0f;

// One spelling serves as node id, as channel name and as lookup key in the direct loop; tracks
// find their joints by it, so the three must agree.
std::string jointUid(int i)
{
    return "joint" + std::to_string(i);
}

// Per joint and track kind the key values, as the file and the direct loop
// both read them.
struct SJointKeys {
    std::vector<f32> position;  // 3 per key
    std::vector<f32> rotation;  // 4 per key
    std::vector<f32> scale;     // 3 per key
};

// Values differ per joint and per key. Joint 2 at key 10 gets position (12, 5, -10), scale (1.1,
// 1, 1) and angle 1.02, stored as the unit quaternion (0, sin 0.51, 0, cos 0.51), a turn about the
// y axis.
SJointKeys jointKeys(int joint)
{
    SJointKeys keys;
    for (int k = 0; k < kKeys; ++k) {
        const f32 t = static_cast<f32>(k);
        keys.position.insert(keys.position.end(), {t + joint, t * 0.5f, -t});
        const f32 angle = 0.1f * t + 0.01f * static_cast<f32>(joint);
        keys.rotation.insert(keys.rotation.end(), {0.0f, std::sin(angle / 2), 0.0f, std::cos(angle / 2)});
        keys.scale.insert(keys.scale.end(), {1.0f + 0.01f * t, 1.0f, 1.0f});
    }
    return keys;
}

bdae::Scene jointScene()
{
    bdae::Scene scene;
    std::vector<bdae::Node> joints;
    bdae::Animation& animation = scene.animation;
    std::vector<int32_t> frames;
    for (int k = 0; k < kKeys; ++k) {
        frames.push_back(k);
    }
    // Pushed before the joint loop, so the shared key times hold buffer index 0 and the value
    // buffers start at 1.
    animation.keyBuffers.push_back(bdae::encodeKeyTimes(3, frames));
    for (int j = 0; j < kJoints; ++j) {
        bdae::Node node;
        node.id = node.name = jointUid(j);
        joints.push_back(node);
        const SJointKeys keys = jointKeys(j);
        // Three buffers follow per joint, so this is 1 + 3j: joint 2 owns buffers 7, 8 and 9,
        // picked below by first + kind. The push order must stay position, rotation, scale to
        // match kind.
        const int32_t first = static_cast<int32_t>(animation.keyBuffers.size());
        animation.keyBuffers.push_back(bdae::packKeyValues(keys.position, 3, 0, 12));
        animation.keyBuffers.push_back(bdae::packKeyValues(keys.rotation, 4, 0, 16));
        animation.keyBuffers.push_back(bdae::packKeyValues(keys.scale, 3, 0, 12));
        for (int32_t kind = 0; kind < 3; ++kind) {
            // Channels, targets and samplers grow together, one entry each per track, so that the
            // same index means the same track in all three.
            animation.channels.push_back(jointUid(j));
            animation.targets.push_back({kind == 0 ? 1 : kind == 1 ? 5 : 10, 0, ""});
            // Rotation has 4 components in 16 bytes, the other two kinds 3 components in 12,
            // matching the packKeyValues calls above.
            animation.samplers.push_back(
                {1, 3, 0, 0, 6, kind == 1 ? 4 : 3, first + kind, 0, static_cast<uint16_t>(kind == 1 ? 16 : 12)});
        }
    }
    scene.nodeLibraries = {{"lib", "Library", joints}};
    scene.scenes = {{6, "#lib"}};
    // The last key is 29 frames in: 29 x 33.33 = 966.67, which the added half rounds to 967.
    animation.range = {0, static_cast<int32_t>((kKeys - 1) * kFrameMs + 0.5f)};
    animation.blocks = {{animation.range.start, animation.range.end, {}}};
    return scene;
}

// A data folder with the file, the engine objects and the scene.
class CApplyBenchScene {
public:
    // The object's own address is part of the folder name, so fixtures alive at the same time do
    // not share a folder. The string heap is created before the engine objects, and the file is
    // written before anything loads it.
    CApplyBenchScene()
        : m_Folder(std::filesystem::temp_directory_path() /
                   ("bench_animation_apply_" + std::to_string(reinterpret_cast<uintptr_t>(this))))
    {
        core::CSharedStringHeap::create();
        std::filesystem::create_directories(m_Folder);
        m_Fs.SetDataDir(m_Folder.c_str());
        const std::vector<uint8_t> bytes = bdae::writePackage(bdae::buildResource(jointScene()));
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before constructScene opens the file.
        std::ofstream(m_Folder / "joints.bdae", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        m_Files = new io::CFileSystem(&m_Fs);
        m_Manager = new collada::CColladaResFileManager(m_Files.get());
        m_Driver = video::createNullDriver(nullptr);
        root = collada::CColladaDatabase::constructScene("joints.bdae", m_Driver.get(), 0, nullptr);
        set = new collada::CAnimationSet;
        set->addAnimationLibrary(collada::CColladaDatabase("joints.bdae"));
        set->link();
    }
    ~CApplyBenchScene()
    {
        // Releases run against the order of creation: set and scene first, then the driver,
        // manager and file system they were made with. The folder and the string heap go after
        // them.
        set = nullptr;
        root = nullptr;
        m_Driver = nullptr;
        m_Manager = nullptr;
        m_Files = nullptr;
        std::filesystem::remove_all(m_Folder);
        core::CSharedStringHeap::destroy();
    }
    // A load that failed shows as a null root or as a count other than 180 tracks, so the
    // benchmarks do not time an empty scene.
    bool ready() const { return root && set && set->getTrackCount() == 3 * kJoints; }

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

void BM_ColladaAnimatorApply(benchmark::State& state)
{
    CApplyBenchScene scene;
    if (!scene.ready()) {
        state.SkipWithError("the scene did not load");
        return;
    }
    boost::intrusive_ptr<collada::CSceneNodeAnimator> animator(new collada::CSceneNodeAnimator(scene.set));
    // The animator is attached before the loop and detached after it, outside the timed part.
    scene.root->addAnimator(animator.get());
    for (auto _ : state) {
        animator->animateNode(scene.root.get(), 16.7f);
    }
    benchmark::DoNotOptimize(scene.root->getFirstChild()->getPosition());
    scene.root->removeAnimator(animator.get());
    state.SetItemsProcessed(state.iterations() * 3 * kJoints);
}
BENCHMARK(BM_ColladaAnimatorApply)->Unit(benchmark::kMicrosecond);

// The same keys evaluated by a plain loop: one key search on the shared
// times with a hint, linear position and scale, rotations through the
// engine's quaternion slerp, written into the same nodes.
void BM_DirectKeyLoop(benchmark::State& state)
{
    CApplyBenchScene scene;
    if (!scene.ready()) {
        state.SkipWithError("the scene did not load");
        return;
    }
    std::vector<SJointKeys> keys;
    std::vector<scene::ISceneNode*> nodes;
    for (int j = 0; j < kJoints; ++j) {
        keys.push_back(jointKeys(j));
        // Resolved once ahead of the timing, so the loop pays for no UID lookups. The plain
        // pointers rely on scene.root keeping the tree alive.
        nodes.push_back(scene.root->getSceneNodeFromUID(jointUid(j).c_str()).get());
    }
    std::vector<f32> times;
    for (int k = 0; k < kKeys; ++k) {
        times.push_back(static_cast<f32>(k));
    }
    const f32 end = static_cast<f32>(kKeys - 1);
    f32 now = 0.0f;
    // One remembered key per track, at 3 * joint + track.
    std::vector<int> hints(static_cast<size_t>(3 * kJoints), 0);
    for (auto _ : state) {
        // Time is counted in frames here and wraps below 29: 28.8 + 0.501 becomes 0.301. It never
        // reaches 29 itself, so there is a following key to interpolate towards.
        now = std::fmod(now + 16.7f / kFrameMs, end);
        for (int j = 0; j < kJoints; ++j) {
            const SJointKeys& k = keys[static_cast<size_t>(j)];
            for (int track = 0; track < 3; ++track) {
                int& key = hints[static_cast<size_t>(3 * j + track)];
                // Moves on while time advances, but stops at key 28 so that key + 1 stays within
                // the 30 keys. The second loop walks back after the wrap, when the remembered key
                // lies ahead of the time.
                while (key + 1 < kKeys - 1 && times[static_cast<size_t>(key + 1)] <= now) {
                    ++key;
                }
                while (key > 0 && times[static_cast<size_t>(key)] > now) {
                    --key;
                }
                // Keys are exactly one frame apart, so the difference is already the 0 to 1
                // fraction and needs no division: time 10.25 at key 10 gives 0.25.
                const f32 f = now - times[static_cast<size_t>(key)];
                const auto at = static_cast<size_t>(key);
                if (track == 1) {
                    const f32* a = &k.rotation[4 * at];
                    const f32* b = a + 4;
                    core::quaternion q;
                    q.slerp(core::quaternion(a[0], a[1], a[2], a[3]), core::quaternion(b[0], b[1], b[2], b[3]), f);
                    nodes[static_cast<size_t>(j)]->setRotation(q);
                    continue;
                }
                const f32* a = track == 0 ? &k.position[3 * at] : &k.scale[3 * at];
                const f32* b = a + 3;
                const core::vector3df v(a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f);
                if (track == 0) {
                    nodes[static_cast<size_t>(j)]->setPosition(v);
                } else {
                    nodes[static_cast<size_t>(j)]->setScale(v);
                }
            }
        }
    }
    benchmark::DoNotOptimize(nodes[0]->getPosition());
    state.SetItemsProcessed(state.iterations() * 3 * kJoints);
}
BENCHMARK(BM_DirectKeyLoop)->Unit(benchmark::kMicrosecond);

// Both animators play the same set with equal weights that add up to 1, so what this adds over two
// plain applications is the cost of blending.
void BM_GroupOfTwo(benchmark::State& state)
{
    CApplyBenchScene scene;
    if (!scene.ready()) {
        state.SkipWithError("the scene did not load");
        return;
    }
    // The process buffer heap is set up before the group is animated, and freed once the group is
    // detached from the scene.
    core::initProcessBufferHeap();
    boost::intrusive_ptr<collada::CSceneNodeAnimatorGroup> group(new collada::CSceneNodeAnimatorGroup);
    // No local pointer to either animator is kept; from here on they are reached through the
    // group, by the index of adding.
    group->addAnimator(new collada::CSceneNodeAnimator(scene.set));
    group->addAnimator(new collada::CSceneNodeAnimator(scene.set));
    group->setWeight(0, 0.5f);
    group->setWeight(1, 0.5f);
    scene.root->addAnimator(group.get());
    for (auto _ : state) {
        group->animateNode(scene.root.get(), 16.7f);
    }
    scene.root->removeAnimator(group.get());
    core::freeProcessBufferHeap();
}
BENCHMARK(BM_GroupOfTwo)->Unit(benchmark::kMicrosecond);

// Baseline for BM_GroupOfTwo: the same two evaluations, but each animator writes to the nodes
// itself, with no weights and no blending step between them.
void BM_TwoSeparateApplications(benchmark::State& state)
{
    CApplyBenchScene scene;
    if (!scene.ready()) {
        state.SkipWithError("the scene did not load");
        return;
    }
    boost::intrusive_ptr<collada::CSceneNodeAnimator> first(new collada::CSceneNodeAnimator(scene.set));
    boost::intrusive_ptr<collada::CSceneNodeAnimator> second(new collada::CSceneNodeAnimator(scene.set));
    scene.root->addAnimator(first.get());
    scene.root->addAnimator(second.get());
    for (auto _ : state) {
        first->animateNode(scene.root.get(), 16.7f);
        second->animateNode(scene.root.get(), 16.7f);
    }
    scene.root->removeAnimator(second.get());
    scene.root->removeAnimator(first.get());
}
BENCHMARK(BM_TwoSeparateApplications)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_animation_apply
