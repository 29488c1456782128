// The engine debugger's choice of the capture filter at a driver draw, which
// runs for every draw while a tool is connected: with a draw range only, and
// with a name filter (the named scope's lookup in its listed names and the
// draw's choice), against the plain store of the filter pointer the driver
// reads, the least any choice must do.

#include <benchmark/benchmark.h>

#include <deque>
#include <string>

#include "tessel/debugger/SCaptureFilter.h"

namespace bench_capture_filter {

namespace {

using tessel::debugger::SCaptureFilter;

// Draws per frame: the counter starts again after each, as the frame step
// has it.
constexpr int32_t kDrawsPerFrame = 1000;

void PlainFilterStore(benchmark::State& state)
{
    SCaptureFilter filter;
    for (auto _ : state) {
        tessel::debugger::setCaptureFilter(&filter);
        benchmark::ClobberMemory();
    }
    tessel::debugger::setCaptureFilter(nullptr);
}
BENCHMARK(PlainFilterStore);

void DrawFilterChoice(benchmark::State& state)
{
    SCaptureFilter filter;
    filter.firstDraw = 3;
    filter.lastDraw = 500;
    filter.drawOff = 1;
    for (auto _ : state) {
        tessel::debugger::selectDrawFilter(filter);
        if (filter.drawCounter == kDrawsPerFrame) {
            filter.drawCounter = 0;
        }
        benchmark::ClobberMemory();
    }
    tessel::debugger::setCaptureFilter(nullptr);
}
BENCHMARK(DrawFilterChoice);

void NamedDrawFilterChoice(benchmark::State& state)
{
    // A catalogue of twelve names, four of them listed; the draws alternate
    // between a listed scope and one that is not.
    std::deque<std::string> catalogue;
    for (int i = 0; i < 12; ++i) {
        catalogue.push_back("scope " + std::to_string(i));
    }
    SCaptureFilter filter;
    filter.nameFilter = 1;
    filter.drawOff = 1;
    for (int i = 0; i < 12; i += 3) {
        filter.names.insert(&catalogue[static_cast<size_t>(i)]);
    }
    const std::string* scopes[2] = {&catalogue[3], &catalogue[4]};
    uint32_t at = 0;
    for (auto _ : state) {
        // The named scope opens, then the draw and driver-draw scopes in it;
        // all close again.
        filter.nesting = -1000000 + 1;
        tessel::debugger::enterNamedScope(filter, scopes[at++ & 1]);
        filter.nesting += 2;
        tessel::debugger::selectDrawFilter(filter);
        if (filter.drawCounter == kDrawsPerFrame) {
            filter.drawCounter = 0;
        }
        benchmark::ClobberMemory();
    }
    tessel::debugger::setCaptureFilter(nullptr);
}
BENCHMARK(NamedDrawFilterChoice);

}  // namespace

}  // namespace bench_capture_filter
