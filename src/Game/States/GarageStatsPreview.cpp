/*
 * Shows a vehicle's upgrade levels as bars on a garage panel that slides in and out and has a part
 * that expands and collapses. Bind has to come first: it finds the clips and ties the four
 * segments to them. Play starts a segment, takes the button listeners away and sets m_Busy;
 * Update, called while the garage runs, drives the segments and gives the listeners back when none
 * plays any more. SetVehicle only sets bars and text and is independent of that cycle.
 */
#include "Game/States/GarageStatsPreview.h"

#include <cstdint>

#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/ListProtocol.h"
#include "Game/States/GS_GarageMode.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/NativeListenerFunction.h"

namespace garagestatspreview {

using Clip = GarageStatsPreview::Clip;

constexpr const char* kTapEvent = ListProtocol::kTapEvent;

// A segment is the stretch of the clip's frames between two labels. The arriving and the leaving
// one of a pair run on the same clip.
struct SegmentLabels {
    Clip clip;
    const char* from;
    const char* to;
};
// In the order of GarageStatsPreview::Segment.
constexpr SegmentLabels kSegmentLabels[GarageStatsPreview::kSegmentCount] = {
    {GarageStatsPreview::kPanel, "show", "open"},
    {GarageStatsPreview::kPanel, "hide", "close"},
    {GarageStatsPreview::kAnim, "show", "open"},
    {GarageStatsPreview::kAnim, "hide", "close"},
};

struct Text {
    Clip clip;
    const char* text;
};
constexpr Text kTexts[] = {
    {GarageStatsPreview::kTitle, "Type:"},
    {GarageStatsPreview::kSpeedTitle, "Speed"},
    {GarageStatsPreview::kAccelerationTitle, "Acceleration"},
    {GarageStatsPreview::kHandlingTitle, "Handling"},
    {GarageStatsPreview::kNitroTitle, "Boost"},
};
constexpr const char* kOpenLabel = "stats";
// The same for any vehicle; SetVehicle writes it without looking at the record.
constexpr const char* kTypeText = "A CAR";

// In the upgrade categories' order (engine, shifts, tires, nitro).
constexpr Clip kBlueBars[] = {GarageStatsPreview::kSpeedBlueBar, GarageStatsPreview::kAccelerationBlueBar,
                              GarageStatsPreview::kHandlingBlueBar, GarageStatsPreview::kNitroBlueBar};
constexpr Clip kGreenBars[] = {GarageStatsPreview::kSpeedGreenBar, GarageStatsPreview::kAccelerationGreenBar,
                               GarageStatsPreview::kHandlingGreenBar, GarageStatsPreview::kNitroGreenBar};
// SetVehicle indexes the bars and the record's levels with one category number, so a new upgrade
// type needs a bar in both tables.
static_assert(sizeof kBlueBars / sizeof kBlueBars[0] == UserData::kUpgradeTypeCount);

// Level n stands on frame n - 1. A level the bar has no frame for (a
// damaged profile) is reported and shown at the nearest end, not left at
// the previous vehicle's frame.
void StopBarAtLevel(swfcore::CharacterHandle& bar, int32_t level, const UserData::CarRecord& record)
{
    if (!bar.isValid()) {
        return;
    }
    swfcore::ASValue total;
    bar.getMember(total, swfcore::String("totalFrames"));
    // Computed in 64 bits, so that even the lowest int32_t level can have 1 taken off without
    // overflow. With 5 frames `last` is 4: level 3 stops at frame 2, level 0 gives -1 and is shown
    // at 0, level 9 gives 8 and is shown at 4.
    const int64_t last = int64_t{total.toInt()} - 1;
    int64_t frame = int64_t{level} - 1;
    // A bar that reports no frames has a `last` of -1; the upper limit is then left out, as there
    // is no end to go back to.
    if (frame < 0 || (last >= 0 && frame > last)) {
        ZKLegacy::Api::debug_out("GarageStatsPreview: vehicle \"%s\" has upgrade level %d, outside its bar",
                                 record.id.c_str(), static_cast<int>(level));
        frame = frame < 0 ? 0 : last;
    }
    bar.gotoAndStop(static_cast<int32_t>(frame));
}

// The garage's preview while the garage is on top and staying.
GarageStatsPreview* TopGaragePreview()
{
    ZKLegacy::System::gxGameState* top = ZKLegacy::System::gxStateStack::GetInstance()->GetCurrentState();
    if (top == nullptr || !top->IsType(GS_GarageMode::kTypeId)) {
        return nullptr;
    }
    auto* garage = dynamic_cast<GS_GarageMode*>(top);
    if (garage == nullptr || garage->IsStateBeingReleased()) {
        return nullptr;
    }
    return &garage->GetStatsPreview();
}

}  // namespace garagestatspreview

void GarageStatsPreview::Bind()
{
    FlashManager* flash = FlashManager::GetInstance();
    CFlashFX* movie = flash->GetMovie(GS_GarageMode::kMovie);
    for (int32_t i = 0; i < kClipCount; ++i) {
        // Emptied first, so that a second Bind without the movie doesn't leave clips of the
        // earlier one.
        m_Clips[i] = swfcore::CharacterHandle();
        if (movie != nullptr) {
            movie->Find(m_Clips[i], kClipPaths[i]);
        }
    }
    m_Clips[kBtnOpen].setMember(swfcore::String("label"), swfcore::ASValue(garagestatspreview::kOpenLabel));
    for (const garagestatspreview::Text& text : garagestatspreview::kTexts) {
        flash->SetTextByHandle(m_Clips[text.clip], text.text);
    }
    for (int32_t i = 0; i < kSegmentCount; ++i) {
        const garagestatspreview::SegmentLabels& labels = garagestatspreview::kSegmentLabels[i];
        // Needs the clip handles filled by the loop above.
        m_Segments[i].Init(m_Clips[labels.clip], labels.from, labels.to, false);
    }
    m_Clips[kPanel].setVisible(false);
    m_Busy = false;
    for (int32_t& segment : m_PairSegment) {
        segment = -1;
    }
    // Puts the expanding part at its closed end without setting m_Busy. No listener is added here:
    // the buttons first react after a segment that was really played has ended.
    Collapse(true);
}

void GarageStatsPreview::OpenPanel(bool instant)
{
    Play(kPanelIn, instant);
}

void GarageStatsPreview::ClosePanel(bool instant)
{
    Play(kPanelOut, instant);
}

void GarageStatsPreview::Expand(bool instant)
{
    Play(kExpand, instant);
}

void GarageStatsPreview::Collapse(bool instant)
{
    Play(kCollapse, instant);
}

void GarageStatsPreview::SetVehicle(const UserData::CarRecord* record)
{
    // Without a record the bars keep showing the last vehicle.
    if (record == nullptr) {
        return;
    }
    for (int32_t category = 0; category < UserData::kUpgradeTypeCount; ++category) {
        garagestatspreview::StopBarAtLevel(m_Clips[garagestatspreview::kBlueBars[category]],
                                           record->upgradeLevels[category], *record);
        // Back to the first frame, so nothing from an earlier vehicle remains on the green bar.
        m_Clips[garagestatspreview::kGreenBars[category]].gotoAndStop(0);
    }
    FlashManager::GetInstance()->SetTextByHandle(m_Clips[kType], garagestatspreview::kTypeText);
}

void GarageStatsPreview::Update()
{
    if (!m_Busy) {
        return;
    }
    bool playing = false;
    // Both pairs can run at once. If the panel stops first, its slot goes to -1, and the buttons
    // still wait for the other pair.
    for (int32_t& current : m_PairSegment) {
        if (current < 0) {
            continue;
        }
        ClipSegment& segment = m_Segments[current];
        if (!segment.IsPlaying()) {
            current = -1;
            continue;
        }
        segment.Update();
        playing = true;
    }
    if (playing) {
        return;
    }
    m_Busy = false;
    // Play removed both listeners before it set m_Busy, so this leaves one of each, however many
    // segments were started meanwhile.
    AddListeners();
}

void GarageStatsPreview::Play(Segment segment, bool instant)
{
    ClipSegment& played = m_Segments[segment];
    // The instant way leaves m_Busy and the listeners as they are. The segment's update is called
    // by hand, since this class's Update returns early when not busy.
    if (instant) {
        played.GetClip().gotoAndStop(played.GetToFrame());
        played.Update();
        m_PairSegment[PairOf(segment)] = segment;
        return;
    }
    const int32_t frame = played.GetClip().getCurrentFrame();
    // With a segment from frame 10 to 20, a clip anywhere on 10 to 20 is already playing it or
    // standing at its end, so the call changes nothing and the listeners stay.
    if (frame >= played.GetFromFrame() && frame <= played.GetToFrame()) {
        return;
    }
    // Taken away before the clip moves, so a tap can't start the opposite segment halfway through.
    RemoveListeners();
    if (segment == kPanelIn) {
        // The panel shows itself again on its first arriving frame. Hidden
        // only when it does arrive: a panel already in has no such frame
        // left to play and would stay hidden.
        m_Clips[kPanel].setVisible(false);
    }
    played.Restart(true);
    // One slot per pair: the new segment replaces its opposite there, and Update follows only the
    // new one.
    m_PairSegment[PairOf(segment)] = segment;
    m_Busy = true;
}

void GarageStatsPreview::AddListeners()
{
    m_Clips[kBtnOpen].addEventListener(garagestatspreview::kTapEvent, &OnStatsOpenTapped,
                                       reinterpret_cast<uintptr_t>(this), false, 0);
    m_Clips[kBtnClose].addEventListener(garagestatspreview::kTapEvent, &OnStatsCloseTapped,
                                        reinterpret_cast<uintptr_t>(this), false, 0);
}

// Event name and callback must match those in AddListeners, or the listener stays.
void GarageStatsPreview::RemoveListeners()
{
    m_Clips[kBtnOpen].removeEventListener(garagestatspreview::kTapEvent, &OnStatsOpenTapped, false);
    m_Clips[kBtnClose].removeEventListener(garagestatspreview::kTapEvent, &OnStatsCloseTapped, false);
}

// Finds the preview through the state stack instead of the userData given at registration, so a
// tap that arrives when the garage is covered or leaving has no effect.
void GarageStatsPreview::OnStatsOpenTapped(swfcore::NativeEventCall&)
{
    if (GarageStatsPreview* preview = garagestatspreview::TopGaragePreview()) {
        preview->Expand(false);
    }
}

void GarageStatsPreview::OnStatsCloseTapped(swfcore::NativeEventCall&)
{
    if (GarageStatsPreview* preview = garagestatspreview::TopGaragePreview()) {
        preview->Collapse(false);
    }
}
