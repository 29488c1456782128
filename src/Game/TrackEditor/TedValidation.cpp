/*
 * Checks the placement rules and builds the error list the editor shows. Validate walks all
 * objects, asks CheckObject for the first broken rule of each, and tests each track number's chain
 * once. The neighbour searches share one scratch vector, so a result is good only until the next
 * search.
 */
#include "Game/TrackEditor/TedMapEditor.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Game/Town/LanePath.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"

namespace ted {

namespace validation {

constexpr int32_t kNeighbourOverlap = 1;
constexpr int32_t kNeighbourEdge = 2;
constexpr int32_t kOnlyTrackPieces = 8;

bool IsAnchor(const TycoonObject& object)
{
    return object.IsStartFinishPiece() || object.HasDirectionMark();
}

// A piece without segments counts as not oriented, which also keeps front() off an empty list.
bool IsSegmentZeroOriented(const TrackItem& piece)
{
    return !piece.GetSegments().empty() && piece.GetSegments().front()->IsOriented();
}

}  // namespace validation

// The order decides which message wins: overlap comes first and applies to any object, the rest to
// track pieces only. `message` is written only on failure, so after a true result it may still
// hold an older text.
bool MapEditor::CheckObject(TycoonObject* object, std::string& message)
{
    using namespace validation;
    if (object == nullptr) {
        return true;
    }
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    std::vector<TycoonObject*>& found = m_neighbourScratch;
    if (objects->findNeighbours(found, object, kNeighbourOverlap)) {
        message = "Overlaps Another Piece!";
        return false;
    }
    TrackItem* piece = object->AsTrackItem();
    if (piece == nullptr) {
        return true;
    }
    if (!IsSegmentZeroOriented(*piece)) {
        message = "Must Be Oriented!";
        return false;
    }
    if (IsAnchor(*piece) && piece->GetSegments().size() > 1) {
        message = "Directing Object Must Be Single Routed!";
        return false;
    }
    const bool split = piece->IsSplit();
    const bool marked = piece->HasDirectionMark();
    // Overwrites the overlap result with the edge neighbours; both rules below read this one
    // search.
    if (split || marked) {
        objects->findNeighbours(found, piece, kNeighbourEdge | kOnlyTrackPieces);
    }
    if (split) {
        // More edge pieces than the variant has branches is as wrong as
        // fewer: the extra one is left unjoined.
        const size_t needed = piece->IsFourWaySplit() ? 4 : 3;
        if (found.size() != needed) {
            message = "No enough connections !";
            return false;
        }
    }
    // One same-number neighbour or none passes, since the piece then sits at an end; two would put
    // it in the middle of its expansion.
    if (marked) {
        const int32_t number = piece->GetTrackNumber();
        const auto same = std::count_if(found.begin(), found.end(), [number](const TycoonObject* neighbour) {
            return neighbour->GetTrackNumber() == number;
        });
        if (same > 1) {
            message = "Starter object must end an expansion !";
            return false;
        }
    }
    const TrackItem* next = piece->getNextPiece(0);
    const TrackItem* previous = piece->getPreviousPiece(0);
    // Fails only when both links exist and both carry another number. A piece of 5 between 4 and 5
    // is a valid border; between 4 and 6 it belongs to neither side.
    if (next != nullptr && previous != nullptr && next->GetTrackNumber() != piece->GetTrackNumber() &&
        previous->GetTrackNumber() != piece->GetTrackNumber()) {
        message = "Wrong group-id for this piece!";
        return false;
    }
    return true;
}

void MapEditor::Validate()
{
    using namespace validation;
    m_errors.clear();
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    std::vector<int32_t> tested;
    std::vector<TrackItem*> chain;
    std::string message;
    for (int32_t i = 0, count = objects->getNumObjects(); i < count; ++i) {
        TycoonObject* object = objects->getObjectFromIndex(i);
        if (object == nullptr) {
            continue;
        }
        if (!CheckObject(object, message)) {
            m_errors.push_back({object, message});
        }
        const int32_t number = object->GetTrackNumber();
        // The first object met with a number stands for it, so a broken chain is reported once,
        // against that object. The same object may also have an entry for its own rule.
        if (std::find(tested.begin(), tested.end(), number) != tested.end()) {
            continue;
        }
        tested.push_back(number);
        if (!objects->CollectExpansionChain(chain, number)) {
            m_errors.push_back({object, "Can collect expansion " + std::to_string(number) + "!"});
        }
    }
}

}  // namespace ted
