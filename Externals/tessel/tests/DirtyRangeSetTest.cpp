/*
 * Checks how byte ranges are collected, joined and copied out of IBuffer::CDirtyRangeSet. The
 * tests feed half-open [start, end) pairs in through addAll, read the list back through rangesOf
 * and compare whole lists, so order counts as much as content. A gap is the largest distance
 * between two ranges that still joins them. Arrays filled by the flatten calls go back through
 * core::releaseProcessBuffer.
 */
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tessel/core/ProcessBuffer.h"
#include "tessel/video/CDirtyRangeSet.h"

namespace tessel::video {
namespace {

using CDirtyRangeSet = IBuffer::CDirtyRangeSet;
using Ranges = std::vector<std::pair<u32, u32>>;

// [offset, end) pairs in list order.
Ranges rangesOf(const CDirtyRangeSet& set)
{
    Ranges ranges;
    CDirtyRangeSet::SRange range;
    for (u32 i = 0; set.getRange(i, range); ++i) {
        ranges.emplace_back(range.Offset, range.Offset + range.Size);
    }
    return ranges;
}

void addAll(CDirtyRangeSet& set, const Ranges& ranges, u32 gap)
{
    // add takes a size, hence end - start. A range that does not join the newest one goes in front
    // of it, so the order of the pairs matters.
    for (const auto& [start, end] : ranges) {
        set.add(start, end - start, gap);
    }
}

Ranges rangesOf(const CDirtyRangeSet::SRange* array, u32 count)
{
    Ranges ranges;
    for (u32 i = 0; i < count; ++i) {
        ranges.emplace_back(array[i].Offset, array[i].Offset + array[i].Size);
    }
    return ranges;
}

TEST(DirtyRangeSet, AddAndNormalize)
{
    struct Case {
        const char* name;
        Ranges added;
        u32 gap;
        Ranges afterAdd;  // newest first
        Ranges afterNormalize;
    };
    // In the third case {5, 105} joins {0, 10}, the newest, and its overlap with {100, 110} stays
    // until normalize works on the whole list. In the last case 1 + 0xFFFFFFFF would wrap to 0 in
    // 32 bits, so the gap comparison must not depend on such a sum.
    const Case cases[] = {
        {"gap 2 joins", {{0, 10}, {12, 17}}, 2, {{0, 17}}, {{0, 17}}},
        {"gap 1 keeps apart", {{0, 10}, {12, 17}}, 1, {{12, 17}, {0, 10}}, {{0, 10}, {12, 17}}},
        {"only the newest is compared", {{100, 110}, {0, 10}, {5, 105}}, 0, {{0, 105}, {100, 110}}, {{0, 110}}},
        {"contained range",
         {{0, 100}, {500, 510}, {10, 20}},
         0,
         {{10, 20}, {500, 510}, {0, 100}},
         {{0, 100}, {500, 510}}},
        {"touching ranges with gap 0", {{20, 30}, {0, 10}, {10, 20}}, 0, {{0, 20}, {20, 30}}, {{0, 30}}},
        {"before the newest", {{50, 60}, {30, 45}}, 5, {{30, 60}}, {{30, 60}}},
        {"ties by size", {{0, 4}, {50, 52}, {0, 2}}, 0, {{0, 2}, {50, 52}, {0, 4}}, {{0, 4}, {50, 52}}},
        {"end of the address space",
         {{0xFFFFFFF0u, 0xFFFFFFFFu}, {0, 1}},
         0xFFFFFFFFu,
         {{0, 0xFFFFFFFFu}},
         {{0, 0xFFFFFFFFu}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDirtyRangeSet set;
        addAll(set, c.added, c.gap);
        EXPECT_EQ(rangesOf(set), c.afterAdd);
        set.normalize(c.gap);
        EXPECT_EQ(rangesOf(set), c.afterNormalize);
    }
}

TEST(DirtyRangeSet, MergeAndFlatten)
{
    struct Case {
        const char* name;
        Ranges first;
        Ranges second;
        u32 gap;
        Ranges merged;
    };
    const Case cases[] = {
        {"both empty", {}, {}, 0, {}},
        {"into empty", {}, {{0, 5}, {10, 20}}, 0, {{0, 5}, {10, 20}}},
        {"interleaved", {{0, 5}, {20, 30}}, {{6, 8}, {40, 50}}, 0, {{0, 5}, {6, 8}, {20, 30}, {40, 50}}},
        {"within gap", {{0, 5}, {20, 30}}, {{6, 8}, {40, 50}}, 1, {{0, 8}, {20, 30}, {40, 50}}},
        {"overlapping", {{0, 10}, {30, 40}}, {{5, 35}}, 0, {{0, 40}}},
        {"equal offsets", {{10, 12}}, {{10, 20}}, 0, {{10, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDirtyRangeSet set;
        CDirtyRangeSet other;
        // Added back to front so that the lists are sorted.
        addAll(set, Ranges(c.first.rbegin(), c.first.rend()), 0);
        addAll(other, Ranges(c.second.rbegin(), c.second.rend()), 0);
        // The argument is only read, so its list must be unchanged below. With gap 1, {0, 5} and
        // {6, 8} join into {0, 8}, while 8 to 20 is too far.
        set.merge(c.gap, other);
        EXPECT_EQ(rangesOf(set), c.merged);
        EXPECT_EQ(rangesOf(other), c.second);

        // flatten empties the set, so the merged list has to be compared before this point.
        CDirtyRangeSet::SRange* array = nullptr;
        const u32 count = set.flatten(array);
        EXPECT_EQ(rangesOf(array, count), c.merged);
        EXPECT_TRUE(set.empty());
        core::releaseProcessBuffer(array);
    }
}

TEST(DirtyRangeSet, FlattenSets)
{
    CDirtyRangeSet sets[3];
    CDirtyRangeSet::SRange* array = nullptr;
    EXPECT_EQ(CDirtyRangeSet::flattenSets(sets, 3, 0, array), 0u);
    EXPECT_EQ(array, nullptr);

    // One non-empty set: copied in list order, without coalescing.
    addAll(sets[1], {{10, 20}, {0, 8}}, 0);
    u32 count = CDirtyRangeSet::flattenSets(sets, 2, 100, array);
    EXPECT_EQ(rangesOf(array, count), (Ranges{{0, 8}, {10, 20}}));

    sets[1].normalize(0);
    addAll(sets[2], {{50, 60}, {25, 30}}, 0);
    addAll(sets[0], {{22, 24}}, 0);
    struct Case {
        u32 gap;
        Ranges expected;
    };
    const Case cases[] = {
        {0, {{0, 8}, {10, 20}, {22, 24}, {25, 30}, {50, 60}}},
        {2, {{0, 30}, {50, 60}}},
        {20, {{0, 60}}},
    };
    // The same sets and array pointer serve all three calls, so flattenSets must leave the sets
    // filled. Gap 2 closes 8 to 10, 20 to 22 and 24 to 25 but not 30 to 50; gap 20 closes that one
    // as well.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        count = CDirtyRangeSet::flattenSets(sets, 3, c.gap, array);
        EXPECT_EQ(rangesOf(array, count), c.expected);
    }
    EXPECT_EQ(rangesOf(sets[2]), (Ranges{{25, 30}, {50, 60}}));
    core::releaseProcessBuffer(array);
}

TEST(DirtyRangeSet, ManyNodesGoBackToThePool)
{
    for (int round = 0; round < 3; ++round) {
        CDirtyRangeSet set;
        for (u32 i = 0; i < 1000; ++i) {
            // Offsets fall from 9990 to 0 with 5 free bytes between neighbours. Gap 0 therefore
            // keeps 1000 ranges, and normalize(5) folds them into one that ends at 9990 + 5.
            set.add((999 - i) * 10, 5, 0);
        }
        EXPECT_EQ(set.getRangeCount(), 1000u);
        set.normalize(5);
        EXPECT_EQ(rangesOf(set), (Ranges{{0, 9995}}));
    }
}

}  // namespace
}  // namespace tessel::video
