#pragma once

namespace zkf {
class Stream;
}

namespace swfcore {

// What the game provides to the player: printing of its log and opening of
// files. Installed by init_library; the render host adds its own services.
class HostInterface {
public:
    virtual ~HostInterface() = default;

    // Receives one log text: level 0 for messages, 1 for errors. The result
    // is handed back to whoever logged.
    virtual int print(int level, const char* text) = 0;
    // A stream over the file at `path` opened with the C-library style
    // `mode`, or null; the caller deletes it.
    virtual zkf::Stream* openFile(const char* path, const char* mode) = 0;
};

}  // namespace swfcore
