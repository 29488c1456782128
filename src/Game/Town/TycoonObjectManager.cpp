/*
 * Makes, files, changes, saves and loads the objects of the town or track map. The DataManager's
 * lists own the objects, and the map kind decides which of those lists a call works on. A new
 * object goes from its template name through makeObject, which picks the class, to registerObject,
 * which hands it to the list for that class. The last created object and the race's chains point
 * into those lists, so a deletion or replacement has to clear or redirect them. Track pieces are
 * unlinked before they turn, move or go, and linked again afterwards. In loading, readTracksHeader
 * comes before deserializeObject, because it sets how many records may still be read.
 */
#include "Game/Town/TycoonObjectManager.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <memory>
#include <string>

#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Town/Building.h"
#include "Game/Town/ChallengeCar.h"
#include "Game/Town/Decoration.h"
#include "Game/Town/LanePath.h"
#include "Game/Town/Prop.h"
#include "Game/Town/TownPickUp.h"
#include "Game/Town/TownRecordStream.h"
#include "Game/Town/TownTrackItem.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TrafficVehicle.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "ZKLegacy/Commons.h"
#include "sociallib/CMemoryStream.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"

namespace {

// Null until the first GetInstance and again after DestroyInstance. OnObjectDeleted tests it
// directly, so that a late deletion does not bring a new manager into being.
TycoonObjectManager* sObjectManager = nullptr;

// An object stands on the ground cell that starts at its world position and
// is half a cell (of 300 units) wide, as track pieces are placed.
constexpr float kHalfCellUnits = 150.0f;
// Decorations and props add one 64-bit value to the common record.
constexpr uint32_t kRecordExtraSize = 8;
// The tutorial's first step builds the town the player watches being made:
// its objects do not count as loaded ones.
constexpr int32_t kTutorialFirstStep = 1;

// The element types that become a TrackItem. makeObject and newTrackItem both ask here, so a new
// track type has to be added in this one place.
bool IsTrackType(int32_t type)
{
    return type == TycoonObjectManager::kTypeTrack || type == TycoonObjectManager::kTypeTrackSpecial ||
           type == TycoonObjectManager::kTypeStraight || type == TycoonObjectManager::kTypeCurve ||
           type == TycoonObjectManager::kTypeUTurn;
}

bool IsTownRoadName(std::string_view name)
{
    // A name shorter than the prefix is safe to cut: substr then gives the whole name, which does
    // not equal the prefix.
    return name.substr(0, TycoonObjectManager::kTownRoadPrefix.size()) == TycoonObjectManager::kTownRoadPrefix;
}

tessel::scene::CSceneManager* GameSceneManager()
{
    // Without a game there is no scene manager, and callers pass the null on to the new object as
    // it is.
    Game* game = Game::GetInstance();
    return game != nullptr ? game->GetSceneManager() : nullptr;
}

template <typename T>
T* At(const std::vector<std::unique_ptr<T>>& list, int32_t index)
{
    // The sign is tested before the cast, since -1 as a size_t would be a huge index. An index
    // outside the list gives null, so the getters built on this need no range check of their own.
    return index >= 0 && static_cast<size_t>(index) < list.size() ? list[static_cast<size_t>(index)].get() : nullptr;
}

template <typename T>
int32_t Count(const std::vector<std::unique_ptr<T>>& list)
{
    // Signed, so that the counts can be added to and compared with the int32_t indices of the
    // getters.
    return static_cast<int32_t>(list.size());
}

// Deletes the object of that id from the list; false when none has it.
template <typename T>
bool EraseById(std::vector<std::unique_ptr<T>>& list, int32_t id)
{
    const auto found = std::find_if(list.begin(), list.end(),
                                    [id](const std::unique_ptr<T>& object) { return object->GetId() == id; });
    if (found == list.end()) {
        return false;
    }
    // Out of the list before it is deleted.
    std::unique_ptr<T> doomed = std::move(*found);
    // This takes out just the emptied pointer. The object dies when doomed leaves its scope at the
    // return, so a destructor that walks the list no longer meets its own object there.
    list.erase(found);
    return true;
}

// The template name of a record: up to its first zero, at most the field.
std::string RecordName(const uint8_t* field)
{
    // The search stops at the field's end, so a name that fills the field without a zero is taken
    // whole. The caller must have kNameFieldSize readable bytes at the pointer; both callers check
    // for a full record first.
    const void* end = std::memchr(field, 0, TycoonObject::kNameFieldSize);
    const size_t length =
        end != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(end) - field) : TycoonObject::kNameFieldSize;
    return std::string(reinterpret_cast<const char*>(field), length);
}

uint32_t BytesLeft(const sociallib::CMemoryStream& stream)
{
    // The lengths are unsigned: a position past the end would wrap to a huge remainder if it were
    // subtracted, so it counts as nothing left.
    return stream.GetPosition() < stream.GetLength() ? stream.GetLength() - stream.GetPosition() : 0;
}

}  // namespace

TycoonObjectManager* TycoonObjectManager::GetInstance()
{
    if (sObjectManager == nullptr) {
        sObjectManager = new TycoonObjectManager();
    }
    return sObjectManager;
}

void TycoonObjectManager::DestroyInstance()
{
    // Chains, map kind and darkness go with the manager. A later GetInstance starts with a fresh
    // one, while the DataManager's lists are not touched here.
    delete sObjectManager;
    sObjectManager = nullptr;
}

TycoonObjectManager::TycoonObjectManager() = default;

TycoonObjectManager::~TycoonObjectManager() = default;

// Sets back what one map leaves for the next: a darkness of 1 is the value at which replaceObject
// leaves a new model alone. The object lists and the chains stay; ClearObjects empties those.
void TycoonObjectManager::resetForLoading()
{
    m_Darkness = 1.0f;
    m_LastCreatedObject = nullptr;
}

// A fixed map kind answers by itself; kFromMapManager asks the map manager on each call. The
// choice of lists hangs on this answer, so indices and counts taken before a change of map no
// longer fit after it.
bool TycoonObjectManager::IsTownCurrent() const
{
    switch (m_mapKind) {
    case MapKind::kTown:
        return true;
    case MapKind::kFromMapManager:
        return TycoonMapManager::GetInstance()->IsTownMapLoaded();
    default:
        return false;
    }
}

// Not the opposite of IsTownCurrent: both can be false, and the list choosers then fall back on
// the track lists.
bool TycoonObjectManager::IsTrackCurrent() const
{
    switch (m_mapKind) {
    case MapKind::kTrack:
        return true;
    case MapKind::kFromMapManager:
        return TycoonMapManager::GetInstance()->IsTrackMapLoaded();
    default:
        return false;
    }
}

bool TycoonObjectManager::IsTutorialTownCurrent() const
{
    // The tutorial town is known by its map name, and just while the kind is left to the map
    // manager; a fixed kTown or kTrack rules it out.
    return m_mapKind == MapKind::kFromMapManager &&
           TycoonMapManager::GetInstance()->GetCurrentMapName() == TycoonMapManager::kTutorialMapName;
}

// The method is const but hands out the DataManager's own list for changing. In the town it holds
// the special roads; the ordinary road pieces are in townTracks and are not reached through here.
std::vector<std::unique_ptr<TrackItem>>& TycoonObjectManager::CurrentTracks() const
{
    DataManager* data = DataManager::GetInstance();
    return IsTownCurrent() ? data->town_specials : data->tracks;
}

// Buildings, decorations and props share this list. It follows the same test as CurrentTracks, so
// that pieces and decorations come from the same map.
std::vector<std::unique_ptr<TycoonObject>>& TycoonObjectManager::CurrentDecorations() const
{
    DataManager* data = DataManager::GetInstance();
    return IsTownCurrent() ? data->town_decorations : data->track_decorations;
}

// The town's road pieces, and its special roads after them. The tutorial
// town is neither kind: its track pieces, and its road pieces after them,
// so that its roads are saved and counted with it.
int32_t TycoonObjectManager::CurrentPieceCount() const
{
    DataManager* data = DataManager::GetInstance();
    if (IsTownCurrent()) {
        return Count(data->townTracks) + Count(data->town_specials);
    }
    return IsTutorialTownCurrent() ? Count(data->tracks) + Count(data->townTracks) : Count(data->tracks);
}

// The order of the two lists must match CurrentPieceCount. In a town with 10 road pieces and 3
// special roads, index 12 gives special road 2, and index 13 gives null because 13 - 10 is past
// the end.
TycoonObject* TycoonObjectManager::CurrentPieceAt(int32_t index) const
{
    DataManager* data = DataManager::GetInstance();
    if (IsTownCurrent()) {
        return index < Count(data->townTracks) ? At(data->townTracks, index)
                                               : At(data->town_specials, index - Count(data->townTracks));
    }
    if (!IsTutorialTownCurrent() || index < Count(data->tracks)) {
        // Outside the tutorial town an index past the track pieces also comes here and gives null,
        // rather than running on into the road pieces.
        return At(data->tracks, index);
    }
    return At(data->townTracks, index - Count(data->tracks));
}

// Compares addresses and never reads the object, so it can be called while the object is being
// destroyed.
void TycoonObjectManager::ForgetLastCreated(const TycoonObject* object)
{
    if (object != nullptr && m_LastCreatedObject == object) {
        m_LastCreatedObject = nullptr;
    }
}

void TycoonObjectManager::OnObjectDeleted(const TycoonObject* object)
{
    if (sObjectManager == nullptr) {
        return;
    }
    // The object is used as an address from here on, here and in the search of the chains, so its
    // contents may already be gone.
    sObjectManager->ForgetLastCreated(object);
    // A chain with a hole would lead the race off the map: the chains go
    // whole, as they came from one track.
    std::vector<DataManager::TrackList>& chains = sObjectManager->m_trackChains;
    for (const DataManager::TrackList& list : chains) {
        for (const DataManager::TrackElement& element : list) {
            if (element.item == object) {
                // Clearing destroys the lists that both loops are walking, so the return has to
                // follow at once.
                chains.clear();
                return;
            }
        }
    }
}

// The list that takes the object owns it, and the returned pointer is borrowed. It is null when
// the template makes no object, since registerObject passes an empty pointer through.
TycoonObject* TycoonObjectManager::createObject(const tessel::core::vector3df& gridPosition,
                                                const std::string& templateName,
                                                tessel::scene::CSceneManager* sceneManager, uint32_t flags)
{
    return registerObject(makeObject(gridPosition, templateName, sceneManager, flags));
}

// The caller owns the result until it goes to registerObject. The road prefix is tested before the
// element type, so a name with that prefix becomes a TownTrackItem whatever its type says.
std::unique_ptr<TycoonObject> TycoonObjectManager::makeObject(const tessel::core::vector3df& gridPosition,
                                                              const std::string& templateName,
                                                              tessel::scene::CSceneManager* sceneManager,
                                                              uint32_t flags)
{
    std::unique_ptr<TycoonObject> object;
    if (IsTownRoadName(templateName)) {
        object = newTownTrackItem(gridPosition, templateName, sceneManager, flags);
    } else if (IsTrackType(DataManager::GetInstance()->GetElementType(templateName))) {
        object = newTrackItem(gridPosition, templateName, sceneManager, flags);
    } else {
        object = newDecoration(gridPosition, templateName, sceneManager, flags);
    }
    // Set even when nothing was made, so a failed attempt leaves null here and not the object
    // before it. ReplaceObjectAt saves the old value around its call for this reason.
    m_LastCreatedObject = object.get();
    return object;
}

std::unique_ptr<TycoonObject> TycoonObjectManager::newTrackItem(const tessel::core::vector3df& gridPosition,
                                                                const std::string& templateName,
                                                                tessel::scene::CSceneManager* sceneManager,
                                                                uint32_t flags)
{
    // makeObject has already made this test; it is repeated for callers that come here directly,
    // who get null for a template of another type.
    if (!IsTrackType(DataManager::GetInstance()->GetElementType(templateName))) {
        return nullptr;
    }
    return std::make_unique<TrackItem>(gridPosition, templateName, sceneManager, flags);
}

std::unique_ptr<TycoonObject> TycoonObjectManager::newTownTrackItem(const tessel::core::vector3df& gridPosition,
                                                                    const std::string& templateName,
                                                                    tessel::scene::CSceneManager* sceneManager,
                                                                    uint32_t flags)
{
    if (!IsTownRoadName(templateName)) {
        return nullptr;
    }
    return std::make_unique<TownTrackItem>(gridPosition, templateName, sceneManager, flags);
}

// The flags are not passed to the constructors. A caller that wants them on the object sets them
// afterwards, as replaceObject and deserializeObject do.
std::unique_ptr<TycoonObject> TycoonObjectManager::newDecoration(const tessel::core::vector3df& gridPosition,
                                                                 const std::string& templateName,
                                                                 tessel::scene::CSceneManager* sceneManager,
                                                                 uint32_t /*flags*/)
{
    const int32_t type = DataManager::GetInstance()->GetElementType(templateName);
    switch (type) {
    case kTypeBuilding:
    case kTypeBuildingMedium:
    case kTypeBuildingLarge:
        return std::make_unique<Building>(gridPosition, templateName, sceneManager);
    case kTypeDecorationSmall:
    case kTypeDecorationLarge:
        return std::make_unique<Decoration>(gridPosition, templateName, sceneManager);
    case kTypeProp:
        return std::make_unique<Prop>(gridPosition, templateName, sceneManager);
    default:
        // A template the DataManager does not know, with its negative type, ends here too. The
        // null lets replaceObject keep the old object and deserializeObject skip the record.
        ZKLegacy::Api::debug_out(
            "TycoonObjectManager::newDecoration: assertion \"false\": %s has the element type %" PRId32
            ", which makes no object",
            templateName.c_str(), type);
        return nullptr;
    }
}

// Pick-ups do not pass through registerObject and do not become the last created object. They are
// neither counted by getNumObjects nor written by serializeTracks.
TownPickUp* TycoonObjectManager::newTownPickUp(const tessel::core::vector3df& gridPosition,
                                               const std::string& templateName, float launchAngle, int32_t amount,
                                               tessel::scene::CSceneManager* sceneManager)
{
    DataManager* data = DataManager::GetInstance();
    data->town_pickups.push_back(
        std::make_unique<TownPickUp>(gridPosition, templateName, launchAngle, amount, sceneManager));
    // More pick-ups may move the list's pointers but not the objects, so this one stays valid
    // until removeFinishedPickUp or ClearObjects takes it out.
    return data->town_pickups.back().get();
}

TycoonObject* TycoonObjectManager::registerObject(std::unique_ptr<TycoonObject> object)
{
    if (!object) {
        return nullptr;
    }
    DataManager* data = DataManager::GetInstance();
    // Kept because object is null once its ownership has gone to a list.
    TycoonObject* filed = object.get();
    if (TownTrackItem* road = object->AsTownTrackItem()) {
        // The typed lists need a pointer of their own class, so ownership is let go here and taken
        // up again through road, which is the same object.
        object.release();
        data->townTracks.emplace_back(road);
        return filed;
    }
    if (TrackItem* piece = object->AsTrackItem()) {
        // Links the piece as it was constructed. A caller that turns or moves it afterwards has to
        // link it again, as replaceObject and deserializeObject do.
        relinkTrack(piece);
        object.release();
        CurrentTracks().emplace_back(piece);
        return filed;
    }
    // What is neither a road nor a track piece goes to the decorations of the current map, so the
    // map kind must be set before objects are made.
    CurrentDecorations().push_back(std::move(object));
    return filed;
}

// The object is looked up again by its id, so ids must be unique across the lists. When no list
// holds the id, the model is released but the object itself is not deleted.
void TycoonObjectManager::deleteObject(TycoonObject* object)
{
    if (object == nullptr) {
        return;
    }
    object->ReleaseSceneNode();
    deleteObjectById(object->GetId());
}

bool TycoonObjectManager::deleteObjectById(int32_t id)
{
    // Reads the id through the pointer, so m_LastCreatedObject must never outlive its object; that
    // is why the places that delete objects clear it.
    if (m_LastCreatedObject != nullptr && m_LastCreatedObject->GetId() == id) {
        m_LastCreatedObject = nullptr;
    }
    DataManager* data = DataManager::GetInstance();
    // Both maps' lists are searched, whichever map is current.
    for (auto* pieces : {&data->tracks, &data->town_specials}) {
        for (const std::unique_ptr<TrackItem>& piece : *pieces) {
            if (piece->GetId() == id) {
                // The piece has to be alive for its links to be undone, so this comes before the
                // erase.
                unlinkTrack(piece.get());
                // Erasing spoils the iterators of the loops around it, so the method returns
                // straight away. The lists below follow the same pattern.
                return EraseById(*pieces, id);
            }
        }
    }
    // The road pieces keep pointers to buildings (their entrances) and to
    // each other (links, the far entrance): none may outlive the object.
    for (auto* list : {&data->town_decorations, &data->track_decorations}) {
        for (const std::unique_ptr<TycoonObject>& object : *list) {
            if (object->GetId() == id) {
                if (Building* building = object->AsBuilding()) {
                    disconnectEntrances(building);
                }
                return EraseById(*list, id);
            }
        }
    }
    for (const std::unique_ptr<TownTrackItem>& road : data->townTracks) {
        if (road->GetId() == id) {
            for (const std::unique_ptr<TownTrackItem>& other : data->townTracks) {
                // Each road is told, the doomed one included, while the pointer is still good.
                other->ForgetRoad(road.get());
            }
            return EraseById(data->townTracks, id);
        }
    }
    return false;
}

// The links depend on how the piece stands: they are undone in the old rotation and made anew in
// the new one. For an object that is no TrackItem the piece is null and is handed on as null to
// both calls.
void TycoonObjectManager::setObjectRotation(TycoonObject* object, int32_t rotation)
{
    if (object == nullptr) {
        return;
    }
    TrackItem* piece = object->AsTrackItem();
    unlinkTrack(piece);
    object->SetRotationIndex(rotation);
    relinkTrack(piece);
}

// One quarter turn further, where setObjectRotation sets a given rotation. The unlinking has to
// come first here too, because Rotate also swaps the footprint's x and z.
void TycoonObjectManager::rotateObject(TycoonObject* object)
{
    if (object == nullptr) {
        return;
    }
    TrackItem* piece = object->AsTrackItem();
    unlinkTrack(piece);
    object->Rotate();
    relinkTrack(piece);
}

void TycoonObjectManager::moveObject(TycoonObject* object, const tessel::core::vector3df& gridPosition)
{
    if (object == nullptr) {
        return;
    }
    TrackItem* piece = object->AsTrackItem();
    // Unlinked while the piece still has its old position, since the neighbours to let go of are
    // those around the old cell.
    unlinkTrack(piece);
    object->SetGridPosition(gridPosition);
    relinkTrack(piece);
}

// Puts an object of another template in the same place and keeps rotation, group and flags. The
// level is not carried over, unlike in ReplaceObjectAt. The old pointer is dead after a success
// and still good after a null result.
TycoonObject* TycoonObjectManager::replaceObject(TycoonObject* object, const std::string& templateName)
{
    if (object == nullptr) {
        return nullptr;
    }
    // Copied now because the old object is gone by the time the replacement takes these values.
    const tessel::core::vector3df position = object->GetPosition();
    const int32_t rotation = object->GetRotationIndex();
    const int32_t groupId = object->GetGroupId();
    const uint32_t flags = object->GetFlags();
    // The new object first: a template that makes none leaves the old one
    // where it is rather than losing it.
    std::unique_ptr<TycoonObject> made = makeObject(position, templateName, GameSceneManager(), flags);
    if (!made) {
        ZKLegacy::Api::debug_out("TycoonObjectManager::replaceObject: %s makes no object; %s stays",
                                 templateName.c_str(), object->GetTemplateName().c_str());
        return nullptr;
    }
    object->ReleaseSceneNode();
    if (Building* building = object->AsBuilding()) {
        disconnectEntrances(building);
    }
    deleteObject(object);
    // made is not empty at this point, so the result cannot be null and is used without a test.
    TycoonObject* replacement = registerObject(std::move(made));
    const int32_t type = replacement->GetElementType();
    if (type == kTypeDecorationSmall || type == kTypeDecorationLarge) {
        placePickUpSpot(replacement);
    }
    // Comes after the registration, which linked the piece unturned; this is why a track piece is
    // linked once more below.
    replacement->SetRotationIndex(rotation);
    replacement->SetGroupId(groupId);
    replacement->SetFlags(flags);
    if (TrackItem* piece = replacement->AsTrackItem()) {
        relinkTrack(piece);
    }
    if (Building* building = replacement->AsBuilding()) {
        // The entrances are joined after the rotation is set, so that they are looked for on the
        // side the building now faces.
        connectEntrances(building);
    }
    // A new model knows nothing of the darkness set for the map. At 1 there is nothing to hand on,
    // and the walk through its materials is saved.
    if (m_Darkness != 1.0f) {
        setObjectDarkness(replacement, m_Darkness);
    }
    return replacement;
}

TrackItem* TycoonObjectManager::getTrack(int32_t index) const
{
    return At(CurrentTracks(), index);
}

int32_t TycoonObjectManager::getNumTracks() const
{
    return Count(CurrentTracks());
}

TownTrackItem* TycoonObjectManager::getTownTrack(int32_t index) const
{
    // Reads the road pieces whatever the map kind, unlike getTrack, which follows the current map.
    return At(DataManager::GetInstance()->townTracks, index);
}

int32_t TycoonObjectManager::getNumTownTracks() const
{
    return Count(DataManager::GetInstance()->townTracks);
}

TownPickUp* TycoonObjectManager::getTownPickUp(int32_t index) const
{
    return At(DataManager::GetInstance()->town_pickups, index);
}

int32_t TycoonObjectManager::getNumTownPickUps() const
{
    return Count(DataManager::GetInstance()->town_pickups);
}

ChallengeCar* TycoonObjectManager::getChallenger(int32_t index) const
{
    return At(DataManager::GetInstance()->challengers, index);
}

int32_t TycoonObjectManager::getNumChallengers() const
{
    return Count(DataManager::GetInstance()->challengers);
}

TycoonObject* TycoonObjectManager::getDecorationFromIndex(int32_t index) const
{
    return At(CurrentDecorations(), index);
}

int32_t TycoonObjectManager::getNumDecorations() const
{
    return Count(CurrentDecorations());
}

// Pieces come first and decorations after them: with 12 pieces, index 11 is the last piece and
// index 12 is decoration 0. serializeTracks writes them the other way round, so this index is not
// the place of a record in the file.
TycoonObject* TycoonObjectManager::getObjectFromIndex(int32_t index) const
{
    const int32_t pieces = CurrentPieceCount();
    return index < pieces ? CurrentPieceAt(index) : getDecorationFromIndex(index - pieces);
}

int32_t TycoonObjectManager::getNumObjects() const
{
    return CurrentPieceCount() + getNumDecorations();
}

// Counts the current map's pieces and decorations by the type the DataManager gives for each
// template name. Pick-ups, challengers and traffic are not in it.
int32_t TycoonObjectManager::getNumObjects(int32_t elementType) const
{
    ZKLegacy::Api::debug_out("TycoonObjectManager::getNumObjects %" PRId32, elementType);
    DataManager* data = DataManager::GetInstance();
    int32_t count = 0;
    const int32_t objects = getNumObjects();
    for (int32_t i = 0; i < objects; ++i) {
        count += data->GetElementType(getObjectFromIndex(i)->GetTemplateName()) == elementType ? 1 : 0;
    }
    return count;
}

int32_t TycoonObjectManager::getNumObjects(std::string_view templateName) const
{
    int32_t count = 0;
    const int32_t objects = getNumObjects();
    for (int32_t i = 0; i < objects; ++i) {
        count += getObjectFromIndex(i)->GetTemplateName() == templateName ? 1 : 0;
    }
    return count;
}

// Gives the first entry of the current decorations with exactly this name. The class is not
// checked, so a prop or decoration of that name is returned as well.
TycoonObject* TycoonObjectManager::getBuilding(std::string_view templateName) const
{
    for (const std::unique_ptr<TycoonObject>& object : CurrentDecorations()) {
        if (object->GetTemplateName() == templateName) {
            return object.get();
        }
    }
    return nullptr;
}

// Looks for the start flag on the current track pieces first and then on the town's roads,
// whatever the map, so a flagged piece wins over a flagged road.
TycoonObject* TycoonObjectManager::getFirstFlaggedObject() const
{
    DataManager* data = DataManager::GetInstance();
    const std::vector<std::unique_ptr<TrackItem>>& pieces = CurrentTracks();
    for (const std::unique_ptr<TrackItem>& piece : pieces) {
        if (piece->HasAllFlags(TycoonObject::kFlagStart)) {
            return piece.get();
        }
    }
    for (const std::unique_ptr<TownTrackItem>& road : data->townTracks) {
        if (road->HasAllFlags(TycoonObject::kFlagStart)) {
            return road.get();
        }
    }
    // A race laid over pieces without a start flag starts where its first
    // chain does, while that piece is still filed.
    if (m_trackChains.empty() || m_trackChains.front().empty()) {
        return nullptr;
    }
    TrackItem* first = m_trackChains.front().front().item;
    // Just the address is compared, so first is not read through before it is found in the list.
    // In the town the list holds the special roads, so a chain made of ordinary track pieces gives
    // null there.
    const bool filed = std::any_of(pieces.begin(), pieces.end(),
                                   [first](const std::unique_ptr<TrackItem>& piece) { return piece.get() == first; });
    return filed ? first : nullptr;
}

// Narrower than getFirstFlaggedObject in the town: special roads and the race's chains are not
// considered, and a town without a flagged road piece has no anchor.
TycoonObject* TycoonObjectManager::getAnchorObject() const
{
    if (!IsTownCurrent()) {
        return getFirstFlaggedObject();
    }
    for (const std::unique_ptr<TownTrackItem>& road : DataManager::GetInstance()->townTracks) {
        if (road->HasAllFlags(TycoonObject::kFlagStart)) {
            return road.get();
        }
    }
    return nullptr;
}

// Reaches the current track pieces or special roads and the decorations; the town's ordinary road
// pieces get no outline from here.
void TycoonObjectManager::setAllObjectsOutline(bool on)
{
    ZKLegacy::Api::debug_out("TycoonObjectManager::setAllObjectsOutline %d", on ? 1 : 0);
    for (const std::unique_ptr<TrackItem>& piece : CurrentTracks()) {
        piece->setOutline(on);
    }
    for (const std::unique_ptr<TycoonObject>& object : CurrentDecorations()) {
        object->setOutline(on);
    }
}

void TycoonObjectManager::setAllConstructionVisible(bool visible)
{
    ZKLegacy::Api::debug_out("TycoonObjectManager::setAllConstructionVisible %d", visible ? 1 : 0);
    for (const std::unique_ptr<TycoonObject>& object : CurrentDecorations()) {
        // Objects that are no slot keep their construction state as it is.
        if (object->IsSlot()) {
            object->setConstructionVisible(visible);
        }
    }
}

void TycoonObjectManager::updateObjects(int64_t frameMilliseconds)
{
    DataManager* data = DataManager::GetInstance();
    for (const std::unique_ptr<TycoonObject>& object : CurrentDecorations()) {
        object->UpdateConstruction();
    }
    for (const std::unique_ptr<TrackItem>& piece : CurrentTracks()) {
        piece->UpdateConstruction();
    }
    int32_t index = 0;
    for (const auto& [name, vehicle] : m_TrafficVehicles) {
        vehicle->Update(frameMilliseconds, index);
        // The index grows after this call, so one vehicle gets the same number in both calls: 0
        // and 0 for the first, 1 and 1 for the second.
        vehicle->ReportBubble(index++);
    }
    for (const std::unique_ptr<TownPickUp>& pickUp : data->town_pickups) {
        pickUp->Update(frameMilliseconds);
    }
    // Left until the loop above is done, as an erase inside it would spoil its iterators.
    removeFinishedPickUp();
}

// Takes out at most one pick-up a call. When three finish in the same frame, they go over three
// calls, and those still waiting are updated until then.
void TycoonObjectManager::removeFinishedPickUp()
{
    std::vector<std::unique_ptr<TownPickUp>>& pickUps = DataManager::GetInstance()->town_pickups;
    const auto finished = std::find_if(pickUps.begin(), pickUps.end(),
                                       [](const std::unique_ptr<TownPickUp>& pickUp) { return pickUp->IsFinished(); });
    if (finished == pickUps.end()) {
        return;
    }
    // Has to come before the pick-up is destroyed, or the manager could keep a pointer to freed
    // memory.
    ForgetLastCreated(finished->get());
    std::unique_ptr<TownPickUp> doomed = std::move(*finished);
    pickUps.erase(finished);
}

void TycoonObjectManager::RefreshAllObjects()
{
    ZKLegacy::Api::debug_out("TycoonObjectManager::RefreshAllObjects");
}

// Writes a 16-bit version, a 32-bit count and then one record for each object, decorations before
// pieces: 5 decorations and 12 pieces give a count of 17. With neither kind of map current it logs
// a line and still writes.
void TycoonObjectManager::serializeTracks(sociallib::CMemoryStream& stream)
{
    if (!IsTownCurrent() && !IsTrackCurrent()) {
        ZKLegacy::Api::debug_out(
            "TycoonObjectManager::serializeTracks: assertion \"S_TycoonMapManager->IsTrackMapLoaded()\": "
            "no town or track map, the track lists are written");
    }
    const std::vector<std::unique_ptr<TycoonObject>>& decorations = CurrentDecorations();
    const int32_t pieces = CurrentPieceCount();
    townrecord::WriteU16(stream, kObjectsVersion);
    // The reader relies on this count, so it must equal the number of records the two loops below
    // write.
    townrecord::WriteI32(stream, Count(decorations) + pieces);
    for (const std::unique_ptr<TycoonObject>& object : decorations) {
        object->Serialize(stream);
    }
    for (int32_t i = 0; i < pieces; ++i) {
        CurrentPieceAt(i)->Serialize(stream);
    }
}

// Gives the number of deserializeObject calls the loader should make and keeps the same number in
// m_recordsLeft. On a bad header both are 0.
int32_t TycoonObjectManager::readTracksHeader(sociallib::CMemoryStream& stream)
{
    m_recordsLeft = 0;
    // Six bytes are the 16-bit version and the 32-bit count.
    if (BytesLeft(stream) < 6) {
        ZKLegacy::Api::debug_out("TycoonObjectManager::readTracksHeader: the map file ends before its objects");
        return 0;
    }
    const uint16_t version = townrecord::ReadU16(stream);
    // Older versions are let through and read in the same way; just a newer one is refused.
    if (version > kObjectsVersion) {
        ZKLegacy::Api::debug_out("TycoonObjectManager::readTracksHeader: object list version %u, only %u is read",
                                 static_cast<unsigned>(version), static_cast<unsigned>(kObjectsVersion));
        return 0;
    }
    const int32_t count = townrecord::ReadI32(stream);
    if (count < 0) {
        ZKLegacy::Api::debug_out("TycoonObjectManager::readTracksHeader: a negative object count %" PRId32, count);
        return 0;
    }
    // An upper bound, since some records are longer than the common part. A count of 50 with bytes
    // for 20 common records becomes 20, and deserializeObject still checks the bytes before each
    // record.
    const auto room = static_cast<int32_t>(BytesLeft(stream) / TycoonObject::kRecordSize);
    if (count > room) {
        ZKLegacy::Api::debug_out("TycoonObjectManager::readTracksHeader: %" PRId32
                                 " objects, the map file holds at most %" PRId32,
                                 count, room);
    }
    m_recordsLeft = std::min(count, room);
    return m_recordsLeft;
}

// An object that could not be made cannot say whether its record has the extra value. The next
// record tells: if the name found right here is a known template there was none, and if it is
// found 8 bytes further on there was one. With the stream at 500, the names at 500 and 508 are
// tried. When neither fits, the stream stays where it is and the caller stops reading.
bool TycoonObjectManager::SkipUnknownRecordExtra(sociallib::CMemoryStream& stream, const std::string& name)
{
    const uint32_t at = stream.GetPosition();
    const uint32_t left = BytesLeft(stream);
    const DataManager* data = DataManager::GetInstance();
    for (const uint32_t extra : {0u, kRecordExtraSize}) {
        if (extra > left) {
            break;
        }
        // After the last record the block ends: nothing there to test.
        if (m_recordsLeft == 0) {
            stream.Seek(at + extra);
            return true;
        }
        // RecordName reads a whole name field, so a place without room for a full record is not
        // looked at.
        if (left - extra < TycoonObject::kRecordSize) {
            continue;
        }
        // Looks into the buffer directly, so a wrong guess does not move the stream.
        if (data->GetElementType(RecordName(stream.GetBuffer() + at + extra)) >= 0) {
            stream.Seek(at + extra);
            return true;
        }
    }
    ZKLegacy::Api::debug_out(
        "TycoonObjectManager::deserializeObject: after the record of %s no object follows; the "
        "rest of the map's objects is not read",
        name.c_str());
    return false;
}

// Reads one record, makes its object and puts it in the saved state. A record whose object cannot
// be made is stepped over so that the ones after it can still be read. Setting m_recordsLeft to 0
// turns the remaining calls into no-ops.
void TycoonObjectManager::deserializeObject(sociallib::CMemoryStream& stream)
{
    if (m_recordsLeft <= 0) {
        return;
    }
    if (BytesLeft(stream) < TycoonObject::kRecordSize) {
        ZKLegacy::Api::debug_out("TycoonObjectManager::deserializeObject: the map file ends inside an object");
        m_recordsLeft = 0;
        return;
    }
    // Counted down before the record is read, so that SkipUnknownRecordExtra sees 0 when this is
    // the last one.
    --m_recordsLeft;
    const std::string name = RecordName(stream.GetBuffer() + stream.GetPosition());
    // The name field has a fixed size, so the stream moves past all of it however short the name
    // is.
    stream.Seek(stream.GetPosition() + TycoonObject::kNameFieldSize);
    tessel::core::vector3df position;
    position.X = townrecord::ReadF32(stream);
    position.Y = townrecord::ReadF32(stream);
    position.Z = townrecord::ReadF32(stream);
    // The whole common part is read before the template is looked up. The stream then stands
    // behind it even when the name is unknown, which is where SkipUnknownRecordExtra has to begin.
    const int32_t rotation = townrecord::ReadI32(stream);
    const int32_t groupId = townrecord::ReadI32(stream);
    const int32_t decorationVariant = townrecord::ReadI32(stream);
    const uint32_t flags = townrecord::ReadU32(stream);
    const int32_t reserved = townrecord::ReadI32(stream);
    const int32_t level = townrecord::ReadI32(stream);
    const int64_t upgradeStart = townrecord::ReadI64(stream);
    const int64_t productionStart = townrecord::ReadI64(stream);

    TycoonObject* object = nullptr;
    if (DataManager::GetInstance()->GetElementType(name) < 0) {
        ZKLegacy::Api::debug_out("TycoonObjectManager::deserializeObject: no template %s, its object is left out",
                                 name.c_str());
    } else {
        // A loaded object was built before: the profile's count of built
        // objects, which the map file itself restores, does not grow.
        UserData* profile = UserData::GetInstance();
        const int32_t type = DataManager::GetInstance()->GetElementType(name);
        const int32_t built = profile->GetTypeCounter(type);
        // Kept along with the counter, so that loading a map does not by itself mark the profile
        // as changed.
        const bool changed = profile->IsChanged();
        object = createObject(position, name, GameSceneManager(), flags);
        // The arguments are the count first and the type second.
        profile->SetTypeCounter(built, type);
        profile->SetChanged(changed);
    }
    // Covers both an unknown template and a known one whose type makes no object.
    if (object == nullptr) {
        if (!SkipUnknownRecordExtra(stream, name)) {
            m_recordsLeft = 0;
        }
        return;
    }
    // The order matters: the turns move the footprint and the lightmap
    // channel before the position places them, and the level ends any
    // running upgrade, so the times come after it.
    object->Deserialize(stream);
    object->SetTrackNumber(groupId);
    object->SetFlags(flags);
    object->SetReservedWord(reserved);
    // A damaged rotation turns the object no more than a whole turn.
    for (int32_t turns = ((rotation % 4) + 4) % 4; turns > 0; --turns) {
        // The sum above brings any stored number into 0 to 3, because % keeps the sign in C++: -1
        // becomes -1 + 4 = 3 turns, and 6 becomes 2. Rotate also moves the footprint and the
        // lightmap channel, which setting the number alone would not.
        object->Rotate();
    }
    object->SetPosition(position);
    object->SetLevel(level);
    object->SetUpgradeStart(upgradeStart);
    object->SetProductionStart(productionStart);
    if (TrackItem* piece = object->AsTrackItem()) {
        piece->SetDecorationVariant(decorationVariant);
        // registerObject linked the piece before it was turned and placed, so it is linked again
        // as it now stands.
        relinkTrack(piece);
    } else if (TownTrackItem* road = object->AsTownTrackItem()) {
        // registerObject files a road without linking it, so a loaded road gets its links here.
        linkTownRoad(road);
    }
    if (TutorialManager::GetInstance()->GetStep() != kTutorialFirstStep) {
        // Added after SetFlags, which would otherwise overwrite it with the saved flags.
        object->AddFlags(TycoonObject::kFlagLoaded);
    }
}

namespace tycoonobjectmanager {

// Sets the value on one node and then on its children in turn. The node must not be null. The read
// lock is taken again at each level while the parent still holds its own, so it has to allow
// nesting.
void SetTreeDarkness(tessel::scene::ISceneNode* node, float value)
{
    const tessel::scene::SSceneGraphReadLock lock;
    const tessel::u32 count = node->getMaterialCount();
    for (tessel::u32 i = 0; i < count; ++i) {
        tessel::video::CMaterial* material = node->getMaterial(i);
        if (material == nullptr) {
            // Goes on to the next material, where the walk in TycoonObjectLooks.cpp ends the node
            // at the first gap and looks at no more than five.
            continue;
        }
        const tessel::u16 id = material->getParameterID("darknessParameter");
        if (id != tessel::video::CMaterialRenderer::INVALID_ID) {
            material->setParameter(id, value);
        }
    }
    for (tessel::scene::ISceneNode& child : node->getChildren()) {
        SetTreeDarkness(&child, value);
    }
}

}  // namespace tycoonobjectmanager

// The "darknessParameter" of every material of the object's model that has
// it, down the whole tree.
void TycoonObjectManager::setObjectDarkness(TycoonObject* object, float darkness)
{
    if (tessel::scene::ISceneNode* node = object != nullptr ? object->GetSceneNode() : nullptr) {
        // Writes straight to the materials. The object's own darkness record, by which
        // TycoonObject::SetDarkness skips a repeated value, does not learn of it, and m_Darkness
        // is not changed either.
        tycoonobjectmanager::SetTreeDarkness(node, darkness);
    }
}

// Empties the lists of both maps, whichever is current. Pointers that callers got from the create
// and get methods are dead afterwards.
void TycoonObjectManager::ClearObjects()
{
    m_trackChains.clear();  // they point at the pieces
    m_LastCreatedObject = nullptr;
    DataManager* data = DataManager::GetInstance();
    data->ClearTrackObjects();
    // The town's objects go without the town's other elements.
    data->town_pickups.clear();
    data->town_decorations.clear();
    data->townTracks.clear();
    data->town_specials.clear();
}

// Replaces the first object that stands on the cell and keeps its slot in the list, so the indices
// of the other objects do not shift. On a track map the pieces are tried before the decorations,
// in the town the road pieces; special roads are not searched.
TycoonObject* TycoonObjectManager::ReplaceObjectAt(const tessel::core::vector3df& worldPoint,
                                                   std::string_view templateName)
{
    ZKLegacy::Api::debug_out("TycoonObjectManager::ReplaceObjectAt %g %g %g %.*s", static_cast<double>(worldPoint.X),
                             static_cast<double>(worldPoint.Y), static_cast<double>(worldPoint.Z),
                             static_cast<int>(templateName.size()), templateName.data());
    const auto onCell = [&worldPoint](const TycoonObject& object) {
        const tessel::core::vector3df offset = object.GetWorldPosition() - worldPoint;
        // For a point at X 300 and Z 600, objects at X 300 up to but not including 450 and Z 600
        // up to 750 match. The lower edge belongs to the cell and the upper one does not. Height
        // is ignored.
        return offset.X >= 0.0f && offset.X < kHalfCellUnits && offset.Z >= 0.0f && offset.Z < kHalfCellUnits;
    };
    const std::string name(templateName);
    // A piece of a track file has no model of its own (the track's road
    // model draws it), and neither has its replacement.
    const auto sceneFor = [](const TycoonObject& old) {
        return old.GetSceneNode() != nullptr ? GameSceneManager() : nullptr;
    };
    // The new object takes over the old one's place, turn and numbers.
    const auto takeOver = [](TycoonObject& replacement, const TycoonObject& old) {
        replacement.RotateTo(old.GetRotationIndex());
        // Set after the turn, since a quarter turn also turns this record; the other way round the
        // rotation would be counted twice.
        replacement.SetWorldRotation(old.GetWorldRotation());
        replacement.SetGroupId(old.GetGroupId());
        replacement.SetFlags(old.GetFlags());
        replacement.SetLevel(old.GetLevel());
    };
    DataManager* data = DataManager::GetInstance();
    if (!IsTownCurrent()) {
        for (std::unique_ptr<TrackItem>& slot : data->tracks) {
            if (!onCell(*slot)) {
                continue;
            }
            auto piece = std::make_unique<TrackItem>(slot->GetPosition(), name, sceneFor(*slot), slot->GetFlags());
            takeOver(*piece, *slot);
            piece->SetReversed(slot->IsReversed());
            piece->SetDecorationVariant(slot->GetDecorationVariant());
            for (DataManager::TrackList& list : m_trackChains) {
                for (DataManager::TrackElement& element : list) {
                    if (element.item == slot.get()) {
                        // Redirected while the old piece still exists. If a chain still named it
                        // when OnObjectDeleted is told of it, all the chains would be dropped.
                        element.item = piece.get();
                    }
                }
            }
            ForgetLastCreated(slot.get());
            // Must come before the assignment below, which deletes the old piece.
            unlinkTrack(slot.get());
            slot = std::move(piece);
            relinkTrack(slot.get());
            return slot.get();
        }
    } else {
        for (std::unique_ptr<TownTrackItem>& slot : data->townTracks) {
            if (!onCell(*slot)) {
                continue;
            }
            auto road = std::make_unique<TownTrackItem>(slot->GetPosition(), name, sceneFor(*slot), slot->GetFlags());
            takeOver(*road, *slot);
            ForgetLastCreated(slot.get());
            slot = std::move(road);
            linkTownRoad(slot.get());
            return slot.get();
        }
    }
    for (std::unique_ptr<TycoonObject>& slot : CurrentDecorations()) {
        if (!onCell(*slot)) {
            continue;
        }
        // makeObject puts its own result into m_LastCreatedObject. The value is put back because a
        // replacement does not count as the last created object; if the replaced object was that
        // one, ForgetLastCreated clears it further down.
        TycoonObject* const lastCreated = m_LastCreatedObject;
        // Made without flags, as takeOver copies the old object's flags right after.
        std::unique_ptr<TycoonObject> replacement = makeObject(slot->GetPosition(), name, sceneFor(*slot), 0);
        m_LastCreatedObject = lastCreated;
        if (!replacement) {
            // A template that makes no object still gets a plain one without a scene manager, so
            // the slot is not left empty and the old object's numbers are kept.
            replacement = std::make_unique<TycoonObject>(name, slot->GetPosition(), 0);
        }
        takeOver(*replacement, *slot);
        ForgetLastCreated(slot.get());
        slot = std::move(replacement);
        return slot.get();
    }
    ZKLegacy::Api::debug_out("TycoonObjectManager::ReplaceObjectAt: no object stands there");
    return nullptr;
}

// Appends to lists and does not clear it first. The copied chains hold borrowed pointers to the
// pieces, so they are good just as long as those pieces stay filed.
void TycoonObjectManager::CollectTrackChains(TycoonObject* start, std::vector<DataManager::TrackList>& lists)
{
    ZKLegacy::Api::debug_out("TycoonObjectManager::CollectTrackChains");
    if (start == nullptr) {
        return;
    }
    // A track file's chains come whole; a map's pieces give theirs through
    // their lane paths.
    if (m_trackChains.empty() && CollectLanePathChains(start, lists)) {
        return;
    }
    // Also reached when the lane paths gave nothing; m_trackChains is empty then and nothing is
    // added.
    lists.insert(lists.end(), m_trackChains.begin(), m_trackChains.end());
}
