#pragma once

// The game's small stateless utilities (GameUtils): waveforms and value
// scaling here; input tests, text and drawing helpers and save-stream arrays
// beside them.
namespace GameUtils {

enum WaveformType {
    kWaveNone = 0,
    kWaveSine = 1,      // sin(x), period 2 pi
    kWaveSquare = 2,    // +1 where sin(x) >= 0, else -1
    kWaveTriangle = 3,  // period 1: -1 at whole numbers, +1 halfway
    kWaveSawtooth = 4,  // period 1: 0 at whole numbers, -1 just after the half
};

// The waveform `type` at `x`; any other type answers x unchanged.
float Waveform(float x, int type);

// Scales a value of 0..1 (clamped) towards 0 by a factor up to 1, or towards
// 1 by the fraction factor - 1 beyond it (the town camera's zoom steps).
float ScaleUnitValue(float value, float factor);

}  // namespace GameUtils
