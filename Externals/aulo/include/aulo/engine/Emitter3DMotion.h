#pragma once

namespace aulo {

// Where a data generator's sound is, how it moves and where it points
// (36 bytes).
struct Emitter3DMotion {
    float position[3] = {0.0f, 0.0f, 0.0f};
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    float direction[3] = {0.0f, 0.0f, 0.0f};
};

}  // namespace aulo
