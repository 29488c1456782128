/*
 * Puts a stream that can be suspended over mImpl. With a manager present, Open and Close go
 * through it, and the synchronous calls are wrapped in a Use, which calls Touch before the work
 * and Release after it. Touch may call Resume, which reopens the file and seeks back to where
 * Suspend left it. Without a manager the stream opens and closes itself, and Use does nothing.
 */
#include "zkf/io/FileStream.h"

#include "zkf/io/FileStreamManager.h"
#include "zkf/io/FsFlags.h"

namespace zkf {

// One transfer: reopens a suspended stream and pins it so that no other
// thread's open suspends it until the transfer is done.
class FileStream::Use {
public:
    explicit Use(FileStream& stream) : mStream(stream), mManager(stream.mManager)
    {
        if (mManager) {
            mManager->Touch(mStream);
        }
    }
    ~Use()
    {
        if (mManager) {
            mManager->Release(mStream);
        }
    }

    // A copy would call Release a second time for one Touch and leave the pin count too low.
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

private:
    FileStream& mStream;
    FileStreamManager* mManager;
};

FileStream::FileStream(const char* path, int flags)
{
    Open(path, flags);
}

FileStream::~FileStream()
{
    Close();
}

bool FileStream::Open(const char* path, int flags)
{
    if (IsOpened()) {
        Close();
    }
    FileStreamManager* manager = FileStreamManager::GetInstance();
    const bool opened = manager ? manager->Open(*this, path, flags) : OpenNow(path, flags);
    if (opened) {
        mCachedSize = mImpl.GetSize();
    }
    return opened;
}

void FileStream::Close()
{
    // Queued reads carry pointers to this stream and to mImpl, so they are waited for before the
    // file is closed.
    WaitAsync(-1);
    if (IsOpened()) {
        if (mManager) {
            mManager->Close(*this);
        } else {
            FinalClose();
        }
    }
    mCachedSize = 0;
}

int32_t FileStream::Read(void* buffer, uint32_t count)
{
    Use use(*this);
    return mImpl.Read(buffer, count);
}

int32_t FileStream::ReadAt(void* buffer, uint32_t count, uint32_t offset)
{
    Use use(*this);
    return mImpl.ReadAt(buffer, count, offset);
}

int32_t FileStream::Write(const void* buffer, uint32_t count)
{
    Use use(*this);
    return mImpl.Write(buffer, count);
}

bool FileStream::ReadASync(void* buffer, uint32_t count, uint32_t offset, ReadCallback callback, void* user)
{
    return mImpl.ReadASync(this, buffer, count, offset, callback, user);
}

bool FileStream::Seek(int32_t offset, int origin)
{
    Use use(*this);
    return mImpl.Seek(offset, origin);
}

uint32_t FileStream::Tell()
{
    Use use(*this);
    return mImpl.Tell();
}

int32_t FileStream::Peek(void* buffer, uint32_t count)
{
    Use use(*this);
    return mImpl.Peek(buffer, count);
}

bool FileStream::IsEof()
{
    Use use(*this);
    return mImpl.IsEof();
}

bool FileStream::OpenNow(const char* path, int flags)
{
    mPath.assign(path ? path : "");
    mMode = flags;
    if (!mImpl.OpenWithArchive(path, flags)) {
        mPath.clear();
        return false;
    }
    mState.store(StateOpen);
    return true;
}

void FileStream::FinalClose()
{
    mState.store(StateClosed);
    mPath.clear();
    mSavedPosition = 0;
    mImpl.Close();
    mManager = nullptr;
}

void FileStream::Suspend()
{
    // A second call must not get through: it would overwrite mSavedPosition with the offset of a
    // file that is already closed.
    if (mState.load() != StateOpen) {
        return;
    }
    mState.store(StateSuspended);
    // The offset has to be read before the close. A stream suspended at 4096 is put back to 4096
    // by the seek in Resume.
    mSavedPosition = mImpl.Tell();
    mImpl.Close();
}

void FileStream::Resume()
{
    if (mState.load() != StateSuspended) {
        return;
    }
    mState.store(StateOpen);
    // Reopened as the file now is: truncating or creating it again would
    // throw away what was written before the suspension.
    const bool ret = mImpl.OpenWithArchive(mPath.c_str(), mMode, true);
    ZKF_ASSERT(ret);
    mImpl.Seek(static_cast<int32_t>(mSavedPosition), SeekBegin);
}

}  // namespace zkf
