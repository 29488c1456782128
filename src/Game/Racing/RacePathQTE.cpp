// The race path's quick-time events: a swipe event starts when a stunt piece
// comes into reach ahead of a vehicle, and the outcome picks the stunt's
// clip when the vehicle reaches the piece's first waypoint.
#include <cinttypes>
#include <cmath>
#include <string>

#include "Game/GameData/DataManager.h"
#include "Game/Racing/Car.h"
#include "Game/Racing/QuickTimeEvent.h"
#include "Game/Racing/RacePath.h"
#include "Game/Town/TrackItem.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameOptions/GameOptions.h"
#include "ZKLegacy/Commons.h"

// Named rather than anonymous: a unity batch merges this file with others.
namespace RacePathQTERuntime {

// Waypoints lie 300 / 16 units apart: a vehicle passes speed x this many
// waypoints per second.
constexpr float kWaypointsPerUnit = 0.053333335f;
// The far window reaches this many seconds past the near one.
constexpr float kFarWindowExtra = 0.2f;
// Path markers: a piece's first and last waypoint.
constexpr int32_t kPieceFirstWaypoint = 1;
constexpr int32_t kPieceLastWaypoint = 2;
// Tutorial steps: the one that waits for the first stunt, and the swipe
// lesson it leads to.
constexpr int32_t kStuntTutorialStep = 10;
constexpr int32_t kSwipeTutorialStep = 11;

// trunc(value) as a waypoint count; a speed too large (or not a number)
// reaches no further than a whole path.
int32_t WaypointCount(float value)
{
    constexpr auto kLimit = static_cast<float>(RacePath::kMaxWaypoints);
    if (!(value > -kLimit)) {
        return value < 0.0f ? -RacePath::kMaxWaypoints : 0;
    }
    if (value > kLimit) {
        return RacePath::kMaxWaypoints;
    }
    return static_cast<int32_t>(value);
}

bool IsStunt(const TrackItem* piece)
{
    return piece != nullptr && !piece->GetSuccessClip().empty();
}

// The stunt boost of a piece's template; 0, reported, for a template the
// data does not list.
int32_t StuntBoost(const TrackItem& piece)
{
    const uint8_t* record = DataManager::GetInstance()->GetElementTemplate(piece.GetTemplateName());
    if (record == nullptr) {
        ZKLegacy::Api::debug_out("RacePath: stunt piece %s has no element template, no boost",
                                 piece.GetTemplateName().c_str());
        return 0;
    }
    return DataManager::GetTemplateBoost(record);
}

}  // namespace RacePathQTERuntime

namespace qtepath = RacePathQTERuntime;

tessel::core::quaternion RacePath::TurnedHalfAboutY(const tessel::core::quaternion& rotation)
{
    // The product applies its right-hand factor first: the half turn about
    // y in the piece's own frame, then the piece's rotation.
    return rotation * tessel::core::quaternion(0.0f, 1.0f, 0.0f, 0.0f);
}

bool RacePath::UpdateQTE(Car& car, RaceTarget& target, int32_t index)
{
    if (car.GetQuickTimeEvent() == nullptr) {
        return false;
    }
    StartQTEAhead(car);
    return ResolveQTE(car, target, index);
}

void RacePath::StartQTEAhead(Car& car) const
{
    QuickTimeEvent& event = *car.GetQuickTimeEvent();
    const float slowMotion = GameOptions::GetFloat("QTE_SlowMotion");
    const float wait = GameOptions::GetFloat("QTE_Wait_Time");
    const float minimum = GameOptions::GetFloat("QTE_Minimum_Time");
    const float speed = car.GetSpeed();
    const int32_t i = car.GetWaypointIndex();
    // Waypoints passed in the slowed-down wait, and a little more (the
    // factors multiplied in this order).
    const float perSecond = speed * slowMotion * 16.0f / 300.0f;
    const int32_t nearWindow = qtepath::WaypointCount(perSecond * (wait + minimum));
    const int32_t farWindow = qtepath::WaypointCount(perSecond * (wait + minimum + qtepath::kFarWindowExtra));

    const int64_t farEnd = int64_t{i} + farWindow;
    // A path that no other follows is a loop the vehicle drives round again:
    // the window reaches over its end into the next lap, so a stunt just
    // past the start line gets its event too.
    const bool loops = m_nextPaths.empty() && m_count > 0;
    const auto pieceAt = [this, loops](int64_t j) -> TrackItem* {
        if (loops && j >= m_count) {
            j %= m_count;
        }
        return j >= 0 && j < m_count ? GetPiece(static_cast<int32_t>(j)) : nullptr;
    };
    const auto markerAt = [this, loops](int64_t j) {
        if (loops && j >= m_count) {
            j %= m_count;
        }
        return j >= 0 && j < m_count ? GetMarker(static_cast<int32_t>(j)) : 0;
    };
    TrackItem* stunt = pieceAt(farEnd);
    if (event.IsActive() || !qtepath::IsStunt(stunt) || GetPiece(i) == stunt) {
        return;
    }

    // The stunt's boundary: its first waypoint (or last, for a piece walked
    // from its exit) within the far window, on the run of the stunt that
    // the window ends on.
    int64_t boundary = -1;
    bool met = false;
    for (int64_t j = i; j < farEnd; ++j) {
        const TrackItem* piece = pieceAt(j);
        if (piece == stunt) {
            met = true;
            const int32_t marker = markerAt(j);
            if (marker == qtepath::kPieceFirstWaypoint || marker == qtepath::kPieceLastWaypoint) {
                boundary = j;
                break;
            }
        } else if (met) {
            break;
        }
    }
    if (boundary < 0) {
        return;
    }

    float value = slowMotion;
    const bool hit = boundary < int64_t{i} + nearWindow;
    if (hit) {
        // Right ahead: slow down just enough to reach the stunt as the wait
        // ends.
        const float seconds = (static_cast<float>(boundary - i) / qtepath::kWaypointsPerUnit) / speed;
        value = seconds / (wait + minimum);
        ZKLegacy::Api::debug_out("HIT!");
    }
    TutorialManager* tutorial = TutorialManager::GetInstance();
    if (tutorial->GetStep() == qtepath::kStuntTutorialStep) {
        tutorial->SetStep(qtepath::kSwipeTutorialStep);
    }
    ZKLegacy::Api::debug_out("QTE_STARTED!");
    event.Start(QuickTimeEvent::kSwipe, value, hit);
    car.SetNitroHudState(Car::kNitroCoolDown);
    car.SetNitroHudDirty(true);
    car.StopNitro(true);
    car.SetQteSlowdown(slowMotion * (minimum + wait));
}

bool RacePath::ResolveQTE(Car& car, RaceTarget& target, int32_t index) const
{
    TrackItem* piece = GetPiece(index);
    QuickTimeEvent& event = *car.GetQuickTimeEvent();
    if (!qtepath::IsStunt(piece) || GetMarker(index) != qtepath::kPieceFirstWaypoint ||
        !event.IsType(QuickTimeEvent::kSwipe)) {
        return false;
    }

    const bool reversedPiece = piece->IsReversed();
    std::string clip;
    bool reversedClip = false;
    int32_t outcome = 0;
    int32_t boost = 0;
    if (event.IsSuccess()) {
        event.Succeed();
        car.SetRaceEvent(Car::kEventStuntSucceeded);
        car.SetStraightState(0);
        if (reversedPiece && !piece->GetSuccessReversedClip().empty()) {
            clip = piece->GetSuccessReversedClip();
            reversedClip = true;
            outcome = 1;
            boost = qtepath::StuntBoost(*piece);
        } else {
            clip = piece->GetSuccessClip();
            outcome = qtepath::StuntBoost(*piece);
        }
    } else {
        event.Fail();
        car.SetRaceEvent(Car::kEventStuntFailed);
        car.SetStraightState(0);
        if (!piece->GetFailureClip().empty()) {
            reversedClip = reversedPiece && !piece->GetFailureReversedClip().empty();
            clip = reversedClip ? piece->GetFailureReversedClip() : piece->GetFailureClip();
        }
    }

    if (!clip.empty()) {
        const tessel::core::quaternion rotation =
            reversedPiece && !reversedClip ? TurnedHalfAboutY(piece->GetWorldRotation()) : piece->GetWorldRotation();
        car.StartTrackAnimation(piece, piece->GetWorldPosition(), rotation, clip, outcome, boost);
    }
    target.waypointIndex = index;
    target.fraction = 1.0f;
    target.qteHandled = true;
    return true;
}
