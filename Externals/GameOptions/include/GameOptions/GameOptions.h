#pragma once

#include <boost/intrusive_ptr.hpp>

#include "GameOptions/GameOptionsBase.h"

namespace tessel::io {
class IFileSystem;
}

// The game's options object: loads the option files of one directory through
// the engine's file system, and answers options by name.
class GameOptions : public GameOptionsBase {
public:
    // Files through the device's file system.
    explicit GameOptions(tessel::IDevice* device);
    // Files through `fileSystem` (tools and tests, which run no device).
    explicit GameOptions(tessel::io::IFileSystem* fileSystem);
    ~GameOptions() override;

    // The living options object, or null; never made on demand.
    static GameOptions* GetInstance();

    // Put in front of every file name (the game uses "<data>/options/").
    void SetDirectory(const std::string& path) { m_directory = path; }
    const std::string& GetDirectory() const { return m_directory; }

    std::unique_ptr<TiXmlDocument> LoadFile(const std::string& fileName) override;

    // One group: its profile choice, its profile list, its defaults and that
    // profile. The game passes the empty device name and 0, 0.
    void LoadGroup(const std::string& group, const std::string& deviceName, int value1, int value2);
    // The hardware groups "GPU", "CPU" and "MEM", then the custom overrides
    // of the device or the GPU; prints what was loaded.
    void SelectProfiles(const std::string& deviceName, const std::string& gpuName, int cores, int frequency, int memory,
                        int width, int height);

    // The stored value of an option. A name that is not registered, or that
    // holds another type, answers 0 or false and is reported once per name.
    static int32_t GetInt(const char* name);
    static float GetFloat(const char* name);
    static bool GetBool(const char* name);

private:
    GameOptions(tessel::IDevice* device, tessel::io::IFileSystem* fileSystem);

    std::string m_directory;
    boost::intrusive_ptr<tessel::io::IFileSystem> m_fileSystem;
};
