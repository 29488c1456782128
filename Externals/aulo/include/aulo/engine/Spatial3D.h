#pragma once

#include <cfloat>
#include <cstdint>

namespace aulo {

class BiquadFilter;

// The 3D values of a mono driver source that need no mixer: distance models,
// cones, Doppler, the pan law, the interaural delay and the designs of the
// four ear stages of the spatialised path. Pure functions of the source, the
// listener and the environment parameters; degenerate geometry (zero vectors,
// an empty cone direction, non-positive denominators) never divides by zero.
namespace spatial {

struct Vec3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct Listener {
    Vec3 position;
    Vec3 velocity;
    Vec3 forward{0.0f, 0.0f, -1.0f};
    Vec3 up{0.0f, 1.0f, 0.0f};
};

// A source's 3D parameters. A relative source's position is in listener
// space already: x to the right, y up, z to the front.
struct Source {
    bool relative = false;
    float maxDistance = FLT_MAX;
    float referenceDistance = 1.0f;
    float rolloff = 1.0f;
    float innerConeDegrees = 360.0f;
    float outerConeDegrees = 360.0f;
    float outerConeGain = 0.0f;
    Vec3 position;
    Vec3 velocity;
    Vec3 direction;
};

// The environment parameters 7 to 23 of the spatialised path.
struct EarParameters {
    float panSpread = 0.96f;          // 7
    float delayBehindMs = 0.355f;     // 8
    float delayFrontMs = 0.555f;      // 9
    float cueGainDb = 40.0f;          // 10
    float cueGainBackSide = -0.5f;    // 11
    float cueGainBack = -0.1f;        // 12
    float cueGainNear = 0.0f;         // 13
    float cueOctaves = 0.025f;        // 14
    float cueOctavesBackSide = 5.0f;  // 15
    float cueOctavesBack = 1.0f;      // 16
    float cueOctavesNear = 0.0f;      // 17
    float bandOctavesFar = 3.0f;      // 18
    float bandOctavesNear = 12.0f;    // 19
    float bandExponent = 6.0f;        // 20
    float bandFrontSide = 0.0f;       // 21
    float bandBack = 0.2f;            // 22
    float bandCentreHz = 1500.0f;     // 23
};

// The driver's environment (parameters 0 to 24). The mixer reads a copy
// taken at the start of every block.
struct Environment {
    float dopplerFactor = 1.0f;   // 0
    float speedOfSound = 343.3f;  // 1
    int32_t distanceModel = 2;    // 2
    int32_t spatialSwitch = 0;    // 3
    Listener listener;            // 4 position, 5 velocity, 6 forward and up
    EarParameters ear;            // 7 to 23
    float rolloffScale = 1.0f;    // 24
};

// Stores environment parameter `type`: 0, 1 and 7 to 24 read one float, 2
// and 3 one int32, 4 and 5 three floats, 6 six floats. Other types and null
// data are ignored; false then.
bool SetEnvironmentParameter(Environment* environment, int type, const void* data);
// Stores 3D parameter `type` of a source: 0 (relative when not 0) to 6 read
// one float, 7 position, 8 velocity and 9 direction three. Other types and
// null data are ignored; false then.
bool SetSourceParameter(Source* source, int type, const float* data);

enum DistanceModel { kNoModel = 0, kInverseClamped = 1, kLinearClamped = 2, kExponentialClamped = 3 };

struct Gains {
    int32_t left;
    int32_t right;
};

struct InterauralDelay {
    int samples;
    bool leftDelayed;  // else the right ear gets the delayed signal
};

// The unit direction from the listener to the source in listener space
// (right, up, front); 0, 0, 0 when any vector involved has no length.
Vec3 ListenerDirection(const Source& source, const Listener& listener);
// Q14 attenuation. `rolloffScale` multiplies the rolloff (the mono scale,
// environment parameter 24), except for a relative source at the origin.
int32_t DistanceGain(int model, const Source& source, const Listener& listener, float rolloffScale);
// Q14 cone attenuation.
int32_t ConeGain(const Source& source, const Listener& listener);
// The pitch factor, 0.001..2.9; 1 when the factor is off or the source
// outruns its sound.
float DopplerFactor(const Source& source, const Listener& listener, float dopplerFactor, float speedOfSound);
// Constant-power Q14 factors of the plain mono paths.
Gains PanGains(const Source& source, const Listener& listener);
// Whether a mono source takes the spatialised path: the switch is on and it
// is not a listener-relative source at the origin (which has no direction).
bool TakesSpatialPath(bool spatialSwitch, const Source& source);
// The ear gain targets of the spatialised path for the Q14 gain `g` and the
// direction's right component.
Gains SpatialGains(int32_t g, float right, const EarParameters& parameters);
// The delay of the far ear, at most 120 samples.
InterauralDelay EarDelay(const Vec3& direction, float sampleRate, const EarParameters& parameters);
// Designs the four stages (left cue, right cue, left band-pass, right
// band-pass) for a direction and a Q14 distance gain.
void DesignEarStages(const Vec3& direction, int32_t distanceGain, float sampleRate, const EarParameters& parameters,
                     BiquadFilter stages[4]);

}  // namespace spatial
}  // namespace aulo
