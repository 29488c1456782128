#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// The cash store popup: the panel "mc_IAP" of "IAP.swf" over its dimmer
// "mc_Bkg", a list of ten cash packs, the player's cash and a back button.
// The status bar's buy button, the town and the not-enough popup open it.
// A pack's buy button credits the pack's cash to the profile at once: no
// purchase request leaves the program and nothing is charged. The screens
// below go on moving and stay drawn while it is up; the garage's and the
// status bar's movies take no input meanwhile, and the status bar has its
// input back whenever the store is covered or closed.
class GS_IAP : public GS_StateBase {
public:
    static constexpr int32_t kTypeId = 14;
    static constexpr const char* kMovie = "IAP.swf";

    // One pack of the store, as the list shows it.
    struct CashPack {
        std::string cashText;
        std::string productId;
        std::string bonusText;
        float fullPrice = 0.0f;
        float price = 0.0f;
        std::string fullPriceText;
        std::string priceText;
        // The amount shown and credited.
        int32_t cash = 0;
        int32_t cashWithBonus = 0;
        int32_t currencyKind = 0;
        int32_t flag = 0;
    };
    static constexpr int32_t kPackCount = 10;

    // `page`: the store's opening page; every caller opens the cash packs
    // (0), and the store has no other page to show.
    explicit GS_IAP(int32_t page);
    ~GS_IAP() override;
    GS_IAP(const GS_IAP&) = delete;
    GS_IAP& operator=(const GS_IAP&) = delete;

    bool IsType(int stateType) override;
    // Builds the packs, finds the list and the back button, keeps the
    // scene's camera, plays the popup sound and shows the panel with the
    // player's cash. Always succeeds.
    int Create() override;
    // Stops listening and gives the scene its camera back.
    void Release() override;
    void Update(int64_t dt) override;
    void Render() override;
    // Takes the listeners off, puts the movie away and gives the status bar
    // its input back.
    void Pause() override;
    // Listens again, fills the list, draws the movie and takes its input
    // from the garage's and the status bar's movies.
    void Resume() override;

    // The pack at `index` (0 to 9) credited to the profile; any other index
    // names no pack and is ignored.
    void BuyPack(int32_t index);

    int32_t GetPage() const { return m_page; }
    const std::vector<CashPack>& GetPacks() const { return m_packs; }
    // The ten packs of the store, in their order.
    static std::vector<CashPack> MakePacks();

private:
    // Among the game's states (the town and a race listen at the same
    // priority).
    static constexpr int kEventPriority = 200;

    static void OnPackRowSet(swfcore::NativeEventCall& call);
    static void OnBuyTap(swfcore::NativeEventCall& call);
    static void OnBackTap(swfcore::NativeEventCall& call);

    void ShowStore();
    void ShowCash();
    void RefreshPackList(int32_t first);
    void FillRow(int32_t index, swfcore::CharacterHandle& row);
    void Listen();
    void StopListening();
    void StopEvents();
    void Close();

    int32_t m_page;
    std::vector<CashPack> m_packs;
    swfcore::CharacterHandle m_list;
    swfcore::CharacterHandle m_backButton;
    tessel::scene::CSceneManager* m_sceneManager = nullptr;
    // The scene's camera when the store came up; the release makes it active
    // again.
    boost::intrusive_ptr<tessel::scene::ICameraSceneNode> m_savedCamera;
};
