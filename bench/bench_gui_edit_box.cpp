// Typing into a word-wrapped edit box that holds a 10 KB text, in the
// environment's built-in font: each of the 100 typed characters inserts into
// the text and breaks its lines again, as a person typing sees it. The peer
// is a plain greedy word wrapper over the same text, width and font: it
// measures each word with the font, inserts the same 100 characters at the
// same place and wraps again from the line before the changed one until a
// line starts where an old one did. The inserts into a bare std::wstring,
// laying out nothing, are the floor.
#include <algorithm>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <boost/intrusive_ptr.hpp>

#include "GreedyWordWrap.h"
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

// Lines of words and the spaces after them, each as wide as fits; a word
// wider than the line has a line of its own.
class GreedyWrapper {
public:
    GreedyWrapper(tessel::gui::IGUIFont* font, int available) : m_Font(font), m_Available(available)
    {
        m_SpaceWidth = font->getDimension(L" ").Width;
    }

    void setText(const std::wstring& text)
    {
        m_Text = text;
        m_Lines.clear();
        m_Starts.clear();
        wrapFrom(0, -1);
    }

    void insert(size_t at, wchar_t c)
    {
        m_Text.insert(at, 1, c);
        // The line before the edited one may take the front of its first word.
        const auto after = std::upper_bound(m_Starts.begin(), m_Starts.end(), static_cast<int>(at));
        const size_t line = static_cast<size_t>(after - m_Starts.begin()) - 1;
        wrapFrom(line > 0 ? line - 1 : 0, static_cast<int>(at));
    }

    const std::vector<std::wstring>& lines() const { return m_Lines; }

private:
    // Wraps from line `first`; with an edit, stops at the first line that
    // begins where an old line after the edit began, one character on.
    void wrapFrom(size_t first, int edit)
    {
        std::vector<std::wstring> lines;
        std::vector<int> starts;
        size_t old = first + 1;
        size_t keep = m_Starts.size();
        const int size = static_cast<int>(m_Text.size());
        int pos = first < m_Starts.size() ? m_Starts[first] : 0;
        while (pos < size) {
            if (edit >= 0 && !starts.empty()) {
                while (old < m_Starts.size() && m_Starts[old] + 1 < pos) {
                    ++old;
                }
                if (old < m_Starts.size() && m_Starts[old] + 1 == pos && m_Starts[old] >= edit) {
                    keep = old;
                    break;
                }
            }
            const int start = pos;
            pos = zkbench::greedyLineEnd(*m_Font, m_Text, pos, m_Available, m_SpaceWidth, m_Word);
            lines.push_back(m_Text.substr(static_cast<size_t>(start), static_cast<size_t>(pos - start)));
            starts.push_back(start);
        }
        for (size_t k = keep; k < m_Starts.size(); ++k) {
            m_Starts[k] += 1;
        }
        m_Lines.erase(m_Lines.begin() + static_cast<std::ptrdiff_t>(first),
                      m_Lines.begin() + static_cast<std::ptrdiff_t>(keep));
        m_Lines.insert(m_Lines.begin() + static_cast<std::ptrdiff_t>(first), std::make_move_iterator(lines.begin()),
                       std::make_move_iterator(lines.end()));
        m_Starts.erase(m_Starts.begin() + static_cast<std::ptrdiff_t>(first),
                       m_Starts.begin() + static_cast<std::ptrdiff_t>(keep));
        m_Starts.insert(m_Starts.begin() + static_cast<std::ptrdiff_t>(first), starts.begin(), starts.end());
    }

    tessel::gui::IGUIFont* m_Font;
    int m_Available;
    int m_SpaceWidth = 0;
    std::wstring m_Text;
    std::wstring m_Word;
    std::vector<std::wstring> m_Lines;
    std::vector<int> m_Starts;
};

void BM_GreedyWrapperInserts(benchmark::State& state)
{
    EditScene scene;
    if (!scene.hasFont()) {
        state.SkipWithError("no built-in font");
        return;
    }
    tessel::gui::IGUIFont* font = scene.environment->getSkin()->getFont(tessel::gui::IGUISkin::kDefaultFont);
    // The box's width less the margin its lines keep.
    GreedyWrapper wrapper(font, 300 - 6);
    const size_t middle = scene.source.size() / 2;
    for (auto _ : state) {
        state.PauseTiming();
        wrapper.setText(scene.source);
        state.ResumeTiming();
        for (int i = 0; i < kTyped; ++i) {
            wrapper.insert(middle + static_cast<size_t>(i), typedChar(i));
        }
        benchmark::DoNotOptimize(wrapper.lines().data());
    }
    state.counters["lines"] = static_cast<double>(wrapper.lines().size());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTyped);
}
BENCHMARK(BM_GreedyWrapperInserts)->Unit(benchmark::kMillisecond);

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
