// The object manager's scene services: what lies under a screen point, the
// placement grid and background, the challengers, the decorations' pick-up
// spots, the buildings' entrances on the town roads, the town traffic, the
// darkness behind menus and the release of everything before a race.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Core/GameRandom.h"
#include "Game/Actors/SceneCache.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/Scene/SceneUtils.h"
#include "Game/Town/Building.h"
#include "Game/Town/ChallengeCar.h"
#include "Game/Town/Decoration.h"
#include "Game/Town/TownPickUp.h"
#include "Game/Town/TownTrackItem.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TrafficVehicle.h"
#include "Game/Town/TycoonMapGrid.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObjectManager.h"
#include "ZKLegacy/Commons.h"
#include "tessel/core/aabbox3d.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ICameraSceneNode.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/video/CMaterial.h"

using tessel::core::aabbox3df;
using tessel::core::line3df;
using tessel::core::vector2di;
using tessel::core::vector3df;
using tessel::scene::ISceneNode;

namespace {

// The placement grid: 20 x 20 cells of 75 units.
constexpr int32_t kGridCells = 20;
// With 20 cells a side the grid spans 20 x 75 = 1500 units each way.
constexpr float kGridCellSize = 75.0f;
// createGrid uses this model when a track map is loaded and the next one otherwise.
constexpr const char* kTrackGridModel = "largegrid2.bdae";
constexpr const char* kTownGridModel = "largegrid.bdae";

// The grand-prix challengers, in creation order; positions in cells.
struct ChallengerPlace {
    const char* model;
    float x;
    float z;
};
// The order matters: placeChallengeCarObjects unlocks the first entry and leaves the others as
// they were built.
constexpr std::array<ChallengerPlace, 4> kChallengers = {{
    {"char_BRUNDT_low", 50.0f, 29.0f},
    {"char_PELLO_low", 51.5f, 18.0f},
    {"char_VITTORAN_low", 30.5f, 17.5f},
    {"char_KORVALE_low", 19.5f, 6.5f},
}};

// Both nodes must be present in a building's model, or connectEntrances leaves the building as it
// is.
constexpr const char* kEntranceLeft = "entrance_left";
constexpr const char* kEntranceRight = "entrance_right";
// How far above and below an entrance the road under it is looked for.
constexpr float kEntranceProbe = 1000.0f;
// The darkness parameter of the first materials of every grid node.
constexpr uint32_t kDarkMaterials = 5;

// Walks the tree depth first and stops at the first box hit, so it tells whether the segment hits,
// not where or which node is nearest. Visibility is not looked at here; callers that care test the
// root node first.
bool SegmentHitsTree(const line3df& segment, ISceneNode* node)
{
    // Walks of the child lists hold the scene graph (a thread may hold it
    // more than once).
    const tessel::scene::SSceneGraphReadLock lock;
    // A static mesh node's cached world box holds its turned mesh box: a
    // segment that misses it misses the mesh box too, without the matrix
    // work. Skinned boxes move with their bones and are tested as they are.
    if (SceneUtils::IsSkinnedMeshNode(node)) {
        if (SceneUtils::RayHitsNodeBox(segment, node)) {
            return true;
        }
    } else if (SceneUtils::IsMeshNode(node) && node->getTransformedBoundingBox().intersectsWithLine(segment) &&
               SceneUtils::RayHitsNodeBox(segment, node)) {
        return true;
    }
    // A node that is neither skinned nor a mesh has no box tested, yet its children still are.
    for (ISceneNode& child : node->getChildren()) {
        if (SegmentHitsTree(segment, &child)) {
            return true;
        }
    }
    return false;
}

// The object's model is shown and the segment crosses the world box of one
// of its nodes.
bool SegmentHitsObject(const line3df& segment, TycoonObject* object)
{
    // A missing object and an object without a model both count as a miss, so callers can pass
    // their list entries unchecked.
    ISceneNode* node = object != nullptr ? object->GetSceneNode() : nullptr;
    return node != nullptr && node->isVisible() && SegmentHitsTree(segment, node);
}

// Tests the point from above only: its height is replaced by that of the box centre. With a box
// from Y 10 to Y 60, a ground point at Y 0 is tested at Y 35, so an object that floats above the
// ground is still found.
bool GroundPointOnObject(const vector3df& point, TycoonObject* object)
{
    ISceneNode* node = object != nullptr ? object->GetSceneNode() : nullptr;
    if (node == nullptr || !node->isVisible()) {
        return false;
    }
    aabbox3df box;
    if (!SceneUtils::GetModelWorldBox(box, node)) {
        return false;
    }
    vector3df level = point;
    level.Y = box.getCenter().Y;
    return box.isPointInside(level);
}

// Sets the parameter on the node's own materials, then on those of its whole subtree. The first
// null material ends the scan of a node, so fewer than five materials are fine.
void SetTreeDarkness(ISceneNode* node, float value)
{
    const tessel::scene::SSceneGraphReadLock lock;
    for (uint32_t i = 0; i < kDarkMaterials; ++i) {
        tessel::video::CMaterial* material = node->getMaterial(i);
        if (material == nullptr) {
            break;
        }
        // The id is looked up for each material, and a material without this parameter is skipped.
        const tessel::u16 id = material->getParameterID("darknessParameter");
        if (id != tessel::video::CMaterialRenderer::INVALID_ID) {
            material->setParameter(id, value);
        }
    }
    for (ISceneNode& child : node->getChildren()) {
        SetTreeDarkness(&child, value);
    }
}

// Null while the game has no scene (or no game).
tessel::scene::CSceneManager* SceneManagerOfGame()
{
    Game* game = Game::GetInstance();
    return game != nullptr ? game->GetSceneManager() : nullptr;
}

tessel::scene::ICameraSceneNode* ActiveCamera()
{
    tessel::scene::CSceneManager* scene = SceneManagerOfGame();
    return scene != nullptr ? scene->getActiveCamera().get() : nullptr;
}

}  // namespace

// Returns null when no ray can be made for the screen point, the same answer as for a point with
// nothing under it.
TycoonObject* TycoonObjectManager::pickObjectOnScreen(const vector2di& screen)
{
    line3df ray;
    if (!SceneUtils::GetRayFromScreen(ray, screen, ActiveCamera())) {
        return nullptr;
    }
    return pickObjectBySegment(ray);
}

// The order of the groups decides, not the distance along the segment: traffic with its pick-ups,
// decorations, track pieces, town roads, then challengers. A segment that crosses both a
// decoration and a challenger gives the decoration, even if the challenger is nearer. Within a
// group the first hit in list order wins.
TycoonObject* TycoonObjectManager::pickObjectBySegment(const line3df& segment)
{
    DataManager* data = DataManager::GetInstance();
    // A pick-up lies in front of the building a vehicle visits: it goes
    // first while traffic is shown.
    for (const auto& [name, vehicle] : m_TrafficVehicles) {
        ISceneNode* node = vehicle->GetSceneNode();
        if (node == nullptr || !node->isVisible()) {
            continue;
        }
        // Pick-ups are tested only inside the pass of a visible vehicle, so with no visible
        // traffic they cannot be picked.
        for (const std::unique_ptr<TownPickUp>& pickUp : data->town_pickups) {
            if (SegmentHitsObject(segment, pickUp.get())) {
                return pickUp.get();
            }
        }
        if (SegmentHitsObject(segment, vehicle.get())) {
            return vehicle.get();
        }
    }
    for (const std::unique_ptr<TycoonObject>& decoration : CurrentDecorations()) {
        if (SegmentHitsObject(segment, decoration.get())) {
            return decoration.get();
        }
    }
    for (const std::unique_ptr<TrackItem>& piece : CurrentTracks()) {
        if (SegmentHitsObject(segment, piece.get())) {
            return piece.get();
        }
    }
    for (const std::unique_ptr<TownTrackItem>& road : data->townTracks) {
        ISceneNode* node = road->GetSceneNode();
        if (node == nullptr || !node->isVisible()) {
            continue;
        }
        // A segment that ends at the road's own position counts as a hit even when it crosses none
        // of the model's boxes.
        if (road->GetWorldPosition() == segment.end || SegmentHitsTree(segment, node)) {
            return road.get();
        }
    }
    for (const std::unique_ptr<ChallengeCar>& challenger : data->challengers) {
        if (SegmentHitsObject(segment, challenger.get())) {
            return challenger.get();
        }
    }
    return nullptr;
}

// Picks by the spot on the plane Y = 0 under the screen point instead of by the outline of the
// models. A tall building that merely covers the spot on the screen is therefore not returned.
// Only decorations and track pieces are considered.
TycoonObject* TycoonObjectManager::pickGroundObjectOnScreen(const vector2di& screen)
{
    line3df ray;
    if (!SceneUtils::GetRayFromScreen(ray, screen, ActiveCamera())) {
        return nullptr;
    }
    vector3df ground;
    SceneUtils::PickOnHorizontalPlane(ground, ray, 0.0f);
    return findObjectAtGroundPoint(ground);
}

// Decorations are tried before track pieces, so where their boxes overlap the decoration is
// returned.
TycoonObject* TycoonObjectManager::findObjectAtGroundPoint(const vector3df& worldPoint)
{
    for (const std::unique_ptr<TycoonObject>& decoration : CurrentDecorations()) {
        if (GroundPointOnObject(worldPoint, decoration.get())) {
            return decoration.get();
        }
    }
    for (const std::unique_ptr<TrackItem>& piece : CurrentTracks()) {
        if (GroundPointOnObject(worldPoint, piece.get())) {
            return piece.get();
        }
    }
    return nullptr;
}

// Works from the footprint and world position of the pieces, not from their models, so a hidden
// piece is found too. When boxes overlap, the first piece in the list is returned.
TrackItem* TycoonObjectManager::findTrackAt(const vector3df& worldPoint)
{
    for (const std::unique_ptr<TrackItem>& piece : CurrentTracks()) {
        // A piece whose rotation index is outside 0 to 3 is passed over.
        const int32_t rotation = piece->GetRotationIndex();
        if (rotation < 0 || rotation > 3) {
            continue;
        }
        const TycoonObject::Footprint& footprint = piece->GetFootprint();
        // Half the box size on each axis. A 2 x 1 footprint reaches one cell each way in X and
        // half a cell in Z, while the height always reaches a full cell above and below the
        // centre.
        const vector3df half(static_cast<float>(footprint.x) * TycoonObject::kCellUnits / 2, TycoonObject::kCellUnits,
                             static_cast<float>(footprint.z) * TycoonObject::kCellUnits / 2);
        const vector3df centre = piece->GetWorldPosition();
        const aabbox3df box(centre - half, centre + half);
        if (box.isPointInside(worldPoint)) {
            return piece.get();
        }
    }
    return nullptr;
}

// Builds the ground, hangs its node under the map root and then loads the scenery at the anchor
// object's position. Without an anchor or a scenery name the plain grid is still made. The pass
// over the track pieces comes last.
void TycoonObjectManager::createGrid(const std::string& sceneryModelName)
{
    ZKLegacy::Api::debug_out("TycoonObjectManager::createGrid %s", sceneryModelName.c_str());
    TycoonObject* start = getAnchorObject();
    const bool trackMap = TycoonMapManager::GetInstance()->IsTrackMapLoaded();
    // The new ground is complete before the assignment to m_Grid destroys the previous one.
    auto grid = std::make_unique<MapGround>(kGridCells, kGridCells, kGridCellSize, kGridCellSize, start,
                                            trackMap ? kTrackGridModel : kTownGridModel);
    m_Grid = std::move(grid);
    // The manager keeps its own reference to the node besides m_Grid, so releaseAll has to let go
    // of both.
    m_GridNode = m_Grid->GetGroundNode();
    if (ISceneNode* mapRoot = TycoonMapManager::GetInstance()->GetMapRootNode()) {
        mapRoot->addChild(m_GridNode.get());
    }
    if (start != nullptr && !sceneryModelName.empty()) {
        m_Grid->LoadTrackScene(start->GetPosition(), sceneryModelName);
    }
    chooseTrackDecorations();
}

void TycoonObjectManager::chooseTrackDecorations()
{
    for (const std::unique_ptr<TrackItem>& piece : CurrentTracks()) {
        std::vector<TycoonObject*> neighbours;
        const bool any = findNeighbours(neighbours, piece.get(), 1 | 2 | 4 | 16);
        // The roadside scenery of a piece comes with the race's scenery;
        // until then the answer is only reported.
        ZKLegacy::Api::debug_out("TycoonObjectManager::chooseTrackDecorations %d %d", piece->GetId(), any ? 1 : 0);
    }
}

// Adds the challengers to the data manager's list, which owns them from then on. The list is not
// emptied first, so each call appends another four cars.
void TycoonObjectManager::placeChallengeCarObjects()
{
    ZKLegacy::Api::debug_out("TycoonObjectManager::placeChallengeCarObjects");
    DataManager* data = DataManager::GetInstance();
    tessel::scene::CSceneManager* scene = SceneManagerOfGame();
    bool first = true;
    for (const ChallengerPlace& place : kChallengers) {
        auto challenger = std::make_unique<ChallengeCar>(vector3df(place.x, 0.0f, place.z), place.model, scene);
        challenger->UpdatePosition();
        if (first) {
            challenger->SetLocked(false);
            first = false;
        }
        data->challengers.push_back(std::move(challenger));
    }
}

// The track pieces must already be placed, because each spot is found by looking for track beside
// the decoration.
void TycoonObjectManager::placeAllPickUpSpots()
{
    ZKLegacy::Api::debug_out("TycoonObjectManager::placeAllPickUpSpots");
    for (const std::unique_ptr<TycoonObject>& decoration : CurrentDecorations()) {
        placePickUpSpot(decoration.get());
    }
}

// Gives a small or large decoration a spot on the track next to it. Slots and other element types
// are left alone, and if no side touches a track piece the decoration's present spot stays
// unchanged.
void TycoonObjectManager::placePickUpSpot(TycoonObject* object)
{
    if (object == nullptr || object->IsSlot()) {
        return;
    }
    Decoration* decoration = object->AsDecoration();
    const int32_t type = object->GetElementType();
    if (decoration == nullptr || (type != kTypeDecorationSmall && type != kTypeDecorationLarge)) {
        return;
    }
    const vector3df world = object->GetWorldPosition();
    const TycoonObject::Footprint& footprint = object->GetFootprint();
    // The distance from the centre to the middle of the cell just outside the footprint. Two cells
    // wide gives 2 x 0.5 + 0.5 = 1.5 cells, and one cell wide gives 1 cell.
    const float reachX = (static_cast<float>(footprint.x) * 0.5f + 0.5f) * TycoonObject::kCellUnits;
    const float reachZ = (static_cast<float>(footprint.z) * 0.5f + 0.5f) * TycoonObject::kCellUnits;
    // Sides are tried in the order +X, -X, -Z, +Z, and the first with track wins. The candidates
    // keep the decoration's height, which must be within one cell of the piece's height for
    // findTrackAt to match.
    const std::array<vector3df, 4> candidates = {world + vector3df(reachX, 0, 0), world - vector3df(reachX, 0, 0),
                                                 world - vector3df(0, 0, reachZ), world + vector3df(0, 0, reachZ)};
    for (const vector3df& candidate : candidates) {
        TrackItem* piece = findTrackAt(candidate);
        // findTrackAt gives only one piece for a point; if that piece is of another type, the side
        // is given up and the next one tried.
        if (piece != nullptr && piece->GetElementType() == kTypeTrack) {
            decoration->SetPickUpSpot(candidate);
            return;
        }
    }
}

// Both the buildings and the town roads must exist by now, as the roads are searched for each
// building in turn.
void TycoonObjectManager::connectAllEntrances()
{
    ZKLegacy::Api::debug_out("TycoonObjectManager::connectAllEntrances");
    for (const std::unique_ptr<TycoonObject>& object : CurrentDecorations()) {
        const int32_t type = object->GetElementType();
        if (type != kTypeBuilding && type != kTypeBuildingMedium && type != kTypeBuildingLarge) {
            continue;
        }
        if (Building* building = object->AsBuilding()) {
            connectEntrances(building);
        }
    }
}

// Drops a vertical line through each of the two entrance nodes, takes the first road piece that
// each line crosses and records the building on both roads.
void TycoonObjectManager::connectEntrances(Building* building)
{
    ISceneNode* model = building != nullptr ? building->GetSceneNode() : nullptr;
    if (model == nullptr) {
        return;
    }
    // The nodes are checked before the old records are removed, so a model without both entrances
    // keeps what it had.
    const boost::intrusive_ptr<ISceneNode> leftNode = model->getSceneNodeFromName(kEntranceLeft);
    const boost::intrusive_ptr<ISceneNode> rightNode = model->getSceneNodeFromName(kEntranceRight);
    if (!leftNode || !rightNode) {
        return;
    }
    // Connected once: a second call replaces the building's records.
    disconnectEntrances(building);
    // Brings the model's absolute positions up to date, so that the entrances are read where the
    // building now stands.
    model->updateAbsolutePositionRecursive(true, true);
    const vector3df left = leftNode->getAbsolutePosition();
    const vector3df right = rightNode->getAbsolutePosition();
    const vector3df probe(0, kEntranceProbe, 0);
    // An entrance at Y 20 is probed from Y 1020 down to Y -980, so road and entrance need not be
    // level.
    const line3df leftSegment(left + probe, left - probe);
    const line3df rightSegment(right + probe, right - probe);
    TownTrackItem* leftRoad = nullptr;
    TownTrackItem* rightRoad = nullptr;
    for (const std::unique_ptr<TownTrackItem>& road : DataManager::GetInstance()->townTracks) {
        ISceneNode* node = road->GetSceneNode();
        if (node == nullptr) {
            continue;
        }
        // The roads' boxes are refreshed as well before they are tested against the probes.
        node->updateAbsolutePositionRecursive(true, true);
        if (leftRoad == nullptr && SegmentHitsTree(leftSegment, node)) {
            leftRoad = road.get();
        }
        if (rightRoad == nullptr && SegmentHitsTree(rightSegment, node)) {
            rightRoad = road.get();
        }
        if (leftRoad != nullptr && rightRoad != nullptr) {
            break;
        }
    }
    // Both roads are needed because each link names the other one. If one is missing, the building
    // is left with no records, the old ones having been removed above.
    if (leftRoad == nullptr || rightRoad == nullptr) {
        return;
    }
    // The two links mirror each other: each road gets its own entrance first, then the far
    // entrance and the far road. When both entrances lie on one piece, it receives both links.
    leftRoad->AddExtraLink(building, left, right, rightRoad, 1);
    rightRoad->AddExtraLink(building, right, left, leftRoad, 0);
}

// A building has at most two records, one for each entrance, so the search ends as soon as two are
// gone. A building with none costs a pass over all roads and changes nothing.
void TycoonObjectManager::disconnectEntrances(Building* building)
{
    int32_t removed = 0;
    for (const std::unique_ptr<TownTrackItem>& road : DataManager::GetInstance()->townTracks) {
        // One building's two entrances may share a road piece.
        while (removed < 2 && road->RemoveEntrance(building)) {
            ++removed;
        }
        if (removed == 2) {
            return;
        }
    }
}

// Returns the vehicle of this name, making it on first use. A vehicle that already exists is
// returned where it is, without being placed again. The map owns the vehicle, so the pointer is
// good only until deleteTrafficVehicles.
TownNPCCar* TycoonObjectManager::getTrafficVehicle(const std::string& name)
{
    const auto found = m_TrafficVehicles.find(name);
    if (found != m_TrafficVehicles.end()) {
        return found->second.get();
    }
    const int32_t roads = getNumTownTracks();
    // Without a road there is nowhere to put the vehicle, and the remainder below would divide by
    // zero.
    if (roads <= 0) {
        ZKLegacy::Api::debug_out("TycoonObjectManager::getTrafficVehicle %s: no road piece", name.c_str());
        return nullptr;
    }
    auto vehicle = std::make_unique<TownNPCCar>(name, SceneManagerOfGame());
    vehicle->PlaceOnRoad(getTownTrack(GameRandom::Next() % roads));
    // The plain pointer is taken before the move, which leaves the local owner empty.
    TownNPCCar* made = vehicle.get();
    m_TrafficVehicles[name] = std::move(vehicle);
    return made;
}

bool TycoonObjectManager::hasTrafficVehicle(const std::string& name) const
{
    return m_TrafficVehicles.find(name) != m_TrafficVehicles.end();
}

// The index counts in the map's iteration order, so index 2 is the third vehicle, and adding a
// vehicle can shift the numbers. A negative index or one past the end does nothing.
void TycoonObjectManager::interactWithTrafficVehicle(int32_t index)
{
    if (index < 0) {
        return;
    }
    int32_t number = 0;
    for (const auto& [name, vehicle] : m_TrafficVehicles) {
        if (number++ == index) {
            vehicle->OnTapped(index);
            return;
        }
    }
}

void TycoonObjectManager::deleteTrafficVehicles()
{
    ZKLegacy::Api::debug_out("TycoonObjectManager::deleteTrafficVehicles");
    // The data manager must not keep a vehicle that is gone.
    DataManager* data = DataManager::GetInstance();
    // Pointers are cleared only where they match one of these vehicles; a bubble on some other
    // object stays. This has to happen before the vehicles are destroyed below.
    for (const auto& [name, vehicle] : m_TrafficVehicles) {
        if (data->m_HintVehicle == vehicle.get()) {
            data->m_HintVehicle = nullptr;
        }
        if (data->m_GarageBubbleObject == vehicle.get()) {
            data->m_GarageBubbleObject = nullptr;
        }
    }
    m_TrafficVehicles.clear();
}

void TycoonObjectManager::setGridDarkness(float value)
{
    if (m_GridNode) {
        SetTreeDarkness(m_GridNode.get(), value);
    }
}

void TycoonObjectManager::resetGridDarkness()
{
    if (m_GridNode) {
        setGridDarkness(1.0f);
    }
}

// Puts every object and the grid back to 1.0, the value that stands for the normal look in both
// resets.
void TycoonObjectManager::resetAllDarkness()
{
    const int32_t count = getNumObjects();
    for (int32_t i = 0; i < count; ++i) {
        setObjectDarkness(getObjectFromIndex(i), 1.0f);
    }
    resetGridDarkness();
}

// Reads the town's own list instead of CurrentDecorations(). Slots add nothing, and a town without
// decorations gives 0.
double TycoonObjectManager::getDecorationBonusPercent() const
{
    const DataManager* data = DataManager::GetInstance();
    double sum = 0.0;
    for (const std::unique_ptr<TycoonObject>& decoration : data->town_decorations) {
        if (!decoration->IsSlot()) {
            sum += data->GetElementTemplateValue(decoration->GetTemplateName());
        }
    }
    return sum;
}

// Vehicles go first, while the data manager's pointers to them can still be matched and cleared.
// The objects follow, and the grid goes last, after its models have been handed to the cache.
void TycoonObjectManager::releaseAll()
{
    deleteTrafficVehicles();
    ClearObjects();
    DataManager::GetInstance()->ClearTownObjects();
    if (m_GridNode) {
        // The grid's models wait in the cache for the next map.
        while (m_GridNode->hasChildren()) {
            // The child is looked up again by name from the grid node. If that finds nothing, or
            // finds the grid node itself because it bears the same name, the child is used
            // directly.
            ISceneNode* child = m_GridNode->getFirstChild();
            boost::intrusive_ptr<ISceneNode> found = m_GridNode->getSceneNodeFromName(child->getName().c_str());
            if (!found || found.get() == m_GridNode.get()) {
                found = child;
            }
            SceneCache::GetInstance()->Add(found);
            // Only a node that is still directly under the grid is taken out here. The local
            // reference keeps it alive meanwhile.
            if (found->getParent() == m_GridNode.get()) {
                m_GridNode->removeChild(found.get());
            }
        }
        m_GridNode->remove();
        m_GridNode = nullptr;
    }
    m_Grid.reset();
}
