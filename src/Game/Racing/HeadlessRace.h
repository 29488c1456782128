#pragma once

#include <memory>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"

class Game;
class GameOptions;
namespace tessel::collada {
class CColladaResFileManager;
}
namespace tessel::io {
class CFileSystem;
}
namespace tessel::scene {
class CSceneManager;
}
namespace tessel::video {
class IVideoDriver;
}

// The game without a window, for runs that must give the same bytes for
// the same seed and for measurements: the file system on a data folder
// (one `mkdata minimal` writes), the null video driver and a scene manager,
// the game object, its options and its lists. One at a time per process.
class HeadlessRace {
public:
    explicit HeadlessRace(const std::string& dataFolder);
    ~HeadlessRace();
    HeadlessRace(const HeadlessRace&) = delete;
    HeadlessRace& operator=(const HeadlessRace&) = delete;

    // Replaces the town's objects by the track file's pieces and builds
    // their race paths; false with a message when the file is refused.
    bool LoadTrack(const std::string& trackFile, std::string& error);
    // One frame of the track-building state: the track vehicles, then the
    // scene's animations (the stunts' clips), `milliseconds` long.
    void RunFleetFrame(float milliseconds);

    tessel::scene::CSceneManager* Scenes() const { return m_scenes.get(); }

private:
    zkf::Fs m_fs;
    zkf::FileStreamManager m_streams;
    boost::intrusive_ptr<tessel::io::CFileSystem> m_files;
    boost::intrusive_ptr<tessel::collada::CColladaResFileManager> m_resources;
    boost::intrusive_ptr<tessel::video::IVideoDriver> m_driver;
    boost::intrusive_ptr<tessel::scene::CSceneManager> m_scenes;
    std::unique_ptr<Game> m_game;
    std::unique_ptr<GameOptions> m_options;
};
