/*
 * Forwards stream calls to an owned file object and narrows its 64-bit results to the 32-bit types
 * of the stream interface. Once Close has released the file, Read gives -1, Seek fails and Tell
 * gives 0.
 */
#include "io/ArchiveStream.h"

#include <limits>

#include "aulo/io/FileInterface.h"
#include "aulo/io/FileSystemInterface.h"

namespace aulo {

ArchiveStream::ArchiveStream(FileInterface* file, int64_t size) : mFile(file)
{
    // Zip offsets are 32-bit: a larger file is read up to 4 GiB.
    mSize = size <= 0                                     ? 0
            : size > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                          : static_cast<uint32_t>(size);
    mOpened = mFile != nullptr;
}

ArchiveStream::~ArchiveStream()
{
    Close();
}

void ArchiveStream::Close()
{
    // ReleaseFile ignores null, so the destructor can call Close again after an explicit Close.
    FileSystemInterface::ReleaseFile(mFile);
    mFile = nullptr;
    mOpened = false;
}

int32_t ArchiveStream::Read(void* buffer, uint32_t count)
{
    if (!mFile) {
        return -1;
    }
    const int64_t read = mFile->Read(buffer, 1, count);
    return read < 0 ? -1 : static_cast<int32_t>(read);
}

bool ArchiveStream::Seek(int32_t offset, int origin)
{
    return mFile && mFile->Seek(offset, origin) == 0;
}

uint32_t ArchiveStream::Tell()
{
    const int64_t position = mFile ? mFile->Tell() : -1;
    return position < 0 ? 0 : static_cast<uint32_t>(position);
}

}  // namespace aulo
