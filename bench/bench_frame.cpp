// One empty frame of the application (App::Update with no window, no events
// and no input) beside two peers: a single monotonic clock read, and one
// snprintf of a short line. The frame reads as a multiple of those.
#include "zkf/app/App.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/app/Platform.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace bench_frame {

namespace {

class EmptyApp : public zkf::App {
public:
    EmptyApp() : App(zkf::Platform::KEEP_WORKING_DIR) {}
    bool OnEvent(const zkf::CoreEvent&) override { return false; }
};

char sProgram[] = "bench_frame";
char* sArgv[] = {sProgram, nullptr};

void BM_EmptyFrame(benchmark::State& state)
{
    zkf::AppGlobals globals;
    globals.SetArguments(1, sArgv);
    EmptyApp* app = new EmptyApp();
    if (!app->Prepare()) {
        state.SkipWithError("the application did not prepare");
        delete app;
        return;
    }
    for (auto _ : state)
        app->Update();
    benchmark::DoNotOptimize(app->GetFrameCount());
    app->Destroy();
}
BENCHMARK(BM_EmptyFrame);

void BM_PeerClockRead(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(std::chrono::steady_clock::now());
}
BENCHMARK(BM_PeerClockRead);

void BM_PeerSnprintf(benchmark::State& state)
{
    char line[64];
    int frame = 0;
    for (auto _ : state) {
        std::snprintf(line, sizeof(line), "frame %d took %d ms", frame, frame & 15);
        benchmark::DoNotOptimize(line);
        ++frame;
    }
}
BENCHMARK(BM_PeerSnprintf);

}  // namespace

}  // namespace bench_frame
