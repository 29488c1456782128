// One frame of the null driver (begin, 100 transform changes, two clears,
// push and pop of a target, end, swap, end of frame) against the floor of
// the same work on plain data: 100 matrix copies into an array and two
// clear records appended to a vector. The ratio is what the driver's
// bookkeeping costs per frame when nothing is drawn.

#include <benchmark/benchmark.h>

#include <vector>

#include "tessel/video/CNullDriver.h"
#include "tessel/video/CScreenRenderTarget.h"

namespace bench_null_frame {

namespace {

using tessel::u32;
using tessel::core::matrix4;
using namespace tessel::video;

constexpr int kTransformChanges = 100;

void NullDriverFrame(benchmark::State& state)
{
    boost::intrusive_ptr<IVideoDriver> driver = createNullDriver(nullptr);
    boost::intrusive_ptr<IRenderTarget> target(
        new CScreenRenderTarget(driver.get(), tessel::core::dimension2di(64, 32)));
    matrix4 matrix;
    for (auto _ : state) {
        driver->beginScene(0);
        for (int i = 0; i < kTransformChanges; ++i) {
            matrix[12] = static_cast<float>(i);
            driver->setTransform(static_cast<E_TRANSFORMATION_STATE>(i % ETS_COUNT), matrix);
        }
        driver->clearBuffers(1);
        driver->clearBuffers(2);
        driver->pushRenderTarget(target);
        driver->popRenderTarget();
        driver->endScene();
        driver->swapBuffers(0);
        driver->onEndFrame();
    }
}
BENCHMARK(NullDriverFrame);

struct SClearRecord {
    u32 flags;
    u32 color;
};

void PlainDataFrame(benchmark::State& state)
{
    matrix4 transforms[ETS_COUNT];
    std::vector<SClearRecord> clears;
    clears.reserve(2);
    matrix4 matrix;
    for (auto _ : state) {
        for (int i = 0; i < kTransformChanges; ++i) {
            matrix[12] = static_cast<float>(i);
            transforms[i % ETS_COUNT] = matrix;
        }
        clears.push_back({1, 0});
        clears.push_back({2, 0});
        benchmark::DoNotOptimize(transforms);
        benchmark::DoNotOptimize(clears.data());
        benchmark::ClobberMemory();
        clears.clear();
    }
}
BENCHMARK(PlainDataFrame);

}  // namespace

}  // namespace bench_null_frame
