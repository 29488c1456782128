#pragma once

// Menu vehicles written by the model kit from small descriptions of this
// file into the test's own data folder, read through the engine's resource
// file manager into a scene manager over the null driver.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Actors/DialogVehicle.h"
#include "bdae/ShadowProjection.h"
#include "bdae/Writer.h"
#include "tessel/collada/CColladaAnimationStreamingManager.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/CShadowProjectionSceneNode.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/CNullDriver.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"
#include "zktest/tessel/DefaultEffects.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace menuvehiclestage {

// The clip names the display managers pass, slot by slot.
inline const DialogVehicle::ClipNames kClipNames = {
    nullptr,
    "dialogue_intro_leftscreen",
    "dialogue_intro_rightscreen",
    "dialogue_listening_leftscreen",
    "dialogue_listening_rightscreen",
    "dialogue_talking_leftscreen",
    "dialogue_talking_rightscreen",
    "garage_carousel_intro",
    "garage_carousel_idle",
};

// A vehicle whose body joint "Bn_bodyRoll_05" stands at a height of its own
// in every clip, so the body's y tells which clip (or which mix) is shown:
// the intros rise from 10 (left) or 11 (right) by 10 over their second; the
// listening loops hold 30 / 31, the talking loops 40 / 41; the carousel
// intro rises from 70 to 90 over 1.2 s and its idle holds 0. "root" is
// turned 70 degrees about y. Two skinned meshes: the body ("paint" and a
// "tire") and a cabin.
inline const char* const kVehicleDescription = R"({
  "library": "menu",
  "materials": [
    {"id": "paint", "effect": "Unlit Non Textured", "colour": [0.85, 0.12, 0.1, 1]},
    {"id": "tire", "effect": "Unlit Non Textured", "colour": [0.1, 0.1, 0.1, 1]}
  ],
  "nodes": [
    {"name": "root", "rotation": [0, 70, 0], "children": [
      {"name": "Bn_bodyRoll_05", "position": [0, 50, 0]},
      {"name": "Bn_wheelFront_L", "position": [-100, 30, 150]}
    ]},
    {"name": "body", "skin": [
      {"joint": "Bn_bodyRoll_05", "size": [200, 80, 420], "material": "paint"},
      {"joint": "Bn_wheelFront_L", "size": [30, 60, 60], "material": "tire"}
    ]},
    {"name": "cabin", "skin": [
      {"joint": "Bn_bodyRoll_05", "size": [150, 40, 200], "centre": [0, 60, 0], "material": "paint"}
    ]}
  ],
  "clips": [
    {"name": "dialogue_intro_leftscreen", "length": 1000, "tracks": [{"node": "Bn_bodyRoll_05", "keys": [
      {"time": 0, "position": [0, 10, 0]}, {"time": 1000, "position": [0, 20, 0]}]}]},
    {"name": "dialogue_intro_rightscreen", "length": 1000, "tracks": [{"node": "Bn_bodyRoll_05", "keys": [
      {"time": 0, "position": [0, 11, 0]}, {"time": 1000, "position": [0, 21, 0]}]}]},
    {"name": "dialogue_listening_leftscreen", "length": 1600, "tracks": [{"node": "Bn_bodyRoll_05", "keys": [
      {"time": 0, "position": [0, 30, 0]}, {"time": 1600, "position": [0, 30, 0]}]}]},
    {"name": "dialogue_listening_rightscreen", "length": 1600, "tracks": [{"node": "Bn_bodyRoll_05", "keys": [
      {"time": 0, "position": [0, 31, 0]}, {"time": 1600, "position": [0, 31, 0]}]}]},
    {"name": "dialogue_talking_leftscreen", "length": 800, "tracks": [{"node": "Bn_bodyRoll_05", "keys": [
      {"time": 0, "position": [0, 40, 0]}, {"time": 800, "position": [0, 40, 0]}]}]},
    {"name": "dialogue_talking_rightscreen", "length": 800, "tracks": [{"node": "Bn_bodyRoll_05", "keys": [
      {"time": 0, "position": [0, 41, 0]}, {"time": 800, "position": [0, 41, 0]}]}]},
    {"name": "garage_carousel_intro", "length": 1200, "tracks": [{"node": "Bn_bodyRoll_05", "keys": [
      {"time": 0, "position": [0, 70, 0]}, {"time": 1200, "position": [0, 90, 0]}]}]},
    {"name": "garage_carousel_idle", "length": 2000, "tracks": [{"node": "Bn_bodyRoll_05", "keys": [
      {"time": 0, "position": [0, 0, 0]}, {"time": 2000, "position": [0, 0, 0]}]}]}
  ]
})";

// The flat unit square the shadow plane is.
inline const char* const kShadowPlaneDescription = R"({
  "library": "shadowplane",
  "materials": [{"id": "shadow", "effect": "Unlit Non Textured Blend Material Color", "colour": [0, 0, 0, 0.5]}],
  "nodes": [{"name": "plane", "boxes": [{"size": [1, 0.001, 1], "material": "shadow"}]}]
})";

class MenuVehicleStageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_folder.Path().empty());
        m_fs = std::make_unique<zkf::Fs>();
        m_fs->SetDataDir(m_folder.Path().c_str());
        m_streams = std::make_unique<zkf::FileStreamManager>();
        m_fileSystem = new tessel::io::CFileSystem(m_fs.get());
        m_resFiles = new tessel::collada::CColladaResFileManager(m_fileSystem.get());
        m_driver = tessel::video::createNullDriver(nullptr);
        ASSERT_TRUE(zktest::tessel::InstallDefaultEffects(m_driver.get(), m_folder / "DefaultEffects.bdae"));
        const std::vector<uint8_t> shadow = bdae::writePackage(bdae::buildResource(bdae::shadowProjection()));
        m_folder.Write(tessel::scene::CShadowProjectionSceneNode::kEffectFile,
                       std::string(shadow.begin(), shadow.end()));
        m_sceneManager = new tessel::scene::CSceneManager(m_driver.get(), m_fileSystem.get());
        m_stage = new tessel::scene::CEmptySceneNode;
        m_sceneManager->getRootSceneNode()->addChild(m_stage.get());
    }
    void TearDown() override
    {
        if (m_sceneManager) {
            m_sceneManager->getRootSceneNode()->removeAll();
        }
    }

    // Writes the description `json` with the model kit as `file` of the
    // data folder.
    void Build(const std::string& json, const std::string& file, const std::string& extra = "") const
    {
        const std::string description = file + ".json";
        m_folder.Write(description, json);
        const zktest::CommandOutcome outcome =
            zktest::RunCommand("cd '" + m_folder.Path() + "' && '" + std::string(MODELKIT_PROGRAM) + "' build '" +
                               description + "' '" + file + "' " + extra + " 2>&1");
        ASSERT_EQ(outcome.exitCode, 0) << file << "\n" << outcome.output;
    }
    // The vehicle `name`: its model and, unless `withClips` is off, its
    // clip file.
    void BuildVehicle(const std::string& name, bool withClips = true) const
    {
        Build(kVehicleDescription, name + "_high.bdae");
        if (withClips) {
            Build(kVehicleDescription, name + "_high_ani.bdae");
        }
    }
    void BuildShadowPlane() const { Build(kShadowPlaneDescription, "vertex_shadowplane.bdae"); }

    // A vehicle initialised on the stage and, when its files are there,
    // loaded with the managers' clip names and standing on the stage.
    std::unique_ptr<DialogVehicle> MakeVehicle(const std::string& name,
                                               const DialogVehicle::ClipNames& names = kClipNames) const
    {
        auto vehicle = std::make_unique<DialogVehicle>();
        vehicle->Init(m_sceneManager.get(), m_stage);
        vehicle->Load(name, names, true);
        if (tessel::scene::ISceneNode* node = vehicle->GetSceneNode()) {
            m_stage->addChild(node);
        }
        return vehicle;
    }

    // One frame as the managers run it: the vehicle, then the scene.
    void Frame(DialogVehicle& vehicle, float dt) const
    {
        vehicle.Update(dt);
        m_sceneManager->update(dt);
    }

    zktest::tessel::SharedStringHeapScope m_heap;
    zktest::TempFolder m_folder{"menu-vehicle"};
    std::unique_ptr<zkf::Fs> m_fs;
    std::unique_ptr<zkf::FileStreamManager> m_streams;
    // Animators read their key data through it.
    tessel::collada::CColladaAnimationStreamingManager m_streaming;
    boost::intrusive_ptr<tessel::io::CFileSystem> m_fileSystem;
    boost::intrusive_ptr<tessel::collada::CColladaResFileManager> m_resFiles;
    boost::intrusive_ptr<tessel::video::IVideoDriver> m_driver;
    boost::intrusive_ptr<tessel::scene::CSceneManager> m_sceneManager;
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_stage;
};

}  // namespace menuvehiclestage
