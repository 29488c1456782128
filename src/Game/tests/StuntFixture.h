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
#include "ModelSceneFixture.h"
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

class StuntTest : public modelscenefixture::ModelSceneTest {
protected:
    void SetUp() override
    {
        ModelSceneTest::SetUp();
        cartestoptions::SetFloat("QTE_Boost_Time", kBoostTime);
        Build("car.json", kCarFile);
        Build("track_anim_nodes.json", "track_anim_nodes.bdae");
        Build("stunt.json", "TRK_STUNT.bdae");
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

    RacePath* m_path = nullptr;
    TrackItem* m_stunt = nullptr;
    int32_t m_stuntWaypoint = -1;
};

}  // namespace stuntfixture
