/*
 * Runs the shop that opens over the town for one selected slot: the player browses items, sees the
 * tapped one stand in the slot, and either pays for it or gets the old object back. The Flash list
 * asks for its rows through an event, a tap on a row fills the info panel and swaps the object in
 * the town, and Buy or Back settles that swap. Static Flash callbacks find the shop through the
 * state stack, so they act just while it is the current state. The name of the slot's first object
 * is kept from Create on, and a flag says whether a preview still has to be undone. When money
 * runs short, an action stored in the data manager tells Resume how to continue.
 */
#include "Game/States/GS_TycoonShop.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/DialogVehicleManager.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/ListProtocol.h"
#include "Game/Flash/MenuPictures.h"
#include "Game/Flash/MenuStringManager.h"
#include "Game/Game.h"
#include "Game/GameData/UserData.h"
#include "Game/Racing/ReplayRecorder.h"
#include "Game/States/GS_TycoonMode.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameOptions/GameOptions.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/NativeListenerFunction.h"
#include "swfcore/script/RenderFX.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/ITexture.h"
#include "zkf/core/Assert.h"
#include "zkf/event/EventManager.h"

// The position of a path matters: loadUI stores the handle of entry i in m_clips[i], and the other
// methods pick handles by kClip constant. A path added or moved here needs the same change in
// those constants.
const char* const GS_TycoonShop::kClipPaths[kClipCount] = {
    "shop_dash",
    "shop_dash.anim.list",
    "shop_dash.anim.btn_shop",
    "shop_dash.anim.shop_selected",
    "shop_dash.anim.shop_deselected",
    "shop_dash.anim.btn_inventory",
    "shop_dash.anim.inventory_selected",
    "shop_dash.anim.inventory_deselected",
    "shop_dash.anim.btn_promo",
    "shop_dash.anim.promo_selected",
    "shop_dash.anim.promo_deselected",
    "shop_dash.anim.info",
    "shop_dash.anim",
    "shop_dash.anim.info.btn_buy",
    "shop_dash.anim.info.description",
    "shop_dash.anim.info.price",
    "shop_dash.anim.info.tf_name",
    "shop_dash.anim.info.btn_back",
};

namespace gstycoonshop {

constexpr const char* kDialogMovie = "dialog_bubble.swf";
constexpr const char* kQuestIcons = "mc_quest_icons";
constexpr const char* kDarknessOption = "DARKNESS_NewShop";
constexpr const char* kInfoPicture = "ShopInfoDummy";

// Tutorial steps: the two buying lessons move on when the player buys, and
// their taps on an item count as the lesson's action; until the tutorial
// is over a tap outside the panels does not close the shop.
constexpr int32_t kStepFirstBuy = 20;
constexpr int32_t kStepAfterFirstBuy = 21;
constexpr int32_t kStepSecondBuy = 37;
constexpr int32_t kStepAfterSecondBuy = 38;
constexpr int32_t kStepGuardFirst = 1;
constexpr int32_t kStepGuardLast = 60;

// A track piece just bought has not been raced: its best time starts here
// (and a road element then clears it again).
constexpr int32_t kNewTrackBestTime = 19500;

constexpr int32_t kCurrencyCoins = 0;
constexpr int32_t kCurrencyCash = 1;

// The data manager's element types, as the shop tells them apart.
bool IsDecorationType(int32_t type)
{
    return type == 4 || type == 5;
}
bool IsBuildingType(int32_t type)
{
    return type == 2 || type == 6 || type == 7;
}
bool IsRoadElementType(int32_t type)
{
    return type == 8 || type == 9 || type == 10;
}

// The decoration's bonus, or the road element's XP per trick, of an upgrade
// record (a little-endian 32-bit word); 0 without a record.
constexpr uint32_t kUpgradeBonusOffset = 92;
// The caller gets the word at bytes 92 to 95, so a record has to be at least 96 bytes long.
int32_t UpgradeBonus(std::string_view name, int32_t level)
{
    const uint8_t* record = DataManager::GetInstance()->GetElementUpgrade(name, level);
    if (record == nullptr) {
        return 0;
    }
    const uint8_t* word = record + kUpgradeBonusOffset;
    // Joining single bytes keeps the result independent of alignment and of the machine's byte
    // order. Bytes 2C 01 00 00 give 44 + 256 = 300. The casts to uint32_t come before the shifts
    // so that a high byte of 80 or more is not shifted into the sign bit of an int.
    return static_cast<int32_t>(static_cast<uint32_t>(word[0]) | static_cast<uint32_t>(word[1]) << 8 |
                                static_cast<uint32_t>(word[2]) << 16 | static_cast<uint32_t>(word[3]) << 24);
}

// A text of the string tables with its "%d" fields filled from `values` in
// order ("%%" is a percent sign). The tables are data: any other field, or
// one more than there are values, is left as it is written, so a faulty
// string shows wrongly but never reads what is not there.
std::string FormatIntegers(const char* format, std::initializer_list<int64_t> values)
{
    std::string out;
    if (format == nullptr) {
        return out;
    }
    auto next = values.begin();
    for (const char* p = format; *p != '\0'; ++p) {
        // With the value 5 alone, "%d%% of %d" becomes "5% of %d": the first field takes the 5,
        // the pair becomes one sign, and the last field finds no value left and is copied
        // character by character. Looking at p[1] stays inside the string, because after a final
        // '%' it is the terminating zero.
        if (p[0] == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else if (p[0] == '%' && p[1] == 'd' && next != values.end()) {
            out += std::to_string(*next++);
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

const char* MenuText(const char* key)
{
    Game* game = Game::GetInstance();
    // Language table 0 serves as the fallback while there is no Game object.
    return MenuStringManager::GetString(key, game != nullptr ? game->GetLanguageTable() : 0);
}

// The element's picture "<name>.png", the name with A to Z in lower case.
std::string PictureName(const std::string& element)
{
    return MenuPictures::FileName(element, ".png");
}

void SetString(swfcore::CharacterHandle& clip, const char* member, const char* value)
{
    clip.setMember(swfcore::String(member), swfcore::ASValue(value));
}
void SetBool(swfcore::CharacterHandle& clip, const char* member, bool value)
{
    clip.setMember(swfcore::String(member), swfcore::ASValue(value));
}
void SetNumber(swfcore::CharacterHandle& clip, const char* member, double value)
{
    clip.setMember(swfcore::String(member), swfcore::ASValue(value));
}

// Looks up a clip by name below the parent. An invalid parent, or one without a RenderFX, gives an
// empty handle instead of a lookup.
swfcore::CharacterHandle Child(swfcore::CharacterHandle& parent, const char* name)
{
    swfcore::RenderFX* fx = parent.getRenderFX();
    if (fx == nullptr || !parent.isValid()) {
        return swfcore::CharacterHandle();
    }
    return fx->findCharacterHandle(name, parent);
}

std::string ClipName(swfcore::CharacterHandle* clip)
{
    if (clip == nullptr) {
        return std::string();
    }
    swfcore::ASValue name;
    clip->getMember(name, swfcore::String("name"));
    // A missing clip or a name that is not a string gives an empty string, so the name comparisons
    // in the tab and stage handlers simply do not match.
    return name.isString() ? std::string(name.getStringRef().c_str()) : std::string();
}

void Play(const char* label)
{
    if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
        sound->Play(label);
    }
}

// The shop as the current state, unless it is going away: a Flash event
// that arrives late changes nothing.
GS_TycoonShop* ListeningShop()
{
    // The callbacks are registered as plain function pointers without a shop, so the instance
    // comes from the state stack. The cast gives null when another kind of state is on top, and
    // the callers then drop the event.
    auto* shop = dynamic_cast<GS_TycoonShop*>(StateUtils::GetCurrentState());
    if (shop == nullptr || shop->IsStateBeingReleased()) {
        return nullptr;
    }
    return shop;
}

}  // namespace gstycoonshop

GS_TycoonShop::GS_TycoonShop(TycoonObject* selectedObject, TycoonCamera* camera)
    : selectedObject(selectedObject), camera(camera)
{
}

// Covers a shop destroyed without Release. After a normal Release m_receiving is already false,
// and Listen returns at once if the listeners are off, so nothing is removed twice.
GS_TycoonShop::~GS_TycoonShop()
{
    Listen(false);
    if (m_receiving) {
        if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
            events->RemoveEventReceiver(this);
        }
    }
}

bool GS_TycoonShop::IsType(int stateType)
{
    return stateType == kTypeId || GS_StateBase::IsType(stateType);
}

// The parent state as the town builder, or null if there is no parent or it is some other state.
// It may already be on its way out; code that changes the town uses LiveBuilder, which rules that
// out.
GS_TycoonMode* GS_TycoonShop::Builder()
{
    auto* parent = dynamic_cast<GS_StateBase*>(GetParentState());
    return parent != nullptr ? parent->AsTycoonMode() : nullptr;
}

GS_TycoonMode* GS_TycoonShop::LiveBuilder()
{
    GS_TycoonMode* builder = Builder();
    return builder != nullptr && !builder->IsStateBeingReleased() ? builder : nullptr;
}

int GS_TycoonShop::Create()
{
    GS_StateBase::Create();
    loadUI();
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        // Removing first means that a receiver already registered does not end up in the list
        // twice.
        events->RemoveEventReceiver(this);
        events->AddEventReceiver(this, kEventPriority);
        m_receiving = true;
    }
    Game* game = Game::GetInstance();
    sceneManager = game != nullptr ? game->GetSceneManager() : nullptr;
    if (camera != nullptr) {
        camera->SetScreenAnchorAndPan(tessel::core::vector2df(0.5f, 0.5f));
        if (selectedObject != nullptr) {
            camera->PanTo(selectedObject->GetWorldPosition());
        }
    }
    // Has to be read before the first preview, since RestoreSlot rebuilds the slot from this name.
    // Later previews change selectedObject but not this string, so trying three items in a row
    // still leads back to the first object.
    slotTemplateName = selectedObject != nullptr ? selectedObject->GetTemplateName() : std::string();
    previewActive = false;
    return 1;
}

// The order matters. The slot is restored while the builder can still be used, and as RestoreSlot
// selects the object it puts back, the deselection has to follow it. Marking the state as released
// comes last; from then on ListeningShop ignores Flash events for this shop.
void GS_TycoonShop::Release()
{
    AnimateOut();
    // Still true when the shop closes with an item on show that was not bought. A finished
    // purchase clears it, so the new object stays.
    if (previewActive) {
        RestoreSlot();
    }
    if (camera != nullptr) {
        camera->SetScreenAnchor(tessel::core::vector2df(0.5f, 0.5f));
    }
    if (m_receiving) {
        if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
            events->RemoveEventReceiver(this);
        }
        m_receiving = false;
    }
    if (GS_TycoonMode* builder = LiveBuilder()) {
        builder->DeselectObject(false);
    }
    MarkStateBeingReleased();
}

void GS_TycoonShop::Update(int64_t dt)
{
    GS_StateBase::Update(dt);
    if (camera != nullptr) {
        camera->Update(static_cast<float>(dt));
    }
    // The states below go on updating, and Render draws them too, so the town stays alive behind
    // the shop.
    StateUtils::UpdateStatesBelowPopup(nullptr, static_cast<float>(dt));
    const bool touched = (GetTouchTracker().GetFlags() & TouchTracker::kTouched) != 0;
    TutorialManager::GetInstance()->Update(dt, touched);
    // Set by Buy when a purchase succeeds from within Resume; the pop waits until this ordinary
    // update.
    if (closeOnNextUpdate) {
        ZKLegacy::System::gxStateStack::GetInstance()->PopState();
    }
}

void GS_TycoonShop::Render()
{
    StateUtils::RenderStatesBelowPopup(nullptr);
}

// Hiding also takes the Flash listeners off, so each path through Resume has to go through Show to
// get them back.
void GS_TycoonShop::Pause()
{
    GS_StateBase::Pause();
    Hide();
}

void GS_TycoonShop::Resume()
{
    GS_StateBase::Resume();
    // A reference into the data manager, not a copy: Buy reads and writes the same field while
    // Resume is still running.
    int32_t& action = DataManager::GetInstance()->shopResumeAction;
    if (action == kResumeRetry) {
        // Buy clears the flag even when the money is short, although the previewed object then
        // still stands in the slot. Setting it again lets Back or Release undo that preview.
        previewActive = true;
        Show();
        // The action must still be kResumeRetry here. Buy takes any value other than kResumeNone
        // as a sign that it runs inside Resume, and then delays closing, or puts the old object
        // back on a second failure.
        Buy();
        // Also overwrites the kResumeShow that a failed retry has just stored. The slot is already
        // restored in that case, so the next Resume can start again from the plain list.
        action = kResumeNone;
    } else if (action == kResumeShow) {
        previewActive = true;
        Show();
        action = kResumeNone;
    } else {
        ShowAndRefresh();
    }
}

void GS_TycoonShop::loadUI()
{
    using namespace gstycoonshop;
    FlashManager* flash = FlashManager::GetInstance();
    // Comes first because the label, list and visibility calls below work on these handles.
    for (int32_t i = 0; i < kClipCount; ++i) {
        m_clips[i] = flash->GetCharacterHandle(kMovie, kClipPaths[i]);
    }
    // The inventory and promotion tabs have nothing to show.
    SetString(m_clips[kClipBtnInventory], "disabled", "true");
    SetString(m_clips[kClipBtnPromo], "disabled", "true");
    SetLabels();
    SetBool(m_clips[kClipList], "alwaysForceFullRefresh", true);
    SetBool(m_clips[kClipList], "alwaysSnapToNearest", true);
    flash->SetVisible(kDialogMovie, kQuestIcons, false);
    flash->SetHandleVisible(m_clips[kClipShopDash], true);
    flash->GotoLabelByHandle(m_clips[kClipShopDash], "show", true);
    flash->GotoLabelByHandle(m_clips[kClipAnim], "init", false);
    flash->SetHandleVisible(m_clips[kClipShopSelected], true);
    flash->SetHandleVisible(m_clips[kClipShopDeselected], false);
    currentIndex = 0;
}

void GS_TycoonShop::SetLabels()
{
    using gstycoonshop::SetString;
    SetString(m_clips[kClipBtnShop], "label", "shop");
    SetString(m_clips[kClipBtnInventory], "label", "inventory");
    SetString(m_clips[kClipBtnPromo], "label", "promo");
    SetString(m_clips[kClipBtnBuy], "label", "BUY!");
}

// Switches the whole set of listeners on or off. The check against m_listening makes repeated
// calls harmless: Hide followed by the destructor removes them once, and two calls of Show add
// them once. A listener added in one branch needs its counterpart in the other.
void GS_TycoonShop::Listen(bool listen)
{
    if (listen == m_listening) {
        return;
    }
    if (listen) {
        // Looked up anew each time listening starts. Without the movie the handle stays empty.
        m_stage = swfcore::CharacterHandle();
        if (CFlashFX* movie = FlashManager::GetInstance()->GetMovie(kMovie)) {
            movie->Find(m_stage, "stage");
        }
        m_stage.addEventListener("click", &OnTycoonShopStageClicked, 0, false, 0);
        m_clips[kClipList].addEventListener(ListProtocol::kItemSetEvent, &OnTycoonShopItemSet, 0, false, 0);
        m_clips[kClipBtnShop].addEventListener("tap", &OnTycoonShopTabTapped, 0, false, 0);
        m_clips[kClipBtnBuy].addEventListener("tap", &OnTycoonShopBuyTapped, 0, false, 0);
        m_clips[kClipBtnBack].addEventListener("tap", &OnTycoonShopBackTapped, 0, false, 0);
    } else {
        m_stage.removeEventListener("click", &OnTycoonShopStageClicked, false);
        m_clips[kClipList].removeEventListener(ListProtocol::kItemSetEvent, &OnTycoonShopItemSet, false);
        m_clips[kClipBtnShop].removeEventListener("tap", &OnTycoonShopTabTapped, false);
        m_clips[kClipBtnBuy].removeEventListener("tap", &OnTycoonShopBuyTapped, false);
        m_clips[kClipBtnBack].removeEventListener("tap", &OnTycoonShopBackTapped, false);
    }
    m_listening = listen;
}

void GS_TycoonShop::Show()
{
    FlashManager::GetInstance()->ShowMovie(kMovie);
    // The loading turns the builder's movies' input off; each screen turns
    // its own on while it is up.
    FlashManager::GetInstance()->EnableMovieInput(kMovie);
    Listen(true);
}

void GS_TycoonShop::ShowAndRefresh()
{
    // Show has to come before the refresh, because it attaches the listener through which the list
    // gets its rows filled. The length of 0 empties the list first, so that no old row is kept.
    Show();
    gstycoonshop::SetNumber(m_clips[kClipList], "dataLength", 0.0);
    RefreshList();
}

void GS_TycoonShop::Hide()
{
    Listen(false);
    FlashManager::GetInstance()->DisableMovieInput(kMovie);
    FlashManager::GetInstance()->HideMovie(kMovie);
}

void GS_TycoonShop::AnimateOut()
{
    FlashManager::GetInstance()->GotoLabelByHandle(m_clips[kClipShopDash], "hide", true);
}

// Sets the length first, then has the list display itself from currentIndex, the item tapped last.
// The rows come back as item-set events that end in FillItem. Those handlers check against the
// size of GetShopItems(), so the count given here has to agree with it.
void GS_TycoonShop::RefreshList()
{
    swfcore::CharacterHandle& list = m_clips[kClipList];
    gstycoonshop::SetNumber(list, "dataLength", DataManager::GetInstance()->GetShopItemCount());
    const swfcore::ASValue arguments[2] = {swfcore::ASValue(static_cast<double>(currentIndex)), swfcore::ASValue(true)};
    swfcore::ASValue result;
    list.invokeMethod(result, "displayList", arguments, 2);
    gstycoonshop::SetNumber(list, "displacement", 1.0);
}

void GS_TycoonShop::ShowInfo()
{
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetHandleVisible(m_clips[kClipInfo], true);
    flash->GotoLabelByHandle(m_clips[kClipAnim], "info_show", true);
}

// Refreshes the list as well, so it comes back at the item the player has just looked at.
void GS_TycoonShop::HideInfo()
{
    FlashManager::GetInstance()->GotoLabelByHandle(m_clips[kClipAnim], "info_hide", true);
    RefreshList();
}

// Fills one row for the item at `index`, which must be in range; ReadItemSet checks it in the
// event handler, and there is no check here. Rows are filled again for other items, so whatever
// depends on the item has to be set both ways.
void GS_TycoonShop::FillItem(swfcore::CharacterHandle& item, int32_t index)
{
    using namespace gstycoonshop;
    const DataManager::ShopItem entry = DataManager::GetInstance()->GetShopItems()[static_cast<size_t>(index)];
    FlashManager* flash = FlashManager::GetInstance();
    swfcore::CharacterHandle& list = m_clips[kClipList];

    // The row's picture slot among all the rows; a row whose name does not
    // end in a digit has none and keeps its placeholder.
    const int32_t slot = ListProtocol::RowSlot(list, item);
    char frameLabel[32] = "";
    if (slot >= 0) {
        // Slot 3 gives the frame label "dummy3" and the bitmap "ShopDummy03". The bitmap is
        // replaced within the movie and the frame displays it, so two rows with the same slot
        // would show the same picture. If no picture is found, the bitmap keeps what it had.
        std::snprintf(frameLabel, sizeof(frameLabel), "dummy%d", slot);
        char bitmap[32];
        std::snprintf(bitmap, sizeof(bitmap), "ShopDummy0%d", slot);
        if (boost::intrusive_ptr<tessel::video::ITexture> picture =
                MenuPictures::Find(PictureName(entry.templateName))) {
            flash->ReplaceTexture(kMovie, bitmap, picture.get());
        }
    }

    const bool locked = entry.locked != 0;
    static const char* const kLockedClips[] = {"mc_ribbon_locked", "mc_icon_locked", "mc_bg_locked"};
    static const char* const kNormalClips[] = {"mc_ribbon", "mc_icon", "mc_bg"};
    // Both groups are switched each time; otherwise a row that showed a locked item would keep its
    // lock when it is filled with an open one.
    for (const char* name : kLockedClips) {
        flash->SetHandleVisible(Child(item, name), locked);
    }
    for (const char* name : kNormalClips) {
        flash->SetHandleVisible(Child(item, name), !locked);
    }
    swfcore::CharacterHandle priceIcon = Child(item, "mc_price_icon");
    if (locked) {
        flash->GotoLabelByHandle(priceIcon, "lock", false);
        if (slot >= 0) {
            flash->GotoLabelByHandle(Child(item, "mc_icon_locked"), frameLabel, false);
        }
        // A locked row shows the required level where an open one shows its price.
        const std::string label = FormatIntegers(MenuText("MESSAGE.SHOP_Unlock_Level.text"), {entry.requiredLevel});
        SetString(item, "label", label.c_str());
    } else {
        if (entry.currency == kCurrencyCoins) {
            flash->GotoLabelByHandle(priceIcon, "coins", false);
        } else if (entry.currency == kCurrencyCash) {
            flash->GotoLabelByHandle(priceIcon, "cash", false);
        }
        SetString(item, "icon", frameLabel);
        SetString(item, "label", std::to_string(entry.price).c_str());
    }
    // The new and promotion badges are never shown.
    swfcore::CharacterHandle badge = Child(item, "mc_new");
    SetBool(badge, "visible", false);
    badge = Child(item, "mc_promo");
    SetBool(badge, "visible", false);
    // Replaced, so that a row filled again keeps one listener.
    item.removeEventListener("tap", &OnTycoonShopItemTapped, false);
    item.addEventListener("tap", &OnTycoonShopItemTapped, 0, false, 0);
}

void GS_TycoonShop::TapItem(swfcore::CharacterHandle& target)
{
    using namespace gstycoonshop;
    DataManager* data = DataManager::GetInstance();
    const std::vector<DataManager::ShopItem>& items = data->GetShopItems();
    // Turns the tapped clip back into an item index, bounded by the number of items; no value
    // means the clip is not a row of the list.
    const std::optional<int32_t> index = ListProtocol::GetItemDataIndex(m_clips[kClipList], target, items.size());
    if (!index) {
        ZKF_ASSERT_MSG(false, "a shop row outside the list was tapped");
        return;
    }
    // A copy, which PreviewItem stores as currentItem. Buy charges from that copy and does not
    // look at the list again.
    const DataManager::ShopItem item = items[static_cast<size_t>(*index)];
    if (item.locked != 0) {
        return;
    }
    // Set after the lock check, so a tap on a locked row does not move the place where the list
    // reopens.
    currentIndex = *index;
    TutorialManager* tutorial = TutorialManager::GetInstance();
    if (tutorial->GetStep() == kStepFirstBuy || tutorial->GetStep() == kStepSecondBuy) {
        tutorial->CountAction();
    }
    if (selectedObject == nullptr) {
        return;
    }
    FlashManager* flash = FlashManager::GetInstance();
    SetString(m_clips[kClipTfName], "text", item.displayName.c_str());
    if (boost::intrusive_ptr<tessel::video::ITexture> picture = MenuPictures::Find(PictureName(item.templateName))) {
        flash->ReplaceTexture(kMovie, kInfoPicture, picture.get());
    }

    const int32_t type = data->GetElementType(item.templateName);
    std::string description;
    if (IsDecorationType(type)) {
        description =
            FormatIntegers(MenuText("MESSAGE.SHOP_Decoration_DESC.text"), {UpgradeBonus(item.templateName, 0)});
    } else if (IsBuildingType(type)) {
        // The time is shown in whole minutes, rounded down: 150 seconds give 150 / 60 = 2. Coins
        // and time are both those of level 0.
        description = FormatIntegers(MenuText("MESSAGE.SHOP_Building_DESC.text"),
                                     {static_cast<int64_t>(data->GetCoinsPerCycle(item.templateName, 0)),
                                      data->GetProductionSeconds(item.templateName, 0) / 60});
    } else if (IsRoadElementType(type)) {
        description =
            FormatIntegers(MenuText("MESSAGE.SHOP_SpecialRoad_DESC.text"), {UpgradeBonus(item.templateName, 0)});
    } else {
        ZKF_ASSERT_MSG(false, "false");
    }
    SetString(m_clips[kClipDescription], "label", description.c_str());
    // An unknown currency leaves the icon name empty.
    const char* icon = item.currency == kCurrencyCoins ? "coins" : item.currency == kCurrencyCash ? "cash" : "";
    SetString(m_clips[kClipPrice], "icon", icon);
    SetString(m_clips[kClipPrice], "label", std::to_string(item.price).c_str());

    SetLabels();
    ShowInfo();
    PreviewItem(item);
}

// Puts the real object into the town instead of drawing a picture of it. The item is remembered
// before the builder is checked. If the replacement fails, selectedObject and previewActive stay
// as they were.
void GS_TycoonShop::PreviewItem(const DataManager::ShopItem& item)
{
    currentItem = item;
    GS_TycoonMode* builder = LiveBuilder();
    if (builder == nullptr) {
        return;
    }
    TycoonObject* object = builder->ReplaceObject(selectedObject, item.templateName);
    if (object != nullptr) {
        builder->SelectObject(object, true);
        // The builder has swapped the object, so the pointer must follow it; dimming, restoring
        // and buying all work on selectedObject.
        selectedObject = object;
        DimTown();
        previewActive = true;
    }
}

// Darkens the town around the previewed object. The darkness goes on from the scene root first and
// is then cleared on the object; the other way round the object would be darkened with the rest.
void GS_TycoonShop::DimTown()
{
    const float darkness = GameOptions::GetFloat(gstycoonshop::kDarknessOption);
    TycoonObjectManager::GetInstance()->m_Darkness = darkness;
    if (selectedObject != nullptr) {
        if (sceneManager != nullptr) {
            selectedObject->SetDarkness(sceneManager->getRootSceneNode().get(), darkness);
        }
        selectedObject->ClearDarkness();
    }
    if (DialogVehicleManager* vehicles = DialogVehicleManager::GetInstance()) {
        // 1.0 is the value UndimTown sets for normal brightness, so the vehicles are left
        // undimmed.
        vehicles->SetDarkness(1.0f);
    }
}

void GS_TycoonShop::UndimTown()
{
    TycoonObjectManager::GetInstance()->m_Darkness = 1.0f;
    if (selectedObject != nullptr && sceneManager != nullptr) {
        selectedObject->SetDarkness(sceneManager->getRootSceneNode().get(), 1.0f);
    }
}

// Ends a preview by building the first object again from its name. The brightness is reset before
// the builder is checked, so the town becomes bright even if the builder is gone. The save follows
// the swap and so holds the old object, and the cleared flag keeps Release from doing the work
// twice.
void GS_TycoonShop::RestoreSlot()
{
    UndimTown();
    TycoonObjectManager::GetInstance()->ResetObjectLooks();
    GS_TycoonMode* builder = LiveBuilder();
    if (builder == nullptr) {
        return;
    }
    TycoonObject* object = builder->ReplaceObject(selectedObject, slotTemplateName);
    builder->SelectObject(object, true);
    selectedObject = object;
    builder->RefreshObjectMarkers();
    builder->SaveTown();
    previewActive = false;
}

// Charges for currentItem and keeps the object that already stands in the slot, so a purchase
// places nothing new. It is called from a tap on the buy button and from Resume for a retry.
void GS_TycoonShop::Buy()
{
    using namespace gstycoonshop;
    TutorialManager* tutorial = TutorialManager::GetInstance();
    if (tutorial->GetStep() == kStepFirstBuy) {
        tutorial->SetStep(kStepAfterFirstBuy);
    } else if (tutorial->GetStep() == kStepSecondBuy) {
        tutorial->SetStep(kStepAfterSecondBuy);
    }
    GS_TycoonMode* builder = LiveBuilder();
    if (builder == nullptr) {
        return;
    }
    DataManager* data = DataManager::GetInstance();
    UserData* profile = UserData::GetInstance();
    const int32_t price = currentItem.price;
    int32_t failure = 0;
    if (currentItem.currency == kCurrencyCoins) {
        if (builder->HasEnoughCoins(price)) {
            // Paying is adding a negative amount: a price of 500 adds -500. Widening to 64 bits
            // before the sign change keeps the negation from overflowing.
            profile->AddCoins(-static_cast<int64_t>(price));
            Play("ev_sfx_buy_coin");
        } else {
            // A failure of 1 means too few coins and 2 too little cash; the number picks the
            // screen that opens below.
            failure = 1;
        }
    } else if (builder->HasEnoughCash(price)) {
        profile->AddCash(-static_cast<int64_t>(price));
        Play("ev_sfx_buy_cash");
    } else {
        failure = 2;
    }

    if (failure != 0) {
        if (data->shopResumeAction != kResumeNone) {
            // A retry that failed again: the slot comes back before the
            // player is sent off to get more.
            builder->FinishPlacementEffect(false);
            TycoonObject* object = builder->ReplaceObject(selectedObject, slotTemplateName);
            builder->SelectObject(object, true);
            selectedObject = object;
        }
        // Tells Resume to show the movie again without refreshing the list, so that the info panel
        // and the preview are there when the player comes back.
        data->shopResumeAction = kResumeShow;
        if (failure == 1) {
            builder->ShowNotEnoughCoins(currentItem.templateName.c_str(), price);
        } else {
            builder->ShowCashShop();
        }
    } else {
        HideInfo();
        UndimTown();
        TycoonObjectManager::GetInstance()->ResetObjectLooks();
        // A purchase from a tap closes the shop here. A retry runs inside Resume, so it just sets
        // the flag and Update pops the state.
        if (data->shopResumeAction == kResumeNone) {
            ZKLegacy::System::gxStateStack::GetInstance()->PopState();
        } else {
            closeOnNextUpdate = true;
        }
        if (selectedObject != nullptr && selectedObject->AsTrackItem() != nullptr) {
            profile->SetBestRaceTime(kNewTrackBestTime);
        }
        builder->PlayPlacementEffect(selectedObject, -1);
        Play("ev_sfx_ui_place");
        if (selectedObject != nullptr && IsRoadElementType(data->GetElementType(selectedObject->GetTemplateName()))) {
            if (ReplayRecorder* recorder = ReplayRecorder::GetInstance()) {
                recorder->Start();
            }
            profile->SetBestRaceTime(0);
        }
        // Saved after the best time has been written and the preview's looks are reset, and on the
        // successful path only.
        builder->SaveTown();
    }
    builder->RefreshObjectMarkers();
    previewActive = false;
}

void GS_TycoonShop::OnTycoonShopItemSet(swfcore::NativeEventCall& call)
{
    GS_TycoonShop* shop = gstycoonshop::ListeningShop();
    if (shop == nullptr) {
        return;
    }
    const size_t count = DataManager::GetInstance()->GetShopItems().size();
    // Gives a row only if its index lies within `count`, which is what FillItem relies on.
    std::optional<ListProtocol::Row> row = ListProtocol::ReadItemSet(call, count);
    if (!row) {
        ZKF_ASSERT_MSG(false, "the shop list asked for a row outside its %zu items", count);
        return;
    }
    shop->FillItem(row->item, row->index);
}

void GS_TycoonShop::OnTycoonShopItemTapped(swfcore::NativeEventCall& call)
{
    GS_TycoonShop* shop = gstycoonshop::ListeningShop();
    if (shop == nullptr || call.target == nullptr) {
        return;
    }
    shop->TapItem(*call.target);
}

void GS_TycoonShop::OnTycoonShopBuyTapped(swfcore::NativeEventCall& /*call*/)
{
    if (GS_TycoonShop* shop = gstycoonshop::ListeningShop()) {
        shop->Buy();
    }
}

// Returns to the list and leaves the shop open; the object that was there before comes back and
// the selection moves to it.
void GS_TycoonShop::OnTycoonShopBackTapped(swfcore::NativeEventCall& /*call*/)
{
    if (GS_TycoonShop* shop = gstycoonshop::ListeningShop()) {
        shop->HideInfo();
        shop->RestoreSlot();
    }
}

void GS_TycoonShop::OnTycoonShopTabTapped(swfcore::NativeEventCall& call)
{
    GS_TycoonShop* shop = gstycoonshop::ListeningShop();
    if (shop == nullptr) {
        return;
    }
    const std::string name = gstycoonshop::ClipName(call.target);
    FlashManager* flash = FlashManager::GetInstance();
    // The names are the last parts of the paths in kClipPaths, so renaming a button in the movie
    // means changing both places. Only the tab's look changes here; the list keeps its contents.
    if (name == "btn_shop") {
        flash->SetHandleVisible(shop->m_clips[kClipShopSelected], true);
        flash->SetHandleVisible(shop->m_clips[kClipShopDeselected], false);
    } else if (name == "btn_inventory" || name == "btn_promo") {
        flash->SetHandleVisible(shop->m_clips[kClipShopSelected], false);
        flash->SetHandleVisible(shop->m_clips[kClipShopDeselected], true);
    }
}

void GS_TycoonShop::OnTycoonShopStageClicked(swfcore::NativeEventCall& call)
{
    using namespace gstycoonshop;
    GS_TycoonShop* shop = ListeningShop();
    if (shop == nullptr) {
        return;
    }
    const int32_t step = TutorialManager::GetInstance()->GetStep();
    // Both ends count: steps 1 and 60 block the close, while 0 and 61 let it through.
    if (step >= kStepGuardFirst && step <= kStepGuardLast) {
        return;
    }
    // The target is the movie's root only when the click hit none of the clips on it, so taps on
    // the panels do not close the shop. A preview still open at that point is undone by Release.
    if (ClipName(call.target) == "root1") {
        ZKLegacy::System::gxStateStack::GetInstance()->PopState();
    }
}
