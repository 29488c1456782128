/*
 * Runs the screen on which the player picks a race from a list of cups. Create finds the movie's
 * clips and binds the list, and Resume fills it; the list then asks for its rows through
 * OnCupRowSet, and FillCupRow writes a race index into the buttons. A tapped node brings that
 * index back to SelectRace, which stores the choice and leaves, while the close button leads to
 * Close. Races are counted from 0 straight through the cups, and locks, buttons and selection
 * share that count. How the screen leaves depends on whether the game is already in grand prix
 * mode.
 */
#include "Game/States/GS_GrandPrixMain.h"

#include <cinttypes>
#include <cstdio>
#include <optional>

#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/ListProtocol.h"
#include "Game/Flash/MenuStringManager.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_LoadingSystem.h"
#include "Game/States/GS_TycoonMode.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/script/NativeListenerFunction.h"
#include "swfcore/script/RenderFX.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ICameraSceneNode.h"
#include "zkf/event/EventManager.h"

namespace gsgrandprixmain {

constexpr const char* kAnim = "mc_trackselection.anim";
constexpr const char* kList = "mc_trackselection.anim.mc_list";
constexpr const char* kTrackInfo = "mc_trackinfo";
constexpr const char* kDimmer = "mc_dimmer";
constexpr const char* kTycoonMovie = "tycoon.swf";
constexpr const char* kDialogMovie = "dialog_bubble.swf";
constexpr const char* kLoadingMovie = "load.swf";
// The builder's radial menu, open.
constexpr int32_t kRadialOpen = 1;

// Gives an empty handle when the movie is not loaded, so Create can go on without it.
swfcore::CharacterHandle FindClip(const char* path)
{
    swfcore::CharacterHandle handle;
    if (CFlashFX* movie = FlashManager::GetInstance()->GetMovie(GS_GrandPrixMain::kMovie)) {
        movie->Find(handle, path);
    }
    return handle;
}

swfcore::CharacterHandle Child(swfcore::CharacterHandle& parent, const char* path)
{
    // The path is looked up from the parent, not from the movie's root, so the same names work in
    // each row. A parent without a render object gives an empty handle.
    swfcore::RenderFX* fx = parent.getRenderFX();
    return fx != nullptr ? fx->findCharacterHandle(path, parent) : swfcore::CharacterHandle();
}

// Rows and buttons keep their listeners while the movie stays loaded: the
// screen that answers is the one on top, never the address a listener was
// given, and none answers while the top is leaving.
GS_GrandPrixMain* ListeningScreen()
{
    if (ListProtocol::IsCurrentStateBeingReleased()) {
        return nullptr;
    }
    // The cast also gives null when some other state is on top, so events from the list or its
    // buttons are ignored while this screen is covered.
    return dynamic_cast<GS_GrandPrixMain*>(StateUtils::GetCurrentState());
}

bool IsGrandPrixMode()
{
    return DataManager::GetInstance()->IsGrandPrix();
}

// Called after the stack has been changed. It touches nothing of the screen, which may be gone by
// then.
void MarkStateChanging()
{
    if (Game* game = Game::GetInstance()) {
        game->SetStateChanging(true);
    }
}

}  // namespace gsgrandprixmain

GS_GrandPrixMain::GS_GrandPrixMain() = default;

GS_GrandPrixMain::~GS_GrandPrixMain()
{
    // Covers a screen destroyed without Release, so that the event manager is not left with a
    // pointer to it.
    StopEvents();
}

bool GS_GrandPrixMain::IsType(int stateType)
{
    return stateType == kTypeId;
}

int32_t GS_GrandPrixMain::GetCupCount()
{
    // Whole cups only: the division drops races left over at the end, and the list gets no row for
    // them.
    return DataManager::GetInstance()->GetRaceCount() / kRacesPerCup;
}

uint8_t* GS_GrandPrixMain::GetRaceChallenge(int32_t raceIndex)
{
    char key[48];
    // Keys count races from 1 while the index counts from 0: index 4 gives
    // "US_RACE05_CHALLENGE01". The first challenge of a race stands for the whole race here.
    std::snprintf(key, sizeof key, "US_RACE%02" PRId32 "_CHALLENGE%02d", raceIndex + 1, 1);
    return DataManager::GetInstance()->GetChallenge(key);
}

bool GS_GrandPrixMain::IsRaceCompleted(int32_t raceIndex)
{
    // A race without its challenge entry has nothing to have completed.
    const uint8_t* challenge = GetRaceChallenge(raceIndex);
    // The null test must come first, since the entry is read next. A value other than 1 counts as
    // not completed.
    return challenge != nullptr && DataManager::GetChallengeDone(challenge) == 1;
}

bool GS_GrandPrixMain::IsRaceLocked(int32_t raceIndex)
{
    // Race 0 is open from the start, and each later race waits for the one before it, across cups
    // too: the first race of the second cup needs the last race of the first. A missing challenge
    // entry counts as not completed, so it keeps the next race locked.
    return raceIndex > 0 && !IsRaceCompleted(raceIndex - 1);
}

int GS_GrandPrixMain::Create()
{
    GS_StateBase::Create();
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
        events->AddEventReceiver(this, kEventPriority);
    }
    // What came up, for the program's log.
    ZKLegacy::Api::debug_out("GS_GrandPrixMain");
    Game* game = Game::GetInstance();
    m_sceneManager = game != nullptr ? game->GetSceneManager() : nullptr;
    m_anim = gsgrandprixmain::FindClip(gsgrandprixmain::kAnim);
    m_list = gsgrandprixmain::FindClip(gsgrandprixmain::kList);
    // The list's handle must be found before this. Release unbinds with the same handle and
    // function.
    ListProtocol::Bind(m_list, &OnCupRowSet, nullptr, reinterpret_cast<uintptr_t>(this));
    if (m_sceneManager != nullptr) {
        // Kept so that Release can make this camera active again.
        m_savedCamera = m_sceneManager->getActiveCamera();
    }
    if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
        sound->Play("ev_sfx_ui_popup");
    }
    ShowTrackSelection();
    return 1;
}

void GS_GrandPrixMain::Release()
{
    GS_StateBase::Release();
    StopEvents();
    ListProtocol::Unbind(m_list, &OnCupRowSet, nullptr);
    // Without a scene manager no camera was saved at Create, so there is none to put back.
    if (m_sceneManager != nullptr) {
        m_sceneManager->setActiveCamera(m_savedCamera.get());
    }
}

void GS_GrandPrixMain::StopEvents()
{
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
}

void GS_GrandPrixMain::Update(int64_t dt)
{
    GS_StateBase::Update(dt);
}

void GS_GrandPrixMain::Render()
{
    if (m_sceneManager == nullptr) {
        return;
    }
    m_sceneManager->update(tessel::scene::CSceneManager::kReadTimer, false);
    m_sceneManager->drawAll();
}

void GS_GrandPrixMain::Pause()
{
    GS_StateBase::Pause();
    FlashManager* flash = FlashManager::GetInstance();
    if (CFlashFX* movie = flash->GetMovie(kMovie)) {
        movie->SetVisible(false);
    }
    flash->DisableMovieInput(kMovie);
}

void GS_GrandPrixMain::Resume()
{
    GS_StateBase::Resume();
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        // Create has registered the screen already; removing it first keeps it registered once.
        events->RemoveEventReceiver(this);
        events->AddEventReceiver(this, kEventPriority);
    }
    // Filled again on each return, so that locks and completed marks follow the current challenge
    // data. The list starts over from its first cup, and this happens before the movie is made
    // visible.
    RefreshCupList(0);
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetVisible(gsgrandprixmain::kDialogMovie, "mc_quest_icons", false);
    if (CFlashFX* movie = flash->GetMovie(kMovie)) {
        movie->SetVisible(true);
    }
    flash->EnableMovieInput(kMovie);
}

// Needs m_list and m_anim, so Create calls it after finding them. It sets up the list but does not
// fill it.
void GS_GrandPrixMain::ShowTrackSelection()
{
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetVisible(kMovie, kScreen, true);
    flash->SetVisible(kMovie, gsgrandprixmain::kTrackInfo, false);
    flash->SetVisible(kMovie, gsgrandprixmain::kDimmer, true);
    flash->GotoLabel(kMovie, gsgrandprixmain::kDimmer, "intro", true);
    ListProtocol::SetUseThrow(m_list, false);
    ListProtocol::SetAlwaysForceFullRefresh(m_list, true);
    ListProtocol::SetToNearestSpeed(m_list, 0.9);
    flash->GotoLabelByHandle(m_anim, "Forward_1", false);
}

void GS_GrandPrixMain::RefreshCupList(int32_t first)
{
    ListProtocol::Fill(m_list, static_cast<size_t>(GetCupCount()), first);
}

void GS_GrandPrixMain::OnCupRowSet(swfcore::NativeEventCall& call)
{
    GS_GrandPrixMain* screen = gsgrandprixmain::ListeningScreen();
    if (screen == nullptr) {
        return;
    }
    // The number of cups bounds the row the movie asks for. When no valid row comes back, nothing
    // is filled.
    std::optional<ListProtocol::Row> row = ListProtocol::ReadItemSet(call, static_cast<size_t>(GetCupCount()));
    if (row) {
        screen->FillCupRow(row->index, row->item);
    }
}

// A recycled row may still hold another cup's state, so everything that depends on the cup is
// written again, hidden layouts included.
void GS_GrandPrixMain::FillCupRow(int32_t cup, swfcore::CharacterHandle& row)
{
    using gsgrandprixmain::Child;
    FlashManager* flash = FlashManager::GetInstance();
    // Rows are recycled as the list scrolls: one binding each.
    swfcore::CharacterHandle close = Child(row, "btn_close");
    close.removeEventListener(ListProtocol::kTapEvent, &OnCloseTap, false);
    close.addEventListener(ListProtocol::kTapEvent, &OnCloseTap, reinterpret_cast<uintptr_t>(this), false, 0);

    char key[48];
    // Cup 0 reads "ELEMENTS.US_CUP01.text".
    std::snprintf(key, sizeof key, "ELEMENTS.US_CUP%02" PRId32 ".text", cup + 1);
    Game* game = Game::GetInstance();
    const char* name = MenuStringManager::GetString(key, game != nullptr ? game->GetLanguageTable() : 0);
    flash->SetTextByHandle(Child(row, "mc_mapname.text"), name);
    // The shadow is a separate text field and must get the same name, or it would show the one
    // from the row's earlier cup.
    flash->SetTextByHandle(Child(row, "mc_mapname.shadow"), name);

    for (int32_t layout = 1; layout <= kRacesPerCup; ++layout) {
        char path[48];
        std::snprintf(path, sizeof path, "mc_Layout_%" PRId32, layout);
        swfcore::CharacterHandle layoutClip = Child(row, path);
        // A cup shows the layout with its own number: cup 1 shows "mc_Layout_2" and hides the
        // others.
        const bool shown = layout == cup + 1;
        flash->SetHandleVisible(layoutClip, shown);
        for (int32_t node = 1; node <= kRacesPerCup; ++node) {
            std::snprintf(path, sizeof path, "tf_name_%" PRId32, node);
            flash->SetTextByHandle(Child(layoutClip, path), "");
            std::snprintf(path, sizeof path, "btn_node_%" PRId32, node);
            swfcore::CharacterHandle button = Child(layoutClip, path);
            // Nodes count from 1 and races from 0, so node 1 of cup 0 is race 0 and node 1 of cup
            // 1 is race kRacesPerCup, right after the last race of cup 0.
            const int32_t race = cup * kRacesPerCup + node - 1;
            // OnTrackNodeTap reads this member back to learn which race was tapped.
            button.setMember(swfcore::String("index"), swfcore::ASValue(static_cast<double>(race)));
            swfcore::CharacterHandle state = Child(button, "mc_node");
            const bool locked = IsRaceLocked(race);
            flash->GotoFrameByHandle(state, IsRaceCompleted(race) ? kNodeCompletedFrame : kNodeOpenFrame, false);
            // Set after the other frames so that locked wins: a completed race whose predecessor
            // is not completed still shows as locked.
            if (locked) {
                flash->GotoFrameByHandle(state, kNodeLockedFrame, false);
            }
            // A locked node takes no tap: the movie's button ignores it.
            button.setMember(swfcore::String("disabled"), swfcore::ASValue(locked));
            // Only the shown layout's nodes answer.
            button.removeEventListener(ListProtocol::kTapEvent, &OnTrackNodeTap, false);
            if (shown) {
                button.addEventListener(ListProtocol::kTapEvent, &OnTrackNodeTap, reinterpret_cast<uintptr_t>(this),
                                        false, 0);
            }
        }
    }
}

void GS_GrandPrixMain::OnCloseTap(swfcore::NativeEventCall& /*call*/)
{
    if (GS_GrandPrixMain* screen = gsgrandprixmain::ListeningScreen()) {
        screen->Close();
    }
}

void GS_GrandPrixMain::OnTrackNodeTap(swfcore::NativeEventCall& call)
{
    GS_GrandPrixMain* screen = gsgrandprixmain::ListeningScreen();
    // The listener sits on the node's button, which is currentTarget; target can be a clip inside
    // it that has no "index". It is the fallback when currentTarget is null.
    swfcore::CharacterHandle* button = call.currentTarget != nullptr ? call.currentTarget : call.target;
    if (screen == nullptr || button == nullptr) {
        return;
    }
    // The movie is outside input: an index that names no race is dropped.
    const std::optional<int32_t> race =
        ListProtocol::GetButtonIndex(*button, static_cast<size_t>(DataManager::GetInstance()->GetRaceCount()));
    if (race) {
        screen->SelectRace(*race);
    }
}

// The race, its challenge record and the map file are stored before the stack changes, so the
// state that takes over finds them in place.
void GS_GrandPrixMain::SelectRace(int32_t raceIndex)
{
    ZKLegacy::Api::debug_out("GS_GrandPrixMain race %" PRId32, raceIndex);
    m_chosenChallenge = GetRaceChallenge(raceIndex);
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetVisible(kMovie, kScreen, false);
    flash->SetVisible(kMovie, gsgrandprixmain::kTrackInfo, false);
    DataManager* data = DataManager::GetInstance();
    data->SetDefaultMapFile(kMapFile);
    UserData::GetInstance()->SetGrandPrixRecord(m_chosenChallenge);
    data->SetSelectedGrandPrixRace(raceIndex);
    if (gsgrandprixmain::IsGrandPrixMode()) {
        // The preview below shows the race when it resumes.
        ZKLegacy::System::gxStateStack::GetInstance()->PopState();
    } else {
        // Outside grand prix mode there is no preview to go back to, so a loading state takes
        // over.
        ZKLegacy::System::gxStateStack::GetInstance()->ChangeState(
            true, new GS_LoadingSystem(GS_LoadingSystem::kModeGrandPrix), nullptr);
    }
    gsgrandprixmain::MarkStateChanging();
}

// Outside grand prix mode this uncovers the state below; in that mode it empties the stack and
// loads the town.
void GS_GrandPrixMain::Close()
{
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetVisible(kMovie, kScreen, false);
    flash->SetVisible(kMovie, gsgrandprixmain::kTrackInfo, false);
    flash->SetVisible(kMovie, gsgrandprixmain::kDimmer, false);
    ZKLegacy::System::gxStateStack* stack = ZKLegacy::System::gxStateStack::GetInstance();
    if (!gsgrandprixmain::IsGrandPrixMode()) {
        auto* below = dynamic_cast<GS_StateBase*>(GetParentState());
        // The radial menu is reopened only if the state below is the builder. The town's movie is
        // shown and the screen popped either way.
        if (GS_TycoonMode* builder = below != nullptr ? below->AsTycoonMode() : nullptr) {
            builder->RequestRadialState(gsgrandprixmain::kRadialOpen);
        }
        flash->SetMovieVisible(gsgrandprixmain::kTycoonMovie, true);
        stack->PopState();
        gsgrandprixmain::MarkStateChanging();
        return;
    }
    // The town comes back through its loading, behind the loading movie.
    flash->SetMovieVisible(gsgrandprixmain::kLoadingMovie, true);
    flash->SetVisible(gsgrandprixmain::kLoadingMovie, "spinning", false);
    flash->SetVisible(gsgrandprixmain::kLoadingMovie, "animated", true);
    GS_LoadingSystem::SetAnimatedBackground(true);
    // This screen is on the stack being emptied, so from here on the code uses locals and
    // singletons and none of its members.
    stack->Clear();
    auto* loading = new GS_LoadingSystem(GS_LoadingSystem::kModeReturnToTown);
    // Pushed through the game when there is one, otherwise straight onto the stack, so that the
    // emptied stack gets its loading state in both cases.
    if (Game* game = Game::GetInstance()) {
        game->PushState(loading);
    } else {
        stack->PushState(loading);
    }
}
