// The game without a window: the headless race program and the race
// benchmarks run on it.
#include "Game/Racing/HeadlessRace.h"

#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/TrackFile.h"
#include "Game/Racing/TrackNPCFleet.h"
#include "Game/Town/TycoonObjectManager.h"
#include "GameOptions/GameOptions.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/core/CSharedStringHeap.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/CNullDriver.h"

HeadlessRace::HeadlessRace(const std::string& dataFolder)
{
    tessel::core::CSharedStringHeap::create();
    m_fs.SetDataDir(dataFolder.c_str());
    m_files = new tessel::io::CFileSystem(&m_fs);
    m_resources = new tessel::collada::CColladaResFileManager(m_files.get());
    m_driver = tessel::video::createNullDriver(nullptr);
    m_scenes = new tessel::scene::CSceneManager(m_driver.get(), m_files.get());
    m_game = std::make_unique<Game>();
    m_game->SetSceneManager(m_scenes.get());
    m_options = std::make_unique<GameOptions>(m_files.get());
    m_options->SetDirectory(dataFolder + "/options/");
    for (const char* group : Game::kOptionGroups) {
        m_options->LoadGroup(group, "", 0, 0);
    }
    DataManager::GetInstance()->SetFileSystem(m_files.get());
    for (int32_t list = 0; !DataManager::GetInstance()->LoadDataLists(list); ++list) {}
}

HeadlessRace::~HeadlessRace()
{
    TrackNPCFleet::DestroyInstance();
    TycoonObjectManager::DestroyInstance();
    DataManager::DestroyInstance();
    m_game->SetSceneManager(nullptr);
    m_scenes->getRootSceneNode()->removeAll();
    m_options.reset();
    m_game.reset();
    m_scenes = nullptr;
    m_driver = nullptr;
    m_resources = nullptr;
    m_files = nullptr;
    tessel::core::CSharedStringHeap::destroy();
}

bool HeadlessRace::LoadTrack(const std::string& trackFile, std::string& error)
{
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    objects->ClearObjects();
    if (!TrackFile::LoadFile(trackFile, *objects, error)) {
        return false;
    }
    DataManager::GetInstance()->BuildRacePaths();
    return true;
}

void HeadlessRace::RunFleetFrame(float milliseconds)
{
    TrackNPCFleet::GetInstance()->Update(milliseconds);
    m_scenes->update(milliseconds);
}
