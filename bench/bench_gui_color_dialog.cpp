// The colour-select dialog's hue ring: rendering the 128 x 128 picture (a
// square root, an arc cosine and an HSL conversion for each ring pixel) beside
// filling a new picture of the same size and format with one colour, the
// least a picture of that size costs.
#include <benchmark/benchmark.h>

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/CGUIColorSelectDialog.h"
#include "tessel/video/CImage.h"
#include "tessel/video/E_PIXEL_FORMAT.h"

namespace bench_gui_color_dialog {

namespace {

constexpr unsigned kSide = 128;

void BM_RenderHueRing(benchmark::State& state)
{
    for (auto _ : state) {
        boost::intrusive_ptr<tessel::video::CImage> ring =
            tessel::gui::CGUIColorSelectDialog::renderHueRing(tessel::core::dimension2du(kSide, kSide), 1);
        benchmark::DoNotOptimize(ring->getData());
    }
}
BENCHMARK(BM_RenderHueRing)->Unit(benchmark::kMicrosecond);

void BM_FillImageOfTheSameSize(benchmark::State& state)
{
    for (auto _ : state) {
        boost::intrusive_ptr<tessel::video::CImage> image(
            new tessel::video::CImage(tessel::video::EPF_A8R8G8B8, tessel::core::dimension2du(kSide, kSide)));
        image->fill(tessel::video::SColor(0, 128, 128, 128));
        benchmark::DoNotOptimize(image->getData());
    }
}
BENCHMARK(BM_FillImageOfTheSameSize)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_gui_color_dialog
