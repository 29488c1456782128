#pragma once

#include <cstdint>

namespace aulo {

// The request to load one sound source. The stream and decoder types are
// numbers in the engine's factory tables (see AuloEngine).
struct DataSourceParams {
    // Loading flags: this bit loads on the source thread; the low 16 bits
    // choose the mode.
    static constexpr int32_t kLoadAsync = 0x10000;
    static constexpr int32_t kModePlain = 0;
    static constexpr int32_t kModeLoadToRam = 1;
    static constexpr int32_t kModeLoadAndDecode = 2;

    int32_t streamType = -1;
    void* streamArgument = nullptr;  // for type 1 the file name
    int32_t decoderType = -1;
    void* decoderArgument = nullptr;
    int32_t loadingFlags = 0;
    int32_t userId = -1;  // the sound pack's sound index
    int32_t groupId = 0;  // an unknown group means the master group (0)
    // The sound's custom parameters, carried and not acted on.
    int32_t customParameterCount = 0;
    void* customParameters = nullptr;
};

}  // namespace aulo
