/*
 * Divides the town's track network into areas and carries each area from locked to complete.
 * BuildExpansions makes one record per track, LoadExpansionStates fills in the kept states, and
 * UpdateExpansions then advances the records with time. The purchase methods and RevealExpansion
 * change a record from outside that loop by setting its state and times, and the next update acts
 * on them. Area 0 is the base: it gets a record but no state machine. The flash level and
 * direction are shared by all areas, and the reveal steps wait for the flash to come to rest.
 * SaveExpansions stores the states before the map, and ClearExpansions stores them before it drops
 * the records.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "Core/Easing.h"
#include "Core/GameUtils.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Quests/QuestManager.h"
#include "Game/Scene/SceneUtils.h"
#include "Game/States/GS_NotEnough.h"
#include "Game/States/GS_TycoonMode.h"
#include "Game/States/GS_TycoonUnlock.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameOptions/GameOptions.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ZKLegacy/Commons.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"

// The map's expansion areas: their records built from the track network,
// the state machine every frame, the purchase (unlock with coins, rush with
// cash) through the unlock popup, the reveal's flash and the profile's
// copy of the states.

namespace gstycoonmodeexpansions {

using tessel::core::aabbox3df;
using tessel::core::vector2df;
using tessel::core::vector3df;

// The states are compared by order as well as by equality: pieces show above kLocked, outlines are
// on above kBuilt, neighbours open from kRevealed, and kComplete and beyond count as done. They
// also go into the profile as these numbers, so a new state can't be slipped in between without
// touching both.
constexpr int32_t kLocked = 0;
constexpr int32_t kAvailable = 1;
constexpr int32_t kPreviewed = 2;
constexpr int32_t kBuilding = 3;
constexpr int32_t kRushed = 4;
constexpr int32_t kBuilt = 5;
constexpr int32_t kRevealing = 6;
constexpr int32_t kRevealed = 7;
constexpr int32_t kComplete = 8;
// The state of area 0, set by BuildExpansions and not read from the profile. Being the highest
// value, it passes the tests for revealed and complete, so areas next to the base can open from
// the start.
constexpr int32_t kBase = 9;

// The values of m_PurchaseKind. 0 means that no purchase is pending; UpdateExpansion sets it when
// a rush comes too late.
constexpr int32_t kKindUnlock = 1;
constexpr int32_t kKindRush = 2;

// The tutorial's expansion lesson: the purchase is confirmed at 51, the
// construction is watched at 52 and its end moves on to 53.
constexpr int32_t kStepConfirm = 51;
constexpr int32_t kStepWatch = 52;
constexpr int32_t kStepBuilt = 53;

// The quest task that counts completed expansions.
constexpr int32_t kTaskExpansions = 5;

// A piece's full height, the scale of a model of one cell.
constexpr float kFullScale = 300.0f;
// The preview pulses the pieces from 1 to 1 + this.
constexpr float kPreviewDarkness = 0.7f;
// The progress the road-work visuals get before a construction starts, and
// the range they get while it runs.
constexpr float kProgressIdle = 0.01f;
constexpr float kProgressFirst = 0.01f;
constexpr float kProgressLast = 0.99f;
// The flash ends below (above) these levels.
constexpr float kFlashLow = 0.05f;
// Each step of the flash covers a share of the way left, so the level nears its end without
// landing on it. Past these limits UpdateExpansionFlash sets the exact 1 or 0 that the reveal
// steps compare with.
constexpr float kFlashHigh = 0.95f;

// The records that hold no point: a record without a model has no area.
const aabbox3df kNoBounds(1.0f, 1.0f, 1.0f, -1.0f, -1.0f, -1.0f);

// Looks at X alone, which is enough to tell the inverted kNoBounds (1 to -1) from a real box.
bool IsEmpty(const aabbox3df& box)
{
    return box.MinEdge.X > box.MaxEdge.X;
}

// The first box replaces the empty marker instead of joining it, so the marker's own corners never
// become part of an area.
void AddBox(aabbox3df& bounds, const aabbox3df& box)
{
    if (IsEmpty(bounds)) {
        bounds = box;
    } else {
        bounds.addInternalBox(box);
    }
}

// The node's world box: its meshes', or its own transformed box when the
// subtree has no mesh (a plain node the caller boxed itself).
bool NodeWorldBox(tessel::scene::ISceneNode* node, aabbox3df& box)
{
    // Without a node the box is left as it was, so callers must use it only when the result is
    // true.
    if (node == nullptr) {
        return false;
    }
    if (SceneUtils::GetModelWorldBox(box, node)) {
        return true;
    }
    box = node->getTransformedBoundingBox();
    return true;
}

// Prefers the node's absolute position, which is right only once the world matrices are up to
// date; BuildExpansions walks the map's root before it calls this.
vector3df ObjectPosition(const TycoonObject& object)
{
    const tessel::scene::ISceneNode* node = object.GetSceneNode();
    return node != nullptr ? node->getAbsolutePosition() : object.GetWorldPosition();
}

// The share of the construction done at `now`. A construction of no time
// (its end at or before its start) is done: without this its first frame
// would divide 0 by 0.
double Fraction(const ExpansionRecord& record, double now)
{
    // The result isn't clamped. From 100 to 400, a `now` of 250 gives 0.5 and one of 460 gives
    // 1.2. UpdateExpansion clamps it for the visuals and takes 1 or more as finished.
    const double span = record.EndTime - record.StartTime;
    return span > 0.0 ? (now - record.StartTime) / span : 1.0;
}

void Play(const char* label)
{
    if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
        sound->Play(label);
    }
}

// The clock in which StartTime and EndTime are kept, in seconds. Times from another clock must not
// be mixed into the records.
double Now()
{
    return GS_StateBase::GetWallTime();
}

int32_t Step()
{
    return TutorialManager::GetInstance()->GetStep();
}

}  // namespace gstycoonmodeexpansions

// Makes the records anew from the track network and puts them all back to base or locked. What the
// old records held is gone afterwards, so the states have to be loaded again, and the paths built
// again, as RefreshExpansions does.
void GS_TycoonMode::BuildExpansions()
{
    using namespace gstycoonmodeexpansions;
    // The models go back to the pool before the list is assigned again below, which drops the
    // pointers to them.
    for (auto& icon : m_SwitchIcons) {
        ReturnPooledModel(icon.first);
    }
    m_TrackNetwork.Build();
    m_Expansions.clear();
    // A negative count would turn into a huge size once cast, hence the floor of 0.
    m_Expansions.resize(static_cast<size_t>(std::max(0, m_TrackNetwork.GetTrackCount())));
    m_SwitchIcons.assign(static_cast<size_t>(m_TrackNetwork.GetJunctionCount()), {nullptr, RandomSpin()});

    // A map without a track network has no expansion areas: its objects
    // join none.
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    int32_t strays = 0;
    int32_t firstStray = 0;
    if (!m_Expansions.empty()) {
        for (int32_t d = 0; d < objects->getNumDecorations(); ++d) {
            TycoonObject* decoration = objects->getDecorationFromIndex(d);
            if (decoration == nullptr) {
                continue;
            }
            // A decoration's group id is the index of the expansion it belongs to.
            const int32_t b = decoration->GetGroupId();
            if (b < 0 || static_cast<size_t>(b) >= m_Expansions.size()) {
                // Keeps the index of the first stray only. The rest are just counted, so that a
                // bad map gives one message instead of one per decoration.
                firstStray = strays == 0 ? b : firstStray;
                ++strays;
                continue;
            }
            const std::vector<TrackItem*>& pieces = m_TrackNetwork.GetExpansionPieces(b);
            const vector3df at = decoration->GetWorldPosition();
            // The piece nearest to the decoration decides when the decoration appears during
            // construction. It stays -1 in an area without pieces, and -1 is below any count of
            // revealed pieces, so such a decoration needs to wait for none.
            int32_t nearest = -1;
            float nearestDistance = std::numeric_limits<float>::max();
            for (size_t p = 0; p < pieces.size(); ++p) {
                const float distance = pieces[p]->GetWorldPosition().getDistanceFromSQ(at);
                // Squared distances are enough for a comparison. On a tie the earlier piece is
                // kept, so the decoration appears with the sooner of the two.
                if (distance < nearestDistance) {
                    nearest = static_cast<int32_t>(p);
                    nearestDistance = distance;
                }
            }
            ExpansionRecord& record = m_Expansions[static_cast<size_t>(b)];
            // The two lists run in parallel: entry d of DecorationPieces belongs to entry d of
            // Decorations. Add or remove in both or the construction shows decorations at the
            // wrong piece.
            record.Decorations.push_back(decoration);
            record.DecorationPieces.push_back(nearest);
        }
    }
    if (strays > 0) {
        ZKLegacy::Api::debug_out(
            "GS_TycoonMode::BuildExpansions: %d decoration(s) of expansion indices the track network lacks "
            "(the first: %d) join no expansion",
            static_cast<int>(strays), static_cast<int>(firstStray));
    }

    // A map just loaded has drawn no frame yet: its nodes' world matrices
    // are still those of the origin until they are walked.
    if (tessel::scene::ISceneNode* root = TycoonMapManager::GetInstance()->GetMapRootNode()) {
        root->updateAbsolutePositionRecursive(true, true);
    }
    for (size_t i = 0; i < m_Expansions.size(); ++i) {
        ExpansionRecord& record = m_Expansions[i];
        record.State = i == 0 ? kBase : kLocked;
        record.Bounds = kNoBounds;
        const std::vector<TrackItem*>& pieces = m_TrackNetwork.GetExpansionPieces(static_cast<int32_t>(i));
        // Shared by both loops below; it is read only after NodeWorldBox has filled it.
        aabbox3df box;
        for (const TrackItem* piece : pieces) {
            if (NodeWorldBox(piece->GetSceneNode(), box)) {
                AddBox(record.Bounds, box);
            }
        }
        for (const TycoonObject* decoration : record.Decorations) {
            if (NodeWorldBox(decoration->GetSceneNode(), box)) {
                AddBox(record.Bounds, box);
            }
        }
        // The icon sits at the area's first piece. An area without pieces keeps the record's
        // initial position.
        if (!pieces.empty()) {
            record.IconPosition = ObjectPosition(*pieces.front());
            record.IconPosition2 = record.IconPosition;
        }
        // An expansion that meets no junction can never be unlocked: said
        // here once rather than on every frame's test.
        const TownRoadTrack* track = m_TrackNetwork.GetTrack(static_cast<int32_t>(i));
        // The same condition CanUnlockExpansion tests: a junction at the start of the first road
        // or at the end of the last.
        const bool joined = track != nullptr && !track->roads.empty() &&
                            (track->roads.front()->from != nullptr || track->roads.back()->to != nullptr);
        if (i > 0 && !pieces.empty() && !joined) {
            ZKLegacy::Api::debug_out("GS_TycoonMode::BuildExpansions: expansion %d meets no junction; it stays locked",
                                     static_cast<int>(i));
        }
    }
}

// Copies the profile's slots into the records and brings visibility in line with them. Index 0 is
// passed over and keeps kBase; without a profile the other areas stay locked as BuildExpansions
// left them.
void GS_TycoonMode::LoadExpansionStates()
{
    using namespace gstycoonmodeexpansions;
    UserData* profile = DataManager::GetUserData();
    for (size_t i = 0; i < m_Expansions.size(); ++i) {
        ExpansionRecord& record = m_Expansions[i];
        if (i >= 1 && profile != nullptr) {
            int32_t state = 0;
            double start = 0.0;
            double end = 0.0;
            profile->GetExpansionSlot(static_cast<int32_t>(i), &state, &start, &end);
            record.State = state;
            record.StartTime = start;
            record.EndTime = end;
        }
        // Pieces show from kAvailable on, decorations only from kComplete on. For an area under
        // construction the decorations start hidden again, and UpdateExpansion brings them back
        // one by one.
        SetExpansionPiecesVisible(static_cast<int32_t>(i), record.State > kLocked);
        SetExpansionDecorationsVisible(static_cast<int32_t>(i), record.State > kRevealed);
    }
}

// Writes the records to the profile's slots, with the two passing states turned back to ones that
// can be resumed. kRevealed is stored as it is: after loading, UpdateExpansion completes the area
// if the flash rests below full.
void GS_TycoonMode::SaveExpansionStates()
{
    using namespace gstycoonmodeexpansions;
    UserData* profile = DataManager::GetUserData();
    if (profile == nullptr) {
        return;
    }
    bool changed = false;
    for (size_t i = 0; i < m_Expansions.size(); ++i) {
        const ExpansionRecord& record = m_Expansions[i];
        // An open popup is not kept: the expansion is offered again. A flash
        // that was rising waits for the player's tap again, so that the
        // reveal's own steps still run.
        int32_t state = record.State;
        if (state == kPreviewed) {
            state = kAvailable;
        } else if (state == kRevealing) {
            state = kBuilt;
        }
        int32_t oldState = 0;
        double oldStart = 0.0;
        double oldEnd = 0.0;
        const auto index = static_cast<int32_t>(i);
        // The slot is read before and after the write, so `changed` tells what the profile really
        // holds. A value that the profile didn't take over doesn't mark it as changed.
        profile->GetExpansionSlot(index, &oldState, &oldStart, &oldEnd);
        profile->SetExpansionSlot(index, state, record.StartTime, record.EndTime);
        int32_t newState = 0;
        double newStart = 0.0;
        double newEnd = 0.0;
        profile->GetExpansionSlot(index, &newState, &newStart, &newEnd);
        changed = changed || newState != oldState || newStart != oldStart || newEnd != oldEnd;
    }
    // The slots do not mark the profile themselves; a changed one must reach
    // the save.
    if (changed) {
        profile->SetChanged(true);
    }
}

// Construction replaces track pieces with other templates, so the states and the map belong
// together and are stored in one go, the states first.
void GS_TycoonMode::SaveExpansions()
{
    SaveExpansionStates();
    // Without a loaded map (a builder over no map) there is no file to
    // write: the states stay in the profile.
    TycoonMapManager* maps = TycoonMapManager::GetInstance();
    if (!maps->GetCurrentMapName().empty()) {
        maps->SaveCurrentMap(false);
    }
}

// The order matters: the records must exist before states are loaded into them, and the outlines
// are chosen by those states. The paths come from the newly built network and go into the new
// records, which start without one.
void GS_TycoonMode::RefreshExpansions()
{
    BuildExpansions();
    LoadExpansionStates();
    UpdateSwitchIcons();
    UpdateExpansionOutlines();
    BuildExpansionPaths();
}

// The states are saved first, since after the records are cleared the save would loop over
// nothing. The guides are taken down while the list still tells which areas there are.
void GS_TycoonMode::ClearExpansions()
{
    SaveExpansionStates();
    for (auto& icon : m_SwitchIcons) {
        ReturnPooledModel(icon.first);
    }
    for (size_t i = 1; i < m_Expansions.size(); ++i) {
        RemoveExpansionGuide(static_cast<int32_t>(i));
    }
    m_TrackNetwork.Clear();
    m_Expansions.clear();
    m_SwitchIcons.clear();
}

// Counts and also hands the result to the data manager. Area 0 is left out because kBase would
// count as complete: the states 9, 8, 3, 8 give 2.
int32_t GS_TycoonMode::CountCompletedExpansions()
{
    using namespace gstycoonmodeexpansions;
    int32_t count = 0;
    for (size_t i = 1; i < m_Expansions.size(); ++i) {
        count += m_Expansions[i].State >= kComplete ? 1 : 0;
    }
    DataManager::GetInstance()->SetCompletedExpansionCount(count);
    return count;
}

// The base isn't counted. With no records at all the result is -1, so callers can't take it for a
// size unchecked.
int32_t GS_TycoonMode::GetExpansionCount() const
{
    return static_cast<int32_t>(m_Expansions.size()) - 1;
}

tessel::core::vector3df GS_TycoonMode::GetExpansionIconPosition(int32_t expansion) const
{
    using namespace gstycoonmodeexpansions;
    if (expansion < 0 || static_cast<size_t>(expansion) >= m_Expansions.size()) {
        return {};
    }
    return m_Expansions[static_cast<size_t>(expansion)].IconPosition;
}

bool GS_TycoonMode::IsExpansionAvailable(int32_t expansion) const
{
    using namespace gstycoonmodeexpansions;
    return expansion >= 0 && static_cast<size_t>(expansion) < m_Expansions.size() &&
           m_Expansions[static_cast<size_t>(expansion)].State == kAvailable;
}

// An index outside the records gives false, so an object that belongs to no expansion isn't
// treated as part of an unfinished one.
bool GS_TycoonMode::IsExpansionIncomplete(int32_t expansion) const
{
    using namespace gstycoonmodeexpansions;
    return expansion >= 0 && static_cast<size_t>(expansion) < m_Expansions.size() &&
           m_Expansions[static_cast<size_t>(expansion)].State < kComplete;
}

bool GS_TycoonMode::IsExpansionIncomplete(const TycoonObject* object) const
{
    return object != nullptr && IsExpansionIncomplete(object->GetGroupId());
}

// kBuilt counts too: a finished area that still waits for its reveal keeps the guides of the
// available ones hidden.
bool GS_TycoonMode::IsExpansionInProgress(int32_t expansion) const
{
    using namespace gstycoonmodeexpansions;
    if (expansion < 0 || static_cast<size_t>(expansion) >= m_Expansions.size()) {
        return false;
    }
    const int32_t state = m_Expansions[static_cast<size_t>(expansion)].State;
    return state == kBuilding || state == kRushed || state == kBuilt;
}

// Returns the lowest such index, or -1 if no construction is under way. Index 0 is skipped since
// the base is never built.
int32_t GS_TycoonMode::FindExpansionInProgress()
{
    for (size_t i = 1; i < m_Expansions.size(); ++i) {
        if (IsExpansionInProgress(static_cast<int32_t>(i))) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// An area can open when the areas at all of its joined ends are at least revealed. If area 2 lies
// between the base (9) and area 1, it stays locked while area 1 is building (3) and opens once
// that one reaches 7.
bool GS_TycoonMode::CanUnlockExpansion(int32_t expansion)
{
    using namespace gstycoonmodeexpansions;
    if (expansion < 0 || static_cast<size_t>(expansion) >= m_Expansions.size()) {
        return false;
    }
    if (expansion == 0) {
        return true;
    }
    const TownRoadTrack* track = m_TrackNetwork.GetTrack(expansion);
    if (track == nullptr || track->roads.empty()) {
        return false;
    }
    // The areas at the two ends: where its first road starts and its last
    // ends. An end without a junction (a dead end) asks nothing; with no
    // junction at all nothing joins the expansion to the map.
    const TrackJunction* ends[] = {track->roads.front()->from, track->roads.back()->to};
    bool joined = false;
    for (const TrackJunction* junction : ends) {
        if (junction == nullptr) {
            continue;
        }
        joined = true;
        // A junction that has a piece gives that piece's track number as the neighbouring area;
        // one without a piece gives its own id. A number outside the records refuses the unlock.
        const int32_t neighbour = junction->piece != nullptr ? junction->piece->GetTrackNumber() : junction->id;
        if (neighbour < 0 || static_cast<size_t>(neighbour) >= m_Expansions.size() ||
            m_Expansions[static_cast<size_t>(neighbour)].State < kRevealed) {
            return false;
        }
    }
    return joined;
}

// Returns the first area in index order whose box holds the point, so where boxes overlap the
// lower index wins. The base can be found as well; -1 means no area was hit.
int32_t GS_TycoonMode::FindExpansionAt(const tessel::core::vector2di& screenPoint)
{
    using namespace gstycoonmodeexpansions;
    const vector3df ground =
        m_Camera.screenToGround(vector2df(static_cast<float>(screenPoint.X), static_cast<float>(screenPoint.Y)));
    for (size_t i = 0; i < m_Expansions.size(); ++i) {
        const aabbox3df& bounds = m_Expansions[i].Bounds;
        if (IsEmpty(bounds)) {
            continue;
        }
        // The ground may lie a little under or over flat pieces: only where
        // it is on the map counts.
        vector3df level = ground;
        level.Y = bounds.getCenter().Y;
        if (bounds.isPointInside(level)) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

int32_t GS_TycoonMode::FindNearestAvailableExpansion()
{
    using namespace gstycoonmodeexpansions;
    const vector3df look = m_Camera.getLookPoint();
    int32_t nearest = -1;
    float nearestDistance = std::numeric_limits<float>::max();
    for (size_t i = 1; i < m_Expansions.size(); ++i) {
        const ExpansionRecord& record = m_Expansions[i];
        if (record.State != kAvailable) {
            continue;
        }
        // Measures from where the area's path begins. Until BuildExpansionPaths has filled the
        // path, the icon's position stands in.
        const vector3df start = record.Path.GetNodeCount() > 0 ? record.Path.GetNodePosition(0) : record.IconPosition;
        const float distance = start.getDistanceFromSQ(look);
        if (distance < nearestDistance) {
            nearest = static_cast<int32_t>(i);
            nearestDistance = distance;
        }
    }
    return nearest;
}

// Shows the whole area while the unlock popup is open. StartTime serves here as the start of the
// pulse, not of a construction; StartExpansionConstruction writes both times later.
void GS_TycoonMode::PreviewExpansion(int32_t expansion)
{
    using namespace gstycoonmodeexpansions;
    if (expansion < 0 || static_cast<size_t>(expansion) >= m_Expansions.size()) {
        return;
    }
    ExpansionRecord& record = m_Expansions[static_cast<size_t>(expansion)];
    record.State = kPreviewed;
    record.StartTime = Now();
    SetExpansionPiecesVisible(expansion, true);
    SetExpansionDecorationsVisible(expansion, true);
    UpdateExpansionOutlines();
    m_Camera.panTo(record.Bounds.getCenter());
}

// Undoes what PreviewExpansion showed, whether the purchase is cancelled, refused or confirmed.
// The state is set before the outlines are updated, since a record still at kPreviewed would keep
// its outline.
void GS_TycoonMode::ResetExpansionToAvailable(int32_t expansion)
{
    using namespace gstycoonmodeexpansions;
    if (expansion < 0 || static_cast<size_t>(expansion) >= m_Expansions.size()) {
        return;
    }
    m_Expansions[static_cast<size_t>(expansion)].State = kAvailable;
    SetExpansionPiecesVisible(expansion, true);
    SetExpansionDecorationsVisible(expansion, false);
    SetExpansionPiecesDarkness(expansion, 1.0f);
    UpdateExpansionOutlines();
    HideConstructionVisuals();
}

void GS_TycoonMode::StartExpansionConstruction(int32_t expansion)
{
    using namespace gstycoonmodeexpansions;
    if (expansion < 0 || static_cast<size_t>(expansion) >= m_Expansions.size()) {
        return;
    }
    ExpansionRecord& record = m_Expansions[static_cast<size_t>(expansion)];
    record.State = kBuilding;
    record.StartTime = Now();
    // The data manager gives minutes and the clock runs in seconds: 5 minutes started at 1000 end
    // at 1300. With 0 minutes both times are equal, Fraction returns 1 and the next update
    // finishes the construction.
    record.EndTime = record.StartTime + 60.0 * DataManager::GetInstance()->GetExpansionBuildMinutes();
    SaveExpansions();
}

void GS_TycoonMode::RushExpansion(int32_t expansion)
{
    using namespace gstycoonmodeexpansions;
    if (expansion < 0 || static_cast<size_t>(expansion) >= m_Expansions.size()) {
        return;
    }
    ExpansionRecord& record = m_Expansions[static_cast<size_t>(expansion)];
    const double now = Now();
    // Must be taken before the times are overwritten, as it is worked out from the old ones.
    const double f = Fraction(record, now);
    const double delay = GameOptions::GetInt("TY_EXP_rush_delay");
    record.StartTime = now - delay * f;
    record.EndTime = record.StartTime + delay;
    record.State = kRushed;
    SaveExpansions();
}

// Only starts the flash rising and marks the area; UpdateExpansion does the rest when the flash
// comes to rest. Nothing is saved here, and a save in between stores the area as kBuilt.
void GS_TycoonMode::RevealExpansion(int32_t expansion)
{
    using namespace gstycoonmodeexpansions;
    if (expansion < 0 || static_cast<size_t>(expansion) >= m_Expansions.size()) {
        return;
    }
    ExpansionRecord& record = m_Expansions[static_cast<size_t>(expansion)];
    m_ExpansionFlashDir = 1.0f;
    m_Camera.panTo(record.Bounds.getCenter());
    record.State = kRevealing;
}

// Starts at 1: the base has no steps to go through. One area opening can let its neighbour open
// later in the same pass or in the next.
void GS_TycoonMode::UpdateExpansions(float dt)
{
    SpinSwitchIcons();
    for (size_t i = 1; i < m_Expansions.size(); ++i) {
        UpdateExpansion(static_cast<int32_t>(i), dt);
    }
}

// Runs one step of an area's state machine; dt is in milliseconds, while the construction itself
// follows the clock. A change of state generally takes effect in the next call. Opening a preview,
// confirming a purchase and starting the reveal happen in other methods.
void GS_TycoonMode::UpdateExpansion(int32_t expansion, float dt)
{
    using namespace gstycoonmodeexpansions;
    if (expansion < 1 || static_cast<size_t>(expansion) >= m_Expansions.size()) {
        return;
    }
    const auto index = static_cast<size_t>(expansion);
    const double now = Now();
    switch (m_Expansions[index].State) {
    case kLocked:
        if (CanUnlockExpansion(expansion)) {
            m_Camera.loadBounds();
            m_Expansions[index].State = kAvailable;
        }
        break;
    case kAvailable:
        // The guide to an available area is shown only while nothing is being built; a
        // construction anywhere on the map takes it away.
        if (FindExpansionInProgress() < 0) {
            ShowExpansionGuide(expansion, false);
        } else {
            RemoveExpansionGuide(expansion);
        }
        UpdateConstructionVisuals(expansion, kProgressIdle, false);
        SetExpansionPiecesVisible(expansion, true);
        break;
    case kPreviewed: {
        ShowExpansionGuide(expansion, true);
        UpdateConstructionVisuals(expansion, kProgressIdle, false);
        const double t = GameOptions::GetFloat("TY_EXP_preview_easing_speed") * (now - m_Expansions[index].StartTime);
        // Maps a wave between -1 and 1 onto 0 to 1, the input the easing curve gets: -1 gives 0, 0
        // gives 0.5 and 1 gives 1.
        const float w = GameUtils::Waveform(static_cast<float>(t), GameUtils::kWaveTriangle) * 0.5f + 0.5f;
        // The option is data: a curve the table lacks would read past it.
        const int curve = std::clamp(GameOptions::GetInt("TY_EXP_preview_easing_curve"), 0,
                                     static_cast<int32_t>(Easing::kCurveCount) - 1);
        // An eased value of 0 leaves the pieces at 1.0 and one of 1 takes them to 1.7.
        // ResetExpansionToAvailable sets them back to 1.
        SetExpansionPiecesDarkness(expansion, Easing::Evaluate(w, curve) * kPreviewDarkness + 1.0f);
        break;
    }
    case kBuilding:
    case kRushed:
    case kBuilt: {
        RemoveExpansionGuide(expansion);
        const ExpansionRecord& record = m_Expansions[index];
        const int32_t state = record.State;
        const double fraction = Fraction(record, now);
        const double remaining = record.EndTime - now;
        // A construction of no time has nothing to rush.
        bool rushable = false;
        if (state == kBuilding && record.EndTime > record.StartTime) {
            // With a limit of 30 and 20 seconds left, the rush is no longer offered. A rush popup
            // that is still open loses its purchase here, so that confirming it takes no cash.
            if (GameOptions::GetInt("TY_EXP_rush_toolate") > remaining) {
                if (m_PurchaseKind == kKindRush) {
                    m_PurchaseKind = 0;
                }
            } else {
                rushable = true;
            }
        }
        UpdateConstructionVisuals(expansion, std::clamp(static_cast<float>(fraction), kProgressFirst, kProgressLast),
                                  rushable);

        // A copy: a swap may empty the network's lists.
        std::vector<TrackItem*> pieces = m_TrackNetwork.GetExpansionPieces(expansion);
        // A built area counts all its pieces as revealed. While building, the path tells how many
        // pieces the progress has reached, clamped because the number limits the indexing below.
        size_t revealed = pieces.size();
        if (state != kBuilt) {
            const float t = std::clamp(static_cast<float>(fraction), 0.0f, 1.0f);
            revealed = static_cast<size_t>(
                std::clamp(m_Expansions[index].Path.GetPieceIndexAt(t), 0, static_cast<int32_t>(pieces.size())));
        }
        for (size_t p = 0; p < revealed; ++p) {
            TycoonObject* piece = pieces[p];
            tessel::scene::ISceneNode* node = piece->GetSceneNode();
            // Read before the swap, which puts another object in the piece's place. The new piece
            // takes over the width and length, and only its height starts from 0.
            vector3df scale = node != nullptr ? node->getScale() : vector3df(kFullScale);
            // Gives an object just on the first pass over a dirt piece; later frames get null and
            // take the growing branch.
            if (TycoonObject* clean = SwapPieceSurface(piece, false)) {
                clean->setOutline(false);
                scale.Y = 0.0f;
                UpdateNeighbourFlag(clean);
                piece = clean;
                // The local list must follow the swap, or the finishing steps below would work on
                // the replaced object.
                pieces[p] = clean->AsTrackItem();
            } else {
                // Covers a share of the missing height each frame, so the growth slows toward the
                // end. At 100 ms per frame a new piece goes from 0 to 30 and then to 57 of its
                // 300. A built piece is already at full height and stays there.
                scale.Y += (kFullScale - scale.Y) * dt * 0.001f;
            }
            if (tessel::scene::ISceneNode* grown = piece->GetSceneNode()) {
                grown->setScale(scale);
            }
        }

        // Starts at most one decoration per frame, and none while a replace target is set. A
        // decoration whose nearest piece has index 3 follows once at least 4 pieces are revealed.
        if (m_ReplaceTarget == nullptr) {
            const ExpansionRecord& current = m_Expansions[index];
            for (size_t d = 0; d < current.Decorations.size(); ++d) {
                TycoonObject* decoration = current.Decorations[d];
                const tessel::scene::ISceneNode* node = decoration != nullptr ? decoration->GetSceneNode() : nullptr;
                if (node != nullptr && !node->isVisible() &&
                    current.DecorationPieces[d] < static_cast<int32_t>(revealed)) {
                    PlayReplaceEffect(decoration, kEffectSell);
                    break;
                }
            }
        }

        // Runs once, on the step into kBuilt. The path may not have reached every piece, for
        // instance when the time ran out between two updates, so the remaining dirt pieces are
        // swapped here and all are set to full height.
        if (fraction >= 1.0 && m_Expansions[index].State != kBuilt) {
            for (TrackItem*& piece : pieces) {
                if (piece == nullptr) {
                    continue;
                }
                if (TycoonObject* clean = SwapPieceSurface(piece, false)) {
                    piece = clean->AsTrackItem();
                }
            }
            // Set before SaveExpansions below, so that the finished state is the one stored.
            m_Expansions[index].State = kBuilt;
            for (TrackItem* piece : pieces) {
                if (tessel::scene::ISceneNode* node = piece != nullptr ? piece->GetSceneNode() : nullptr) {
                    node->setScale(vector3df(kFullScale));
                }
            }
            // The lesson moves on only from its own step; a construction that ends at another time
            // leaves the tutorial alone.
            if (Step() == kStepWatch) {
                TutorialManager::GetInstance()->SetStep(kStepBuilt);
            }
            SaveExpansions();
        }
        break;
    }
    case kRevealing:
    case kRevealed:
        RemoveExpansionGuide(expansion);
        // While the flash moves there is nothing to do. It comes to rest twice: at 1, where the
        // area is revealed, and at 0, where it is completed.
        if (m_ExpansionFlashDir != 0.0f) {
            break;
        }
        // The exact comparison works because UpdateExpansionFlash sets precisely 1 when the rise
        // ends.
        if (m_ExpansionFlashLevel != 1.0f) {
            // The flash has fallen back: the expansion is complete.
            m_ExpansionFlashLevel = 0.0f;
            SetExpansionDecorationsVisible(expansion, true);
            // Comes before the save and before the count for the quest, as both read the state.
            m_Expansions[index].State = kComplete;
            SaveExpansions();
            UpdateSwitchIcons();
            QuestManager::ProgressEvent event;
            event.type = kTaskExpansions;
            // The count leaves out the base and one is added, so the first completed expansion
            // reports 2.
            event.amount = CountCompletedExpansions() + 1;
            event.level = 0;
            event.extra = -1;
            QuestManager::GetInstance()->ReportProgress(event);
        } else {
            // The screen is white: the area changes behind it.
            HideConstructionVisuals();
            SetExpansionDecorationsVisible(expansion, true);
            m_ExpansionFlashDir = -1.0f;
            // The state is still kRevealing here, which already lies above kBuilt, so the outlines
            // come on under the white screen.
            UpdateExpansionOutlines();
            m_Expansions[index].State = kRevealed;
            if (UserData* profile = DataManager::GetUserData()) {
                profile->AddExpansionLevel(1);
            }
        }
        break;
    case kComplete:
    case kBase:
        RemoveExpansionGuide(expansion);
        break;
    default:
        break;
    }
}

// Moves the flash toward its end and clears the direction on arrival, which is the signal
// UpdateExpansion waits for. With a speed of 5 and frames of 100 ms each step covers half the
// rest: 0.5, 0.75, 0.875, 0.9375, then 0.96875, which passes 0.95 and becomes 1.
void GS_TycoonMode::UpdateExpansionFlash(float dt)
{
    using namespace gstycoonmodeexpansions;
    const float s = dt * 0.001f;
    if (m_ExpansionFlashDir > 0.0f) {
        m_ExpansionFlashLevel += GameOptions::GetFloat("TY_EXP_flash_speed_up") * s * (1.0f - m_ExpansionFlashLevel);
        if (m_ExpansionFlashLevel > kFlashHigh) {
            m_ExpansionFlashLevel = 1.0f;
            m_ExpansionFlashDir = 0.0f;
        }
    } else if (m_ExpansionFlashDir < 0.0f) {
        m_ExpansionFlashLevel -= GameOptions::GetFloat("TY_EXP_flash_speed_down") * s * m_ExpansionFlashLevel;
        if (m_ExpansionFlashLevel < kFlashLow) {
            m_ExpansionFlashLevel = 0.0f;
            m_ExpansionFlashDir = 0.0f;
        }
    }
}

void GS_TycoonMode::SetExpansionPiecesVisible(int32_t expansion, bool visible)
{
    for (TrackItem* piece : m_TrackNetwork.GetExpansionPieces(expansion)) {
        piece->setConstructionVisible(visible);
    }
}

void GS_TycoonMode::SetExpansionDecorationsVisible(int32_t expansion, bool visible)
{
    if (expansion < 0 || static_cast<size_t>(expansion) >= m_Expansions.size()) {
        return;
    }
    for (TycoonObject* decoration : m_Expansions[static_cast<size_t>(expansion)].Decorations) {
        if (decoration != nullptr) {
            decoration->setConstructionVisible(visible);
        }
    }
    if (expansion < 1 || m_SceneManager == nullptr) {
        return;
    }
    // The map's own scenery of the area, made with the map's model.
    char name[32];
    // The two zeros are fixed text, not padding: area 3 gives CTRL_Expansion003 and area 10 gives
    // CTRL_Expansion0010. The node names in the map's model have to match this form.
    std::snprintf(name, sizeof(name), "CTRL_Expansion00%d", static_cast<int>(expansion));
    if (boost::intrusive_ptr<tessel::scene::ISceneNode> node = m_SceneManager->getSceneNodeFromName(name)) {
        node->setVisible(visible);
    }
}

void GS_TycoonMode::SetExpansionPiecesDarkness(int32_t expansion, float darkness)
{
    using namespace gstycoonmodeexpansions;
    // A negative value stands for the normal look, 1.
    const float value = darkness < 0.0f ? 1.0f : darkness;
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    for (TrackItem* piece : m_TrackNetwork.GetExpansionPieces(expansion)) {
        objects->setObjectDarkness(piece, value);
    }
}

void GS_TycoonMode::UpdateExpansionOutlines()
{
    using namespace gstycoonmodeexpansions;
    for (size_t i = 0; i < m_Expansions.size(); ++i) {
        const ExpansionRecord& record = m_Expansions[i];
        // Outlines are on in the preview and from the reveal onward. They are off for available
        // areas and during construction.
        const bool on = record.State == kPreviewed || record.State > kBuilt;
        for (TrackItem* piece : m_TrackNetwork.GetExpansionPieces(static_cast<int32_t>(i))) {
            piece->setOutline(on);
        }
        for (TycoonObject* decoration : record.Decorations) {
            if (decoration != nullptr) {
                decoration->setOutline(on);
            }
        }
    }
}

// Appends the pieces in the network's own order. UpdateExpansion uses the path's piece index as a
// position in that same list, so both must keep one order.
void GS_TycoonMode::BuildExpansionPaths()
{
    for (size_t i = 0; i < m_Expansions.size(); ++i) {
        TrackPath& path = m_Expansions[i].Path;
        path.Clear();
        for (const TrackItem* piece : m_TrackNetwork.GetExpansionPieces(static_cast<int32_t>(i))) {
            path.AppendPiece(*piece);
        }
    }
}

// Replaces a piece by its dirt or clean counterpart. The result is the new object, which the
// caller must use from then on, or null if nothing was replaced.
TycoonObject* GS_TycoonMode::SwapPieceSurface(TycoonObject* piece, bool toDirt)
{
    if (piece == nullptr) {
        return nullptr;
    }
    const DataManager* data = DataManager::GetInstance();
    const std::string& name = piece->GetTemplateName();
    const bool dirt = piece->GetElementType() == TycoonObjectManager::kTypeTrackSpecial;
    const char* variant = nullptr;
    if (toDirt && !dirt) {
        variant = data->GetDirtVariant(name);
    } else if (!toDirt && dirt) {
        variant = data->GetNonDirtVariant(name);
    }
    // A piece without a counterpart, or one that is its own, must not be replaced: UpdateExpansion
    // calls this each frame and would set the height back to 0 every time.
    if (variant == nullptr || name == variant) {
        return nullptr;
    }
    const std::string templateName = variant;
    return ReplaceObjectByTemplate(piece, templateName);
}

// Fixes the kind, area and price of the purchase, then opens the popup over the town.
// ConfirmPurchase and CancelPurchase work from these members, so they must be set before the popup
// is pushed. A refused request returns earlier and leaves an existing purchase as it was.
void GS_TycoonMode::OpenPurchasePopup(int32_t kind, int32_t expansion)
{
    using namespace gstycoonmodeexpansions;
    if (expansion < 0 || static_cast<size_t>(expansion) >= m_Expansions.size()) {
        ZKLegacy::Api::debug_out("GS_TycoonMode::OpenPurchasePopup: no expansion %d", static_cast<int>(expansion));
        return;
    }
    const ExpansionRecord& record = m_Expansions[static_cast<size_t>(expansion)];
    if (kind == kKindUnlock) {
        m_PurchaseKind = kind;
        m_PurchaseExpansion = expansion;
        m_PurchaseCost = DataManager::GetInstance()->GetExpansionUnlockCost();
        PreviewExpansion(expansion);
    } else if (kind == kKindRush) {
        // Only a construction that runs and takes time can be rushed: a
        // rushed one has had its chance, one of no time is done.
        const double d = record.EndTime - record.StartTime;
        // Also keeps the division by d below from meeting a zero.
        if (record.State != kBuilding || !(d > 0.0)) {
            return;
        }
        const double r = record.EndTime - Now();
        m_PurchaseKind = kind;
        m_PurchaseExpansion = expansion;
        m_PurchaseCost = std::max(1, static_cast<int32_t>((d / 600.0 + 0.99) * (1.0 - r / d)));
    } else {
        return;
    }
    if (Step() == kStepWatch) {
        TutorialManager::GetInstance()->NextSubStep();
    }
    StateUtils::PushOverCurrent(new GS_TycoonUnlock(&m_Camera));
}

// Opening a rush changes nothing in the record, so only an unlock has a preview to take back.
void GS_TycoonMode::CancelPurchase()
{
    using namespace gstycoonmodeexpansions;
    if (m_PurchaseKind == kKindUnlock) {
        ResetExpansionToAvailable(m_PurchaseExpansion);
    }
}

// Checks the balance, takes the price stored when the popup opened and starts or shortens the
// construction. The unlock branch ends the preview even if the coins don't suffice; a refused rush
// leaves the construction running as before.
void GS_TycoonMode::ConfirmPurchase()
{
    using namespace gstycoonmodeexpansions;
    const int32_t expansion = m_PurchaseExpansion;
    const bool known = expansion >= 0 && static_cast<size_t>(expansion) < m_Expansions.size();
    if (m_PurchaseKind == kKindUnlock && known) {
        if (!HasCoins(m_PurchaseCost)) {
            ResetExpansionToAvailable(expansion);
            ShowNotEnough(GS_NotEnough::kExpansion, m_PurchaseCost);
            return;
        }
        if (UserData* profile = DataManager::GetUserData()) {
            profile->AddCoins(-m_PurchaseCost);
        }
        Play("ev_sfx_buy_coin");
        // Must come before the start of the construction: it clears the preview's look but also
        // sets kAvailable, which would undo kBuilding the other way round.
        ResetExpansionToAvailable(expansion);
        StartExpansionConstruction(expansion);
        Play("ev_sfx_expansion");
        if (Step() == kStepConfirm) {
            TutorialManager::GetInstance()->SetStep(kStepWatch);
        }
        // Construction may have ended while the popup was open, so a rush is taken only if the
        // area is still building at this moment.
        SaveExpansions();
    } else if (m_PurchaseKind == kKindRush && known &&
               m_Expansions[static_cast<size_t>(expansion)].State == kBuilding) {
        if (!HasCash(m_PurchaseCost)) {
            ShowStore();
            return;
        }
        if (UserData* profile = DataManager::GetUserData()) {
            profile->AddCash(-m_PurchaseCost);
        }
        Play("ev_sfx_buy_cash");
        RushExpansion(expansion);
        Play("ev_sfx_expansion");
        if (Step() == kStepWatch) {
            TutorialManager::GetInstance()->NextSubStep();
        }
        SaveExpansions();
    }
    // Also reached when neither branch applied, such as a rush that came too late.
    RefreshMarkers();
}

// The time is on the clock of the records, not a remaining duration. An index outside the records
// gives 0.
double GS_TycoonMode::GetPurchaseEndTime() const
{
    if (m_PurchaseExpansion < 0 || static_cast<size_t>(m_PurchaseExpansion) >= m_Expansions.size()) {
        return 0.0;
    }
    return m_Expansions[static_cast<size_t>(m_PurchaseExpansion)].EndTime;
}

// The full length in seconds; after a rush this is the rush delay, since RushExpansion rewrites
// both times.
double GS_TycoonMode::GetPurchaseDuration() const
{
    if (m_PurchaseExpansion < 0 || static_cast<size_t>(m_PurchaseExpansion) >= m_Expansions.size()) {
        return 0.0;
    }
    const ExpansionRecord& record = m_Expansions[static_cast<size_t>(m_PurchaseExpansion)];
    return record.EndTime - record.StartTime;
}

// An unknown area reads as 0, the same value as kLocked.
int32_t GS_TycoonMode::GetPurchaseState() const
{
    if (m_PurchaseExpansion < 0 || static_cast<size_t>(m_PurchaseExpansion) >= m_Expansions.size()) {
        return 0;
    }
    return m_Expansions[static_cast<size_t>(m_PurchaseExpansion)].State;
}
