/*
 * Keeps one map current by name and moves the game between the town, the track maps and the
 * tutorial. LoadMapStart puts the old map away, by hiding a town or unloading a track or the
 * tutorial, and then either shows a hidden map again or opens a map file; LoadMapStep must then be
 * called until it returns true. The objects live in DataManager's lists and the visuals under a
 * root node that bears the map's name, so name, lists and node have to change together. A hidden
 * root node is the only record that a map is cached.
 */
#include "Game/Town/TycoonMapManager.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "Core/DiskUtils.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/Town/TownTrackItem.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "ZKLegacy/Commons.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/IVideoDriver.h"

using tessel::scene::ISceneNode;

namespace mapmanager {

constexpr const char* kReportFile = "src/Game/Town/TycoonMapManager.cpp";

// Matched as a substring by IsTownMapLoaded, so "first_map_town" counts as a town as well. A new
// map name must not contain it unless it should be hidden instead of unloaded.
constexpr const char* kTownMapName = "map_town";
constexpr const char* kTrackMapPrefix = "map_track_";
constexpr const char* kTutorialMapName = TycoonMapManager::kTutorialMapName;
constexpr const char* kStartingTownMapName = "first_map_town";
constexpr const char* kStartingLayoutPrefix = "first_";
constexpr const char* kMapFileSuffix = ".dat";
constexpr const char* kTownBackgroundModel = "deco_bg_town.bdae";
constexpr const char* kTrackBackgroundModel = "deco_bg_track.bdae";
// Track maps are numbered from 1, so the last one is map_track_5.
constexpr int kTrackMapCount = 5;

// Saving waits while the tutorial runs: its town is rebuilt from the
// starting layout whenever the tutorial starts again.
constexpr int32_t kFirstTutorialStep = 1;
// Both ends are included: steps 1 and 58 block saving, steps 0 and 59 do not.
constexpr int32_t kLastTutorialStep = 58;

// Made by the first GetInstance call and null again after DestroyInstance, so a later GetInstance
// starts with a new manager that has no current map.
TycoonMapManager* sMapManager = nullptr;

// Reports `expression` (the check's text) when `holds` is false; the caller
// goes on.
void Check(bool holds, int line, const char* function, const char* expression)
{
    // The text is written by hand beside each condition, so the two have to be changed together.
    if (!holds) {
        ZKLegacy::Api::AssertFail(kReportFile, line, function, "\"%s\"", expression);
    }
}

// Null while the game or its scene manager is missing; the node lookups then find nothing.
ISceneNode* SceneRoot()
{
    Game* game = Game::GetInstance();
    tessel::scene::CSceneManager* scene = game != nullptr ? game->GetSceneManager() : nullptr;
    return scene != nullptr ? scene->getRootSceneNode().get() : nullptr;
}

// The node named `name` (any case) anywhere below the scene root.
boost::intrusive_ptr<ISceneNode> FindMapNode(const std::string& name)
{
    ISceneNode* root = SceneRoot();
    if (root == nullptr || name.empty()) {
        return nullptr;
    }
    return root->getSceneNodeFromName(name.c_str());
}

}  // namespace mapmanager

TycoonMapManager* TycoonMapManager::GetInstance()
{
    if (mapmanager::sMapManager == nullptr) {
        mapmanager::sMapManager = new TycoonMapManager();
    }
    return mapmanager::sMapManager;
}

void TycoonMapManager::DestroyInstance()
{
    delete mapmanager::sMapManager;
    mapmanager::sMapManager = nullptr;
}

TycoonMapManager::TycoonMapManager() = default;

TycoonMapManager::~TycoonMapManager() = default;

void TycoonMapManager::LoadMapStart(std::string mapName)
{
    // Asking for the current map again changes nothing, even while its load is still pending.
    if (mapName == m_CurrentMapName) {
        return;
    }
    // Made before anything changes: a first data manager checks the save,
    // which may empty the map files and forget the current map.
    DataManager* data = DataManager::GetInstance();
    // A reset forgets the current map without unloading it: a town still
    // shown but no longer current is what it left, and goes before its
    // objects are loaded a second time beside the old ones.
    if (m_CurrentMapName.empty() && !IsMapSceneCached(mapmanager::kTownMapName) &&
        mapmanager::FindMapNode(mapmanager::kTownMapName)) {
        // UnloadCurrentMap picks the lists and the node by the current name, so the name is put
        // back first. A town that was hidden on purpose also leaves the name empty, but it counts
        // as cached and does not come here.
        m_CurrentMapName = mapmanager::kTownMapName;
        UnloadCurrentMap();
    }
    // The tutorial town goes when left, as a track map does: nothing loads
    // it again, and its road pieces would join the town's.
    if (IsTownMapLoaded()) {
        // Hiding keeps the town's objects in the data manager's lists, so coming back needs no
        // file.
        HideAndCacheCurrentMap();
    } else if (IsTrackMapLoaded() || m_CurrentMapName == mapmanager::kTutorialMapName) {
        UnloadCurrentMap();
    }
    if (IsMapSceneCached(mapName)) {
        SetCurrentMapFromCache(mapName);
        // Clears a load that an earlier map may have left unfinished; the cached map needs no
        // steps.
        m_MapLoadPending = false;
        return;
    }
    // The name is set before the checks below, because IsTownMapLoaded and IsTrackMapLoaded read
    // it and now have to answer for the new map.
    m_CurrentMapName = mapName;
    SetMapRootNode(mapName);
    // The tutorial always starts from its layout, whatever an earlier run
    // saved.
    bool startingLayout = mapName == mapmanager::kTutorialMapName;
    // Objects left over from another map would mix with those about to be loaded. The check only
    // reports; loading goes on either way.
    mapmanager::Check(
        !IsTownMapLoaded() || AreMapListsEmpty(true), __LINE__, "TycoonMapManager::LoadMapStart",
        "!IsTownMapLoaded() || (DATA_MANAGER->townTracks.size() + DATA_MANAGER->town_decorations.size() == 0)");
    mapmanager::Check(
        !IsTrackMapLoaded() || AreMapListsEmpty(false), __LINE__, "TycoonMapManager::LoadMapStart",
        "!IsTrackMapLoaded() || (DATA_MANAGER->tracks.size() + DATA_MANAGER->track_decorations.size() == 0)");
    bool loaded = false;
    if (!startingLayout) {
        // The player's save comes first and the shipped layout is the fallback: "map_town" tries
        // map_town.dat among the saves, then first_map_town.dat among the game files.
        loaded = data->LoadMapFile((mapName + mapmanager::kMapFileSuffix).c_str(), DiskUtils::kLocationSaves);
        startingLayout = !loaded;
    }
    if (startingLayout) {
        loaded = data->LoadMapFile((mapmanager::kStartingLayoutPrefix + mapName + mapmanager::kMapFileSuffix).c_str(),
                                   DiskUtils::kLocationGameFiles);
    }
    // Neither file: the map is current and empty.
    m_MapLoadPending = loaded;
}

// Loads one chunk per call and returns true once nothing is left, so the caller can spread a map
// over several frames. The call that loads the last chunk also does the closing work. With no load
// pending it returns true at once and builds no grid.
bool TycoonMapManager::LoadMapStep()
{
    if (!m_MapLoadPending) {
        return true;
    }
    DataManager* data = DataManager::GetInstance();
    if (!data->LoadNextTrackChunk()) {
        return false;
    }
    data->FinishTrackLoading();
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    // The background name follows the current map and is empty for a map that is neither town nor
    // track.
    objects->createGrid(GetBackgroundModelName());
    // Compares two exact names, unlike IsTownMapLoaded, so each map with another name gets these
    // objects, whether it is a track or not.
    if (m_CurrentMapName != mapmanager::kTownMapName && m_CurrentMapName != mapmanager::kStartingTownMapName) {
        objects->placeChallengeCarObjects();
    }
    // Many models were loaded within one frame.
    Game* game = Game::GetInstance();
    if (tessel::video::IVideoDriver* driver = game != nullptr ? game->GetVideoDriver() : nullptr) {
        driver->onEndFrame();
    }
    m_MapLoadPending = false;
    return true;
}

// Empties the lists that belong to the current map, takes its root node out of the scene and
// forgets the name. The name has to be cleared last, since it selects both the lists and the node.
void TycoonMapManager::UnloadCurrentMap()
{
    DataManager* data = DataManager::GetInstance();
    if (IsTownMapLoaded()) {
        TycoonObjectManager::GetInstance()->deleteTrafficVehicles();
        data->ClearTownObjects();
    } else if (m_CurrentMapName == mapmanager::kTutorialMapName) {
        // Its objects are filed in the track-map lists, its roads with the
        // town's road pieces, which are its own unless a town waits hidden.
        data->ClearTrackObjects();
        if (!IsMapSceneCached(mapmanager::kTownMapName)) {
            std::vector<std::unique_ptr<TownTrackItem>> roads;
            // The swap empties the shared list before the road items are destroyed at the end of
            // this block, so nothing that runs during their destruction finds half-deleted entries
            // in it.
            roads.swap(data->townTracks);
        }
    } else {
        mapmanager::Check(IsTrackMapLoaded(), __LINE__, "TycoonMapManager::UnloadCurrentMap", "IsTrackMapLoaded()");
        data->ClearTrackObjects();
    }
    // m_MapRootSceneNode is not reset and may still hold the removed node; GetMapRootNode notices
    // this by comparing parent and name.
    if (boost::intrusive_ptr<ISceneNode> node = mapmanager::FindMapNode(m_CurrentMapName)) {
        node->remove();
    }
    m_CurrentMapName.clear();
}

void TycoonMapManager::HideAndCacheCurrentMap()
{
    mapmanager::Check(!m_CurrentMapName.empty(), __LINE__, "TycoonMapManager::HideAndCacheCurrentMap",
                      "!m_CurrentMapName.empty()");
    mapmanager::Check(m_MapRootSceneNode != nullptr, __LINE__, "TycoonMapManager::HideAndCacheCurrentMap",
                      "m_MapRootSceneNode != NULL");
    mapmanager::Check(m_MapRootSceneNode == nullptr || m_MapRootSceneNode->getName() == m_CurrentMapName, __LINE__,
                      "TycoonMapManager::HideAndCacheCurrentMap",
                      "strcmp(m_MapRootSceneNode->getName(), m_CurrentMapName.c_str()) == 0");
    // Goes by the current name, so it has to come before the clear. Afterwards the hidden node is
    // what IsMapSceneCached recognises.
    SetCurrentMapVisible(false);
    m_CurrentMapName.clear();
}

void TycoonMapManager::SetCurrentMapFromCache(const std::string& mapRootName)
{
    mapmanager::Check(!mapRootName.empty(), __LINE__, "TycoonMapManager::SetCurrentMapFromCache",
                      "!mapRootName.empty()");
    m_CurrentMapName = mapRootName;
    // Finds the hidden node by its name and makes it the root again; the name is set first because
    // SetCurrentMapVisible reads it.
    SetMapRootNode(mapRootName);
    SetCurrentMapVisible(true);
}

void TycoonMapManager::SaveCurrentMap(bool flag)
{
    // The tutorial step decides before the map is looked at, so during those steps no map is
    // saved, whichever is current.
    const int32_t step = TutorialManager::GetInstance()->GetStep();
    if (step >= mapmanager::kFirstTutorialStep && step <= mapmanager::kLastTutorialStep) {
        return;
    }
    // With no current map there is no file name to build, so this is reported and nothing is
    // written.
    if (m_CurrentMapName.empty()) {
        mapmanager::Check(false, __LINE__, "TycoonMapManager::SaveCurrentMap", "false");
        return;
    }
    DataManager::GetInstance()->SaveMapFile((m_CurrentMapName + mapmanager::kMapFileSuffix).c_str(), flag);
}

bool TycoonMapManager::IsTownMapLoaded() const
{
    return !m_CurrentMapName.empty() && m_CurrentMapName.find(mapmanager::kTownMapName) != std::string::npos;
}

bool TycoonMapManager::IsTrackMapLoaded() const
{
    return !m_CurrentMapName.empty() && m_CurrentMapName.find(mapmanager::kTrackMapPrefix) != std::string::npos;
}

std::string TycoonMapManager::GetTrackMapName(int index)
{
    // Room enough for any int: 10 characters of prefix, at most 11 for the number with its sign,
    // and the terminator make 22.
    char name[32];
    std::snprintf(name, sizeof name, "%s%d", mapmanager::kTrackMapPrefix, index);
    return name;
}

std::string TycoonMapManager::GetBackgroundModelName() const
{
    if (IsTownMapLoaded()) {
        return mapmanager::kTownBackgroundModel;
    }
    if (IsTrackMapLoaded()) {
        return mapmanager::kTrackBackgroundModel;
    }
    return std::string();
}

// Reuses a node of that name, hidden or shown, before making one, so a map does not get two roots.
// A new node is attached directly to the scene root, as the parent checks in this class expect.
void TycoonMapManager::SetMapRootNode(const std::string& mapRootName)
{
    mapmanager::Check(!mapRootName.empty(), __LINE__, "TycoonMapManager::SetMapRootNode", "!mapRootName.empty()");
    if (boost::intrusive_ptr<ISceneNode> node = mapmanager::FindMapNode(mapRootName)) {
        m_MapRootSceneNode = node;
        return;
    }
    m_MapRootSceneNode = new tessel::scene::CEmptySceneNode();
    m_MapRootSceneNode->setName(mapRootName);
    // Without a scene root the new node stays unattached; GetMapRootNode later sees the wrong
    // parent and asks for a root again.
    if (ISceneNode* root = mapmanager::SceneRoot()) {
        root->addChild(m_MapRootSceneNode.get());
    }
}

void TycoonMapManager::SetCurrentMapVisible(bool visible)
{
    SetMapSceneVisible(m_CurrentMapName, visible);
}

// A name with no node is ignored. A node that sits deeper than directly below the scene root is
// reported but still switched.
void TycoonMapManager::SetMapSceneVisible(const std::string& mapRootName, bool visible)
{
    mapmanager::Check(!mapRootName.empty(), __LINE__, "TycoonMapManager::SetMapSceneVisible", "!mapRootName.empty()");
    boost::intrusive_ptr<ISceneNode> node = mapmanager::FindMapNode(mapRootName);
    if (!node) {
        return;
    }
    mapmanager::Check(node->getParent() == mapmanager::SceneRoot(), __LINE__, "TycoonMapManager::SetMapSceneVisible",
                      "mapRootNode->getParent() == S_Game->m_DevicePtr->getSceneManager()->getRootSceneNode()");
    node->setVisible(visible);
}

bool TycoonMapManager::IsMapSceneCached(const std::string& mapRootName)
{
    mapmanager::Check(!mapRootName.empty(), __LINE__, "TycoonMapManager::IsMapSceneCached", "!mapRootName.empty()");
    boost::intrusive_ptr<ISceneNode> node = mapmanager::FindMapNode(mapRootName);
    if (!node) {
        return false;
    }
    mapmanager::Check(node->getParent() == mapmanager::SceneRoot(), __LINE__, "TycoonMapManager::IsMapSceneCached",
                      "mapRootNode->getParent() == S_Game->m_DevicePtr->getSceneManager()->getRootSceneNode()");
    // Existing but hidden means cached; a missing or visible node does not. Hiding a map's root
    // for another reason would therefore make LoadMapStart show it again without loading anything.
    return !node->isVisible();
}

ISceneNode* TycoonMapManager::GetMapRootNode()
{
    ISceneNode* sceneRoot = mapmanager::SceneRoot();
    if (sceneRoot == nullptr) {
        return nullptr;
    }
    const std::string name = m_CurrentMapName.empty() ? std::string(kUnmappedRootName) : m_CurrentMapName;
    // The stored node can be stale after an unload, a reset or a change of map, so it is used only
    // if it still hangs below the scene root and bears the expected name. The returned pointer is
    // borrowed.
    if (!m_MapRootSceneNode || m_MapRootSceneNode->getParent() != sceneRoot || m_MapRootSceneNode->getName() != name) {
        SetMapRootNode(name);
    }
    return m_MapRootSceneNode.get();
}

void TycoonMapManager::DeleteMapFiles()
{
    // Only the name is forgotten; the node and the lists stay until LoadMapStart clears up a town
    // that is still shown. Until a map is current again SaveCurrentMap writes nothing, so the
    // deleted files do not come back.
    m_CurrentMapName.clear();
    DataManager* data = DataManager::GetInstance();
    data->DeleteSaveFile((std::string(mapmanager::kTownMapName) + mapmanager::kMapFileSuffix).c_str());
    for (int index = 1; index <= mapmanager::kTrackMapCount; ++index) {
        data->DeleteSaveFile((GetTrackMapName(index) + mapmanager::kMapFileSuffix).c_str());
    }
}

// `town` picks the pair of lists: the town's road pieces and decorations, or those of the track
// maps. Both lists of the pair have to be empty.
bool TycoonMapManager::AreMapListsEmpty(bool town) const
{
    const DataManager* data = DataManager::GetInstance();
    if (town) {
        return data->townTracks.size() + data->town_decorations.size() == 0;
    }
    return data->tracks.size() + data->track_decorations.size() == 0;
}
