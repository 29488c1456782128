#pragma once

#include <cstdint>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Game/States/GS_StateBase.h"
#include "swfcore/display/CharacterHandle.h"

namespace swfcore {
struct NativeEventCall;
}

namespace tessel::scene {
class CSceneManager;
class ICameraSceneNode;
}  // namespace tessel::scene

// The popup shown when the player lacks what an action needs, with an offer
// paid in cash. For the kind "Refuel" (a race without fuel) it shows the
// time to the next fuel unit, a full refill and the way to the garage; for
// anything else (a town element or "Expansion" the coins do not pay for) the
// coins missing, the item's name and picture and the missing coins for cash.
// Without the cash either, its buttons open the store over it. The screens
// below keep moving and stay drawn under it.
class GS_NotEnough : public GS_StateBase {
public:
    static constexpr int32_t kTypeId = 24;
    static constexpr const char* kMovie = "IAP.swf";
    static constexpr const char* kRefuel = "Refuel";
    static constexpr const char* kExpansion = "Expansion";
    // Cash prices of the two offers.
    static constexpr int32_t kRefuelPrice = 5;
    static constexpr int32_t kCoinsPrice = 10;
    // The answer a paid coin offer leaves for whoever asked for it.
    static constexpr int32_t kPurchased = 2;
    // The store's page it opens on (the cash packs).
    static constexpr int32_t kStorePage = 0;

    // `kind`: "Refuel", "Expansion" or a town element template's name;
    // `needed`: the coins the item costs (0 for "Refuel").
    GS_NotEnough(const char* kind, int32_t needed);
    ~GS_NotEnough() override;

    bool IsType(int stateType) override;
    // Keeps the scene's camera, plays the popup sound, finds the buttons
    // and fills the panel. Always succeeds.
    int Create() override;
    // Stops listening and gives the scene its camera back.
    void Release() override;
    // The screens below move on; the fuel panel's clock follows the profile.
    void Update(int64_t dt) override;
    // The screens below; the panel itself is drawn with the movies.
    void Render() override;
    // Under another popup (the store) its buttons stay deaf.
    void Pause() override;
    // Shows its panel again (the store leaves the shared movie on its own
    // panel) and listens to its buttons.
    void Resume() override;

    // Shows the panel of the kind and fills both panels' texts.
    void ShowPanel();
    // The button handlers.
    void Cancel();
    void GoToGarage();
    void BuyFuel();
    void BuyCoins();

    const std::string& GetKind() const { return m_kind; }
    bool IsFuel() const { return m_fuel; }
    int32_t GetPrice() const { return m_price; }
    int32_t GetNeeded() const { return m_needed; }
    int32_t GetMissing() const { return m_missing; }
    // A button has been answered (popped, the store opened or the garage
    // on its way); the store's return clears it.
    bool HasAnswered() const { return m_answered; }

private:
    // Among the game's states (the town and a race listen at the same
    // priority).
    static constexpr int kEventPriority = 200;

    enum Button { kFuelCancel, kCreditsCancel, kGoto, kBuyNow, kGetNow, kButtonCount };

    static void OnCancelTap(swfcore::NativeEventCall& call);
    static void OnGotoTap(swfcore::NativeEventCall& call);
    static void OnBuyNowTap(swfcore::NativeEventCall& call);
    static void OnGetNowTap(swfcore::NativeEventCall& call);

    void ListenToButtons();
    void StopListeningToButtons();
    void StopListening();
    void ShowOwnPanel();
    void HidePanels();
    // Pops the popup and marks the screen as changing.
    void Close();
    void OpenStore();
    void ShowItemPicture();

    std::string m_kind;
    bool m_fuel;
    int32_t m_price;
    int32_t m_needed;
    int32_t m_missing = 0;
    tessel::scene::CSceneManager* m_sceneManager = nullptr;
    // The scene's camera when the popup came up, active again at the release.
    boost::intrusive_ptr<tessel::scene::ICameraSceneNode> m_savedCamera;
    swfcore::CharacterHandle m_buttons[kButtonCount];
    bool m_listening = false;
    bool m_answered = false;
};
