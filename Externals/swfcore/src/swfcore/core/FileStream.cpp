/*
 * Gives one stream interface to three sources: host files, memory blocks, and a read buffer over
 * another stream. A FileStream is a set of function pointers plus a user pointer to the state of
 * its kind; open and the two create functions choose the set. The whole-transfer helpers loop over
 * these basic calls, and close lets the kind free its state before the stream is reset.
 */
#include "swfcore/core/FileStream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/HostInterface.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/MemBuf.h"
#include "zkf/io/Stream.h"

namespace swfcore {

namespace {

// Seek answers of the memory and host kinds.
constexpr int32_t kSeekDone = 0;
constexpr int32_t kSeekMissed = 4;
constexpr int32_t kFillSize = 4096;

template <class T>
T* newRecord()
{
    void* block = swf_new(sizeof(T));
    return block != nullptr ? new (block) T() : nullptr;
}

// Pairs with newRecord. The size given to swf_free must match the allocated one, because it
// selects the heap that is asked to take the block back.
template <class T>
void deleteRecord(T* record)
{
    record->~T();
    swf_free(record, sizeof(T));
}

// --- host files -------------------------------------------------------------

int32_t hostRead(void* buffer, int32_t count, void* user)
{
    // A negative count would become a huge unsigned one, so it is raised to 0. A negative result
    // is likewise reported as no bytes read.
    const int32_t read = static_cast<zkf::Stream*>(user)->Read(buffer, uint32_t(std::max(count, 0)));
    return std::max(read, 0);
}
// Host files are opened read-only and the buffered kind only reads.
int32_t writeNothing(const void* /*buffer*/, int32_t /*count*/, void* /*user*/)
{
    return 0;
}
int32_t hostSeek(int32_t position, void* user)
{
    auto* stream = static_cast<zkf::Stream*>(user);
    stream->Seek(position, zkf::Stream::SeekBegin);
    // Success is judged by asking where the stream now stands, so one that stopped elsewhere
    // counts as missed.
    return position >= 0 && stream->Tell() == uint32_t(position) ? kSeekDone : kSeekMissed;
}
int32_t hostSeekToEnd(void* user)
{
    static_cast<zkf::Stream*>(user)->Seek(0, zkf::Stream::SeekEnd);
    return 0;
}
int32_t hostTell(void* user)
{
    return int32_t(static_cast<zkf::Stream*>(user)->Tell());
}
bool hostEndOfFile(void* user)
{
    return static_cast<zkf::Stream*>(user)->IsEof();
}
int32_t hostClose(void* user)
{
    delete static_cast<zkf::Stream*>(user);
    return 0;
}

// --- memory -----------------------------------------------------------------

struct MemoryRecord {
    MemoryRecord(void* bytes, int32_t size) : buffer(bytes, size) {}
    MemBuf buffer;
    int32_t position = 0;
    // Forbids growth only: memoryWrite still overwrites bytes inside the current size.
    bool readOnly = true;
};

int32_t memoryRead(void* buffer, int32_t count, void* user)
{
    auto* m = static_cast<MemoryRecord*>(user);
    // With 10 bytes held and the position at 8, a request for 5 yields 2. A negative count yields
    // 0.
    const int32_t n = std::max(0, std::min(count, m->buffer.size() - m->position));
    if (n > 0) {
        std::memcpy(buffer, m->buffer.data() + m->position, size_t(n));
        m->position += n;
    }
    return n;
}
int32_t memoryWrite(const void* buffer, int32_t count, void* user)
{
    auto* m = static_cast<MemoryRecord*>(user);
    if (count <= 0) {
        return 0;
    }
    // The sum is taken in 64 bits so that it can't overflow. A write that needs room it can't get
    // stores nothing, not the part that would fit.
    if (int64_t(m->position) + count > m->buffer.size()) {
        if (m->readOnly || !m->buffer.resize(m->position + count)) {
            return 0;
        }
    }
    std::memcpy(m->buffer.data() + m->position, buffer, size_t(count));
    m->position += count;
    return count;
}
int32_t memorySeek(int32_t position, void* user)
{
    auto* m = static_cast<MemoryRecord*>(user);
    // A missed seek still moves the position, to the nearer end. With 10 bytes, seeking to 12
    // leaves it at 10 and reports a miss, while seeking to 10 itself succeeds.
    if (position < 0) {
        m->position = 0;
        return kSeekMissed;
    }
    if (position > m->buffer.size()) {
        m->position = m->buffer.size();
        return kSeekMissed;
    }
    m->position = position;
    return kSeekDone;
}
int32_t memorySeekToEnd(void* user)
{
    auto* m = static_cast<MemoryRecord*>(user);
    m->position = m->buffer.size();
    return 0;
}
int32_t memoryTell(void* user)
{
    return static_cast<MemoryRecord*>(user)->position;
}
bool memoryEndOfFile(void* user)
{
    auto* m = static_cast<MemoryRecord*>(user);
    return m->position >= m->buffer.size();
}
int32_t memoryClose(void* user)
{
    deleteRecord(static_cast<MemoryRecord*>(user));
    return 0;
}

// --- buffered ---------------------------------------------------------------

struct BufferRecord {
    FileStream inner;
    uint8_t bytes[kFillSize];
    // The inner position of bytes[0]. The buffer holds offset + available valid bytes: those
    // before offset are handed out, the others still wait. The reader's position is base + offset.
    int32_t base = 0;
    int32_t available = 0;
    int32_t offset = 0;
};

int32_t bufferedRead(void* buffer, int32_t count, void* user)
{
    auto* b = static_cast<BufferRecord*>(user);
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t copied = 0;
    while (copied < count) {
        if (b->available == 0) {
            // Must be taken before the read, which moves the inner stream past the bytes it
            // delivers.
            b->base = b->inner.tell();
            const int32_t read = b->inner.read(b->bytes, kFillSize);
            b->offset = 0;
            b->available = std::clamp(read, 0, kFillSize);
            // Nothing more came from the inner stream, so the caller gets a short count.
            if (b->available == 0) {
                break;
            }
        }
        // A request for 5000 bytes on an empty buffer takes 4096 from one full fill and 904 from
        // the next.
        const int32_t n = std::min(count - copied, b->available);
        std::memcpy(out + copied, b->bytes + b->offset, size_t(n));
        b->offset += n;
        b->available -= n;
        copied += n;
    }
    return copied;
}
int32_t bufferedSeek(int32_t position, void* user)
{
    auto* b = static_cast<BufferRecord*>(user);
    // The full length of the buffered window, including bytes already read, so short seeks
    // backwards also avoid the inner stream. With base 4096 and 4096 bytes held, a seek to 5000
    // sets offset to 904 and available to 3192. Unlike the other kinds, this seek answers with the
    // resulting position.
    const int32_t held = b->offset + b->available;
    if (held > 0 && position >= b->base && position - b->base < held) {
        b->offset = position - b->base;
        b->available = held - b->offset;
        return position;
    }
    b->inner.seek(position);
    // Asks for the real position instead of assuming the requested one, so tell stays right if the
    // inner seek missed.
    b->base = b->inner.tell();
    b->offset = 0;
    b->available = 0;
    return b->base;
}
int32_t bufferedSeekToEnd(void* user)
{
    auto* b = static_cast<BufferRecord*>(user);
    b->inner.seekToEnd();
    b->base = b->inner.tell();
    b->offset = 0;
    b->available = 0;
    return 0;
}
int32_t bufferedTell(void* user)
{
    auto* b = static_cast<BufferRecord*>(user);
    return b->base + b->offset;
}
bool bufferedEndOfFile(void* user)
{
    auto* b = static_cast<BufferRecord*>(user);
    // The inner stream can be at its end while buffered bytes are still unread, so both must be
    // exhausted.
    return b->available == 0 && b->inner.endOfFile();
}
// Frees the record without calling close on the inner stream, which remains the business of
// whoever opened it.
int32_t bufferedClose(void* user)
{
    deleteRecord(static_cast<BufferRecord*>(user));
    return 0;
}

}  // namespace

FileStream::FileStream(void* user, ReadFn read, WriteFn write, SeekFn seek, SeekToEndFn seekToEnd, TellFn tell,
                       EndOfFileFn endOfFile, CloseFn close)
    : user(user),
      readFn(read),
      writeFn(write),
      seekFn(seek),
      seekToEndFn(seekToEnd),
      tellFn(tell),
      endOfFileFn(endOfFile),
      closeFn(close),
      error(false)
{
}

// Overwrites the fields without calling closeFn, so a stream already in use has to be closed
// first. On failure the stream is left empty.
bool FileStream::open(const char* path, const char* mode)
{
    HostInterface* host = get_host_interface();
    zkf::Stream* stream = host != nullptr ? host->openFile(path, mode) : nullptr;
    if (stream == nullptr || !stream->IsOpened()) {
        // Deleting null does nothing, so a missing host, a missing stream and an unopened one can
        // share this branch.
        delete stream;
        *this = FileStream();
        return false;
    }
    *this = FileStream(stream, hostRead, writeNothing, hostSeek, hostSeekToEnd, hostTell, hostEndOfFile, hostClose);
    return true;
}

int32_t FileStream::close()
{
    // The kind's function frees the state behind user; the reset that follows drops the pointer to
    // it.
    const int32_t result = closeFn != nullptr ? closeFn(user) : 0;
    *this = FileStream();
    return result;
}

// Appends to what the buffer already holds, growing it by 4096 bytes per read and trimming the
// unused tail. A 10000-byte file read into an empty buffer takes two full reads and one of 1808.
// If growth fails, the bytes read so far stay.
void FileStream::readAll(MemBuf& buffer)
{
    if (endOfFile()) {
        return;
    }
    do {
        const int32_t start = buffer.size();
        if (!buffer.resize(start + kFillSize)) {
            return;
        }
        const int32_t read = std::clamp(this->read(buffer.data() + start, kFillSize), 0, kFillSize);
        if (read < kFillSize) {
            buffer.resize(start + read);
        }
        // Ends the loop even for a stream that delivers nothing yet doesn't report its end.
        if (read == 0) {
            return;
        }
    } while (!error && !endOfFile());
}

// A negative or too large count means the whole buffer. The answer is the number of bytes written,
// which is smaller if the stream stops early.
int32_t FileStream::writeBuffer(const MemBuf& buffer, int32_t count)
{
    if (count < 0 || count > buffer.size()) {
        count = buffer.size();
    }
    int32_t done = 0;
    while (done < count && !error) {
        const int32_t written = write(buffer.data() + done, count - done);
        if (written <= 0) {
            break;
        }
        done += written;
        if (endOfFile()) {
            break;
        }
    }
    return done;
}

// Repeats the read because one call may deliver less than asked. A result below count means that a
// read gave nothing more.
int32_t FileStream::readBytes(void* buffer, int32_t count)
{
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count) {
        const int32_t read = this->read(out + done, count - done);
        if (read <= 0) {
            break;
        }
        done += read;
    }
    return done;
}

// A negative size is treated as 0, and an empty stream is returned when the record can't be
// allocated.
FileStream create_memory_stream(int32_t size, void* bytes)
{
    void* block = swf_new(sizeof(MemoryRecord));
    if (block == nullptr) {
        return FileStream();
    }
    auto* record = new (block) MemoryRecord(bytes, std::max(size, 0));
    return FileStream(record, memoryRead, memoryWrite, memorySeek, memorySeekToEnd, memoryTell, memoryEndOfFile,
                      memoryClose);
}

// The inner stream must stay open and should not be moved by others while the buffer is in use,
// because each fill continues from wherever it stands.
FileStream create_buffered_stream(const FileStream& inner)
{
    auto* record = newRecord<BufferRecord>();
    if (record == nullptr) {
        return FileStream();
    }
    record->inner = inner;
    // The buffer starts where the inner stream stands, so tell is right
    // before the first read too.
    record->base = record->inner.tell();
    return FileStream(record, bufferedRead, writeNothing, bufferedSeek, bufferedSeekToEnd, bufferedTell,
                      bufferedEndOfFile, bufferedClose);
}

}  // namespace swfcore
