#pragma once

#include <cstdint>

#include "aulo/decoder/DataNode.h"

namespace aulo {

// What the walk over a RIFF/WAVE file found. Filled once by the first cursor
// of a decoder and only read afterwards, so that the cursors of one source
// never disturb each other. Fields of absent chunks stay zero.
struct MSWavHeader {
    char riffId[4] = {};
    int32_t riffSize = 0;
    char formType[4] = {};
    char formatId[4] = {};
    int32_t formatSize = 0;
    uint16_t formatTag = 0;  // 1 PCM, 2 Microsoft ADPCM, 17 IMA ADPCM
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t avgBytesPerSecond = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    // Stream offset of the "fmt " chunk's body: the Microsoft ADPCM
    // coefficients are read from that chunk, wherever it lies.
    int32_t formatPosition = 0;
    char dataId[4] = {};
    int32_t dataSize = 0;  // size of the last "data" chunk found
    char factId[4] = {};
    int32_t factSize = 0;
    uint32_t factSamples = 0;
    DataNode* dataChunks = nullptr;
};

}  // namespace aulo
