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
#include <vector>

#include "EngineThreadStateScope.h"
#include "Game/Application.h"
#include "Game/Game.h"
#include "GameOptions/GameOptionsRegistry.h"
#include "platform/ProgramRun.h"
#include "zkf/app/App.h"
#include "zkf/app/AppGlobals.h"

namespace bench_game_start {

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

// The process's option registry as it was, put back when this goes: the game
// loads its options into the registry and leaves them there, while the
// program's other files look options up in it.
class OptionsKept {
public:
    OptionsKept()
    {
        for (const auto& [name, holder] : GameOptionsRegistry::GetInstance().GetOptions()) {
            Option option;
            option.name = name;
            option.type = holder.type;
            switch (holder.type) {
            case GameOptionsRegistry::kInt:
                option.number = *static_cast<const int32_t*>(holder.value);
                break;
            case GameOptionsRegistry::kFloat:
                option.real = *static_cast<const float*>(holder.value);
                break;
            case GameOptionsRegistry::kString:
                option.text = *static_cast<const std::string*>(holder.value);
                break;
            case GameOptionsRegistry::kBool:
                option.flag = *static_cast<const bool*>(holder.value);
                break;
            case GameOptionsRegistry::kColor:
                option.color = *static_cast<const tessel::video::SColor*>(holder.value);
                break;
            }
            mOptions.push_back(option);
        }
    }
    // Only once the game is gone: nothing points at the values any more.
    ~OptionsKept()
    {
        GameOptionsRegistry& registry = GameOptionsRegistry::GetInstance();
        registry.Clear();
        for (const Option& option : mOptions) {
            switch (option.type) {
            case GameOptionsRegistry::kInt:
                registry.AddInt(option.name, option.number);
                break;
            case GameOptionsRegistry::kFloat:
                registry.AddFloat(option.name, option.real);
                break;
            case GameOptionsRegistry::kString:
                registry.AddString(option.name, option.text);
                break;
            case GameOptionsRegistry::kBool:
                registry.AddBool(option.name, option.flag);
                break;
            case GameOptionsRegistry::kColor:
                registry.AddColor(option.name, option.color);
                break;
            }
        }
    }
    OptionsKept(const OptionsKept&) = delete;
    OptionsKept& operator=(const OptionsKept&) = delete;

private:
    struct Option {
        std::string name;
        GameOptionsRegistry::Type type = GameOptionsRegistry::kInt;
        int32_t number = 0;
        float real = 0.0f;
        std::string text;
        bool flag = false;
        tessel::video::SColor color;
    };
    std::vector<Option> mOptions;
};

void BM_GameIdleFrame(benchmark::State& state)
{
    // The game's engine device leaves its per-thread state on this thread.
    const zkbench::EngineThreadStateScope threadState;
    const OptionsKept options;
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

}  // namespace bench_game_start
