#pragma once

// The town data of the race (its track, race paths and map root) with a
// scene manager over the null driver whose data folder holds the car, the
// stunt nodes and the stunt piece, written by the model kit from the game's
// own descriptions.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "CarTestOptions.h"
#include "Game/Actors/SceneCache.h"
#include "Game/Game.h"
#include "Game/GameData/TrackFile.h"
#include "Game/Racing/RacePath.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonObjectManager.h"
#include "TownDataFixture.h"
#include "tessel/collada/CColladaAnimationStreamingManager.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/CNullDriver.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"
#include "zktest/RunProgram.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace stuntfixture {

constexpr const char* kCarFile = "char_KORVALE_low.bdae";
constexpr float kBoostTime = 1.5f;

class StuntTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        cartestoptions::SetDrivable();
        cartestoptions::SetFloat("QTE_Boost_Time", kBoostTime);
        m_fs = std::make_unique<zkf::Fs>();
        m_fs->SetDataDir(m_folder.Path().c_str());
        m_streams = std::make_unique<zkf::FileStreamManager>();
        m_fileSystem = new tessel::io::CFileSystem(m_fs.get());
        m_resFiles = new tessel::collada::CColladaResFileManager(m_fileSystem.get());
        m_driver = tessel::video::createNullDriver(nullptr);
        m_sceneManager = new tessel::scene::CSceneManager(m_driver.get(), m_fileSystem.get());
        Game::GetInstance()->SetSceneManager(m_sceneManager.get());
        Build("car.json", kCarFile);
        Build("track_anim_nodes.json", "track_anim_nodes.bdae");
        Build("stunt.json", "TRK_STUNT.bdae");
    }
    void TearDown() override
    {
        SceneCache::DeleteInstance();
        TownDataTest::TearDown();
        if (Game::GetInstance()->GetSceneManager() == m_sceneManager.get()) {
            Game::GetInstance()->SetSceneManager(nullptr);
        }
        m_sceneManager->getRootSceneNode()->removeAll();
    }

    // Writes the model kit's description `description` as `file` of the data
    // folder.
    void Build(const std::string& description, const std::string& file) const
    {
        const zktest::CommandOutcome outcome =
            zktest::RunCommand(std::string("'") + MODELKIT_PROGRAM + "' build '" + MODELKIT_MODELS + "/" + description +
                               "' '" + (m_folder / file) + "' 2>&1");
        ASSERT_EQ(outcome.exitCode, 0) << description << "\n" << outcome.output;
    }

    // The stunt track's race paths; the stunt piece's first waypoint on
    // path 0.
    void BuildStuntTrack()
    {
        const zktest::CommandOutcome outcome =
            zktest::RunCommand(std::string("'") + MKTRACK_PROGRAM + "' fixtures '" + (m_folder / "tracks") + "' 2>&1");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
        std::string error;
        ASSERT_TRUE(TrackFile::LoadFile(m_folder / "tracks/stunt.trk", *TycoonObjectManager::GetInstance(), error))
            << error;
        Data()->BuildRacePaths();
        m_path = Data()->GetRacePath(0);
        ASSERT_NE(m_path, nullptr);
        for (int32_t i = 0; i < m_path->GetCount(); ++i) {
            TrackItem* piece = m_path->GetPiece(i);
            if (piece != nullptr && piece->GetTemplateName() == "TRK_STUNT" && m_path->GetMarker(i) == 1) {
                m_stuntWaypoint = i;
                m_stunt = piece;
                return;
            }
        }
        FAIL() << "no stunt piece on the path";
    }

    zktest::tessel::SharedStringHeapScope m_heap;
    std::unique_ptr<zkf::Fs> m_fs;
    std::unique_ptr<zkf::FileStreamManager> m_streams;
    // Animators read their key data through it.
    tessel::collada::CColladaAnimationStreamingManager m_streaming;
    boost::intrusive_ptr<tessel::io::CFileSystem> m_fileSystem;
    boost::intrusive_ptr<tessel::collada::CColladaResFileManager> m_resFiles;
    boost::intrusive_ptr<tessel::video::IVideoDriver> m_driver;
    boost::intrusive_ptr<tessel::scene::CSceneManager> m_sceneManager;
    RacePath* m_path = nullptr;
    TrackItem* m_stunt = nullptr;
    int32_t m_stuntWaypoint = -1;
};

}  // namespace stuntfixture
