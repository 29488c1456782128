// Display objects and their events beside plain code doing the same work:
// one event delivered to eight listeners against the eight natives called
// from a vector; the world matrix of a leaf after the root of a
// 10,000-object tree moved against a plain recursive multiply; and 10,000
// display-list insertions and removals by depth against std::map.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "SwfcoreLibraryRun.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/display/DisplayObjectContainer.h"
#include "swfcore/script/ASCppFunction.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASEvent.h"
#include "swfcore/script/ASEventDispatcher.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/swf/Matrix.h"

namespace bench_swfcore_display {

namespace {

using swfcore::StrongRef;

// Allocates the block with swf_new and builds T in it, so each library object here is made the
// same way and is held by a StrongRef from the start. The cast to Args&& passes each argument on
// as std::forward would. Callers create their LibraryRun first. Locals are destroyed in reverse
// order, so the references go before it.
template <class T, class... Args>
StrongRef<T> make(Args&&... args)
{
    return StrongRef<T>(new (swfcore::swf_new(sizeof(T))) T(static_cast<Args&&>(args)...));
}

// Shared by both event benchmarks and never reset. It gives the native a visible effect, so the
// calls cannot be dropped as dead work.
int64_t sListenerCalls = 0;

void countCall(const swfcore::FunctionCall&)
{
    ++sListenerCalls;
}

constexpr int kListeners = 8;

// One dispatcher, eight separate function objects around the same native and one event are all
// made before the loop, so an iteration pays only for the reset and the delivery.
void BM_EventToEightListeners(benchmark::State& state)
{
    const swfbench::LibraryRun library;
    auto dispatcher = make<swfcore::ASEventDispatcher>(static_cast<swfcore::Player*>(nullptr));
    std::vector<StrongRef<swfcore::ASCppFunction>> listeners;
    for (int i = 0; i < kListeners; ++i) {
        listeners.push_back(make<swfcore::ASCppFunction>(static_cast<swfcore::Player*>(nullptr), countCall, 0));
        dispatcher->addEventListener("enterFrame", listeners.back().get(), false, 0, false);
    }
    auto event = make<swfcore::ASEvent>(static_cast<swfcore::Player*>(nullptr), "enterFrame");
    for (auto _ : state) {
        event->reset("enterFrame");
        dispatcher->dispatchEvent(event.get());
    }
    benchmark::DoNotOptimize(sListenerCalls);
    // Eight items per iteration, one per listener call, as in the vector benchmark, so the two
    // rates compare directly.
    state.SetItemsProcessed(state.iterations() * kListeners);
}
BENCHMARK(BM_EventToEightListeners);

void BM_EightNativesFromAVector(benchmark::State& state)
{
    const swfbench::LibraryRun library;
    std::vector<StrongRef<swfcore::ASCppFunction>> listeners;
    for (int i = 0; i < kListeners; ++i) {
        listeners.push_back(make<swfcore::ASCppFunction>(static_cast<swfcore::Player*>(nullptr), countCall, 0));
    }
    auto event = make<swfcore::ASEvent>(static_cast<swfcore::Player*>(nullptr), "enterFrame");
    swfcore::ASEnvironment env(nullptr, 4);
    for (auto _ : state) {
        event->reset("enterFrame");
        // Each call gets its own result and FunctionCall, with the event as its single argument on
        // the script stack.
        for (const StrongRef<swfcore::ASCppFunction>& listener : listeners) {
            env.push(swfcore::ASValue(static_cast<swfcore::ASObject*>(event.get())));
            swfcore::ASValue result;
            swfcore::FunctionCall call;
            call.result = &result;
            call.env = &env;
            call.nargs = 1;
            // Taken after the push, so the index names the value just pushed: with one value on
            // the stack, 1 - 1 = 0.
            call.firstArgIndex = env.stackSize() - 1;
            listener->call(call);
            // Drops the argument again, otherwise the stack would grow by one value per call.
            env.cutStack(0);
        }
    }
    benchmark::DoNotOptimize(sListenerCalls);
    state.SetItemsProcessed(state.iterations() * kListeners);
}
BENCHMARK(BM_EightNativesFromAVector);

// 1 root, 100 containers under it, 99 children under each: 10,000 objects.
constexpr int kBranches = 100;
constexpr int kLeavesPerBranch = 99;

swfcore::Matrix translation(float x, float y)
{
    swfcore::Matrix m;
    m.tx = x;
    m.ty = y;
    return m;
}

// Builds the tree once, then times a move of the root followed by a request for one deep matrix.
// The request comes after the move, so its answer has to take in the root's new position.
void BM_WorldMatrixAfterMovingTheRoot(benchmark::State& state)
{
    const swfbench::LibraryRun library;
    using swfcore::Character;
    using swfcore::DisplayObjectContainer;
    auto root = make<DisplayObjectContainer>(static_cast<swfcore::Player*>(nullptr), nullptr, -1, 4);
    std::vector<StrongRef<Character>> keep;
    Character* leaf = nullptr;
    for (int b = 0; b < kBranches; ++b) {
        auto branch = make<DisplayObjectContainer>(static_cast<swfcore::Player*>(nullptr), root.get(), 1, 4);
        root->getDisplayList().addDisplayObject(branch.get(), b + 1, false, nullptr, nullptr, 0, 0);
        branch->setMatrix(translation(float(b), 0));
        for (int l = 0; l < kLeavesPerBranch; ++l) {
            auto child = make<Character>(static_cast<swfcore::Player*>(nullptr), branch.get(), 2, 3);
            branch->getDisplayList().addDisplayObject(child.get(), l + 1, false, nullptr, nullptr, 0, 0);
            child->setMatrix(translation(0, float(l)));
            // After both loops this is the last child of the last branch, with local offset (0,
            // 98) under a branch at (99, 0). It is a raw pointer, and the local reference ends
            // with this pass, so it is valid only while the branch's display list keeps the child.
            leaf = child.get();
        }
        keep.push_back(StrongRef<Character>(branch.get()));
    }
    float x = 0;
    for (auto _ : state) {
        // A new offset each time, so the matrix of the previous iteration cannot serve as the
        // answer.
        x += 1;
        root->setMatrix(translation(x, 0));
        benchmark::DoNotOptimize(leaf->getWorldMatrix().tx);
    }
    // Counts the whole tree, 1 + 100 * (1 + 99) = 10,001 items, as the plain version does,
    // although the loop asks for a single leaf's matrix.
    state.SetItemsProcessed(state.iterations() * (1 + kBranches * (1 + kLeavesPerBranch)));
}
BENCHMARK(BM_WorldMatrixAfterMovingTheRoot);

// The local matrix is relative to the parent, and world is valid only after multiplyDown has
// passed through the node. Each parent owns its children.
struct PlainNode {
    swfcore::Matrix local;
    swfcore::Matrix world;
    std::vector<std::unique_ptr<PlainNode>> children;
};

// Works from the top down: a node's world matrix must be finished before its children are visited,
// because they take it as their parent matrix. The recursion ends at nodes without children.
void multiplyDown(PlainNode& node, const swfcore::Matrix& parent)
{
    node.world = parent;
    node.world.concatenate(node.local);
    for (const std::unique_ptr<PlainNode>& child : node.children) {
        multiplyDown(*child, node.world);
    }
}

// Same shape and offsets as the display-object tree, but every world matrix is recomputed in each
// iteration. The nodes do not come from swf_new, so no LibraryRun is made.
void BM_PlainRecursiveMultiply(benchmark::State& state)
{
    PlainNode root;
    for (int b = 0; b < kBranches; ++b) {
        auto branch = std::make_unique<PlainNode>();
        branch->local = translation(float(b), 0);
        for (int l = 0; l < kLeavesPerBranch; ++l) {
            auto child = std::make_unique<PlainNode>();
            child->local = translation(0, float(l));
            branch->children.push_back(std::move(child));
        }
        root.children.push_back(std::move(branch));
    }
    float x = 0;
    for (auto _ : state) {
        x += 1;
        root.local = translation(x, 0);
        multiplyDown(root, swfcore::Matrix());
        // Reads the leaf in the same position as the one the display-object benchmark asks for,
        // which keeps the multiplications from being optimised away.
        benchmark::DoNotOptimize(root.children.back()->children.back()->world.tx);
    }
    state.SetItemsProcessed(state.iterations() * (1 + kBranches * (1 + kLeavesPerBranch)));
}
BENCHMARK(BM_PlainRecursiveMultiply);

constexpr int kDepthCount = 10000;

// The same shuffled depths for both sides.
std::vector<int32_t> shuffledDepths()
{
    // Holds each depth from 1 to 10,000 exactly once, so no insertion meets a depth already taken
    // in the same round.
    std::vector<int32_t> depths(kDepthCount);
    for (int i = 0; i < kDepthCount; ++i) {
        depths[size_t(i)] = i + 1;
    }
    // The fixed seed makes every call return the same order, which is what gives both benchmarks
    // equal work.
    std::mt19937 random(76);
    std::shuffle(depths.begin(), depths.end(), random);
    return depths;
}

// The children are made once and reused, so creation is not timed. Every round removes all the
// depths it inserted, so the next one starts from an empty list.
void BM_DisplayListInsertAndRemoveByDepth(benchmark::State& state)
{
    const swfbench::LibraryRun library;
    using swfcore::Character;
    auto box = make<swfcore::DisplayObjectContainer>(static_cast<swfcore::Player*>(nullptr), nullptr, -1, 4);
    const std::vector<int32_t> depths = shuffledDepths();
    std::vector<StrongRef<Character>> children;
    for (int i = 0; i < kDepthCount; ++i) {
        children.push_back(make<Character>(static_cast<swfcore::Player*>(nullptr), nullptr, i + 1, 3));
    }
    swfcore::DisplayList& list = box->getDisplayList();
    for (auto _ : state) {
        for (int i = 0; i < kDepthCount; ++i) {
            // Repeated before every insertion, because the children are created without a parent
            // and come back to the list in each round.
            children[size_t(i)]->setParent(box.get());
            list.addDisplayObject(children[size_t(i)].get(), depths[size_t(i)], false, nullptr, nullptr, 0, 0);
        }
        // Removal follows the shuffled order too, so it does not simply eat the list from one end.
        for (int32_t depth : depths) {
            list.removeDisplayObject(depth, -1);
        }
    }
    // 10,000 insertions and 10,000 removals make 20,000 items per iteration.
    state.SetItemsProcessed(state.iterations() * kDepthCount * 2);
}
BENCHMARK(BM_DisplayListInsertAndRemoveByDepth);

// The map stores StrongRefs, so an insertion copies a reference and an erase destroys it. The
// vector keeps its own references, so erasing never frees a character inside the timed loop.
void BM_StdMapInsertAndRemoveByDepth(benchmark::State& state)
{
    const swfbench::LibraryRun library;
    using swfcore::Character;
    const std::vector<int32_t> depths = shuffledDepths();
    std::vector<StrongRef<Character>> children;
    for (int i = 0; i < kDepthCount; ++i) {
        children.push_back(make<Character>(static_cast<swfcore::Player*>(nullptr), nullptr, i + 1, 3));
    }
    std::map<int32_t, StrongRef<Character>> list;
    for (auto _ : state) {
        for (int i = 0; i < kDepthCount; ++i) {
            // emplace leaves an existing key untouched, so this relies on unique depths and on the
            // map being emptied each round.
            list.emplace(depths[size_t(i)], children[size_t(i)]);
        }
        for (int32_t depth : depths) {
            list.erase(depth);
        }
    }
    state.SetItemsProcessed(state.iterations() * kDepthCount * 2);
}
BENCHMARK(BM_StdMapInsertAndRemoveByDepth);

}  // namespace

}  // namespace bench_swfcore_display
