/*
 * Builds the complete file image in memory, a 44-byte header and then the samples, and writes it
 * out in one call.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace samples {

// Writes interleaved 16-bit stereo samples as a plain PCM WAV file; false
// when the file cannot be written whole.
inline bool WriteStereoWav(const char* name, const std::vector<int16_t>& samples, uint32_t rate)
{
    std::vector<uint8_t> bytes;
    // Emits the low byte first whatever the host's byte order: little(44100, 4) appends 68, 172,
    // 0, 0.
    const auto little = [&bytes](uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    };
    const auto text = [&bytes](const char* tag) { bytes.insert(bytes.end(), tag, tag + std::strlen(tag)); };
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
    text("RIFF");
    // The RIFF size leaves out its own 8-byte prefix: 4 for WAVE, 24 for the format chunk and 8
    // for the data chunk's header make 36.
    little(36 + dataBytes, 4);
    text("WAVEfmt ");
    little(16, 4);
    little(1, 2);  // PCM
    little(2, 2);  // channels
    little(rate, 4);
    little(rate * 4, 4);
    little(4, 2);
    little(16, 2);
    text("data");
    little(dataBytes, 4);
    for (int16_t sample : samples) {
        little(static_cast<uint16_t>(sample), 2);
    }
    FILE* out = std::fopen(name, "wb");
    if (!out) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // Closing comes first, so the file is closed even after a short write, and a failed flush also
    // counts.
    return std::fclose(out) == 0 && written;
}

}  // namespace samples
