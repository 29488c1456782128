#pragma once

#include "tessel/gui/IGUIElement.h"

namespace tessel::gui {

// A dialog choosing a file to open from the engine file system. It tells its
// parent with GUI_DIALOG_CONFIRMED or GUI_DIALOG_CANCELLED as it closes; the
// parent reads the choice while it handles the first.
class IGUIFileOpenDialog : public IGUIElement {
public:
    IGUIFileOpenDialog(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
        : IGUIElement(EGUIET_FILE_OPEN_DIALOG, environment, parent, id, rectangle)
    {
    }

    // The chosen file's full name; empty while nothing or a folder is chosen.
    virtual const wchar_t* getChosenFile() const = 0;
};

}  // namespace tessel::gui
