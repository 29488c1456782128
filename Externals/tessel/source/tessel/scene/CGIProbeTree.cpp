#include "tessel/scene/CGIProbeTree.h"

#include <bit>
#include <cstring>

namespace tessel::scene {

namespace {

// The result list of one search, sorted nearest first.
class CNearestList {
public:
    CNearestList(s32* indices, u32 capacity, f32 radiusSQ, s32 excluded)
        : m_indices(indices), m_capacity(capacity), m_radiusSQ(radiusSQ), m_excluded(excluded)
    {
    }

    f32 radiusSQ() const { return m_radiusSQ; }
    u32 count() const { return m_count; }

    void offer(s32 index, f32 distanceSQ)
    {
        if (index == m_excluded || !(distanceSQ < m_radiusSQ)) {
            return;
        }
        // Only damaged data names a probe in two nodes; it is kept once.
        for (u32 i = 0; i < m_count; ++i) {
            if (m_indices[i] == index) {
                return;
            }
        }
        // After every kept entry of equal or smaller distance.
        u32 at = m_count;
        while (at > 0 && m_distances[at - 1] > distanceSQ) {
            --at;
        }
        if (at >= m_capacity) {
            return;
        }
        const u32 last = m_count < m_capacity ? m_count : m_capacity - 1;
        for (u32 i = last; i > at; --i) {
            m_indices[i] = m_indices[i - 1];
            m_distances[i] = m_distances[i - 1];
        }
        m_indices[at] = index;
        m_distances[at] = distanceSQ;
        if (m_count < m_capacity) {
            ++m_count;
            return;
        }
        // Full: the farthest dropped out, and nothing farther than the new
        // farthest can enter any more.
        m_radiusSQ = m_distances[m_capacity - 1];
    }

    static constexpr u32 kMaxCapacity = 64;

private:
    s32* m_indices;
    u32 m_capacity;
    f32 m_radiusSQ;
    s32 m_excluded;
    u32 m_count = 0;
    f32 m_distances[kMaxCapacity] = {};
};

}  // namespace

bool CGIProbeTree::isEnabled(u32 probe) const
{
    const u32 word = probe / 32;
    return word < Enabled.size() && (Enabled[word] >> (probe % 32) & 1u) != 0;
}

void CGIProbeTree::setEnabled(u32 probe, bool enabled)
{
    const u32 word = probe / 32;
    if (word >= Enabled.size()) {
        Enabled.resize(word + 1, 0);
    }
    const u32 bit = 1u << (probe % 32);
    Enabled[word] = enabled ? (Enabled[word] | bit) : (Enabled[word] & ~bit);
}

u32 CGIProbeTree::findNearest(s32* indices, u32 capacity, const core::vector3df& position, f32 radius,
                              s32 excluded) const
{
    if (Nodes.size() < 3 || capacity == 0 || indices == nullptr) {
        return 0;
    }
    if (capacity > CNearestList::kMaxCapacity) {
        capacity = CNearestList::kMaxCapacity;
    }
    CNearestList nearest(indices, capacity, radius * radius, excluded);
    const u64 wordCount = Nodes.size();

    auto offerProbe = [&](u32 probe) {
        if (probe >= Positions.size() || !isEnabled(probe)) {
            return;
        }
        nearest.offer(static_cast<s32>(probe), Positions[probe].getDistanceFromSQ(position));
    };
    auto split = [&](u64 node) { return std::bit_cast<f32>(Nodes[node + 1]); };
    // The child of `node` on one side; false when the step leaves the tree or
    // does not move forward (which would loop).
    auto child = [&](u64 node, bool above, u64& out) {
        const u64 step = Nodes[node] >> 2;
        if (step == 0) {
            return false;
        }
        out = node + 3 * (step + (above ? 1 : 0));
        return out + 3 <= wordCount;
    };

    // Every node is visited at most once in a well-formed tree; the budget
    // keeps data whose steps share subtrees from making the walk explode.
    u64 budget = wordCount / 3;
    std::vector<u64> path;
    auto descend = [&](u64 node) {
        for (;;) {
            if (budget == 0) {
                return;
            }
            --budget;
            path.push_back(node);
            const u32 word0 = Nodes[node];
            const u32 axis = word0 & 3u;
            if (axis == kLeafAxis) {
                if (word0 != kEmptyLeaf) {
                    offerProbe(Nodes[node + 2]);
                }
                return;
            }
            if (!child(node, split(node) < position[axis], node)) {
                return;
            }
        }
    };

    descend(0);
    while (!path.empty()) {
        const u64 node = path.back();
        path.pop_back();
        const u32 axis = Nodes[node] & 3u;
        if (axis == kLeafAxis) {
            continue;
        }
        const f32 gap = split(node) - position[axis];
        if (!(gap * gap <= nearest.radiusSQ())) {
            continue;
        }
        offerProbe(Nodes[node + 2]);
        u64 other;
        if (child(node, !(split(node) < position[axis]), other)) {
            descend(other);
        }
    }
    return nearest.count();
}

}  // namespace tessel::scene
