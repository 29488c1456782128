#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace swfrun {

// One step of an input script: "press@x,y", "move@x,y" or "release" (the
// position optional), with "#n" for a cursor other than 0.
struct InputStep {
    enum Kind { kPress, kMove, kRelease } kind = kMove;
    bool hasPosition = false;
    float x = 0.0f;
    float y = 0.0f;
    int32_t cursor = 0;
};

// Parses the whitespace-separated steps; false with `error` naming the bad
// step.
bool parse_input_script(const std::string& text, std::vector<InputStep>& steps, std::string& error);

// Loads the movie through a host object, advances one frame, then feeds
// each step to its cursor followed by one frame; every input event the host
// raises is printed on standard output. False when the movie is not loaded.
bool run_input_script(const char* path, const std::vector<InputStep>& steps, int32_t framesAfter);

}  // namespace swfrun
