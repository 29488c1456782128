#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zkf {

// The scrambled file index: text of whitespace-separated triples (stored
// name, logical name, checksum) ending with kMarker, scrambled with an 8-bit
// key. Fs::LoadCrcLists and the engine's file system read it with Load;
// tools and tests write it with Encode.
class FileIndex {
public:
    // How the descrambler keeps its last three plain values. The framework
    // keeps them whole; the engine keeps them as signed bytes, so that a
    // character of 128 or above enters the running average as a negative
    // value. For 7-bit text the two agree.
    enum class History { Whole, SignedBytes };

    // What a triple does: the framework redirects the logical name to the
    // stored one and sets its checksum; the engine only takes the checksum.
    enum class Names { RedirectAndChecksum, ChecksumOnly };

    static constexpr const char kMarker[] = "ZkfIdx";
    static constexpr size_t kMarkerLength = sizeof(kMarker) - 1;

    // Keys are 1 to 255.
    static bool IsValidKey(int key) { return key >= 1 && key <= 255; }

    // Descrambles `size` bytes in place. False (nothing changed) for a bad key.
    static bool Descramble(uint8_t* data, size_t size, int key, History history = History::Whole);
    // The scrambled form of `text` followed by the marker, as Descramble
    // with the same history reads it back; empty for a bad key.
    static std::string Encode(const std::string& text, int key, History history = History::Whole);

    // Checks and cuts the marker off descrambled text; the remaining length,
    // or -1 when the marker is missing.
    static long StripMarker(const uint8_t* data, size_t size);

    // Parses descrambled text without the marker: for each triple, the
    // redirect logical -> stored (with RedirectAndChecksum) and
    // CrcList::Set(logical, checksum, static). Ends at the end or at the
    // first triple that cannot be read. Returns the number of triples applied.
    static int Apply(const char* text, size_t length, Names names = Names::RedirectAndChecksum);

    // A whole stored index: descrambled in place, its marker checked and cut
    // off, its triples applied. False, with nothing applied, for a bad key or
    // a missing marker.
    static bool Load(uint8_t* data, size_t size, int key, History history, Names names);
};

}  // namespace zkf
