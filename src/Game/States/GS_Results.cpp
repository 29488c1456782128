/*
 * Runs the panel shown after a race: it fills a Flash movie with the outcome, pays the XP into the
 * profile point by point and leaves a command for the race below. The constructor writes the
 * texts, Create fetches the button handles and registers the native functions, and Resume connects
 * the taps. The movie and Update then move m_phase on in turn, the movie's calls coming in through
 * CurrentResults. A way out normally sets a race command in DataManager before CloseResults, which
 * pops the state or, at two tutorial steps, pushes a dialog over it.
 */
#include "Game/States/GS_Results.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Game/Flash/DialogVehicleManager.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/MenuStringManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Racing/PickUpManager.h"
#include "Game/States/GS_Dialog.h"
#include "Game/States/GS_NotEnough.h"
#include "Game/States/GS_RaceState.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/NativeListenerFunction.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ICameraSceneNode.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/event/EventManager.h"

namespace {

constexpr const char* kCostMovie = "grandprix.swf";
// Among the game's states, as the race and the popups listen.
constexpr int kEventPriority = 200;

// The tutorial steps whose slow race is scored under the first target time,
// and the two steps that go on in a dialog over the results.
constexpr int32_t kTutorialScoredSteps[] = {8, 12, 15};
constexpr int32_t kTutorialTrackStep = 9;
constexpr int32_t kTutorialTrackNextStep = 10;
constexpr int32_t kTutorialDialogStep = 12;
constexpr int32_t kTutorialDialogNextStep = 13;
// The results steps whose bubble, once closed, moves the tutorial on before
// the results end (step 12 ends them without a new step: its dialog follows).
constexpr int32_t kTutorialFirstResultsStep = 8;
constexpr int32_t kTutorialLastResultsStep = 15;
constexpr int32_t kTutorialGarageStep = 16;
constexpr const char* kHintMovie = "dialog_bubble.swf";
constexpr const char* kHintLayer = "mc_tutorial";
constexpr int32_t kBubblePortrait = 1;
constexpr int32_t kBubbleSlot = 3;

// The town's pieces the tutorial changes after its first results: grid
// points (in tiles) and the element templates put there.
struct PieceChange {
    float x, y, z;
    const char* templateName;
};
// CloseResults rounds these points toward zero to half tiles and scales them by kTileUnits, so x
// 25.0 becomes 7500 and z 18.5 becomes 5550. A point finer than half a tile would lose the rest.
constexpr PieceChange kTutorialPieceChanges[] = {
    {25.0f, 0.0f, 18.5f, "SRD_US_ST_ZIGZAG"},
    {9.0f, 0.0f, 10.5f, "SRD_US_U_ROUNDABOUT"},
    {2.0f, 0.0f, 30.0f, "SRD_US_C_RACETRACK"},
};
constexpr float kTileUnits = 300.0f;

// The buttons, in the order of GS_Results::m_buttons.
constexpr const char* kButtonPaths[] = {
    "mc_rewards.btn_exit",         "mc_Results.btn_cancel",       "mc_Results.btn_social",
    "mc_Results.btn_replay",       "mc_rewards.mc_sticker.btn_1", "mc_rewards.mc_sticker.btn_2",
    "mc_rewards.mc_sticker.btn_3",
};
constexpr int kExitButton = 0;
constexpr int kCancelButton = 1;
constexpr int kSocialButton = 2;
constexpr int kReplayButton = 3;

// Indexed by MedalForScore, so the order must stay from the lowest score to the highest, with one
// text for each of its results 0 to 2.
constexpr const char* kMedalTexts[] = {"MESSAGE.RS_Bronze01.text", "MESSAGE.RS_Silver01.text",
                                       "MESSAGE.RS_Gold01.text"};

// The results state the movie's calls act on: the current state of the
// stack when it is one and is not going away. A dialog the results opened
// over themselves (tutorial) is current then, and the calls do nothing.
GS_Results* CurrentResults()
{
    ZKLegacy::System::gxGameState* state = ZKLegacy::System::gxStateStack::GetInstance()->GetCurrentState();
    // The type test is what makes the static_cast below valid, as the stack hands out plain game
    // states.
    if (state == nullptr || !state->IsType(GS_Results::kTypeId)) {
        return nullptr;
    }
    auto* results = static_cast<GS_Results*>(state);
    return results->IsStateBeingReleased() ? nullptr : results;
}

void NativeCheckBonus(const swfcore::FunctionCall&)
{
    if (GS_Results* results = CurrentResults()) {
        results->CheckBonus();
    }
}

void NativeApplyBonus(const swfcore::FunctionCall&)
{
    if (GS_Results* results = CurrentResults()) {
        results->ApplyBonus();
    }
}

// Gives the share of fuel as a frame number, rounded down: a full tank gives 100. A maximum of
// zero or less gives frame 0 and keeps the division from running.
int32_t FuelGaugeFrame()
{
    const int32_t maxFuel = UserData::GetInstance()->GetMaxFuel();
    if (maxFuel <= 0) {
        return 0;
    }
    return static_cast<int32_t>(std::floor(PlayerHUD::GetInstance()->GetShownFuel() / maxFuel * 100.0));
}

void NativeUpdateResultFuel(const swfcore::FunctionCall&)
{
    if (CurrentResults() != nullptr) {
        FlashManager::GetInstance()->GotoFrame(GS_Results::kMovie, "mc_Results.btn_replay.lblReplay.mc_fuel.fuel_gauge",
                                               FuelGaugeFrame(), false);
    }
}

// Starts the closing animation of the panel and its background together. It does not end the
// state: that waits for a later CloseResults, which the movie can reach through
// NativeCloseResults.
void PlayOutro()
{
    FlashManager* flash = FlashManager::GetInstance();
    flash->GotoLabel(GS_Results::kMovie, "mc_Results", "outro", true);
    flash->GotoLabel(GS_Results::kMovie, "mc_ResultsBkg", "outro", true);
}

void NativeReplayRace(const swfcore::FunctionCall&)
{
    if (CurrentResults() == nullptr) {
        return;
    }
    // The command is stored before the outro starts, so it is already in place whenever the movie
    // asks for the close.
    DataManager::GetInstance()->SetRaceCommand(GS_RaceState::kCommandReplay);
    PlayOutro();
}

void NativeCloseResults(const swfcore::FunctionCall&)
{
    if (GS_Results* results = CurrentResults()) {
        results->CloseResults();
    }
}

// The sticker calls carry a 1-based button number (or a count) as text.
// This panel never opens its sticker rewards, so there is nothing to show:
// each call only notes what it was given.
int32_t NumberArgument(const swfcore::FunctionCall& call)
{
    // A missing argument, one that is not text, or text that does not parse as a number all give
    // 0.
    const swfcore::ASValue& first = call.arg(0);
    if (call.nargs < 1 || !first.isString()) {
        return 0;
    }
    int32_t number = 0;
    return swfcore::string_to_int(first.toCString(), &number) ? number : 0;
}

// One body serves all five sticker natives. The name is a template argument because a native is a
// plain function and has no other way to know which name it was called by in the log.
template <const char* Name>
void NativeStickerCall(const swfcore::FunctionCall& call)
{
    if (CurrentResults() != nullptr) {
        ZKLegacy::Api::debug_out("GS_Results::%s %" PRId32 ": no sticker rewards", Name, NumberArgument(call));
    }
}

// These are named arrays because a string literal cannot be a template argument, while an array
// with static storage can. The same array gives both the registered name and the logged one, so
// the two cannot drift apart.
constexpr char kCheckStickerStop[] = "NativeCheckStickerStop";
constexpr char kSetStickerIcon[] = "NativeSetStickerIcon";
constexpr char kCheckRewardStop[] = "NativeCheckRewardStop";
constexpr char kSetRewardIcon[] = "NativeSetRewardIcon";
constexpr char kIconAnimDone[] = "NativeIconAnimDone";

struct NativeEntry {
    const char* name;
    swfcore::NativeFunction native;
};
constexpr NativeEntry kNatives[] = {
    {"NativeCheckBonus", NativeCheckBonus},
    {"NativeApplyBonus", NativeApplyBonus},
    {"NativeUpdateResultFuel", NativeUpdateResultFuel},
    {"NativeReplayRace", NativeReplayRace},
    {"NativeCloseResults", NativeCloseResults},
    {kCheckStickerStop, NativeStickerCall<kCheckStickerStop>},
    {kSetStickerIcon, NativeStickerCall<kSetStickerIcon>},
    {kCheckRewardStop, NativeStickerCall<kCheckRewardStop>},
    {kSetRewardIcon, NativeStickerCall<kSetRewardIcon>},
    {kIconAnimDone, NativeStickerCall<kIconAnimDone>},
};

// The inverse of the cast in AddListeners, which passes the state itself as the listener's user
// data. The pointer is good only while the listeners are connected, hence their removal in
// Release.
GS_Results* StateOf(const swfcore::NativeEventCall& call)
{
    return reinterpret_cast<GS_Results*>(call.userData);
}

// The panel's numbers: "+N" on the XP lines, "N" on the total.
std::string Signed(int32_t value)
{
    return "+" + std::to_string(value);
}

}  // namespace

// The panel is filled here, before Create runs, so SetUpPanel can rely on the arguments stored
// above and on the global managers, but not on m_buttons, m_sceneManager or m_savedCamera as
// Create sets them.
GS_Results::GS_Results(bool won, int32_t raceTime, int32_t bestTime, int32_t hits, int32_t tricks, int32_t xpEarned)
    : m_tricks(tricks), m_raceTime(raceTime), m_won(won), m_bestTime(bestTime), m_hits(hits), m_xpEarned(xpEarned)
{
    ZKLegacy::Api::debug_out("GS_Results %d %" PRId32 " %" PRId32 " %" PRId32 " %" PRId32 " %" PRId32, won ? 1 : 0,
                             raceTime, bestTime, hits, tricks, xpEarned);
    SetUpPanel();
}

// Release already takes the state off the event manager. Doing it again here covers a state
// destroyed without a Release, and the null test covers an event manager that no longer exists.
GS_Results::~GS_Results()
{
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
}

bool GS_Results::IsType(int stateType)
{
    return stateType == kTypeId;
}

// Turns a race time into a score in which faster is higher, with targets falling from t1 to t3.
// With targets 60, 50 and 40, a time of 55 gives 14, 45 gives 47.5 and 30 gives 75.25. The bands
// meet at their edges: exactly 40 gives 67 and exactly 50 gives 28. A time at or above t1 gives 0.
float GS_Results::TimeScore(int32_t raceTime)
{
    const UserData* user = UserData::GetInstance();
    const auto t1 = static_cast<float>(user->GetRaceTargetTime(0));
    const auto t2 = static_cast<float>(user->GetRaceTargetTime(1));
    const auto t3 = static_cast<float>(user->GetRaceTargetTime(2));
    const auto t = static_cast<float>(raceTime);
    // Each band is scored only where its width is not zero (no target times
    // set gives 0 for every time).
    if (t < t3 && t3 > 0.0f) {
        return (t3 - t) / t3 * 33.0f + 67.0f;
    }
    if (t < t2 && t2 > t3) {
        return (t2 - t) / (t2 - t3) * 39.0f + 28.0f;
    }
    if (t < t1 && t1 > t2) {
        return (t1 - t) / (t1 - t2) * 28.0f;
    }
    return 0.0f;
}

// The limits are the band edges of TimeScore and belong to the lower medal: 67 gives 1 and 68
// gives 2, 28 gives 0 and 29 gives 1. There is no result for "no medal", so a score of 0 also
// gives 0. Change these numbers together with those in TimeScore.
int32_t GS_Results::MedalForScore(int32_t score)
{
    if (score > 67) {
        return 2;
    }
    return score > 28 ? 1 : 0;
}

// Must run while a player exists, since the functions are entered in that player's tables. Create
// checks for this before calling.
void GS_Results::RegisterNatives()
{
    for (const NativeEntry& entry : kNatives) {
        swfcore::register_native_function(entry.name, entry.native);
    }
}

void GS_Results::SetUpPanel()
{
    FlashManager* flash = FlashManager::GetInstance();
    for (const char* clip : {"pause_container.btn_back", "lap_counter", "lap_timer", "mc_small_guage.mc_friend",
                             "mc_big_guage.mc_player", "mc_big_guage.mc_player.tf_text"}) {
        flash->SetVisible(kMovie, clip, false);
    }
    flash->SetVisible(kMovie, "mc_Results", true);
    flash->SetVisible(kMovie, "mc_ResultsBkg", true);
    flash->GotoLabel(kMovie, "mc_Results.mc_combos.xp", "init", false);

    const int32_t step = TutorialManager::GetInstance()->GetStep();
    const int32_t t1 = UserData::GetInstance()->GetRaceTargetTime(0);
    // In these lessons a race slower than the first target is moved to just under it, so that it
    // scores above zero. This has to come before TimeScore is called below. It changes the time
    // alone: m_won, and with it the win or lose layout, stays as the race reported it.
    for (const int32_t scored : kTutorialScoredSteps) {
        if (step == scored && m_raceTime > t1) {
            m_raceTime = t1 - kTutorialTimeMargin;
        }
    }

    ReplaceRivalPortrait();
    // The "-1" is the one unit of fuel that OnReplayTapped takes for a replay. Keep the text and
    // that amount the same.
    flash->SetText(kCostMovie, "mc_Results.cost.anim.tf_text", "-1");
    flash->SetText(kCostMovie, "mc_Results.cost.anim.tf_shadow", "-1");

    // A race without a hit earns the fixed bonus, and one hit is enough to lose it. The line is
    // still shown then, as "+0".
    m_noCrashBonus = m_hits <= 0 ? kNoCrashBonus : 0;
    const int32_t pickUps = PickUpManager::GetInstance()->GetTotal();
    ShowXPLine("mc_Results.tricks", "Tricks", Signed(m_tricks).c_str());
    ShowXPLine("mc_Results.pickups", "Pick Ups", Signed(pickUps).c_str());
    ShowXPLine("mc_Results.crashes", "No Crashes", Signed(m_noCrashBonus).c_str());
    // The total before any multiplier. With 40 for tricks, 25 for pick-ups and 2 hits it is 40 +
    // 25 + 0 = 65. A win multiplies it later in ApplyBonus, while a loss pays it out as it stands.
    m_xpTotal = m_tricks + pickUps + m_noCrashBonus;
    ShowXPLine("mc_Results.totals", "Total XP", std::to_string(m_xpTotal).c_str());
    flash->SetText(kMovie, "mc_Results.mc_yourtime.bonus.times", (std::to_string(kBonusMultiplier) + "x").c_str());

    m_timeScore = TimeScore(m_raceTime);
    Game* game = Game::GetInstance();
    // The score is cut to a whole number before the medal is chosen, so 28.9 counts as 28 and
    // still gives the lowest text. Without a game object the text comes from language table 0.
    const std::string medalText = MenuStringManager::GetInstance()->GetString(
        kMedalTexts[MedalForScore(static_cast<int32_t>(m_timeScore))], game != nullptr ? game->GetLanguageTable() : 0);
    flash->SetText(kMovie, "mc_Results.panel.tf_label", medalText.c_str());

    m_lost = !m_won;
    flash->SetVisible(kMovie, "mc_Results.sorry", false);
    flash->SetVisible(kMovie, "mc_Results.mc_result_label", true);
    flash->SetVisible(kMovie, "mc_Results.mc_yourtime.mc_defeat", true);
    flash->SetVisible(kMovie, "mc_Results.mc_progress", true);
    ShowLevelProgress();

    flash->SetVisible(kMovie, "mc_Results.mc_combos", true);
    flash->SetVisible(kMovie, "mc_Results.star_effect", true);
    flash->SetVisible(kMovie, "mc_Results.mc_combos.bonus", false);
    flash->GotoFrame(kMovie, "mc_Results.btn_replay.lblReplay.mc_currency", 2, false);
    // The same button has two meanings, and OnReplayTapped makes the same choice on m_lost: after
    // a win it continues, after a loss it offers the race again for fuel. The label shown here and
    // the action there must stay in step.
    flash->SetVisible(kMovie, "mc_Results.btn_replay.lblCont", !m_lost);
    flash->SetVisible(kMovie, "mc_Results.btn_replay.lblReplay", m_lost);
    flash->SetVisible(kMovie, "mc_ResultsBkg.medal", false);
    flash->SetVisible(kMovie, "mc_ResultsBkg.race", true);
    flash->GotoLabel(kMovie, "mc_ResultsBkg", "intro", true);

    const char* ribbon = m_lost ? "YOU LOSE" : "YOU WIN";
    flash->SetText(kMovie, "mc_Results.btn_social.mc_getit.tf_label", m_lost ? "GO BACK" : "TELL A FRIEND");
    flash->SetText(kMovie, "mc_Results.mc_result_label.mc_ribbon_anim.label.tf_text", ribbon);
    flash->SetText(kMovie, "mc_Results.mc_result_label.mc_ribbon_anim.label.tf_shadow", ribbon);
    // The gauge sits inside the replay label, which is visible after a loss only.
    if (m_lost) {
        UpdateFuelGauge();
    }
    flash->GotoFrame(kMovie, "mc_ResultsBkg.race", m_lost ? 1 : 0, false);
    flash->GotoLabel(kMovie, "mc_Results", "show_results", true);
    flash->SetVisible(kMovie, "mc_Results.mc_yourtime", !m_lost);

    // Update never leaves this phase by itself. It lasts until the movie calls NativeCheckBonus,
    // which runs CheckBonus.
    m_phase = kPhaseWaitMovie;
    m_phaseTimer = kPhaseWait;
}

// Each text is written twice because the movie draws the shadow as a text field of its own.
// Writing only one of the pair would leave the old text showing behind the new one.
void GS_Results::ShowXPLine(const char* clip, const char* label, const char* value)
{
    FlashManager* flash = FlashManager::GetInstance();
    const std::string path(clip);
    flash->SetText(kMovie, (path + ".record_label").c_str(), label);
    flash->SetText(kMovie, (path + ".record_shadow").c_str(), label);
    flash->SetText(kMovie, (path + ".xp_label").c_str(), value);
    flash->SetText(kMovie, (path + ".xp_shadow").c_str(), value);
}

void GS_Results::ShowLevelProgress()
{
    FlashManager* flash = FlashManager::GetInstance();
    const UserData* user = UserData::GetInstance();
    const int32_t level = user->GetCurrentCarLevel();
    flash->GotoFrame(kMovie, "mc_Results.mc_progress.rightnumber", level, false);
    const int32_t forLevel = DataManager::GetInstance()->GetXPForLevel(level);
    // Whole percent, rounded down: 150 XP of 400 gives frame 37. A level that asks for no XP shows
    // an empty bar instead of dividing by zero.
    const int32_t frame = forLevel > 0 ? user->GetCurrentCarXP() * 100 / forLevel : 0;
    flash->GotoFrame(kMovie, "mc_Results.mc_progress.bar", frame, false);
}

void GS_Results::UpdateFuelGauge()
{
    FlashManager::GetInstance()->GotoFrame(kMovie, "mc_Results.btn_replay.lblReplay.mc_fuel.fuel_gauge",
                                           FuelGaugeFrame(), false);
}

// Puts the rival's picture in place of the movie's "Rival" texture. If the game, the driver, the
// texture manager or the picture itself is not there, the movie keeps the picture it has.
void GS_Results::ReplaceRivalPortrait()
{
    char name[160];
    std::snprintf(name, sizeof name, "%s_VS.png", DataManager::GetInstance()->GetRivalName().c_str());
    Game* game = Game::GetInstance();
    tessel::video::IVideoDriver* driver = game != nullptr ? game->GetVideoDriver() : nullptr;
    tessel::video::CTextureManager* textures = driver != nullptr ? driver->getTextureManager() : nullptr;
    if (textures == nullptr) {
        return;
    }
    // Looking among the loaded textures first avoids a file check for a picture that is already in
    // memory.
    boost::intrusive_ptr<tessel::video::ITexture> texture = textures->findTexture(name);
    // Not loaded yet: read from the data when it is there, without the
    // manager's report for a file that is not.
    tessel::io::IFileSystem* files = textures->getFileSystem();
    if (!texture && files != nullptr && files->existFile(name)) {
        texture = textures->getTexture(name);
    }
    if (texture) {
        FlashManager::GetInstance()->ReplaceTexture(kMovie, "Rival", texture.get());
    }
}

int GS_Results::Create()
{
    GS_StateBase::Create();
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        // Removing first keeps the state registered once, even if Create runs again, so that an
        // event is not delivered to it twice.
        events->RemoveEventReceiver(this);
        events->AddEventReceiver(this, kEventPriority);
    }
    // The natives live in the running player's tables, which a player that
    // starts later begins empty; without a player no movie calls them.
    if (swfcore::get_library_context() != nullptr) {
        RegisterNatives();
    }
    Game* game = Game::GetInstance();
    m_sceneManager = game != nullptr ? game->GetSceneManager() : nullptr;
    FlashManager* flash = FlashManager::GetInstance();
    swfcore::CharacterHandle portraits = flash->GetCharacterHandle(kMovie, "mc_Results.mc_portraits");
    if (portraits.isValid()) {
        portraits.setDisplayCallback(&DialogVehicleManager::DrawPortrait, nullptr);
    }
    // The handles are looked up once here and used by AddListeners and RemoveListeners, so Create
    // has to run before the first Resume.
    for (int i = 0; i < kButtonCount; ++i) {
        m_buttons[i] = flash->GetCharacterHandle(kMovie, kButtonPaths[i]);
    }
    if (m_sceneManager != nullptr) {
        // Kept for two uses: Render draws the vehicle with it, and Release makes it the active
        // camera again.
        m_savedCamera = m_sceneManager->getActiveCamera();
    }
    if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
        sound->Play("ev_sfx_ui_popup");
    }
    DialogVehicleManager::GetInstance()->AddToScene();
    return 1;
}

void GS_Results::Release()
{
    // The listeners hold a bare pointer to this state, so they must be gone before it is. After a
    // Pause they already are, and the call does nothing.
    RemoveListeners();
    GS_StateBase::Release();
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
    if (m_sceneManager != nullptr) {
        m_sceneManager->setActiveCamera(m_savedCamera.get());
    }
    DialogVehicleManager::GetInstance()->RemoveAll();
}

void GS_Results::Update(int64_t dt)
{
    GS_StateBase::Update(dt);
    // Set by Resume once the tutorial's dialog has closed. The flag is cleared first, so the pop
    // happens once, and the return skips the phases and the bubble of a panel that is already
    // closed.
    if (m_tutorialReplay) {
        m_tutorialReplay = false;
        DataManager::GetInstance()->SetRaceCommand(GS_RaceState::kCommandReplay);
        ZKLegacy::System::gxStateStack::GetInstance()->PopState();
        return;
    }
    const bool touching = (GetTouchTracker().GetFlags() & TouchTracker::kTouched) != 0;
    if (touching) {
        // A touch replaces whatever is left of the current wait, in any phase, and a held finger
        // does so again at each update. The phases below then count down from this value.
        m_phaseTimer = kTouchWait;
    }
    const auto elapsed = static_cast<int32_t>(dt);
    UpdateTutorialBubble(elapsed, touching);
    FlashManager* flash = FlashManager::GetInstance();
    switch (m_phase) {
    case kPhaseWaitMovie:
        m_phaseTimer -= elapsed;
        // The timer is only started afresh here, without a change of phase.
        if (m_phaseTimer < 1) {
            m_phaseTimer = kPhaseWait;
        }
        break;
    case kPhaseBonusDelay:
        m_phaseTimer -= elapsed;
        if (m_phaseTimer <= 0) {
            flash->GotoLabel(kMovie, "mc_Results", "bonus_stats", true);
            // The wait for the movie's NativeApplyBonus. No case below handles this phase, so the
            // XP count does not begin until ApplyBonus sets kPhaseGiveXP.
            m_phase = kPhaseWaitBonus;
        }
        break;
    case kPhaseGiveXP:
        m_phaseTimer -= elapsed;
        if (m_phaseTimer > 0) {
            break;
        }
        // The timer is not restarted between points, so once the first wait is over each update
        // gives one XP. From zero given and a total of 3, three updates pay the points and the
        // fourth moves on. A total of 0 moves on at once.
        if (m_xpGiven < m_xpTotal) {
            GiveOneXP();
        } else {
            m_phaseTimer = kPhaseWait;
            m_phase = kPhaseXPGiven;
        }
        break;
    case kPhaseXPGiven:
        m_phaseTimer -= elapsed;
        if (m_phaseTimer <= 0) {
            flash->GotoLabel(kMovie, "mc_Results", "win_done", true);
            m_phaseTimer = kWinDoneWait;
            m_phase = kPhaseDone;
        }
        break;
    default:
        break;
    }
    DialogVehicleManager::GetInstance()->Update(dt);
}

// Walks the lesson's bubble through show, finger up, new touch, a short delay and then the close
// of the results. It goes one step per update at most, and outside the tutorial's results steps it
// stays in kBubbleNone and changes nothing.
void GS_Results::UpdateTutorialBubble(int32_t elapsed, bool touching)
{
    TutorialManager* tutorial = TutorialManager::GetInstance();
    switch (m_tutorialBubble) {
    case kBubbleNone:
        if (!tutorial->IsResultsStep()) {
            return;
        }
        // The race's last lesson may have hidden the hint layer.
        FlashManager::GetInstance()->SetVisible(kHintMovie, kHintLayer, true);
        tutorial->ShowDialog(kTutorialBubbleKey, kBubblePortrait, kBubbleSlot);
        m_tutorialBubble = kBubbleWaitRelease;
        break;
    case kBubbleWaitRelease:
        // A finger still down from the race does not close the bubble: it
        // takes a new touch.
        if (!touching) {
            m_tutorialBubble = kBubbleWaitTouch;
        }
        break;
    case kBubbleWaitTouch:
        if (touching) {
            // The same dialog with -1 in place of the slot takes the bubble away. The results stay
            // open until the delay below has passed.
            tutorial->ShowDialog(kTutorialBubbleKey, kBubblePortrait, -1);
            m_tutorialBubbleTime = 0;
            m_tutorialBubble = kBubbleClosed;
        }
        break;
    case kBubbleClosed: {
        m_tutorialBubbleTime += elapsed;
        if (m_tutorialBubbleTime < kTutorialBubbleDelay) {
            return;
        }
        // Marked as done before CloseResults, because the state can live on under a dialog and
        // must not run this step a second time.
        m_tutorialBubble = kBubbleDone;
        const int32_t step = tutorial->GetStep();
        // The step chosen here decides what CloseResults does next: 8 becomes 9 and leads to the
        // track change, 12 stays and leads to the second dialog, and 15 becomes 16 and simply pops
        // the state.
        if (step == kTutorialFirstResultsStep) {
            tutorial->SetStep(kTutorialTrackStep);
        } else if (step == kTutorialLastResultsStep) {
            tutorial->SetStep(kTutorialGarageStep);
            // The race below takes the tutorial on to the garage.
            DataManager::GetInstance()->SetRaceCommand(GS_RaceState::kCommandContinue);
        }
        CloseResults();
        break;
    }
    default:
        break;
    }
}

// The profile and m_xpGiven go up together, so the counter tells how much of m_xpTotal has been
// paid. The progress is redrawn after each point because a point may also change the car's level,
// and with it the number and the length of the bar.
void GS_Results::GiveOneXP()
{
    ++m_xpGiven;
    UserData::GetInstance()->AddXP(1);
    ShowLevelProgress();
}

// The vehicle is drawn even when there is no scene manager. Otherwise the scene is brought up to
// date first and then drawn.
void GS_Results::Render()
{
    DialogVehicleManager::GetInstance()->RenderVehicle(m_savedCamera.get(), false);
    if (m_sceneManager == nullptr) {
        return;
    }
    m_sceneManager->update(tessel::scene::CSceneManager::kReadTimer, false);
    m_sceneManager->drawAll();
}

void GS_Results::Resume()
{
    GS_StateBase::Resume();
    if (m_tutorialDialogOpen) {
        // Back from the tutorial's dialog, with the panel closed: at the
        // next frame the lesson goes on in the same race, run again on its
        // new paths.
        m_tutorialDialogOpen = false;
        m_tutorialReplay = true;
        // Returning here leaves the taps disconnected and the movie untouched, so the closed panel
        // cannot be used in the frame before Update pops it.
        return;
    }
    // This is the one place that connects the taps, so it serves the first showing as well as the
    // return from a popup such as the refuel offer, for which Pause disconnected them.
    AddListeners();
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetMovieVisible(kMovie, true);
    flash->EnableMovieInput(kMovie);
    for (const char* gauge : {"mc_small_guage", "mc_big_guage"}) {
        flash->SetVisible(kMovie, gauge, false);
        flash->GotoFrame(kMovie, gauge, 0, false);
    }
}

void GS_Results::Pause()
{
    GS_StateBase::Pause();
    RemoveListeners();
}

// The flag makes repeated calls harmless: without it a second Resume could connect a button twice,
// and one tap would act twice.
void GS_Results::AddListeners()
{
    if (m_listening) {
        return;
    }
    // The order follows kButtonPaths, since both are read with the same index. RemoveListeners has
    // the same table and must change with it, because a listener is removed by naming its
    // callback.
    constexpr swfcore::NativeEventCallback kHandlers[kButtonCount] = {
        OnExitTap, OnCancelTap, OnSocialTap, OnReplayTap, OnStickerTap, OnStickerTap, OnStickerTap};
    for (int i = 0; i < kButtonCount; ++i) {
        m_buttons[i].addEventListener("tap", kHandlers[i], reinterpret_cast<uintptr_t>(this), false, 0);
    }
    m_listening = true;
}

void GS_Results::RemoveListeners()
{
    if (!m_listening) {
        return;
    }
    constexpr swfcore::NativeEventCallback kHandlers[kButtonCount] = {
        OnExitTap, OnCancelTap, OnSocialTap, OnReplayTap, OnStickerTap, OnStickerTap, OnStickerTap};
    for (int i = 0; i < kButtonCount; ++i) {
        m_buttons[i].removeEventListener("tap", kHandlers[i], false);
    }
    m_listening = false;
}

// Called by the movie to start the payout. After a loss there is no multiplier, so the XP count
// begins after one wait. After a win Update first plays the bonus animation and the count waits
// for ApplyBonus.
void GS_Results::CheckBonus()
{
    m_phaseTimer = kPhaseWait;
    if (m_lost) {
        m_phase = kPhaseGiveXP;
        FlashManager::GetInstance()->GotoLabel(kMovie, "mc_Results.totals.xp", "giveXP", true);
        return;
    }
    m_phase = kPhaseBonusDelay;
}

void GS_Results::ApplyBonus()
{
    if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
        sound->Play("ev_earn_star");
    }
    // Every call multiplies the total again, so it is meant to come once per win. With a
    // multiplier of 2, a total of 65 would become 130. It must be done before the count starts, as
    // Update compares m_xpGiven with this total.
    m_xpTotal *= kBonusMultiplier;
    FlashManager* flash = FlashManager::GetInstance();
    const std::string total = std::to_string(m_xpTotal);
    flash->SetText(kMovie, "mc_Results.totals.xp_label", total.c_str());
    flash->SetText(kMovie, "mc_Results.totals.xp_shadow", total.c_str());
    m_phaseTimer = kPhaseWait;
    m_phase = kPhaseGiveXP;
    flash->GotoLabel(kMovie, "mc_Results.totals.xp", "giveXP", true);
}

// Hides the panel and then either ends the state or, at tutorial steps 9 and 12, keeps it under a
// new dialog. In that case Resume sees m_tutorialDialogOpen when the dialog is gone and has Update
// replay the race. It sets no race command itself, so a caller that needs one sets it beforehand.
void GS_Results::CloseResults()
{
    FlashManager* flash = FlashManager::GetInstance();
    for (const char* clip : {"mc_Results", "mc_ResultsBkg", "mc_EndResults", "mc_rewards"}) {
        flash->SetVisible(kMovie, clip, false);
    }
    TutorialManager* tutorial = TutorialManager::GetInstance();
    ZKLegacy::System::gxStateStack* stack = ZKLegacy::System::gxStateStack::GetInstance();
    if (tutorial->GetStep() == kTutorialTrackStep) {
        stack->PushState(new GS_Dialog("DIALOG.IntroFPP_02.text"));
        m_tutorialDialogOpen = true;
        TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
        for (const PieceChange& change : kTutorialPieceChanges) {
            // Doubling, cutting and halving keeps half tiles: 10.5 becomes 21, then 10.5 again,
            // and 3150 in world units.
            const auto snap = [](float c) { return std::trunc(2.0f * c) / 2.0f * kTileUnits; };
            objects->ReplaceObjectAt({snap(change.x), snap(change.y), snap(change.z)}, change.templateName);
        }
        DataManager* data = DataManager::GetInstance();
        // The paths are built after the pieces are swapped, so that the replay runs on the changed
        // track. Built earlier, they would still follow the old pieces.
        data->BuildRacePaths();
        data->SetRaceTargetTime(1);
        // Moving past step 9 keeps a later close from pushing this dialog and swapping the pieces
        // again.
        tutorial->SetStep(kTutorialTrackNextStep);
        return;
    }
    if (tutorial->GetStep() == kTutorialDialogStep) {
        stack->PushState(new GS_Dialog("DIALOG.IntroFPP_03.text"));
        m_tutorialDialogOpen = true;
        tutorial->SetStep(kTutorialDialogNextStep);
        return;
    }
    stack->PopState();
}

void GS_Results::Continue()
{
    DataManager::GetInstance()->SetRaceCommand(GS_RaceState::kCommandQuit);
    CloseResults();
}

void GS_Results::OnReplayTapped()
{
    if (!m_lost) {
        Continue();
        return;
    }
    UserData* profile = UserData::GetInstance();
    // As a start from the town: without a unit of fuel (the refill due by
    // now counts) the replay waits for the refuel popup.
    if (profile->UpdateFuel() < 1) {
        StateUtils::PushOverCurrent(new GS_NotEnough(GS_NotEnough::kRefuel, 0));
        return;
    }
    // The fuel is taken at the tap, before the cost animation. The replay command is not set here
    // but in NativeReplayRace, when the movie calls it.
    profile->AddFuel(-1);
    FlashManager::GetInstance()->GotoLabel(kMovie, "mc_Results.cost", "intro", true);
}

// Closes at once, without the outro that the cancel and social buttons play first.
void GS_Results::OnExitTap(swfcore::NativeEventCall& call)
{
    DataManager::GetInstance()->SetRaceCommand(GS_RaceState::kCommandQuit);
    StateOf(call)->CloseResults();
}

void GS_Results::OnCancelTap(swfcore::NativeEventCall&)
{
    DataManager::GetInstance()->SetRaceCommand(GS_RaceState::kCommandQuit);
    // Closing hides it, and a hidden clip's timeline stands still: shown,
    // its outro plays on to the close.
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetVisible(kMovie, "mc_EndResults", true);
    flash->GotoLabel(kMovie, "mc_EndResults", "outroSorry", true);
}

void GS_Results::OnSocialTap(swfcore::NativeEventCall& call)
{
    // After a win the tap does nothing. After a loss the button reads "GO BACK" and leaves the
    // race by way of the outro.
    if (!StateOf(call)->m_lost) {
        return;
    }
    DataManager::GetInstance()->SetRaceCommand(GS_RaceState::kCommandQuit);
    PlayOutro();
}

void GS_Results::OnReplayTap(swfcore::NativeEventCall& call)
{
    StateOf(call)->OnReplayTapped();
}

void GS_Results::OnStickerTap(swfcore::NativeEventCall&) {}
