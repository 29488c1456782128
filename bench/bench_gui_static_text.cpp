// The static text's word wrap over a 10 KB text in the environment's
// built-in font: breakLines measures every word and gap with the font and
// builds the lines, beside a plain greedy word wrapper that measures each
// word with the same font and fills lines of the same width, and beside
// splitting the same text at its spaces with std::wstring::find into a
// vector of words, measuring nothing (the floor).
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <boost/intrusive_ptr.hpp>

#include "GreedyWordWrap.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/CGUIStaticText.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CScreenRenderTarget.h"

namespace bench_gui_static_text {

namespace {

// About 10 KB of words of 2 to 9 letters, with a comma now and then.
std::wstring tenKilobytes()
{
    std::wstring text;
    unsigned seed = 12345;
    while (text.size() < 10 * 1024) {
        seed = seed * 1103515245u + 12345u;
        const unsigned letters = 2 + (seed >> 16) % 8;
        for (unsigned i = 0; i < letters; ++i) {
            text += static_cast<wchar_t>(L'a' + (seed >> (i + 3)) % 26);
        }
        text += (seed >> 24) % 11 == 0 ? L", " : L" ";
    }
    return text;
}

struct TextScene {
    boost::intrusive_ptr<tessel::video::IVideoDriver> driver{new tessel::video::CNullDriver(nullptr)};
    boost::intrusive_ptr<tessel::gui::CGUIEnvironment> environment;
    boost::intrusive_ptr<tessel::gui::CGUIStaticText> text;
    std::wstring source = tenKilobytes();

    TextScene()
    {
        driver->pushRenderTarget(new tessel::video::CScreenRenderTarget(driver.get(), {800, 600}));
        environment = new tessel::gui::CGUIEnvironment(nullptr, driver.get(), nullptr);
        text = new tessel::gui::CGUIStaticText(source.c_str(), false, environment.get(), environment.get(), -1,
                                               tessel::core::recti(0, 0, 300, 600));
        text->setWordWrap(true);
    }
    bool hasFont() const { return environment->getSkin()->getFont(tessel::gui::IGUISkin::kDefaultFont) != nullptr; }
};

void BM_StaticTextBreakLines(benchmark::State& state)
{
    TextScene scene;
    if (!scene.hasFont()) {
        state.SkipWithError("no built-in font");
        return;
    }
    for (auto _ : state) {
        scene.text->breakLines();
        benchmark::DoNotOptimize(scene.text->getLines().data());
    }
    state.counters["lines"] = static_cast<double>(scene.text->getLines().size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(scene.source.size() * sizeof(wchar_t)));
}
BENCHMARK(BM_StaticTextBreakLines);

void BM_GreedyWrapWithTheFont(benchmark::State& state)
{
    TextScene scene;
    tessel::gui::IGUIFont* font = scene.environment->getSkin()->getFont(tessel::gui::IGUISkin::kDefaultFont);
    if (font == nullptr) {
        state.SkipWithError("no built-in font");
        return;
    }
    // The element's width less the margin its lines keep.
    const int available = 300 - 6;
    const std::wstring& text = scene.source;
    const int size = static_cast<int>(text.size());
    const int spaceWidth = font->getDimension(L" ").Width;
    std::vector<std::wstring> lines;
    std::wstring word;
    for (auto _ : state) {
        lines.clear();
        int pos = 0;
        while (pos < size) {
            const int start = pos;
            pos = zkbench::greedyLineEnd(*font, text, pos, available, spaceWidth, word);
            lines.push_back(text.substr(static_cast<size_t>(start), static_cast<size_t>(pos - start)));
        }
        benchmark::DoNotOptimize(lines.data());
    }
    state.counters["lines"] = static_cast<double>(lines.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(scene.source.size() * sizeof(wchar_t)));
}
BENCHMARK(BM_GreedyWrapWithTheFont);

void BM_SplitAtSpacesWithFind(benchmark::State& state)
{
    const std::wstring source = tenKilobytes();
    std::vector<std::wstring> words;
    for (auto _ : state) {
        words.clear();
        size_t start = 0;
        for (size_t space = source.find(L' '); space != std::wstring::npos; space = source.find(L' ', start)) {
            words.push_back(source.substr(start, space - start));
            start = space + 1;
        }
        words.push_back(source.substr(start));
        benchmark::DoNotOptimize(words.data());
    }
    state.counters["words"] = static_cast<double>(words.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(source.size() * sizeof(wchar_t)));
}
BENCHMARK(BM_SplitAtSpacesWithFind);

}  // namespace

}  // namespace bench_gui_static_text
