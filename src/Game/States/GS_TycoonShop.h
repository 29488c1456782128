#pragma once

#include <cstdint>

#include "Game/States/TycoonObjectPopup.h"

// The town shop over the builder, for the empty slot the player tapped: the
// panel "shop_dash" of "tycoon_shop.swf", closed by its back button. For
// now it only comes up and goes away; the list of elements, buying and the
// tutorial's shop lessons come with the full popup later.
class GS_TycoonShop : public TycoonObjectPopup {
public:
    // Shared with the expansion purchase popup.
    static constexpr int32_t kTypeId = 28;
    static constexpr const char* kMovie = "tycoon_shop.swf";
    static constexpr const char* kPanel = "shop_dash";
    static constexpr const char* kBackButton = "shop_dash.anim.info.btn_back";

    // Neither is owned: the object is the object manager's, the camera the
    // builder's.
    GS_TycoonShop(TycoonObject* object, TycoonCamera* camera);
};
