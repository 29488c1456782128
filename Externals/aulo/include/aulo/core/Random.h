#pragma once

#include <cstdint>

namespace aulo {

// The engine's one random generator, for every random draw of the audio
// engine (gain and pitch modifiers, random choices of sounds): 0..32767,
// seedable so that tests can replay a sequence. Shared by every thread.
constexpr int kRandomMax = 32767;
int Random();
void SeedRandom(uint32_t seed);

}  // namespace aulo
