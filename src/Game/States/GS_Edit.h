#pragma once

#include <cstdint>

#include "Game/States/TycoonObjectPopup.h"

// The edit popup over the builder, for a built object the player tapped:
// the panel "edit" of "tycoon_popups.swf", closed by its close button. For
// now it only comes up and goes away; the object's name and level, coin
// collection, upgrading and selling come with the full popup later.
class GS_Edit : public TycoonObjectPopup {
public:
    static constexpr int32_t kTypeId = 19;
    static constexpr const char* kMovie = "tycoon_popups.swf";
    static constexpr const char* kPanel = "edit";
    static constexpr const char* kCloseButton = "edit.mc_anim.btn_close";

    // Neither is owned: the object is the object manager's, the camera the
    // builder's.
    GS_Edit(TycoonObject* object, TycoonCamera* camera);
};
