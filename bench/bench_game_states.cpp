// The game states' per-frame work: a state-stack update with nothing pending
// beside a direct virtual Update call on the same state, a touch-tracker
// update that applies ten queued events, and drawing 50 reward labels beside
// 50 GameUtils::DrawText calls with the same font.
#include <benchmark/benchmark.h>

#include <cwchar>

#include <boost/intrusive_ptr.hpp>

#include "Core/GameUtils.h"
#include "Game/Game.h"
#include "Game/States/TouchTracker.h"
#include "GameOptions/GameOptionsRegistry.h"
#include "Modules/FlyingText/FlyingText.h"
#include "ZKLegacy/GameStates/GameStates.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "tessel/gui/IGUIFont.h"
#include "tessel/scene/CCollisionManager.h"
#include "tessel/video/CNullDriver.h"

namespace bench_game_states {

namespace {

// Adding up dt gives Update a result that outlives the loop, so the compiler cannot drop the work.
// The stack benchmark and its direct peer share this class, which leaves the stack's own handling
// as the difference between them.
class CountingState : public ZKLegacy::System::gxGameState {
public:
    void Update(int64_t dt) override { total += dt; }
    void Render() override {}
    int64_t total = 0;
};

void StackUpdate(benchmark::State& state)
{
    ZKLegacy::System::gxStateStack stack;
    auto* current = new CountingState();
    stack.PushState(current);
    // One untimed update lets the stack deal with the push, so that the timed updates find nothing
    // pending.
    stack.Update(16);
    for (auto _ : state) {
        stack.Update(16);
    }
    benchmark::DoNotOptimize(current->total);
}
BENCHMARK(StackUpdate);

void DirectStateUpdate(benchmark::State& state)
{
    CountingState current;
    ZKLegacy::System::gxGameState* base = &current;
    for (auto _ : state) {
        // This makes the compiler treat the pointer as possibly changed, so it cannot work out the
        // concrete type and turn the virtual call into a direct or inlined one.
        benchmark::DoNotOptimize(base);
        base->Update(16);
    }
    benchmark::DoNotOptimize(current.total);
}
BENCHMARK(DirectStateUpdate);

void TrackerUpdateTenEvents(benchmark::State& state)
{
    GameOptionsRegistry& registry = GameOptionsRegistry::GetInstance();
    // The registry is shared by the whole process, so the option may exist already: SetInt is
    // tried first, and AddInt runs only when it reports failure. This comes before the tracker is
    // built, so the value is there whenever the tracker looks it up.
    if (!registry.SetInt("TouchDragThr", 10)) {
        registry.AddInt("TouchDragThr", 10);
    }
    TouchTracker tracker;
    float time = 0.0f;
    for (auto _ : state) {
        // A finger down, eight moves and up: three batches.
        tracker.OnTouch(time, TouchTracker::kBegan, 1, 100, 100);
        // The x positions run from 105 (i = 1) to 140 (i = 8), the point where the finger is then
        // lifted, 40 units from where it went down.
        for (int16_t i = 1; i <= 8; ++i) {
            tracker.OnTouch(time, TouchTracker::kMoved, 1, static_cast<int16_t>(100 + 5 * i), 100);
        }
        tracker.OnTouch(time, TouchTracker::kEnded, 1, 140, 100);
        tracker.Update(time);
        // Emptying the gesture queue in each pass keeps gestures from piling up and making later
        // passes differ from the first.
        while (tracker.HasGesture()) {
            benchmark::DoNotOptimize(tracker.PopGesture());
        }
        time += 0.016f;
    }
}
BENCHMARK(TrackerUpdateTenEvents);

// Measures like a font of 8 x 12 pixel characters and draws nothing.
class SilentFont : public tessel::gui::IGUIFont {
public:
    void draw(const wchar_t* text, const tessel::core::recti& position, tessel::video::SColor color, bool, bool,
              const tessel::core::recti*) override
    {
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(position);
        benchmark::DoNotOptimize(color);
    }
    tessel::core::dimension2di getDimension(const wchar_t* text) const override
    {
        // A text of four characters such as "+125" measures 32 x 12.
        return tessel::core::dimension2di(8 * static_cast<int>(std::wcslen(text)), 12);
    }
};

// Projects (x, y, z) to (x, y).
class FlatProjection : public tessel::scene::CCollisionManager {
public:
    explicit FlatProjection(tessel::video::IVideoDriver* driver) : CCollisionManager(nullptr, driver) {}
    tessel::core::vector2di getScreenPointFromPosition(const tessel::core::vector3df& position,
                                                       tessel::scene::ICameraSceneNode*) override
    {
        // The depth and the camera are ignored and fractions are cut off, so a label added at (20
        // * i, 300, 0) lands on the very pixel that FiftyDrawTextCalls passes directly.
        return tessel::core::vector2di(static_cast<int>(position.X), static_cast<int>(position.Y));
    }
};

constexpr int kLabels = 50;

// The member order matters: projection is built from driver, and game, which is handed raw
// pointers to both, is declared last so that it is destroyed before them.
struct LabelScene {
    LabelScene()
    {
        // With 50 labels 20 pixels apart, the last starts at x = 980, inside this width of 1136.
        driver->onResize(tessel::core::dimension2di(1136, 640));
        game.SetVideoDriver(driver.get());
        game.SetCollisionManager(projection.get());
    }
    boost::intrusive_ptr<tessel::video::CNullDriver> driver{new tessel::video::CNullDriver(nullptr)};
    boost::intrusive_ptr<FlatProjection> projection{new FlatProjection(driver.get())};
    boost::intrusive_ptr<SilentFont> font{new SilentFont()};
    Game game;
};

void DrawFiftyLabels(benchmark::State& state)
{
    LabelScene scene;
    FlyingText texts;
    texts.SetFont(scene.font.get());
    for (int i = 0; i < kLabels; ++i) {
        // The labels are added once, outside the timing, so the loop measures drawing alone.
        texts.Add(tessel::core::vector3df(static_cast<float>(20 * i), 300.0f, 0.0f), L"+125", 2);
    }
    for (auto _ : state) {
        texts.Draw();
    }
}
BENCHMARK(DrawFiftyLabels);

void FiftyDrawTextCalls(benchmark::State& state)
{
    LabelScene scene;
    for (auto _ : state) {
        for (int i = 0; i < kLabels; ++i) {
            GameUtils::DrawText(scene.driver.get(), tessel::core::vector2di(20 * i, 300),
                                tessel::video::SColor(0xFFFFFFFFu), L"+125", scene.font.get());
        }
    }
}
BENCHMARK(FiftyDrawTextCalls);

}  // namespace

}  // namespace bench_game_states
