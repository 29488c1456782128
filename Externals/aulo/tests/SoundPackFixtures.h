#pragma once

#include <string>

#include "aulo/engine/AuloSoundPackXML.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace packtest {

// Descriptors written by tools/aulo/soundpack_writer.py from JSON scenarios.
class PackWriter {
public:
    // Writes the scenario's descriptor as `name` in the folder; its path.
    std::string Write(const std::string& scenario, const std::string& name = "pack.xml")
    {
        mFolder.Write(name + ".json", scenario);
        const int status = zktest::RunProgram({"python3", AULO_TOOLS_DIR "/soundpack_writer.py", name + ".json", name},
                                              mFolder.Path());
        return status == 0 ? mFolder / name : std::string();
    }

    // Writes and loads it through the engine's file system.
    bool Load(aulo::AuloSoundPackXML& pack, const std::string& scenario)
    {
        const std::string path = Write(scenario);
        return !path.empty() && pack.LoadXML(path.c_str());
    }

    const zktest::TempFolder& Folder() const { return mFolder; }

private:
    zktest::TempFolder mFolder{"aulo-soundpack"};
};

// The game's own pack.
inline const char* GameScenario()
{
    return AULO_TOOLS_DIR "/soundpack_game.json";
}

}  // namespace packtest
