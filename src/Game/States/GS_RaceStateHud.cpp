// The race display on "free_ride.swf" (speedometer, race bar, lap counter,
// race timer, nitro gauge, announcer), the 3-2-1-Go countdown with the start
// tap, the confetti at the finish, the presentation of the player's vehicle,
// the task icon and the best time kept across the record-breaker animation.
//
// Clips are driven through the Flash host by their paths: the host answers
// a missing movie or clip with nothing, and it leaves a trace line for every
// call. The handles of the record serve the button listeners and the checks
// of the clips the race cannot do without.
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "Game/Flash/DialogVehicleManager.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/TrackFile.h"
#include "Game/GameData/UserData.h"
#include "Game/Racing/Car.h"
#include "Game/Racing/QuickTimeEvent.h"
#include "Game/States/GS_Pause.h"
#include "Game/States/GS_RaceState.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameOptions/GameOptions.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/script/NativeListenerFunction.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/animation/ITimeline.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/core/Clock.h"

namespace {

constexpr const char* kRaceMovie = "free_ride.swf";
constexpr const char* kHudReportFile = "GS_RaceStateHud.cpp";

// The race bar's frames span the whole race.
constexpr float kRaceBarFrames = 499.0f;
// The speedometer's lights: 60 frames, the warning icon below frame 3.
constexpr float kGaugeLights = 59.0f;
// Compared with the frame number after its +1 in UpdateSpeedometer, so frames 1 and 2 show the
// icon. That is a value above 57/59 of the maximum, about 97 percent.
constexpr int32_t kWarningLights = 3;
// Frames of the nitro bar; frame 0 is full.
constexpr float kNitroBarFrames = 100.0f;

// The countdown clip fades for this long after Go, in milliseconds.
constexpr float kCountdownFadeTime = 5000.0f;

// Must stay even: UpdateConfetti fires indices pair * 2 and pair * 2 + 1 for half this count, and
// an odd last one would have no pair to fire it.
constexpr int32_t kConfettiCount = 6;
constexpr float kConfettiScale = 50.0f;
// Spacing runs along x by index, 0 to 500 for six nodes; the depth goes along z, positive for even
// indices and negative for odd ones.
constexpr float kConfettiSpacing = 100.0f;
constexpr float kConfettiDepth = 150.0f;
// The three pairs fire in these windows after the burst starts (ms).
constexpr uint64_t kConfettiWindow = 100;
// Measured from one opening to the next, so the windows are 0-100, 200-300 and 400-500 ms with 100
// ms of rest between them. It has to stay at least as long as the window, or two pairs would be
// due at once and UpdateConfetti would fire just the earlier.
constexpr uint64_t kConfettiPairGap = 200;

// The characters whose vehicles are drawn larger on the results.
constexpr float kLargeVehicleSize = 80.0f;
constexpr float kVehicleSize = 40.0f;

// Shared by the race states of the whole program, not kept per race. Null means the engine clock.
GS_RaceState::ConfettiClock sConfettiClock = nullptr;

uint64_t ConfettiNow()
{
    return sConfettiClock != nullptr ? sConfettiClock() : zkf::GetMilliseconds();
}

// "mm:ss:mmm".
void FormatRaceTime(int32_t milliseconds, char (&text)[32])
{
    // Splits by division and remainder: 83456 ms gives 1 minute, 23456 / 1000 = 23 seconds and 456
    // ms, so "01:23:456". Minutes are not folded into hours; one hour reads "60:00:000". A
    // negative time would put minus signs in the fields, which is why UpdateRaceTimer raises the
    // race time to 0 first.
    std::snprintf(text, sizeof text, "%02" PRId32 ":%02" PRId32 ":%03" PRId32, milliseconds / 60000,
                  milliseconds % 60000 / 1000, milliseconds % 1000);
}

// Every handle of the record with its clip path in the race movie; the
// unbound ones have none.
struct HudBinding {
    // A pointer to member, so one constant table serves the record of whichever race runs the loop
    // in loadUI.
    swfcore::CharacterHandle RaceHudHandles::*member;
    // Null leaves the handle as it was: loadUI skips the lookup.
    const char* path;
};

// Paths are written in full from the movie's root, with a dot for each level of nesting. A handle
// named in kHudListeners needs a path here, since BindHud attaches its listener to whatever loadUI
// stored.
constexpr HudBinding kHudBindings[] = {
    {&RaceHudHandles::results, "mc_results"},
    {&RaceHudHandles::resultsTitleBanner, "mc_results.mc_title_banner"},
    {&RaceHudHandles::resultsTargetTime, "mc_results.mc_target_time"},
    {&RaceHudHandles::resultsPortraits, nullptr},
    {&RaceHudHandles::resultsTargetTimeText, "mc_results.mc_target_time.tf_time"},
    {&RaceHudHandles::resultsYourTime, "mc_results.mc_your_time"},
    {&RaceHudHandles::combo, "mc_results.mc_combo"},
    {&RaceHudHandles::comboTitle, "mc_results.mc_combo.tf_title"},
    {&RaceHudHandles::comboNumber, "mc_results.mc_combo.tf_number"},
    {&RaceHudHandles::hits, "mc_results.mc_hits"},
    {&RaceHudHandles::hitsTitle, "mc_results.mc_hits.tf_title"},
    {&RaceHudHandles::hitsNumber, "mc_results.mc_hits.tf_number"},
    {&RaceHudHandles::tricks, "mc_results.mc_tricks"},
    {&RaceHudHandles::tricksTitle, "mc_results.mc_tricks.tf_title"},
    {&RaceHudHandles::tricksNumber, "mc_results.mc_tricks.tf_number"},
    {&RaceHudHandles::youEarned, "mc_results.mc_you_earned"},
    {&RaceHudHandles::reward1, "mc_results.mc_reward1"},
    {&RaceHudHandles::reward2, "mc_results.mc_reward2"},
    {&RaceHudHandles::btnRedo, "mc_results.btn_redo"},
    {&RaceHudHandles::btnContinue, "mc_results.btn_continue"},
    {&RaceHudHandles::btnBack, "pause_container.btn_back"},
    {&RaceHudHandles::progressBar, "mc_progressbar"},
    {&RaceHudHandles::leaderBar, "mc_progressbar.LeaderBar"},
    {&RaceHudHandles::loserBar, "mc_progressbar.LoserBar"},
    {&RaceHudHandles::lapTimer, "lap_timer"},
    {&RaceHudHandles::challengerIcon, "lap_timer.mc_challenger_icon"},
    {&RaceHudHandles::medalIcon, "lap_timer.mc_medal_icon"},
    {&RaceHudHandles::timeText, "lap_timer.tf_time"},
    {&RaceHudHandles::targetText, "lap_timer.tf_target"},
    {&RaceHudHandles::previousText, "lap_timer.tf_previous"},
    {&RaceHudHandles::lapCounter, "lap_counter"},
    {&RaceHudHandles::lapText, "lap_counter.tf_lap_freeride"},
    {&RaceHudHandles::totalText, "lap_counter.tf_total"},
    {&RaceHudHandles::totalBackground, "lap_counter.totalbkg"},
    {&RaceHudHandles::announcerNewRecord, "announcer_new_record"},
    {&RaceHudHandles::announcerRacing, "announcer_racing"},
    {&RaceHudHandles::announcer_coins, "announcer_coins"},
    {&RaceHudHandles::gauge, "gauge"},
    {&RaceHudHandles::speedText, "gauge.tf_speed"},
    {&RaceHudHandles::lights, "gauge.mc_lights"},
    {&RaceHudHandles::warningIcon, "gauge.icon_warning"},
    {&RaceHudHandles::nitro, "mc_nitro"},
    {&RaceHudHandles::btn_boost, "mc_nitro.btn_boost"},
    {&RaceHudHandles::unbound, nullptr},
    {&RaceHudHandles::boostBar, "mc_nitro.boost_bar"},
    {&RaceHudHandles::boostSurface, "mc_nitro.btn_boost.surface"},
    {&RaceHudHandles::boostGlow, "mc_nitro.btn_boost.glow"},
    {&RaceHudHandles::feather, "mc_nitro.boost_bar.mc_feather"},
    {&RaceHudHandles::sparks, "mc_nitro.boost_bar.mc_sparks"},
    {&RaceHudHandles::sparksContainer, "mc_nitro.boost_bar.mc_sparks_container"},
    {&RaceHudHandles::sparksContainer2, "mc_nitro.boost_bar.mc_sparks_container2"},
};

// A table of its own because a C++ pointer to member cannot reach into a nested struct: these
// members belong to RaceHudHandles::Countdown, not to RaceHudHandles.
struct CountdownBinding {
    swfcore::CharacterHandle RaceHudHandles::Countdown::*member;
    const char* path;
};

// Each row has a path, so loadUI looks them up without the null test that the other table needs.
constexpr CountdownBinding kCountdownBindings[] = {
    {&RaceHudHandles::Countdown::mc, "countdown"},
    {&RaceHudHandles::Countdown::mc_red, "countdown.mc_red"},
    {&RaceHudHandles::Countdown::mc_green, "countdown.mc_green"},
    {&RaceHudHandles::Countdown::mc_anim, "countdown.mc_anim"},
    {&RaceHudHandles::Countdown::mc_off, "countdown.mc_off"},
};

// Reports a clip the race needs that the movie lacks; the race goes on
// without it.
void CheckClip(swfcore::CharacterHandle& handle, const char* function, const char* check)
{
    if (handle.isValid()) {
        return;
    }
    // __LINE__ is this line whichever clip is missing, so the function name and the check text are
    // what tell one report from another.
    ZKLegacy::Api::AssertFail(kHudReportFile, __LINE__, function, "false && \"%s\"", check);
}

// Only a movie that was read can lack a clip: without it (not loaded, or
// its file unreadable) the host ignores every call.
bool IsRaceMovieLoaded()
{
    CFlashFX* movie = FlashManager::GetInstance()->GetMovie(kRaceMovie);
    return movie != nullptr && movie->getRoot() != nullptr;
}

// A listener does nothing while the state on top is going away.
bool IsStackReleasing()
{
    // The cast gives null both for an empty stack and for a top state that is not a GS_StateBase;
    // either counts as not releasing, and the listener goes on.
    auto* current = dynamic_cast<GS_StateBase*>(ZKLegacy::System::gxStateStack::GetInstance()->GetCurrentState());
    return current != nullptr && current->IsStateBeingReleased();
}

// The user data is the race's own address, put there by BindHud as an integer. It is used without
// a test, so UnbindHud has to take the listeners off before the race is destroyed.
GS_RaceState* RaceOf(const swfcore::NativeEventCall& call)
{
    return reinterpret_cast<GS_RaceState*>(call.userData);
}

void OnBoostPress(swfcore::NativeEventCall& call)
{
    // The stack is asked before the race pointer is touched, so nothing is called on a race that
    // is being released. The other two active listeners keep the same order.
    if (!IsStackReleasing()) {
        RaceOf(call)->OnNitroPressed();
    }
}

void OnBoostRelease(swfcore::NativeEventCall& call)
{
    if (!IsStackReleasing()) {
        RaceOf(call)->OnNitroReleased();
    }
}

void OnBackTap(swfcore::NativeEventCall& call)
{
    if (!IsStackReleasing()) {
        RaceOf(call)->OnPauseTapped();
    }
}

// The results state answers these buttons; the race only holds them.
void OnIgnoredButton(swfcore::NativeEventCall& /*call*/) {}

// One row holds what both addEventListener and removeEventListener need, so that UnbindHud can
// name exactly the pairs that BindHud registered.
struct HudListener {
    swfcore::CharacterHandle RaceHudHandles::*member;
    const char* event;
    swfcore::NativeEventCallback callback;
};

// The boost button has two rows because holding it matters: press starts the nitro and release
// stops it. A row changed here changes registration and removal together.
constexpr HudListener kHudListeners[] = {
    {&RaceHudHandles::btn_boost, "press", &OnBoostPress}, {&RaceHudHandles::btn_boost, "release", &OnBoostRelease},
    {&RaceHudHandles::btnBack, "tap", &OnBackTap},        {&RaceHudHandles::btnContinue, "tap", &OnIgnoredButton},
    {&RaceHudHandles::btnRedo, "tap", &OnIgnoredButton},  {&RaceHudHandles::lapCounter, "click", &OnIgnoredButton},
};

// The texture manager of the race's driver, else of the game's.
tessel::video::CTextureManager* TextureManagerOf(tessel::scene::CSceneManager* sceneManager)
{
    // The game is asked only when the scene manager is null or has no driver, and in that case the
    // Game instance must exist. The result can still be null; UpdateRaceBar and ShowTaskRewards
    // then leave the textures as they are.
    tessel::video::IVideoDriver* driver = sceneManager != nullptr ? sceneManager->getVideoDriver() : nullptr;
    if (driver == nullptr) {
        driver = Game::GetInstance()->GetVideoDriver();
    }
    return driver != nullptr ? driver->getTextureManager() : nullptr;
}

void PlayHudSound(const char* label)
{
    // Without a sound manager the display runs on in silence.
    if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
        sound->Play(label);
    }
}

}  // namespace

// ---- The race display ----

void GS_RaceState::loadUI()
{
    // Has to run before BindHud, which attaches its listeners to the handles fetched here. Binding
    // the listeners and showing the movie are left to BindHud, so the handles can be fetched once
    // and bound and unbound several times.
    FlashManager* flash = FlashManager::GetInstance();
    for (const HudBinding& binding : kHudBindings) {
        if (binding.path != nullptr) {
            m_hud.*binding.member = flash->GetCharacterHandle(kRaceMovie, binding.path);
        }
    }
    for (const CountdownBinding& binding : kCountdownBindings) {
        m_hud.countdown.*binding.member = flash->GetCharacterHandle(kRaceMovie, binding.path);
    }
    // With no movie every lookup comes back empty, and the nine checks below would each report a
    // clip although the real cause is the movie.
    if (IsRaceMovieLoaded()) {
        const char* function = "GS_RaceState::loadUI";
        CheckClip(m_hud.btnBack, function, "ui.btn_back.isValid()");
        CheckClip(m_hud.announcer_coins, function, "ui.announcer_coins.isValid()");
        CheckClip(m_hud.announcerNewRecord, function, "ui.announcer_new_record.isValid()");
        CheckClip(m_hud.btn_boost, function, "ui.btn_boost.isValid()");
        CheckClip(m_hud.countdown.mc, function, "ui.countdown.mc.isValid()");
        CheckClip(m_hud.countdown.mc_red, function, "ui.countdown.mc_red.isValid()");
        CheckClip(m_hud.countdown.mc_green, function, "ui.countdown.mc_green.isValid()");
        CheckClip(m_hud.countdown.mc_off, function, "ui.countdown.mc_off.isValid()");
        CheckClip(m_hud.countdown.mc_anim, function, "ui.countdown.mc_anim.isValid()");
    }
    // invokeMethod needs somewhere to put its result; "show" has none that the race uses, so both
    // calls share one value.
    swfcore::ASValue ignored;
    m_hud.btn_boost.invokeMethod(ignored, "show", nullptr, 0);
    m_hud.btnBack.invokeMethod(ignored, "show", nullptr, 0);

    flash->SetVisible(kRaceMovie, "lap_timer", false);
    flash->SetVisible(kRaceMovie, "lap_counter", false);
    flash->SetVisible(kRaceMovie, "announcer_racing", true);
    // The effects of the nitro bar start hidden one by one, since the bar that contains them stays
    // visible.
    flash->SetVisible(kRaceMovie, "mc_nitro.boost_bar.mc_feather", false);
    flash->SetVisible(kRaceMovie, "mc_nitro.boost_bar.mc_sparks", false);
    flash->SetVisible(kRaceMovie, "mc_nitro.boost_bar.mc_sparks_container", false);
    flash->SetVisible(kRaceMovie, "mc_nitro.boost_bar.mc_sparks_container2", false);
    PlayerHUD::GetInstance()->HideAll();
    // The town's buttons would stand over the race: the builder draws its
    // movie again when the town comes back.
    FlashManager::GetInstance()->DisableMovieInput("tycoon.swf");
    // Input and visibility are separate switches of the host, so both are set, as BindHud and
    // UnbindHud also do for the race movie.
    FlashManager::GetInstance()->SetMovieVisible("tycoon.swf", false);
}

void GS_RaceState::BindHud()
{
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetMovieVisible(kRaceMovie, true);
    flash->EnableMovieInput(kRaceMovie);
    // The flag makes BindHud repeatable: a second call shows and resets the display again but does
    // not register the listeners again. UnbindHud clears it.
    if (!m_hud.bound) {
        for (const HudListener& listener : kHudListeners) {
            (m_hud.*listener.member)
                .addEventListener(listener.event, listener.callback, reinterpret_cast<uintptr_t>(this), false, 0);
        }
        m_hud.bound = true;
    }
    flash->SetVisible(kRaceMovie, "mc_progressbar", true);
    // Also brings the pause button back, as HideResults ends by showing it.
    HideResults();
    HideAnnouncer();
    HideCoinResult();
    HideRecordBreaker();
    HideAnnouncerCountDown();
    // Puts the gauge at rest: a value of 0 gives "000", lights frame 60 and no warning. With a
    // value of 0, a different positive maximum would give the same picture.
    UpdateSpeedometer(0.0f, kGaugeLights);
}

void GS_RaceState::UnbindHud()
{
    // Removal comes first, while this race still exists, because the listeners hold its address.
    // The handles themselves stay in the record, so BindHud can register them again without
    // another loadUI.
    if (m_hud.bound) {
        for (const HudListener& listener : kHudListeners) {
            (m_hud.*listener.member).removeEventListener(listener.event, listener.callback, false);
        }
        m_hud.bound = false;
    }
    // Done even if nothing was bound, so the movie ends up hidden and without input after each
    // call.
    FlashManager* flash = FlashManager::GetInstance();
    flash->DisableMovieInput(kRaceMovie);
    flash->SetMovieVisible(kRaceMovie, false);
}

void GS_RaceState::SetNitroBar(float fuel, float maxFuel)
{
    // A car without a tank (maximum 0) counts as empty, which avoids the division by zero and
    // gives frame 100.
    const float share = maxFuel > 0.0f ? fuel / maxFuel : 0.0f;
    // The frames run backwards, from 0 for full to 100 for empty. Fuel 30 of 40 is a share of
    // 0.75, so 100 - 75 = frame 25. The floor rounds the fuel down: a share of 0.005 already shows
    // the empty frame, and frame 0 needs a full tank. Fuel is expected between 0 and the maximum,
    // which keeps the frame in range.
    const int32_t frame = static_cast<int32_t>(kNitroBarFrames - std::floor(share * kNitroBarFrames));
    FlashManager::GetInstance()->GotoFrame(kRaceMovie, "mc_nitro.boost_bar", frame, false);
}

void GS_RaceState::SetNitroState(int32_t state)
{
    static constexpr const char* kStateLabels[] = {"passive", "full", "cool_down", "inactive_feedback"};
    // The state indexes the label table, so its bounds must follow the number of labels. A value
    // outside them leaves the gauge as it is.
    if (state < 0 || state > 3) {
        return;
    }
    // The refusal plays through; the others hold their frame.
    FlashManager::GetInstance()->GotoLabel(kRaceMovie, "mc_nitro", kStateLabels[state], state == 3);
}

void GS_RaceState::SetNitroVisible(bool visible)
{
    FlashManager::GetInstance()->SetVisible(kRaceMovie, "mc_nitro", visible);
}

void GS_RaceState::SetNitroGlowVisible(bool visible)
{
    FlashManager::GetInstance()->SetVisible(kRaceMovie, "mc_nitro.btn_boost.glow", visible);
}

void GS_RaceState::SetPauseButtonVisible(bool visible)
{
    FlashManager::GetInstance()->SetVisible(kRaceMovie, "pause_container.btn_back", visible);
}

void GS_RaceState::OnNitroPressed()
{
    // A press is ignored once the race is finished or its finish is pending, so no new boost
    // starts over the end of the race.
    if (m_playerCar && !m_finished && !m_finishPending) {
        m_playerCar->UseNitro();
    }
}

void GS_RaceState::OnNitroReleased()
{
    // Not tied to the finish as the press is: a boost begun before the line can still be stopped
    // by letting go after it. The blur is reset only when StopNitro returns true.
    if (m_playerCar && m_playerCar->StopNitro(false)) {
        m_motionBlur.Reset();
    }
}

void GS_RaceState::OnPauseTapped()
{
    ZKLegacy::Api::debug_out("GS_RaceState::OnPauseTapped");
    // The game is the usual way to push the pause; with no game the state stack takes it directly.
    // The race keeps no pointer to the new state.
    if (Game* game = Game::GetInstance()) {
        game->PushState(new GS_Pause());
    } else {
        ZKLegacy::System::gxStateStack::GetInstance()->PushState(new GS_Pause());
    }
}

void GS_RaceState::HideResults()
{
    FlashManager::GetInstance()->SetVisible(kRaceMovie, "mc_results", false);
    SetPauseButtonVisible(true);
}

void GS_RaceState::ShowTargetTime(int32_t shown)
{
    // Values other than 0 and 1 change nothing. For both accepted values the challenger icon is
    // hidden; only the target time on the results follows the argument.
    if (shown != 0 && shown != 1) {
        return;
    }
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetVisible(kRaceMovie, "lap_timer.mc_challenger_icon", false);
    flash->SetVisible(kRaceMovie, "mc_results.mc_target_time", shown == 1);
}

void GS_RaceState::UpdateLapCounter(int32_t lap)
{
    // Holds the counter at the last lap: crossing the line after lap 3 of 3 asks for lap 4 and
    // still shows 3. A total of 0 or less means there is no limit to hold to.
    if (m_totalLaps > 0 && lap > m_totalLaps) {
        lap = m_totalLaps;
    }
    FlashManager* flash = FlashManager::GetInstance();
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId32, lap);
    flash->SetText(kRaceMovie, "lap_counter.tf_lap_freeride", text);
    flash->SetVisible(kRaceMovie, "lap_counter.tf_lap_freeride", true);
    const bool grandPrix = DataManager::GetInstance()->IsGrandPrix();
    // The buffer still holds the lap number written above; emptying it keeps that number out of
    // the total outside a grand prix.
    text[0] = '\0';
    if (grandPrix) {
        std::snprintf(text, sizeof text, "%d", static_cast<int>(m_totalLaps));
    }
    flash->SetText(kRaceMovie, "lap_counter.tf_total", text);
    flash->SetVisible(kRaceMovie, "lap_counter.tf_total", grandPrix);
    flash->SetVisible(kRaceMovie, "lap_counter.totalbkg", grandPrix);
}

void GS_RaceState::UpdateSpeedometer(float value, float maximum)
{
    // A maximum of 0 or less counts as standing still, which avoids the division by zero and gives
    // the frame of zero speed.
    const float share = maximum > 0.0f ? value / maximum : 0.0f;
    // More speed means a lower frame: zero gives 59 + 1 = 60 and the maximum gives 0 + 1 = 1. A
    // value of 90 of 180 gives 59 - 29.5 = 29.5, cut to 29, so frame 30. The value is expected not
    // to exceed the maximum, or the frame falls below 1.
    const int32_t lights = static_cast<int32_t>(kGaugeLights - share * kGaugeLights) + 1;
    // The fraction is cut before the digits are counted, so 99.9 takes the two-digit branch and
    // reads 099. Speeds under 1, negative ones included, end in the last branch.
    const int32_t speed = static_cast<int32_t>(value);
    // Always three digits, the leading zeros in grey.
    char text[96];
    // The branches test from the largest down, so each needs just its lower bound. The markup for
    // one or two digits is the longest, 61 characters, and fits the buffer with its terminator.
    if (speed >= 100) {
        std::snprintf(text, sizeof text, "<font color='#FFFFFF'>%" PRId32 "</font>", speed);
    } else if (speed >= 10) {
        std::snprintf(text, sizeof text, "<font color='#616161'>0</font><font color='#FFFFFF'>%" PRId32 "</font>",
                      speed);
    } else if (speed >= 1) {
        std::snprintf(text, sizeof text, "<font color='#616161'>00</font><font color='#FFFFFF'>%" PRId32 "</font>",
                      speed);
    } else {
        std::snprintf(text, sizeof text, "<font color='#616161'>000</font>");
    }
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetHtmlText(kRaceMovie, "gauge.tf_speed", text);
    flash->GotoFrame(kRaceMovie, "gauge.mc_lights", lights, false);
    // Uses the frame just computed instead of the share, so icon and lights agree. 175 of 180
    // gives frame 2 and the warning; 170 of 180 gives frame 4 and none.
    flash->GotoFrame(kRaceMovie, "gauge.icon_warning", lights < kWarningLights ? 2 : 1, false);
}

int32_t GS_RaceState::MedalFrame(int32_t bestTime)
{
    // 0 or less stands for no best time yet. Without this test it would lie under the targets and
    // earn the highest frame.
    if (bestTime <= 0) {
        return 0;
    }
    const UserData* user = UserData::GetInstance();
    // The stricter target has to be tested first. With targets of 60000 (2) and 70000 (1), a time
    // of 55000 is under both and must give 2, while 65000 gives 1. The comparison is strict:
    // exactly 60000 still gives 1.
    if (bestTime < user->GetRaceTargetTime(2)) {
        return 2;
    }
    if (bestTime < user->GetRaceTargetTime(1)) {
        return 1;
    }
    return 0;
}

void GS_RaceState::UpdateRaceTimer(int32_t raceTime, int32_t bestTime, int32_t lastRaceTime)
{
    FlashManager* flash = FlashManager::GetInstance();
    char text[32];
    // The race time can be asked for before it has a valid value; anything negative reads
    // "00:00:000".
    FormatRaceTime(raceTime < 0 ? 0 : raceTime, text);
    flash->SetText(kRaceMovie, "lap_timer.tf_time", text);
    FormatRaceTime(UserData::GetInstance()->GetRaceTargetTime1(), text);
    flash->SetText(kRaceMovie, "lap_timer.tf_target", text);
    // A last time of 0 or less means there is none, and the dashes keep the layout of a real time.
    if (lastRaceTime > 0) {
        FormatRaceTime(lastRaceTime, text);
    } else {
        std::snprintf(text, sizeof text, "--:--:---");
    }
    flash->SetText(kRaceMovie, "lap_timer.tf_previous", text);
    // The medal follows the best time, not the running clock, so it does not drop while a race is
    // under way.
    flash->GotoFrame(kRaceMovie, "lap_timer.mc_medal_icon", MedalFrame(bestTime), false);
}

void GS_RaceState::UpdateRaceBar()
{
    // Ties together what differs between the two bars, so the player and the rival go through the
    // same loop: the name that selects the portrait, the bitmap it replaces and the clip to move.
    struct Racer {
        const Car* car;
        std::string name;
        const char* bitmap;
        const char* bar;
    };
    // Without a current car the player's name is empty: the portrait is then skipped, but the bar
    // still moves.
    const UserData::CarRecord* record = UserData::GetInstance()->GetCurrentCar();
    Racer racers[] = {
        {m_playerCar.get(), record != nullptr ? record->id : std::string(), "LeaderPos", "mc_progressbar.LeaderBar"},
        {m_rivalCar, m_rivalCar != nullptr ? m_rivalCar->GetCharacterName() : std::string(), "LoserPos",
         "mc_progressbar.LoserBar"},
    };
    FlashManager* flash = FlashManager::GetInstance();
    tessel::video::CTextureManager* textures = TextureManagerOf(m_sceneManager);
    for (const Racer& racer : racers) {
        // With no rival in the race, its bar and portrait stay as they are.
        if (racer.car == nullptr) {
            continue;
        }
        // The car's own laps: the race's total would fill the bar from the
        // start.
        const int32_t frame = static_cast<int32_t>(racer.car->GetRaceProgress(racer.car->GetLaps()) * kRaceBarFrames);
        // Only a portrait already loaded is used: a missing one would be
        // looked for on disk every frame.
        if (textures != nullptr && !racer.name.empty()) {
            // The file name is the car's id or the character name plus the suffix, so "KORVALE"
            // looks for "KORVALE_RaceBar.png".
            const std::string file = racer.name + "_RaceBar.png";
            if (boost::intrusive_ptr<tessel::video::ITexture> portrait = textures->findTexture(file.c_str())) {
                flash->ReplaceTexture(kRaceMovie, racer.bitmap, portrait.get());
            }
        }
        // Half the race done is 0.5 * 499 = 249.5, cut to frame 249; the last frame, 499, needs
        // the whole race.
        flash->GotoFrame(kRaceMovie, racer.bar, frame, false);
    }
}

// ---- The announcer ----

namespace {

// The announcer lives in the movie's own script, and the race keeps no copy of its state. It gives
// orders through these root functions and asks the movie when it needs to know. The count must
// match the array, as the host gets just a pointer.
swfcore::ASValue CallAnnouncer(const char* function, const swfcore::ASValue* arguments = nullptr, int32_t count = 0)
{
    return FlashManager::GetInstance()->InvokeRootFunction(kRaceMovie, function, arguments, count);
}

}  // namespace

void GS_RaceState::SetNewComboAnnouncer(const char* text, const char* title)
{
    const swfcore::ASValue arguments[] = {swfcore::ASValue(text), swfcore::ASValue(title)};
    CallAnnouncer("setNewComboAnnouncer", arguments, 2);
    // The new text is played at once. The scoring methods still hide and play the announcer again
    // after the reward, which restarts it once the whole step is booked.
    PlayAnnouncer();
}

void GS_RaceState::SetAnnouncer(const char* text1, const char* text2, double number1, double number2)
{
    // The order is that of the movie function's parameters: two texts, then two numbers. The
    // numbers go over as doubles, the number type of the Flash script.
    const swfcore::ASValue arguments[] = {swfcore::ASValue(text1), swfcore::ASValue(text2), swfcore::ASValue(number1),
                                          swfcore::ASValue(number2)};
    CallAnnouncer("setAnnouncer", arguments, 4);
    PlayAnnouncer();
}

void GS_RaceState::PlayAnnouncer()
{
    // The coin result is told to hide before each play, so callers need not do it themselves.
    HideCoinResult();
    CallAnnouncer("playAnnouncer");
}

void GS_RaceState::StopAnnouncerRightHere()
{
    CallAnnouncer("stopAnnouncerRightHere");
}

void GS_RaceState::HideAnnouncer()
{
    CallAnnouncer("hideAnnouncer");
}

void GS_RaceState::FadeOutAnnouncer()
{
    // UpdateRaceEvents asks for this when the combo's time has run below zero. The combo count is
    // not touched here: it falls to 0 later, when the state reads as gone.
    CallAnnouncer("fadeOutAnnouncer");
}

int32_t GS_RaceState::GetAnnouncerState()
{
    // Read anew at each call, because the orders given in between can change it: UpdateRaceEvents
    // asks up to three times in one frame and may stop, restart or fade the announcer between
    // them.
    return CallAnnouncer("getAnnouncerState").toInt();
}

void GS_RaceState::HideCoinResult()
{
    CallAnnouncer("hideCoinResult");
}

void GS_RaceState::HideRecordBreaker()
{
    CallAnnouncer("hideRecordBreaker");
}

bool GS_RaceState::IsAnnouncerRecordBreakerFinish()
{
    return CallAnnouncer("isAnnouncerRecordBreakerFinish").toBool();
}

void GS_RaceState::HideAnnouncerCountDown()
{
    CallAnnouncer("hideAnnouncerCountDown");
}

// ---- Start ----

void GS_RaceState::Update321Go(float dt)
{
    // The time left in the current phase. A call advances by at most one phase, and each phase
    // sets a fresh time instead of adding to what remains, so a long frame delays the later steps
    // but skips none. With a blink time of 1 second the reds come at 1, 2 and 3 s, Go at 4 s, the
    // fade at 5 s, and the clip is hidden at 10 s.
    m_countdownTime -= dt;
    FlashManager* flash = FlashManager::GetInstance();
    const char* function = "GS_RaceState::Update321Go";
    // Asked once per call; with no movie the checks are skipped but the phases still run, so the
    // race starts at the same moment.
    const bool checked = IsRaceMovieLoaded();
    switch (m_countdownPhase) {
    case 0:
        if (checked) {
            CheckClip(m_hud.countdown.mc, function, "ui.countdown.mc.isValid()");
            CheckClip(m_hud.countdown.mc_red, function, "ui.countdown.mc_red.isValid()");
            CheckClip(m_hud.countdown.mc_green, function, "ui.countdown.mc_green.isValid()");
            CheckClip(m_hud.countdown.mc_off, function, "ui.countdown.mc_off.isValid()");
        }
        // The option is in seconds, while dt and the phase time are in milliseconds.
        m_countdownTime = GameOptions::GetFloat("Countdown_BlinkTime") * 1000.0f;
        flash->SetVisible(kRaceMovie, "countdown", true);
        // The lights are put back to their first frame while hidden, so a countdown after a
        // restart does not open on the frame the last one ended with.
        flash->GotoFrame(kRaceMovie, "countdown.mc_red", 0, false);
        flash->SetVisible(kRaceMovie, "countdown.mc_red", false);
        flash->GotoFrame(kRaceMovie, "countdown.mc_green", 0, false);
        flash->SetVisible(kRaceMovie, "countdown.mc_green", false);
        flash->SetVisible(kRaceMovie, "countdown.mc_off", false);
        flash->GotoFrame(kRaceMovie, "countdown.mc_off", 0, false);
        flash->SetVisible(kRaceMovie, "countdown.mc_anim", true);
        flash->GotoFrame(kRaceMovie, "countdown.mc_anim", 1, true);
        // Prepared in the first phase, before the car is released at Go. StartRaceNow does not
        // pass through here.
        if (m_playerCar) {
            m_playerCar->InitVehicleSound();
        }
        m_countdownPhase = 1;
        return;
    // The three red lights share one body; the phase number itself picks the light.
    case 1:
    case 2:
    case 3:
        if (m_countdownTime > 0.0f) {
            return;
        }
        if (checked) {
            CheckClip(m_hud.countdown.mc_green, function, "ui.countdown.mc_green.isValid()");
            CheckClip(m_hud.countdown.mc_red, function, "ui.countdown.mc_red.isValid()");
            CheckClip(m_hud.countdown.mc_anim, function, "ui.countdown.mc_anim.isValid()");
            CheckClip(m_hud.countdown.mc_off, function, "ui.countdown.mc_off.isValid()");
        }
        m_countdownTime = GameOptions::GetFloat("Countdown_BlinkTime") * 1000.0f;
        flash->SetVisible(kRaceMovie, "countdown.mc_anim", false);
        flash->SetVisible(kRaceMovie, "countdown.mc_off", true);
        flash->SetVisible(kRaceMovie, "countdown.mc_red", true);
        // Phases 1, 2 and 3 show frames 0, 1 and 2.
        flash->GotoFrame(kRaceMovie, "countdown.mc_red", m_countdownPhase - 1, false);
        PlayHudSound("ev_sfx_countdown");
        // After the third light this gives 4, which leaves the shared body and makes the next step
        // Go.
        ++m_countdownPhase;
        return;
    case 4:
        if (m_countdownTime > 0.0f) {
            return;
        }
        m_countdownTime = GameOptions::GetFloat("Countdown_BlinkTime") * 1000.0f;
        flash->SetVisible(kRaceMovie, "countdown.mc_off", false);
        flash->SetVisible(kRaceMovie, "countdown.mc_red", false);
        flash->SetVisible(kRaceMovie, "countdown.mc_green", true);
        PlayHudSound("ev_sfx_countdown_go");
        // The race starts in the same call that shows green and plays the sound, so what the
        // player sees and the race timer agree.
        OnGo();
        m_countdownPhase = 5;
        return;
    case 5:
        if (m_countdownTime > 0.0f) {
            return;
        }
        m_countdownTime = kCountdownFadeTime;
        flash->SetVisible(kRaceMovie, "countdown.mc_green", false);
        flash->SetVisible(kRaceMovie, "countdown.mc_anim", true);
        // The animation hidden since the first red light is shown again, now for its fade-out,
        // which plays on its own during this phase.
        flash->GotoLabel(kRaceMovie, "countdown.mc_anim", "fadeout", true);
        m_countdownPhase = 6;
        return;
    case 6:
        if (m_countdownTime > 0.0f) {
            return;
        }
        flash->SetVisible(kRaceMovie, "countdown", false);
        // 7 is the resting phase: it falls to the default branch, and further calls do nothing
        // until the phase is set back to 0.
        m_countdownPhase = 7;
        return;
    default:
        return;
    }
}

void GS_RaceState::StartRaceNow()
{
    // Goes straight to the start without lights or sounds. Setting the resting phase afterwards
    // keeps Update321Go from reaching Go a second time and restarting the timer.
    OnGo();
    m_countdownPhase = 7;
}

void GS_RaceState::OnGo()
{
    if (Car* car = m_playerCar.get()) {
        car->StartRaceTimer();
        car->SetNitroHudState(1);
        car->SetNitroHudDirty(true);
        if (QuickTimeEvent* event = car->GetQuickTimeEvent()) {
            event->Start(1, 0.0f, false);
        }
    }
    TutorialManager* tutorial = TutorialManager::GetInstance();
    // Moves on only from step 25, so a Go at another point of the tutorial leaves its progress
    // alone. It stands outside the car test and happens without a player car too.
    if (tutorial->GetStep() == 25) {
        tutorial->SetStep(26);
    }
}

// ---- Finish ----

void GS_RaceState::SetConfettiClock(ConfettiClock clock)
{
    // Null brings the engine clock back. Best changed between bursts: the start time is kept from
    // the old clock, and the elapsed time would mix the two.
    sConfettiClock = clock;
}

void GS_RaceState::CreateConfetti()
{
    m_confettiPlaying = false;
    tessel::video::IVideoDriver* driver = m_sceneManager != nullptr ? m_sceneManager->getVideoDriver() : nullptr;
    tessel::scene::ISceneNode* mapRoot = TycoonMapManager::GetInstance()->GetMapRootNode();
    const char* file = "fx_confetti.bdae";
    for (int32_t i = 0; i < kConfettiCount; ++i) {
        boost::intrusive_ptr<tessel::scene::ISceneNode> scene(
            tessel::collada::CColladaDatabase::constructScene(file, driver, nullptr).get());
        // The nodes are built from the same file, so one failure ends the loop. The lists then
        // stay short, which FireConfetti allows for by checking the index.
        if (!scene) {
            ZKLegacy::Api::debug_out("GS_RaceState::CreateConfetti %s could not be loaded: no confetti", file);
            break;
        }
        boost::intrusive_ptr<tessel::collada::IColladaSceneNodeAnimator> set =
            tessel::collada::CColladaDatabase::constructAnimator(file, nullptr);
        if (set) {
            scene->addAnimator(set.get());
        }
        scene->setScale(tessel::core::vector3df(kConfettiScale, kConfettiScale, kConfettiScale));
        // Stays hidden until FireConfetti places it and starts its clip.
        scene->setVisible(false);
        // Without a map root the nodes are still kept in the list, but they hang in no scene.
        if (mapRoot != nullptr) {
            mapRoot->addChild(scene.get());
        }
        // Appended without clearing, so ClearConfetti belongs between two calls. Otherwise the new
        // nodes would sit at index 6 and above, while the bursts go on using 0 to 5.
        m_confettiNodes.push_back(scene);
        // Pushed even when null, so that an index means the same confetti in both lists.
        m_confettiSets.push_back(set);
    }

    // Between the start piece's two triggers. A track read from its file
    // is one road model under the map root, whose start piece carries them;
    // its town objects have no scene nodes of their own.
    TycoonObject* start = TycoonObjectManager::GetInstance()->getFirstFlaggedObject();
    tessel::scene::ISceneNode* piece = start != nullptr ? start->GetSceneNode() : nullptr;
    boost::intrusive_ptr<tessel::scene::ISceneNode> road;
    if (piece == nullptr && mapRoot != nullptr) {
        // The smart pointer outlives the block on purpose: it holds the road node while the plain
        // pointer beside it is used below.
        road = mapRoot->getSceneNodeFromName(TrackFile::kRoadNodeName);
        piece = road.get();
    }
    if (piece == nullptr) {
        ZKLegacy::Api::debug_out("GS_RaceState::CreateConfetti no start piece: the confetti stay at the origin");
        // The nodes are already created, so the burst still plays, around whatever centre is
        // stored.
        return;
    }
    // Absolute positions are cached in the nodes; they are brought up to date here, before the
    // triggers' positions are read.
    piece->updateAbsolutePositionRecursive(true, true);
    boost::intrusive_ptr<tessel::scene::ISceneNode> first = piece->getSceneNodeFromName("trigger_start");
    boost::intrusive_ptr<tessel::scene::ISceneNode> last = piece->getSceneNodeFromName("trigger_end");
    if (!first || !last) {
        ZKLegacy::Api::debug_out("GS_RaceState::CreateConfetti the start piece has no trigger_start/trigger_end");
        return;
    }
    // The midpoint: triggers at (0, 0, 0) and (200, 0, 40) give (100, 0, 20).
    m_confettiCentre = (first->getAbsolutePosition() + last->getAbsolutePosition()) / 2.0f;
}

void GS_RaceState::UpdateConfetti()
{
    // The first call of a burst starts its clock and sound; later calls just measure from there.
    if (!m_confettiPlaying) {
        m_confettiStart = ConfettiNow();
        m_confettiPlaying = true;
        PlayHudSound("ev_sfx_confetti");
    }
    const uint64_t now = ConfettiNow();
    // The times are unsigned: if the clock stepped back, the subtraction would wrap to a huge
    // value, so such a frame counts as 0.
    const uint64_t elapsed = now >= m_confettiStart ? now - m_confettiStart : 0;
    for (int32_t pair = 0; pair < kConfettiCount / 2; ++pair) {
        const uint64_t opens = static_cast<uint64_t>(pair) * kConfettiPairGap;
        // Both bounds are strict, so nothing fires at 0 ms, the usual result of the starting call.
        // At 250 ms pair 0 is over and pair 1 (200 to 300) fires indices 2 and 3; at 150 ms no
        // pair is due. A pair fires again in each frame that falls inside its window.
        if (elapsed > opens && elapsed < opens + kConfettiWindow) {
            FireConfetti(pair * 2);
            FireConfetti(pair * 2 + 1);
            // The last pair ends the burst the first time it fires, and the next call starts a new
            // one. The flag may drop only after both FireConfetti calls, as they do nothing while
            // it is false.
            if (pair == kConfettiCount / 2 - 1) {
                m_confettiPlaying = false;
            }
            return;
        }
    }
}

void GS_RaceState::FireConfetti(int32_t index)
{
    if (!m_confettiPlaying) {
        return;
    }
    ZKLegacy::Api::frame_trace("GS_RaceState::FireConfetti %" PRId32, index);
    // The list is shorter than six, or empty, when the confetti file could not be loaded.
    if (index < 0 || static_cast<size_t>(index) >= m_confettiNodes.size()) {
        return;
    }
    const float depth = index % 2 == 0 ? kConfettiDepth : -kConfettiDepth;
    tessel::scene::ISceneNode* node = m_confettiNodes[static_cast<size_t>(index)].get();
    // Index 3 stands at the centre plus 300 in x and minus 150 in z. The row begins at the centre
    // and runs to one side, up to 500.
    node->setPosition(m_confettiCentre +
                      tessel::core::vector3df(static_cast<float>(index) * kConfettiSpacing, 0.0f, depth));
    node->setVisible(true);
    const auto& set = m_confettiSets[static_cast<size_t>(index)];
    // A confetti without an animator or timeline is still placed and shown; it just has no clip to
    // start.
    if (tessel::collada::ITimeline* clip = set ? set->getTimeline().get() : nullptr) {
        clip->setClip("clip_0");
        // Rewound at each call, so the same node can play again in the next burst.
        clip->setTime(0.0f);
    }
}

void GS_RaceState::ClearConfetti()
{
    tessel::scene::ISceneNode* mapRoot = TycoonMapManager::GetInstance()->GetMapRootNode();
    // Detached first: clearing the lists gives up only the race's own references, and the map root
    // would go on holding and drawing the nodes.
    for (const auto& node : m_confettiNodes) {
        if (mapRoot != nullptr) {
            mapRoot->removeChild(node.get());
        }
    }
    m_confettiNodes.clear();
    m_confettiSets.clear();
}

void GS_RaceState::OnRaceFinished()
{
    m_dialogVehicleShown = true;
    const UserData::CarRecord* car = UserData::GetInstance()->GetCurrentCar();
    // With no current car the name is empty, and the presentation is still asked for.
    ShowDialogVehicle(car != nullptr ? car->id : std::string());
}

void GS_RaceState::ShowDialogVehicle(const std::string& character)
{
    ZKLegacy::Api::debug_out("GS_RaceState::OnRaceFinished present %s", character.c_str());
    DialogVehicleManager* display = DialogVehicleManager::GetInstance();
    // Clears what an earlier presentation left, so a single vehicle is on display.
    display->RemoveAll();
    // The two name tests are joined before the choice is made, so either name gives the large
    // size.
    const float size = character == "KORVALE" || character == "BRUNDT" ? kLargeVehicleSize : kVehicleSize;
    display->ShowVehicle(character, tessel::core::vector3df(-175.0f, 50.0f, 280.0f), size, 1, 1, 0);
    const tessel::core::rect<int32_t> own = display->GetDisplayRect();
    // Moves the display to the top left corner and keeps its size: (100, 50)-(420, 290) becomes
    // (0, 0)-(320, 240).
    display->SetDisplayRect(tessel::core::rect<int32_t>(0, 0, own.getWidth(), own.getHeight()));
}

void GS_RaceState::ShowTaskRewards()
{
    // Reset before the early returns, so the count stays 0 when no icon is shown.
    m_taskIconCount = 0;
    if (m_xpEarned <= 0) {
        return;
    }
    tessel::video::CTextureManager* textures = TextureManagerOf(m_sceneManager);
    // Needs the icon already loaded, as with the portraits of the race bar.
    if (textures == nullptr || !textures->findTexture("xp.png")) {
        return;
    }
    char bitmap[32];
    // The count is still 0 here, so the bitmap replaced is "task_00.png"; it goes up to 1 after
    // the replacement.
    std::snprintf(bitmap, sizeof bitmap, "task_%02" PRId32 ".png", m_taskIconCount);
    FlashManager::GetInstance()->ReplaceTextureByName(kRaceMovie, bitmap, "xp.png");
    m_taskIconCount = 1;
}

void GS_RaceState::RestoreBestTime()
{
    // The lower time is the better one: 61000 at resume against 63000 in the profile is written
    // back, while an equal or slower one is not. The movie is asked last, so it is queried only
    // when there is something to restore, and the profile waits until the record animation has
    // ended.
    UserData* user = UserData::GetInstance();
    // A profile without a best time at resume has nothing to restore: its
    // 0 would erase the first best time the race has just set.
    if (m_bestTimeAtResume <= 0 || m_bestTimeAtResume >= user->GetBestRaceTime() || !IsAnnouncerRecordBreakerFinish()) {
        return;
    }
    // The profile's setter keeps a grand prix's best time in its record and
    // saves the profile.
    user->SetBestRaceTime(m_bestTimeAtResume);
}
