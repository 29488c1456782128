/*
 * Supplies do-nothing defaults for a file: opening and seeking report failure and transfers move
 * no bytes, until a platform subclass overrides them.
 */
#include "zkf/io/NativeFile.h"

namespace zkf {

NativeFile::~NativeFile() = default;

bool NativeFile::Open(const char*, int)
{
    return false;
}

void NativeFile::Close() {}

bool NativeFile::Seek(int32_t, int)
{
    return false;
}

uint32_t NativeFile::Tell()
{
    return 0;
}

int32_t NativeFile::Read(void*, uint32_t)
{
    return 0;
}

int32_t NativeFile::ReadAt(void*, uint32_t, uint32_t)
{
    return 0;
}

int32_t NativeFile::Write(const void*, uint32_t)
{
    return 0;
}

}  // namespace zkf
