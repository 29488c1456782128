#pragma once

#include <string>

#include "tessel/core/tessel_types.h"

namespace tessel::io {

// Local file header of a zip entry, as stored before the entry's name (the
// signature and the sizes are kept so callers can read the entry themselves).
struct SZipFileDataHeader {
    u32 sig = 0;
    u16 versionToExtract = 0;
    u16 generalBitFlag = 0;
    u16 compressionMethod = 0;
    u16 lastModFileTime = 0;
    u16 lastModFileDate = 0;
    u32 crc32 = 0;
    u32 compressedSize = 0;
    u32 uncompressedSize = 0;
    u16 filenameLength = 0;
    u16 extraFieldLength = 0;
};

// One listed entry of a zip archive.
struct SZipFileEntry {
    // The name as stored, lower-cased when the archive ignores case.
    std::string zipFileName;
    // The part after the last "/" when the archive ignores paths, else the
    // whole zip name. Entries are sorted and found by it.
    std::string lookupName;
    // The zip name up to and including its last "/", or empty.
    std::string path;
    // Absolute archive offset of the entry's data.
    s32 dataPosition = 0;
    SZipFileDataHeader header;
};

}  // namespace tessel::io
