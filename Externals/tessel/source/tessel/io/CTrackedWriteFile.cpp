#include "tessel/io/CTrackedWriteFile.h"

#include "zkf/io/CrcList.h"

namespace tessel::io {

CTrackedWriteFile::CTrackedWriteFile(const char* name, bool append) : CWriteFile(name, append)
{
    // An emptied file starts its checksum again; the checksum of an appended
    // file goes on from its stored value.
    if (!append && isOpen()) {
        zkf::CrcList::Set(getFileName(), 0, true);
    }
}

CTrackedWriteFile::~CTrackedWriteFile() = default;

s32 CTrackedWriteFile::write(const void* buffer, u32 sizeToWrite)
{
    const s32 written = CWriteFile::write(buffer, sizeToWrite);
    // Only the bytes that reached the file enter the checksum.
    if (written > 0) {
        zkf::CrcList::UpdateDynamic(getFileName(), buffer, static_cast<size_t>(written));
    }
    return written;
}

}  // namespace tessel::io
