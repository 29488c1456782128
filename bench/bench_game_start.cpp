// The game's start-up and its idle frame. Start-up: the game program from
// its start to the first frame after the last loading step, on the sample
// data, beside the framework's demo program from its start to its first
// frame (both whole processes on the same display). The idle frame: one
// frame of the loaded game on the engine's null driver, beside an empty
// frame of the framework's application.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Game/Application.h"
#include "Game/Game.h"
#include "platform/ProgramRun.h"
#include "zkf/app/App.h"
#include "zkf/app/AppGlobals.h"

namespace {

const std::string& SampleData()
{
    static const std::string directory = [] {
        const std::string path = (std::filesystem::temp_directory_path() / "zk_bench_game_data").string();
        std::filesystem::remove_all(path);
        zkbench::RunProgramIn(".", {MKDATA_PROGRAM, "minimal", path});
        return path;
    }();
    return directory;
}

void BM_GameStartToLoaded(benchmark::State& state)
{
    setenv("ZK_RESOLUTION", "1136x640", 1);
    const std::string& data = SampleData();
    for (auto _ : state) {
        if (zkbench::RunProgramIn(data, {ZK_GAME_PROGRAM, "-frames", "0"}) != 0) {
            state.SkipWithError("the game did not end cleanly (no display?)");
            return;
        }
    }
}
BENCHMARK(BM_GameStartToLoaded)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DemoStartToFirstFrame(benchmark::State& state)
{
    const std::string& data = SampleData();
    for (auto _ : state) {
        if (zkbench::RunProgramIn(data, {ZKF_DEMO_PROGRAM, "-frames", "1"}) != 0) {
            state.SkipWithError("the demo did not end cleanly (no display?)");
            return;
        }
    }
}
BENCHMARK(BM_DemoStartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

char gProgram[] = "bench_game_start";
char* gArguments[] = {gProgram, nullptr};

bool NoCloudSaves(const char*)
{
    return false;
}

void BM_GameIdleFrame(benchmark::State& state)
{
    const std::string& data = SampleData();
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(data);
    {
        zkf::AppGlobals globals;
        globals.SetArguments(1, gArguments);
        Game::SetCloudSaveStarter(NoCloudSaves);
        Application* app = Application::GetInstance();
        // The engine's null driver: no window.
        app->GetCreationSettings().renderer = 0;
        for (int i = 0; i < 200 && (Game::GetInstance() == nullptr || !Game::GetInstance()->IsLoadingComplete()); ++i) {
            app->Update();
        }
        for (auto _ : state) {
            app->Update();
        }
        app->Destroy();
        Game::SetCloudSaveStarter(nullptr);
    }
    std::filesystem::current_path(previous);
}
BENCHMARK(BM_GameIdleFrame);

class EmptyApp : public zkf::App {
public:
    bool OnEvent(const zkf::CoreEvent&) override { return false; }
};

void BM_EmptyFrameworkFrame(benchmark::State& state)
{
    zkf::AppGlobals globals;
    globals.SetArguments(1, gArguments);
    EmptyApp app;
    for (auto _ : state) {
        app.Update();
    }
}
BENCHMARK(BM_EmptyFrameworkFrame);

}  // namespace

BENCHMARK_MAIN();
