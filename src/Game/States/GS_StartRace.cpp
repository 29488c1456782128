/*
 * Runs the popup shown before a race, either against a rival or on a grand prix track, depending
 * on the mode given to the constructor. Create finds the clips and registers the functions the
 * movie calls by name, and Resume fills the panel of the mode and listens to the buttons. A rival
 * start is paid first; the cost animation then calls back to start it, while a grand prix start
 * plays the panel's outro, after which the movie calls back to close. Both ways meet in
 * RequestClose, Close and StartRace, whose flags let a popup close once and decide whether a race
 * follows.
 */
#include "Game/States/GS_StartRace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Core/PackedRecordLayout.h"
#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/ListProtocol.h"
#include "Game/Flash/MenuStringManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/Flash/SelectionVehicleManager.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_GrandPrixMap.h"
#include "Game/States/GS_GrandPrixRace.h"
#include "Game/States/GS_IAP.h"
#include "Game/States/GS_LoadingSystem.h"
#include "Game/States/GS_NotEnough.h"
#include "Game/States/GS_RivalRace.h"
#include "Game/Tutorial/TutorialManager.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/NativeListenerFunction.h"
#include "swfcore/script/RenderFX.h"
#include "tessel/core/rect.h"
#include "tessel/core/vector2d.h"
#include "tessel/core/vector3d.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ICameraSceneNode.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/event/EventManager.h"

namespace startracepopup {

constexpr const char* kMovie = GS_StartRace::kMovie;
constexpr const char* kReportFile = "GS_StartRace.cpp";

constexpr const char* kRivalPanel = "mc_raceinfo";
constexpr const char* kRivalBackground = "mc_RivalRaceBkg";
constexpr const char* kTrackPanel = "mc_trackinfo";
// The label "intro" of this clip plays the cost animation, at whose end the movie calls
// NativeStartRace. Sending the clip to frame 0 without playing stops it, which RequestClose relies
// on when a paid start is cancelled.
constexpr const char* kCost = "mc_raceinfo.cost";
constexpr const char* kFuelGauge = "mc_raceinfo.btn_action.mc_race.mc_fuel.fuel_gauge";

// In the order of GS_StartRace's buttons.
constexpr const char* kButtonPaths[] = {"mc_raceinfo.btn_cancel", "mc_raceinfo.btn_action", "mc_raceinfo.btn_random",
                                        "mc_trackinfo.btn_action"};

// The position is the rival index kept in DataManager. Each name is also a key: "KORVALE" gives
// the text ELEMENTS.KORVALE.text and the picture KORVALE_VS.png, so a renamed entry needs matching
// data.
constexpr const char* kRivals[GS_StartRace::kRivalCount] = {"KORVALE", "BRUNDT", "VITTORAN", "HASK"};

// The grand prix's start button shows this price while the start takes
// one unit.
constexpr const char* kGrandPrixPriceText = "2";

// The carousel's arrangement on this popup.
constexpr float kCarouselSpacingX = 800.0f;
constexpr float kCarouselSpacingY = 1200.0f;
constexpr float kCarouselSpacingFactor = 0.5f;
constexpr float kCarouselCameraZ = -50.0f;
constexpr float kCarouselYaw = 20.0f;

void SetText(const char* clip, const char* text)
{
    FlashManager::GetInstance()->SetText(kMovie, clip, text);
}

// The text into `clip` and its companion `shadow`.
void SetTextPair(const char* clip, const char* shadow, const char* text)
{
    SetText(clip, text);
    SetText(shadow, text);
}

void SetHtmlText(const char* clip, const char* html)
{
    FlashManager::GetInstance()->SetHtmlText(kMovie, clip, html);
}

// Falls back to table 0 while there is no Game, so texts can still be looked up.
int32_t LanguageTable()
{
    Game* game = Game::GetInstance();
    return game != nullptr ? game->GetLanguageTable() : 0;
}

std::string Localised(const std::string& key)
{
    return MenuStringManager::GetString(key.c_str(), LanguageTable());
}

std::string ElementName(const std::string& name)
{
    return Localised("ELEMENTS." + name + ".text");
}

void PlaySound(const char* label)
{
    if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
        sound->Play(label);
    }
}

void MarkStateChanging()
{
    if (Game* game = Game::GetInstance()) {
        game->SetStateChanging(true);
    }
}

// The popup the movie's calls act on: the current state when it is the
// popup and is not going away.
GS_StartRace* CurrentPopup()
{
    // The movie's calls carry no pointer to the popup, so it is looked up on the stack. While the
    // store or the refuel panel is on top, the current state is another one and the call does
    // nothing. The type is checked before the cast because the stack returns a plain state
    // pointer.
    ZKLegacy::System::gxGameState* state = ZKLegacy::System::gxStateStack::GetInstance()->GetCurrentState();
    if (state == nullptr || !state->IsType(GS_StartRace::kTypeId)) {
        return nullptr;
    }
    auto* popup = static_cast<GS_StartRace*>(state);
    return popup->IsStateBeingReleased() ? nullptr : popup;
}

// The popup a button's listener belongs to, unless the screen is going away.
GS_StartRace* Listening(const swfcore::NativeEventCall& call)
{
    if (ListProtocol::IsCurrentStateBeingReleased()) {
        return nullptr;
    }
    // The pointer is the `this` handed over in ListenToButtons, so the listeners have to be gone
    // before the popup is destroyed; Pause, Release and the destructor each remove them.
    return reinterpret_cast<GS_StartRace*>(call.userData);
}

void NativeStartRace(const swfcore::FunctionCall&)
{
    GS_StartRace* popup = CurrentPopup();
    // A rival race is paid before the cost animation that calls this; a
    // call without the payment (the animation left over from a cancelled
    // start) starts nothing.
    if (popup == nullptr || (popup->GetMode() == GS_StartRace::kRivalRaceMode && !popup->IsPaid())) {
        return;
    }
    // In rival mode this call runs straight through Close and StartRace and pops the popup, so
    // `popup` must not be used after it. In grand prix mode it only begins the outro.
    popup->RequestClose(true);
    PlaySound("ev_sfx_ui_race");
}

void NativeCloseTrackInfo(const swfcore::FunctionCall&)
{
    if (GS_StartRace* popup = CurrentPopup()) {
        popup->Close();
    }
}

// Lets the movie choose the moment the gauge is redrawn, since the shown fuel is read from the HUD
// and can differ from the profile's value at the time of payment.
void NativeUpdateFuel(const swfcore::FunctionCall&)
{
    if (GS_StartRace* popup = CurrentPopup()) {
        popup->UpdateFuelGauge();
    }
}

struct NativeEntry {
    const char* name;
    swfcore::NativeFunction native;
};
constexpr NativeEntry kNatives[] = {
    {"NativeStartRace", NativeStartRace},
    {"NativeCloseTrackInfo", NativeCloseTrackInfo},
    {"NativeUpdateFuel", NativeUpdateFuel},
};

// The owned vehicles' names in ascending order.
std::vector<std::string> OwnedNames()
{
    // The order matters beyond display: a row's index in the vehicle list is an index into this
    // vector, both when FillVehicleRow draws the row and when ApplyVehicleChoice turns the chosen
    // row back into a name. Both have to use the same order.
    std::vector<std::string> names;
    for (const auto& [name, record] : UserData::GetInstance()->GetOwnedVehicles()) {
        names.push_back(name);
    }
    return names;
}

// The vehicle's versus picture, loaded when it is not yet; null when the
// data has none.
boost::intrusive_ptr<tessel::video::ITexture> VersusTexture(const std::string& name)
{
    // Without a game, a driver, a texture manager or a name the result is null, as it is for a
    // missing file. Callers then skip the replacement and the movie's bitmap stays as it is.
    Game* game = Game::GetInstance();
    tessel::video::IVideoDriver* driver = game != nullptr ? game->GetVideoDriver() : nullptr;
    tessel::video::CTextureManager* textures = driver != nullptr ? driver->getTextureManager() : nullptr;
    if (textures == nullptr || name.empty()) {
        return nullptr;
    }
    const std::string file = name + "_VS.png";
    // A texture already loaded is used directly; the file system is asked only when this lookup
    // finds nothing.
    boost::intrusive_ptr<tessel::video::ITexture> texture = textures->findTexture(file.c_str());
    // Read from the data only when it is there: a missing picture leaves the
    // movie's own without a report from the texture manager.
    tessel::io::IFileSystem* files = textures->getFileSystem();
    if (!texture && files != nullptr && files->existFile(file.c_str())) {
        texture = textures->getTexture(file.c_str());
    }
    return texture;
}

// A two-digit level on two digit clips.
void ShowLevel(swfcore::CharacterHandle left, swfcore::CharacterHandle right, int32_t level)
{
    FlashManager* flash = FlashManager::GetInstance();
    // The frame number is the digit: level 27 sends the right clip to frame 7 and the left to
    // frame 2, and level 7 shows a left digit of 0. Levels of 100 or more would need a left frame
    // above 9.
    flash->GotoFrameByHandle(right, level % 10, false);
    flash->GotoFrameByHandle(left, level / 10, false);
}

swfcore::CharacterHandle Clip(const char* path)
{
    return FlashManager::GetInstance()->GetCharacterHandle(kMovie, path);
}

swfcore::CharacterHandle RowClip(swfcore::CharacterHandle& row, const char* path)
{
    // The path is relative to the row, because the rows share the same inner clip names and a path
    // from the movie's root could not tell them apart. A row without a RenderFX gives an empty
    // handle.
    swfcore::RenderFX* fx = row.getRenderFX();
    return fx != nullptr ? fx->findCharacterHandle(path, row) : swfcore::CharacterHandle();
}

std::string RaceKey(int32_t raceIndex)
{
    // Race indices count from 0 and the keys from 1, with at least two digits: index 0 becomes
    // "US_RACE01" and index 11 "US_RACE12".
    char key[32];
    std::snprintf(key, sizeof key, "US_RACE%02d", raceIndex + 1);
    return key;
}

std::string ChallengeKey(int32_t raceIndex)
{
    // Uses the same numbering as RaceKey and asks for the first challenge of the race, so index 0
    // gives "US_RACE01_CHALLENGE01".
    char key[48];
    std::snprintf(key, sizeof key, "US_RACE%02d_CHALLENGE%02d", raceIndex + 1, 1);
    return key;
}

}  // namespace startracepopup

GS_StartRace::GS_StartRace(int32_t mode) : m_mode(mode) {}

GS_StartRace::~GS_StartRace()
{
    // Repeats the clean-up of Release for a popup destroyed without it. After a normal Release the
    // button part returns at once, because m_listening is already false.
    StopListeningToButtons();
    StopListening();
}

bool GS_StartRace::IsType(int stateType)
{
    return stateType == kTypeId;
}

const char* GS_StartRace::RivalName(int32_t index)
{
    // The second modulo brings negative indices into range, since C++ keeps the sign of the
    // dividend: -1 gives -1, then 3, which is "HASK". An index of 5 wraps to 1, "BRUNDT".
    return startracepopup::kRivals[((index % kRivalCount) + kRivalCount) % kRivalCount];
}

int GS_StartRace::Create()
{
    GS_StateBase::Create();
    ListenAsReceiver();
    // Nothing here unregisters these functions, so the movie can still call them after the popup
    // has gone. That is why each of them goes through CurrentPopup instead of a stored pointer.
    for (const startracepopup::NativeEntry& entry : startracepopup::kNatives) {
        swfcore::register_native_function(entry.name, entry.native);
    }
    Game* game = Game::GetInstance();
    m_sceneManager = game != nullptr ? game->GetSceneManager() : nullptr;
    if (m_sceneManager != nullptr) {
        // Kept so that Release can make it active again, whatever camera was set in the meantime.
        m_savedCamera = m_sceneManager->getActiveCamera();
    }
    startracepopup::PlaySound("ev_sfx_ui_popup");
    for (int i = 0; i < kButtonCount; ++i) {
        // The handles are taken once and in the order of kButtonPaths, which must also be the
        // order of the handler tables in ListenToButtons and StopListeningToButtons. Resume adds
        // the listeners to these handles, so they have to be found first.
        m_buttons[i] = startracepopup::Clip(startracepopup::kButtonPaths[i]);
    }
    swfcore::CharacterHandle portraits = startracepopup::Clip("mc_trackinfo.mc_portraits");
    if (portraits.isValid()) {
        portraits.setDisplayCallback(&SelectionVehicleManager::DisplayCallback, nullptr);
    }
    m_list = startracepopup::Clip("mc_raceinfo.mc_list");
    // The popup's address travels with the binding and comes back as userData in OnVehicleRowSet.
    // Release must unbind the list before the address goes stale.
    ListProtocol::Bind(m_list, &OnVehicleRowSet, nullptr, reinterpret_cast<uintptr_t>(this));
    ListProtocol::SetAlwaysForceFullRefresh(m_list, true);
    ListProtocol::SetAlwaysSnapToNearest(m_list, true);
    return 1;
}

void GS_StartRace::Release()
{
    GS_StateBase::Release();
    StopListeningToButtons();
    ListProtocol::Unbind(m_list, &OnVehicleRowSet, nullptr);
    StopListening();
    if (m_sceneManager != nullptr) {
        m_sceneManager->setActiveCamera(m_savedCamera.get());
    }
}

void GS_StartRace::ListenAsReceiver()
{
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        // Removed first because both Create and Resume come here; adding alone would register the
        // popup a second time.
        events->RemoveEventReceiver(this);
        events->AddEventReceiver(this, kEventPriority);
    }
}

void GS_StartRace::StopListening()
{
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
}

void GS_StartRace::Update(int64_t dt)
{
    GS_StateBase::Update(dt);
    StateUtils::UpdateStatesBelow(nullptr, static_cast<float>(dt));
    // The town under the popup runs no tutorial frame while the popup is
    // current: the race lessons' hand on the start button moves here.
    const bool touched = (GetTouchTracker().GetFlags() & TouchTracker::kTouched) != 0;
    TutorialManager::GetInstance()->Update(dt, touched);
}

void GS_StartRace::Render()
{
    GS_StateBase::Render();
    StateUtils::RenderStatesBelow(nullptr);
}

void GS_StartRace::Pause()
{
    // Only the input goes: the movie is left visible under a state pushed on top, and the buttons
    // no longer answer. Resume turns both back on and fills the panel again.
    GS_StateBase::Pause();
    StopListeningToButtons();
    FlashManager::GetInstance()->DisableMovieInput(kMovie);
}

void GS_StartRace::Resume()
{
    GS_StateBase::Resume();
    ListenAsReceiver();
    ListenToButtons();
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetVisible("dialog_bubble.swf", "mc_quest_icons", false);
    if (PlayerHUD* hud = PlayerHUD::GetInstance()) {
        hud->ShowAll(false);
    }
    if (CFlashFX* movie = flash->GetMovie(kMovie)) {
        movie->SetVisible(true);
    }
    flash->EnableMovieInput(kMovie);
    DataManager* data = DataManager::GetInstance();
    data->BuildRacePaths();
    if (m_mode == kGrandPrixMode) {
        // The profile's current record comes first, and the challenge of the selected race stands
        // in when there is none. If that is missing too, the value passed on is 1.
        const uint8_t* challenge = UserData::GetInstance()->GetCurrentGrandPrixRecord();
        if (challenge == nullptr) {
            challenge = data->GetChallenge(startracepopup::ChallengeKey(data->GetSelectedGrandPrixRace()));
        }
        data->SetRaceTargetTime(challenge != nullptr ? DataManager::GetChallengeLaps(challenge) : 1);
        ShowGrandPrixTrack(data->GetSelectedGrandPrixRace());
    } else {
        data->SetRaceTargetTime(1);
        ShowRivalRace();
    }
    UpdateFuelGauge();
}

void GS_StartRace::ListenToButtons()
{
    // Resume can come more than once, so the flag keeps a button from getting the same handler
    // twice, which would make one tap count double.
    if (m_listening) {
        return;
    }
    constexpr swfcore::NativeEventCallback kHandlers[kButtonCount] = {OnCancelTap, OnActionTap, OnChangeTap,
                                                                      OnTrackActionTap};
    for (int i = 0; i < kButtonCount; ++i) {
        m_buttons[i].addEventListener(ListProtocol::kTapEvent, kHandlers[i], reinterpret_cast<uintptr_t>(this), false,
                                      0);
    }
    m_listening = true;
}

void GS_StartRace::StopListeningToButtons()
{
    if (!m_listening) {
        return;
    }
    constexpr swfcore::NativeEventCallback kHandlers[kButtonCount] = {OnCancelTap, OnActionTap, OnChangeTap,
                                                                      OnTrackActionTap};
    // The table has to match the one in ListenToButtons entry for entry, because a listener is
    // removed by naming the callback it was added with.
    for (int i = 0; i < kButtonCount; ++i) {
        m_buttons[i].removeEventListener(ListProtocol::kTapEvent, kHandlers[i], false);
    }
    m_listening = false;
}

void GS_StartRace::UpdateFuelGauge()
{
    const int32_t maxFuel = UserData::GetInstance()->GetMaxFuel();
    const PlayerHUD* hud = PlayerHUD::GetInstance();
    int32_t frame = 0;
    // A maximum of 0 would divide by zero, so the gauge then stays at frame 0, as it does without
    // a HUD.
    if (maxFuel > 0 && hud != nullptr) {
        // The frame is the percentage, rounded down: 3 of 8 units is 37.5 and shows frame 37. Fuel
        // above the maximum, such as 5 of 4, would give 125 and is held at 100.
        const double percent = std::floor(static_cast<double>(hud->GetShownFuel()) / maxFuel * 100.0);
        frame = static_cast<int32_t>(std::clamp(percent, 0.0, 100.0));
    }
    FlashManager::GetInstance()->GotoFrame(kMovie, startracepopup::kFuelGauge, frame, false);
}

void GS_StartRace::ShowRivalRace()
{
    using namespace startracepopup;
    // The list is bound again: the store or the refuel panel may have left
    // its rows with listeners of their own.
    ListProtocol::Unbind(m_list, &OnVehicleRowSet, nullptr);
    ListProtocol::Bind(m_list, &OnVehicleRowSet, nullptr, reinterpret_cast<uintptr_t>(this));
    FillVehicleList();

    FlashManager* flash = FlashManager::GetInstance();
    flash->SetVisible(kMovie, kRivalPanel, true);
    flash->SetVisible(kMovie, kRivalBackground, true);
    flash->SetVisible(kMovie, "mc_raceinfo.btn_action.mc_getit", true);
    flash->SetVisible(kMovie, "mc_raceinfo.btn_action.mc_goto", false);
    SetTextPair("mc_raceinfo.btn_action.mc_race.tf_label", "mc_raceinfo.btn_action.mc_race.tf_label_shadow", "START");
    SetText("mc_raceinfo.btn_action.mc_race.tf_text_shadow", "1");
    SetTextPair("mc_raceinfo.cost.anim.tf_text", "mc_raceinfo.cost.anim.tf_shadow", "-1");
    UpdateFuelGauge();

    SetTextPair("mc_raceinfo.btn_random.label.tf_label", "mc_raceinfo.btn_random.label.tf_label_shadow", "CHANGE");
    // Sixteen characters hold any 32-bit number: the longest, with its minus sign, takes 11 and
    // the terminator one more.
    char price[16];
    std::snprintf(price, sizeof price, "%d", kChangeRivalPrice);
    SetTextPair("mc_raceinfo.btn_random.label.tf_cash", "mc_raceinfo.btn_random.label.tf_cash_shadow", price);
    flash->GotoFrame(kMovie, "mc_raceinfo.btn_random.label.mc_currency", 0, false);

    DataManager* data = DataManager::GetInstance();
    // Draws only the index, from 0 to kRivalCount - 1. A name that is already set wins over it, so
    // the rival on display stays the same when Resume runs again after the store or the refuel
    // panel; ChangeRival then steps on from the index drawn here.
    data->SetRivalIndex(std::rand() % kRivalCount);
    // Opened from the town's race button no rival was tapped: the race is
    // against the rival of the index, whose name the race loads.
    if (data->GetRivalName().empty()) {
        data->SetRivalName(RivalName(data->GetRivalIndex()));
    }
    ShowRival(data->GetRivalName());
}

void GS_StartRace::FillVehicleList()
{
    const size_t count = UserData::GetInstance()->GetOwnedVehicles().size();
    FlashManager* flash = FlashManager::GetInstance();
    // With one vehicle or none there is nothing to scroll to, so both arrows are hidden.
    flash->SetVisible(kMovie, "mc_raceinfo.upArrow", count > 1);
    flash->SetVisible(kMovie, "mc_raceinfo.downArrow", count > 1);
    ListProtocol::Fill(m_list, count, 0);
}

void GS_StartRace::OnVehicleRowSet(swfcore::NativeEventCall& call)
{
    auto* popup = reinterpret_cast<GS_StartRace*>(call.userData);
    if (popup == nullptr) {
        return;
    }
    // The current number of vehicles is passed along to read the row with; an event that yields no
    // row is ignored.
    const std::optional<ListProtocol::Row> row =
        ListProtocol::ReadItemSet(call, UserData::GetInstance()->GetOwnedVehicles().size());
    if (row) {
        // A copy, because `row` is const while FillVehicleRow takes the handle by non-const
        // reference.
        swfcore::CharacterHandle item = row->item;
        popup->FillVehicleRow(row->index, item);
    }
}

void GS_StartRace::FillVehicleRow(int32_t index, swfcore::CharacterHandle& row)
{
    using namespace startracepopup;
    const std::vector<std::string> names = OwnedNames();
    // The names are collected afresh for each row, so an index from an earlier, longer list may no
    // longer fit and is dropped.
    if (index < 0 || static_cast<size_t>(index) >= names.size()) {
        return;
    }
    const std::string& name = names[static_cast<size_t>(index)];
    FlashManager* flash = FlashManager::GetInstance();
    // The slot is the row clip's own place in the movie, not the vehicle's index: clips are reused
    // while scrolling, so vehicle 5 may be drawn in slot 1 and its picture then replaces "Car1". A
    // negative slot skips the picture but still writes the name and level.
    const int32_t slot = ListProtocol::RowSlot(m_list, row);
    if (slot >= 0) {
        if (const boost::intrusive_ptr<tessel::video::ITexture> texture = VersusTexture(name)) {
            const std::string bitmap = "Car" + std::to_string(slot);
            flash->ReplaceTexture(kMovie, bitmap.c_str(), texture.get());
        }
    }
    const std::string label = ElementName(name);
    flash->SetTextByHandle(RowClip(row, "namelabel.tf_text"), label.c_str());
    flash->SetTextByHandle(RowClip(row, "namelabel.tf_shadow"), label.c_str());
    ShowLevel(RowClip(row, "rank.leftnumber"), RowClip(row, "rank.rightnumber"),
              UserData::GetInstance()->GetOwnedCarLevel(name));
}

void GS_StartRace::ShowRival(const std::string& name)
{
    using namespace startracepopup;
    FlashManager* flash = FlashManager::GetInstance();
    if (const boost::intrusive_ptr<tessel::video::ITexture> texture = VersusTexture(name)) {
        flash->ReplaceTexture(kMovie, "Rival", texture.get());
    }
    const std::string label = ElementName(name);
    SetTextPair("mc_raceinfo.mc_rival.name.tf_text", "mc_raceinfo.mc_rival.name.tf_shadow", label.c_str());
    ShowLevel(Clip("mc_raceinfo.mc_rival.rank.leftnumber"), Clip("mc_raceinfo.mc_rival.rank.rightnumber"),
              UserData::GetInstance()->GetOwnedCarLevel(name));
}

void GS_StartRace::ChangeRival()
{
    UserData* profile = UserData::GetInstance();
    // Cash equal to the price is enough. With less, the store opens and neither the cash nor the
    // rival changes, so the player has to tap again after buying.
    if (profile->GetCash() < kChangeRivalPrice) {
        StateUtils::PushOverCurrent(new GS_IAP(kStorePage));
        return;
    }
    profile->AddCash(-kChangeRivalPrice);
    DataManager* data = DataManager::GetInstance();
    // Goes through the rivals in turn and wraps after the last: with four of them, index 3 is
    // followed by 0.
    const int32_t index = (data->GetRivalIndex() + 1) % kRivalCount;
    data->SetRivalIndex(index);
    // The race loads the rival the player sees.
    data->SetRivalName(RivalName(index));
    ShowRival(RivalName(index));
}

void GS_StartRace::PayEntry()
{
    UserData* profile = UserData::GetInstance();
    // The refill due by now counts.
    if (profile->UpdateFuel() < kFuelCost) {
        StateUtils::PushOverCurrent(new GS_NotEnough(GS_NotEnough::kRefuel, 0));
        return;
    }
    profile->AddFuel(-kFuelCost);
    // Set before the animation is started, because NativeStartRace refuses a rival race that is
    // not marked as paid. RequestClose reads the same flag to decide whether a cancel gives the
    // unit back.
    m_paid = true;
    startracepopup::PlaySound("ev_sfx_buy_coin");
    FlashManager::GetInstance()->GotoLabel(kMovie, startracepopup::kCost, "intro", true);
}

void GS_StartRace::ShowGrandPrixTrack(int32_t raceIndex)
{
    using namespace startracepopup;
    m_raceIndex = raceIndex;
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetVisible(kMovie, kTrackPanel, true);

    const std::string title = Localised("ELEMENTS." + RaceKey(raceIndex) + ".text");
    SetTextPair("mc_trackinfo.mc_track_name.text", "mc_trackinfo.mc_track_name.shadow", title.c_str());
    const std::string mission = Localised("MENU_HUD.GP_Challenge.text");
    SetTextPair("mc_trackinfo.mc_mission.mc_ribbon_anim.label.text",
                "mc_trackinfo.mc_mission.mc_ribbon_anim.label.shadow", mission.c_str());

    DataManager* data = DataManager::GetInstance();
    const uint8_t* race = data->GetRace(RaceKey(raceIndex));
    m_challenge = data->GetChallenge(ChallengeKey(raceIndex));
    // The method goes on after the report, so every later use of `race` and `m_challenge` has its
    // own null check. Without a race entry the popup cannot become eligible, and without a
    // challenge its texts are emptied.
    if (race == nullptr || m_challenge == nullptr) {
        ZKLegacy::Api::AssertFail(kReportFile, __LINE__, "GS_StartRace::ShowGrandPrixTrack",
                                  "false && \"The grand-prix race %d has no race or challenge entry\"", raceIndex + 1);
    }
    // A challenge already done changes what the panel offers: the texts ask for a choice of car
    // and the carousel gets all owned vehicles instead of the required one.
    const bool completed = m_challenge != nullptr && DataManager::GetChallengeDone(m_challenge) != 0;

    flash->SetVisible(kMovie, "mc_trackinfo.mc_bestTime", false);
    flash->SetVisible(kMovie, "mc_trackinfo.mc_require_select", true);

    const std::string need = Localised(completed ? "MENU_HUD.GP_ChooseCar.text" : "MENU_HUD.GP_Need.text");
    SetTextPair("mc_trackinfo.mc_youneed.mc_ribbon_anim.label.text",
                "mc_trackinfo.mc_youneed.mc_ribbon_anim.label.shadow", need.c_str());

    if (m_challenge != nullptr) {
        const int32_t laps = DataManager::GetChallengeLaps(m_challenge);
        // The two texts differ in the second argument: the front one is set as HTML, while the
        // shadow is set as plain text and has to come without markup.
        SetHtmlText("mc_trackinfo.mc_challenge.tf_challenge", GS_GrandPrixMap::FormatChallenge(laps, true).c_str());
        SetText("mc_trackinfo.mc_challenge.tf_challenge_shadow", GS_GrandPrixMap::FormatChallenge(laps, false).c_str());
        // The limit is multiplied by 1000 for FormatRaceTime, so 90 becomes 90000. It is widened
        // to 64 bits first, so a large limit does not overflow in the multiplication.
        const std::string time =
            GS_GrandPrixMap::FormatRaceTime(int64_t{DataManager::GetChallengeTimeLimit(m_challenge)} * 1000);
        SetHtmlText("mc_trackinfo.mc_challenge.tf_time", time.c_str());
        SetHtmlText("mc_trackinfo.mc_challenge.tf_time_shadow", time.c_str());
    } else {
        for (const char* clip :
             {"mc_trackinfo.mc_challenge.tf_challenge", "mc_trackinfo.mc_challenge.tf_challenge_shadow",
              "mc_trackinfo.mc_challenge.tf_time", "mc_trackinfo.mc_challenge.tf_time_shadow"}) {
            SetText(clip, "");
        }
    }

    // Stay empty and 0 when there is no race entry; the empty name later keeps the carousel from
    // being given a vehicle without a name.
    std::string required;
    int32_t requiredTier = 0;
    if (race != nullptr) {
        const PackedRecordLayout::Record record(race);
        required = std::string(record.Text(PackedRecordLayout::kRaces[1]));
        requiredTier = record.Int(PackedRecordLayout::kRaces[2]);
    }
    const std::string carName =
        ElementName(completed ? SelectionVehicleManager::GetInstance()->GetCurrentName() : required);
    SetTextPair("mc_trackinfo.mc_require_select.tf_car", "mc_trackinfo.mc_require_select.tf_car_shadow",
                carName.c_str());

    // The required tier counts from 0 and the owned level from 1, hence the subtraction. For a
    // required tier of 2, an owned level of 3 gives 2 and passes, while a level of 2 gives 1 and
    // does not. The text for an open challenge adds the 1 back and shows 3.
    const int32_t level = UserData::GetInstance()->GetOwnedCarLevel(required) - 1;
    m_eligible = race != nullptr && level >= requiredTier;
    char tier[16];
    std::snprintf(tier, sizeof tier, "%d", completed ? level : requiredTier + 1);
    SetTextPair("mc_trackinfo.mc_require_select.tf_tier", "mc_trackinfo.mc_require_select.tf_tier_shadow", tier);

    // The button has two faces, start and garage, and m_eligible chooses between them. StartRace
    // reads the same flag after the tap, so the face shown and the action taken agree.
    flash->SetVisible(kMovie, "mc_trackinfo.btn_action.mc_getit", m_eligible);
    flash->SetVisible(kMovie, "mc_trackinfo.btn_action.mc_goto", !m_eligible);
    if (m_eligible) {
        flash->GotoFrame(kMovie, "mc_trackinfo.btn_action.mc_getit.mc_currency", 2, false);
        SetTextPair("mc_trackinfo.btn_action.mc_getit.tf_label", "mc_trackinfo.btn_action.mc_getit.tf_label_shadow",
                    "RACE FOR");
        SetTextPair("mc_trackinfo.btn_action.mc_getit.tf_text", "mc_trackinfo.btn_action.mc_getit.tf_text_shadow",
                    kGrandPrixPriceText);
    } else {
        SetText("mc_trackinfo.btn_action.mc_goto.tf_label", Localised("MENU_HUD.GP_Garage.text").c_str());
    }
    // Started after the texts and the button face are set, so the panel does not slide in with the
    // previous race's contents.
    flash->GotoLabel(kMovie, kTrackPanel, "intro", true);

    std::vector<std::string> names;
    if (completed) {
        names = OwnedNames();
    } else if (!required.empty()) {
        names.push_back(required);
    }
    ShowCarousel(std::move(names));
}

void GS_StartRace::ShowCarousel(std::vector<std::string> names)
{
    using namespace startracepopup;
    // OwnedNames is ascending, so the carousel gets the names in descending order: A, B, C are
    // added as C, B, A, and SnapTo(0) below settles on C.
    std::reverse(names.begin(), names.end());
    SelectionVehicleManager* carousel = SelectionVehicleManager::GetInstance();
    carousel->SetSpacing(tessel::core::vector2df(kCarouselSpacingX, kCarouselSpacingY), kCarouselSpacingFactor);
    carousel->SetCenter(tessel::core::vector3df(0.0f, 0.0f, kCarouselCameraZ), kCarouselYaw);
    for (const std::string& name : names) {
        // The order of the next steps matters: vehicles that are already loaded are marked before
        // Clear empties the carousel, Add can then take them up again without loading, and
        // ForgetKept drops the marks of whatever is left.
        carousel->KeepIfLoaded(name);
    }
    carousel->Clear();
    for (const std::string& name : names) {
        carousel->Add(name);
    }
    carousel->ForgetKept();
    carousel->SnapTo(0);
    carousel->Prime();

    const tessel::core::rect<int32_t>& area = carousel->GetSourceRect();
    carousel->SetDisplayRect(CarouselRect(area.getWidth(), area.getHeight()));
}

tessel::core::rect<int32_t> GS_StartRace::CarouselRect(int32_t w, int32_t h)
{
    // Left of the panel's centre line, a little above the middle.
    const int32_t x = 3 * w / 4 + static_cast<int32_t>(-w / 1.85);
    const int32_t y = h / 4 + (-h / 12);
    const auto width = static_cast<int32_t>(w / 1.75);
    const auto height = static_cast<int32_t>(h / 1.75);
    return tessel::core::rect<int32_t>(x, y, x + width, y + height);
}

void GS_StartRace::RequestClose(bool start)
{
    // The first request decides: a cancel tapped after a start, or a second start, changes
    // nothing, so m_startRequested keeps its value during the outro.
    if (m_closing) {
        return;
    }
    m_closing = true;
    m_startRequested = start;
    FlashManager* flash = FlashManager::GetInstance();
    if (m_mode == kGrandPrixMode) {
        // Only the outro starts here. Close follows when the movie calls NativeCloseTrackInfo, so
        // the popup stays on the stack until then.
        flash->GotoLabel(kMovie, startracepopup::kTrackPanel, "outro", true);
        return;
    }
    if (!start && m_paid) {
        // No race comes of the spent unit: it goes back, and the cost
        // animation that would start the race stops.
        UserData::GetInstance()->AddFuel(kFuelCost);
        m_paid = false;
        flash->GotoFrame(kMovie, startracepopup::kCost, 0, false);
    }
    flash->SetVisible(kMovie, startracepopup::kRivalPanel, false);
    flash->SetVisible(kMovie, startracepopup::kRivalBackground, false);
    Close();
}

void GS_StartRace::Close()
{
    // Both the movie and RequestClose can lead here, and a second pass would pop the state below
    // the popup or start another race.
    if (m_closed) {
        return;
    }
    m_closed = true;
    if (PlayerHUD* hud = PlayerHUD::GetInstance()) {
        hud->HideAll();
    }
    FlashManager* flash = FlashManager::GetInstance();
    if (CFlashFX* movie = flash->GetMovie(kMovie)) {
        movie->SetVisible(false);
    }
    // A close the movie asks for without a request (its outro played on
    // its own) goes back.
    m_closing = true;
    // Set only by RequestClose(true); any other close just pops the popup and returns to the state
    // below.
    if (m_startRequested) {
        StartRace();
        return;
    }
    ZKLegacy::System::gxStateStack::GetInstance()->PopState();
    startracepopup::MarkStateChanging();
}

void GS_StartRace::StartRace()
{
    ZKLegacy::System::gxStateStack* stack = ZKLegacy::System::gxStateStack::GetInstance();
    DataManager* data = DataManager::GetInstance();
    Game* game = Game::GetInstance();
    if (m_mode == kRivalRaceMode) {
        TutorialManager* tutorial = TutorialManager::GetInstance();
        if (tutorial->GetStep() == 22) {
            // Steps 22 and 55 both have a pointer to take away once the race starts, but only step
            // 55 moves the tutorial on from here.
            tutorial->HidePointer();
        } else if (tutorial->GetStep() == 55) {
            tutorial->HidePointer();
            tutorial->SetStep(56);
        }
        // The choice is read before the pop, because it comes from the vehicle list, which Release
        // unbinds.
        ApplyVehicleChoice();
        stack->PopState();
        data->BuildRacePaths();
        // The race kind is set before the race state is pushed, so the new state finds it in
        // place.
        data->SetGrandPrix(false);
        if (game != nullptr) {
            game->PushState(new GS_RivalRace());
        } else {
            stack->PushState(new GS_RivalRace());
        }
        return;
    }
    if (!m_eligible) {
        // The button offered the garage, whose loading takes the whole stack.
        stack->ChangeState(true, new GS_LoadingSystem(GS_LoadingSystem::kModeGarage), nullptr);
        startracepopup::MarkStateChanging();
        return;
    }
    ApplyVehicleChoice();
    stack->PopState();
    startracepopup::MarkStateChanging();
    data->BuildRacePaths();
    data->SetRaceTargetTime(1);
    UserData* profile = UserData::GetInstance();
    // Without fuel the grand prix still runs, for nothing.
    if (profile->UpdateFuel() >= kFuelCost) {
        profile->AddFuel(-kFuelCost);
        startracepopup::PlaySound("ev_sfx_buy_coin");
    }
    data->SetGrandPrix(true);
    // Without a challenge entry the profile keeps the record it had.
    if (m_challenge != nullptr) {
        profile->SetGrandPrixRecord(m_challenge);
    }
    if (game != nullptr) {
        game->PushState(new GS_GrandPrixRace());
    } else {
        stack->PushState(new GS_GrandPrixRace());
    }
}

void GS_StartRace::ApplyVehicleChoice()
{
    UserData* profile = UserData::GetInstance();
    if (m_mode == kGrandPrixMode) {
        // The list is not filled here: the carousel holds the choice.
        const std::string name = SelectionVehicleManager::GetInstance()->GetCurrentName();
        if (!name.empty()) {
            profile->SelectCar(name);
        }
        return;
    }
    const std::vector<std::string> names = startracepopup::OwnedNames();
    // No chosen row, as with an empty list, leaves the profile's selected car unchanged.
    if (const std::optional<int32_t> index = ListProtocol::GetValueIndex(m_list, names.size())) {
        profile->SelectCar(names[static_cast<size_t>(*index)]);
    }
}

void GS_StartRace::OnCancelTap(swfcore::NativeEventCall& call)
{
    // Works in both modes. In a rival race it can also come while the cost animation plays, and
    // RequestClose then returns the fuel.
    if (GS_StartRace* popup = startracepopup::Listening(call)) {
        popup->RequestClose(false);
    }
}

void GS_StartRace::OnActionTap(swfcore::NativeEventCall& call)
{
    GS_StartRace* popup = startracepopup::Listening(call);
    // One paid start per race: further taps while the cost animation plays
    // take nothing more.
    if (popup != nullptr && popup->m_mode == kRivalRaceMode && !popup->IsStartSettled()) {
        popup->PayEntry();
    }
}

void GS_StartRace::OnChangeTap(swfcore::NativeEventCall& call)
{
    GS_StartRace* popup = startracepopup::Listening(call);
    // The rival of a paid start is the one the race will load.
    if (popup != nullptr && popup->m_mode == kRivalRaceMode && !popup->IsStartSettled()) {
        popup->ChangeRival();
    }
}

void GS_StartRace::OnTrackActionTap(swfcore::NativeEventCall& call)
{
    GS_StartRace* popup = startracepopup::Listening(call);
    // Eligibility is not tested here: a tap on the garage face takes the same way through the
    // outro, and StartRace sends it to the garage.
    if (popup != nullptr && popup->m_mode == kGrandPrixMode && !popup->m_closing) {
        popup->RequestClose(true);
    }
}
