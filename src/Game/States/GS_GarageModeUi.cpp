/*
 * Runs the garage's dashboards as a state machine on m_Mode, stepped once per UpdateDashboards
 * call. Taps reach static callbacks, which ask RequestMode for a target; it sets m_Mode and
 * m_PendingMode, and the next RunMode starts the transition through StartMode and ends it through
 * CompleteMode once m_Segment has played out. Button listeners are added when a dashboard stands
 * open and removed when its closing starts, so the listener sets follow the mode. BindUi must run
 * first, since the rest works on the handles it stores in m_Clips. ResumeUi and PauseUi bracket
 * the time the garage is in front, and closeUI takes the movies down.
 */
#include "Game/States/GS_GarageMode.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/ListProtocol.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/Flash/SelectionVehicleManager.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_GarageNotification.h"
#include "Game/States/GS_LoadingSystem.h"
#include "Game/Tutorial/TutorialManager.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/NativeListenerFunction.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ICameraSceneNode.h"

// The garage's dashboards over the 3D room: the vehicle selection, the
// upgrades dashboard and the costumes view of "garage.swf", each opened and
// closed by a clip transition. One transition plays at a time (the
// segment); a request made while one plays waits as the pending mode, and a
// closing transition hands over to it when it ends.

namespace garagemodeui {

using Clip = GS_GarageMode::Clip;

constexpr const char* kMovie = GS_GarageMode::kMovie;
constexpr const char* kTapEvent = ListProtocol::kTapEvent;
constexpr const char* kClickEvent = "click";
constexpr const char* kStage = "stage";
constexpr const char* kCloudsMovie = "hud.swf";
constexpr const char* kClouds = "mc_clouds";

constexpr const char* kShowLabel = "show";
constexpr const char* kOpenLabel = "open";
constexpr const char* kHideLabel = "hide";
constexpr const char* kCloseLabel = "close";
constexpr const char* kUnlockedEndLabel = "show_unlocked_end";
constexpr const char* kLockedEndLabel = "show_locked_end";

// Tutorial steps the garage's buttons answer.
constexpr int32_t kStepUpgradeButton = 44;
constexpr int32_t kStepLeaveGarage = 47;
constexpr int32_t kStepAfterGarage = 48;

// Where closeUI's report says it comes from.
constexpr const char* kReportFile = "GS_GarageMode";
constexpr int kCloseUiReportLine = 1497;

// Hidden and deaf once the garage goes.
constexpr const char* kHiddenOnClose[] = {"garage.swf", "stickers.swf", "garage_upgrade.swf"};
constexpr const char* kDeafOnClose[] = {"stickers.swf", "garage_upgrade.swf", "garage.swf"};

// The stats preview's own buttons, which the tutorial keeps from the
// player along with the garage's.
constexpr const char* kPreviewButtons[] = {"stats_preview.anim.btn_open", "stats_preview.anim.preview.btn_close"};

// Members of the vehicle list that make it refill, bounce, blur and snap.
constexpr const char* kListOptions[] = {"alwaysForceFullRefresh", "useElasticBounds", "useMotionBlur",
                                        "alwaysSnapToNearest"};

// Text that BindUi writes into the "label" member of a button. It need not match the clip's name:
// kBtnShifts gets "acceleration" and kBtnTires gets "handling".
struct Label {
    Clip clip;
    const char* text;
};
constexpr Label kButtonLabels[] = {
    {GS_GarageMode::kBtnCollect, "collect"},   {GS_GarageMode::kBtnUpgrade, "upgrade"},
    {GS_GarageMode::kBtnCostumes, "costumes"}, {GS_GarageMode::kBtnTires, "handling"},
    {GS_GarageMode::kBtnEngine, "speed"},      {GS_GarageMode::kBtnShifts, "acceleration"},
    {GS_GarageMode::kBtnNitro, "boost"},
};
// The buy button's title is a text field inside the movie, so BindUi sets it by path with SetText
// and not through a "label" member like the buttons above.
constexpr const char* kBuyLabelField = "locked_buttons.btn_buy.tf_title";
constexpr const char* kBuyLabel = "BUY";

// Disabled by DisableAllButtons, in this order.
constexpr Clip kAllButtons[] = {
    GS_GarageMode::kBtnHome,    GS_GarageMode::kBtnUpgrade, GS_GarageMode::kBtnCostumes,   GS_GarageMode::kBtnBuy,
    GS_GarageMode::kBtnCollect, GS_GarageMode::kBtnVideo,   GS_GarageMode::kBtnTires,      GS_GarageMode::kBtnEngine,
    GS_GarageMode::kBtnShifts,  GS_GarageMode::kBtnNitro,   GS_GarageMode::kBtnUpgradeBuy, GS_GarageMode::kBtnBack,
};
// Disabled while something covers the garage.
constexpr Clip kPausedButtons[] = {GS_GarageMode::kBtnUpgrade, GS_GarageMode::kBtnCostumes,
                                   GS_GarageMode::kBtnBuy,     GS_GarageMode::kBtnVideo,
                                   GS_GarageMode::kBtnCollect, GS_GarageMode::kBtnUpgradeBuy};
// Given back on Resume: the costumes button stays as Create left it.
constexpr Clip kResumedButtons[] = {GS_GarageMode::kBtnUpgrade, GS_GarageMode::kBtnBuy, GS_GarageMode::kBtnVideo,
                                    GS_GarageMode::kBtnCollect};

// A listener set: each button with its callback.
struct Listener {
    Clip clip;
    swfcore::NativeEventCallback callback;
};

// Registers every entry of a set for the tap event. The owner pointer travels with each listener
// and comes back to the callback as call.userData, so it must outlive the registration.
template <size_t N>
void AddListeners(swfcore::CharacterHandle* clips, const Listener (&set)[N], uintptr_t owner)
{
    for (const Listener& listener : set) {
        clips[listener.clip].addEventListener(kTapEvent, listener.callback, owner, false, 0);
    }
}

// Undoes AddListeners. A listener is named by its clip, event and callback, without the owner, so
// the set passed here must list the same pairs as the one that was added.
template <size_t N>
void RemoveListeners(swfcore::CharacterHandle* clips, const Listener (&set)[N])
{
    for (const Listener& listener : set) {
        clips[listener.clip].removeEventListener(kTapEvent, listener.callback, false);
    }
}

// Tells whether a pending mode is a real target. -1 stands for none waiting and fails; 0 passes,
// because RequestMode(1) leaves 0 pending. kLockedButtonsClosing has to stay the highest mode, or
// a closing towards a higher one would be taken as having no target and end in ResetDashboards.
bool IsValidMode(int32_t mode)
{
    return mode >= 0 && mode <= GS_GarageMode::kLockedButtonsClosing;
}

// Looks up the movie's stage clip. A null movie gives a default handle, so callers can chain a
// call on the result without testing the movie themselves.
swfcore::CharacterHandle StageOf(CFlashFX* movie)
{
    swfcore::CharacterHandle stage;
    if (movie != nullptr) {
        movie->Find(stage, kStage);
    }
    return stage;
}

// Writes the "disabled" member on the clip itself. Listeners stay registered, so this is
// independent of the Add and Remove functions.
void SetDisabledMember(swfcore::CharacterHandle handle, bool disabled)
{
    handle.setMember(swfcore::String("disabled"), swfcore::ASValue(disabled));
}

}  // namespace garagemodeui

// Turns a wanted mode into a current and a pending one; no clip moves here, RunMode does that on
// its next call. The arithmetic relies on each dashboard's three modes being consecutive: opening,
// open, closing. From kSelectOpen, a request for kUpgradesOpen gives m_Mode = kSelectClosing and
// m_PendingMode = kUpgradesOpening.
void GS_GarageMode::RequestMode(int32_t mode)
{
    // Asking for the current mode changes nothing and also skips the timer check at the end.
    if (mode == m_Mode) {
        return;
    }
    switch (mode) {
    // 1 closes the open dashboard towards no dashboard at all.
    case 1:
    case kSelectOpen:
    case kCostumesOpen:
    case kUpgradesOpen:
        // From an open dashboard to its closing; the target's opening waits.
        if (!m_Segment.IsPlaying()) {
            // Open plus one is the closing of the same dashboard. While a clip plays the mode is
            // left alone and only the target below changes, so a later request during a closing
            // replaces the earlier target.
            ++m_Mode;
        }
        // Open minus one is the opening of the target. For mode 1 this gives 0, which RunMode has
        // no case for, so nothing runs after the closing.
        m_PendingMode = mode - 1;
        break;
    case kUnlockedButtonsClosing:
    case kLockedButtonsClosing:
        // A button set's closing interrupts the current mode and returns to it, so that mode is
        // kept as the pending one.
        m_PendingMode = m_Mode;
        m_Mode = mode;
        break;
    case kUnlockedButtonsOpening:
        // Two flags decide: m_LockedContentShown says which buttons are up now,
        // m_LockedSetOpenedLast which set last finished its own opening. When both name the locked
        // set, its closing runs first and hands over to this same opening, which waits as pending.
        if (m_LockedContentShown && m_LockedSetOpenedLast) {
            // The locked set leaves first.
            m_PendingMode = kUnlockedButtonsOpening;
            m_Mode = kLockedButtonsClosing;
        } else {
            m_PendingMode = m_Mode;
            m_Mode = kUnlockedButtonsOpening;
        }
        break;
    case kLockedButtonsOpening:
        if (!m_LockedContentShown && !m_LockedSetOpenedLast) {
            // The owned-vehicle set leaves first.
            m_PendingMode = kLockedButtonsOpening;
            m_Mode = kUnlockedButtonsClosing;
        } else {
            m_PendingMode = m_Mode;
            m_Mode = kLockedButtonsOpening;
        }
        break;
    // Other modes are only noted as the next target; m_Mode keeps its value until a closing hands
    // over.
    default:
        m_PendingMode = mode;
        break;
    }
    // Reached by every request that was not for the current mode, whichever case it took.
    UserData::GetInstance()->CheckUpgradeTimers();
}

// The per-frame step. The segment is updated before RunMode so that a clip that has just reached
// its end is completed in this call and not one later.
void GS_GarageMode::UpdateDashboards(float dt)
{
    m_Segment.Update();
    RunMode(dt);
    m_StatsPreview.Update();
    // A popup pushed in an earlier call is not on top yet; it takes one
    // notification, so a second push would find none to take.
    ZKLegacy::System::gxStateStack* stack = ZKLegacy::System::gxStateStack::GetInstance();
    if (stack->GetCurrentState() != this || stack->GetPendingPushCount() > 0 ||
        UserData::GetInstance()->GetNotificationCount() <= 0) {
        return;
    }
    if (Game* game = Game::GetInstance()) {
        game->PushState(new GS_GarageNotification());
    } else {
        stack->PushState(new GS_GarageNotification());
    }
}

// Does the current mode's work for one update. Open modes do their running work, the costumes
// modes pass straight through StartMode as they have no clip of their own, and the remaining
// transitions share the start, wait and complete steps at the bottom.
void GS_GarageMode::RunMode(float dt)
{
    switch (m_Mode) {
    case kSelectOpen: {
        // Without a scene manager the carousel is handed a null camera.
        tessel::scene::ICameraSceneNode* camera =
            m_SceneManager != nullptr ? m_SceneManager->getActiveCamera().get() : nullptr;
        SelectionVehicleManager* carousel = SelectionVehicleManager::GetInstance();
        carousel->RenderToTexture(camera);
        // The cast drops the fraction of dt: 16.7 is passed on as 16.
        carousel->Update(static_cast<int64_t>(dt));
        return;
    }
    case kCostumesOpening:
        StartMode();
        return;
    case kCostumesOpen:
        return;
    case kCostumesClosing:
        // A closing without a target has nowhere to go, so it falls back to a freshly opened
        // selection.
        if (!garagemodeui::IsValidMode(m_PendingMode)) {
            ResetDashboards();
            return;
        }
        StartMode();
        return;
    case kUpgradesOpen:
        RefreshRunningUpgrade();
        return;
    case kSelectClosing:
    case kUpgradesClosing:
        // Tested before the playing check below, so a closing that has no valid target is cut
        // short even in the middle of its clip.
        if (!garagemodeui::IsValidMode(m_PendingMode)) {
            ResetDashboards();
            return;
        }
        break;
    case kSelectOpening:
    case kUpgradesOpening:
    case kUnlockedButtonsClosing:
    case kUnlockedButtonsOpening:
    case kLockedButtonsOpening:
    case kLockedButtonsClosing:
        break;
    default:
        return;
    }
    // A transition: its start once, nothing while the clip plays, its
    // completion once the clip stands at the end.
    if (m_Segment.IsPlaying()) {
        return;
    }
    // The segment is the only record of whether a transition has begun: cleared means start, at
    // its end means complete. This is why each handover clears it; a segment left at its end would
    // make the next mode complete without ever starting.
    if (m_Segment.AtEnd()) {
        CompleteMode();
    } else {
        StartMode();
    }
}

// Begins the current mode's transition. Openings show their clips and leave the listeners to
// CompleteMode, closings drop the listeners at once, so the dashboard's buttons do not answer
// while it moves. Costumes is the exception, since both its steps finish within this call.
void GS_GarageMode::StartMode()
{
    switch (m_Mode) {
    case kSelectOpening:
        InvokeShow(kBtnHome);
        InvokeHide(kBtnBack);
        m_Clips[kCarSelect].setVisible(true);
        m_Clips[kTitleNumber].setVisible(true);
        // The upgrades dashboard hides the arrows and the costumes view leaves them up, so their
        // show is played only when they are really gone.
        if (!m_Clips[kBtnRight].isVisible()) {
            InvokeShow(kBtnRight);
            InvokeShow(kBtnLeft);
        }
        if (IsVehicleOwned()) {
            ShowOwnedContent();
            m_Clips[kUnlockedButtons].gotoAndPlay(garagemodeui::kShowLabel);
        } else {
            ShowLockedContent();
            m_Clips[kLockedButtons].setVisible(true);
            m_Clips[kLockedButtons].gotoAndPlay(garagemodeui::kShowLabel);
            m_Clips[kVideoButton].setVisible(true);
            m_Clips[kVideoButton].gotoAndPlay(garagemodeui::kShowLabel);
        }
        // Only the kCarSelect clip is tracked. The button clips started above play beside it, and
        // the opening counts as complete when kCarSelect is, whatever they are doing.
        m_Segment.Init(m_Clips[kCarSelect], garagemodeui::kShowLabel, garagemodeui::kOpenLabel, true);
        m_StatsPreview.OpenPanel(false);
        return;
    case kSelectClosing:
        m_Clips[kTitleNumber].setVisible(false);
        m_Segment.Init(m_Clips[kCarSelect], garagemodeui::kHideLabel, garagemodeui::kCloseLabel, true);
        // All three are sent to their hide label without asking which set is up, so the closing
        // does not depend on ownership.
        for (const Clip clip : {kVideoButton, kUnlockedButtons, kLockedButtons}) {
            m_Clips[clip].gotoAndPlay(garagemodeui::kHideLabel);
        }
        m_StatsPreview.Collapse(false);
        RemoveSelectionListeners();
        return;
    case kCostumesOpening:
        InvokeHide(kBtnHome);
        InvokeShow(kBtnBack);
        m_StatsPreview.ClosePanel(false);
        AddCostumesListeners();
        // With no clip to wait for, the opening becomes the open mode right away.
        m_Mode = kCostumesOpen;
        return;
    case kCostumesClosing:
        m_StatsPreview.OpenPanel(false);
        RemoveCostumesListeners();
        // The target is copied before the pending mode is reset, and UpdateTitles comes last
        // because it picks the text from the new m_Mode.
        m_Mode = m_PendingMode;
        m_PendingMode = -1;
        m_Segment.Clear();
        UpdateTitles();
        return;
    case kUpgradesOpening:
        InvokeHide(kBtnHome);
        InvokeShow(kBtnBack);
        m_Clips[kUpgradeDash].setVisible(true);
        // The counterpart of the selection's arrow test: they are hidden only if they are showing.
        if (m_Clips[kBtnRight].isVisible()) {
            InvokeHide(kBtnRight);
            InvokeHide(kBtnLeft);
        }
        m_Segment.Init(m_Clips[kUpgradeDash], garagemodeui::kShowLabel, garagemodeui::kOpenLabel, true);
        m_Clips[kUpgradeDisplay].setVisible(true);
        m_Clips[kUpgradeDisplay].gotoAndPlay(garagemodeui::kShowLabel);
        m_StatsPreview.OpenPanel(false);
        return;
    case kUpgradesClosing:
        m_Segment.Init(m_Clips[kUpgradeDash], garagemodeui::kHideLabel, garagemodeui::kCloseLabel, true);
        m_Clips[kUpgradeDisplay].gotoAndPlay(garagemodeui::kHideLabel);
        m_StatsPreview.Collapse(false);
        RemoveUpgradesListeners();
        return;
    case kUnlockedButtonsClosing:
        // The locked buttons are already up, so there is nothing to close: the waiting mode takes
        // over and starts on the next update.
        if (m_LockedContentShown) {
            m_Mode = m_PendingMode;
            m_PendingMode = -1;
            m_Segment.Clear();
            return;
        }
        RemoveOwnedListeners();
        m_Segment.Init(m_Clips[kUnlockedButtons], garagemodeui::kHideLabel, garagemodeui::kCloseLabel, true);
        return;
    case kUnlockedButtonsOpening:
        ShowOwnedContent();
        m_Segment.Init(m_Clips[kUnlockedButtons], garagemodeui::kShowLabel, garagemodeui::kOpenLabel, true);
        return;
    case kLockedButtonsOpening:
        ShowLockedContent();
        m_Clips[kLockedButtons].setVisible(true);
        m_Segment.Init(m_Clips[kLockedButtons], garagemodeui::kShowLabel, garagemodeui::kOpenLabel, true);
        m_Clips[kVideoButton].setVisible(true);
        m_Clips[kVideoButton].gotoAndPlay(garagemodeui::kShowLabel);
        return;
    case kLockedButtonsClosing:
        // Same shortcut the other way round: the owned buttons are already up, so the closing is
        // skipped.
        if (!m_LockedContentShown) {
            m_Mode = m_PendingMode;
            m_PendingMode = -1;
            m_Segment.Clear();
            return;
        }
        RemoveLockedListeners();
        m_Segment.Init(m_Clips[kLockedButtons], garagemodeui::kHideLabel, garagemodeui::kCloseLabel, true);
        m_Clips[kVideoButton].gotoAndPlay(garagemodeui::kCloseLabel);
        return;
    default:
        return;
    }
}

// Ends the transition whose clip has played out, choosing the next mode and adding the listeners
// that belong to it. Each case clears the segment, so that a following transition begins with
// StartMode.
void GS_GarageMode::CompleteMode()
{
    switch (m_Mode) {
    case kSelectOpening: {
        const bool owned = IsVehicleOwned();
        m_Mode = kSelectOpen;
        // Home, the arrows and the set for this vehicle start to answer only now. The call reads
        // ownership again to choose between the owned and the locked listeners.
        AddSelectionListeners();
        m_Segment.Clear();
        // The clip is parked on the end frame that matches ownership, which replaces the common
        // "open" frame the transition ended on.
        m_Clips[kCarSelect].gotoAndStop(owned ? garagemodeui::kUnlockedEndLabel : garagemodeui::kLockedEndLabel);
        return;
    }
    case kUpgradesOpening:
        m_Mode = kUpgradesOpen;
        m_Segment.Clear();
        AddUpgradesListeners();
        return;
    case kSelectClosing:
    case kUpgradesClosing:
        // Going from the selection to the upgrades, kSelectClosing ends here with kUpgradesOpening
        // pending. That becomes m_Mode, the pending mode returns to -1, the title changes to
        // "Upgrades" and the next RunMode starts the dashboard's clip.
        m_Mode = m_PendingMode;
        m_PendingMode = -1;
        m_Segment.Clear();
        UpdateTitles();
        return;
    case kUnlockedButtonsClosing:
        // The buttons are swapped while their clip stands closed. The stats panel closes with the
        // owned set and is opened again when that set has finished opening.
        ShowLockedContent();
        m_StatsPreview.ClosePanel(false);
        m_Mode = m_PendingMode;
        m_PendingMode = -1;
        m_Segment.Clear();
        return;
    case kUnlockedButtonsOpening:
        AddOwnedListeners();
        m_StatsPreview.OpenPanel(false);
        // Always back to the open selection: the mode RequestMode stored as pending for an opening
        // is dropped and not restored.
        m_Mode = kSelectOpen;
        m_PendingMode = -1;
        m_Segment.Clear();
        m_LockedSetOpenedLast = false;
        return;
    case kLockedButtonsOpening:
        AddLockedListeners();
        m_Mode = kSelectOpen;
        m_PendingMode = -1;
        m_Segment.Clear();
        // Set only when the locked set has opened by its own transition. An opening of the whole
        // selection shows the locked content without touching this flag, so the two flags can
        // differ.
        m_LockedSetOpenedLast = true;
        return;
    case kLockedButtonsClosing:
        ShowOwnedContent();
        m_Mode = m_PendingMode;
        m_PendingMode = -1;
        m_Segment.Clear();
        return;
    default:
        return;
    }
}

// Brings the garage to the start of the selection's opening from whatever mode it is in. BindUi
// uses it for the first opening, RunMode when a closing has no valid target.
void GS_GarageMode::ResetDashboards()
{
    m_Segment.Clear();
    m_Clips[kMainDash].setVisible(false);
    m_Clips[kUpgradeDash].setVisible(false);
    m_Segment.Init(m_Clips[kMainDash], garagemodeui::kHideLabel, garagemodeui::kCloseLabel, true);
    m_StatsPreview.OpenPanel(false);
    // The upgrades dashboard's closing start.
    m_Segment.Init(m_Clips[kUpgradeDash], garagemodeui::kHideLabel, garagemodeui::kCloseLabel, true);
    m_Clips[kUpgradeDisplay].gotoAndPlay(garagemodeui::kHideLabel);
    m_StatsPreview.Collapse(false);
    // Every listener set goes (the back button's with the upgrades'), so
    // that the selection's opening starts from none.
    RemoveUpgradesListeners();
    RemoveCostumesListeners();
    RemoveSelectionListeners();
    m_Mode = kSelectOpening;
    // Called directly and not left to RunMode, which would look at the segment prepared above.
    // This start points the segment at kCarSelect, and that clip then decides when the opening is
    // complete.
    StartMode();
    m_PendingMode = -1;
}

// Prepares a loaded movie for use: handles first, then texts and options, then the vehicle list,
// and the opening of the selection last, as each step uses what the earlier ones set up.
void GS_GarageMode::BindUi()
{
    FlashManager* flash = FlashManager::GetInstance();
    CFlashFX* movie = flash->GetMovie(kMovie);
    for (int32_t i = 0; i < kClipCount; ++i) {
        // Reset before the lookup, so that without a movie the slot holds an empty handle and not
        // one from an earlier binding.
        m_Clips[i] = swfcore::CharacterHandle();
        if (movie != nullptr) {
            movie->Find(m_Clips[i], kClipPaths[i]);
        }
    }
    m_StatsPreview.Bind();
    flash->SetText(kMovie, garagemodeui::kBuyLabelField, garagemodeui::kBuyLabel);
    for (const garagemodeui::Label& label : garagemodeui::kButtonLabels) {
        m_Clips[label.clip].setMember(swfcore::String("label"), swfcore::ASValue(label.text));
    }
    for (const char* option : garagemodeui::kListOptions) {
        m_Clips[kCarSelectList].setMember(swfcore::String(option), swfcore::ASValue(true));
    }
    // No user data is registered, so the callback gets no pointer to this garage.
    m_Clips[kCarSelectPortraits].setDisplayCallback(&SelectionVehicleManager::DisplayCallback, nullptr);
    if (PlayerHUD* hud = PlayerHUD::GetInstance()) {
        hud->ShowAll(false);
    }
    flash->EnableMovieInput(kMovie);
    m_Clips[kCarInfo].setVisible(true);
    m_Clips[kTitle].setVisible(true);
    // A starting value for the buttons and m_LockedContentShown. The selection's opening at the
    // end replaces it with the locked content if the vehicle is not owned.
    ShowOwnedContent();
    m_LockedSetOpenedLast = false;
    m_LastRemainingSeconds = 0;
    FillVehicleList();
    m_StatsPreview.SetVehicle(m_VehicleRecord);
    HighlightCategoryButton(m_Clips[kBtnEngine]);
    RefreshUpgradePanel(kUpgradeEngine);
    ResetDashboards();
    // Nothing sets it back: the costumes view opens only if the movie lets
    // a disabled button fire.
    SetDisabled(kBtnCostumes, true);
}

// Makes the garage's screen current again when it comes to the front: movies and input on, HUD and
// clouds off, and the content redrawn for the mode it was left in.
void GS_GarageMode::ResumeUi()
{
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetMoviesVisibleByList(kMovies, kMovieCount, false, true);
    if (PlayerHUD* hud = PlayerHUD::GetInstance()) {
        hud->ShowAll(false);
    }
    flash->SetVisible(garagemodeui::kCloudsMovie, garagemodeui::kClouds, false);
    flash->EnableMovieInput(kMovie);
    garagemodeui::StageOf(flash->GetMovie(kMovie))
        .addEventListener(garagemodeui::kClickEvent, &OnStageClick, reinterpret_cast<uintptr_t>(this), false, 0);
    // Remembers the registration so that PauseUi removes the stage listener once, and does nothing
    // for it if no resume came before.
    m_StageListening = true;
    if (m_Mode == kSelectOpening || m_Mode == kSelectOpen) {
        if (m_Mode == kSelectOpen) {
            // Ownership is read afresh here. If the locked set was open and the vehicle is now
            // owned, this asks for kUnlockedButtonsOpening, which first runs kLockedButtonsClosing
            // and then opens the owned set. m_Mode has changed after this call, but the branch is
            // already chosen and the list below is still refilled.
            RequestMode(IsVehicleOwned() ? kUnlockedButtonsOpening : kLockedButtonsOpening);
        }
        FillVehicleList();
        m_StatsPreview.SetVehicle(m_VehicleRecord);
    } else if (m_Mode == kUpgradesOpen) {
        RefreshUpgradePanel(m_SelectedCategory);
        m_StatsPreview.SetVehicle(m_VehicleRecord);
    }
    for (const Clip clip : garagemodeui::kResumedButtons) {
        SetDisabled(clip, false);
    }
    RefreshVehicleInfo();
    UpdateTitles();
}

// Stops the garage's main buttons from answering while it is covered. The mode and the button
// listeners stay, so ResumeUi can go on from the same dashboard.
void GS_GarageMode::PauseUi()
{
    FlashManager* flash = FlashManager::GetInstance();
    if (m_StageListening) {
        garagemodeui::StageOf(flash->GetMovie(kMovie))
            .removeEventListener(garagemodeui::kClickEvent, &OnStageClick, false);
        m_StageListening = false;
    }
    for (const Clip clip : garagemodeui::kPausedButtons) {
        SetDisabled(clip, true);
    }
}

// Hides the movies and shuts their input first, then decides whether to unload them. There are
// three ways out: keep them, unload the standard list over a builder state, or assert and unload
// everything.
void GS_GarageMode::closeUI()
{
    if (PlayerHUD* hud = PlayerHUD::GetInstance()) {
        hud->HideAll();
    }
    FlashManager* flash = FlashManager::GetInstance();
    for (const char* name : garagemodeui::kHiddenOnClose) {
        if (CFlashFX* movie = flash->GetMovie(name)) {
            movie->SetVisible(false);
        }
    }
    for (const char* name : garagemodeui::kDeafOnClose) {
        flash->DisableMovieInput(name);
    }
    m_StatsPreview.Collapse(true);
    // Set by OnBackTapped when the garage is left from inside a tap; the movies are hidden by now
    // but stay loaded.
    if (m_KeepMoviesOnClose) {
        return;
    }
    ZKLegacy::System::gxGameState* below = GetParentState();
    // A null parent fails this test too and takes the same path as a parent of another type.
    if (below != nullptr &&
        (below->IsType(GS_TOWNTYCOON) || below->IsType(GS_TRACKTYCOON) || below->IsType(GS_TYCOONMODE))) {
        flash->UnloadMoviesByList(GS_LoadingSystem::kStandardMovies, GS_LoadingSystem::kStandardMovieCount, true);
        return;
    }
    // Only a builder opens the garage; whatever else lies below gets a clean
    // slate.
    ZKLegacy::Api::AssertFail(garagemodeui::kReportFile, garagemodeui::kCloseUiReportLine, "GS_GarageMode::closeUI",
                              "false");
    flash->UnloadAll();
}

// Blocks the garage's buttons and the preview's, leaving the listeners registered. EnableOnly
// builds on it to leave a single button usable.
void GS_GarageMode::DisableAllButtons()
{
    for (const Clip clip : garagemodeui::kAllButtons) {
        SetDisabled(clip, true);
    }
    m_StatsPreview.Collapse(false);
    FlashManager* flash = FlashManager::GetInstance();
    for (const char* path : garagemodeui::kPreviewButtons) {
        // These two have no entry in m_Clips, so they are looked up by path at each call.
        garagemodeui::SetDisabledMember(flash->GetCharacterHandle(kMovie, path), true);
    }
}

// Leaves one button usable, given by its path in the garage movie. Everything is disabled first
// because the wanted button may be among those, and the reverse order would switch it off again.
void GS_GarageMode::EnableOnly(const char* path)
{
    DisableAllButtons();
    garagemodeui::SetDisabledMember(FlashManager::GetInstance()->GetCharacterHandle(kMovie, path), false);
}

// Sets the title from m_Mode, so callers must have changed the mode before. Outside the dashboards
// and the button transitions both texts stay as they are.
void GS_GarageMode::UpdateTitles()
{
    FlashManager* flash = FlashManager::GetInstance();
    // The range tests count on the opening being the lowest and the closing the highest value of a
    // dashboard; a mode inserted between them would take on this title.
    if (m_Mode >= kCostumesOpening && m_Mode <= kCostumesClosing) {
        flash->SetTextByHandle(m_Clips[kTitle], "Costumes");
        return;
    }
    if (m_Mode >= kUpgradesOpening && m_Mode <= kUpgradesClosing) {
        flash->SetTextByHandle(m_Clips[kTitle], "Upgrades");
        return;
    }
    // The button transitions happen within the selection, so they share its title and counter.
    const bool selection = m_Mode >= kSelectOpening && m_Mode <= kSelectClosing;
    const bool buttonSets = m_Mode >= kUnlockedButtonsClosing && m_Mode <= kLockedButtonsClosing;
    if (!selection && !buttonSets) {
        return;
    }
    flash->SetTextByHandle(m_Clips[kTitle], "Cars unlocked");
    const size_t owned = UserData::GetInstance()->GetOwnedVehicles().size();
    const size_t catalogue = DataManager::GetInstance()->GetCarLists(false).size();
    // Shows owned against catalogue, such as "3/25". Two ints of at most 11 characters, the slash
    // and the terminator need 24 bytes, so 32 hold any result.
    char counter[32];
    std::snprintf(counter, sizeof counter, "%d/%d", static_cast<int>(owned), static_cast<int>(catalogue));
    flash->SetTextByHandle(m_Clips[kTitleNumber], counter);
}

// Swaps the single buttons for an owned vehicle and records it in m_LockedContentShown, which
// RequestMode and StartMode read to tell whether a set has to close. The container clips and the
// listeners are handled by the callers.
void GS_GarageMode::ShowOwnedContent()
{
    for (const Clip clip : {kBtnBuy, kBtnCollect, kBtnVideo}) {
        InvokeHide(clip);
    }
    InvokeShow(kBtnCostumes);
    InvokeShow(kBtnUpgrade);
    m_LockedContentShown = false;
}

// The mirror of ShowOwnedContent. The price is written at each call, so it belongs to the vehicle
// selected at that moment.
void GS_GarageMode::ShowLockedContent()
{
    for (const Clip clip : {kBtnBuy, kBtnCollect, kBtnVideo}) {
        InvokeShow(clip);
    }
    InvokeHide(kBtnCostumes);
    InvokeHide(kBtnUpgrade);
    SetBuyPrice();
    m_LockedContentShown = true;
}

// Adds the buttons common to both cases, then the set that fits the vehicle, and removes the other
// so that only one of the two answers.
void GS_GarageMode::AddSelectionListeners()
{
    static constexpr garagemodeui::Listener kSet[] = {
        {kBtnLeft, &OnLeftTapped},
        {kBtnRight, &OnRightTapped},
        {kBtnHome, &OnGarageHomeTapped},
    };
    garagemodeui::AddListeners(m_Clips, kSet, reinterpret_cast<uintptr_t>(this));
    if (IsVehicleOwned()) {
        AddOwnedListeners();
        RemoveLockedListeners();
    } else {
        AddLockedListeners();
        RemoveOwnedListeners();
    }
}

// Takes off both the owned and the locked set, so it does not matter which was added or whether
// ownership has changed since.
void GS_GarageMode::RemoveSelectionListeners()
{
    static constexpr garagemodeui::Listener kSet[] = {
        {kBtnLeft, &OnLeftTapped},
        {kBtnRight, &OnRightTapped},
        {kBtnHome, &OnGarageHomeTapped},
    };
    garagemodeui::RemoveListeners(m_Clips, kSet);
    RemoveOwnedListeners();
    RemoveLockedListeners();
}

void GS_GarageMode::AddOwnedListeners()
{
    static constexpr garagemodeui::Listener kSet[] = {{kBtnUpgrade, &OnUpgradeTapped},
                                                      {kBtnCostumes, &OnCostumesTapped}};
    garagemodeui::AddListeners(m_Clips, kSet, reinterpret_cast<uintptr_t>(this));
}

// The set repeats the one in AddOwnedListeners; a button added to one has to be added to the
// other, or its listener stays behind. The same holds for the other pairs below.
void GS_GarageMode::RemoveOwnedListeners()
{
    static constexpr garagemodeui::Listener kSet[] = {{kBtnUpgrade, &OnUpgradeTapped},
                                                      {kBtnCostumes, &OnCostumesTapped}};
    garagemodeui::RemoveListeners(m_Clips, kSet);
}

void GS_GarageMode::AddLockedListeners()
{
    static constexpr garagemodeui::Listener kSet[] = {
        {kBtnBuy, &OnBuyTapped}, {kBtnCollect, &OnCollectTapped}, {kBtnVideo, &OnVideoTapped}};
    garagemodeui::AddListeners(m_Clips, kSet, reinterpret_cast<uintptr_t>(this));
}

void GS_GarageMode::RemoveLockedListeners()
{
    static constexpr garagemodeui::Listener kSet[] = {
        {kBtnBuy, &OnBuyTapped}, {kBtnCollect, &OnCollectTapped}, {kBtnVideo, &OnVideoTapped}};
    garagemodeui::RemoveListeners(m_Clips, kSet);
}

void GS_GarageMode::AddCostumesListeners()
{
    static constexpr garagemodeui::Listener kSet[] = {{kBtnBack, &OnBackTapped}};
    garagemodeui::AddListeners(m_Clips, kSet, reinterpret_cast<uintptr_t>(this));
}

void GS_GarageMode::RemoveCostumesListeners()
{
    static constexpr garagemodeui::Listener kSet[] = {{kBtnBack, &OnBackTapped}};
    garagemodeui::RemoveListeners(m_Clips, kSet);
}

// One callback serves all four categories, so it has to tell them apart from the event. The back
// button is shared with the costumes view, and only one of the two dashboards is open at a time.
void GS_GarageMode::AddUpgradesListeners()
{
    static constexpr garagemodeui::Listener kSet[] = {
        {kBtnBack, &OnBackTapped},       {kBtnTires, &OnCategoryTapped}, {kBtnEngine, &OnCategoryTapped},
        {kBtnShifts, &OnCategoryTapped}, {kBtnNitro, &OnCategoryTapped}, {kBtnUpgradeBuy, &OnUpgradeBuyTapped},
    };
    garagemodeui::AddListeners(m_Clips, kSet, reinterpret_cast<uintptr_t>(this));
}

void GS_GarageMode::RemoveUpgradesListeners()
{
    static constexpr garagemodeui::Listener kSet[] = {
        {kBtnBack, &OnBackTapped},       {kBtnTires, &OnCategoryTapped}, {kBtnEngine, &OnCategoryTapped},
        {kBtnShifts, &OnCategoryTapped}, {kBtnNitro, &OnCategoryTapped}, {kBtnUpgradeBuy, &OnUpgradeBuyTapped},
    };
    garagemodeui::RemoveListeners(m_Clips, kSet);
}

void GS_GarageMode::SetDisabled(Clip clip, bool disabled)
{
    garagemodeui::SetDisabledMember(m_Clips[clip], disabled);
}

// Calls the clip's own "show" method in the movie's script and drops the result. This is not the
// "show" frame label that the transitions play with gotoAndPlay.
void GS_GarageMode::InvokeShow(Clip clip)
{
    swfcore::ASValue ignored;
    m_Clips[clip].invokeMethod(ignored, "show", nullptr, 0);
}

void GS_GarageMode::InvokeHide(Clip clip)
{
    swfcore::ASValue ignored;
    m_Clips[clip].invokeMethod(ignored, "hide", nullptr, 0);
}

// Goes back to the selection, or out to the town when the tutorial waits for the garage to be
// left. From the upgrades, the request starts kUpgradesClosing with kSelectOpening pending.
void GS_GarageMode::OnBackTapped(swfcore::NativeEventCall& call)
{
    TutorialManager* tutorial = TutorialManager::GetInstance();
    if (tutorial->GetStep() == garagemodeui::kStepLeaveGarage) {
        tutorial->HidePointer();
        tutorial->SetStep(garagemodeui::kStepAfterGarage);
        // The change releases the garage at once, inside this tap of
        // "garage.swf"; the town's loading unloads the movie in its first
        // step instead.
        if (auto* garage = reinterpret_cast<GS_GarageMode*>(call.userData)) {
            // The garage comes from the pointer given to AddListeners. The flag has to be set
            // before ChangeState, because closeUI reads it while the garage is being released.
            garage->m_KeepMoviesOnClose = true;
        }
        ZKLegacy::System::gxStateStack::GetInstance()->ChangeState(
            true, new GS_LoadingSystem(GS_LoadingSystem::kModeReturnToTown), nullptr);
        return;
    }
    if (GS_GarageMode* garage = FromStack()) {
        garage->RequestMode(kSelectOpen);
    }
}

// After a step to the left there is a vehicle on the right again, so the right arrow is given
// back. OnRightTapped does the same for the left one.
void GS_GarageMode::OnLeftTapped(swfcore::NativeEventCall&)
{
    if (GS_GarageMode* garage = FromStack()) {
        garage->PreviousVehicle();
        garage->SetDisabled(kBtnRight, false);
    }
}

void GS_GarageMode::OnRightTapped(swfcore::NativeEventCall&)
{
    if (GS_GarageMode* garage = FromStack()) {
        garage->NextVehicle();
        garage->SetDisabled(kBtnLeft, false);
    }
}

void GS_GarageMode::OnUpgradeTapped(swfcore::NativeEventCall&)
{
    GS_GarageMode* garage = FromStack();
    if (garage == nullptr) {
        return;
    }
    // The panel is filled for the last selected category before the dashboard is asked to open, so
    // that its content is in place when the clip starts.
    garage->RefreshUpgradePanel(garage->m_SelectedCategory);
    garage->RequestMode(kUpgradesOpen);
    TutorialManager* tutorial = TutorialManager::GetInstance();
    // The tutorial moves on with the tap itself and does not wait for the dashboard to finish
    // opening.
    if (tutorial->GetStep() == garagemodeui::kStepUpgradeButton) {
        tutorial->NextSubStep();
    }
}

void GS_GarageMode::OnCostumesTapped(swfcore::NativeEventCall&)
{
    if (GS_GarageMode* garage = FromStack()) {
        garage->RequestMode(kCostumesOpen);
    }
}

// Clicks that reach the stage stop here.
void GS_GarageMode::OnStageClick(swfcore::NativeEventCall&) {}
