// The GUI's lists. The table orders 1,000 rows by a column with its stable
// bubble sort, each run turning the previous order round (ascending, then
// descending); the peer sorts the same rows, held as plain vectors of texts,
// with std::stable_sort the same way. A list box of 10,000 items finds the one
// item starting with the typed letter, at the end; the peer runs std::find_if
// over the same texts with the same case-blind prefix test.
#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/IGUIListBox.h"
#include "tessel/gui/IGUITable.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CScreenRenderTarget.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"

namespace bench_gui_lists {

namespace {

using tessel::u32;
using tessel::core::recti;

constexpr int kRows = 1000;
constexpr int kItems = 10000;

// A row's texts: a name that repeats every 97 rows, so that equal keys test
// the stability, a team and a number.
std::vector<std::wstring> rowTexts(int r)
{
    return {L"Driver " + std::to_wstring((r * 7919) % 97), L"Team " + std::to_wstring(r % 13), std::to_wstring(r)};
}

struct GUIScene {
    boost::intrusive_ptr<tessel::video::IVideoDriver> driver{new tessel::video::CNullDriver(nullptr)};
    boost::intrusive_ptr<tessel::gui::CGUIEnvironment> environment;

    GUIScene()
    {
        driver->pushRenderTarget(new tessel::video::CScreenRenderTarget(driver.get(), {640, 480}));
        environment = new tessel::gui::CGUIEnvironment(nullptr, driver.get(), nullptr);
    }
};

void BM_TableOrderRows1000(benchmark::State& state)
{
    GUIScene scene;
    const boost::intrusive_ptr<tessel::gui::IGUITable> table = scene.environment->addTable(recti(20, 20, 420, 320));
    for (const wchar_t* name : {L"Driver", L"Team", L"Number"}) {
        table->addColumn(name);
    }
    for (int r = 0; r < kRows; ++r) {
        table->addRow(static_cast<u32>(r));
        const std::vector<std::wstring> texts = rowTexts(r);
        for (u32 c = 0; c < 3; ++c) {
            table->setCellText(static_cast<u32>(r), c, texts[c].c_str());
        }
    }
    bool ascending = true;
    for (auto _ : state) {
        table->orderRows(0, ascending ? tessel::gui::EGOM_ASCENDING : tessel::gui::EGOM_DESCENDING);
        ascending = !ascending;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TableOrderRows1000)->Unit(benchmark::kMillisecond);

// The peer: the same rows and the same alternation with std::stable_sort.
void BM_StableSortRows1000(benchmark::State& state)
{
    std::vector<std::vector<std::wstring>> rows;
    for (int r = 0; r < kRows; ++r) {
        rows.push_back(rowTexts(r));
    }
    bool ascending = true;
    for (auto _ : state) {
        if (ascending) {
            std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a[0] < b[0]; });
        } else {
            std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return b[0] < a[0]; });
        }
        ascending = !ascending;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StableSortRows1000)->Unit(benchmark::kMillisecond);

std::wstring itemText(int i)
{
    // Only the last item starts with "z".
    return (i == kItems - 1 ? L"zeta " : L"item ") + std::to_wstring(i);
}

void BM_ListBoxTypeAhead10000(benchmark::State& state)
{
    GUIScene scene;
    const boost::intrusive_ptr<tessel::gui::IGUIListBox> list = scene.environment->addListBox(recti(20, 20, 220, 320));
    for (int i = 0; i < kItems; ++i) {
        list->addItem(itemText(i).c_str());
    }
    // The same letter typed again and again steps on from the selection;
    // with the first item selected it searches the whole list.
    zkf::KeyEvent key(zkf::IET_KEY_PRESSED);
    key.mKeyCode = -1;
    key.mCharacter = L'Z';
    for (auto _ : state) {
        list->setSelected(0);
        list->OnEvent(key);
        benchmark::DoNotOptimize(list->getSelected());
    }
    if (list->getSelected() != kItems - 1) {
        state.SkipWithError("the search did not find the last item");
    }
}
BENCHMARK(BM_ListBoxTypeAhead10000);

// The peer: std::find_if from the item after the selection, with the same
// case-blind prefix test.
void BM_FindIfPrefix10000(benchmark::State& state)
{
    std::vector<std::wstring> items;
    for (int i = 0; i < kItems; ++i) {
        items.push_back(itemText(i));
    }
    const std::wstring typed = L"Z";
    const auto startsWith = [&typed](const std::wstring& text) {
        if (text.size() < typed.size()) {
            return false;
        }
        for (size_t i = 0; i < typed.size(); ++i) {
            if (std::towlower(static_cast<wint_t>(text[i])) != std::towlower(static_cast<wint_t>(typed[i]))) {
                return false;
            }
        }
        return true;
    };
    for (auto _ : state) {
        const auto found = std::find_if(items.begin() + 1, items.end(), startsWith);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_FindIfPrefix10000);

}  // namespace

}  // namespace bench_gui_lists
