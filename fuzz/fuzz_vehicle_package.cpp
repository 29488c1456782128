// Vehicle-sound packages (".alvs") from the fuzzer through the package
// reader, then through the segment cursors over every segment it listed.
// The package is served from memory through the engine's file callbacks.
// Any input is refused or builds a model whose every read stays inside the
// bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "aulo/io/FileCallbacks.h"
#include "aulo/io/FileSystemInterface.h"
#include "aulo/vs/VSBufferPool.h"
#include "aulo/vs/VSStream.h"
#include "aulo/vs/VSStreamCursor.h"
#include "aulo/vs/VehicleSoundsInternal.h"

namespace {

// A view of the fuzzer's bytes, not a copy, so it holds good for one run only. The position may
// lie past the size after a seek.
struct MemoryFile {
    const uint8_t* data;
    size_t size;
    size_t position;
};

// The single file behind every handle: opening it again rewinds it for all holders.
MemoryFile gInput;

void* OpenInput(const char* name, int mode)
{
    if (std::strcmp(name, "fuzz.alvs") != 0 || mode != aulo::FileSystemInterface::kModeReadBinary) {
        return nullptr;
    }
    gInput.position = 0;
    return &gInput;
}

// Copies whole elements only and returns their number. With 10 bytes left, elements of 4 and a
// count of 5, it copies 8 bytes, returns 2 and leaves the last 2 bytes unread.
size_t ReadInput(void* buffer, size_t elementSize, size_t count, void* handle)
{
    auto* file = static_cast<MemoryFile*>(handle);
    // Guards the division below against zero, and the subtraction against wrapping when a seek
    // went past the end.
    if (elementSize == 0 || file->position >= file->size) {
        return 0;
    }
    const size_t whole = (file->size - file->position) / elementSize;
    const size_t n = count < whole ? count : whole;
    std::memcpy(buffer, file->data + file->position, n * elementSize);
    file->position += n * elementSize;
    return n;
}

int SeekInput(void* handle, int64_t offset, int origin)
{
    auto* file = static_cast<MemoryFile*>(handle);
    // Origins are 0 for the start, 1 for the current position and 2 for the end.
    const int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(file->position) : int64_t(file->size);
    if (origin < 0 || origin > 2 || base + offset < 0) {
        return -1;
    }
    // A target past the end is accepted; the next read then returns 0.
    file->position = size_t(base + offset);
    return 0;
}

int64_t TellInput(void* handle)
{
    return int64_t(static_cast<MemoryFile*>(handle)->position);
}

void CloseInput(void*) {}

void ReadSegments(aulo::vs::VehicleSoundsInternal& plugin)
{
    aulo::vs::VSStream* stream = plugin.GetStream();
    uint8_t buffer[4096];
    for (int32_t i = 0; i < plugin.GetSegments().Count() && i < 8; ++i) {
        const aulo::vs::VSAudioSegment& segment = plugin.GetSegments()[i];
        for (bool buffered : {false, true}) {
            aulo::vs::VSStreamCursor* cursor = stream->CreateNewCursor(segment.dataOffset, segment.dataSize, buffered);
            if (!cursor) {
                continue;
            }
            // Bounds a cursor that keeps returning data: 65536 bytes are 16 full buffers.
            int32_t budget = 1 << 16;
            int32_t n;
            while (budget > 0 && (n = cursor->Read(buffer, sizeof(buffer))) > 0) {
                budget -= n;
            }
            cursor->Seek(7, 2);
            cursor->Read(buffer, 100);
            cursor->Seek(-3, 1);
            cursor->IsEnd();
            // Each cursor goes back to the stream that made it, while the plugin still lives.
            stream->DestroyCursor(cursor);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The file system installs its callbacks when it is made; ours replace
    // them.
    if (!aulo::GetFileSystem()) {
        return 0;
    }
    aulo::FileCallbacks& callbacks = aulo::GetFileCallbacks();
    callbacks.open = OpenInput;
    callbacks.read = ReadInput;
    callbacks.seek = SeekInput;
    callbacks.tell = TellInput;
    callbacks.close = CloseInput;
    // Must precede parsing, since OpenInput resets only the position.
    gInput = MemoryFile{data, size, 0};
    // Both configurations parse the same bytes, each with a fresh plugin.
    for (const char* name : {"Configuration0", "Configuration1"}) {
        aulo::vs::VehicleSoundsInternal plugin;
        plugin.SetConfigurationName(name);
        if (plugin.ParseSoundPackage("fuzz.alvs", 3, 4096)) {
            ReadSegments(plugin);
        }
    }
    // Both plugins are already destroyed here, so the pool goes last.
    aulo::vs::VSBufferPool::DestroyInstance();
    return 0;
}
