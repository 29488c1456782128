/*
 * Loads a bank of named reverb presets from a big-endian binary file and looks them up by name.
 * loadBank checks the header, allocates an array for the programs the file can hold and lets
 * ReadProgram fill it one fixed-size record at a time. The stored parameters are fractions from 0
 * to 1 that ApplyParameters scales to the units the reverb uses. A load that fails leaves the bank
 * empty, and FindPreset then answers with the default preset.
 */
#include "aulo/engine/ReverbHQPresetBank.h"

#include <cmath>
#include <cstring>
#include <new>

#include "aulo/core/Memory.h"
#include "aulo/io/FileInterface.h"
#include "aulo/io/FileSystemInterface.h"
#include "zkf/core/Console.h"

namespace aulo {

namespace {

uint32_t BigEndian32(const uint8_t* bytes)
{
    // Built byte by byte, so it does not depend on the machine's byte order. The casts keep the
    // shift by 24 out of signed int.
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

// A parameter as stored, kept to 0..1: outside that range the coefficients
// would take the square root of a negative number or convert a huge value
// to int. NaN becomes 0.
float BankParameter(const uint8_t* bytes)
{
    const uint32_t raw = BigEndian32(bytes);
    float value;
    std::memcpy(&value, &raw, sizeof(value));
    if (!(value > 0.0f)) {
        return 0.0f;
    }
    return value < 1.0f ? value : 1.0f;
}

void ApplyParameters(const uint8_t* bytes, ReverbHQPreset* preset)
{
    float p[ReverbHQPresetBank::kParameterCount];
    for (int i = 0; i < ReverbHQPresetBank::kParameterCount; ++i) {
        p[i] = BankParameter(bytes + 4 * i);
    }
    preset->density = p[0];
    preset->diffusion = p[1];
    preset->gainHF = p[2];
    // The frequency scale is exponential: 0 gives 750 Hz, 0.5 about 4243 Hz and 1 gives 24000 Hz.
    preset->hfReference = std::exp2(5.0f * p[3]) / 32.0f * 24000.0f;
    preset->decayTime = 8.0f * p[4];
    preset->decayHFRatio = p[5];
    preset->decayHFLimit = p[6] >= 0.5f ? 1 : 0;
    preset->airAbsorptionGainHF = p[7];
    preset->gain = p[8];
    preset->reflectionsGain = p[9];
    // Both delays end at 0.1 s. ReverbHQC sizes its main line for 0.2 s of the two together, so a
    // wider range here needs a longer line there.
    preset->reflectionsDelay = p[10] / 10.0f;
    preset->lateGain = p[11];
    preset->lateDelay = p[12] / 10.0f;
    preset->dryGain = p[13];
    preset->wetGain = p[14];
}

// Reads one whole record before checking it, and changes the preset only once the tags, the
// version and the parameter count match.
bool ReadProgram(FileInterface* file, ReverbHQPreset* preset)
{
    uint8_t bytes[ReverbHQPresetBank::kProgramSize];
    if (!file->ReadExactly(bytes, sizeof(bytes))) {
        return false;
    }
    if (std::memcmp(bytes, "CcnK", 4) != 0 || std::memcmp(bytes + 8, "FxCk", 4) != 0 ||
        std::memcmp(bytes + 16, "hr1V", 4) != 0 || BigEndian32(bytes + 20) != 1 ||
        BigEndian32(bytes + 24) != uint32_t(ReverbHQPresetBank::kParameterCount)) {
        return false;
    }
    std::memcpy(preset->name, bytes + 28, ReverbHQPreset::kNameLength);
    // A stored name may fill its field without a terminator.
    preset->name[ReverbHQPreset::kNameLength] = '\0';
    ApplyParameters(bytes + 56, preset);
    return true;
}

bool SameNameIgnoringCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const unsigned char ca = static_cast<unsigned char>(*a);
        const unsigned char cb = static_cast<unsigned char>(*b);
        // Folds ASCII letters only, whatever the locale; other bytes must match exactly.
        const unsigned char la = ca >= 'A' && ca <= 'Z' ? ca + ('a' - 'A') : ca;
        const unsigned char lb = cb >= 'A' && cb <= 'Z' ? cb + ('a' - 'A') : cb;
        if (la != lb) {
            return false;
        }
        if (la == 0) {
            return true;
        }
    }
}

}  // namespace

void ReverbHQPresetBank::Clear()
{
    if (mPresets) {
        // The block is freed without running destructors, so ReverbHQPreset must not own anything.
        MemoryImpl::Free(mPresets);
    }
    mPresets = nullptr;
    mCount = 0;
}

bool ReverbHQPresetBank::loadBank(const char* fileName)
{
    // The old presets go first, so they are lost even if the new file cannot be opened.
    Clear();
    FileSystemInterface* fileSystem = GetFileSystem();
    FileInterface* file =
        fileSystem && fileName ? fileSystem->OpenFile(fileName, FileSystemInterface::kModeReadBinary) : nullptr;
    if (!file) {
        zkf::Console::PrintLn("aulo: cannot open the reverb bank %s", fileName ? fileName : "(null)");
        return false;
    }
    const int64_t fileSize = file->QuerySize();
    uint8_t header[28];
    const bool headerRead = file->ReadExactly(header, sizeof(header));
    const uint32_t version = headerRead ? BigEndian32(header + 12) : 0;
    if (!headerRead || std::memcmp(header, "CcnK", 4) != 0 || std::memcmp(header + 8, "FxBk", 4) != 0 || version > 2 ||
        file->Seek(128, 1) != 0) {
        zkf::Console::PrintLn("aulo: %s is no reverb bank", fileName);
        fileSystem->CloseFile(file);
        return false;
    }
    // A damaged count must not ask for more presets than the file can hold.
    uint32_t count = BigEndian32(header + 24);
    // Counts whole programs only; a partial record at the end adds nothing. If the header claims
    // more, the programs that fit are still loaded.
    const int64_t room = fileSize > kHeaderSize ? (fileSize - kHeaderSize) / kProgramSize : 0;
    if (int64_t(count) > room) {
        zkf::Console::PrintLn("aulo: the reverb bank %s counts %u programs but holds %lld", fileName, count,
                              static_cast<long long>(room));
        count = uint32_t(room);
    }
    if (count > 0) {
        void* block = AULO_ALLOC(sizeof(ReverbHQPreset) * count);
        if (!block) {
            fileSystem->CloseFile(file);
            return true;
        }
        mPresets = static_cast<ReverbHQPreset*>(block);
        for (uint32_t i = 0; i < count; ++i) {
            // The block is raw memory, so each preset is constructed before it is used.
            new (&mPresets[i]) ReverbHQPreset();
        }
        mCount = count;
    }
    for (uint32_t i = 0; i < mCount; ++i) {
        if (!ReadProgram(file, &mPresets[i])) {
            zkf::Console::PrintLn("aulo: program %u of the reverb bank %s is damaged", i, fileName);
            // One damaged program discards the whole bank, including those already read.
            Clear();
            fileSystem->CloseFile(file);
            return false;
        }
    }
    fileSystem->CloseFile(file);
    return true;
}

bool ReverbHQPresetBank::FindPreset(const char* name, ReverbHQPreset* out) const
{
    // A null name skips the search. The first match wins when names repeat, and out is written
    // either way, which ReverbHQ::SelectPreset relies on.
    for (uint32_t i = 0; name && i < mCount; ++i) {
        if (SameNameIgnoringCase(mPresets[i].name, name)) {
            *out = mPresets[i];
            return true;
        }
    }
    *out = ReverbHQPreset();
    return false;
}

}  // namespace aulo
