/*
 * Builds small scenes in memory and gives tests an engine setup that can load them without a real
 * video device. The free functions put together nodes, a mesh or an animation as plain data;
 * writeScene turns such a scene into a file in the fixture's folder, and `resFiles` can then open
 * it by the same name. The fixture shares its scene manager with the scene code through the Game
 * singleton, so it registers it when built and takes it back at the end. Its members depend on one
 * another, and their order of declaration sets a matching order of destruction.
 */
#pragma once

// Scenes written with the ".bdae" writer into a temporary data folder, read
// through the engine's resource file manager into a scene manager over the
// null driver.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Game.h"
#include "bdae/MeshData.h"
#include "bdae/Scene.h"
#include "bdae/Writer.h"
#include "tessel/collada/CColladaAnimationStreamingManager.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/CNullDriver.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"
#include "zktest/TempFolder.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace scenetest {

// The id serves as the name too, so one string identifies the node; movingScene's channel refers
// to "mover" this way.
inline bdae::Node sceneNode(const std::string& id, std::vector<bdae::Instance> instances = {},
                            std::vector<bdae::Node> children = {})
{
    bdae::Node n;
    n.id = id;
    n.name = id;
    n.instances = std::move(instances);
    n.children = std::move(children);
    return n;
}

inline bdae::Instance sceneInstance(int32_t type, const std::string& ref)
{
    bdae::Instance i;
    i.type = type;
    i.ref = ref;
    return i;
}

inline bdae::Scene sceneOf(std::vector<bdae::Node> nodes)
{
    bdae::Scene scene;
    scene.nodeLibraries = {{"lib", "Library", std::move(nodes)}};
    // "#lib" points at the library above by its id, so the two strings must change together.
    scene.scenes = {{6, "#lib"}};
    return scene;
}

// A unit quad in z = 0 from (0, 0) to (1, 1), its two triangles in one list.
inline bdae::MeshData unitQuad()
{
    bdae::MeshData mesh;
    mesh.inputs = {bdae::MeshInput{12, 0, 6, 3}};
    const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (const auto& corner : corners) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(corner);
        // Copies the raw floats, 12 bytes a corner and 48 in all, in the byte order of the machine
        // running the test.
        mesh.vertices.insert(mesh.vertices.end(), bytes, bytes + sizeof corner);
    }
    bdae::MeshGroup group;
    // The highest index used below; it must follow the number of corners.
    group.largest = 3;
    group.indexCount = 6;
    // Both triangles share the diagonal from corner 0 to corner 2 and wind the same way,
    // counter-clockwise seen from positive z.
    group.indices = bdae::indices16({0, 1, 2, 0, 2, 3});
    mesh.groups.push_back(group);
    mesh.box = {0, 0, 0, 1, 1, 0};
    return mesh;
}

// A node "mover" whose position runs from (0, 0, 0) at 0 ms to (4, 0, 0) at
// 1000 ms, with the clips "first" (0 to 1000 ms) and "second" (0 to 500 ms)
// unless `withClips` is off.
inline bdae::Scene movingScene(bool withClips = true)
{
    bdae::Scene scene = sceneOf({sceneNode("mover")});
    bdae::Animation& animation = scene.animation;
    animation.channels = {"mover"};
    animation.targets = {{1, 0, ""}};
    animation.range = {0, 1000};
    animation.blocks = {{0, 1000, {}}};
    // Two keys, at times 0 and 30, with three values each: (0, 0, 0) and then (4, 0, 0).
    animation.keyBuffers = {bdae::encodeKeyTimes(3, {0, 30}), bdae::packKeyValues({0, 0, 0, 4, 0, 0}, 3, 0, 12)};
    animation.samplers = {{1, 3, 0, 0, 6, 3, 1, 0, 12}};
    if (withClips) {
        // Both clips start at 0 and overlap; without them the animation still has its full range
        // and its one block.
        animation.clips = {{"first", 0, 1000}, {"second", 0, 500}};
    }
    return scene;
}

class SceneFilesFixture {
public:
    // Makes a Game only when none exists; otherwise `m_game` stays null and the existing one is
    // used and left alone at the end.
    SceneFilesFixture()
        : m_game(Game::GetInstance() == nullptr ? std::make_unique<Game>() : nullptr),
          m_folder("game-scenes"),
          m_fs(std::make_unique<zkf::Fs>())
    {
        m_fs->SetDataDir(m_folder.Path().c_str());
        m_streams = std::make_unique<zkf::FileStreamManager>();
        fileSystem = new tessel::io::CFileSystem(m_fs.get());
        resFiles = new tessel::collada::CColladaResFileManager(fileSystem.get());
        driver = tessel::video::createNullDriver(nullptr);
        sceneManager = new tessel::scene::CSceneManager(driver.get(), fileSystem.get());
        Game::GetInstance()->SetSceneManager(sceneManager.get());
    }
    ~SceneFilesFixture()
    {
        // A test may have set another scene manager in the meantime; that one is left in place.
        if (Game::GetInstance()->GetSceneManager() == sceneManager.get()) {
            Game::GetInstance()->SetSceneManager(nullptr);
        }
        // Empties the scene while the driver, the file system and the other members still exist,
        // since members are destroyed only after this body.
        sceneManager->getRootSceneNode()->removeAll();
    }
    SceneFilesFixture(const SceneFilesFixture&) = delete;
    SceneFilesFixture& operator=(const SceneFilesFixture&) = delete;

    void writeScene(const std::string& name, const bdae::Scene& scene) const
    {
        const std::vector<uint8_t> bytes = bdae::writePackage(bdae::buildResource(scene));
        // Built from both ends of the buffer, so zero bytes inside the package do not cut it
        // short.
        m_folder.Write(name, std::string(bytes.begin(), bytes.end()));
    }
    tessel::scene::ISceneNode* root() const { return sceneManager->getRootSceneNode().get(); }

private:
    // The game object the scene code reaches its scene manager through.
    std::unique_ptr<Game> m_game;
    zktest::tessel::SharedStringHeapScope m_heap;
    zktest::TempFolder m_folder;
    // `fileSystem` is given a bare pointer to this, so it must stay declared before it and be
    // destroyed after it.
    std::unique_ptr<zkf::Fs> m_fs;
    std::unique_ptr<zkf::FileStreamManager> m_streams;

public:
    // Animators read their key data through it.
    tessel::collada::CColladaAnimationStreamingManager streaming;
    boost::intrusive_ptr<tessel::io::CFileSystem> fileSystem;
    boost::intrusive_ptr<tessel::collada::CColladaResFileManager> resFiles;
    boost::intrusive_ptr<tessel::video::IVideoDriver> driver;
    // Declared last and so released first, ahead of the driver and the file system it was built
    // on.
    boost::intrusive_ptr<tessel::scene::CSceneManager> sceneManager;
};

}  // namespace scenetest
