// The engine GUI over a tree of 500 elements (50 panels of 9 children each)
// on the null driver. drawAll walks the tree twice (draw, then postDraw)
// beside a recursive walk calling one empty virtual per node of a mirror
// tree; findElementAt answers the element under a point beside a linear
// scan, last to first, of the same absolute rectangles in a std::vector.
// Mouse moves dispatched through the environment over a window of 100
// buttons (hover tracking, the focus and the elements' handlers) stand
// beside findElementAt alone at the same points.
//
// drawAll of a GUI that draws: 50 bordered, filled static texts of 9 buttons
// each, through the 2D drawer on the null driver, beside the same rectangles
// and glyphs (recorded from one drawAll) drawn through the same drawer and
// driver in a flat loop: what the element tree, the skin and the font add
// to the drawing itself.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <boost/intrusive_ptr.hpp>

#include "EngineThreadStateScope.h"
#include "tessel/core/CSharedStringHeap.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/CGUIFont.h"
#include "tessel/gui/IGUIButton.h"
#include "tessel/gui/IGUIElement.h"
#include "tessel/gui/IGUISpriteBank.h"
#include "tessel/gui/IGUIStaticText.h"
#include "tessel/gui/IGUIWindow.h"
#include "tessel/video/C2DDrawer.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CScreenRenderTarget.h"
#include "tessel/video/ITexture.h"
#include "zkf/event/EventManager.h"
#include "zkf/input/InputEvents.h"

namespace bench_gui {

namespace {

using tessel::core::recti;
using tessel::core::vector2di;
using tessel::gui::IGUIElement;

constexpr int kPanels = 50;
constexpr int kChildrenPerPanel = 9;
constexpr int kWidth = 1000;
constexpr int kHeight = 500;

// 10 x 5 panels of 100 x 100, each with a 3 x 3 grid of 30 x 30 children.
recti panelRect(int panel)
{
    const int x = (panel % 10) * 100;
    const int y = (panel / 10) * 100;
    return recti(x, y, x + 100, y + 100);
}

recti childRect(int child)
{
    const int x = 5 + (child % 3) * 32;
    const int y = 5 + (child / 3) * 32;
    return recti(x, y, x + 30, y + 30);
}

struct GUIScene {
    boost::intrusive_ptr<tessel::video::IVideoDriver> driver{new tessel::video::CNullDriver(nullptr)};
    boost::intrusive_ptr<tessel::gui::CGUIEnvironment> environment;

    GUIScene()
    {
        driver->pushRenderTarget(new tessel::video::CScreenRenderTarget(driver.get(), {kWidth, kHeight}));
        environment = new tessel::gui::CGUIEnvironment(nullptr, driver.get(), nullptr);
        for (int p = 0; p < kPanels; ++p) {
            IGUIElement* panel =
                new IGUIElement(tessel::gui::EGUIET_UNKNOWN, environment.get(), environment.get(), p, panelRect(p));
            for (int c = 0; c < kChildrenPerPanel; ++c) {
                new IGUIElement(tessel::gui::EGUIET_UNKNOWN, environment.get(), panel, c, childRect(c));
            }
        }
    }
};

// The peer's tree: the same shape, one empty virtual per node.
class PlainNode {
public:
    virtual ~PlainNode()
    {
        for (PlainNode* child : children) {
            delete child;
        }
    }
    virtual void visit() {}
    void walk()
    {
        visit();
        for (PlainNode* child : children) {
            child->walk();
        }
    }
    std::vector<PlainNode*> children;
};

// Points on a 37-pixel lattice: children, panel margins and panel corners.
std::vector<vector2di> probePoints()
{
    std::vector<vector2di> points;
    for (int y = 1; y < kHeight; y += 37) {
        for (int x = 1; x < kWidth; x += 37) {
            points.emplace_back(x, y);
        }
    }
    return points;
}

void BM_GUIDrawAll(benchmark::State& state)
{
    GUIScene scene;
    for (auto _ : state) {
        scene.environment->drawAll();
    }
    state.SetItemsProcessed(state.iterations() * (kPanels * (kChildrenPerPanel + 1)));
}
BENCHMARK(BM_GUIDrawAll);

void BM_PlainTreeWalk(benchmark::State& state)
{
    PlainNode root;
    for (int p = 0; p < kPanels; ++p) {
        PlainNode* panel = new PlainNode();
        root.children.push_back(panel);
        for (int c = 0; c < kChildrenPerPanel; ++c) {
            panel->children.push_back(new PlainNode());
        }
    }
    PlainNode* volatile entry = &root;
    for (auto _ : state) {
        // draw and postDraw: two walks.
        entry->walk();
        entry->walk();
    }
    state.SetItemsProcessed(state.iterations() * (kPanels * (kChildrenPerPanel + 1)));
}
BENCHMARK(BM_PlainTreeWalk);

void BM_GUIFindElementAt(benchmark::State& state)
{
    GUIScene scene;
    const std::vector<vector2di> points = probePoints();
    for (auto _ : state) {
        for (const vector2di& point : points) {
            benchmark::DoNotOptimize(scene.environment->findElementAt(point).get());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_GUIFindElementAt);

void BM_LinearRectangleScan(benchmark::State& state)
{
    // In drawing order, so the last containing rectangle is the one on top.
    std::vector<recti> rectangles;
    rectangles.emplace_back(0, 0, kWidth, kHeight);
    for (int p = 0; p < kPanels; ++p) {
        const recti panel = panelRect(p);
        rectangles.push_back(panel);
        for (int c = 0; c < kChildrenPerPanel; ++c) {
            recti child = childRect(c);
            child += panel.UpperLeftCorner;
            rectangles.push_back(child);
        }
    }
    const std::vector<vector2di> points = probePoints();
    for (auto _ : state) {
        for (const vector2di& point : points) {
            int found = -1;
            for (int i = static_cast<int>(rectangles.size()); i-- > 0;) {
                if (rectangles[i].isPointInside(point)) {
                    found = i;
                    break;
                }
            }
            benchmark::DoNotOptimize(found);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_LinearRectangleScan);

// The null driver, writing down the 2D draws that reach it while asked to.
class RecordingDriver : public tessel::video::CNullDriver {
public:
    struct Draw {
        recti destination;
        recti source;
        tessel::video::SColor colors[4];
        bool clipped;
        recti clip;
        tessel::video::CMaterial* material;
    };

    RecordingDriver() : CNullDriver(nullptr) {}
    void draw2DImageImpl(const recti& destination, const recti& source, const tessel::video::SColor* colors,
                         const recti* clip) override
    {
        if (recording) {
            draws.push_back({destination,
                             source,
                             {colors[0], colors[1], colors[2], colors[3]},
                             clip != nullptr,
                             clip != nullptr ? *clip : recti(0, 0, 0, 0),
                             getCurrentMaterial()});
        }
    }

    bool recording = false;
    std::vector<Draw> draws;
};

// 10 x 5 bordered, filled static texts of 100 x 100, each holding a 3 x 3
// grid of 30 x 30 buttons with a caption, through a 2D drawer.
struct DrawingGUIScene {
    zkbench::EngineThreadStateScope threadState;
    bool ownsHeap = !tessel::core::CSharedStringHeap::exists();
    boost::intrusive_ptr<RecordingDriver> driver;
    boost::intrusive_ptr<tessel::video::C2DDrawer> drawer;
    boost::intrusive_ptr<tessel::gui::CGUIEnvironment> environment;

    DrawingGUIScene()
    {
        if (ownsHeap) {
            tessel::core::CSharedStringHeap::create();
        }
        driver = new RecordingDriver();
        driver->pushRenderTarget(new tessel::video::CScreenRenderTarget(driver.get(), {kWidth, kHeight}));
        drawer = new tessel::video::C2DDrawer(driver.get());
        environment = new tessel::gui::CGUIEnvironment(nullptr, driver.get(), nullptr);
        for (int p = 0; p < kPanels; ++p) {
            const std::wstring caption = L"Panel " + std::to_wstring(p);
            const auto panel = environment->addStaticText(caption.c_str(), panelRect(p), true, false, nullptr, p, true);
            for (int c = 0; c < kChildrenPerPanel; ++c) {
                environment->addButton(childRect(c), panel.get(), c, L"OK");
            }
        }
    }
    ~DrawingGUIScene()
    {
        environment = nullptr;
        drawer = nullptr;
        driver = nullptr;
        if (ownsHeap) {
            tessel::core::CSharedStringHeap::destroy();
        }
    }
};

void BM_GUIDrawAllDrawing(benchmark::State& state)
{
    DrawingGUIScene scene;
    scene.driver->recording = true;
    scene.environment->drawAll();
    scene.driver->recording = false;
    for (auto _ : state) {
        scene.environment->drawAll();
    }
    state.counters["draws"] = static_cast<double>(scene.driver->draws.size());
    state.SetItemsProcessed(state.iterations() * (kPanels * (kChildrenPerPanel + 1)));
}
BENCHMARK(BM_GUIDrawAllDrawing);

// The peer: the same draws, in the same order, through the same drawer: the
// rectangles with the plain material, the glyphs from the built-in font's
// texture.
void BM_ReplayTheSameDraws(benchmark::State& state)
{
    DrawingGUIScene scene;
    scene.driver->recording = true;
    scene.environment->drawAll();
    scene.driver->recording = false;
    const auto* font = dynamic_cast<tessel::gui::CGUIFont*>(scene.environment->getBuiltInFont().get());
    if (font == nullptr) {
        state.SkipWithError("no built-in font");
        return;
    }
    const boost::intrusive_ptr<tessel::video::ITexture> glyphs = font->getSpriteBank()->getTexture(0);
    const std::vector<RecordingDriver::Draw> draws = scene.driver->draws;
    tessel::video::C2DDrawer& drawer = *scene.drawer;
    tessel::video::CMaterial* plain = drawer.getPlainMaterial();
    tessel::video::CMaterial* alpha = drawer.getAlphaMaterial();
    for (auto _ : state) {
        for (const RecordingDriver::Draw& d : draws) {
            const recti* clip = d.clipped ? &d.clip : nullptr;
            if (d.material == plain) {
                drawer.draw2DRectangle(d.destination, d.colors[0], d.colors[1], d.colors[2], d.colors[3], clip);
            } else {
                drawer.draw2DImage(glyphs.get(), d.destination, d.source, clip, d.colors, d.material == alpha);
            }
        }
    }
    state.counters["draws"] = static_cast<double>(draws.size());
    state.SetItemsProcessed(state.iterations() * (kPanels * (kChildrenPerPanel + 1)));
}
BENCHMARK(BM_ReplayTheSameDraws);

constexpr int kMouseMoves = 10'000;

// A 400 x 400 window holding a 10 x 10 grid of 36 x 36 buttons.
struct ButtonWindowScene {
    // GUI events register their type with the framework's event manager.
    zkf::EventManager events;
    boost::intrusive_ptr<tessel::video::IVideoDriver> driver{new tessel::video::CNullDriver(nullptr)};
    boost::intrusive_ptr<tessel::gui::CGUIEnvironment> environment;
    std::vector<vector2di> path;

    ButtonWindowScene()
    {
        driver->pushRenderTarget(new tessel::video::CScreenRenderTarget(driver.get(), {kWidth, kHeight}));
        environment = new tessel::gui::CGUIEnvironment(nullptr, driver.get(), nullptr);
        const auto window = environment->addWindow(recti(50, 50, 450, 450));
        for (int i = 0; i < 100; ++i) {
            const int x = 10 + (i % 10) * 38;
            const int y = 25 + (i / 10) * 38;
            environment->addButton(recti(x, y, x + 36, y + 36), window.get(), i);
        }
        // A sweep across the screen, over buttons, gaps and the empty root.
        for (int i = 0; i < kMouseMoves; ++i) {
            path.emplace_back((i * 7) % kWidth, (i * 13) % kHeight);
        }
    }
};

void BM_GUIDispatchMouseMoves(benchmark::State& state)
{
    ButtonWindowScene scene;
    zkf::EventReceiver& receiver = scene.environment->getEventReceiver();
    zkf::MouseEvent move(zkf::IET_MOUSE_MOVED);
    for (auto _ : state) {
        for (const vector2di& point : scene.path) {
            move.mX = static_cast<int16_t>(point.X);
            move.mY = static_cast<int16_t>(point.Y);
            benchmark::DoNotOptimize(receiver.OnEvent(move));
        }
    }
    state.SetItemsProcessed(state.iterations() * kMouseMoves);
}
BENCHMARK(BM_GUIDispatchMouseMoves);

void BM_GUIFindElementAtOverButtons(benchmark::State& state)
{
    ButtonWindowScene scene;
    for (auto _ : state) {
        for (const vector2di& point : scene.path) {
            benchmark::DoNotOptimize(scene.environment->findElementAt(point).get());
        }
    }
    state.SetItemsProcessed(state.iterations() * kMouseMoves);
}
BENCHMARK(BM_GUIFindElementAtOverButtons);

}  // namespace

}  // namespace bench_gui
