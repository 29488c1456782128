// Making and removing one element of each of the GUI's 22 kinds: by type
// name through the environment's default factory, as a GUI file is read,
// beside calling the environment's own add operation of each kind with the
// same arguments, as code that knows the kinds writes it. Both run over the
// null driver without a file system, so the file-open dialog lists nothing.
#include <benchmark/benchmark.h>

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/EGUIElementTypes.h"
#include "tessel/gui/IGUIButton.h"
#include "tessel/gui/IGUICheckBox.h"
#include "tessel/gui/IGUIColorSelectDialog.h"
#include "tessel/gui/IGUIComboBox.h"
#include "tessel/gui/IGUIContextMenu.h"
#include "tessel/gui/IGUIEditBox.h"
#include "tessel/gui/IGUIElementFactory.h"
#include "tessel/gui/IGUIFileOpenDialog.h"
#include "tessel/gui/IGUIImage.h"
#include "tessel/gui/IGUIInOutFader.h"
#include "tessel/gui/IGUIListBox.h"
#include "tessel/gui/IGUIMeshViewer.h"
#include "tessel/gui/IGUIScrollBar.h"
#include "tessel/gui/IGUISpinBox.h"
#include "tessel/gui/IGUIStaticText.h"
#include "tessel/gui/IGUITab.h"
#include "tessel/gui/IGUITabControl.h"
#include "tessel/gui/IGUITable.h"
#include "tessel/gui/IGUIToolBar.h"
#include "tessel/gui/IGUIWindow.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CScreenRenderTarget.h"

namespace bench_gui_factory {

namespace {

using tessel::core::recti;
using tessel::gui::IGUIElement;

struct FactoryScene {
    boost::intrusive_ptr<tessel::video::IVideoDriver> driver{new tessel::video::CNullDriver(nullptr)};
    boost::intrusive_ptr<tessel::gui::CGUIEnvironment> environment;
    boost::intrusive_ptr<IGUIElement> parent;

    FactoryScene()
    {
        driver->pushRenderTarget(new tessel::video::CScreenRenderTarget(driver.get(), {800, 600}));
        environment = new tessel::gui::CGUIEnvironment(nullptr, driver.get(), nullptr);
        parent = new IGUIElement(tessel::gui::EGUIET_UNKNOWN, environment.get(), environment.get(), -1,
                                 recti(0, 0, 800, 600));
    }
};

// Unlinks an element, with the modal screen it came on when it is the
// screen's only child.
template <typename Element>
void removeMade(const boost::intrusive_ptr<Element>& element)
{
    if (element) {
        element->remove();
    }
}

void BM_GUIAddEveryKindByName(benchmark::State& state)
{
    FactoryScene scene;
    tessel::gui::IGUIElementFactory* factory = scene.environment->getDefaultElementFactory();
    for (auto _ : state) {
        for (int i = 0; i < tessel::gui::EGUIET_COUNT; ++i) {
            removeMade(factory->addGUIElementByName(tessel::gui::GUIElementTypeNames[i], scene.parent.get()));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * tessel::gui::EGUIET_COUNT);
}
BENCHMARK(BM_GUIAddEveryKindByName);

void BM_GUIAddEveryKindDirectly(benchmark::State& state)
{
    FactoryScene scene;
    tessel::gui::IGUIEnvironment& env = *scene.environment;
    IGUIElement* p = scene.parent.get();
    const recti r(0, 0, 100, 100);
    for (auto _ : state) {
        removeMade(env.addButton(r, p, -1, nullptr, nullptr));
        removeMade(env.addCheckBox(false, r, p, -1, nullptr));
        removeMade(env.addComboBox(r, p, -1));
        removeMade(env.addContextMenu(r, p, -1));
        removeMade(env.addMenu(p, -1));
        removeMade(env.addEditBox(nullptr, r, true, p, -1));
        removeMade(env.addFileOpenDialog(nullptr, true, p, -1));
        removeMade(env.addColorSelectDialog(nullptr, true, p, -1));
        removeMade(env.addInOutFader(nullptr, p, -1));
        removeMade(env.addImage(nullptr, tessel::core::vector2di(0, 0), true, p, -1, nullptr));
        removeMade(env.addListBox(r, p, -1, false));
        removeMade(env.addMeshViewer(r, p, -1, nullptr));
        removeMade(env.addMessageBox(nullptr, nullptr, false, 0, p, -1));
        removeMade(env.addModalScreen(p));
        removeMade(env.addScrollBar(false, r, p, -1));
        removeMade(env.addSpinBox(L"0.0", r, p, -1));
        removeMade(env.addStaticText(nullptr, r, false, true, p, -1, false));
        removeMade(env.addTab(r, p, -1));
        removeMade(env.addTabControl(r, p, false, true, -1));
        removeMade(env.addTable(r, p, -1, false));
        removeMade(env.addToolBar(p, -1));
        removeMade(env.addWindow(r, false, nullptr, p, -1));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * tessel::gui::EGUIET_COUNT);
}
BENCHMARK(BM_GUIAddEveryKindDirectly);

}  // namespace

}  // namespace bench_gui_factory
