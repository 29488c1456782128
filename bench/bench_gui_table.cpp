// A table drawn on the null driver: 10,000 rows beside 20 rows in the same
// rectangle. Only the rows in view are drawn, so the ratio stays near 1.
#include <string>

#include <benchmark/benchmark.h>

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/IGUIScrollBar.h"
#include "tessel/gui/IGUITable.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CScreenRenderTarget.h"

namespace bench_gui_table {

namespace {

using tessel::core::recti;

struct TableScene {
    boost::intrusive_ptr<tessel::video::IVideoDriver> driver{new tessel::video::CNullDriver(nullptr)};
    boost::intrusive_ptr<tessel::gui::CGUIEnvironment> environment;
    boost::intrusive_ptr<tessel::gui::IGUITable> table;

    explicit TableScene(int rows)
    {
        driver->pushRenderTarget(new tessel::video::CScreenRenderTarget(driver.get(), {640, 480}));
        environment = new tessel::gui::CGUIEnvironment(nullptr, driver.get(), nullptr);
        table = environment->addTable(recti(20, 20, 420, 320));
        for (const wchar_t* name : {L"Driver", L"Car", L"Time"}) {
            table->addColumn(name);
        }
        for (int r = 0; r < rows; ++r) {
            table->addRow(static_cast<tessel::u32>(r));
            const std::wstring number = std::to_wstring(r);
            table->setCellText(static_cast<tessel::u32>(r), 0, (L"Driver " + number).c_str());
            table->setCellText(static_cast<tessel::u32>(r), 1, L"Roadster");
            table->setCellText(static_cast<tessel::u32>(r), 2, (L"1:0" + number).c_str());
        }
    }
};

void drawTable(benchmark::State& state, int rows)
{
    TableScene scene(rows);
    // Scrolled half way, so that the long table has rows above the view as
    // well as below; the vertical bar is the table's first child.
    auto* bar = static_cast<tessel::gui::IGUIScrollBar*>(scene.table->getChildren().front().get());
    bar->setPos(bar->getMax() / 2);
    for (auto _ : state) {
        scene.table->draw();
        benchmark::ClobberMemory();
    }
}

void BM_DrawTable10000Rows(benchmark::State& state)
{
    drawTable(state, 10000);
}
BENCHMARK(BM_DrawTable10000Rows);

// The peer: the same rectangle with 20 rows, a screenful.
void BM_DrawTable20Rows(benchmark::State& state)
{
    drawTable(state, 20);
}
BENCHMARK(BM_DrawTable20Rows);

}  // namespace

}  // namespace bench_gui_table
