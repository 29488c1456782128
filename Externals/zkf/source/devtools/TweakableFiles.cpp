// The tweakables' files: with the file system, above the debugger's own
// layer.

#include "zkf/core/Assert.h"
#include "zkf/core/Console.h"
#include "zkf/debugger/Tweakable.h"
#include "zkf/debugger/TweakersModule.h"
#include "zkf/io/FileStream.h"
#include "zkf/io/Fs.h"
#include "zkf/io/FsFlags.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace zkf::debugger {

namespace {

// Upper bound in bytes for what WriteFile writes; a negative value means no bound. It is shared by
// all tweakables.
std::atomic<int64_t> sSaveWriteLimit{-1};

}  // namespace

void Tweakable::EnablePersistence()
{
    // The flag has to be set before Load, which returns without reading when it is not.
    mPersistent = true;
    Load();
}

std::string Tweakable::GetFileName()
{
    const char* name = GetName();
    return std::string(name ? name : "") + ".xml";
}

void Tweakable::Load()
{
    ZKF_ASSERT(mPersistent);
    // A tweakable that is not persistent has no file of its own to read.
    if (!mPersistent)
        return;
    // If the file does not open, the values stay as they are.
    FileStream stream(GetFileName().c_str(), FsFlag::Read | FsLocation::Home);
    if (stream.IsOpened())
        ReadStream(stream, true);
}

void Tweakable::Save()
{
    ZKF_ASSERT(mPersistent);
    if (!mPersistent)
        return;
    WriteFile(GetFileName(), FsLocation::Home);
}

// Unlike Load, this needs no persistence: the caller names the file, and it is looked up in Data
// instead of Home.
void Tweakable::LoadFrom(const char* path)
{
    FileStream stream(path, FsFlag::Read | FsLocation::Data);
    if (stream.IsOpened())
        ReadStream(stream, false);
}

void Tweakable::SaveTo(const char* path)
{
    WriteFile(path ? path : "", FsLocation::Data);
}

void Tweakable::SetSaveWriteLimit(int64_t bytes)
{
    sSaveWriteLimit = bytes;
}

void Tweakable::ReadStream(Stream& stream, bool /*fromFile*/)
{
    stream.Seek(0, Stream::SeekBegin);
    const uint32_t size = stream.GetSize();
    // The extra byte guarantees a terminating zero, and the zero fill also ends the text where a
    // short read stops.
    std::string text(size_t(size) + 1, '\0');
    uint32_t done = 0;
    // A read may deliver less than was asked for, so the loop continues at the offset reached: 10
    // bytes may arrive as 6 and then 4. An error or an early end leaves the loop with what has
    // arrived.
    while (done < size) {
        const int32_t read = stream.Read(text.data() + done, size - done);
        if (read <= 0)
            break;
        done += uint32_t(read);
    }
    ParseXml(text.c_str());
    // The length is measured up to the first zero, so the padding of a short read is not sent:
    // with 60 of 100 bytes read, at most 60 go out.
    TweakersModule::GetInstance()->SendValues(this, text.c_str(), std::strlen(text.c_str()));
    // Moved last, because the parser and the sender still use this buffer.
    mValues = std::move(text);
}

// Writes a temporary file next to the target and renames it over the target only once it is
// complete, so a failed write leaves the previous file in place. The block around the stream ends
// its life before the rename.
bool Tweakable::WriteFile(const std::string& path, int location)
{
    std::string text;
    ToXml(text);
    const std::string temporary = path + ".tmp";
    const auto native = [location](const std::string& name) {
        char resolved[Fs::kPathBufferSize];
        ResolvePath(name.c_str(), location, resolved, sizeof(resolved));
        return std::string(resolved);
    };
    {
        FileStream stream(temporary.c_str(), location | FsFlag::Write | FsFlag::Create | FsFlag::Truncate);
        if (!stream.IsOpened() || !stream.CanWrite()) {
            Console::PrintLn("Tweakable: cannot save %s: %s does not open", path.c_str(), temporary.c_str());
            return false;
        }
        uint32_t size = uint32_t(text.size());
        // A limit below the text size forces the failure path: with 500 bytes and a limit of 200,
        // 200 are written, the count differs from 500, and the temporary file is removed.
        const int64_t limit = sSaveWriteLimit;
        if (limit >= 0 && int64_t(size) > limit)
            size = uint32_t(limit);
        const int32_t written = size == 0 ? 0 : stream.Write(text.data(), size);
        if (written != int32_t(text.size())) {
            // Closed by hand so that the file is no longer open when it is removed.
            stream.Close();
            std::remove(native(temporary).c_str());
            Console::PrintLn("Tweakable: cannot save %s: the write failed, the previous file is kept", path.c_str());
            return false;
        }
    }
    const std::string from = native(temporary);
    const std::string to = native(path);
    if (from.empty() || to.empty() || std::rename(from.c_str(), to.c_str()) != 0) {
        if (!from.empty())
            std::remove(from.c_str());
        Console::PrintLn("Tweakable: cannot save %s: the new file cannot replace the old one", path.c_str());
        return false;
    }
    return true;
}

}  // namespace zkf::debugger
