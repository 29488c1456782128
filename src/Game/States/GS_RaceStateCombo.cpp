// Combos and rewards: a stunt that succeeds (a trick) or a straight entered
// fast after a corner (a speed step) adds a step to the combo, shows the
// announcer, pays XP as a label over the car and refills the nitro; a wall
// hit breaks the combo and shakes the camera.
//
// The car step of one frame sets the car's race event and the race handles
// it at the start of the next. A step needs the combo armed, and the
// straight tracking arms it only in a frame without a pending event, so an
// event that arrives in the frame right after a scored step is dropped.
#include <cstdio>
#include <cwchar>
#include <string>

#include "Core/PackedRecordLayout.h"
#include "Game/Flash/MenuStringManager.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/Racing/Car.h"
#include "Game/Racing/RacePath.h"
#include "Game/States/GS_RaceState.h"
#include "Game/Town/TrackItem.h"
#include "Modules/FlyingText/FlyingText.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "tessel/scene/CCollisionManager.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/IVideoDriver.h"

namespace {

// The announcer's states that the race acts on; the movie defines others.
constexpr int32_t kAnnouncerGone = 0;
constexpr int32_t kAnnouncerShowingCombo = 3;

// A combo that ends leaves its announcer up this long (ms) before it fades.
constexpr float kComboEndTime = 1500.0f;

// The car's straight tracking.
constexpr int32_t kStraightNone = 0;
constexpr int32_t kOnStraight = 1;
constexpr int32_t kLeftStraight = 2;

// The road elements that count as straights, besides the start and finish.
constexpr const char* kStraightTemplates[] = {
    "RD_STRAIGHT_S",   "RD_STRAIGHT_S_DIRT", "RD_SPLIT_STRAIGHT", "SLOT_US_SRD_STRAIGHT",
    "RD_STRAIGHT_1X1", "RD_STRAIGHT_1X2",    "RD_STRAIGHT_1X3",   "RD_STRAIGHT_1X4",
};

// The upgrade record's bonus word: the XP a trick on a road element pays.
constexpr uint32_t kUpgradeTrickXPOffset = 92;

// The reward label rises slowly, stays half a second, and sits above the
// car by 60 pixels of a 768-pixel-high screen.
constexpr float kRewardRiseSpeed = 0.1f;
constexpr float kRewardLifetime = 500.0f;
constexpr int32_t kRewardOffset = -60;
constexpr int32_t kRewardReferenceHeight = 768;

// The track item at the car's waypoint on its race path, or null.
TrackItem* TrackItemOf(const Car& car)
{
    const RacePath* path = DataManager::GetInstance()->GetRacePath(car.GetPathId());
    return path != nullptr ? path->GetPiece(car.GetWaypointIndex()) : nullptr;
}

bool IsStraight(const TrackItem* item)
{
    if (item == nullptr) {
        return false;
    }
    if (item->IsStartFinishPiece()) {
        return true;
    }
    for (const char* name : kStraightTemplates) {
        if (item->GetTemplateName() == name) {
            return true;
        }
    }
    return false;
}

// The car's setter also resets the straight tracking, as every writer of a
// new event must; a handled event is cleared without it, or a straight seen
// in this frame would be forgotten and no corner after it would count.
void ClearRaceEvent(Car& car)
{
    const int32_t straight = car.GetStraightState();
    car.SetRaceEvent(Car::kEventNone);
    car.SetStraightState(straight);
}

std::string Localized(const char* key)
{
    const Game* game = Game::GetInstance();
    return MenuStringManager::GetInstance()->GetString(key, game != nullptr ? game->GetLanguageTable() : 0);
}

int32_t TrickXP(const std::string& templateName, const TrackItem* item)
{
    const int32_t level = item != nullptr ? item->GetLevel() : 0;
    const uint8_t* upgrade = DataManager::GetInstance()->GetElementUpgrade(templateName, level);
    return upgrade != nullptr ? PackedRecordLayout::Record(upgrade).Int(kUpgradeTrickXPOffset) : 0;
}

}  // namespace

void GS_RaceState::UpdateRaceEvents(float dt)
{
    if (GetAnnouncerState() == kAnnouncerShowingCombo) {
        StopAnnouncerRightHere();
    }
    if (Car* car = m_playerCar.get()) {
        CheckStraight();
        const int32_t event = car->GetRaceEvent();
        if (car->IsInStuntWindow()) {
            // Only a stunt's result counts inside its window.
            if (event == Car::kEventStuntFailed && m_comboArmed) {
                EndCombo(kComboFailedStunt);
            } else if (event == Car::kEventStuntSucceeded && m_comboArmed) {
                TrackItem* item = TrackItemOf(*car);
                ScoreTrickCombo(item, item != nullptr ? item->GetTemplateName() : std::string());
            }
            ClearRaceEvent(*car);
        } else if (car->IsTrackAnimationDone(TrackItemOf(*car))) {
            if (event == Car::kEventWallHit && m_comboArmed) {
                m_redFlashTime = DataManager::GetRedFleshTimer();
                EndCombo(kComboWallHit);
            } else if (event == Car::kEventFastCorner && m_comboArmed) {
                ScoreSpeedCombo();
            }
            ClearRaceEvent(*car);
        } else {
            // The event waits for the stunt's end; the straight it left
            // does not count.
            car->SetStraightState(kStraightNone);
        }
    }
    if (GetAnnouncerState() == kAnnouncerShowingCombo) {
        if (m_comboTime >= 0.0f) {
            m_comboTime -= dt;
        }
        if (m_comboTime < 0.0f) {
            FadeOutAnnouncer();
        }
    }
    if (m_comboCount > 0 && GetAnnouncerState() == kAnnouncerGone) {
        EndCombo(kComboAnnouncerGone);
    }
}

void GS_RaceState::CheckStraight()
{
    Car* car = m_playerCar.get();
    if (car == nullptr) {
        return;
    }
    TrackItem* item = TrackItemOf(*car);
    if (IsStraight(item)) {
        if (car->GetStraightState() == kLeftStraight &&
            car->GetEffectiveSpeed() > car->GetMaxSpeed() * DataManager::GetComboMinTurnSpeedPercentage()) {
            car->SetRaceEvent(Car::kEventFastCorner);
        }
        car->SetStraightState(kOnStraight);
    } else if (car->GetStraightState() == kOnStraight && car->GetRaceEvent() == Car::kEventNone &&
               car->IsTrackAnimationDone(item)) {
        car->SetStraightState(kLeftStraight);
    }
    if (car->GetRaceEvent() == Car::kEventNone) {
        m_comboArmed = true;
    }
}

void GS_RaceState::AdvanceCombo()
{
    ++m_comboCount;
    m_comboTime = DataManager::GetComboTimeLimiter();
}

void GS_RaceState::AnnounceComboStep()
{
    AdvanceCombo();
    char text[16];
    std::snprintf(text, sizeof text, "x%d", static_cast<int>(m_comboCount));
    const std::string title = Localized(m_comboCount > 1 ? "MESSAGE.COMBO.text" : "MESSAGE.GREAT.text");
    SetNewComboAnnouncer(text, title.c_str());
    m_comboArmed = false;
}

void GS_RaceState::ScoreTrickCombo(TrackItem* item, const std::string& templateName)
{
    AnnounceComboStep();
    const int32_t xp = TrickXP(templateName, item);
    ShowRewardLabel(xp);
    if (m_playerCar) {
        m_playerCar->RefillFuel();
    }
    m_xpEarned += xp;
    ++m_tricks;
    HideAnnouncer();
    PlayAnnouncer();
}

void GS_RaceState::ScoreSpeedCombo()
{
    AnnounceComboStep();
    ShowRewardLabel(m_comboCount);
    m_xpEarned += m_comboCount;
    if (m_playerCar) {
        m_playerCar->RefillFuel();
    }
    HideAnnouncer();
    PlayAnnouncer();
}

void GS_RaceState::EndCombo(int32_t kind)
{
    if (kind == kComboFailedStunt) {
        // A failed stunt neither scores nor breaks the combo.
        return;
    }
    if (kind == kComboWallHit) {
        ++m_hits;
        if (DataManager::GetComboShowNegativeFeedback()) {
            const std::string too = Localized("MESSAGE.FPP_POPUP_TOO.text");
            const std::string fast = Localized("MESSAGE.FPP_POPUP_FAST.text");
            SetAnnouncer(too.c_str(), fast.c_str(), 0, 1);
        }
        m_comboArmed = false;
    }
    m_comboTime = kComboEndTime;
    m_comboCount = 0;
}

void GS_RaceState::ShowRewardLabel(int32_t amount)
{
    Car* car = m_playerCar.get();
    if (car == nullptr) {
        return;
    }
    const tessel::core::vector3df position = car->getAbsolutePosition();
    wchar_t text[16];
    std::swprintf(text, sizeof text / sizeof text[0], L" %d", static_cast<int>(amount));
    FlyingText& labels = GetFlyingTexts();
    labels.Add(position, text, FlyingText::kExperience);
    FlyingText::Label& label = labels.GetLabel(labels.GetLabelCount() - 1);
    label.verticalSpeed = kRewardRiseSpeed;
    label.fixedOnScreen = true;
    label.lifetime = kRewardLifetime;

    // Projected once with the active camera: the label stays where the car
    // was when the reward came.
    Game* game = Game::GetInstance();
    tessel::scene::CCollisionManager* collision = game != nullptr ? game->GetCollisionManager() : nullptr;
    if (collision == nullptr && m_sceneManager != nullptr) {
        collision = m_sceneManager->getCollisionManager();
    }
    label.fixedScreenPosition =
        collision != nullptr ? collision->getScreenPointFromPosition(position, nullptr) : tessel::core::vector2di(0, 0);
    tessel::video::IVideoDriver* driver = m_sceneManager != nullptr ? m_sceneManager->getVideoDriver() : nullptr;
    if (driver == nullptr && game != nullptr) {
        driver = game->GetVideoDriver();
    }
    const int32_t height = driver != nullptr ? driver->getScreenSize().Y : 0;
    // Integer division: truncated toward zero, -37 on a 480-pixel screen.
    label.verticalOffset = static_cast<float>(height * kRewardOffset / kRewardReferenceHeight);
    label.value = amount;

    if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
        sound->Play("ev_sfx_collect_xp");
    }
}
