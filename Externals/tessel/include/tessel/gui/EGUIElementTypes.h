#pragma once

namespace tessel::gui {

// How one side of an element follows its parent when the parent changes
// size. Values other than these behave as EGUIA_UPPERLEFT.
enum EElementAlignment : int {
    // Keeps its distance to the parent's upper or left edge.
    EGUIA_UPPERLEFT = 0,
    // Keeps its distance to the parent's lower or right edge.
    EGUIA_LOWERRIGHT = 1,
    // Moves by half of the parent's growth.
    EGUIA_CENTER = 2,
    // Stays at a fixed fraction of the parent's size.
    EGUIA_SCALE = 3,
};

// The alignment names of GUI files, null-terminated.
inline constexpr const char* GUIAlignmentNames[] = {"upperLeft", "lowerRight", "center", "scale", nullptr};

enum EElementType : int {
    EGUIET_BUTTON = 0,
    EGUIET_CHECK_BOX,
    EGUIET_COMBO_BOX,
    EGUIET_CONTEXT_MENU,
    EGUIET_MENU,
    EGUIET_EDIT_BOX,
    EGUIET_FILE_OPEN_DIALOG,
    EGUIET_COLOR_SELECT_DIALOG,
    EGUIET_IN_OUT_FADER,
    EGUIET_IMAGE,
    EGUIET_LIST_BOX,
    EGUIET_MESH_VIEWER,
    EGUIET_MESSAGE_BOX,
    EGUIET_MODAL_SCREEN,
    EGUIET_SCROLL_BAR,
    EGUIET_SPIN_BOX,
    EGUIET_STATIC_TEXT,
    EGUIET_TAB,
    EGUIET_TAB_CONTROL,
    EGUIET_TABLE,
    EGUIET_TOOL_BAR,
    EGUIET_WINDOW,
    // Kinds 0 to 21 have names in GUIElementTypeNames.
    EGUIET_COUNT,
    // The environment's root; it is written under its own tag and never
    // asked for a type name.
    EGUIET_ROOT = 23,
    EGUIET_UNKNOWN = 255,
};

// The type names of GUI files by kind, null-terminated.
inline constexpr const char* GUIElementTypeNames[] = {
    "button",     "checkBox",    "comboBox",       "contextMenu",
    "menu",       "editBox",     "fileOpenDialog", "colorSelectDialog",
    "inOutFader", "image",       "listBox",        "meshViewer",
    "messageBox", "modalScreen", "scrollBar",      "spinBox",
    "staticText", "tab",         "tabControl",     "table",
    "toolbar",    "window",      nullptr,
};
static_assert(sizeof(GUIElementTypeNames) / sizeof(GUIElementTypeNames[0]) == EGUIET_COUNT + 1);

}  // namespace tessel::gui
