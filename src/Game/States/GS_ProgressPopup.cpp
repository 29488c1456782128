/*
 * Shows the vehicle collection as a popup that fades in, fills its list on demand and fades out.
 * Create calls Init, which binds the list, writes the title and starts the opening transition. The
 * list's row events reach OnRowSet, which passes the row to FillRow. Update advances the
 * transition: at "open" the close listeners are bound, at "close" the state is popped. The close
 * button takes that way out, while a click outside pops at once and leaves the fade to Release.
 * m_popping keeps either way to a single pop.
 */
#include "Game/States/GS_ProgressPopup.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "Game/Flash/FlashManager.h"
#include "Game/Flash/ListProtocol.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Tutorial/TutorialManager.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/NativeListenerFunction.h"
#include "swfcore/script/RenderFX.h"
#include "zkf/event/EventManager.h"

namespace progresspopup {

constexpr const char* kPopup = "popup";
constexpr const char* kList = "popup.anim.mc_owned.mc_list";
constexpr const char* kTitleText = "popup.anim.mc_title.tf_text";
constexpr const char* kTitleShadow = "popup.anim.mc_title.tf_shadow";
constexpr const char* kCloseButton = "popup.anim.btn_close";
// The vehicle pictures of the rows, one exported bitmap per row slot.
constexpr const char* kRowBitmap = "CarIcon";

// The tutorial step that opens the popup from the town.
constexpr int32_t kTutorialStep = 54;

// What a click outside the popup's own clips lands on: the movie's strip,
// or the dimmer the panel holds under everything else, covering the stage.
constexpr const char* kOutsideClips[] = {"root1", "dimmer"};

// A row's "ribbon" and "icon" frames.
constexpr int32_t kOwnedFrame = 0;
constexpr int32_t kNotOwnedFrame = 1;

constexpr int32_t kFullBar = 100;

swfcore::CharacterHandle Find(const char* path)
{
    return FlashManager::GetInstance()->GetCharacterHandle(GS_ProgressPopup::kMovie, path);
}

// The row's clip below it (invalid when it is missing).
swfcore::CharacterHandle Child(swfcore::CharacterHandle& row, const char* path)
{
    // The path is resolved from the row itself, so one name such as "locked.btnUnlock" serves each
    // row.
    swfcore::RenderFX* fx = row.getRenderFX();
    if (fx == nullptr || !row.isValid()) {
        return swfcore::CharacterHandle();
    }
    return fx->findCharacterHandle(path, row);
}

// Replaces the listener, so that binding twice leaves one.
void Listen(swfcore::CharacterHandle& handle, const char* event, swfcore::NativeEventCallback callback,
            GS_ProgressPopup* owner)
{
    if (!handle.isValid()) {
        return;
    }
    handle.removeEventListener(event, callback, false);
    handle.addEventListener(event, callback, reinterpret_cast<uintptr_t>(owner), false, 0);
}

void Unlisten(swfcore::CharacterHandle& handle, const char* event, swfcore::NativeEventCallback callback)
{
    if (handle.isValid()) {
        handle.removeEventListener(event, callback, false);
    }
}

bool IsCurrentStateBeingReleased()
{
    // No current state, or one that is not a GS_StateBase, counts as not being released.
    auto* state = dynamic_cast<GS_StateBase*>(StateUtils::GetCurrentState());
    return state != nullptr && state->IsStateBeingReleased();
}

const std::vector<UserData::CarRecord>& Vehicles(bool rebuild)
{
    // FillList passes true and the row handlers false, so that row indexes are read against the
    // list whose size was given to the fill. The result is a reference: a rebuild may replace the
    // records, so don't hold on to one across it.
    return DataManager::GetInstance()->GetCarLists(rebuild);
}

}  // namespace progresspopup

GS_ProgressPopup::GS_ProgressPopup() = default;

GS_ProgressPopup::~GS_ProgressPopup()
{
    // The movie's listeners went with the release (the stack releases every
    // state it made); the UI host may be gone by now.
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
}

bool GS_ProgressPopup::IsType(int stateType)
{
    return stateType == kTypeId;
}

int32_t GS_ProgressPopup::BarFrame(int32_t experience, int32_t needed)
{
    // Returning here also keeps a zero out of the division below.
    if (needed <= 0) {
        return progresspopup::kFullBar;
    }
    // Widened to 64 bits because experience above 21474836 times 100 would overflow an int32_t. 45
    // of 200 gives 4500 / 200 = 22, the half being dropped; 250 of 200 gives 125 and is clamped to
    // 100, and negative experience is clamped to 0.
    const int64_t frame = int64_t{experience} * progresspopup::kFullBar / needed;
    return static_cast<int32_t>(std::clamp<int64_t>(frame, 0, progresspopup::kFullBar));
}

int GS_ProgressPopup::Create()
{
    GS_StateBase::Create();
    // Cleared here so that a popup created again can be popped again.
    m_popping = false;
    Init();
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
        events->AddEventReceiver(this, kEventPriority);
    }
    Game* game = Game::GetInstance();
    m_sceneManager = game != nullptr ? game->GetSceneManager() : nullptr;
    return 1;
}

void GS_ProgressPopup::Init()
{
    using namespace progresspopup;
    m_popup = Find(kPopup);
    m_titleText = Find(kTitleText);
    m_titleShadow = Find(kTitleShadow);
    m_closeButton = Find(kCloseButton);
    m_list = Find(kList);

    if (m_list.isValid()) {
        // Bound before FillList, so that OnRowSet is in place for rows the list sets while it is
        // being filled.
        ListProtocol::Bind(m_list, &OnRowSet, nullptr, reinterpret_cast<uintptr_t>(this));
        FillList();
        ListProtocol::SetAlwaysForceFullRefresh(m_list, true);
        ListProtocol::SetAlwaysSnapToNearest(m_list, true);
    }

    UserData* profile = DataManager::GetUserData();
    // Without a profile the title counts 0 owned cars.
    const size_t owned = profile != nullptr ? profile->GetOwnedVehicles().size() : 0;
    char title[96];
    // The longest result is 19 fixed characters, 20 digits, 11 characters for the total and the
    // terminator, 51 bytes in all, so the title is not cut short.
    std::snprintf(title, sizeof title, "You have %zu of %" PRId32 " cars!", owned,
                  DataManager::GetInstance()->GetCarCount());
    const swfcore::ASValue text(title);
    for (swfcore::CharacterHandle* clip : {&m_titleText, &m_titleShadow}) {
        if (clip->isValid()) {
            clip->setMember(swfcore::String("text"), text);
        }
    }

    // Release leaves the hiding to the movie, so the panel has to be made visible again before
    // "show" plays. The close listeners wait for the end of this transition.
    FlashManager::GetInstance()->SetHandleVisible(m_popup, true);
    m_transition.Init(m_popup, "show", "open", true);
}

void GS_ProgressPopup::FillList()
{
    ListProtocol::Fill(m_list, progresspopup::Vehicles(true).size(), 0);
}

void GS_ProgressPopup::Release()
{
    GS_StateBase::Release();
    StopListening();
    if (TutorialManager* tutorial = TutorialManager::GetInstance();
        tutorial->GetStep() == progresspopup::kTutorialStep) {
        tutorial->NextSubStep();
    }
    // Fades out from wherever it stands; the movie hides the panel once it
    // is clear.
    FlashManager::GetInstance()->GotoLabelByHandle(m_popup, "hide", true);
    // A transition still under way would otherwise stay active, and a further Update could reach
    // its end and act on it.
    m_transition.Clear();
}

void GS_ProgressPopup::StopListening()
{
    // Comes before the movie test, since this registration is with the event manager and has to go
    // even when the movie is already gone.
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
    if (FlashManager::GetInstance()->GetMovie(kMovie) == nullptr) {
        // The movie went first, and with it every listener on its clips.
        return;
    }
    // The stage handle is not kept as a member; it is looked up again by the name
    // BecomeInteractive used.
    swfcore::CharacterHandle stage = progresspopup::Find("stage");
    progresspopup::Unlisten(stage, "click", &OnStageClick);
    progresspopup::Unlisten(m_closeButton, "tap", &OnCloseTap);
    if (m_list.isValid()) {
        ListProtocol::Unbind(m_list, &OnRowSet, nullptr);
    }
}

void GS_ProgressPopup::Update(int64_t dt)
{
    GS_StateBase::Update(dt);
    // A finished "hide" asks for the pop inside this call, before the states below get their
    // update.
    UpdateTransition();
    StateUtils::UpdateStatesBelow(nullptr, static_cast<float>(dt));
}

void GS_ProgressPopup::Render()
{
    GS_StateBase::Render();
    StateUtils::RenderStatesBelow(nullptr);
}

void GS_ProgressPopup::Pause()
{
    GS_StateBase::Pause();
    // The listeners stay bound while another state is on top. The movie's input is switched off
    // instead, and FromCall turns away taps that still arrive.
    FlashManager::GetInstance()->DisableMovieInput(kMovie);
}

void GS_ProgressPopup::Resume()
{
    GS_StateBase::Resume();
    FlashManager::GetInstance()->EnableMovieInput(kMovie);
}

void GS_ProgressPopup::UpdateTransition()
{
    if (!m_transition.IsActive()) {
        return;
    }
    m_transition.Update();
    if (!m_transition.AtEnd()) {
        return;
    }
    // One ClipSegment serves both directions, so the frame it ran to tells which one has ended.
    const int32_t to = m_transition.GetToFrame();
    if (to == m_popup.getFrameByLabel("open")) {
        BecomeInteractive();
    } else if (to == m_popup.getFrameByLabel("close")) {
        Pop();
    }
    // Without this the end would be met again on the next Update, and the listeners bound or the
    // pop tried once more.
    m_transition.Clear();
}

void GS_ProgressPopup::BecomeInteractive()
{
    // Bound at the end of the fade-in, so a tap during it cannot start "hide" over the running
    // "show".
    swfcore::CharacterHandle stage = progresspopup::Find("stage");
    progresspopup::Listen(stage, "click", &OnStageClick, this);
    progresspopup::Listen(m_closeButton, "tap", &OnCloseTap, this);
}

void GS_ProgressPopup::Pop()
{
    // The stack pops whatever is on top: a popup under another one waits.
    if (m_popping || StateUtils::GetCurrentState() != this) {
        return;
    }
    // Set before the pop, so that a click outside during the closing fade and the later end of
    // that fade do not pop two states.
    m_popping = true;
    ZKLegacy::System::gxStateStack::GetInstance()->PopState();
    if (Game* game = Game::GetInstance()) {
        game->SetStateChanging(true);
    }
}

GS_ProgressPopup* GS_ProgressPopup::FromCall(const swfcore::NativeEventCall& call)
{
    // The listeners go with the popup, and only the popup on top answers.
    auto* popup = reinterpret_cast<GS_ProgressPopup*>(call.userData);
    if (popup == nullptr || progresspopup::IsCurrentStateBeingReleased() || StateUtils::GetCurrentState() != popup) {
        return nullptr;
    }
    return popup;
}

void GS_ProgressPopup::OnCloseTap(swfcore::NativeEventCall& call)
{
    GS_ProgressPopup* popup = FromCall(call);
    if (popup == nullptr || popup->m_popping) {
        return;
    }
    // This just starts the fade; UpdateTransition pops the state when the "close" frame is
    // reached.
    popup->m_transition.Init(popup->m_popup, "hide", "close", true);
}

void GS_ProgressPopup::OnStageClick(swfcore::NativeEventCall& call)
{
    GS_ProgressPopup* popup = FromCall(call);
    if (popup == nullptr || call.target == nullptr || !call.target->isValid()) {
        return;
    }
    // The listener sits on the stage, but target is the clip that was hit. Clicks on the popup's
    // own clips arrive here too, and their names tell them from those outside.
    const swfcore::String name = call.target->getName();
    for (const char* outside : progresspopup::kOutsideClips) {
        if (name == outside) {
            // Pops without waiting for a fade. Release then plays "hide" from the frame the popup
            // has reached.
            popup->Pop();
            swfcore::NativeEventCall::stopImmediatePropagation(call);
            return;
        }
    }
}

void GS_ProgressPopup::OnRowSet(swfcore::NativeEventCall& call)
{
    // Does not go through FromCall, so a row gets its contents even while the popup is not the
    // current state.
    auto* popup = reinterpret_cast<GS_ProgressPopup*>(call.userData);
    if (popup == nullptr) {
        return;
    }
    const std::optional<ListProtocol::Row> row = ListProtocol::ReadItemSet(call, progresspopup::Vehicles(false).size());
    if (!row) {
        return;
    }
    // A copy, because FillRow takes the handle by non-const reference and `row` is const.
    swfcore::CharacterHandle item = row->item;
    popup->FillRow(row->index, item);
}

void GS_ProgressPopup::OnUnlockTap(swfcore::NativeEventCall& call)
{
    if (progresspopup::IsCurrentStateBeingReleased() || call.currentTarget == nullptr) {
        return;
    }
    // Buying a vehicle from here is not offered: the row is only read.
    const std::optional<int32_t> index =
        ListProtocol::GetButtonIndex(*call.currentTarget, progresspopup::Vehicles(false).size());
    static_cast<void>(index);
}

void GS_ProgressPopup::FillRow(int32_t index, swfcore::CharacterHandle& row)
{
    using namespace progresspopup;
    const std::vector<UserData::CarRecord>& vehicles = Vehicles(false);
    const size_t count = vehicles.size();
    // An index at or past count would make the reversed lookup below wrap around size_t. With 40
    // vehicles row 0 shows element 39 and row 39 shows element 0; with none, each index returns
    // here.
    if (index < 0 || static_cast<size_t>(index) >= count) {
        return;
    }
    FlashManager* flash = FlashManager::GetInstance();
    // index picks the vehicle, slot the row clip's own bitmap and "car" frame.
    const int32_t slot = ListProtocol::RowSlot(m_list, row);

    swfcore::CharacterHandle name = Child(row, "tf_text");
    swfcore::CharacterHandle max = Child(row, "max");
    swfcore::CharacterHandle locked = Child(row, "locked");
    swfcore::CharacterHandle unlock = Child(row, "locked.btnUnlock");
    swfcore::CharacterHandle infoText = Child(row, "locked.btnUnlock.info.tf_text");
    swfcore::CharacterHandle infoShadow = Child(row, "locked.btnUnlock.info.tf_shadow");
    swfcore::CharacterHandle progress = Child(row, "progress");
    swfcore::CharacterHandle level = Child(row, "progress.rightnumber");
    swfcore::CharacterHandle bar = Child(row, "progress.bar");
    swfcore::CharacterHandle ribbon = Child(row, "ribbon");
    swfcore::CharacterHandle icon = Child(row, "icon");
    swfcore::CharacterHandle car = Child(row, "car");

    // A row clip can be filled more than once; Listen still leaves it one listener.
    Listen(unlock, "tap", &OnUnlockTap, this);
    if (unlock.isValid()) {
        unlock.setMember(swfcore::String("index"), swfcore::ASValue(static_cast<double>(index)));
    }

    // Only the first rows have a price; the others show none.
    char price[16] = "";
    // Prices go by row and not by vehicle: row 0 shows 1000, row 13 shows 220, and from row 14 on
    // the text is empty. The empty text is written too, or a row filled before would keep its old
    // price.
    if (index < kPriceCount) {
        std::snprintf(price, sizeof price, "%" PRId32, kPrices[index]);
    }
    flash->SetTextByHandle(infoText, price);
    flash->SetTextByHandle(infoShadow, price);

    // The list shows the vehicles last first.
    const UserData::CarRecord& vehicle = vehicles[count - 1 - static_cast<size_t>(index)];

    // Slot 2 goes to frame 2 and gets its picture in "CarIcon2". The rows share one movie, so a
    // single bitmap for them would show the same vehicle in each. A negative slot skips the
    // picture, and the rest of the row is still filled.
    if (slot >= 0) {
        flash->GotoFrameByHandle(car, slot, false);
        const std::string picture = vehicle.id + "_VS.png";
        const std::string bitmap = kRowBitmap + std::to_string(slot);
        // Without that picture the row keeps the one it shows.
        flash->ReplaceTextureByName(kMovie, bitmap.c_str(), picture.c_str());
    }

    flash->SetTextByHandle(name, vehicle.id.c_str());
    const int32_t vehicleLevel = vehicle.level;
    // Shows the last digit: level 7 goes to frame 7, level 10 to frame 0. A negative level is sent
    // to frame 0, as its remainder would be negative.
    flash->GotoFrameByHandle(level, vehicleLevel >= 0 ? vehicleLevel % 10 : 0, false);

    UserData* profile = DataManager::GetUserData();
    // Without a profile each vehicle counts as not owned and is shown locked.
    const bool owned = profile != nullptr && profile->GetOwnedCar(vehicle.id) != nullptr;
    flash->GotoFrameByHandle(ribbon, owned ? kOwnedFrame : kNotOwnedFrame, false);
    flash->GotoFrameByHandle(icon, owned ? kOwnedFrame : kNotOwnedFrame, false);
    if (!owned) {
        // Both outcomes set all three clips, because the row may have shown a vehicle of the other
        // kind before.
        flash->SetHandleVisible(locked, true);
        flash->SetHandleVisible(max, false);
        flash->SetHandleVisible(progress, false);
        return;
    }
    flash->SetHandleVisible(locked, false);
    // Exactly one of the two shows: level 9 still has its bar, level 10 has "max".
    flash->SetHandleVisible(max, vehicleLevel > kLastProgressLevel);
    flash->SetHandleVisible(progress, vehicleLevel <= kLastProgressLevel);
    const int32_t needed = DataManager::GetInstance()->GetXPForLevel(vehicleLevel);
    flash->GotoFrameByHandle(bar, BarFrame(vehicle.xp, needed), false);
}
