#pragma once

#include <cstdint>

namespace zkf {

// Bits of the flags word that every file operation of the framework takes.
struct FsFlag {
    static constexpr int32_t Read = 0x1;
    static constexpr int32_t Write = 0x2;
    static constexpr int32_t Append = 0x4;
    static constexpr int32_t Truncate = 0x8;
    static constexpr int32_t Create = 0x10;
    static constexpr int32_t OpenModeMask = 0x1F;
    // File opens and existence tests look in mounted archives first;
    // directory iteration includes directories.
    static constexpr int32_t ArchiveFirst = 0x80;
    static constexpr int32_t IterateFiles = 0x100;
    static constexpr int32_t IterateHidden = 0x200;
    // The file stores its first four bytes each increased by offset + 1.
    static constexpr int32_t MaskedHeader = 0x40000;
    static constexpr int32_t VerifyChecksum = 0x80000;
};

// The location part of the flags word (flags & FsLocation::Mask). 0x1400 and
// 0x1C00 name no location and are treated as Data.
struct FsLocation {
    static constexpr int32_t Data = 0x0000;
    static constexpr int32_t Home = 0x0400;
    static constexpr int32_t Temp = 0x0800;
    static constexpr int32_t Extra = 0x0C00;
    static constexpr int32_t DataCopy = 0x1000;
    static constexpr int32_t CurrentDir = 0x1800;
    static constexpr int32_t Mask = 0x1C00;
};

}  // namespace zkf
