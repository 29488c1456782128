/*
 * Checks the nearest-probe search of CGIProbeTree against a brute-force scan of the same
 * positions, then against hand-built node arrays that are damaged or shared. The regular cases
 * take their tree from GIProbeTreeWriter and compare index lists, so order counts as well as
 * membership. The later cases write Nodes directly, three 32-bit words per node, and enable the
 * probes themselves. Most searches go through a helper that watches for writes beyond the
 * requested capacity.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <vector>

#include "GIDataWriter.h"
#include "tessel/scene/CGIProbeTree.h"

namespace tessel::scene {
namespace {

using core::vector3df;

// The nearest enabled probes by brute force, ties in index order.
std::vector<s32> bruteNearest(const CGIProbeTree& tree, u32 capacity, const vector3df& position, f32 radius,
                              s32 excluded)
{
    std::vector<s32> found;
    for (u32 i = 0; i < tree.Positions.size(); ++i) {
        // The comparison is strict, so a probe exactly at the radius is left out. A radius of
        // 3.4028235e38, the largest finite float, squares to infinity and lets in every probe at a
        // finite distance.
        if (tree.isEnabled(i) && static_cast<s32>(i) != excluded &&
            tree.Positions[i].getDistanceFromSQ(position) < radius * radius) {
            found.push_back(static_cast<s32>(i));
        }
    }
    std::stable_sort(found.begin(), found.end(), [&](s32 a, s32 b) {
        return tree.Positions[a].getDistanceFromSQ(position) < tree.Positions[b].getDistanceFromSQ(position);
    });
    // The cut comes after the sort, so the capacity drops the farthest probes and not those with
    // the highest indices.
    found.resize(std::min<size_t>(found.size(), capacity));
    return found;
}

std::vector<s32> nearest(const CGIProbeTree& tree, u32 capacity, const vector3df& position, f32 radius,
                         s32 excluded = -1)
{
    // One slot more than the search is told of, filled with -7, which is neither a probe index nor
    // the -1 that excludes nothing.
    std::vector<s32> out(capacity + 1, -7);
    const u32 count = tree.findNearest(out.data(), capacity, position, radius, excluded);
    EXPECT_EQ(out[capacity], -7) << "wrote past the capacity";
    out.resize(count);
    return out;
}

// A grid of probes with distinct distances from the query points below.
std::vector<vector3df> gridPositions()
{
    // Makes 5 * 4 * 3 = 60 probes, and the one at x, y, z has index x * 12 + y * 3 + z. Index 31
    // is therefore x 2, y 2, z 1, at (4.02, 6.02, 5.06).
    std::vector<vector3df> positions;
    for (int x = 0; x < 5; ++x) {
        for (int y = 0; y < 4; ++y) {
            for (int z = 0; z < 3; ++z) {
                positions.emplace_back(x * 2.0f + 0.01f * y, y * 3.0f + 0.02f * z, z * 5.0f + 0.03f * x);
            }
        }
    }
    return positions;
}

TEST(GIProbeTreeTest, FindsTheNearestFirstWithinTheRadius)
{
    const CGIProbeTree tree = tesseltest::GIProbeTreeWriter::write(gridPositions());
    // Excluding probe 31 takes away the nearest answer for that query. The query at -20 with
    // radius 5 reaches nothing and expects an empty list, and capacity 60 asks for the whole grid
    // in order.
    const struct {
        vector3df position;
        u32 capacity;
        f32 radius;
        s32 excluded;
    } cases[] = {
        {{0.2f, 0.1f, 0.3f}, 8, 3.4028235e38f, -1},
        {{4.1f, 5.2f, 6.3f}, 8, 3.4028235e38f, -1},
        {{4.1f, 5.2f, 6.3f}, 3, 3.4028235e38f, -1},
        {{4.1f, 5.2f, 6.3f}, 8, 3.5f, -1},
        {{4.1f, 5.2f, 6.3f}, 8, 3.4028235e38f, 31},
        {{-20, -20, -20}, 4, 3.4028235e38f, -1},
        {{-20, -20, -20}, 4, 5.0f, -1},
        {{8.0f, 9.0f, 10.0f}, 1, 3.4028235e38f, -1},
        {{7.3f, 1.4f, 2.2f}, 60, 3.4028235e38f, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position.X << "," << c.position.Y << "," << c.position.Z << " cap "
                                        << c.capacity << " r " << c.radius);
        EXPECT_EQ(nearest(tree, c.capacity, c.position, c.radius, c.excluded),
                  bruteNearest(tree, c.capacity, c.position, c.radius, c.excluded));
    }
}

TEST(GIProbeTreeTest, DisabledProbesAreNeverOffered)
{
    CGIProbeTree tree = tesseltest::GIProbeTreeWriter::write(gridPositions());
    const vector3df position(4.1f, 5.2f, 6.3f);
    const std::vector<s32> before = nearest(tree, 2, position, 3.4028235e38f);
    ASSERT_EQ(before.size(), 2u);
    // With the nearest probe off, the second one moves up and the search has to find a third to
    // fill the capacity of 2.
    tree.setEnabled(static_cast<u32>(before[0]), false);
    const std::vector<s32> after = nearest(tree, 2, position, 3.4028235e38f);
    EXPECT_EQ(after[0], before[1]);
    EXPECT_EQ(after, bruteNearest(tree, 2, position, 3.4028235e38f, -1));
}

TEST(GIProbeTreeTest, EmptyTreeOrNoCapacityFindsNothing)
{
    const CGIProbeTree empty;
    s32 out[4] = {-7, -7, -7, -7};
    EXPECT_EQ(empty.findNearest(out, 4, vector3df(), 10.0f, -1), 0u);
    const CGIProbeTree tree = tesseltest::GIProbeTreeWriter::write(gridPositions());
    EXPECT_EQ(tree.findNearest(out, 0, vector3df(), 10.0f, -1), 0u);
    EXPECT_EQ(out[0], -7);
    // A tree whose only node is an empty leaf.
    CGIProbeTree leafOnly;
    // The position is enabled and lies at the query point, so it would be found by a search that
    // looked at positions without going through the nodes.
    leafOnly.Positions = {vector3df()};
    leafOnly.setEnabled(0, true);
    leafOnly.Nodes = {CGIProbeTree::kEmptyLeaf, 0, 0};
    EXPECT_EQ(leafOnly.findNearest(out, 4, vector3df(), 10.0f, -1), 0u);
}

// Steps and probe indices come from baked data: a step of 0 (which would
// loop), a step past the nodes and a probe index past the positions end
// their branch or are skipped, and the rest of the tree is still searched.
TEST(GIProbeTreeTest, BrokenStepsAndIndicesEndTheirBranch)
{
    const std::vector<vector3df> positions = {{0, 0, 0}, {1, 0, 0}, {-1, 0, 0}};
    // Packs one node: the low two bits of the first word hold the axis, with 3 for a leaf, and the
    // bits above hold the step to the first child, which the second child follows. node(3, 1, 0,
    // 2) has the first word 3 | 4 = 7.
    auto node = [](u32 axis, u32 step, f32 split, u32 probe) {
        return std::vector<u32>{axis | (step << 2), std::bit_cast<u32>(split), probe};
    };
    auto tree = [&](std::vector<std::vector<u32>> nodes) {
        CGIProbeTree t;
        t.Positions = positions;
        for (u32 i = 0; i < positions.size(); ++i) {
            t.setEnabled(i, true);
        }
        for (const auto& n : nodes) {
            t.Nodes.insert(t.Nodes.end(), n.begin(), n.end());
        }
        return t;
    };
    // The query at x = -0.4 is 0.4 from probe 0, 0.6 from probe 2 and 1.4 from probe 1, hence 0,
    // 2, 1 for the intact tree. A root with a bad step still gives its own probe, and a root with
    // a bad probe still leads to both leaves. In the truncated pair the second child would be node
    // 2 of an array that ends at node 1, so probe 1 is lost.
    const struct {
        const char* what;
        CGIProbeTree tree;
        std::vector<s32> expected;
    } cases[] = {
        {"well formed", tree({node(0, 1, 0, 0), node(3, 1, 0, 2), node(3, 1, 0, 1)}), {0, 2, 1}},
        {"root step 0", tree({node(0, 0, 0, 0), node(3, 1, 0, 2), node(3, 1, 0, 1)}), {0}},
        {"step past the end", tree({node(0, 5, 0, 0), node(3, 1, 0, 2), node(3, 1, 0, 1)}), {0}},
        {"leaf probe out of range", tree({node(0, 1, 0, 0), node(3, 1, 0, 99), node(3, 1, 0, 1)}), {0, 1}},
        {"node probe out of range", tree({node(0, 1, 0, 1000), node(3, 1, 0, 2), node(3, 1, 0, 1)}), {2, 1}},
        {"truncated pair", tree({node(0, 1, 0, 0), node(3, 1, 0, 2)}), {0, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(nearest(c.tree, 4, vector3df(-0.4f, 0, 0), 3.4028235e38f), c.expected);
    }
}

// Subtrees shared by many steps cannot make the walk visit more nodes than
// the tree holds.
TEST(GIProbeTreeTest, SharedSubtreesEndTheWalk)
{
    CGIProbeTree tree;
    tree.Positions = {vector3df(0, 0, 0)};
    tree.setEnabled(0, true);
    // Every node's children are the next two nodes, and the split is at the
    // query, so every branch is walked both ways.
    const u32 count = 200;
    // Nodes 198 and 199 are the empty leaves; the others have axis 0 and step 1, so their first
    // word is 4. Without a limit on visits the number of paths would grow like the Fibonacci
    // numbers.
    for (u32 i = 0; i < count; ++i) {
        const bool last = i + 2 >= count;
        tree.Nodes.insert(tree.Nodes.end(), {last ? CGIProbeTree::kEmptyLeaf : (0u | (1u << 2)), 0u, 0u});
    }
    s32 out[4];
    // Each inner node names probe 0, yet it may be listed once.
    EXPECT_EQ(tree.findNearest(out, 4, vector3df(), 3.4028235e38f, -1), 1u);
    EXPECT_EQ(out[0], 0);
}

}  // namespace
}  // namespace tessel::scene
