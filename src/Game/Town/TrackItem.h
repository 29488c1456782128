#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Core/GameUtils.h"
#include "Game/Actors/AnimatedObject.h"
#include "Game/Town/LanePath.h"
#include "Game/Town/LanePoint.h"
#include "Game/Town/TycoonObject.h"

namespace tessel::scene {
class ISceneNode;
class ISceneNodeAnimator;
}  // namespace tessel::scene

// A piece of a race track or a plain road piece of a map (element types 0,
// 1, 8, 9, 10): its segments (the passes a vehicle makes across it, each
// with its points and a connector at either end through which pieces join
// into a track), the path the guide and race paths follow, the clips the
// race plays on it and up to five alternative roadside decorations.
class TrackItem : public TycoonObject {
public:
    // The path a vehicle follows across the piece: model units (tiles),
    // relative to the piece's origin, unturned.
    using PathPoint = GameUtils::PathSample;

    // Builds the piece from its template's model "<templateName>.bdae".
    TrackItem(const tessel::core::vector3df& gridPosition, std::string templateName,
              tessel::scene::CSceneManager* sceneManager, uint32_t flags);
    // Empty, for classes that set up their own model.
    TrackItem();
    ~TrackItem() override;

    TrackItem* AsTrackItem() override { return this; }
    void UpdatePosition() override;
    // The connectors turn with the piece.
    void Rotate() override;
    bool HasDecorationNodes() const override;
    void NextDecoration() override;

    // Where the path points come from: a "_villagers" clip of the model's
    // animator, else the first segment.
    virtual void BuildPathPoints();
    // The segments of the model's trigger node chains.
    virtual void BuildSegments();
    // 20 poses of "CAR_ROOT" over the clip, each turned half round about up.
    virtual void SamplePathFromClip(const std::string& clip);
    // The positions and rotations of the first segment's points.
    virtual void CopyPathFromSegment();

    // "RD_SPLIT..." and "RD_SPLIT_4WAY..." templates; element type 1.
    bool IsSplit() const;
    bool IsFourWaySplit() const;
    bool IsDirtRoad() const { return IsElementType(1); }

    // Shows decoration node n (1 to 5) and hides the other four.
    void ShowDecoration(int32_t n);
    // Picks the decoration while none is chosen: the fifth when `fixed`,
    // else one from the position; `keep` shows it without choosing it.
    void ChooseDecoration(bool fixed, bool keep);

    std::vector<std::unique_ptr<PieceSegment>>& GetSegments() { return m_segments; }
    const std::vector<std::unique_ptr<PieceSegment>>& GetSegments() const { return m_segments; }
    // A segment made by hand (pieces without a model, tests): connectors at
    // the given positions (tiles from the piece, already turned), facing
    // away from each other, points from the start to the end.
    PieceSegment* AddSegment(const tessel::core::vector3df& endPosition, const tessel::core::vector3df& startPosition,
                             std::vector<PiecePathPoint> points = {});
    // The connector of the segment nearest to a world position, the end
    // connector on a tie; none for a segment index past the last.
    PieceConnector* GetNearestConnector(int32_t segment, const tessel::core::vector3df& worldPosition);
    // The owners of the pieces linked at the segment's end and start
    // connectors; true when both exist.
    bool GetLinkedPieces(int32_t segment, TrackItem*& atEnd, TrackItem*& atStart) const;
    // The pieces linked at the segment's exit and at its entry; null for a
    // missing segment, an unoriented one or an open connector.
    TrackItem* getNextPiece(int32_t segment) const;
    TrackItem* getPreviousPiece(int32_t segment) const;

    // Driven from its end to its start: its first segment's start connector
    // is the exit. A piece without segments (one read from a track file)
    // keeps what it was told.
    bool IsReversed() const;
    void SetReversed(bool reversed);

    const std::vector<PathPoint>& GetPathPoints() const { return m_pathPoints; }

    // Empty for a piece without a stunt animation.
    const std::string& GetSuccessClip() const { return m_successClip; }
    const std::string& GetSuccessReversedClip() const { return m_successReversedClip; }
    const std::string& GetFailureClip() const { return m_failureClip; }
    const std::string& GetFailureReversedClip() const { return m_failureReversedClip; }
    void SetSuccessClips(std::string clip, std::string reversedClip)
    {
        m_successClip = std::move(clip);
        m_successReversedClip = std::move(reversedClip);
    }
    void SetFailureClips(std::string clip, std::string reversedClip)
    {
        m_failureClip = std::move(clip);
        m_failureReversedClip = std::move(reversedClip);
    }

    // The scene of "<templateName>_anim.bdae" under the piece's node, and its
    // animator; none without that file.
    tessel::scene::ISceneNode* GetPieceAnimationNode() const { return m_pieceAnimationNode.get(); }
    tessel::scene::ISceneNodeAnimator* GetPieceAnimator() const { return m_pieceAnimator.get(); }
    // Handed to a vehicle driving over the piece; nothing sets it.
    tessel::scene::ISceneNode* GetRaceNode() const { return m_raceNode.get(); }
    // The animator of the piece's own model, when it has animations.
    tessel::scene::ISceneNodeAnimator* GetAnimator() const { return m_animator.get(); }

    const tessel::core::vector3df& GetLowLift() const { return m_lowLift; }
    const tessel::core::vector3df& GetNormalLift() const { return m_normalLift; }

protected:
    // Every segment takes the node's rotation and the piece's position.
    void SyncSegments();
    // A segment at the piece's position, its connectors at the origin.
    PieceSegment& NewSegment();
    void SetLifts(const tessel::core::vector3df& low, const tessel::core::vector3df& normal)
    {
        m_lowLift = low;
        m_normalLift = normal;
    }

private:
    // Clip names of the model's animator, in its order.
    std::vector<std::string> ClipNames() const;

    std::vector<std::unique_ptr<PieceSegment>> m_segments;
    std::string m_successClip;
    std::string m_successReversedClip;
    std::string m_failureClip;
    std::string m_failureReversedClip;
    std::vector<PathPoint> m_pathPoints;
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_pieceAnimationNode;
    boost::intrusive_ptr<tessel::scene::ISceneNodeAnimator> m_pieceAnimator;
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_raceNode;
    tessel::core::vector3df m_lowLift;
    tessel::core::vector3df m_normalLift;

    // What the base actor does not hold here: the model's own animator,
    // the record the race's crowd reactions drive (a start/finish piece's
    // "idle" and "active"), and the orientation of a piece without
    // segments.
    boost::intrusive_ptr<tessel::scene::ISceneNodeAnimator> m_animator;
    AnimatedObject m_crowdObject;
    // Only a registered record is taken out of the race's list again: a
    // piece going after the data manager must not bring it back.
    bool m_crowdRegistered = false;
    bool m_reversedWithoutSegments = false;
};
