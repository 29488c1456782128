/*
 * Turns queued touch events into gestures. OnTouch only stores events; Update drains them in runs
 * of one phase. Each run goes through Apply, which keeps the list of fingers that are down,
 * RunMachine, which steps a numbered state, and Recognise, which turns that state into gestures
 * for PopGesture to hand out. The list from before the run, m_previousTouches, tells new fingers
 * from old ones. Time comes from the events, or from Update's argument when there are none. A tap
 * may wait in m_pending for a second one before it joins the queue.
 */
#include "Game/States/TouchTracker.h"

#include <algorithm>
#include <cmath>

#include "Core/GameUtils.h"
#include "Game/Device/DeviceProfile.h"
#include "Game/Game.h"
#include "GameOptions/GameOptions.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/app/App.h"

namespace {

using tessel::core::vector2di;

// Held taps wait this long (seconds) for a second tap.
constexpr float kDoubleTapWindow = 0.2f;
// The speed never uses a shorter time step (seconds) than this.
constexpr float kMinimumTimeStep = 0.005f;

// The fraction is dropped: (3, 4) gives 5, and (2, 2), about 2.83 long, gives 2.
int32_t TruncatedLength(const vector2di& v)
{
    const float x = static_cast<float>(v.X);
    const float y = static_cast<float>(v.Y);
    return static_cast<int32_t>(std::sqrt(x * x + y * y));
}

}  // namespace

TouchTracker::TouchTracker()
{
    m_events.clear();
    Reset();
}

TouchTracker::~TouchTracker() = default;

void TouchTracker::Reset()
{
    m_events.clear();
    m_gestures.clear();
    m_touches.clear();
    m_previousTouches.clear();
    // The window's size where the framework runs one; the game's driver's
    // screen otherwise (tools and tests without a window).
    m_screenWidth = 0;
    m_screenHeight = 0;
    if (zkf::App* app = zkf::App::GetInstance()) {
        app->GetWindowSize(m_screenWidth, m_screenHeight);
    } else if (Game* game = Game::GetInstance(); game != nullptr && game->GetVideoDriver() != nullptr) {
        const vector2di size = game->GetVideoDriver()->getScreenSize();
        m_screenWidth = size.X;
        m_screenHeight = size.Y;
    }
    m_machineState = 0;
    m_previousMachineState = 0;
    m_pending = TouchGesture();
    // This clears the options too, so SetOptions has to be called again after a Reset.
    m_flags = 0;
    m_currentTime = 0.0f;
    m_previousTime = 0.0f;
}

void TouchTracker::SetOptions(uint32_t options)
{
    // Only the two option bits can be set from outside; the touched bits in the same word belong
    // to Update.
    const uint32_t optionBits = kHoldTaps | kRecogniseSwipes;
    m_flags = (m_flags & ~optionBits) | (options & optionBits);
}

void TouchTracker::OnTouch(float time, int32_t phase, int32_t touchId, int16_t x, int16_t y)
{
    m_events.push_back(TouchEvent{time, phase, touchId, x, y});
    // An event that already belongs to the synthetic finger gets no companion.
    if (touchId == kSyntheticFinger) {
        return;
    }
    // The synthetic finger follows the real one down and up but never moves,
    // so it stays at the centre.
    const bool keyHeld = GameUtils::IsKeyDown(kSyntheticKey1) || GameUtils::IsKeyDown(kSyntheticKey2);
    if (keyHeld && (phase == kBegan || phase == kEnded)) {
        // Queued right behind the real event with the same phase, so both fall into one run and
        // the machine sees two fingers arrive together. On an 800 by 480 screen the second one
        // sits at (400, 240).
        m_events.push_back(TouchEvent{time, phase, kSyntheticFinger, static_cast<int16_t>(m_screenWidth / 2),
                                      static_cast<int16_t>(m_screenHeight / 2)});
    }
}

const TouchTracker::TouchEntry* TouchTracker::FindTouch(const std::vector<TouchEntry>& touches, int32_t touchId)
{
    for (const TouchEntry& entry : touches) {
        if (entry.touchId == touchId) {
            return &entry;
        }
    }
    return nullptr;
}

// Keeps one entry per finger, in order of arrival. A second press of a known id only moves its
// entry, and a move or release of an unknown id does nothing.
void TouchTracker::Apply(const TouchEvent& event)
{
    auto current = std::find_if(m_touches.begin(), m_touches.end(),
                                [&](const TouchEntry& entry) { return entry.touchId == event.touchId; });
    switch (event.phase) {
    case kBegan:
        if (current == m_touches.end()) {
            m_touches.push_back(TouchEntry{event.touchId, event.x, event.y});
            return;
        }
        current->x = event.x;
        current->y = event.y;
        return;
    case kMoved:
        if (current != m_touches.end()) {
            current->x = event.x;
            current->y = event.y;
        }
        return;
    case kEnded:
        if (current != m_touches.end()) {
            m_touches.erase(current);
        }
        return;
    default:
        return;
    }
}

void TouchTracker::Update(float time)
{
    const bool touchedBefore = !m_touches.empty();
    if (m_events.empty()) {
        // Without events the clock still advances, so a held tap can run out, but it never goes
        // back. The machine does not run, and its state and m_previousTouches stay as the last run
        // left them.
        if (m_currentTime <= time) {
            m_previousTime = m_currentTime;
            m_currentTime = time;
            ReleaseHeldTap();
        }
    }
    while (!m_events.empty()) {
        m_previousTouches = m_touches;
        float batchTime = m_currentTime;
        const int32_t batchPhase = m_events.front().phase;
        // One run is one machine step. Down, move, move, up in a single update makes three steps,
        // with the two moves merged; taking all four at once would leave no finger in the list and
        // lose the tap.
        while (!m_events.empty() && m_events.front().phase == batchPhase) {
            batchTime = std::max(batchTime, m_events.front().time);
            Apply(m_events.front());
            m_events.pop_front();
        }
        if (m_currentTime < batchTime) {
            m_previousTime = m_currentTime;
            m_currentTime = batchTime;
        }
        RunMachine();
        // Must come before Recognise, which would otherwise pair an expired tap with the new one.
        // After a tap at 1.00 s, a second one released at 1.15 s makes a double tap; released at
        // 1.25 s it finds the first already queued on its own.
        ReleaseHeldTap();
        Recognise(!m_previousTouches.empty());
    }
    // When nobody reads the queue it is emptied whole, the held tap included, so it cannot grow
    // without end.
    if (m_gestures.size() >= kMaxGestures) {
        FlushPending();
        m_gestures.clear();
    }
    const bool touchedNow = !m_touches.empty();
    uint32_t flags = m_flags & (kHoldTaps | kRecogniseSwipes);
    flags |= touchedNow ? static_cast<uint32_t>(kTouched) : 0u;
    // Compares the start and end of the whole update: a press and release within one update sets
    // neither edge flag, though its gestures are queued.
    flags |= !touchedBefore && touchedNow ? static_cast<uint32_t>(kJustTouched) : 0u;
    flags |= touchedBefore && !touchedNow ? static_cast<uint32_t>(kJustUntouched) : 0u;
    m_flags = flags;
    ++m_updateCount;
}

void TouchTracker::Track(int slot, int touchIndex)
{
    const TouchEntry& entry = m_touches[touchIndex];
    Finger& finger = m_fingers[slot];
    finger.touchId = entry.touchId;
    finger.start = vector2di(entry.x, entry.y);
    finger.current = finger.start;
    finger.previous = finger.start;
}

// The finger must still be down, because a missing id reads as (0, 0). RunMachine checks this
// before each call.
void TouchTracker::Move(int slot)
{
    Finger& finger = m_fingers[slot];
    finger.previous = finger.current;
    finger.current = GetTouchPositionById(finger.touchId);
}

bool TouchTracker::IsFingerPresent(int slot) const
{
    return IsTouchCurrent(m_fingers[slot].touchId);
}

// An option value of 10 means 10 pixels, or 20 on a double-resolution device.
int32_t TouchTracker::DragThreshold() const
{
    const bool doubleResolution = DeviceProfile::GetInstance()->IsDoubleResolution();
    return GameOptions::GetInt("TouchDragThr") * (doubleResolution ? 2 : 1);
}

// One finger goes from 1 (pressed) to 2 (tap), or through 3 and 4 (drag) to 5 (drag over). Two
// fingers go through 6 and 7 to 8. States 2, 5 and 8 last one run, then the default case takes
// over. There only new fingers start something, so fingers left over from an ended gesture stay
// idle until lifted.
void TouchTracker::RunMachine()
{
    const size_t n = m_touches.size();
    m_previousMachineState = m_machineState;
    switch (m_machineState) {
    case 1:
        // No time limit applies: a long press lifted without a drag is a tap as well.
        if (n == 0) {
            m_machineState = 2;
        } else if (n == 2 && IsFingerPresent(0)) {
            Track(0, 0);
            Track(1, 1);
            m_machineState = 6;
        } else if (n == 1 && IsFingerPresent(0)) {
            Move(0);
            // Measured from the start point, so slow small steps add up. From (100, 100) to (106,
            // 108) the length is 10, which starts a drag at a threshold of 10.
            const bool dragging = DragThreshold() <= TruncatedLength(m_fingers[0].current - m_fingers[0].start);
            m_machineState = dragging ? 3 : 1;
        } else {
            m_machineState = 0;
        }
        return;
    case 3:
    case 4:
        if (n == 2 && IsFingerPresent(0)) {
            Track(0, 0);
            Track(1, 1);
            m_machineState = 6;
        } else if (n == 1 && IsFingerPresent(0)) {
            Move(0);
            m_machineState = 4;
        } else {
            m_machineState = 5;
        }
        return;
    case 6:
    case 7:
        if (n == 1 && (IsFingerPresent(0) || IsFingerPresent(1))) {
            // The finger that stays becomes slot 0 with a fresh start point, so the drag that
            // follows does not jump.
            Track(0, 0);
            m_machineState = 3;
        } else if (n == 2 && IsFingerPresent(0) && IsFingerPresent(1)) {
            Move(0);
            Move(1);
            m_machineState = 7;
        } else {
            m_machineState = 8;
        }
        return;
    default:
        if (n == 1 && IsTouchNew(m_touches[0].touchId)) {
            Track(0, 0);
            m_machineState = 1;
        } else if (n == 2 && IsTouchNew(m_touches[0].touchId) && IsTouchNew(m_touches[1].touchId)) {
            Track(0, 0);
            Track(1, 1);
            m_machineState = 6;
        } else {
            m_machineState = 0;
        }
        return;
    }
}

TouchGesture TouchTracker::MakeGesture(int32_t type) const
{
    const Finger& f0 = m_fingers[0];
    const Finger& f1 = m_fingers[1];
    TouchGesture gesture;
    gesture.type = type;
    gesture.time = m_currentTime;
    // Counts fingers still down, so a tap reports 0; its position survives because it comes from
    // m_fingers, not from the touch list.
    gesture.fingerCount = static_cast<int32_t>(std::min<size_t>(m_touches.size(), 2));
    gesture.position0 = f0.current;
    gesture.position1 = f1.current;
    const vector2di currentDifference = f0.current - f1.current;
    const vector2di previousDifference = f0.previous - f1.previous;
    // With fingers 300 apart now and 250 at the step before, the spread is 300 and its change 50.
    gesture.spread = TruncatedLength(currentDifference);
    gesture.spreadChange = gesture.spread - TruncatedLength(previousDifference);
    gesture.offsetLength = TruncatedLength(currentDifference - (f0.start - f1.start));
    gesture.movement = currentDifference - previousDifference;
    const float step = std::max(m_currentTime - m_previousTime, kMinimumTimeStep);
    gesture.speed = static_cast<float>(TruncatedLength(gesture.movement)) * step;
    return gesture;
}

void TouchTracker::Append(int32_t type)
{
    m_gestures.push_back(MakeGesture(type));
}

void TouchTracker::FlushPending()
{
    if (m_pending.type != TouchGesture::kNone) {
        m_gestures.push_back(m_pending);
    }
    m_pending = TouchGesture();
}

void TouchTracker::ReleaseHeldTap()
{
    if (m_pending.type != TouchGesture::kTap) {
        return;
    }
    // The first test lets a tap go at once if the option was switched off while it waited.
    if ((m_flags & kHoldTaps) == 0 || m_currentTime - m_pending.time > kDoubleTapWindow) {
        m_gestures.push_back(m_pending);
        m_pending = TouchGesture();
    }
}

void TouchTracker::Recognise(bool touchedBefore)
{
    const bool touchedNow = !m_touches.empty();
    if (touchedNow && !touchedBefore) {
        Append(TouchGesture::kFirstDown);
    }
    switch (m_machineState) {
    case 2:
        if (m_pending.type == TouchGesture::kTap) {
            // The held tap itself is changed, so the double tap keeps the first tap's position.
            // Flushing empties m_pending, and a third tap starts afresh.
            m_pending.type = TouchGesture::kDoubleTap;
            m_pending.time = m_currentTime;
            FlushPending();
            break;
        }
        FlushPending();
        if ((m_flags & kHoldTaps) == 0) {
            Append(TouchGesture::kTap);
        } else {
            // While this tap waits, the kAllUp below is queued at once, so a reader sees it before
            // the tap.
            m_pending = MakeGesture(TouchGesture::kTap);
        }
        break;
    case 3: {
        // Here and in the cases below, a tap still held goes out first, which keeps it ahead of
        // the newer gesture.
        FlushPending();
        TouchGesture began = MakeGesture(TouchGesture::kDragBegan);
        // The drag is noticed only past the threshold, so its beginning is reported where the
        // finger went down; the kDragMoved after it carries the present place.
        began.position0 = m_fingers[0].start;
        m_gestures.push_back(began);
        Append(TouchGesture::kDragMoved);
        break;
    }
    case 4:
        FlushPending();
        Append(TouchGesture::kDragMoved);
        break;
    case 5: {
        FlushPending();
        // The run that ends a drag moves no finger, so both gestures repeat the last known
        // position.
        Append(TouchGesture::kDragMoved);
        Append(TouchGesture::kDragEnded);
        if ((m_flags & kRecogniseSwipes) == 0) {
            break;
        }
        // Refers into m_gestures, which the Append of a swipe may reallocate; nothing may be read
        // through it after that.
        const TouchGesture& ended = m_gestures.back();
        const float swipeThreshold =
            static_cast<float>(m_screenWidth) * GameOptions::GetFloat("TouchSwipeThr") * 0.0001f;
        if (ended.speed > swipeThreshold) {
            const int ax = std::abs(ended.movement.X);
            const int ay = std::abs(ended.movement.Y);
            if (ax > ay) {
                Append(ended.movement.X > 0 ? TouchGesture::kSwipeRight : TouchGesture::kSwipeLeft);
            } else {
                Append(ax < ay && ended.movement.Y > 0 ? TouchGesture::kSwipeDown : TouchGesture::kSwipeUp);
            }
        }
        break;
    }
    case 6: {
        FlushPending();
        TouchGesture began = MakeGesture(TouchGesture::kTwoFingerBegan);
        began.position0 = m_fingers[0].start;
        began.position1 = m_fingers[1].start;
        m_gestures.push_back(began);
        Append(TouchGesture::kTwoFingerMoved);
        break;
    }
    case 7:
        FlushPending();
        Append(TouchGesture::kTwoFingerMoved);
        break;
    case 8:
        FlushPending();
        Append(TouchGesture::kTwoFingerMoved);
        Append(TouchGesture::kTwoFingerEnded);
        break;
    default:
        break;
    }
    if (!touchedNow && touchedBefore) {
        Append(TouchGesture::kAllUp);
    }
}

// A tap still held in m_pending is not in the queue, so an empty result does not rule one out.
TouchGesture TouchTracker::PopGesture()
{
    if (m_gestures.empty()) {
        return TouchGesture();
    }
    TouchGesture gesture = m_gestures.front();
    m_gestures.erase(m_gestures.begin());
    return gesture;
}

vector2di TouchTracker::GetTouchPosition(int index) const
{
    if (index >= 0 && index < static_cast<int>(m_touches.size())) {
        return vector2di(m_touches[index].x, m_touches[index].y);
    }
    // Just after the only finger lifts, index 0 still gives its place from before the last run.
    if (index >= 0 && index < static_cast<int>(m_previousTouches.size())) {
        return vector2di(m_previousTouches[index].x, m_previousTouches[index].y);
    }
    return vector2di(0, 0);
}

int32_t TouchTracker::GetTouchId(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_touches.size())) {
        return kNoTouch;
    }
    return m_touches[index].touchId;
}

bool TouchTracker::IsTouchCurrent(int32_t touchId) const
{
    return FindTouch(m_touches, touchId) != nullptr;
}

// Stays true through updates without events, since the previous list is only renewed by a run.
bool TouchTracker::IsTouchNew(int32_t touchId) const
{
    return IsTouchCurrent(touchId) && FindTouch(m_previousTouches, touchId) == nullptr;
}

// 0 is also a real coordinate, so ask IsTouchCurrent when the finger may be gone.
int TouchTracker::GetTouchX(int32_t touchId) const
{
    const TouchEntry* entry = FindTouch(m_touches, touchId);
    return entry ? entry->x : 0;
}

int TouchTracker::GetTouchY(int32_t touchId) const
{
    const TouchEntry* entry = FindTouch(m_touches, touchId);
    return entry ? entry->y : 0;
}

vector2di TouchTracker::GetTouchPositionById(int32_t touchId) const
{
    const TouchEntry* entry = FindTouch(m_touches, touchId);
    return entry ? vector2di(entry->x, entry->y) : vector2di(0, 0);
}
