#pragma once

namespace aulo {

// Where a data generator's listener is and how it faces (48 bytes).
struct Listener3DParams {
    float position[3] = {0.0f, 0.0f, 0.0f};
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    float forward[3] = {0.0f, 0.0f, -1.0f};
    float up[3] = {0.0f, 1.0f, 0.0f};
};

}  // namespace aulo
