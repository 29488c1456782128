/*
 * Supplies the default behaviour of a platform object. The directory operations and the existence
 * test report failure, so a platform that supports them has to override them. Copying and deleting
 * do real work here, through file streams and the POSIX calls.
 */
#include "zkf/io/FsPlatform.h"

#include "platform/posix/PathCalls.h"
#include "zkf/io/FileStream.h"
#include "zkf/io/FsFlags.h"

namespace zkf {

FsPlatform::~FsPlatform() = default;

void FsPlatform::Init() {}

bool FsPlatform::CreateDirectory(const char*)
{
    return false;
}

bool FsPlatform::RemoveDirectory(const char*, int)
{
    return false;
}

bool FsPlatform::DeleteDirectoryContents(const char*, int)
{
    return false;
}

bool FsPlatform::Exists(const char*)
{
    return false;
}

// A length of 0 makes Fs::GetDir return an empty current directory.
int FsPlatform::GetCurrentDirectory(int, char*)
{
    return 0;
}

int FsPlatform::SetCurrentDirectory(const char*)
{
    return 0;
}

bool FsPlatform::CopyFile(const char* source, int sourceFlags, const char* destination, int destinationFlags)
{
    FileStream in(source, sourceFlags | FsFlag::Read);
    FileStream out(destination, destinationFlags | FsFlag::Write | FsFlag::Create | FsFlag::Truncate);
    if (!in.IsOpened() || !out.IsOpened()) {
        return false;
    }
    uint8_t buffer[1024];
    for (;;) {
        // A negative count is an error and 0 is the end of the file. A 2500-byte source arrives as
        // 1024, 1024 and 452 bytes and then 0, and an empty one succeeds at once.
        const int32_t read = in.ReadArray<uint8_t, sizeof(buffer)>(buffer);
        if (read < 0) {
            return false;
        }
        if (read == 0) {
            return true;
        }
        // A short write means the copy is incomplete; it is not a success.
        if (out.Write(buffer, static_cast<uint32_t>(read)) != read) {
            return false;
        }
    }
}

bool FsPlatform::DeleteFile(const char* path)
{
    return posix::RemoveFile(path);
}

}  // namespace zkf
