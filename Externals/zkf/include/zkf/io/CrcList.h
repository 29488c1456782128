#pragma once

#include <cstddef>
#include <cstdint>

namespace zkf {

class FsChecksumVerifier;

// The process-wide table of file checksums: file name (exactly as passed to
// an open, case-sensitive) -> CRC-32 of the whole content. Static entries come
// from the shipped ".crc" list and get their values from the file index;
// dynamic entries are files the program writes itself, kept current by their
// writers and stored in the ".dyn.crc" list.
//
// No lock: lists are loaded at start-up before other threads open files;
// UpdateDynamic and SaveDynamic run on the thread that writes the file.
class CrcList {
public:
    // Reads a list file from Data: names (static) or name/checksum pairs
    // (dynamic), each added with Add. A missing file is skipped silently.
    static void Load(const char* path, bool dynamic);
    // zlib's crc32 continued from `seed`; 0 for a null buffer.
    static uint32_t Crc32(const void* data, size_t size, uint32_t seed);
    static bool Has(const char* name);
    // True when the name is unknown, else whether the data matches.
    static bool Check(const char* name, const void* data, size_t size);
    // Only for a name already in the table.
    static void Set(const char* name, uint32_t checksum, bool dynamic);
    // Only for a name not yet in the table.
    static void Add(const char* name, uint32_t checksum, bool dynamic);
    // Only for a dynamic entry: continues its checksum over `data` and saves
    // the dynamic list. Writers reset the checksum with Set(name, 0, true)
    // when they create or truncate the file.
    static void UpdateDynamic(const char* name, const void* data, size_t size);
    static void SetDynamicListPath(const char* path);
    static const char* GetDynamicListPath();
    // Writes every dynamic entry to the dynamic list path in Data, through a
    // temporary file renamed over the list, so that a crash leaves either
    // the old list or the new one. False when nothing was written.
    static bool SaveDynamic();

    // Reads one entry; false when the name is unknown.
    static bool Get(const char* name, uint32_t* checksum, bool* dynamic);
    static size_t GetCount();
    // Empties the table and the dynamic list path.
    static void Clear();

    // The table as the file system's checksum hook (Fs::SetChecksumVerifier).
    static FsChecksumVerifier& GetVerifier();

    // Parses an optionally signed decimal word, taken modulo 2^32. False
    // unless the whole word is a number.
    static bool ParseChecksum(const char* word, size_t length, uint32_t* value);
};

}  // namespace zkf
