#pragma once

#include <string>

namespace tessel::video {
class IVideoDriver;
}

namespace zktest::tessel {

// Writes the engine's default effects, built by our content tools from the
// repository's shader files, to `path` and makes the driver's renderer
// manager open them from there instead of "./DefaultEffects.bdae". False
// when the file cannot be written.
bool InstallDefaultEffects(::tessel::video::IVideoDriver* driver, const std::string& path);

}  // namespace zktest::tessel
