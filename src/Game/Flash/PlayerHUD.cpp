#include "Game/Flash/PlayerHUD.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_IAP.h"
#include "Game/States/GS_ProgressPopup.h"
#include "Game/States/GS_StateBase.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/script/NativeListenerFunction.h"

namespace {

PlayerHUD* sPlayerHUDInstance = nullptr;

// The movie's clips.
constexpr const char* kStage = "stage";
constexpr const char* kBackground = "root1";
constexpr const char* kMoneyBar = "money_bar";
constexpr const char* kCoins = "money_bar.mc_coins";
constexpr const char* kCash = "money_bar.mc_cash";
constexpr const char* kFuel = "money_bar.mc_fuel";
constexpr const char* kCoinsText = "money_bar.mc_coins.tf_coins";
constexpr const char* kCashText = "money_bar.mc_cash.tf_cash";
constexpr const char* kBuyButton = "money_bar.btn_buy";
constexpr const char* kLevelGauge = "level_gauge";
constexpr const char* kBar = "level_gauge.bar";
constexpr const char* kShine = "level_gauge.bar.shine";
constexpr const char* kTrackProgressButton = "level_gauge.btn_track_progress";
constexpr const char* kOwnedText = "level_gauge.btn_track_progress.mc_CurrentCar.tf_total";
constexpr const char* kOwnedShadow = "level_gauge.btn_track_progress.mc_CurrentCar.tf_shadow";
// The exported bitmap that shows the current vehicle.
constexpr const char* kPictureBitmap = "CurrentCar";

// The store opened from the money bar starts on its first page.
constexpr int32_t kStorePage = 0;
// The level bar has one frame per percent.
constexpr int32_t kFullBarFrame = 100;
// Counts move 2 a millisecond (100 per 50 ms) up to this gap, and a tenth
// of the gap per 50 ms beyond it.
constexpr int64_t kSteadyGap = 1000;
constexpr double kSteadyRate = 100.0;
constexpr double kGapShare = 0.1;
// Fuel and experience move 5 per 50 ms.
constexpr double kFigureRate = 5.0;
// The frame time in milliseconds is scaled by this (per 50 ms).
constexpr double kMillisecondsPerUnit = 50.0;

CFlashFX* Movie()
{
    return FlashManager::GetInstance()->GetMovie(PlayerHUD::kMovie);
}

swfcore::CharacterHandle FindClip(CFlashFX* movie, const char* path)
{
    swfcore::CharacterHandle handle;
    if (movie != nullptr) {
        movie->Find(handle, path);
    }
    return handle;
}

GS_StateBase* CurrentGameState()
{
    return dynamic_cast<GS_StateBase*>(StateUtils::GetCurrentState());
}

// Listeners do nothing while the state below them is being taken down.
bool IsCurrentStateLeaving()
{
    GS_StateBase* state = CurrentGameState();
    return state != nullptr && state->IsStateBeingReleased();
}

// Replaces the listener, so that binding twice leaves one.
void Listen(swfcore::CharacterHandle& handle, const char* event, swfcore::NativeEventCallback callback, PlayerHUD* hud)
{
    handle.removeEventListener(event, callback, false);
    handle.addEventListener(event, callback, reinterpret_cast<uintptr_t>(hud), false, 0);
}

void PushPopup(ZKLegacy::System::gxGameState* popup, bool overCurrent)
{
    Game* game = Game::GetInstance();
    if (game == nullptr) {
        // Without the game object (tools, tests) the stack takes it as is.
        if (overCurrent) {
            StateUtils::RequestExit(nullptr);
        }
        ZKLegacy::System::gxStateStack::GetInstance()->PushState(popup);
        return;
    }
    if (overCurrent) {
        StateUtils::PushOverCurrent(popup);
        return;
    }
    game->PushState(popup);
}

}  // namespace

PlayerHUD* PlayerHUD::GetInstance()
{
    if (sPlayerHUDInstance == nullptr) {
        sPlayerHUDInstance = new PlayerHUD();
    }
    return sPlayerHUDInstance;
}

PlayerHUD* PlayerHUD::CreateInstance()
{
    return GetInstance();
}

void PlayerHUD::DestroyInstance()
{
    delete sPlayerHUDInstance;
    sPlayerHUDInstance = nullptr;
}

PlayerHUD::PlayerHUD()
{
    ZKLegacy::Api::debug_out("PlayerHUD::PlayerHUD");
}

PlayerHUD::~PlayerHUD()
{
    ZKLegacy::Api::debug_out("PlayerHUD::~PlayerHUD");
    // The movie may outlive the status bar; its listeners must not.
    Unbind();
}

void PlayerHUD::Load(int32_t coins, int32_t cash, float experience, float fuel)
{
    ZKLegacy::Api::debug_out("PlayerHUD::Load %" PRId32 " %" PRId32 " %g %g", coins, cash, double(experience),
                             double(fuel));
    m_shownCoins = coins;
    m_shownCash = cash;
    m_shownExperience = experience;
    m_shownFuel = fuel;
    m_pictureVehicle.clear();
    FlashManager* flash = FlashManager::GetInstance();
    if (flash->GetMovie(kMovie) == nullptr) {
        flash->LoadMovie(kMovie, 1, 0);
    }
    Bind();
    Refresh();
}

void PlayerHUD::Bind()
{
    CFlashFX* movie = Movie();
    if (movie == nullptr) {
        return;
    }
    Unbind();
    // The stage hears every click of the movie as it bubbles up.
    m_stage = FindClip(movie, kStage);
    m_buyButton = FindClip(movie, kBuyButton);
    m_trackProgressButton = FindClip(movie, kTrackProgressButton);
    Listen(m_stage, "click", &OnStageClick, this);
    Listen(m_buyButton, "tap", &OnBuyTap, this);
    Listen(m_trackProgressButton, "tap", &OnTrackProgressTap, this);
}

void PlayerHUD::Unbind()
{
    m_stage.removeEventListener("click", &OnStageClick, false);
    m_buyButton.removeEventListener("tap", &OnBuyTap, false);
    m_trackProgressButton.removeEventListener("tap", &OnTrackProgressTap, false);
}

int32_t PlayerHUD::StepCount(int32_t shown, int32_t target, int64_t dt)
{
    if (shown == target) {
        return shown;
    }
    const int64_t gap = std::llabs(int64_t{target} - int64_t{shown});
    const double rate = gap > kSteadyGap ? double(gap) * kGapShare : kSteadyRate;
    // dt / 50 x rate, divided last so that whole steps stay whole.
    const double step = double(dt) * rate / kMillisecondsPerUnit;
    if (target > shown) {
        const double moved = std::trunc(double(shown) + step);
        return moved >= double(target) ? target : static_cast<int32_t>(moved);
    }
    const double moved = std::trunc(double(shown) - step);
    return moved <= double(target) ? target : static_cast<int32_t>(moved);
}

float PlayerHUD::StepFuel(float shown, float target, int64_t dt)
{
    if (shown == target) {
        return shown;
    }
    const float step = static_cast<float>(double(dt) * kFigureRate / kMillisecondsPerUnit);
    if (target > shown) {
        const float moved = shown + step;
        return moved >= target ? target : moved;
    }
    const float moved = shown - step;
    return moved <= target ? target : moved;
}

float PlayerHUD::StepExperience(float shown, float target, int64_t dt)
{
    if (shown == target) {
        return shown;
    }
    const float moved = shown + static_cast<float>(double(dt) * kFigureRate / kMillisecondsPerUnit);
    return moved >= target ? target : moved;
}

int32_t PlayerHUD::BarFrame(float experience, int32_t needed)
{
    if (needed <= 0) {
        return kFullBarFrame;
    }
    const double percent = std::floor(double(experience) / double(needed) * 100.0);
    // Also catches a NaN, which compares false both ways.
    if (!(percent >= 0.0)) {
        return 0;
    }
    return percent >= double(kFullBarFrame) ? kFullBarFrame : static_cast<int32_t>(percent);
}

void PlayerHUD::Update(int64_t dt)
{
    ZKLegacy::Api::frame_trace("PlayerHUD::Update %" PRId64, dt);
    if (Movie() == nullptr) {
        return;
    }
    const UserData* user = DataManager::GetUserData();
    m_shownCoins = StepCount(m_shownCoins, user->GetCoins(), dt);
    m_shownCash = StepCount(m_shownCash, user->GetCash(), dt);
    m_shownExperience = StepExperience(m_shownExperience, float(user->GetCurrentCarXP()), dt);
    m_shownFuel = StepFuel(m_shownFuel, float(user->GetFuel()), dt);
    Refresh();
}

void PlayerHUD::Refresh()
{
    if (Movie() == nullptr) {
        return;
    }
    FlashManager* flash = FlashManager::GetInstance();
    UserData* user = DataManager::GetUserData();
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId32, m_shownCoins);
    flash->SetText(kMovie, kCoinsText, text);
    std::snprintf(text, sizeof text, "%" PRId32, m_shownCash);
    flash->SetText(kMovie, kCashText, text);

    const int32_t experience = user->GetCurrentCarXP();
    flash->SetVisible(kMovie, kShine, m_shownExperience != float(experience));
    const int32_t needed = DataManager::GetInstance()->GetXPForLevel(user->GetCurrentCarLevel());
    flash->GotoFrame(kMovie, kBar, BarFrame(m_shownExperience, needed), false);

    RefreshPicture();

    std::snprintf(text, sizeof text, "%d/%" PRId32, static_cast<int>(user->GetOwnedVehicles().size()),
                  DataManager::GetInstance()->GetCarCount());
    flash->SetText(kMovie, kOwnedText, text);
    flash->SetText(kMovie, kOwnedShadow, text);
}

void PlayerHUD::RefreshPicture()
{
    const UserData::CarRecord* car = DataManager::GetUserData()->GetCurrentCar();
    if (car == nullptr || car->id.empty() || car->id == m_pictureVehicle) {
        return;
    }
    m_pictureVehicle = car->id;
    const std::string picture = car->id + "_RaceBar.png";
    // Without that picture the bitmap keeps the one it shows.
    FlashManager::GetInstance()->ReplaceTextureByName(kMovie, kPictureBitmap, picture.c_str());
}

void PlayerHUD::ShowAll(bool showLevelGauge)
{
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetVisible(kMovie, kMoneyBar, true);
    flash->SetVisible(kMovie, kLevelGauge, showLevelGauge);
}

void PlayerHUD::HideAll()
{
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetVisible(kMovie, kMoneyBar, false);
    flash->SetVisible(kMovie, kLevelGauge, false);
}

void PlayerHUD::HideFuel()
{
    SetFuelVisible(false);
}

void PlayerHUD::SetFuelVisible(bool visible)
{
    FlashManager::GetInstance()->SetVisible(kMovie, kFuel, visible);
}

void PlayerHUD::SetCoinsVisible(bool visible)
{
    FlashManager::GetInstance()->SetVisible(kMovie, kCoins, visible);
}

void PlayerHUD::SetCashVisible(bool visible)
{
    FlashManager::GetInstance()->SetVisible(kMovie, kCash, visible);
}

void PlayerHUD::SetTrackProgressEnabled(bool enabled)
{
    if (!m_trackProgressButton.isValid()) {
        m_trackProgressButton = FindClip(Movie(), kTrackProgressButton);
    }
    if (enabled) {
        Listen(m_trackProgressButton, "tap", &OnTrackProgressTap, this);
        return;
    }
    m_trackProgressButton.removeEventListener("tap", &OnTrackProgressTap, false);
}

void PlayerHUD::OnStageClick(swfcore::NativeEventCall& call)
{
    if (IsCurrentStateLeaving() || call.target == nullptr || !call.target->isValid()) {
        return;
    }
    // A tap on the bar's background is the scene's; one on anything of the
    // bar is not also a touch of the scene below.
    if (call.target->getName() == kBackground) {
        return;
    }
    // While a dialog is up it alone is drawn: the bar (and a hand-off's
    // cloud cover still on it) is not there to be tapped, and the finger is
    // the dialog's to go on with.
    if (const Game* game = Game::GetInstance(); game != nullptr && game->IsDialogOnly()) {
        return;
    }
    if (GS_StateBase* state = CurrentGameState()) {
        state->GetTouchTracker().Reset();
    }
}

void PlayerHUD::OnBuyTap(swfcore::NativeEventCall& /*call*/)
{
    if (IsCurrentStateLeaving()) {
        return;
    }
    PushPopup(new GS_IAP(kStorePage), false);
}

void PlayerHUD::OnTrackProgressTap(swfcore::NativeEventCall& /*call*/)
{
    if (IsCurrentStateLeaving()) {
        return;
    }
    PushPopup(new GS_ProgressPopup(), true);
}
