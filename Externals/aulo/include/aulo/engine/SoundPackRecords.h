#pragma once

#include <cstdint>
#include <vector>

#include "aulo/core/SAllocator.h"

namespace aulo {

template <typename T>
using PackVector = std::vector<T, SAllocator<T>>;

// One entry of a sorted label table: the label's hash and the item it names
// (-1 for an entry no item claimed).
struct SoundpackItemHash {
    uint32_t hash = 0;
    int32_t index = -1;
};

// A sound group of the pack with the defaults it gives its sounds. Strings
// are owned by the pack (freed when its tables are cleared).
struct GroupXMLDef {
    char* bus = nullptr;
    char* name = nullptr;
    int32_t mode3D = 0;  // 0 none, 1 positioned in the world, 2 relative to the listener
    int32_t parent = 0;
    float gain = 1.0f;
    bool enabled = true;
    float referenceDistance = 5.0f;
    float maxDistance = 3.4028235e38f;
    float rolloff = 1.0f;
    float baseGain = 1.0f;
    float basePitch = 1.0f;
    float maxGainModifier = 1.0f;
    float maxPitchModifier = 0.0f;  // cents
    float minGainModifier = 1.0f;
    float minPitchModifier = 0.0f;  // cents
    bool killOnResume = false;
    float fadeOnPlay = 0.0f;
    float fadeOnStop = 0.05f;
};

// A priority bank of the pack.
struct BankXMLDef {
    char* label = nullptr;
    int32_t behaviour = 4;
    int32_t maxPlaybacks = 2147483647;
    int32_t threshold = -2147483647;
    int32_t parent = 0;
    bool hasPriority = false;
    int32_t priority = 0;
};

// A sound of the pack. The bank and group are 32-bit pack indexes, so a pack
// may address every group and bank the engine accepts.
struct SoundXMLDef {
    int32_t priority = 0;
    char* label = nullptr;
    char* fileName = nullptr;
    int32_t loadingFlags = 0;
    int32_t decoderType = -1;
    int32_t bank = 0;
    int32_t group = 0;
    bool loop = false;
    char* bus = nullptr;
    int32_t mode3D = 0;
    float referenceDistance = 5.0f;
    float maxDistance = 3.4028235e38f;
    float rolloff = 1.0f;
    float baseGain = 1.0f;
    float minGainModifier = 1.0f;
    float maxGainModifier = 1.0f;
    bool gainModulation = false;
    float basePitch = 1.0f;
    float minPitchModifier = 0.0f;
    float maxPitchModifier = 0.0f;
    bool pitchModulation = false;
    bool killOnResume = false;
    float fadeOnPlay = 0.0f;
    float fadeOnStop = 0.05f;
    int32_t customParameterCount = 0;
    char** customParameters = nullptr;  // [0] owns the one buffer of all texts
};

// An event: the sounds it picks from, its rule and its running state.
struct EventXMLDef {
    static constexpr int16_t kRandom = 0;
    static constexpr int16_t kPlaylist = 1;
    static constexpr int16_t kPlaylistRandomStart = 2;
    static constexpr int32_t kCooldownTime = 0;
    static constexpr int32_t kCooldownPlays = 1;

    char* label = nullptr;
    PackVector<int32_t> history;  // recent random picks, oldest first
    PackVector<int32_t> sounds;   // the candidates; a random event reorders them
    int16_t type = -1;
    int16_t noRepeatDepth = 0;
    int16_t probability = 100;
    int16_t position = -1;
    float cooldown = 0.0f;
    int32_t cooldownType = kCooldownTime;
    // Time cooldowns: when the last accepted trigger played (seconds);
    // play cooldowns: the countdown.
    double cooldownState = -999999.0;
    int32_t customParameterCount = 0;
    char** customParameters = nullptr;
};

}  // namespace aulo
