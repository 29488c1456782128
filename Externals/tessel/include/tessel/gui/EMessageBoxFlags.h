#pragma once

namespace tessel::gui {

// Which answer buttons a message box has; any combination, or none.
enum E_MESSAGE_BOX_FLAG : int {
    EMBF_OK = 1,
    EMBF_CANCEL = 2,
    EMBF_YES = 4,
    EMBF_NO = 8,
};

}  // namespace tessel::gui
