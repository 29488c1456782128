/*
 * Builds the ground of a map as one small node tree: the constructor makes the ground node and
 * hangs the grid model under it, and LoadTrackScene later adds a track's scenery and crowds.
 * Failures are quiet: without a scene manager, a file name or a loadable model the step ends
 * early, and the ground node stays usable with what it already holds. Tile coordinates become
 * world positions through TycoonObject::GridToWorld, while the models get their size from
 * kTileScale. The static box functions draw for debugging and use no instance state.
 */
#include "Game/Town/TycoonMapGrid.h"

#include <algorithm>

#include "Core/GameUtils.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/Render/RenderUtils.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"
#include "tessel/collada/animation/ITimeline.h"
#include "tessel/core/aabbox3d.h"
#include "tessel/core/quaternion.h"
#include "tessel/core/vector4d.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNodeAnimator.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"

namespace mapground {

using tessel::core::quaternion;
using tessel::core::vector3df;
using tessel::scene::ISceneNode;
using NodePtr = boost::intrusive_ptr<ISceneNode>;

// The crowds a track's scenery can hold: the node that places each in the
// scenery model, and the model it shows there.
constexpr struct {
    // Also the key in m_crowdTable, so of two rows with the same node name only the later model
    // would be kept.
    const char* node;
    const char* model;
} kCrowds[] = {
    {"Main_track_crowd01-node", "deco_us_crowd_ani.bdae"},  {"Main_track_crowd01-node1", "deco_us_crowd_ani.bdae"},
    {"Main_track_crowd02-node", "deco_us_crowd2_ani.bdae"}, {"Main_track_crowd02-node1", "deco_us_crowd2_ani.bdae"},
    {"Main_track_crowd03-node", "deco_us_crowd3_ani.bdae"}, {"Main_track_crowd03-node1", "deco_us_crowd3_ani.bdae"},
};

// The scenery's lighting comes from straight above.
constexpr tessel::core::vector4df kLightmapDirection(0.0f, 1.0f, 0.0f, 0.0f);
// Upper bound on the scenery materials that get the lighting values; materials from index 5 on
// keep what they were loaded with.
constexpr tessel::u32 kSceneryMaterials = 5;

// Null both before the game exists and while it has no scene manager, so callers need only one
// test.
tessel::scene::CSceneManager* SceneManager()
{
    Game* game = Game::GetInstance();
    return game != nullptr ? game->GetSceneManager() : nullptr;
}

tessel::video::IVideoDriver* DriverOf(tessel::scene::CSceneManager* sceneManager)
{
    return sceneManager != nullptr ? sceneManager->getVideoDriver() : nullptr;
}

// The map's models are laid a quarter turn about y from their files.
quaternion QuarterTurn(const vector3df& from, const vector3df& to)
{
    // The result is a quarter turn about y only because callers pass perpendicular unit vectors
    // lying in the xz plane; other pairs give other turns.
    quaternion q;
    q.rotationFromTo(from, to);
    return q;
}

// Sets the lightmap direction and full opacity on one material. Each parameter is looked up by
// name first, and a material that lacks it is left alone.
void SetFloatParameters(tessel::video::CMaterial* material)
{
    const tessel::u16 lightmap = material->getParameterID("Lightmap_Direction");
    if (lightmap != tessel::video::CMaterialRenderer::INVALID_ID) {
        material->setParameterVector4(lightmap, 0, kLightmapDirection);
    }
    const tessel::u16 fade = material->getParameterID("FadeAlpha");
    if (fade != tessel::video::CMaterialRenderer::INVALID_ID) {
        material->setParameter(fade, 1.0f);
    }
}

// The position and rotation the scenery file gives the node `name` in its
// model; false when the file has no such node.
bool DescribedNode(const tessel::collada::CColladaDatabase& database, tessel::video::IVideoDriver* driver,
                   const char* name, vector3df& position, quaternion& rotation)
{
    // Only the named node is constructed, not the whole scene. The holder owns it, so the raw
    // child pointer is good only until this function returns; position and rotation are copied out
    // before that. On failure both outputs keep the caller's values.
    const boost::intrusive_ptr<tessel::collada::CRootSceneNode> holder = database.constructNode(driver, name);
    ISceneNode* node = holder ? holder->getFirstChild() : nullptr;
    if (node == nullptr) {
        return false;
    }
    position = node->getPosition();
    rotation = node->getRotation();
    return true;
}

void DrawBox(tessel::video::IVideoDriver* driver, const vector3df& from, const vector3df& to,
             tessel::video::SColor colour)
{
    // The inset is added to `from` and taken off `to`, so `from` has to be the lower corner on x
    // and z for the box to shrink. Corners at 0 and 300 on an axis give a box from 12 to 288; y is
    // not inset.
    const vector3df inset(MapGround::kBoxInset, 0.0f, MapGround::kBoxInset);
    tessel::core::aabbox3df box(from + inset);
    box.addInternalPoint(to - inset);
    RenderUtils::DrawDebugBox(driver, box, colour);
}

}  // namespace mapground

MapGround::MapGround(int32_t countX, int32_t countZ, float sizeX, float sizeZ, const TycoonObject* originObject,
                     const std::string& gridModelFile)
    : m_groundNode(new tessel::scene::CEmptySceneNode()),
      m_countX(countX),
      m_countZ(countZ),
      m_sizeX(sizeX),
      m_sizeZ(sizeZ)
{
    using mapground::vector3df;
    // Named before any early return, so the ground node can be found by name even when no grid
    // model is shown.
    m_groundNode->setName(kGroundNodeName);
    const vector3df origin = originObject != nullptr ? originObject->GetPosition() : vector3df();
    tessel::scene::CSceneManager* sceneManager = mapground::SceneManager();
    if (sceneManager == nullptr || gridModelFile.empty()) {
        return;
    }
    m_gridModelNode = GameUtils::LoadScene(gridModelFile.c_str(), sceneManager);
    if (!m_gridModelNode) {
        return;
    }
    // Only x and z are stretched to tile size; the model keeps its own height.
    m_gridModelNode->setScale(vector3df(kTileScale, 1.0f, kTileScale));
    m_gridModelNode->setRotation(mapground::QuarterTurn(vector3df(1.0f, 0.0f, 0.0f), vector3df(0.0f, 0.0f, -1.0f)));
    m_gridModelNode->setPosition(TycoonObject::GridToWorld(origin));
    m_gridModelNode->updateAbsolutePosition();
    GameUtils::SetRenderingLayerRecursive(m_gridModelNode.get(), kGridLayer);
    m_groundNode->addChild(m_gridModelNode.get());
}

MapGround::~MapGround() = default;

// Puts the scenery under the ground node first, then walks the crowd table and places a crowd for
// each entry the scenery file describes. A crowd that cannot be found or loaded is skipped without
// stopping the others.
void MapGround::LoadTrackScene(const tessel::core::vector3df& tile, const std::string& sceneryFile)
{
    using mapground::quaternion;
    using mapground::vector3df;
    tessel::scene::CSceneManager* sceneManager = mapground::SceneManager();
    if (sceneManager == nullptr || sceneryFile.empty()) {
        return;
    }
    const tessel::collada::CColladaDatabase scenery(sceneryFile.c_str());
    // The database stays open beside the loaded scene because the crowd loop reads node placements
    // from it. When the file did not open, no load is tried.
    mapground::NodePtr sceneNode =
        scenery.getResFile() ? GameUtils::LoadScene(sceneryFile.c_str(), sceneManager) : nullptr;
    if (!sceneNode) {
        return;
    }
    m_trackSceneNode = sceneNode;
    quaternion turn = mapground::QuarterTurn(vector3df(0.0f, 0.0f, -1.0f), vector3df(-1.0f, 0.0f, 0.0f));
    m_trackSceneNode->setRotation(turn);
    // The lift is added after the conversion, so it is in world units and not in tiles.
    m_trackSceneNode->setPosition(TycoonObject::GridToWorld(tile) + vector3df(0.0f, kSceneryLift, 0.0f));
    m_trackSceneNode->setScale(vector3df(kTileScale, kTileScale, kTileScale));
    GameUtils::SetRenderingLayerRecursive(m_trackSceneNode.get(), kSceneryLayer);
    for (tessel::u32 i = 0; i < mapground::kSceneryMaterials && i < m_trackSceneNode->getMaterialCount(); ++i) {
        tessel::video::CMaterial* material = m_trackSceneNode->getMaterial(i);
        // A missing material ends the whole loop, so later ones are not touched either.
        if (material == nullptr) {
            break;
        }
        mapground::SetFloatParameters(material);
    }
    m_groundNode->addChild(m_trackSceneNode.get());

    // Filled from the full list, whatever nodes this scenery has; the table therefore says which
    // crowds are possible, not which were placed.
    for (const auto& crowd : mapground::kCrowds) {
        m_crowdTable[crowd.node] = crowd.model;
    }
    // From here on `turn` is the inverse of the scenery's rotation, which is already set on the
    // node; the crowds combine this inverse with their own rotation.
    turn.makeInverse();
    DataManager* data = DataManager::GetInstance();
    tessel::video::IVideoDriver* driver = mapground::DriverOf(sceneManager);
    for (const auto& [nodeName, model] : m_crowdTable) {
        vector3df u;
        quaternion r;
        if (!mapground::DescribedNode(scenery, driver, nodeName.c_str(), u, r)) {
            continue;
        }
        // The same quarter turn as the scenery's, done by hand on the offset: z goes to x and x to
        // minus z. An offset of (2, 0, 3) in the model lands 3 tiles along x and -2 along z from
        // `tile`. The offset's height is dropped. Model units equal tiles, so the sum is made
        // before the conversion to world units.
        const vector3df position = TycoonObject::GridToWorld(tile + vector3df(u.Z, 0.0f, -u.X));
        mapground::NodePtr crowd = GameUtils::LoadScene(model.c_str(), sceneManager);
        if (!crowd) {
            continue;
        }
        const tessel::collada::CColladaDatabase crowdFile(model.c_str());
        boost::intrusive_ptr<tessel::scene::ISceneNodeAnimator> animator;
        if (crowdFile.getResFile()) {
            animator = crowdFile.constructAnimator();
        }
        if (animator) {
            crowd->addAnimator(animator.get());
            if (tessel::collada::ITimeline* timeline = animator->getTimeline().get()) {
                timeline->setClip("idle");
                timeline->setLooping(true);
            }
        }
        crowd->setRotation(turn * r);
        crowd->setPosition(position);
        crowd->setScale(vector3df(kTileScale, kTileScale, kTileScale));
        m_groundNode->addChild(crowd.get());
        // A crowd without an animator is registered too, with a null animator.
        if (data != nullptr) {
            data->RegisterAnimatedObject(crowd, animator, position);
        }
    }
}

// The far corner is one tile on in x and z but keeps the tile's y, so both corners are at the same
// grid height.
void MapGround::DrawTileBox(tessel::video::IVideoDriver* driver, const tessel::core::vector3df& tile,
                            tessel::video::SColor colour)
{
    mapground::DrawBox(driver, TycoonObject::GridToWorld(tile),
                       TycoonObject::GridToWorld(tile + tessel::core::vector3df(1.0f, 0.0f, 1.0f)), colour);
}

void MapGround::DrawTileBoxes(tessel::video::IVideoDriver* driver, const tessel::core::vector3df& tile,
                              tessel::video::SColor colour, const TycoonObject::Footprint& counts)
{
    // Raising each count to at least 1 keeps a zero on one axis from cancelling the whole product:
    // counts of (2, 0, 3) draw 2 * 1 * 3 = 6 boxes.
    const int32_t countX = std::max(counts.x, 1);
    const int32_t countY = std::max(counts.y, 1);
    const int32_t countZ = std::max(counts.z, 1);
    for (int32_t i = 0; i < countX; ++i) {
        for (int32_t j = 0; j < countY; ++j) {
            for (int32_t k = 0; k < countZ; ++k) {
                DrawTileBox(
                    driver,
                    tile + tessel::core::vector3df(static_cast<float>(i), static_cast<float>(j), static_cast<float>(k)),
                    colour);
            }
        }
    }
}

// Draws a single box from the tile to tile plus size. Unlike DrawTileBoxes it takes the sizes as
// they are, with no minimum of 1.
void MapGround::DrawFootprintBox(tessel::video::IVideoDriver* driver, const tessel::core::vector3df& tile,
                                 tessel::video::SColor colour, const TycoonObject::Footprint& size)
{
    const tessel::core::vector3df extent(static_cast<float>(size.x), static_cast<float>(size.y),
                                         static_cast<float>(size.z));
    mapground::DrawBox(driver, TycoonObject::GridToWorld(tile), TycoonObject::GridToWorld(tile + extent), colour);
}
