#pragma once

#include <cstdint>

#include "Game/States/GS_StateBase.h"
#include "swfcore/display/CharacterHandle.h"

class TycoonCamera;
class TycoonObject;
namespace swfcore {
struct NativeEventCall;
}

// The edit popup over the builder, for a built object the player tapped:
// the panel "edit" of "tycoon_popups.swf", closed by its close button. For
// now it only comes up and goes away; the object's name and level, coin
// collection, upgrading and selling come with the full popup later. The
// builder stays on screen under it.
class GS_Edit : public GS_StateBase {
public:
    static constexpr int32_t kTypeId = 19;
    static constexpr const char* kMovie = "tycoon_popups.swf";
    static constexpr const char* kPanel = "edit";
    static constexpr const char* kCloseButton = "edit.mc_anim.btn_close";

    // Neither is owned: the object is the object manager's, the camera the
    // builder's.
    GS_Edit(TycoonObject* object, TycoonCamera* camera);
    ~GS_Edit() override;

    bool IsType(int stateType) override;
    bool isKindOf(int stateType) const override { return stateType == kTypeId; }
    // Finds the close button and shows the panel. Always 1.
    int Create() override;
    // Hides the panel; the builder below forgets the selection's highlight.
    void Release() override;
    // The builder below keeps moving and stays drawn.
    void Update(int64_t dt) override;
    void Render() override;
    // Deaf to the close button while another popup is over it.
    void Pause() override;
    void Resume() override;

    // Hides the panel and asks the stack to pop the popup, once and only
    // while it is the current state.
    void Close();

    TycoonObject* GetObject() const { return m_object; }
    TycoonCamera* GetCamera() const { return m_camera; }
    bool IsClosing() const { return m_closing; }

private:
    static void OnCloseTap(swfcore::NativeEventCall& call);
    void Listen(bool listen);

    TycoonObject* m_object;
    TycoonCamera* m_camera;
    swfcore::CharacterHandle m_close;
    bool m_listening = false;
    bool m_closing = false;
};
