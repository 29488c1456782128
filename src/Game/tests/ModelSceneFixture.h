#pragma once

// The town data (TownDataTest) with a scene manager over the null driver
// whose data folder, the test's own, holds models the model kit writes from
// the game's own descriptions.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "CarTestOptions.h"
#include "Game/Actors/SceneCache.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "SampleData.h"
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

namespace modelscenefixture {

class ModelSceneTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        cartestoptions::SetDrivable();
        m_fs = std::make_unique<zkf::Fs>();
        m_fs->SetDataDir(m_folder.Path().c_str());
        m_streams = std::make_unique<zkf::FileStreamManager>();
        m_fileSystem = new tessel::io::CFileSystem(m_fs.get());
        m_resFiles = new tessel::collada::CColladaResFileManager(m_fileSystem.get());
        m_driver = tessel::video::createNullDriver(nullptr);
        m_sceneManager = new tessel::scene::CSceneManager(m_driver.get(), m_fileSystem.get());
        Game::GetInstance()->SetSceneManager(m_sceneManager.get());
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

    // The content tool's sample data in "sample" of the test's folder as
    // the data folder, a "home" beside it, and the sample's element
    // templates loaded.
    void LoadSampleData() const
    {
        ASSERT_NO_FATAL_FAILURE(zkgametest::SampleData::CopyTo(m_folder / "sample"));
        m_folder.MakeDir("home");
        m_fs->SetDataDir((m_folder / "sample").c_str());
        m_fs->SetHomeDir((m_folder / "home").c_str());
        const std::string templates = m_folder.Read("sample/element_templates.data");
        ASSERT_TRUE(Data()->LoadList(DataManager::kElementTemplates, reinterpret_cast<const uint8_t*>(templates.data()),
                                     static_cast<int64_t>(templates.size())));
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
};

}  // namespace modelscenefixture
