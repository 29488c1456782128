#pragma once

#include <cstdint>

#include "Game/States/GS_StateBase.h"
#include "swfcore/display/CharacterHandle.h"

class TycoonCamera;
class TycoonObject;
namespace swfcore {
struct NativeEventCall;
}
namespace tessel::scene {
class CSceneManager;
}

// The popup over the builder for a town object already built, on the movie
// "tycoon_popups.swf": the panel "edit" (name, level and the object's
// actions), "upgrade" (the next level, its price and the upgrade's time)
// and "sell_confirm" (the question before the object is blown up). A
// building opens on its coin-collection bar; a decoration or a road element
// goes straight to the sell question. The popup spends money only through
// the data manager's upgrade purchase: collecting and selling are left for
// the builder, which carries them out at its next frame.
class GS_Edit : public GS_StateBase {
public:
    static constexpr int32_t kTypeId = 19;
    static constexpr const char* kMovie = "tycoon_popups.swf";
    static constexpr const char* kPanel = "edit";
    static constexpr const char* kUpgradePanel = "upgrade";
    static constexpr const char* kSellPanel = "sell_confirm";
    static constexpr const char* kDimmer = "mc_dimmer";
    static constexpr const char* kCloseButton = "edit.mc_anim.btn_close";

    // The edit panel's arrangement of buttons, by the element's type.
    static constexpr int32_t kLayoutDecoration = 0;
    static constexpr int32_t kLayoutRoad = 1;
    static constexpr int32_t kLayoutBuilding = 2;

    // The handles, in the order they are bound.
    enum Handle {
        kSellOk,
        kSellCancel,
        kEditClose,
        kCollect,
        kLayout1Sell,
        kLayout1Upgrade,
        kLayout1PutAway,
        kLayout0Sell,
        kLayout0PutAway,
        kLayout2Upgrade,
        kLayout2PutAway,
        kUpgradeClose,
        kUpgradeBuy,
        kHandleCount
    };
    // The movie path of each handle.
    static const char* const kHandlePaths[kHandleCount];

    // Neither is owned: the object is the object manager's, the camera the
    // builder's (either may be null).
    GS_Edit(TycoonObject* selectedObject, TycoonCamera* camera);
    ~GS_Edit() override;

    bool IsType(int stateType) override;
    bool isKindOf(int stateType) const override { return stateType == kTypeId; }
    // Takes the input, binds the buttons and fills the panels; always 1. A
    // fresh popup has nothing of the base's to set up.
    int Create() override;
    // Gives the input back; the builder below drops the selection's
    // highlight.
    void Release() override;
    // The states below move on; the collection bar and an open upgrade
    // panel follow the object.
    void Update(int64_t dt) override;
    void Render() override;
    // Deaf while another popup (the help message of a short purse) is over
    // it.
    void Pause() override;
    void Resume() override;

    void SetupPanels();
    void UpdateCoinCollection();
    void ShowSellConfirm();
    void HideSellConfirm();
    void ShowUpgradePanel(bool playIntro);
    void RefreshUpgradeState();
    void HideUpgradePanel();
    void BuyUpgrade();
    void RefreshAfterUpgrade();
    // Closes whatever panel is open, then the popup.
    void Close();

    // The stage's "click": a click beside the panels (the movie's root or
    // a panel's dimmer) closes the popup.
    void OnStageClicked(const swfcore::NativeEventCall& call);

    TycoonObject* GetObject() const { return m_selectedObject; }
    TycoonCamera* GetCamera() const { return m_camera; }
    int32_t GetLayout() const { return m_layout; }
    bool IsSellConfirmOpen() const { return m_sellConfirmOpen; }
    bool IsUpgradePanelOpen() const { return m_upgradePanelOpen; }
    const uint8_t* GetCurrentUpgrade() const { return m_currentUpgrade; }
    const uint8_t* GetNextUpgrade() const { return m_nextUpgrade; }

private:
    static constexpr int kEventPriority = 200;

    void Listen(bool listen);
    void ListenToStage(bool listen);
    // The level texts of the three panels.
    void SetLevelTexts();
    // The amount the sale pays, on the sell question's OK button.
    void SetSellAmount();
    // Pops the popup once, marking the screen as changing.
    void PopPopup();

    TycoonObject* m_selectedObject;
    bool m_sellConfirmOpen = false;
    bool m_upgradePanelOpen = false;
    tessel::scene::CSceneManager* m_sceneManager = nullptr;
    const uint8_t* m_currentUpgrade = nullptr;
    const uint8_t* m_nextUpgrade = nullptr;
    const uint8_t* m_elementTemplate = nullptr;
    TycoonCamera* m_camera;
    swfcore::CharacterHandle m_handles[kHandleCount];
    int32_t m_layout = kLayoutDecoration;
    swfcore::CharacterHandle m_stage;
    bool m_listening = false;
    bool m_stageListening = false;
};

// The popup's Flash listeners. Each does nothing while the current state is
// being released.
void OnEditSellTapped(swfcore::NativeEventCall& call);
void OnEditSellConfirmed(swfcore::NativeEventCall& call);
void OnEditSellCancelled(swfcore::NativeEventCall& call);
void OnEditCollectTapped(swfcore::NativeEventCall& call);
void OnEditCloseTapped(swfcore::NativeEventCall& call);
void OnEditUpgradeTapped(swfcore::NativeEventCall& call);
void OnEditUpgradeCloseTapped(swfcore::NativeEventCall& call);
void OnEditUpgradeBuyTapped(swfcore::NativeEventCall& call);
void OnEditStageClicked(swfcore::NativeEventCall& call);
// The put-away buttons of the decoration and road layouts: shown disabled,
// with no action of their own.
void OnEditPutAwayTapped(swfcore::NativeEventCall& call);
