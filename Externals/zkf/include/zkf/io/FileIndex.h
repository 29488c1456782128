#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zkf {

// The scrambled file index: text of whitespace-separated triples (stored
// name, logical name, checksum) ending with kMarker, scrambled with an 8-bit
// key. Fs::LoadCrcLists reads it; tools and tests write it with Encode.
class FileIndex {
public:
    static constexpr const char kMarker[] = "ZkfIdx";
    static constexpr size_t kMarkerLength = sizeof(kMarker) - 1;

    // Keys are 1 to 255.
    static bool IsValidKey(int key) { return key >= 1 && key <= 255; }

    // Descrambles `size` bytes in place. False (nothing changed) for a bad key.
    static bool Descramble(uint8_t* data, size_t size, int key);
    // The scrambled form of `text` followed by the marker; empty for a bad key.
    static std::string Encode(const std::string& text, int key);

    // Checks and cuts the marker off descrambled text; the remaining length,
    // or -1 when the marker is missing.
    static long StripMarker(const uint8_t* data, size_t size);

    // Parses descrambled text without the marker: for each triple, the
    // redirect logical -> stored and CrcList::Set(logical, checksum, static).
    // Ends at the end or at the first triple that cannot be read. Returns the
    // number of triples applied.
    static int Apply(const char* text, size_t length);
};

}  // namespace zkf
