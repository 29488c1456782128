#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Game/Town/LanePoint.h"
#include "Game/Town/TycoonObject.h"

struct TrackLane;

// A piece of a track map's road: a town object of a track element template
// (types 0, 1, 8, 9, 10), with the animation clips the race plays on it
// when a quick-time event ahead of it succeeds or fails, and the way it was
// placed (a reversed piece is driven from its exit to its entry, and the
// race plays the reversed form of its clips).
class TrackItem : public TycoonObject {
public:
    TrackItem(const tessel::core::vector3df& gridPosition, std::string templateName,
              tessel::scene::CSceneManager* sceneManager, uint32_t flags);
    ~TrackItem() override;

    TrackItem* AsTrackItem() override { return this; }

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

    bool IsReversed() const { return m_reversed; }
    void SetReversed(bool reversed) { m_reversed = reversed; }

    // The piece's lanes, in the order of its model; the links between the
    // pieces' lane ends are made by the object manager.
    std::vector<std::unique_ptr<TrackLane>>& GetLanes() { return m_lanes; }
    const std::vector<std::unique_ptr<TrackLane>>& GetLanes() const { return m_lanes; }
    // A lane between end a and end b (offsets in cells from the piece,
    // already turned with it), with its points from b to a in the piece's
    // own frame.
    TrackLane* AddLane(const tessel::core::vector3df& offsetA, const tessel::core::vector3df& offsetB,
                       std::vector<LanePoint> points = {});
    // The owner of the end linked to the lane's exit end, and to its entry
    // end; null for a missing lane, an unoriented lane or a missing link.
    TrackItem* getNextPiece(int32_t lane) const;
    TrackItem* getPreviousPiece(int32_t lane) const;
    // A split road piece: the template name begins with "RD_SPLIT".
    bool IsSplit() const;
    bool IsFourWaySplit() const;

    // The lane ends turn with the piece.
    void Rotate() override;

private:
    // The lanes of the model's trigger nodes ("trigger_start",
    // "trigger_001", ..., "trigger_end"; "trigger2_..." for a second lane).
    void BuildSegments();

    std::string m_successClip;
    std::string m_successReversedClip;
    std::string m_failureClip;
    std::string m_failureReversedClip;
    bool m_reversed = false;
    std::vector<std::unique_ptr<TrackLane>> m_lanes;
};
