// The host's searches beside plain code doing the same work: the mouse
// target among 2,000 leaves of a display tree against the same tree as plain
// structs walked from the top through each matrix's inverse, and against a
// flat loop of bounds tests over the same leaves (a floor), and a display object found by a four-segment
// path against a std::unordered_map lookup of the whole path.
#include <benchmark/benchmark.h>

#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "SwfcoreLibraryRun.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/display/DisplayObjectContainer.h"
#include "swfcore/display/PickRay.h"
#include "swfcore/script/RenderFX.h"
#include "swfcore/swf/Matrix.h"

namespace bench_swfcore_input {

namespace {

using swfcore::Character;
using swfcore::DisplayObjectContainer;
using swfcore::StrongRef;

template <class T, class... Args>
StrongRef<T> make(Args&&... args)
{
    return StrongRef<T>(new (swfcore::swf_new(sizeof(T))) T(static_cast<Args&&>(args)...));
}

// A 10-pixel square that takes the mouse.
class Square : public Character {
public:
    Square(Character* parent, int32_t id) : Character(nullptr, parent, id, 3) {}
    Character* findTopmostAt(float x, float y) override
    {
        getInverseMatrix().transformPoint(x, y, x, y);
        return x >= 0 && x <= 10 && y >= 0 && y <= 10 ? this : nullptr;
    }
    bool isMouseTarget() override { return true; }
};

constexpr int kBranches = 40;
constexpr int kLeavesPerBranch = 50;

swfcore::Matrix translation(float x, float y)
{
    swfcore::Matrix m;
    m.tx = x;
    m.ty = y;
    return m;
}

struct Tree {
    StrongRef<DisplayObjectContainer> root;
    std::vector<StrongRef<Character>> keep;
};

// Branches in rows of 50 squares, 12 pixels apart.
Tree makeTree()
{
    Tree tree;
    tree.root = make<DisplayObjectContainer>(static_cast<swfcore::Player*>(nullptr), nullptr, -1, 4);
    for (int b = 0; b < kBranches; ++b) {
        auto branch = make<DisplayObjectContainer>(static_cast<swfcore::Player*>(nullptr), tree.root.get(), 1, 4);
        tree.root->getDisplayList().addDisplayObject(branch.get(), b + 1, false, nullptr, nullptr, 0, 0);
        branch->setMatrix(translation(0, float(b * 12)));
        for (int l = 0; l < kLeavesPerBranch; ++l) {
            auto leaf = make<Square>(branch.get(), 2);
            branch->getDisplayList().addDisplayObject(leaf.get(), l + 1, false, nullptr, nullptr, 0, 0);
            leaf->setMatrix(translation(float(l * 12), 0));
            tree.keep.push_back(StrongRef<Character>(leaf.get()));
        }
        tree.keep.push_back(StrongRef<Character>(branch.get()));
    }
    return tree;
}

// Points spread over the tree, most of them on a square.
std::vector<std::pair<float, float>> probes()
{
    std::vector<std::pair<float, float>> points;
    for (int i = 0; i < 64; ++i) {
        points.emplace_back(float((i * 97) % 600), float((i * 61) % 480));
    }
    return points;
}

void BM_FindMouseTargetIn2000Objects(benchmark::State& state)
{
    const swfbench::LibraryRun library;
    Tree tree = makeTree();
    const auto points = probes();
    const swfcore::PickRay ray;
    size_t i = 0;
    for (auto _ : state) {
        const auto& p = points[i++ % points.size()];
        benchmark::DoNotOptimize(tree.root->findMouseTarget(p.first, p.second, ray));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindMouseTargetIn2000Objects);

void BM_FlatBoundsLoopOver2000Leaves(benchmark::State& state)
{
    struct Box {
        float x, y;
        int id;
    };
    std::vector<Box> boxes;
    for (int b = 0; b < kBranches; ++b) {
        for (int l = 0; l < kLeavesPerBranch; ++l) {
            boxes.push_back({float(l * 12), float(b * 12), b * kLeavesPerBranch + l});
        }
    }
    const auto points = probes();
    size_t i = 0;
    for (auto _ : state) {
        const auto& p = points[i++ % points.size()];
        int found = -1;
        // Topmost first, as the display list is searched.
        for (size_t k = boxes.size(); k-- > 0;) {
            const Box& box = boxes[k];
            if (p.first >= box.x && p.first <= box.x + 10 && p.second >= box.y && p.second <= box.y + 10) {
                found = box.id;
                break;
            }
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FlatBoundsLoopOver2000Leaves);

// The fair peer: the same tree as plain structs (a matrix per branch and
// per leaf), walked from the top as a user's hit test would: the point
// mapped through the inverse of each branch's and each leaf's matrix, the
// first leaf whose square holds it wins.
void BM_PlainTreeWalkWithInverses(benchmark::State& state)
{
    struct Affine {
        float a, b, c, d, tx, ty;
        // The point through the inverse of this matrix.
        void unmap(float x, float y, float& outX, float& outY) const
        {
            const float det = a * d - b * c;
            const float k = det != 0.0f ? 1.0f / det : 0.0f;
            x -= tx;
            y -= ty;
            outX = (d * x - b * y) * k;
            outY = (a * y - c * x) * k;
        }
    };
    struct Branch {
        Affine matrix;
        std::vector<Affine> leaves;
    };
    std::vector<Branch> branches(kBranches);
    for (int b = 0; b < kBranches; ++b) {
        branches[size_t(b)].matrix = {1, 0, 0, 1, 0, float(b * 12)};
        for (int l = 0; l < kLeavesPerBranch; ++l) {
            branches[size_t(b)].leaves.push_back({1, 0, 0, 1, float(l * 12), 0});
        }
    }
    const auto points = probes();
    size_t i = 0;
    for (auto _ : state) {
        const auto& p = points[i++ % points.size()];
        int found = -1;
        for (int b = kBranches; b-- > 0 && found < 0;) {
            const Branch& branch = branches[size_t(b)];
            float bx, by;
            branch.matrix.unmap(p.first, p.second, bx, by);
            for (int l = kLeavesPerBranch; l-- > 0;) {
                float x, y;
                branch.leaves[size_t(l)].unmap(bx, by, x, y);
                if (x >= 0 && x <= 10 && y >= 0 && y <= 10) {
                    found = b * kLeavesPerBranch + l;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainTreeWalkWithInverses);

// Four levels of named containers, eight per level: the last one of each
// level leads on.
struct NamedTree {
    StrongRef<DisplayObjectContainer> root;
    std::vector<StrongRef<Character>> keep;
};

NamedTree makeNamedTree()
{
    NamedTree tree;
    tree.root = make<DisplayObjectContainer>(static_cast<swfcore::Player*>(nullptr), nullptr, -1, 4);
    DisplayObjectContainer* level = tree.root.get();
    const char* names[] = {"menu", "panel", "row", "label"};
    for (const char* name : names) {
        DisplayObjectContainer* next = nullptr;
        for (int i = 0; i < 8; ++i) {
            auto child = make<DisplayObjectContainer>(static_cast<swfcore::Player*>(nullptr), level, 1, 4);
            level->getDisplayList().addDisplayObject(child.get(), i + 1, false, nullptr, nullptr, 0, 0);
            const std::string own = i == 7 ? name : std::string(name) + std::to_string(i);
            child->setName(swfcore::String(own.c_str()));
            tree.keep.push_back(StrongRef<Character>(child.get()));
            next = child.get();
        }
        level = next;
    }
    return tree;
}

void BM_FindCharacterByFourSegmentPath(benchmark::State& state)
{
    const swfbench::LibraryRun library;
    NamedTree tree = makeNamedTree();
    swfcore::RenderFX host;
    for (auto _ : state) {
        benchmark::DoNotOptimize(host.findCharacter("menu.panel.row.label", tree.root.get()));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindCharacterByFourSegmentPath);

void BM_UnorderedMapLookupOfTheWholePath(benchmark::State& state)
{
    std::unordered_map<std::string, int> paths;
    const char* names[] = {"menu", "panel", "row", "label"};
    std::string prefix;
    for (const char* name : names) {
        for (int i = 0; i < 8; ++i) {
            const std::string own = i == 7 ? name : std::string(name) + std::to_string(i);
            paths[prefix + own] = int(paths.size());
        }
        prefix += std::string(name) + ".";
    }
    for (auto _ : state) {
        const std::string path = "menu.panel.row.label";
        benchmark::DoNotOptimize(paths.find(path));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnorderedMapLookupOfTheWholePath);

}  // namespace

}  // namespace bench_swfcore_input
