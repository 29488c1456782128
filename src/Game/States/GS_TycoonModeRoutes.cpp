#include <algorithm>
#include <cstdint>
#include <vector>

#include "Game/GameData/DataManager.h"
#include "Game/Racing/TrackNPCFleet.h"
#include "Game/States/GS_TycoonMode.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "GameOptions/GameOptions.h"
#include "ZKLegacy/Commons.h"
#include "tessel/scene/ISceneNode.h"

// The closed circuit of the map: the walk along the pieces' links from the
// start piece, the test of a piece on it and the circuit path; the route
// switches at the junctions of the track network and their icons.

namespace gstycoonmoderoutes {

// Icons stand this far above their piece per unit of "TY_EXP_switch_icon_y",
// and are shown at this scale (the town's cell size).
constexpr float kIconUnits = 300.0f;

// Of a junction's roads on one side: the only one, or the one that holds
// the piece the switch piece's lane is linked to on that side (null when
// none does, e.g. while the lane is not oriented).
TrackSegment* PickRoad(const std::vector<TrackSegment*>& roads, const TrackNetwork& network, const TrackItem* linked)
{
    if (roads.size() == 1) {
        return roads.front();
    }
    TrackSegment* road = network.FindRoad(linked);
    return road != nullptr && std::find(roads.begin(), roads.end(), road) != roads.end() ? road : nullptr;
}

// One junction the new route enters and the road it enters by.
struct Turn {
    TrackJunction* junction = nullptr;
    TrackSegment* entry = nullptr;
};

// The switch piece becomes the split variant that joins `before` to
// `after`; the builder's lists follow it, the circuit is left for the
// caller to rebuild once every junction has turned.
TycoonObject* ReconnectSwitch(GS_TycoonMode& builder, TycoonObject* switchPiece, TrackItem* before, TrackItem* after)
{
    TrackItem* item = switchPiece->AsTrackItem();
    if (item == nullptr || before == nullptr || after == nullptr) {
        return switchPiece;
    }
    builder.ForgetObject(switchPiece);
    TrackItem* made = TycoonObjectManager::GetInstance()->substituteSplitPiece(item, before, after);
    if (made == nullptr || made == item) {
        // No variant fits (or none could be made): the old piece stays.
        ZKLegacy::Api::debug_out("GS_TycoonMode: no split piece joins the neighbours of %s at (%g, %g); it stays",
                                 item->GetTemplateName().c_str(), static_cast<double>(item->GetPosition().X),
                                 static_cast<double>(item->GetPosition().Z));
        return switchPiece;
    }
    builder.SubstituteObject(made, switchPiece, false);
    return made;
}

}  // namespace gstycoonmoderoutes

bool GS_TycoonMode::CollectCircuit(std::vector<TycoonObject*>& pieces)
{
    pieces.clear();
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    TycoonObject* start = objects->getFirstFlaggedObject();
    if (start == nullptr) {
        return false;
    }
    // A walk longer than the map has pieces goes round a loop that does not
    // pass the start again.
    const size_t limit = static_cast<size_t>(std::max(objects->getNumTracks(), 0));
    TycoonObject* piece = start;
    for (;;) {
        pieces.push_back(piece);
        TrackItem* item = piece->AsTrackItem();
        TycoonObject* next = item != nullptr ? item->getNextPiece(0) : nullptr;
        if (next == nullptr || pieces.size() > limit) {
            pieces.clear();
            return false;
        }
        if (next == start) {
            return true;
        }
        piece = next;
    }
}

bool GS_TycoonMode::IsOnCircuit(const TycoonObject* piece)
{
    if (piece == nullptr) {
        return false;
    }
    std::vector<TycoonObject*> circuit;
    return CollectCircuit(circuit) && std::find(circuit.begin(), circuit.end(), piece) != circuit.end();
}

void GS_TycoonMode::BuildCircuitPath()
{
    m_TrackLoopPath.Clear();
    m_TrackLoopPath.SetClosed(true);
    std::vector<TycoonObject*> circuit;
    CollectCircuit(circuit);
    for (TycoonObject* piece : circuit) {
        if (const TrackItem* item = piece->AsTrackItem()) {
            m_TrackLoopPath.AppendPiece(*item);
        }
    }
}

TrackSegment* GS_TycoonMode::GetIncomingSegment(TycoonObject* switchPiece)
{
    const TrackItem* item = switchPiece != nullptr ? switchPiece->AsTrackItem() : nullptr;
    const TrackJunction* junction = m_TrackNetwork.FindJunction(item);
    if (junction == nullptr) {
        return nullptr;
    }
    return gstycoonmoderoutes::PickRoad(junction->incoming, m_TrackNetwork, item->getPreviousPiece(0));
}

TrackSegment* GS_TycoonMode::GetOutgoingSegment(TycoonObject* switchPiece)
{
    const TrackItem* item = switchPiece != nullptr ? switchPiece->AsTrackItem() : nullptr;
    const TrackJunction* junction = m_TrackNetwork.FindJunction(item);
    if (junction == nullptr) {
        return nullptr;
    }
    return gstycoonmoderoutes::PickRoad(junction->outgoing, m_TrackNetwork, item->getNextPiece(0));
}

TrackSegment* GS_TycoonMode::FindNextBranch(TycoonObject* switchPiece)
{
    TrackSegment* current = GetOutgoingSegment(switchPiece);
    const TrackJunction* junction = current != nullptr ? current->from : nullptr;
    if (junction == nullptr || junction->outgoing.size() < 2) {
        return nullptr;
    }
    const int32_t at = junction->IndexOfOutgoing(current);
    if (at < 0) {
        return nullptr;
    }
    const size_t count = junction->outgoing.size();
    for (size_t step = 1; step < count; ++step) {
        TrackSegment* candidate = junction->outgoing[(static_cast<size_t>(at) + step) % count];
        if (candidate != nullptr && !IsExpansionIncomplete(candidate->trackNumber)) {
            return candidate;
        }
    }
    return nullptr;
}

bool GS_TycoonMode::CanSwitchRoute(TycoonObject* piece)
{
    const TrackItem* item = piece != nullptr ? piece->AsTrackItem() : nullptr;
    return item != nullptr && item->IsSplit() && IsOnCircuit(piece) && FindNextBranch(piece) != nullptr;
}

TycoonObject* GS_TycoonMode::ReconnectOutgoing(TycoonObject* switchPiece, TrackSegment* segment)
{
    if (switchPiece == nullptr || segment == nullptr || segment == GetOutgoingSegment(switchPiece)) {
        return switchPiece;
    }
    const TrackSegment* incoming = GetIncomingSegment(switchPiece);
    if (incoming == nullptr) {
        return switchPiece;
    }
    return gstycoonmoderoutes::ReconnectSwitch(*this, switchPiece, incoming->LastPiece(), segment->FirstPiece());
}

TycoonObject* GS_TycoonMode::ReconnectIncoming(TycoonObject* switchPiece, TrackSegment* segment)
{
    if (switchPiece == nullptr || segment == nullptr || segment == GetIncomingSegment(switchPiece)) {
        return switchPiece;
    }
    const TrackSegment* outgoing = GetOutgoingSegment(switchPiece);
    if (outgoing == nullptr) {
        return switchPiece;
    }
    return gstycoonmoderoutes::ReconnectSwitch(*this, switchPiece, segment->LastPiece(), outgoing->FirstPiece());
}

TycoonObject* GS_TycoonMode::SwitchRoute(TycoonObject* switchPiece)
{
    using gstycoonmoderoutes::Turn;
    const TrackItem* item = switchPiece != nullptr ? switchPiece->AsTrackItem() : nullptr;
    TrackJunction* tapped = m_TrackNetwork.FindJunction(item);
    TrackSegment* branch = tapped != nullptr ? FindNextBranch(switchPiece) : nullptr;
    if (branch == nullptr) {
        return switchPiece;
    }
    // The new route is traced on the network before a piece is touched:
    // every junction it enters keeps its way out and takes the road it is
    // entered by. A route that does not come back to the tapped switch
    // within as many junctions as the map has would leave the circuit open,
    // so nothing is turned then.
    std::vector<Turn> turns;
    TrackSegment* road = branch;
    TrackJunction* junction = road->to;
    const size_t limit = static_cast<size_t>(m_TrackNetwork.GetJunctionCount());
    while (junction != tapped) {
        TrackSegment* next = junction != nullptr ? GetOutgoingSegment(junction->piece) : nullptr;
        if (next == nullptr || turns.size() >= limit) {
            ZKLegacy::Api::debug_out(
                "GS_TycoonMode::SwitchRoute: the route through %s does not come back to it; nothing is switched",
                item->GetTemplateName().c_str());
            return switchPiece;
        }
        turns.push_back({junction, road});
        road = next;
        junction = road->to;
    }

    TycoonObject* first = ReconnectOutgoing(switchPiece, branch);
    if (first == switchPiece) {
        // The tapped switch could not turn: the others stay as they are.
        return switchPiece;
    }
    for (const Turn& turn : turns) {
        // The junction's record follows its piece through every swap.
        ReconnectIncoming(turn.junction->piece, turn.entry);
    }
    // The route may come back by another road than it left by.
    first = ReconnectIncoming(first, road);

    BuildCircuitPath();
    RemoveTrackGuide();
    UpdateSwitchIcons();
    PlayReplaceEffect(first, kEffectSell);
    DataManager::GetInstance()->BuildRacePaths();
    TrackNPCFleet::GetInstance()->ResetOnPaths();
    return first;
}

void GS_TycoonMode::UpdateSwitchIcons()
{
    const auto count = static_cast<size_t>(m_TrackNetwork.GetJunctionCount());
    for (size_t i = count; i < m_SwitchIcons.size(); ++i) {
        ReturnPooledModel(m_SwitchIcons[i].first);
    }
    m_SwitchIcons.resize(count);
    const float height = GameOptions::GetFloat("TY_EXP_switch_icon_y") * gstycoonmoderoutes::kIconUnits;
    tessel::scene::ISceneNode* mapRoot = TycoonMapManager::GetInstance()->GetMapRootNode();
    for (size_t i = 0; i < count; ++i) {
        boost::intrusive_ptr<tessel::scene::ISceneNode>& icon = m_SwitchIcons[i].first;
        TrackItem* piece = m_TrackNetwork.GetJunction(static_cast<int32_t>(i))->piece;
        if (!CanSwitchRoute(piece)) {
            if (icon) {
                ReturnPooledModel(icon);
            }
            continue;
        }
        if (!icon) {
            icon = m_RoadSelectionPool.Take();
            if (!icon) {
                continue;
            }
        }
        const tessel::scene::ISceneNode* node = piece->GetSceneNode();
        const tessel::core::vector3df base = node != nullptr ? node->getPosition() : piece->GetWorldPosition();
        icon->setPosition(base + tessel::core::vector3df(0.0f, height, 0.0f));
        const float scale = gstycoonmoderoutes::kIconUnits;
        icon->setScale(tessel::core::vector3df(scale, scale, scale));
        if (mapRoot != nullptr && icon->getParent() != mapRoot) {
            mapRoot->addChild(icon.get());
        }
    }
}

void GS_TycoonMode::SpinSwitchIcons()
{
    const double now = GS_StateBase::GetWallTime();
    for (auto& [icon, spin] : m_SwitchIcons) {
        if (icon) {
            icon->setRotation(spin.GetRotation(now));
        }
    }
}
