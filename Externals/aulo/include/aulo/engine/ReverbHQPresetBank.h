#pragma once

#include <cstdint>

#include "aulo/engine/ReverbHQPreset.h"

namespace aulo {

// The presets of one ".fxb" bank file (a VST bank, big-endian): a 156-byte
// header ("CcnK", "FxBk", version 0..2, program count), then programs of 116
// bytes ("CcnK", "FxCk", plug-in "hr1V" version 1, 15 parameters, a 28-byte
// name and the parameters as floats). Read and replaced without a lock, so a
// bank is loaded before its effect is installed.
class ReverbHQPresetBank {
public:
    static constexpr int kHeaderSize = 156;
    static constexpr int kProgramSize = 116;
    static constexpr int kParameterCount = 15;

    ReverbHQPresetBank() = default;
    ~ReverbHQPresetBank() { Clear(); }
    ReverbHQPresetBank(const ReverbHQPresetBank&) = delete;
    ReverbHQPresetBank& operator=(const ReverbHQPresetBank&) = delete;

    // Reads `fileName` through the engine file system, by its exact name.
    // False, and an empty bank, when it cannot be opened, its header fails
    // its checks or a program is damaged (a damaged program empties the
    // whole bank).
    bool loadBank(const char* fileName);
    // Copies the first preset named `name` (without regard to case) to `out`;
    // otherwise copies the default preset and returns false.
    bool FindPreset(const char* name, ReverbHQPreset* out) const;

    uint32_t GetCount() const { return mCount; }
    const ReverbHQPreset* GetPresets() const { return mPresets; }
    void Clear();

private:
    uint32_t mCount = 0;
    ReverbHQPreset* mPresets = nullptr;
};

}  // namespace aulo
