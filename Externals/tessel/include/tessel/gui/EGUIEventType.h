#pragma once

namespace tessel::gui {

// The kinds of GUIEvent. The environment sends the first four; the others
// come from the element named in each and travel up the tree until an
// element consumes them.
enum EGUIEventType : int {
    // Before the focus moves away; consuming it refuses the change.
    // Element: the element about to gain the focus, or null.
    GUI_FOCUS_LOST = 0,
    // Before the focus moves here; consuming it refuses the change.
    // Element: the element that had the focus.
    GUI_FOCUSED = 1,
    GUI_HOVERED = 2,
    GUI_LEFT = 3,
    // A window's close button; a parent consuming it keeps the window open.
    GUI_ELEMENT_CLOSED = 4,
    GUI_BUTTON_CLICKED = 5,
    GUI_SCROLL_BAR_CHANGED = 6,
    GUI_CHECK_BOX_CHANGED = 7,
    GUI_LIST_BOX_CHANGED = 8,
    GUI_LIST_BOX_SELECTED_AGAIN = 9,
    GUI_DIALOG_CONFIRMED = 10,
    GUI_DIALOG_CANCELLED = 11,
    GUI_MESSAGE_BOX_YES = 12,
    GUI_MESSAGE_BOX_NO = 13,
    GUI_MESSAGE_BOX_OK = 14,
    GUI_MESSAGE_BOX_CANCEL = 15,
    GUI_EDIT_BOX_ENTER = 16,
    GUI_TAB_CHANGED = 17,
    GUI_MENU_ITEM_SELECTED = 18,
    GUI_COMBO_BOX_CHANGED = 19,
    GUI_SPIN_BOX_CHANGED = 20,
    GUI_TABLE_CHANGED = 21,
    GUI_TABLE_HEADER_CHANGED = 22,
    GUI_TABLE_SELECTED_AGAIN = 23,

    // The same kinds under the names the elements are written against.
    EGEK_FOCUS_LOST = GUI_FOCUS_LOST,
    EGEK_FOCUSED = GUI_FOCUSED,
    EGEK_BUTTON_CLICKED = GUI_BUTTON_CLICKED,
    EGEK_SCROLL_BAR_CHANGED = GUI_SCROLL_BAR_CHANGED,
    EGEK_CHECK_BOX_CHANGED = GUI_CHECK_BOX_CHANGED,
    EGEK_LIST_BOX_CHANGED = GUI_LIST_BOX_CHANGED,
    EGEK_LIST_BOX_SELECTED_AGAIN = GUI_LIST_BOX_SELECTED_AGAIN,
    EGEK_DIALOG_ACCEPTED = GUI_DIALOG_CONFIRMED,
    EGEK_DIALOG_CANCELLED = GUI_DIALOG_CANCELLED,
    EGEK_MESSAGEBOX_YES = GUI_MESSAGE_BOX_YES,
    EGEK_MESSAGEBOX_NO = GUI_MESSAGE_BOX_NO,
    EGEK_MESSAGEBOX_OK = GUI_MESSAGE_BOX_OK,
    EGEK_MESSAGEBOX_CANCEL = GUI_MESSAGE_BOX_CANCEL,
    EGEK_EDIT_BOX_ENTER = GUI_EDIT_BOX_ENTER,
    EGEK_TAB_CHANGED = GUI_TAB_CHANGED,
    EGEK_MENU_ITEM_SELECTED = GUI_MENU_ITEM_SELECTED,
    EGEK_COMBO_BOX_CHANGED = GUI_COMBO_BOX_CHANGED,
    EGEK_SPIN_BOX_CHANGED = GUI_SPIN_BOX_CHANGED,
    EGEK_TABLE_CHANGED = GUI_TABLE_CHANGED,
    EGEK_TABLE_HEADER_CHANGED = GUI_TABLE_HEADER_CHANGED,
    EGEK_TABLE_SELECTED_AGAIN = GUI_TABLE_SELECTED_AGAIN,
};

// The kinds' type under the elements' name for it.
using E_GUI_EVENT_KIND = EGUIEventType;

}  // namespace tessel::gui
