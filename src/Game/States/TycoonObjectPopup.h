#pragma once

#include <cstdint>

#include "Game/States/GS_StateBase.h"
#include "swfcore/display/CharacterHandle.h"

class TycoonCamera;
class TycoonObject;
namespace swfcore {
struct NativeEventCall;
}

// A popup over the builder for the object the player tapped: one panel of
// one movie, shown while the popup is up and closed by one button. The
// builder stays on screen under it, and forgets the selection's highlight
// when the popup goes away. The popups differ in their movie, panel,
// buttons (one, or a second one for a yes/no question), what a button does
// (by default it closes the popup) and state type id.
class TycoonObjectPopup : public GS_StateBase {
public:
    ~TycoonObjectPopup() override;

    bool IsType(int stateType) override;
    bool isKindOf(int stateType) const override { return stateType == m_typeId; }
    // Finds the button and shows the panel. Always 1.
    int Create() override;
    // Hides the panel; the builder below forgets the selection's highlight.
    void Release() override;
    // The builder below keeps moving and stays drawn.
    void Update(int64_t dt) override;
    void Render() override;
    // Deaf to the button while another popup is over it.
    void Pause() override;
    void Resume() override;

    // Hides the panel and asks the stack to pop the popup, once and only
    // while it is the current state.
    void Close();

    TycoonObject* GetObject() const { return m_object; }
    TycoonCamera* GetCamera() const { return m_camera; }
    bool IsClosing() const { return m_closing; }

protected:
    // Neither the object nor the camera is owned: the object is the object
    // manager's, the camera the builder's. The names are the caller's
    // constants and must outlive the popup.
    TycoonObjectPopup(TycoonObject* object, TycoonCamera* camera, const char* movie, const char* panel,
                      const char* button, int32_t typeId, const char* secondButton = nullptr);

    // The first (0) or second (1) button was tapped while the screen stays;
    // the default closes the popup.
    virtual void OnButtonTapped(int32_t button);

private:
    static void OnButtonTap(swfcore::NativeEventCall& call);
    static void OnSecondButtonTap(swfcore::NativeEventCall& call);
    void Listen(bool listen);

    TycoonObject* m_object;
    TycoonCamera* m_camera;
    const char* m_movie;
    const char* m_panel;
    const char* m_buttonPath;
    // Null for a popup of one button.
    const char* m_secondButtonPath;
    int32_t m_typeId;
    swfcore::CharacterHandle m_button;
    swfcore::CharacterHandle m_secondButton;
    bool m_listening = false;
    bool m_closing = false;
};
