#pragma once

#include <cstdint>
#include <string>

#include "Game/GameData/DataManager.h"
#include "Game/States/GS_StateBase.h"
#include "swfcore/display/CharacterHandle.h"

class GS_TycoonMode;
class TycoonCamera;
class TycoonObject;
namespace swfcore {
struct NativeEventCall;
}
namespace tessel::scene {
class CSceneManager;
}

// The town shop over the builder, for the empty slot the player tapped (and
// for the tutorial's shop lessons): the list of what may be built there, an
// information panel for the element tapped, and the buy button. Tapping an
// element puts a preview of it in the slot and dims the rest of the town;
// buying pays, drops the element in with the placement effect, saves the
// town and closes the shop; going back restores the empty slot.
//
// The list is the data manager's shop list, which the builder builds for
// the slot just before it opens the shop; the shop only reads it.
class GS_TycoonShop : public GS_StateBase {
public:
    // Shared with the expansion purchase popup: one isKindOf answers both.
    static constexpr int32_t kTypeId = 28;
    static constexpr const char* kMovie = "tycoon_shop.swf";
    static constexpr const char* kPanel = "shop_dash";
    static constexpr const char* kBackButton = "shop_dash.anim.info.btn_back";
    // Above the builder's own receiver.
    static constexpr int32_t kEventPriority = 200;

    // The clips the shop drives, in the order of the handles below.
    enum Clip {
        kClipShopDash,
        kClipList,
        kClipBtnShop,
        kClipShopSelected,
        kClipShopDeselected,
        kClipBtnInventory,
        kClipInventorySelected,
        kClipInventoryDeselected,
        kClipBtnPromo,
        kClipPromoSelected,
        kClipPromoDeselected,
        kClipInfo,
        kClipAnim,
        kClipBtnBuy,
        kClipDescription,
        kClipPrice,
        kClipTfName,
        kClipBtnBack,
        kClipCount
    };
    static const char* const kClipPaths[kClipCount];

    // The resume actions a purchase leaves in the data manager across the
    // not-enough popups.
    static constexpr int32_t kResumeNone = 0;
    static constexpr int32_t kResumeShow = 1;
    static constexpr int32_t kResumeRetry = 2;

    // Neither is owned: the object is the object manager's, the camera the
    // builder's.
    GS_TycoonShop(TycoonObject* selectedObject, TycoonCamera* camera);
    ~GS_TycoonShop() override;

    // The kind test of the shop and of the expansion purchase popup, which
    // share their type id: both answer with this one rule.
    static bool IsTycoonPopupKind(int stateType) { return stateType == kTypeId; }

    bool IsType(int stateType) override;
    bool isKindOf(int stateType) const override { return IsTycoonPopupKind(stateType); }
    int Create() override;
    // Does not call the base's: the shop sets the being-released flag itself,
    // last, so that what it undoes still runs.
    void Release() override;
    void Update(int64_t dt) override;
    void Render() override;
    void Pause() override;
    void Resume() override;

    void loadUI();
    void SetLabels();
    void Show();
    void ShowAndRefresh();
    void Hide();
    void AnimateOut();
    void RefreshList();
    void ShowInfo();
    void HideInfo();
    void PreviewItem(const DataManager::ShopItem& item);
    void RestoreSlot();
    void Buy();
    void DimTown();
    void UndimTown();

    TycoonObject* GetObject() const { return selectedObject; }
    TycoonObject* GetSelectedObject() const { return selectedObject; }
    TycoonCamera* GetCamera() const { return camera; }
    const std::string& GetSlotTemplateName() const { return slotTemplateName; }
    const DataManager::ShopItem& GetCurrentItem() const { return currentItem; }
    int32_t GetCurrentIndex() const { return currentIndex; }
    bool IsPreviewActive() const { return previewActive; }
    bool IsClosingOnNextUpdate() const { return closeOnNextUpdate; }
    swfcore::CharacterHandle& GetClip(Clip clip) { return m_clips[clip]; }

    // The Flash callbacks. Each finds the shop as the current state and does
    // nothing when it is not, or while it is being released.
    static void OnTycoonShopItemSet(swfcore::NativeEventCall& call);
    static void OnTycoonShopItemTapped(swfcore::NativeEventCall& call);
    static void OnTycoonShopBuyTapped(swfcore::NativeEventCall& call);
    static void OnTycoonShopBackTapped(swfcore::NativeEventCall& call);
    static void OnTycoonShopTabTapped(swfcore::NativeEventCall& call);
    static void OnTycoonShopStageClicked(swfcore::NativeEventCall& call);

private:
    // The builder below, null when there is none.
    GS_TycoonMode* Builder();
    // The builder below when it is not being released.
    GS_TycoonMode* LiveBuilder();
    void FillItem(swfcore::CharacterHandle& item, int32_t index);
    void TapItem(swfcore::CharacterHandle& target);
    void Listen(bool listen);

    TycoonObject* selectedObject;
    std::string slotTemplateName;
    DataManager::ShopItem currentItem;
    tessel::scene::CSceneManager* sceneManager = nullptr;
    TycoonCamera* camera;
    bool previewActive = false;
    bool closeOnNextUpdate = false;
    swfcore::CharacterHandle m_clips[kClipCount];
    swfcore::CharacterHandle m_stage;
    int32_t currentIndex = 0;
    bool m_listening = false;
    bool m_receiving = false;
};
