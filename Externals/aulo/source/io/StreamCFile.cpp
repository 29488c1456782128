/*
 * Reads a named file through the aulo file system, with a separate file handle for each cursor.
 * The stream holds a copy of the name and the size, and a cursor opens the file before it is
 * handed out, so a caller gets either an open cursor or null. While the size is unknown, the first
 * cursor to open measures it and stores it in the stream, where later cursors find it.
 */
#include "aulo/io/StreamCFile.h"

#include "aulo/core/Memory.h"
#include "aulo/io/FileInterface.h"
#include "aulo/io/FileSystemInterface.h"
#include "aulo/io/StreamCursorInterface.h"

namespace aulo {

namespace {

class CFileCursor : public StreamCursorInterface {
public:
    explicit CFileCursor(StreamCFile* stream) : StreamCursorInterface(stream), mFileStream(stream) {}
    ~CFileCursor() override { Close(); }

    void Open() override
    {
        FileSystemInterface* fileSystem = GetFileSystem();
        if (mFile || !fileSystem) {
            return;
        }
        mFile = fileSystem->OpenFile(mFileStream->GetName(), FileSystemInterface::kModeReadBinary);
        if (!mFile) {
            return;
        }
        // Measuring leaves the file at its end, so it is wound back to 0 below. An empty,
        // oversized or unmeasurable file is closed again, which makes CreateNewCursor return null.
        if (mFileStream->GetSize() == StreamCFile::kSizeUnknown) {
            int64_t size = mFile->Seek(0, 2) == 0 ? mFile->Tell() : -1;
            // Stream sizes are 32-bit; larger files are not sound data.
            if (size > INT32_MAX) {
                size = -1;
            }
            if (size <= 0) {
                Close();
                return;
            }
            mFileStream->SetSize(static_cast<int32_t>(size));
            mFile->Seek(0, 0);
        }
        mOpen = true;
    }

    void Close() override
    {
        if (mFile) {
            if (FileSystemInterface* fileSystem = GetFileSystem()) {
                fileSystem->CloseFile(mFile);
            } else {
                FileSystemInterface::ReleaseFile(mFile);
            }
        }
        mFile = nullptr;
        mOpen = false;
    }

    int Seek(int32_t offset, int origin) override
    {
        if (!mFile) {
            return -1;
        }
        const int64_t size = mFileStream->GetSize();
        int64_t target;
        switch (origin) {
        case 0:
            target = offset;
            break;
        case 1:
            target = int64_t(Tell()) + offset;
            break;
        case 2:
            // Offsets from the end count backwards: in a 1000-byte file an offset of 100 gives
            // 900, and a negative offset is refused.
            target = size - offset;
            break;
        default:
            return 0;
        }
        if (target < 0 || target > size) {
            // The file itself has not moved; dropping the cached position makes the next Tell ask
            // the file again.
            mPosition = -1;
            return -1;
        }
        mPosition = static_cast<int32_t>(target);
        return mFile->Seek(target, 0);
    }

    int32_t Tell() override
    {
        if (!mFile) {
            return -1;
        }
        if (mPosition == -1) {
            mPosition = static_cast<int32_t>(mFile->Tell());
        }
        return mPosition;
    }

    int32_t Read(void* buffer, int32_t count) override
    {
        if (!mFile || count <= 0) {
            return 0;
        }
        // Fills the cached position first: added to the -1 marker, a first read of 100 bytes would
        // leave 99.
        Tell();
        const int64_t read = mFile->Read(buffer, 1, static_cast<size_t>(count));
        if (read <= 0) {
            return 0;
        }
        mPosition += static_cast<int32_t>(read);
        return static_cast<int32_t>(read);
    }

    bool IsEnd() override { return !mFile || Tell() >= mFileStream->GetSize() - 1; }
    bool IsOpen() const { return mOpen; }

private:
    StreamCFile* mFileStream;
    FileInterface* mFile = nullptr;
    int32_t mPosition = -1;
    bool mOpen = false;
};

}  // namespace

StreamCFile::StreamCFile(const char* name) : mName(AULO_COPY_TEXT(name ? name : ""))
{
    mSize = kSizeUnknown;
}

StreamCFile::~StreamCFile()
{
    MemoryImpl::Free(mName);
}

StreamCursorInterface* StreamCFile::CreateNewCursor()
{
    // A size of 0 or less is refused only once it is known, because an unknown one is measured by
    // Open.
    if (!mName || (mSize != kSizeUnknown && mSize <= 0)) {
        return nullptr;
    }
    CFileCursor* cursor = AULO_NEW(CFileCursor, this);
    if (!cursor) {
        return nullptr;
    }
    cursor->Open();
    if (!cursor->IsOpen()) {
        Delete(cursor);
        return nullptr;
    }
    return cursor;
}

StreamInterface* StreamCFileFactory(void* argument)
{
    if (!argument) {
        return nullptr;
    }
    return AULO_NEW(StreamCFile, static_cast<const char*>(argument));
}

}  // namespace aulo
