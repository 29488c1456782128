/*
 * Carries out the edits that touch the whole map: the three fix-ups, the reset, unlock and clear
 * commands, saving and prop scaling. A fix-up hands RepeatPasses a pass that replaces at most one
 * object and then reports true, so the next walk starts afresh on the changed lists. Reset and
 * unlock write the user data first, because FixDirtRoads reads the expansion states from it. The
 * steps go round the history, so those commands and ClearMap empty it, then end in Validate, which
 * rebuilds the error list and its object pointers.
 */
#include "Game/TrackEditor/TedMapEditor.h"

#include <cstddef>
#include <string>
#include <vector>

#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Town/ChallengeCar.h"
#include "Game/Town/LanePath.h"
#include "Game/Town/TownTrackItem.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "GameOptions/GameOptions.h"
#include "ZKLegacy/Commons.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SceneGraphLock.h"

namespace ted {

namespace mapcommands {

// Bits of the neighbour search's mode, joined with |: 2 | 8 passes 10.
constexpr int32_t kNeighbourEdge = 2;
constexpr int32_t kOnlyTrackPieces = 8;
// A state below this counts as not built, and UnlockAllExpansions writes exactly this value.
constexpr int32_t kExpansionBuilt = 8;
constexpr int32_t kLastExpansion = 63;
constexpr const char* kDirtSuffix = "_DIRT";
// Must equal the length of kDirtSuffix, since it sets both the compared tail and the number of
// characters cut off.
constexpr size_t kDirtSuffixLength = 5;

bool TemplateExists(const std::string& name)
{
    return DataManager::GetInstance()->GetElementType(name) >= 0;
}

// The text must be longer than the suffix, so cutting the suffix off never leaves an empty name:
// "A_DIRT" (6 > 5) passes, "_DIRT" alone does not.
bool EndsWith(const std::string& text, const char* suffix, size_t length)
{
    return text.size() > length && text.compare(text.size() - length, length, suffix) == 0;
}

// The empty slot an object of that element type leaves; null for a type
// that has none.
const char* EmptySlotTemplate(int32_t elementType)
{
    switch (elementType) {
    case TycoonObjectManager::kTypeDecorationSmall:
        return "SLOT_US_DECO_1X1";
    case TycoonObjectManager::kTypeDecorationLarge:
        return "SLOT_US_DECO_2X2";
    case TycoonObjectManager::kTypeBuildingMedium:
        return "SLOT_US_BDG_3X3";
    case TycoonObjectManager::kTypeBuildingLarge:
        return "SLOT_US_BDG_4X4";
    case TycoonObjectManager::kTypeStraight:
        return "SLOT_US_SRD_STRAIGHT";
    case TycoonObjectManager::kTypeCurve:
        return "SLOT_US_SRD_CURVE";
    case TycoonObjectManager::kTypeUTurn:
        return "SLOT_US_SRD_UTURN";
    default:
        return nullptr;
    }
}

// Walks the subtree in a loop, without recursion, holding the scene graph read lock to the end of
// the walk. An object without a scene node is accepted and skipped.
void ShowRecursively(tessel::scene::ISceneNode* node)
{
    if (node == nullptr) {
        return;
    }
    const tessel::scene::SSceneGraphReadLock lock;
    for (tessel::scene::ISceneNode* at = node; at != nullptr;
         at = tessel::scene::ISceneNode::nextInPreOrder(at, true, node)) {
        at->setVisible(true);
    }
}

// The two doubles are there only because the call wants them. The state starts at 0, which reads
// as not built.
int32_t ExpansionState(int32_t trackNumber)
{
    int32_t state = 0;
    double first = 0.0;
    double second = 0.0;
    DataManager::GetUserData()->GetExpansionSlot(trackNumber, &state, &first, &second);
    return state;
}

}  // namespace mapcommands

// The pass returns true when it replaced something. With 3 objects the bound is 4: three replacing
// passes and a fourth that returns false; if the fourth still replaces, the assertion fires. The
// template is defined here, so it can only be instantiated from this source file.
template <typename Pass>
void MapEditor::RepeatPasses(const char* function, Pass pass)
{
    // A replacement that never settles (a template that keeps choosing
    // another) must not hold the editor: one pass per object, and one to
    // see that nothing changes, is every replacement a settled map needs.
    const int32_t bound = TycoonObjectManager::GetInstance()->getNumObjects() + 1;
    for (int32_t passes = 0; passes < bound; ++passes) {
        if (!pass()) {
            return;
        }
    }
    ZKLegacy::Api::AssertFail(__FILE__, __LINE__, function, "\"%s still replaced objects after %d passes\"", function,
                              static_cast<int>(bound));
}

void MapEditor::FixSplitPieces()
{
    using namespace mapcommands;
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    RepeatPasses("MapEditor::FixSplitPieces", [this, objects] {
        std::vector<TycoonObject*> around;
        for (int32_t i = 0; i < objects->getNumTracks(); ++i) {
            TrackItem* piece = objects->getTrack(i);
            if (piece == nullptr || !piece->IsSplit()) {
                continue;
            }
            // Edge neighbours of any track number are gathered, as the branch count below needs
            // them all; `same` then keeps those sharing the piece's number.
            objects->findNeighbours(around, piece, kNeighbourEdge | kOnlyTrackPieces);
            std::vector<TrackItem*> same;
            for (TycoonObject* neighbour : around) {
                if (neighbour->GetTrackNumber() == piece->GetTrackNumber()) {
                    same.push_back(neighbour->AsTrackItem());
                }
            }
            // The repair joins exactly two ends, so with one or three candidates there is no clear
            // pair and the piece stays as it is.
            if (same.size() != 2) {
                continue;
            }
            TrackItem* atEnd = nullptr;
            TrackItem* atStart = nullptr;
            const bool linked = piece->GetLinkedPieces(0, atEnd, atStart);
            const auto inSame = [&same](const TrackItem* p) { return p == same[0] || p == same[1]; };
            const size_t needed = piece->IsFourWaySplit() ? 4 : 3;
            // A piece is settled only if its two links are distinct, both lead to the same-number
            // pair, and the edge count fits. A four-way split with 3 edge neighbours therefore
            // goes on to the repair even when its links are right.
            if (linked && atEnd != atStart && inSame(atEnd) && inSame(atStart) && around.size() == needed) {
                continue;
            }
            TrackItem* made = objects->FixSplitPiece(piece, same[0], same[1]);
            // Getting the same instance back does not count as a change; otherwise the passes
            // would go on to the bound. A new one came from the manager directly, not through
            // ReplaceObject, so the selection has to be moved here.
            if (made != nullptr && made != piece) {
                ForgetReplaced(piece, made);
                return true;
            }
        }
        return false;
    });
}

void MapEditor::FixDirtRoads()
{
    using namespace mapcommands;
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    RepeatPasses("MapEditor::FixDirtRoads", [this, objects] {
        for (int32_t i = 0; i < objects->getNumTracks(); ++i) {
            TrackItem* piece = objects->getTrack(i);
            if (piece == nullptr) {
                continue;
            }
            const int32_t number = piece->GetTrackNumber();
            // Dirt means an expansion not yet built: number 5 in state 3 gives 3 < 8, so dirt; in
            // state 8 it is paved. Number 0 and below is paved whatever the state.
            const bool dirt = number > 0 && ExpansionState(number) < kExpansionBuilt;
            if (dirt == piece->IsDirtRoad()) {
                continue;
            }
            const std::string& name = piece->GetTemplateName();
            std::string other;
            // "ROAD" becomes "ROAD_DIRT" and the reverse. A dirt piece whose name lacks the suffix
            // leaves `other` empty and is skipped.
            if (dirt) {
                other = name + kDirtSuffix;
            } else if (EndsWith(name, kDirtSuffix, kDirtSuffixLength)) {
                other = name.substr(0, name.size() - kDirtSuffixLength);
            }
            // A piece without a counterpart template keeps its look and does not count as a
            // change, so it cannot hold up the passes.
            if (other.empty() || !TemplateExists(other)) {
                continue;
            }
            if (ReplaceObject(piece, other) != nullptr) {
                return true;
            }
        }
        return false;
    });
}

void MapEditor::RestoreSlotTemplates()
{
    using namespace mapcommands;
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    RepeatPasses("MapEditor::RestoreSlotTemplates", [this, objects] {
        // Done at the start of each pass, so the pass after a replacement also shows the new
        // instance's model.
        for (int32_t i = 0; i < objects->getNumObjects(); ++i) {
            ShowRecursively(objects->getObjectFromIndex(i)->GetSceneNode());
        }
        for (int32_t i = 0; i < objects->getNumObjects(); ++i) {
            TycoonObject* object = objects->getObjectFromIndex(i);
            if (!object->CanFillSlot() || object->HasAnyFlag(TycoonObject::kFlagKeep)) {
                continue;
            }
            const char* slot = EmptySlotTemplate(object->GetElementType());
            if (slot == nullptr || !TemplateExists(slot)) {
                continue;
            }
            if (ReplaceObject(object, slot) != nullptr) {
                return true;
            }
        }
        return false;
    });
}

// The defaults must be in place before FixDirtRoads compares the pieces with the expansion states.
// The selection goes first, so no replacement has to carry it along.
void MapEditor::ResetProgress()
{
    ClearSelection();
    DataManager::GetUserData()->ResetToDefaults();
    RestoreSlotTemplates();
    FixSplitPieces();
    FixDirtRoads();
    // The fix-ups replaced objects the history may still name.
    m_history.Clear();
    Validate();
}

void MapEditor::UnlockAllExpansions()
{
    using namespace mapcommands;
    ClearSelection();
    // Expansions 1 to 63; number 0 is left out, and FixDirtRoads never treats it as unbuilt.
    for (int32_t number = 1; number <= kLastExpansion; ++number) {
        DataManager::GetUserData()->SetExpansionSlot(number, kExpansionBuilt, 0.0, 0.0);
    }
    FixSplitPieces();
    FixDirtRoads();
    m_history.Clear();
    Validate();
}

void MapEditor::ClearMap()
{
    DataManager* data = DataManager::GetInstance();
    // One by one through the editor, so the selection and the links follow;
    // an object the manager cannot delete goes straight from its list, so
    // that the loop ends.
    const auto empty = [this](auto& list) {
        // Works from the back and compares sizes, so each round shortens the list by at least one,
        // whether RemoveObject or pop_back did it.
        while (!list.empty()) {
            const size_t before = list.size();
            RemoveObject(list.back().get());
            if (list.size() == before) {
                list.pop_back();
            }
        }
    };
    empty(data->tracks);
    empty(data->town_decorations);
    empty(data->track_decorations);
    empty(data->townTracks);
    empty(data->challengers);
    ClearSelection();
    m_history.Clear();
    Validate();
}

// The result speaks for the layout save alone; nothing is reported about the map save before it.
bool MapEditor::Save()
{
    TycoonMapManager::GetInstance()->SaveCurrentMap(true);
    const bool written = DataManager::GetInstance()->SaveMapLayout();
    m_lastSaveTime = DataManager::GetWallClock();
    return written;
}

void MapEditor::ApplyPropScale()
{
    float factor = 1.0f;
    if (m_scaleProps) {
        factor = GameOptions::GetFloat("TY_town_prop_scale");
        // Without the option the props keep their size rather than vanish.
        if (factor <= 0.0f) {
            factor = 1.0f;
        }
    }
    // With 300 units to a cell, an option of 0.5 gives 150, while 0 or a negative value gives 300.
    // The scale is set outright, not multiplied onto the old one, so repeated calls do not add up.
    const float scale = TycoonObject::kCellUnits * factor;
    DataManager* data = DataManager::GetInstance();
    // Iterates over pointers to the lists, because lists of unique_ptr cannot be copied into the
    // braces.
    for (const auto* list : {&data->town_decorations, &data->track_decorations}) {
        for (const std::unique_ptr<TycoonObject>& object : *list) {
            if (object->GetElementType() != TycoonObjectManager::kTypeProp || object->GetSceneNode() == nullptr) {
                continue;
            }
            object->GetSceneNode()->setScale(tessel::core::vector3df(scale, scale, scale));
        }
    }
}

// `old` is only compared, never dereferenced, as the instance may be gone by now. The hover is
// dropped whatever it pointed to.
void MapEditor::ForgetReplaced(TycoonObject* old, TycoonObject* made)
{
    if (m_selectedObject == old) {
        m_selectedObject = made;
    }
    m_hoveredObject = nullptr;
}

}  // namespace ted
