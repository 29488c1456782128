// Typing into a word-wrapped edit box that holds a 10 KB text, in the
// environment's built-in font: each of the 100 typed characters inserts into
// the text and breaks all its lines again, as a person typing sees it. The
// peer inserts the same 100 characters at the same place in a std::wstring,
// laying out nothing.
#include <string>

#include <benchmark/benchmark.h>

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/CGUIEditBox.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CScreenRenderTarget.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"

namespace bench_gui_edit_box {

namespace {

constexpr int kTyped = 100;

// About 10 KB of words of 2 to 9 letters.
std::wstring tenKilobytes()
{
    std::wstring text;
    unsigned seed = 54321;
    while (text.size() < 10 * 1024) {
        seed = seed * 1103515245u + 12345u;
        const unsigned letters = 2 + (seed >> 16) % 8;
        for (unsigned i = 0; i < letters; ++i) {
            text += static_cast<wchar_t>(L'a' + (seed >> (i + 3)) % 26);
        }
        text += L' ';
    }
    return text;
}

// The character typed as the i-th key: words of five letters.
wchar_t typedChar(int i)
{
    return i % 6 == 5 ? L' ' : static_cast<wchar_t>(L'a' + i % 26);
}

struct EditScene {
    boost::intrusive_ptr<tessel::video::IVideoDriver> driver{new tessel::video::CNullDriver(nullptr)};
    boost::intrusive_ptr<tessel::gui::CGUIEnvironment> environment;
    boost::intrusive_ptr<tessel::gui::CGUIEditBox> box;
    std::wstring source = tenKilobytes();

    EditScene()
    {
        driver->pushRenderTarget(new tessel::video::CScreenRenderTarget(driver.get(), {800, 600}));
        environment = new tessel::gui::CGUIEnvironment(nullptr, driver.get(), nullptr);
        box = new tessel::gui::CGUIEditBox(source.c_str(), true, environment.get(), environment.get(), -1,
                                           tessel::core::recti(0, 0, 300, 600));
        box->setWordWrap(true);
    }
    bool hasFont() const { return environment->getSkin()->getFont(tessel::gui::IGUISkin::kDefaultFont) != nullptr; }
};

void BM_TypeIntoWordWrappedEditBox(benchmark::State& state)
{
    EditScene scene;
    if (!scene.hasFont()) {
        state.SkipWithError("no built-in font");
        return;
    }
    zkf::KeyEvent key(zkf::IET_KEY_PRESSED);
    key.mKeyCode = 20;
    // The cursor in the middle of the text, where typing moves both halves.
    const int middle = static_cast<int>(scene.source.size() / 2);
    for (auto _ : state) {
        state.PauseTiming();
        scene.box->setText(scene.source.c_str());
        zkf::KeyEvent right(zkf::IET_KEY_PRESSED);
        right.mKeyCode = 37;
        for (int i = 0; i < middle; ++i) {
            scene.box->OnEvent(right);
        }
        state.ResumeTiming();
        for (int i = 0; i < kTyped; ++i) {
            key.mCharacter = static_cast<uint16_t>(typedChar(i));
            scene.box->OnEvent(key);
        }
        benchmark::DoNotOptimize(scene.box->getLines().data());
    }
    state.counters["lines"] = static_cast<double>(scene.box->getLines().size());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTyped);
}
BENCHMARK(BM_TypeIntoWordWrappedEditBox)->Unit(benchmark::kMillisecond);

void BM_InsertIntoWString(benchmark::State& state)
{
    const std::wstring source = tenKilobytes();
    const size_t middle = source.size() / 2;
    std::wstring text;
    for (auto _ : state) {
        state.PauseTiming();
        text = source;
        state.ResumeTiming();
        for (int i = 0; i < kTyped; ++i) {
            text.insert(middle + static_cast<size_t>(i), 1, typedChar(i));
        }
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTyped);
}
BENCHMARK(BM_InsertIntoWString)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_gui_edit_box
