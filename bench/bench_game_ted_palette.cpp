// The track editor palette's open row of 200 items beside a plain scan:
// - HitTest from the popup's root for a point over the last item, so that
//   every item is tested (the tree walk, the virtual window casts and the
//   origin sums of each node);
// - the row's layout and its scroll to a pointer, as each frame of an open
//   palette does it;
// - the same 200 item rectangles, in screen pixels, scanned in a plain loop
//   for the first that holds the same point.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Game/TrackEditor/UIWidgets.h"
#include "tessel/core/rect.h"

namespace bench_game_ted_palette {

namespace {

using tessel::core::recti;
using tessel::core::vector2di;

constexpr int kItems = 200;
constexpr int32_t kSpacing = 8;
constexpr int32_t kCell = 16;

// A root at the pointer, one opened category label (frameless) and its row
// of items of a few widths, laid out as the popup lays them.
struct PaletteRow {
    PaletteRow()
    {
        root = new UIWindow();
        root->position = vector2di(640, 360);
        auto* label = new UIText();
        label->position = vector2di(-40, -50);
        label->size = vector2di(80, 28);
        label->flags = UINode::kFrameless;
        UINode::AppendChild(root, label);
        category = label;
        for (int i = 0; i < kItems; ++i) {
            auto* item = new UIText();
            item->size = vector2di(48 + 8 * (i % 5), 28);
            item->flags = UINode::kPaletteItem;
            item->text = "TEMPLATE";
            UINode::AppendChild(category, item);
        }
        UINode::LayoutRow(category, kSpacing);
    }
    ~PaletteRow() { UINode::DestroyTree(root); }
    PaletteRow(const PaletteRow&) = delete;
    PaletteRow& operator=(const PaletteRow&) = delete;

    vector2di LastItemCentre() const
    {
        UINode* last = UINode::LastChild(category);
        return UINode::AbsolutePosition(last) + vector2di(last->AsWindow()->size.X / 2, 14);
    }

    UIWindow* root = nullptr;
    UINode* category = nullptr;
};

void BM_PaletteRowHitTest(benchmark::State& state)
{
    PaletteRow row;
    const vector2di point = row.LastItemCentre();
    UINode* const last = UINode::LastChild(row.category);
    for (auto _ : state) {
        UINode* hit = UINode::HitTest(row.root, point);
        benchmark::DoNotOptimize(hit);
    }
    if (UINode::HitTest(row.root, point) != last) {
        state.SkipWithError("the point is not over the last item");
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_PaletteRowHitTest);

void BM_PaletteRowLayoutAndScroll(benchmark::State& state)
{
    PaletteRow row;
    // A pointer a little right of the row's centre, in the label's frame.
    const vector2di pointer(3 * kCell + 5, 10);
    for (auto _ : state) {
        UINode::LayoutRow(row.category, kSpacing);
        UINode::ScrollRowTo(row.category, pointer, kCell);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_PaletteRowLayoutAndScroll);

void BM_RectangleScan(benchmark::State& state)
{
    PaletteRow row;
    std::vector<recti> rectangles;
    rectangles.reserve(kItems);
    for (UINode* item = row.category->firstChild; item != nullptr; item = item->nextSibling) {
        const vector2di corner = UINode::AbsolutePosition(item);
        rectangles.emplace_back(corner, corner + item->AsWindow()->size);
    }
    const vector2di point = row.LastItemCentre();
    for (auto _ : state) {
        int found = -1;
        for (int i = 0; i < static_cast<int>(rectangles.size()); ++i) {
            const recti& r = rectangles[static_cast<size_t>(i)];
            if (r.UpperLeftCorner.X <= point.X && point.X < r.LowerRightCorner.X && r.UpperLeftCorner.Y <= point.Y &&
                point.Y < r.LowerRightCorner.Y) {
                found = i;
                break;
            }
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_RectangleScan);

}  // namespace

}  // namespace bench_game_ted_palette
