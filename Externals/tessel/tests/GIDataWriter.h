/*
 * Turns probes and light directions described by a test into the byte block and the k-d tree that
 * a baker reads. The block writer fills six tables side by side, then joins them behind a
 * description that records where each begins. The tree is built separately from positions alone,
 * so these must come in the block's probe order: the number a tree node stores is then also the
 * probe's index in the block. Neither writer keeps state between calls.
 */
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <numeric>
#include <vector>

#include "tessel/core/vector3d.h"
#include "tessel/scene/CGIProbeTree.h"
#include "tessel/scene/CGI_detail.h"

// Writers of baked global-illumination data for the tests: the data block
// with its six tables, and probe trees over a list of positions.
namespace tesseltest {

struct GIProbe {
    tessel::core::vector3df origin;
    tessel::core::vector3df normal{0, 1, 0};
    tessel::f32 offset = 0;
    // Per coefficient k, per sky cell: c0, c1, c2, c3.
    std::vector<std::array<tessel::f32, 4>> transfer[4];
    // Listed light indices and, per coefficient then per listed light, the
    // weights q0..q3.
    std::vector<tessel::u8> lights;
    // Entry j belongs to lights[j]; entries left out are written as zeros.
    std::vector<std::array<tessel::u8, 4>> weights[4];

    // The origin moved along the normal: origin (0, 0, 0), normal (0, 1, 0) and offset 0.5 give
    // (0, 0.5, 0). The offset is a true distance only for a normal of unit length.
    tessel::core::vector3df position() const { return origin + normal * offset; }
};

struct GIBlock {
    tessel::u32 kind = tessel::scene::kGIDataKindProbes;
    std::vector<tessel::core::vector3df> lightDirections;
    std::vector<GIProbe> probes;
    // Transfer records per (probe, coefficient): the light set's s x s.
    tessel::u32 cellsPerProbe = 1;
    // Written in place of the light count when set (lights the data claims).
    int lightCountOverride = -1;
};

class GIBlockWriter {
public:
    static std::vector<tessel::u8> write(const GIBlock& block)
    {
        using namespace tessel;
        using namespace tessel::scene;
        SGIDataDescription description;
        description.Kind = block.kind;
        // The override changes only the claimed count, not the light table, so a test can claim
        // more lights than were written. 0 is a valid override; negative values select the real
        // count.
        description.LightCount = block.lightCountOverride >= 0 ? static_cast<u32>(block.lightCountOverride)
                                                               : static_cast<u32>(block.lightDirections.size());
        std::vector<u8> lights, probes, references, transfer, lists, weights;
        for (const core::vector3df& direction : block.lightDirections) {
            std::vector<u8> record(kGILightRecordSize, 0);
            putVector(record, kGILightDirectionOffset, direction);
            append(lights, record);
        }
        u32 weightRecords = 0;
        for (const GIProbe& probe : block.probes) {
            std::vector<u8> record(kGIProbeRecordSize, 0);
            putVector(record, 0, probe.origin);
            putVector(record, 12, probe.normal);
            put(record, 24, probe.offset);
            append(probes, record);

            std::vector<u8> reference(kGIProbeLightReferenceSize, 0);
            // Both values are taken before this probe's own data is added. The first is a byte
            // offset into the lists, the second counts 4-byte weight records. If probe 0 lists two
            // lights, it adds 1 + 2 list bytes and 4 x 2 weight records, so probe 1 refers to 3
            // and 8.
            put(reference, 0, static_cast<u32>(lists.size()));
            put(reference, 4, weightRecords);
            append(references, reference);

            // The list starts with its length in one byte, so a probe can list at most 255 lights.
            lists.push_back(static_cast<u8>(probe.lights.size()));
            lists.insert(lists.end(), probe.lights.begin(), probe.lights.end());
            for (u32 k = 0; k < 4; ++k) {
                // Every coefficient gets exactly cellsPerProbe records, padded with zeros, so
                // record i of coefficient k of probe p sits at index (p * 4 + k) * cellsPerProbe +
                // i.
                for (u32 i = 0; i < block.cellsPerProbe; ++i) {
                    const std::array<f32, 4> c =
                        i < probe.transfer[k].size() ? probe.transfer[k][i] : std::array<f32, 4>{0, 0, 0, 0};
                    std::vector<u8> bytes(kGITransferRecordSize, 0);
                    for (u32 j = 0; j < 4; ++j) {
                        put(bytes, j * 4, c[j]);
                    }
                    append(transfer, bytes);
                }
                for (size_t j = 0; j < probe.lights.size(); ++j) {
                    const std::array<u8, 4> q =
                        j < probe.weights[k].size() ? probe.weights[k][j] : std::array<u8, 4>{0, 0, 0, 0};
                    weights.insert(weights.end(), q.begin(), q.end());
                    ++weightRecords;
                }
            }
        }
        // Room for the description comes first, so the offsets that follow count from the start of
        // the block. The description itself is copied in last, once all six are known.
        std::vector<u8> out(sizeof(SGIDataDescription), 0);
        description.LightsOffset = place(out, lights);
        description.ProbesOffset = place(out, probes);
        description.ProbeLightReferencesOffset = place(out, references);
        description.TransferOffset = place(out, transfer);
        description.LightIndexListsOffset = place(out, lists);
        description.LightWeightsOffset = place(out, weights);
        std::memcpy(out.data(), &description, sizeof description);
        return out;
    }

    // Overwrites bytes in place and never grows the vector: at + sizeof(T) must already fit. The
    // type of `value` decides how many bytes are written, and memcpy allows an unaligned `at`.
    template <class T>
    static void put(std::vector<tessel::u8>& bytes, size_t at, T value)
    {
        std::memcpy(bytes.data() + at, &value, sizeof value);
    }

private:
    static void putVector(std::vector<tessel::u8>& bytes, size_t at, const tessel::core::vector3df& v)
    {
        put(bytes, at, v.X);
        put(bytes, at + 4, v.Y);
        put(bytes, at + 8, v.Z);
    }
    static void append(std::vector<tessel::u8>& to, const std::vector<tessel::u8>& bytes)
    {
        to.insert(to.end(), bytes.begin(), bytes.end());
    }
    static tessel::u32 place(std::vector<tessel::u8>& out, const std::vector<tessel::u8>& table)
    {
        // The size before appending is the table's offset; an empty table shares its offset with
        // the next one.
        const tessel::u32 at = static_cast<tessel::u32>(out.size());
        append(out, table);
        return at;
    }
};

// A balanced k-d tree over `positions` in the baked node layout: each node
// holds the median probe of its range on the axis of its depth, and the two
// children of a node are allocated as a pair.
class GIProbeTreeWriter {
public:
    static tessel::scene::CGIProbeTree write(const std::vector<tessel::core::vector3df>& positions)
    {
        tessel::scene::CGIProbeTree tree;
        tree.Positions = positions;
        for (tessel::u32 i = 0; i < positions.size(); ++i) {
            tree.setEnabled(i, true);
        }
        if (positions.empty()) {
            return tree;
        }
        std::vector<tessel::u32> order(positions.size());
        std::iota(order.begin(), order.end(), 0u);
        // The root's three words must exist before build runs, as build fills a node that is
        // already allocated.
        tree.Nodes.resize(3, 0);
        build(tree, 0, order, 0);
        return tree;
    }

private:
    // Fills `node` and recurses into its two halves. The subset is passed by value because each
    // level sorts its own copy on a different axis.
    static void build(tessel::scene::CGIProbeTree& tree, tessel::u32 node, std::vector<tessel::u32> subset,
                      tessel::u32 depth)
    {
        using tessel::u32;
        u32* words = &tree.Nodes[node * 3];
        if (subset.empty()) {
            words[0] = tessel::scene::CGIProbeTree::kEmptyLeaf;
            return;
        }
        if (subset.size() == 1) {
            // A leaf that holds a probe: axis 3 with a step that is not 0.
            words[0] = 3u | (1u << 2);
            words[2] = subset[0];
            return;
        }
        const u32 axis = depth % 3;
        // Puts smaller coordinates to the left of the median; probes with equal coordinates can
        // land on either side.
        std::sort(subset.begin(), subset.end(),
                  [&](u32 a, u32 b) { return tree.Positions[a][axis] < tree.Positions[b][axis]; });
        // Five probes split into 2, the median and 2. Two probes split into 1, the median and
        // none, so the right child becomes an empty leaf.
        const size_t middle = subset.size() / 2;
        const u32 probe = subset[middle];
        const u32 pair = static_cast<u32>(tree.Nodes.size() / 3);
        tree.Nodes.resize(tree.Nodes.size() + 6, 0);
        // The resize may have moved the storage, so the pointer has to be fetched again.
        words = &tree.Nodes[node * 3];
        // The low two bits hold the axis, the rest the step from this node to its pair. A root
        // split on axis 0 with its pair at node 1 stores 4.
        words[0] = axis | ((pair - node) << 2);
        words[1] = std::bit_cast<u32>(tree.Positions[probe][axis]);
        words[2] = probe;
        // Both children were allocated above, so the right one stays at pair + 1 however many
        // nodes the left subtree adds.
        build(tree, pair, std::vector<u32>(subset.begin(), subset.begin() + static_cast<long>(middle)), depth + 1);
        build(tree, pair + 1, std::vector<u32>(subset.begin() + static_cast<long>(middle) + 1, subset.end()),
              depth + 1);
    }
};

}  // namespace tesseltest
