/*
 * Creates GUI elements from a type number or a type name by calling the matching add function of
 * the environment with fixed starting arguments. A name is first turned into a number by its place
 * in GUIElementTypeNames, then takes the same path as a number, so that table must keep the order
 * of EElementType. The index functions let a caller walk the types and their names.
 */
#include "tessel/gui/CDefaultGUIElementFactory.h"

#include <cstring>

#include "tessel/gui/IGUIButton.h"
#include "tessel/gui/IGUICheckBox.h"
#include "tessel/gui/IGUIColorSelectDialog.h"
#include "tessel/gui/IGUIComboBox.h"
#include "tessel/gui/IGUIContextMenu.h"
#include "tessel/gui/IGUIEditBox.h"
#include "tessel/gui/IGUIEnvironment.h"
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

namespace tessel::gui {

CDefaultGUIElementFactory::CDefaultGUIElementFactory(IGUIEnvironment* environment) : m_Environment(environment) {}

boost::intrusive_ptr<IGUIElement> CDefaultGUIElementFactory::addElementByTypeName(const char* typeName,
                                                                                  IGUIElement* parent)
{
    EElementType type = EGUIET_UNKNOWN;
    // The table ends with a null entry, which stops the search. The comparison is exact, so case
    // matters, and a null name skips the loop and is treated as unknown.
    for (s32 i = 0; typeName != nullptr && GUIElementTypeNames[i] != nullptr; ++i) {
        if (std::strcmp(typeName, GUIElementTypeNames[i]) == 0) {
            // The position in the table is the enum value: a match at index 3 gives the type whose
            // value is 3.
            type = static_cast<EElementType>(i);
            break;
        }
    }
    // A name outside the table asks for the kind without a name.
    if (type == EGUIET_UNKNOWN) {
        type = EGUIET_ROOT;
    }
    // EGUIET_ROOT has no case in addElementByType, so an unknown name ends as a null result.
    return addElementByType(type, parent);
}

// Elements are made with id -1 where an id is taken, and with a 100 by 100 rectangle at the origin
// where a rectangle is taken. The caller has to set the real values afterwards. A null result
// means no environment or a type without a case, so callers must test for it.
boost::intrusive_ptr<IGUIElement> CDefaultGUIElementFactory::addElementByType(EElementType type, IGUIElement* parent)
{
    if (m_Environment == nullptr) {
        return nullptr;
    }
    IGUIEnvironment& env = *m_Environment;
    const core::recti r(0, 0, 100, 100);
    switch (type) {
    case EGUIET_BUTTON:
        return env.addButton(r, parent, -1, nullptr, nullptr);
    case EGUIET_CHECK_BOX:
        return env.addCheckBox(false, r, parent, -1, nullptr);
    case EGUIET_COMBO_BOX:
        return env.addComboBox(r, parent, -1);
    case EGUIET_CONTEXT_MENU:
        return env.addContextMenu(r, parent, -1);
    case EGUIET_MENU:
        return env.addMenu(parent, -1);
    case EGUIET_EDIT_BOX:
        return env.addEditBox(nullptr, r, true, parent, -1);
    case EGUIET_FILE_OPEN_DIALOG:
        return env.addFileOpenDialog(nullptr, true, parent, -1);
    case EGUIET_COLOR_SELECT_DIALOG:
        return env.addColorSelectDialog(nullptr, true, parent, -1);
    case EGUIET_IN_OUT_FADER:
        return env.addInOutFader(nullptr, parent, -1);
    case EGUIET_IMAGE:
        return env.addImage(nullptr, core::vector2di(0, 0), true, parent, -1, nullptr);
    case EGUIET_LIST_BOX:
        return env.addListBox(r, parent, -1, false);
    case EGUIET_MESH_VIEWER:
        return env.addMeshViewer(r, parent, -1, nullptr);
    case EGUIET_MESSAGE_BOX:
        return env.addMessageBox(nullptr, nullptr, false, 0, parent, -1);
    case EGUIET_MODAL_SCREEN:
        return env.addModalScreen(parent);
    case EGUIET_SCROLL_BAR:
        return env.addScrollBar(false, r, parent, -1);
    case EGUIET_SPIN_BOX:
        return env.addSpinBox(L"0.0", r, parent, -1);
    case EGUIET_STATIC_TEXT:
        return env.addStaticText(nullptr, r, false, true, parent, -1, false);
    case EGUIET_TAB:
        return env.addTab(r, parent, -1);
    case EGUIET_TAB_CONTROL:
        return env.addTabControl(r, parent, false, true, -1);
    case EGUIET_TABLE:
        return env.addTable(r, parent, -1, false);
    case EGUIET_TOOL_BAR:
        return env.addToolBar(parent, -1);
    case EGUIET_WINDOW:
        return env.addWindow(r, false, nullptr, parent, -1);
    // A new element type needs a case here as well as a table entry; with the entry alone its name
    // is found but nothing is created.
    default:
        return nullptr;
    }
}

EElementType CDefaultGUIElementFactory::getCreatableType(s32 index) const
{
    // An index outside the range, such as -1 or EGUIET_COUNT, gives EGUIET_ROOT, for which
    // addElementByType returns null.
    return index >= 0 && index < EGUIET_COUNT ? static_cast<EElementType>(index) : EGUIET_ROOT;
}

const char* CDefaultGUIElementFactory::getCreatableTypeName(s32 index) const
{
    // The range test comes before the table is read, so a bad index gives null instead of reading
    // outside it.
    return index >= 0 && index < EGUIET_COUNT ? GUIElementTypeNames[index] : nullptr;
}

const char* CDefaultGUIElementFactory::getTypeNameOfType(EElementType type) const
{
    return getCreatableTypeName(static_cast<s32>(type));
}

}  // namespace tessel::gui
