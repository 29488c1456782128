#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Core/PackedRecordLayout.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/ListProtocol.h"
#include "Game/Flash/MenuPictures.h"
#include "Game/Flash/MenuStringManager.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_GarageMode.h"
#include "Game/States/GS_StickersPopup.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/core/String.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/NativeListenerFunction.h"
#include "swfcore/script/RenderFX.h"
#include "tessel/video/ITexture.h"

// The vehicle selection: the catalogue in the list of "car_select", the
// arrows that step through it with wrap-around, the vehicle's information
// texts and the buttons of a locked vehicle.

namespace garagemodevehicles {

constexpr const char* kMovie = GS_GarageMode::kMovie;
constexpr const char* kPlaceholderPicture = "placeholder.png";
// The row's picture bitmap, by the row's slot; the zero stays in front of
// two-digit slots.
constexpr const char* kRowBitmapFormat = "CarDummy0%d";
constexpr const char* kIconLocked = "mc_icon_locked";
constexpr const char* kIcon = "mc_icon";
constexpr const char* kLockIcon = "mc_lock_icon";
constexpr const char* kCarrot = "carrot";
constexpr const char* kVideoTrace = "Going to Youtube link..";

// The buy button's pieces: every one of the twelve.
constexpr int32_t kAllPieces[GS_StickersPopup::kPieceCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// The buy button's currency icon, by the template's price currency.
constexpr const char* kCurrencyIcons[] = {"coins", "cash"};

ZKLegacy::System::gxStateStack* Stack()
{
    return ZKLegacy::System::gxStateStack::GetInstance();
}

const std::vector<UserData::CarRecord>& Catalogue()
{
    return DataManager::GetInstance()->GetCarLists(false);
}

// The garage a row tap is for: the top state, or the state under the popup
// on top of it (left on the stack). Null while it is being released.
GS_GarageMode* GarageUnderTap()
{
    ZKLegacy::System::gxGameState* top = Stack()->GetCurrentState();
    if (top == nullptr) {
        return nullptr;
    }
    ZKLegacy::System::gxGameState* candidate = top->IsType(GS_GarageMode::kTypeId) ? top : top->GetParentState();
    auto* garage = dynamic_cast<GS_GarageMode*>(candidate);
    return garage != nullptr && !garage->IsStateBeingReleased() ? garage : nullptr;
}

swfcore::CharacterHandle Child(swfcore::CharacterHandle& row, const char* name)
{
    swfcore::RenderFX* fx = row.getRenderFX();
    if (fx == nullptr || !row.isValid()) {
        return swfcore::CharacterHandle();
    }
    return fx->findCharacterHandle(name, row);
}

void SetCarrot(swfcore::CharacterHandle row, bool visible)
{
    if (!row.isValid()) {
        return;
    }
    Child(row, kCarrot).setMember(swfcore::String("visible"), swfcore::ASValue(visible));
}

// The vehicle's picture, else the placeholder every data set has.
boost::intrusive_ptr<tessel::video::ITexture> VehiclePicture(const std::string& vehicle)
{
    boost::intrusive_ptr<tessel::video::ITexture> texture = MenuPictures::Find(MenuPictures::FileName(vehicle, ".png"));
    return texture ? texture : MenuPictures::Find(kPlaceholderPicture);
}

bool IsOwned(const std::string& vehicle)
{
    return UserData::GetInstance()->GetOwnedCar(vehicle) != nullptr;
}

}  // namespace garagemodevehicles

void GS_GarageMode::FillVehicleList()
{
    // The record may be a copy of a catalogue element: its name is taken
    // before the rebuild.
    const bool haveRecord = m_VehicleRecord != nullptr;
    const std::string shown = haveRecord ? m_VehicleRecord->id : std::string();
    const std::vector<UserData::CarRecord>& catalogue = DataManager::GetInstance()->GetCarLists(true);
    size_t index = catalogue.size();
    for (size_t i = 0; haveRecord && i < catalogue.size(); ++i) {
        if (std::strcmp(catalogue[i].id.c_str(), shown.c_str()) == 0) {
            index = i;
            break;
        }
    }
    SetVehicleIndex(static_cast<int32_t>(index));
    swfcore::CharacterHandle& list = m_Clips[kCarSelectList];
    list.addEventListener(ListProtocol::kItemSetEvent, &OnVehicleListItem, reinterpret_cast<uintptr_t>(this), false, 0);
    // From the selection after the wrap: a record outside the catalogue
    // shows the first vehicle, and an empty catalogue no row at all.
    ListProtocol::Fill(list, catalogue.size(), m_SelectedVehicleIndex >= 0 ? m_SelectedVehicleIndex : 0);
}

void GS_GarageMode::SetVehicleIndex(int32_t index)
{
    const std::vector<UserData::CarRecord>& catalogue = garagemodevehicles::Catalogue();
    const auto count = static_cast<int32_t>(catalogue.size());
    if (count <= 0) {
        // Nothing to select: the vehicle on show stays.
        m_SelectedVehicleIndex = -1;
        RefreshVehicleInfo();
        return;
    }
    if (index >= count) {
        index = 0;
    } else if (index < 0) {
        index = count - 1;
    }
    m_SelectedVehicleIndex = index;
    const UserData::CarRecord& element = catalogue[static_cast<size_t>(index)];
    if (UserData::CarRecord* owned = UserData::GetInstance()->GetOwnedCar(element.id)) {
        m_VehicleRecord = owned;
    } else {
        // A copy of the garage's own, one per vehicle: the next rebuild of
        // the catalogue moves its elements, while a popup and the stats
        // preview may still hold this record.
        UserData::CarRecord& copy = m_CatalogueRecords[element.id];
        copy = element;
        m_VehicleRecord = &copy;
    }
    RefreshVehicleInfo();
}

void GS_GarageMode::SelectVehicle(int32_t index)
{
    SetVehicleIndex(index);
    if (m_SelectedVehicleIndex < 0 || m_VehicleRecord == nullptr) {
        return;
    }
    // Only an owned vehicle becomes the player's; the type line gives the
    // level of the player's vehicle, so it follows that change.
    UserData* profile = UserData::GetInstance();
    const UserData::CarRecord* current = profile->GetCurrentCar();
    profile->SelectCar(m_VehicleRecord->id);
    if (profile->GetCurrentCar() != current) {
        RefreshVehicleInfo();
    }
    // The shown button set leaves now; the new vehicle's arrives once it
    // has loaded.
    RequestMode(m_LockedContentShown ? kLockedButtonsClosing : kUnlockedButtonsClosing);
    BeginVehicleSwap();
    HighlightCategoryButton(m_Clips[kBtnTires]);
    RefreshUpgradePanel(kUpgradeTires);
    m_StatsPreview.SetVehicle(m_VehicleRecord);
    m_StatsPreview.Collapse(false);
}

void GS_GarageMode::NextVehicle()
{
    if (m_DisplayState == kDisplayLeaving || m_DisplayState == kDisplaySwap ||
        garagemodevehicles::Catalogue().empty()) {
        return;
    }
    m_DisplayState = kDisplayLeaving;
    SelectVehicle(m_SelectedVehicleIndex + 1);
}

void GS_GarageMode::PreviousVehicle()
{
    if (m_DisplayState == kDisplayLeaving || m_DisplayState == kDisplaySwap ||
        garagemodevehicles::Catalogue().empty()) {
        return;
    }
    m_DisplayState = kDisplayLeaving;
    SelectVehicle(m_SelectedVehicleIndex - 1);
}

void GS_GarageMode::RefreshVehicleInfo()
{
    FlashManager* flash = FlashManager::GetInstance();
    UserData* profile = UserData::GetInstance();
    const std::string name =
        m_VehicleRecord != nullptr ? MenuStringManager::GetGameText(m_VehicleRecord->displayName) : std::string();
    flash->SetTextByHandle(m_Clips[kCarInfoName], name.c_str());
    // The player's own vehicle's level, whichever vehicle is on show.
    char text[32];
    std::snprintf(text, sizeof text, "%s %d", "Level", static_cast<int>(profile->GetCurrentCarLevel()));
    flash->SetTextByHandle(m_Clips[kCarInfoType], text);
    flash->SetHandleVisible(m_Clips[kCarInfoClass], false);
    if (m_VehicleRecord != nullptr && garagemodevehicles::IsOwned(m_VehicleRecord->id)) {
        std::snprintf(text, sizeof text, "%d", static_cast<int>(profile->GetOwnedCarLevel(m_VehicleRecord->id)));
        flash->SetTextByHandle(m_Clips[kCarInfoClass], text);
    }
}

void GS_GarageMode::SetBuyPrice()
{
    swfcore::CharacterHandle& button = m_Clips[kBtnBuy];
    const uint8_t* vehicle =
        m_VehicleRecord != nullptr ? DataManager::GetInstance()->GetCarTemplate(m_VehicleRecord->id) : nullptr;
    if (vehicle == nullptr) {
        // A vehicle of a building's bubble that the list does not hold.
        ZKLegacy::Api::debug_out("GS_GarageMode::SetBuyPrice: vehicle %s is not in the vehicle list: no price",
                                 m_VehicleRecord != nullptr ? m_VehicleRecord->id.c_str() : "(none)");
        button.setMember(swfcore::String("icon"), swfcore::ASValue(""));
        button.setMember(swfcore::String("label"), swfcore::ASValue(""));
        return;
    }
    const PackedRecordLayout::Record record(vehicle);
    const int32_t currency = record.Int(PackedRecordLayout::kVehiclePriceCurrency);
    const bool known = currency >= 0 && currency < static_cast<int32_t>(std::size(garagemodevehicles::kCurrencyIcons));
    button.setMember(swfcore::String("icon"),
                     swfcore::ASValue(known ? garagemodevehicles::kCurrencyIcons[currency] : ""));
    char label[16];
    std::snprintf(label, sizeof label, "%d", static_cast<int>(record.Int(PackedRecordLayout::kVehiclePrice)));
    button.setMember(swfcore::String("label"), swfcore::ASValue(label));
}

void GS_GarageMode::OnBuyTapped(swfcore::NativeEventCall&)
{
    GS_GarageMode* garage = FromStack();
    if (garage == nullptr || garage->m_VehicleRecord == nullptr) {
        return;
    }
    // Straight onto the stack: the game is not told of a state change.
    garagemodevehicles::Stack()->PushState(
        new GS_StickersPopup(garage->m_VehicleRecord, garagemodevehicles::kAllPieces, GS_StickersPopup::kPieceCount));
}

void GS_GarageMode::OnCollectTapped(swfcore::NativeEventCall&)
{
    GS_GarageMode* garage = FromStack();
    if (garage == nullptr || garage->m_VehicleRecord == nullptr) {
        return;
    }
    auto* popup = new GS_StickersPopup(garage->m_VehicleRecord, nullptr, 0);
    if (Game* game = Game::GetInstance()) {
        game->PushState(popup);
    } else {
        garagemodevehicles::Stack()->PushState(popup);
    }
}

void GS_GarageMode::OnVideoTapped(swfcore::NativeEventCall&)
{
    // No browser here: the link is only traced.
    if (FromStack() != nullptr) {
        ZKLegacy::Api::debug_out("%s", garagemodevehicles::kVideoTrace);
    }
}

void GS_GarageMode::OnVehicleListItem(swfcore::NativeEventCall& call)
{
    using namespace garagemodevehicles;
    // The garage that filled the list: during its loading it is not on the
    // stack yet.
    auto* garage = reinterpret_cast<GS_GarageMode*>(call.userData);
    const std::vector<UserData::CarRecord>& catalogue = Catalogue();
    const std::optional<ListProtocol::Row> row = ListProtocol::ReadItemSet(call, catalogue.size());
    if (garage == nullptr || !row) {
        return;
    }
    swfcore::CharacterHandle item = row->item;
    swfcore::CharacterHandle& list = garage->m_Clips[kCarSelectList];
    const UserData::CarRecord& vehicle = catalogue[static_cast<size_t>(row->index)];
    FlashManager* flash = FlashManager::GetInstance();
    const int32_t slot = ListProtocol::RowSlot(list, item);
    if (slot >= 0) {
        const boost::intrusive_ptr<tessel::video::ITexture> picture = VehiclePicture(vehicle.id);
        char bitmap[32];
        std::snprintf(bitmap, sizeof bitmap, kRowBitmapFormat, static_cast<int>(slot));
        flash->ReplaceTexture(kMovie, bitmap, picture.get());
    }
    flash->SetHandleVisible(Child(item, kIconLocked), false);
    swfcore::CharacterHandle icon = Child(item, kIcon);
    flash->SetHandleVisible(icon, true);
    if (slot >= 0) {
        flash->GotoFrameByHandle(icon, slot, false);
    }
    flash->SetHandleVisible(Child(item, kLockIcon), !IsOwned(vehicle.id));
    const std::optional<int32_t> shownIndex = ListProtocol::GetItemDataIndex(list, item, catalogue.size());
    SetCarrot(item, shownIndex && *shownIndex == garage->m_SelectedVehicleIndex);
    item.addEventListener(ListProtocol::kTapEvent, &OnVehicleListItemTapped, call.userData, false, 0);
}

void GS_GarageMode::OnVehicleListItemTapped(swfcore::NativeEventCall& call)
{
    using namespace garagemodevehicles;
    GS_GarageMode* garage = GarageUnderTap();
    if (garage == nullptr || call.currentTarget == nullptr) {
        return;
    }
    swfcore::CharacterHandle row = *call.currentTarget;
    swfcore::CharacterHandle& list = garage->m_Clips[kCarSelectList];
    const std::optional<int32_t> tapped = ListProtocol::GetItemDataIndex(list, row, Catalogue().size());
    if (!tapped || *tapped == garage->m_SelectedVehicleIndex) {
        return;
    }
    // A popup over the garage closes first.
    if (Stack()->GetCurrentState() != garage) {
        Stack()->PopState();
    }
    list.setMember(swfcore::String("value"), swfcore::ASValue(static_cast<double>(*tapped)));
    const int32_t previous = garage->m_SelectedVehicleIndex;
    garage->SelectVehicle(*tapped);
    // The row that marked the selection until now loses its marker; the
    // tapped row's refresh puts it on that row.
    if (previous >= 0) {
        SetCarrot(ListProtocol::GetItemByDataIndex(list, previous), false);
    }
    ListProtocol::RefreshItem(list, row);
}
