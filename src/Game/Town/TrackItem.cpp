/*
 * Builds a track piece from its model and keeps its geometry in step with its placement.
 * Construction loads the scene, sets up any animators, reads the "trigger" nodes into segments,
 * and then takes the path points from a clip or from the first segment. A segment joins two twin
 * connectors, and links between connectors of different pieces form the track that the next and
 * previous queries follow. The connectors' exit flags hold the travel direction. A move or a turn
 * refreshes the placement copied into the segments, while the decoration methods show one of five
 * optional model nodes.
 */
#include "Game/Town/TrackItem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "Game/GameData/DataManager.h"
#include "ZKLegacy/Commons.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"
#include "tessel/collada/animation/ITimeline.h"
#include "tessel/core/matrix4.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/ISceneNodeAnimator.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"

namespace {

using tessel::core::matrix4;
using tessel::core::quaternion;
using tessel::core::vector3df;
using tessel::scene::ISceneNode;
using NodePtr = boost::intrusive_ptr<ISceneNode>;

constexpr int32_t kDecorationCount = 5;
constexpr int32_t kPathSampleCount = 20;
constexpr float kPi = 3.14159265f;
// The renderer technique empty slot pieces draw with: no baked light, no
// highlights.
constexpr const char* kSlotTechnique = "Buildings_NO_LIGHTMAP_OR_SPEC";
constexpr tessel::u8 kNoTechnique = 0xFF;
// Passed as it is to the start/finish piece's idle timeline.
constexpr float kIdleTimelineValue = 0.5f;

// Indexed by a connector's direction: 0 is -X, 1 is -Z, 2 is +X, 3 is +Z. The order matters,
// because Rotate adds one to the index for a quarter turn that takes (X, Z) to (-Z, X): -X goes to
// -Z, -Z to +X, and so on.
constexpr vector3df kDirectionVectors[] = {
    {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix)
{
    // The size test must come first: for a shorter text the unsigned subtraction would wrap and
    // substr would throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

NodePtr Find(ISceneNode* root, const std::string& name)
{
    return root != nullptr ? root->getSceneNodeFromName(name.c_str()) : nullptr;
}

tessel::collada::ITimeline* TimelineOf(tessel::scene::ISceneNodeAnimator* animator)
{
    return animator != nullptr ? animator->getTimeline().get() : nullptr;
}

// A node's transformation in the model's own frame: the piece node is
// already scaled and placed when the segments are read, so its own
// transformation is taken out again and the result is in tiles.
class ModelFrame {
public:
    explicit ModelFrame(ISceneNode& root)
    {
        // Brings the absolute transformations up to date first, since the inverse and later Of
        // calls read them. The inverse is a snapshot: once the root moves, a new frame is needed.
        root.updateAbsolutePositionRecursive(true, true);
        root.getAbsoluteTransformation().getInverse(m_fromWorld);
    }
    matrix4 Of(const ISceneNode& node) const { return m_fromWorld * node.getAbsoluteTransformation(); }
    vector3df PositionOf(const ISceneNode& node) const { return Of(node).getTranslation(); }

private:
    matrix4 m_fromWorld;
};

// The distances from the point to a pair of side nodes, when both exist.
bool SideWidths(ISceneNode& root, const ModelFrame& frame, const vector3df& point, const std::string& left,
                const std::string& right, float& leftWidth, float& rightWidth)
{
    const NodePtr l = Find(&root, left);
    const NodePtr r = Find(&root, right);
    // With only one node of the pair, neither width is written and the caller's values stand.
    // BuildSegments relies on this to carry widths from point to point.
    if (!l || !r) {
        return false;
    }
    leftWidth = frame.PositionOf(*l).getDistanceFrom(point);
    rightWidth = frame.PositionOf(*r).getDistanceFrom(point);
    return true;
}

}  // namespace

// ---- Connectors and segments ----

vector3df PieceConnector::GetWorldPosition() const
{
    const vector3df origin = owner != nullptr ? owner->GetWorldPosition() : vector3df();
    // The position is in tiles and already carries the turns applied by TrackItem::Rotate, so only
    // scale and offset remain to be added.
    return origin + position * TycoonObject::kCellUnits;
}

vector3df PieceConnector::GetDirectionVector() const
{
    return kDirectionVectors[direction % 4];
}

uint8_t PieceConnector::DirectionIndexFromVector(const vector3df& v)
{
    // The slack allows for rounding in a vector that came out of a rotation. A vector that matches
    // no axis, a diagonal for instance, gives 0, which is also the index of -X.
    constexpr float kSlack = 0.000001f;
    for (uint8_t i = 0; i < 4; ++i) {
        const vector3df& d = kDirectionVectors[i];
        if (std::fabs(v.X - d.X) <= kSlack && std::fabs(v.Y - d.Y) <= kSlack && std::fabs(v.Z - d.Z) <= kSlack) {
            return i;
        }
    }
    return 0;
}

PieceConnector* PieceSegment::GetConnector(int32_t index)
{
    // Index 0 is the end connector and 1 the start, whatever the travel direction.
    if (index == 0) {
        return &endConnector;
    }
    return index == 1 ? &startConnector : nullptr;
}

PieceConnector* PieceSegment::GetExitConnector()
{
    // An unoriented segment has neither exit nor entry, so callers must expect null. Otherwise the
    // end's flag alone decides: set, the end is the exit; clear, the start is.
    if (!IsOriented()) {
        return nullptr;
    }
    return endConnector.exit != 0 ? &endConnector : &startConnector;
}

PieceConnector* PieceSegment::GetEntryConnector()
{
    if (!IsOriented()) {
        return nullptr;
    }
    return endConnector.exit != 0 ? &startConnector : &endConnector;
}

const PieceConnector* PieceSegment::GetExitConnector() const
{
    return const_cast<PieceSegment*>(this)->GetExitConnector();
}

const PieceConnector* PieceSegment::GetEntryConnector() const
{
    return const_cast<PieceSegment*>(this)->GetEntryConnector();
}

TrackItem* PieceSegment::GetNextPiece() const
{
    const PieceConnector* exit = GetExitConnector();
    // Goes from the exit connector to its link on the neighbour and on to that connector's owner.
    // Null means either an unoriented segment or an open end.
    return exit != nullptr && exit->link != nullptr ? exit->link->owner : nullptr;
}

TrackItem* PieceSegment::GetPreviousPiece() const
{
    const PieceConnector* entry = GetEntryConnector();
    return entry != nullptr && entry->link != nullptr ? entry->link->owner : nullptr;
}

void PieceSegment::MarkTwinExit(PieceConnector* connector)
{
    if (connector != nullptr && connector->twin != nullptr) {
        connector->twin->exit = 1;
    }
}

// ---- The piece ----

TrackItem::TrackItem() = default;

TrackItem::TrackItem(const vector3df& gridPosition, std::string templateName,
                     tessel::scene::CSceneManager* sceneManager, uint32_t flags)
    : TycoonObject(std::move(templateName), gridPosition, flags),
      m_lowLift(0.0f, 0.45f, 0.0f),
      m_normalLift(0.0f, 0.5f, 0.0f)
{
    const std::string& name = GetTemplateName();
    const std::string file = name + ".bdae";
    if (sceneManager != nullptr && !name.empty()) {
        SetSceneNode(GameUtils::LoadScene(file.c_str(), sceneManager));
    }
    std::unique_ptr<tessel::collada::CColladaDatabase> database;
    if (m_SceneNode) {
        m_SceneNode->setName(file.c_str());
        database = std::make_unique<tessel::collada::CColladaDatabase>(file.c_str());
    }
    if (m_SceneNode && file.find("SLOT") != std::string::npos) {
        for (tessel::u32 i = 0; i < m_SceneNode->getMaterialCount(); ++i) {
            tessel::video::CMaterial* material = m_SceneNode->getMaterial(i);
            tessel::video::CMaterialRenderer* renderer =
                material != nullptr ? material->getMaterialRenderer() : nullptr;
            const tessel::u8 technique = renderer != nullptr ? renderer->getTechniqueID(kSlotTechnique) : kNoTechnique;
            if (technique != kNoTechnique) {
                material->setBaseTechnique(technique);
            }
        }
    }
    // Shows decoration 5 while the variant is undecided but does not store it, so a later call can
    // still choose by position.
    ChooseDecoration(true, true);
    // During construction a virtual call reaches TrackItem's own version, even for a
    // TownTrackItem: its overrides of ComputeBounds, BuildSegments and CopyPathFromSegment do not
    // run from here.
    ComputeBounds();
    AddFlags(kFlagLoaded);
    SetNodeOffset(IsElementType(0) ? m_lowLift : m_normalLift);
    ResetPlacement();

    const auto buildAnimator = [&database]() -> boost::intrusive_ptr<tessel::scene::ISceneNodeAnimator> {
        if (!database || !database->getResFile()) {
            return nullptr;
        }
        return database->constructAnimator();
    };
    if (IsStartFinishPiece()) {
        // Replaces the lift set above: 0.45 plus 0.1 puts this piece at 0.55. No segment exists
        // yet for UpdatePosition to refresh; NewSegment takes the position later.
        SetNodeOffset(m_lowLift + vector3df(0.0f, 0.1f, 0.0f));
        UpdatePosition();
        m_animator = buildAnimator();
        if (m_animator && m_SceneNode) {
            m_SceneNode->addAnimator(m_animator.get());
            if (tessel::collada::ITimeline* timeline = TimelineOf(m_animator.get())) {
                timeline->setClip("idle");
                timeline->setLooping(true);
            }
            if (auto* controlled = dynamic_cast<tessel::collada::IColladaSceneNodeAnimator*>(m_animator.get())) {
                if (tessel::collada::ITimeline* controller = controlled->getTimelineController()) {
                    controller->setSpeed(kIdleTimelineValue);
                }
            }
            m_crowdObject.SetRoot(m_SceneNode);
            if (DataManager* data = DataManager::GetInstance()) {
                data->RegisterAnimatedObject(&m_crowdObject, GetWorldPosition());
                // Tells the destructor that there is a registration to undo. The registered record
                // is a member, so its address must not outlive the piece.
                m_crowdRegistered = true;
            }
        }
    } else if (StartsWith(name, "RD_SPLIT")) {
        // One segment, below.
    } else if (StartsWith(name, "RD_STRAIGHT_S")) {
        SaveMaterialTechniques();
    } else {
        if (StartsWith(name, "SRD")) {
            m_animator = buildAnimator();
            // The suffixes exclude each other: a clip ending in "_success_reversed" does not end
            // in "_success". When several clips share a suffix, the last one listed wins.
            for (const std::string& clip : ClipNames()) {
                if (EndsWith(clip, "_success_reversed")) {
                    m_successReversedClip = clip;
                } else if (EndsWith(clip, "_success")) {
                    m_successClip = clip;
                } else if (EndsWith(clip, "_failure_reversed")) {
                    m_failureReversedClip = clip;
                } else if (EndsWith(clip, "_failure")) {
                    m_failureClip = clip;
                }
            }
        }
        // Not limited to "SRD" pieces. A template "SRD_A" looks for the scene "SRD_A_anim.bdae"
        // and the clip "SRD_A_index"; without the scene the piece gets no animation child.
        const std::string animationFile = name + "_anim.bdae";
        NodePtr animation = sceneManager != nullptr && m_SceneNode
                                ? GameUtils::LoadScene(animationFile.c_str(), sceneManager)
                                : nullptr;
        if (animation) {
            m_pieceAnimationNode = animation;
            m_pieceAnimator = tessel::collada::CColladaDatabase(animationFile.c_str()).constructAnimator();
            if (m_pieceAnimator) {
                m_pieceAnimationNode->addAnimator(m_pieceAnimator.get());
                if (tessel::collada::ITimeline* timeline = TimelineOf(m_pieceAnimator.get())) {
                    timeline->setClip((name + "_index").c_str());
                    timeline->setLooping(false);
                }
            }
            m_SceneNode->addChild(m_pieceAnimationNode.get());
        }
    }
    // The order is fixed: BuildSegments fills or drops segments that already exist and creates
    // none, and BuildPathPoints may copy from the first of them.
    NewSegment();
    BuildSegments();
    BuildPathPoints();
}

TrackItem::~TrackItem()
{
    // The race's crowd list points at the start piece's crowd record.
    if (m_crowdRegistered) {
        DataManager::GetInstance()->UnregisterAnimatedObject(&m_crowdObject);
    }
}

PieceSegment& TrackItem::NewSegment()
{
    // Segments are held by pointer so that their addresses survive growth of the list: twins and
    // links from other pieces point at connectors inside them.
    auto segment = std::make_unique<PieceSegment>();
    segment->owner = this;
    segment->position = GetPosition();
    for (PieceConnector* c : {&segment->endConnector, &segment->startConnector}) {
        c->owner = this;
        c->quarterTurnDivisor = 1;
    }
    segment->endConnector.twin = &segment->startConnector;
    segment->startConnector.twin = &segment->endConnector;
    m_segments.push_back(std::move(segment));
    return *m_segments.back();
}

PieceSegment* TrackItem::AddSegment(const vector3df& endPosition, const vector3df& startPosition,
                                    std::vector<PiecePathPoint> points)
{
    PieceSegment& segment = NewSegment();
    segment.endConnector.position = endPosition;
    segment.startConnector.position = startPosition;
    vector3df along = endPosition - startPosition;
    if (along.getLengthSQ() > 0.0f) {
        along.normalize();
    }
    // Each connector faces out of the piece: along its larger component
    // from the piece's origin, or along the segment for one at the origin.
    const auto outward = [](const vector3df& position, const vector3df& fallback) -> uint8_t {
        // With the start at the origin and the end at (1, 0, 0), along is (1, 0, 0). The end uses
        // its own position, X positive, and gets 2; the start falls back to -along, X negative,
        // and gets 0. Equal sizes of X and Z count as X.
        const vector3df v = position.getLengthSQ() > 0.0f ? position : fallback;
        if (std::fabs(v.X) >= std::fabs(v.Z)) {
            return v.X < 0.0f ? 0 : 2;
        }
        return v.Z < 0.0f ? 1 : 3;
    };
    segment.endConnector.direction = outward(endPosition, along);
    segment.startConnector.direction = outward(startPosition, -along);
    segment.endDirection = along;
    segment.points = std::move(points);
    if (tessel::scene::ISceneNode* node = GetSceneNode()) {
        segment.rotation = node->getRotation();
    }
    return &segment;
}

void TrackItem::BuildSegments()
{
    ISceneNode* root = GetSceneNode();
    if (root == nullptr) {
        // Nothing to read: the piece has no model.
        m_segments.clear();
        return;
    }
    const ModelFrame frame(*root);
    // The index moves on only after a segment was read. Erasing one slides the next into its slot,
    // where it is looked up under its new index: if segment 0 goes, the second is tried with
    // "trigger_".
    for (size_t s = 0; s < m_segments.size();) {
        PieceSegment& segment = *m_segments[s];
        const std::string base = s == 0 ? "trigger_" : "trigger2_";
        const NodePtr start = Find(root, base + "start");
        const NodePtr end = Find(root, base + "end");
        if (!start || !end) {
            ZKLegacy::Api::debug_out("TrackItem::BuildSegments: model %s lacks %s, segment %zu dropped",
                                     GetTemplateName().c_str(), (base + (start ? "end" : "start")).c_str(), s);
            m_segments.erase(m_segments.begin() + static_cast<std::ptrdiff_t>(s));
            continue;
        }
        segment.points.clear();
        PiecePathPoint widths;
        widths.leftLaneWidth = widths.rightLaneWidth = widths.leftRoadWidth = widths.rightRoadWidth = 0.5f;
        const auto read = [&](const ISceneNode& node, const std::string& name, int32_t kind) {
            // Starts from the previous point's widths, or 0.5 at the first. With lane sides 0.3
            // and 0.4 at the start and no side nodes at "001", that point also gets 0.3 and 0.4.
            // Lane and road pairs are looked up separately, so one may be inherited while the
            // other is measured.
            PiecePathPoint point = widths;
            const matrix4 transform = frame.Of(node);
            point.position = transform.getTranslation();
            point.rotation = quaternion(transform);
            point.rotation.normalize();
            point.kind = kind;
            SideWidths(*root, frame, point.position, name + "_L", name + "_R", point.leftLaneWidth,
                       point.rightLaneWidth);
            SideWidths(*root, frame, point.position, name + "_road_L", name + "_road_R", point.leftRoadWidth,
                       point.rightRoadWidth);
            widths = point;
            segment.points.push_back(point);
            return point;
        };
        const PiecePathPoint first = read(*start, base + "start", PiecePathPoint::kKindFirst);
        const vector3df startForward = first.rotation.rotateVect(vector3df(0.0f, 0.0f, 1.0f));
        segment.startConnector.position = first.position;
        // Connectors face out of the piece and travel enters at the start, so forward is negated
        // there. For a straight run along +Z the start gets (0, 0, -1), index 1, and the end (0,
        // 0, 1), index 3.
        segment.startConnector.direction = PieceConnector::DirectionIndexFromVector(-startForward);
        segment.startConnector.quarterTurnDivisor = 1;
        for (int32_t k = 1;; ++k) {
            char number[16];
            std::snprintf(number, sizeof number, "%03d", k);
            const std::string name = base + number;
            const NodePtr node = Find(root, name);
            // The first missing number ends the run: with 001, 002 and 004 in the model, 004 is
            // not read.
            if (!node) {
                break;
            }
            read(*node, name, PiecePathPoint::kKindMiddle);
        }
        const PiecePathPoint last = read(*end, base + "end", PiecePathPoint::kKindLast);
        const vector3df forward = last.rotation.rotateVect(vector3df(0.0f, 0.0f, 1.0f));
        segment.endConnector.position = last.position;
        segment.endConnector.direction = PieceConnector::DirectionIndexFromVector(forward);
        segment.endConnector.quarterTurnDivisor = 1;
        segment.endConnector.exit = 1;
        segment.endDirection = forward;
        segment.endConnector.twin = &segment.startConnector;
        segment.startConnector.twin = &segment.endConnector;
        ++s;
    }
    SyncSegments();
}

std::vector<std::string> TrackItem::ClipNames() const
{
    std::vector<std::string> names;
    tessel::collada::ITimeline* timeline = TimelineOf(m_animator.get());
    if (timeline == nullptr) {
        return names;
    }
    for (tessel::s32 i = 0; i < timeline->getClipCount(); ++i) {
        const char* clip = timeline->getClipName(i);
        names.emplace_back(clip != nullptr ? clip : "");
    }
    return names;
}

void TrackItem::BuildPathPoints()
{
    if (m_animator) {
        for (const std::string& clip : ClipNames()) {
            if (EndsWith(clip, "_villagers")) {
                // Returns even when the sampling yields nothing, for example without a "CAR_ROOT"
                // node; the path then stays empty and is not copied from the segment.
                SamplePathFromClip(clip);
                return;
            }
        }
    }
    CopyPathFromSegment();
}

void TrackItem::SamplePathFromClip(const std::string& clip)
{
    m_pathPoints.clear();
    ISceneNode* node = GetSceneNode();
    if (node == nullptr || !m_animator) {
        return;
    }
    const NodePtr car = Find(node, "CAR_ROOT");
    if (!car) {
        return;
    }
    node->addAnimator(m_animator.get());
    GameUtils::SampleAnimationPath(m_pathPoints, node, car.get(), m_animator.get(), clip.c_str(), kPathSampleCount);
    quaternion turn;
    turn.fromAngleAxis(kPi, vector3df(0.0f, 1.0f, 0.0f));
    for (PathPoint& point : m_pathPoints) {
        point.rotation = turn * point.rotation;
    }
    node->removeAnimator(m_animator.get());
}

void TrackItem::CopyPathFromSegment()
{
    m_pathPoints.clear();
    if (m_segments.empty()) {
        return;
    }
    // Only the first segment supplies the path; lane widths and point kinds are left behind.
    for (const PiecePathPoint& point : m_segments.front()->points) {
        m_pathPoints.push_back({point.position, point.rotation});
    }
}

void TrackItem::SyncSegments()
{
    tessel::scene::ISceneNode* node = GetSceneNode();
    if (node == nullptr) {
        return;
    }
    for (const std::unique_ptr<PieceSegment>& segment : m_segments) {
        segment->rotation = node->getRotation();
        segment->position = GetPosition();
    }
}

void TrackItem::UpdatePosition()
{
    // The base goes first, since SyncSegments copies the placement it finds.
    TycoonObject::UpdatePosition();
    SyncSegments();
}

void TrackItem::Rotate()
{
    TycoonObject::Rotate();
    const auto turn = [](PieceConnector& c) {
        // A divisor of 2 would turn by 45 degrees; 0 is treated as 1 to keep the division valid.
        const float a = (kPi / 2.0f) / static_cast<float>(std::max<uint8_t>(c.quarterTurnDivisor, 1));
        // Rounding to six decimals makes the cosine of a quarter turn exactly 0 and the sine
        // exactly 1. So (0.5, 0, 1) becomes exactly (-1, 0, 0.5), and four turns bring a connector
        // back without drift.
        const float cosA = std::round(std::cos(a) * 1e6f) / 1e6f;
        const float sinA = std::round(std::sin(a) * 1e6f) / 1e6f;
        const vector3df p = c.position;
        c.position = vector3df(p.X * cosA - p.Z * sinA, p.Y, p.X * sinA + p.Z * cosA);
        c.direction = static_cast<uint8_t>((c.direction + 1) % 4);
    };
    // Only the connectors are turned; the segment's points stay as in the unturned model, with the
    // node's turn kept beside them in the segment's rotation.
    for (const std::unique_ptr<PieceSegment>& segment : m_segments) {
        turn(segment->endConnector);
        turn(segment->startConnector);
    }
    SyncSegments();
}

TrackItem* TrackItem::getNextPiece(int32_t segment) const
{
    if (segment < 0 || static_cast<size_t>(segment) >= m_segments.size()) {
        return nullptr;
    }
    return m_segments[static_cast<size_t>(segment)]->GetNextPiece();
}

TrackItem* TrackItem::getPreviousPiece(int32_t segment) const
{
    if (segment < 0 || static_cast<size_t>(segment) >= m_segments.size()) {
        return nullptr;
    }
    return m_segments[static_cast<size_t>(segment)]->GetPreviousPiece();
}

PieceConnector* TrackItem::GetNearestConnector(int32_t segment, const vector3df& worldPosition)
{
    if (segment < 0 || static_cast<size_t>(segment) >= m_segments.size()) {
        return nullptr;
    }
    PieceSegment& s = *m_segments[static_cast<size_t>(segment)];
    const float toEnd = s.endConnector.GetWorldPosition().getDistanceFromSQ(worldPosition);
    const float toStart = s.startConnector.GetWorldPosition().getDistanceFromSQ(worldPosition);
    // On equal distances the end connector is returned.
    return toStart < toEnd ? &s.startConnector : &s.endConnector;
}

bool TrackItem::GetLinkedPieces(int32_t segment, TrackItem*& atEnd, TrackItem*& atStart) const
{
    atEnd = nullptr;
    atStart = nullptr;
    if (segment < 0 || static_cast<size_t>(segment) >= m_segments.size()) {
        return false;
    }
    const PieceSegment& s = *m_segments[static_cast<size_t>(segment)];
    // Reads the links by end and start, not by travel direction, so reversing the piece does not
    // swap the results. With one side linked the answer is false, yet that side's piece is still
    // handed out.
    atEnd = s.endConnector.link != nullptr ? s.endConnector.link->owner : nullptr;
    atStart = s.startConnector.link != nullptr ? s.startConnector.link->owner : nullptr;
    return atEnd != nullptr && atStart != nullptr;
}

bool TrackItem::IsReversed() const
{
    if (m_segments.empty()) {
        return m_reversedWithoutSegments;
    }
    return m_segments.front()->IsReversed();
}

void TrackItem::SetReversed(bool reversed)
{
    // Stored in any case, so that a piece without segments can still answer IsReversed. Beyond
    // that only the first segment's flags change; a second segment keeps its direction.
    m_reversedWithoutSegments = reversed;
    if (m_segments.empty()) {
        return;
    }
    PieceSegment& first = *m_segments.front();
    first.startConnector.exit = reversed ? 1 : 0;
    first.endConnector.exit = reversed ? 0 : 1;
}

bool TrackItem::IsSplit() const
{
    // Also true for a four-way split, whose longer prefix begins with this one.
    return StartsWith(GetTemplateName(), "RD_SPLIT");
}

bool TrackItem::IsFourWaySplit() const
{
    return StartsWith(GetTemplateName(), "RD_SPLIT_4WAY");
}

// ---- Decorations ----

void TrackItem::ShowDecoration(int32_t n)
{
    ISceneNode* node = GetSceneNode();
    if (node == nullptr) {
        return;
    }
    // Hides the other variants too, so n = 0 would leave them all hidden. Missing nodes are
    // skipped.
    for (int32_t i = 1; i <= kDecorationCount; ++i) {
        if (const NodePtr deco = Find(node, "deco_00" + std::to_string(i))) {
            deco->setVisible(i == n);
        }
    }
}

bool TrackItem::HasDecorationNodes() const
{
    // The first node stands for the whole set; a model with only later ones counts as undecorated.
    return static_cast<bool>(Find(GetSceneNode(), "deco_001"));
}

void TrackItem::ChooseDecoration(bool fixed, bool keep)
{
    // A stored 1 to 5 is shown as it is, and -1 means undecided. Other values, such as the 0
    // stored for a model without decorations, leave the nodes untouched.
    const int32_t variant = GetDecorationVariant();
    if (variant >= 1 && variant <= kDecorationCount) {
        ShowDecoration(variant);
        return;
    }
    if (variant != -1) {
        return;
    }
    if (!HasDecorationNodes()) {
        if (!keep) {
            SetDecorationVariant(0);
        }
        return;
    }
    int32_t n = kDecorationCount;
    if (!fixed) {
        const vector3df& p = GetPosition();
        // Deriving the choice from the position makes it repeatable: a sum of 7.6 truncates to 7,
        // and 7 % 5 + 1 shows decoration 3.
        n = static_cast<int32_t>(std::trunc(std::fabs(p.X) + std::fabs(p.Y))) % kDecorationCount + 1;
    }
    n = std::clamp(n, 1, kDecorationCount);
    ShowDecoration(n);
    if (!keep) {
        SetDecorationVariant(n);
    }
}

void TrackItem::NextDecoration()
{
    const int32_t variant = GetDecorationVariant();
    // An undecided piece settles on 5, the one the constructor showed; 2 goes to 3, 5 wraps to 1,
    // and 0 goes to 1. A value such as -3 gives -2, which the clamp lifts to 1.
    int32_t n = variant == -1 ? kDecorationCount : variant % kDecorationCount + 1;
    n = std::clamp(n, 1, kDecorationCount);
    ShowDecoration(n);
    SetDecorationVariant(n);
}
