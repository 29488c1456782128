/*
 * Puts the library's file interface on top of a framework file stream, translating open flags and
 * seek origins. The adapter owns its stream, whether made here or adopted, and deletes it. Calls
 * other than Open first check IsOpen, so without an open stream they answer false, 0 or -1.
 */
#include "zkwebtools/FileAdapter.h"

#include <new>

#include "zkf/io/FileStream.h"
#include "zkf/io/FsFlags.h"

namespace zkwebtools {

// If the allocation fails the stream stays null, and Open then returns false.
FileAdapter::FileAdapter() : mStream(new (std::nothrow) zkf::FileStream) {}

FileAdapter::FileAdapter(zkf::FileStream* adopted) : mStream(adopted) {}

FileAdapter::~FileAdapter()
{
    delete mStream;
}

int32_t FileAdapter::FrameworkMode(uint32_t flags)
{
    int32_t mode = 0;
    if ((flags & kRead) != 0) {
        mode |= zkf::FsFlag::Read;
    }
    // Writing also asks to create the file and truncate it, so earlier contents are not kept.
    if ((flags & kWrite) != 0) {
        mode |= zkf::FsFlag::Write | zkf::FsFlag::Truncate | zkf::FsFlag::Create;
    }
    // kDataLocation wins over kHome when both are given.
    if ((flags & kHome) != 0 && (flags & kDataLocation) == 0) {
        mode |= zkf::FsLocation::Home;
    }
    return mode;
}

int32_t FileAdapter::FrameworkOrigin(int32_t origin)
{
    switch (origin) {
    case kSeekCurrent:
        return zkf::Stream::SeekCurrent;
    case kSeekEnd:
        return zkf::Stream::SeekEnd;
    case kSeekBegin:
        return zkf::Stream::SeekBegin;
    default:
        return -1;
    }
}

bool FileAdapter::Open(const char* path, uint32_t flags)
{
    if (path == nullptr || mStream == nullptr) {
        return false;
    }
    return mStream->Open(path, FrameworkMode(flags));
}

bool FileAdapter::Close()
{
    if (!IsOpen()) {
        return false;
    }
    mStream->Close();
    return true;
}

bool FileAdapter::IsOpen()
{
    return mStream != nullptr && mStream->IsOpened();
}

int32_t FileAdapter::Read(void* buffer, uint32_t count)
{
    return IsOpen() ? mStream->Read(buffer, count) : 0;
}

int32_t FileAdapter::Write(const void* buffer, uint32_t count)
{
    return IsOpen() ? mStream->Write(buffer, count) : 0;
}

int32_t FileAdapter::Seek(int32_t offset, int32_t origin)
{
    const int32_t frameworkOrigin = FrameworkOrigin(origin);
    // An unknown origin is refused before the stream is touched.
    if (frameworkOrigin < 0 || !IsOpen()) {
        return -1;
    }
    return mStream->Seek(offset, frameworkOrigin) ? 0 : -1;
}

int32_t FileAdapter::Tell()
{
    return IsOpen() ? static_cast<int32_t>(mStream->Tell()) : -1;
}

uint32_t FileAdapter::GetSize()
{
    return IsOpen() ? mStream->GetSize() : 0;
}

}  // namespace zkwebtools
