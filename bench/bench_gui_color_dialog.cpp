// The colour-select dialog's hue ring: rendering the 128 x 128 picture (a
// square root, an arc cosine and an HSL conversion for each ring pixel) beside
// a plain loop writing the same ring into a std::vector of ARGB words (the
// angle by atan2, the fully saturated hue by its six sectors, the same soft
// edges), and beside filling a new picture of the same size and format with
// one colour, the least a picture of that size costs (the floor).
#include <cmath>
#include <cstdint>
#include <vector>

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

// One colour channel of a fully saturated hue at half lightness, `h` in
// turns: rising over the first sixth, full to the half, falling to two
// thirds.
float hueChannel(float h)
{
    h -= std::floor(h);
    if (h < 1.0f / 6.0f) {
        return h * 6.0f;
    }
    if (h < 0.5f) {
        return 1.0f;
    }
    if (h < 2.0f / 3.0f) {
        return (2.0f / 3.0f - h) * 6.0f;
    }
    return 0.0f;
}

void BM_PlainHueRingLoop(benchmark::State& state)
{
    constexpr int kRadius = static_cast<int>(kSide / 2) - 4;
    constexpr float kTurn = 6.28318530718f;
    for (auto _ : state) {
        std::vector<uint32_t> pixels(static_cast<size_t>(kSide) * kSide, 0x00808080u);
        for (int y = -kRadius; y <= kRadius; ++y) {
            uint32_t* line = pixels.data() + static_cast<size_t>(y + kRadius + 4) * kSide;
            for (int x = -kRadius; x <= kRadius; ++x) {
                const int square = x * x + y * y;
                if (square >= kRadius * kRadius) {
                    continue;
                }
                const float r = std::sqrt(static_cast<float>(square)) / static_cast<float>(kRadius);
                if (r < 0.5f) {
                    continue;
                }
                // The angle from the left, counter-clockwise on screen, a
                // quarter turn back.
                const float hue = std::atan2(static_cast<float>(-y), static_cast<float>(-x)) / kTurn - 0.25f;
                float alpha = 255.0f;
                if (r <= 0.55f) {
                    alpha = (r - 0.5f) * 5100.0f;
                } else if (r >= 0.95f) {
                    alpha = 255.0f - (r - 0.95f) * 5100.0f;
                }
                const auto channel = [](float v) { return static_cast<uint32_t>(v * 255.0f); };
                line[x + kRadius + 4] = static_cast<uint32_t>(alpha) << 24 |
                                        channel(hueChannel(hue + 1.0f / 3.0f)) << 16 | channel(hueChannel(hue)) << 8 |
                                        channel(hueChannel(hue - 1.0f / 3.0f));
            }
        }
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_PlainHueRingLoop)->Unit(benchmark::kMicrosecond);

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
