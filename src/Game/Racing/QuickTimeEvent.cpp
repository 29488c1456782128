// The quick-time events: the swipe ahead of a stunt piece and the tap at Go.
#include "Game/Racing/QuickTimeEvent.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Core/GameRandom.h"
#include "Game/Device/DeviceProfile.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Game.h"
#include "Game/GameData/UserData.h"
#include "Game/Racing/Car.h"
#include "Game/States/TouchTracker.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameOptions/GameOptions.h"
#include "Modules/aulo/AuloSoundManager.h"

// Named rather than anonymous: a unity batch merges this file with others.
namespace QuickTimeEventRuntime {

constexpr const char* kRaceMovie = "free_ride.swf";
constexpr const char* kArrowClip = "mc_QTE";
constexpr const char* kProgressClip = "mc_QTE.dir";
constexpr const char* kBubbleMovie = "dialog_bubble.swf";
constexpr const char* kTutorialClip = "mc_tutorial";
constexpr const char* kTutorialSwipeClip = "mc_tutorial.Swipe";
constexpr const char* kTutorialPortraitsClip = "mc_tutorial.mc_portraits";

// The tutorial step that teaches the swipe, and the one after it.
constexpr int32_t kSwipeTutorialStep = 11;
constexpr int32_t kAfterSwipeTutorialStep = 12;
// Tutorial steps during which an event's active time stands still.
constexpr int32_t kPausedTutorialSteps[] = {25, 26};

// The progress clip's frames: the full arrow, and where success plays from.
constexpr int32_t kFullProgress = 99;
constexpr int32_t kSuccessFrame = 135;
// Progress above this succeeds at the next gesture.
constexpr int32_t kWinningProgress = 90;

// Swipe lengths in inches: the shortest that counts, and the one that fills
// the arrow.
constexpr float kShortestSwipe = 0.05f;
constexpr float kFullSwipe = 0.75f;

// The arrow clip's frame for each direction 11 to 14.
int32_t ArrowFrame(int32_t direction)
{
    // Right is the direction left to the default, on frame 0.
    switch (direction) {
    case QuickTimeEvent::kLeft:
        return 2;
    case QuickTimeEvent::kUp:
        return 1;
    case QuickTimeEvent::kDown:
        return 3;
    default:
        return 0;
    }
}

int32_t TutorialStep()
{
    return TutorialManager::GetInstance()->GetStep();
}

bool ArrowShown()
{
    return FlashManager::GetInstance()->IsVisible(kRaceMovie, kArrowClip);
}

// The slow motion ends; the factor stays for whoever eases out of it.
void EndSlowMotion()
{
    Game* game = Game::GetInstance();
    if (game != nullptr) {
        game->SetQTE(false, game->GetQTEValue());
    }
}

void PlaySound(const char* label)
{
    AuloSoundManager* sound = AuloSoundManager::GetInstance();
    if (sound != nullptr) {
        sound->Play(label);
    }
}

// The swipe tutorial's bubble gives way to the portraits again, and the
// tutorial moves on, whatever the outcome.
void LeaveSwipeTutorial()
{
    // Outside step 11 nothing happens, so a swipe event that ends later in the game cannot set the
    // tutorial back to step 12.
    if (TutorialStep() != kSwipeTutorialStep) {
        return;
    }
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetVisible(kBubbleMovie, kTutorialClip, false);
    flash->SetVisible(kBubbleMovie, kTutorialSwipeClip, false);
    flash->SetVisible(kBubbleMovie, kTutorialPortraitsClip, true);
    TutorialManager::GetInstance()->SetStep(kAfterSwipeTutorialStep);
}

}  // namespace QuickTimeEventRuntime

namespace qte = QuickTimeEventRuntime;

QuickTimeEvent::QuickTimeEvent(Car* vehicle) : m_vehicle(vehicle) {}

bool QuickTimeEvent::BeginStart(int32_t type)
{
    // A running event is not restarted: a second start is refused until Succeed, Fail, Hide or
    // Reset puts the type back to none. The wait time is not cleared here but in Reset.
    if (!m_enabled || type == kNone || m_type != kNone) {
        return false;
    }
    m_progress = 0;
    m_type = type;
    m_success = false;
    m_activeTime = 0.0f;
    m_completed = false;
    // The speed is capped at the car's maximum: 60 with a maximum of 50 is kept as 50. Without a
    // vehicle it is 0.
    m_entrySpeed = m_vehicle != nullptr ? std::min(m_vehicle->GetMaxSpeed(), m_vehicle->GetSpeed()) : 0.0f;
    m_elapsed = 0.0f;
    m_swipeTracking = false;
    return true;
}

void QuickTimeEvent::Start(int32_t type, float slowMotion, bool hit)
{
    // BeginStart stands first so that a tap is started too; a tap then leaves here, without the
    // warning sound, the slow motion or an arrow.
    if (!BeginStart(type) || type != kSwipe) {
        return;
    }
    qte::PlaySound("ev_sfx_qte_warning");
    Game* game = Game::GetInstance();
    if (game != nullptr) {
        game->SetQTE(true, slowMotion);
        if (hit) {
            game->SetQTESecondValue(slowMotion);
        }
    }
    // The swipe tutorial asks for a swipe to the right. Otherwise the remainder is added to 11, so
    // 2 gives 13, which is up.
    m_requiredDirection = qte::TutorialStep() == qte::kSwipeTutorialStep
                              ? static_cast<int32_t>(kRight)
                              : static_cast<int32_t>(kRight + GameRandom::Next() % 4);
    FlashManager* flash = FlashManager::GetInstance();
    // The clips are only set to their frames here; Update makes the arrow visible once the wait is
    // over.
    flash->GotoFrame(qte::kRaceMovie, qte::kArrowClip, qte::ArrowFrame(m_requiredDirection), false);
    flash->GotoFrame(qte::kRaceMovie, qte::kProgressClip, 0, false);
}

void QuickTimeEvent::Tick(float milliseconds)
{
    if (IsActive()) {
        // Only the active time stands still in the paused steps; Update below still gets the full
        // milliseconds. As Update is virtual, the silent variants count their active time here
        // although their own Update does nothing.
        const int32_t step = qte::TutorialStep();
        if (std::find(std::begin(qte::kPausedTutorialSteps), std::end(qte::kPausedTutorialSteps), step) ==
            std::end(qte::kPausedTutorialSteps)) {
            m_activeTime += milliseconds;
        }
    } else {
        m_swipeTracking = false;
    }
    Update(milliseconds);
}

void QuickTimeEvent::Update(float milliseconds)
{
    m_elapsed += milliseconds;
    FlashManager* flash = FlashManager::GetInstance();
    if (!qte::ArrowShown() && IsActive()) {
        // Both this product and m_waitTime are in seconds: a factor of 0.5 and a wait of 2 show
        // the arrow after 1 second.
        const float showAfter = GameOptions::GetFloat("QTE_SlowMotion") * GameOptions::GetFloat("QTE_Wait_Time");
        if (m_type == kSwipe && m_waitTime >= showAfter) {
            flash->SetVisible(qte::kRaceMovie, qte::kArrowClip, true);
            if (qte::TutorialStep() == qte::kSwipeTutorialStep) {
                flash->SetVisible(qte::kBubbleMovie, qte::kTutorialClip, true);
                flash->SetVisible(qte::kBubbleMovie, qte::kTutorialSwipeClip, true);
                flash->SetVisible(qte::kBubbleMovie, qte::kTutorialPortraitsClip, false);
                flash->GotoFrame(qte::kBubbleMovie, qte::kTutorialSwipeClip, 0, true);
            }
        } else if (m_type != kTap) {
            // The time is added after the test, so the arrow appears in the update after the one
            // that completes the wait. A tap has no arrow and never waits.
            m_waitTime += milliseconds * 0.001f;
        }
    } else if (m_type == kSwipe && m_swipeTracking) {
        // The signed length along the wanted direction is what counts. Screen y grows downwards,
        // so up takes the negated y; a swipe the wrong way comes out negative and leaves the
        // progress alone.
        const tessel::core::vector2di d = m_swipeCurrent - m_swipeStart;
        int32_t along = 0;
        switch (m_requiredDirection) {
        case kRight:
            along = d.X;
            break;
        case kLeft:
            along = -d.X;
            break;
        case kUp:
            along = -d.Y;
            break;
        default:
            along = d.Y;
            break;
        }
        DeviceProfile* device = DeviceProfile::GetInstance();
        const int32_t lo = device->InchesToPixels(qte::kShortestSwipe);
        const int32_t hi = device->InchesToPixels(qte::kFullSwipe);
        // A device without a screen density has no swipe length to fill:
        // only the direction at the end of the swipe counts there.
        if (hi > 0 && along >= lo) {
            // With a full swipe of 300 pixels, 150 pixels give 150 * 99 / 300 = 49, and anything
            // past 300 stays at 99. The product is formed in 64 bits so that it cannot overflow.
            const int64_t scaled = int64_t{std::min(along, hi)} * qte::kFullProgress / hi;
            const auto p = static_cast<int32_t>(std::clamp<int64_t>(scaled, 0, qte::kFullProgress));
            // Progress only grows, so moving the finger back does not empty the arrow.
            if (p > m_progress) {
                m_progress = p;
                flash->GotoFrame(qte::kRaceMovie, qte::kProgressClip, p, false);
            }
        }
    }
    // This runs without an active event, since Fail has already reset the type when the countdown
    // starts. In steps of 16 ms the 750 fall to 14 after 46 updates, and the 47th gives -2 and
    // hides the arrow.
    if (m_failureDisplay != 0.0f && m_failureCountdown >= 0) {
        m_failureCountdown = static_cast<int32_t>(static_cast<float>(m_failureCountdown) - milliseconds);
        if (m_failureCountdown < 0) {
            flash->SetVisible(qte::kRaceMovie, qte::kArrowClip, false);
            m_failureDisplay = 0.0f;
        }
    }
}

void QuickTimeEvent::OnGesture(bool tap, const TouchGesture& gesture)
{
    const bool arrowShown = qte::ArrowShown();
    if (arrowShown && (gesture.type == kGestureDragBegin || gesture.type == kGestureDragMove)) {
        // The first drag gesture seen with the arrow on screen sets the start, even a move, so a
        // finger that was already down begins its swipe where it is then.
        if (!m_swipeTracking) {
            m_swipeStart = gesture.position0;
            m_swipeTracking = true;
            m_elapsed = 0.0f;
        }
        m_swipeCurrent = gesture.position0;
    }
    if (!IsActive() || !(m_type == kTap || arrowShown)) {
        return;
    }
    if (m_type == kSwipe) {
        bool matched = false;
        if (gesture.type == kGestureDragEnd && m_swipeTracking) {
            matched = GetSwipeDirection() == m_requiredDirection;
            m_swipeTracking = false;
        }
        // A swipe wins in two ways: by its direction when the drag ends, or by progress above 90
        // at a gesture of any kind, even in mid-drag. With a full swipe of 300 pixels, 276 give 91
        // and win at once, while 275 give 90 and must wait for the end.
        if (matched || m_progress > qte::kWinningProgress) {
            // Only the outcome is noted and the slow motion ended; the event stays active until
            // Succeed or Fail is called.
            m_success = true;
            qte::EndSlowMotion();
            m_progress = qte::kFullProgress;
            FlashManager::GetInstance()->GotoFrame(qte::kRaceMovie, qte::kProgressClip, qte::kFullProgress, false);
        }
    } else if (m_type == kTap && tap) {
        m_success = true;
        qte::EndSlowMotion();
    }
}

int32_t QuickTimeEvent::GetSwipeDirection() const
{
    // The longer axis decides: 40 across and -10 down is right, 10 across and -40 down is up.
    const int64_t dx = int64_t{m_swipeCurrent.X} - m_swipeStart.X;
    const int64_t dy = int64_t{m_swipeCurrent.Y} - m_swipeStart.Y;
    const auto length = static_cast<int64_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    if (length < DeviceProfile::GetInstance()->InchesToPixels(qte::kShortestSwipe)) {
        return kNoDirection;
    }
    const int64_t ax = std::llabs(dx);
    const int64_t ay = std::llabs(dy);
    if (ax > ay) {
        return dx > 0 ? kRight : kLeft;
    }
    if (ay > ax) {
        return dy > 0 ? kDown : kUp;
    }
    // Equal shares have no direction. A touch that never moved also ends here when the shortest
    // length is 0 pixels.
    return kNoDirection;
}

void QuickTimeEvent::Succeed()
{
    // The outcome flag is not tested: the caller picks between Succeed and Fail. The slow motion
    // is not ended here, as OnGesture does that when the swipe or tap wins.
    if (!IsActive()) {
        return;
    }
    if (m_type == kSwipe) {
        FlashManager* flash = FlashManager::GetInstance();
        flash->SetVisible(qte::kRaceMovie, qte::kArrowClip, false);
        flash->GotoFrame(qte::kRaceMovie, qte::kProgressClip, qte::kSuccessFrame, true);
        qte::LeaveSwipeTutorial();
        UserData* profile = UserData::GetInstance();
        if (profile != nullptr && !profile->HasQTESuccess()) {
            profile->SetQTESuccess();
        }
    }
    // Reset clears the type, so it has to follow the swipe test above. The completed flag then
    // holds until the next start.
    Reset();
    m_completed = true;
}

void QuickTimeEvent::Fail()
{
    if (!IsActive()) {
        return;
    }
    if (m_type == kSwipe) {
        // The arrow stays visible to show the failure; the countdown set here lets Update hide it.
        FlashManager::GetInstance()->GotoLabel(qte::kRaceMovie, qte::kProgressClip, "failed", true);
        m_failureCountdown = kFailureDisplayTime;
        m_failureDisplay = 1.0f;
        qte::LeaveSwipeTutorial();
    }
    Reset();
    qte::EndSlowMotion();
    qte::PlaySound("ev_sfx_qte_fail");
}

void QuickTimeEvent::Hide()
{
    // The event goes away without an outcome: the success and completed flags keep their values.
    m_type = kNone;
    FlashManager::GetInstance()->SetVisible(qte::kRaceMovie, qte::kArrowClip, false);
    m_swipeTracking = false;
}

void QuickTimeEvent::Reset()
{
    // Outcome, progress and entry speed are left alone, so they can still be read after the event
    // has ended.
    m_type = kNone;
    m_waitTime = 0.0f;
}

void AI_QTE::Start(int32_t type, float /*slowMotion*/, bool /*hit*/)
{
    // The base Start is not called, because it would slow the whole game and set the player's
    // arrow for an opponent's event.
    if (BeginStart(type)) {
        m_success = false;
    }
}

// Empty because the base version drives the arrow clip and the swipe, which belong to the player's
// display.
void AI_QTE::Update(float /*milliseconds*/) {}

void NPC_QTE::Start(int32_t type, float /*slowMotion*/, bool /*hit*/)
{
    if (BeginStart(type)) {
        // This has to follow BeginStart, which clears the flag; a refused start leaves the running
        // event's outcome as it was.
        m_success = true;
    }
}

void NPC_QTE::Update(float /*milliseconds*/) {}
