#pragma once

#include <cstdint>

#include "Game/States/GS_StateBase.h"
#include "swfcore/display/CharacterHandle.h"

class TycoonCamera;
class TycoonObject;
namespace swfcore {
struct NativeEventCall;
}

// The town shop over the builder, for the empty slot the player tapped: the
// panel "shop_dash" of "tycoon_shop.swf", closed by its back button. For
// now it only comes up and goes away; the list of elements, buying and the
// tutorial's shop lessons come with the full popup later. The builder stays
// on screen under it.
class GS_TycoonShop : public GS_StateBase {
public:
    // Shared with the expansion purchase popup.
    static constexpr int32_t kTypeId = 28;
    static constexpr const char* kMovie = "tycoon_shop.swf";
    static constexpr const char* kPanel = "shop_dash";
    static constexpr const char* kBackButton = "shop_dash.anim.info.btn_back";

    // Neither is owned: the object is the object manager's, the camera the
    // builder's.
    GS_TycoonShop(TycoonObject* object, TycoonCamera* camera);
    ~GS_TycoonShop() override;

    bool IsType(int stateType) override;
    bool isKindOf(int stateType) const override { return stateType == kTypeId; }
    // Finds the back button and shows the panel. Always 1.
    int Create() override;
    // Hides the panel; the builder below forgets the selection's highlight.
    void Release() override;
    // The builder below keeps moving and stays drawn.
    void Update(int64_t dt) override;
    void Render() override;
    // Deaf to the back button while another popup is over it.
    void Pause() override;
    void Resume() override;

    // Hides the panel and asks the stack to pop the popup, once and only
    // while it is the current state.
    void Close();

    TycoonObject* GetObject() const { return m_object; }
    TycoonCamera* GetCamera() const { return m_camera; }
    bool IsClosing() const { return m_closing; }

private:
    static void OnBackTap(swfcore::NativeEventCall& call);
    void Listen(bool listen);

    TycoonObject* m_object;
    TycoonCamera* m_camera;
    swfcore::CharacterHandle m_back;
    bool m_listening = false;
    bool m_closing = false;
};
