#pragma once

#include <cstdint>

namespace swfcore {

class MemBuf;

// The player's file object: a user pointer and seven callbacks over it. The
// kinds made here are a file the host opens, bytes in memory and a 4096-byte
// read buffer in front of another stream; the movie reader's inflating
// stream uses the same constructor. A stream is used by one thread at a
// time, and its owner closes it before discarding it.
class FileStream {
public:
    using ReadFn = int32_t (*)(void* buffer, int32_t count, void* user);
    using WriteFn = int32_t (*)(const void* buffer, int32_t count, void* user);
    // Memory and host files answer 0 when the position was reached and 4
    // when it was not; the buffered kind answers its new position.
    using SeekFn = int32_t (*)(int32_t position, void* user);
    using SeekToEndFn = int32_t (*)(void* user);
    using TellFn = int32_t (*)(void* user);
    using EndOfFileFn = bool (*)(void* user);
    using CloseFn = int32_t (*)(void* user);

    // No callbacks: in error until open succeeds.
    FileStream() = default;
    FileStream(void* user, ReadFn read, WriteFn write, SeekFn seek, SeekToEndFn seekToEnd, TellFn tell,
               EndOfFileFn endOfFile, CloseFn close);

    // Asks the host for the file. The host opens it read-only whatever the
    // mode says. On failure the stream stays in error, with no callbacks.
    bool open(const char* path, const char* mode);
    // Runs close and forgets the user pointer and the callbacks.
    int32_t close();

    // Appends the rest of the stream to `buffer` in steps of 4096 bytes.
    void readAll(MemBuf& buffer);
    // Writes the first `count` bytes of `buffer` (-1: all of them) until
    // done, a write moves nothing or the stream ends; the bytes written.
    int32_t writeBuffer(const MemBuf& buffer, int32_t count = -1);
    // Reads until `count` bytes arrived or a read gives nothing; the bytes read.
    int32_t readBytes(void* buffer, int32_t count);

    // The callbacks, answering as an empty stream when none is set.
    int32_t read(void* buffer, int32_t count) { return readFn != nullptr ? readFn(buffer, count, user) : 0; }
    int32_t write(const void* buffer, int32_t count) { return writeFn != nullptr ? writeFn(buffer, count, user) : 0; }
    int32_t seek(int32_t position) { return seekFn != nullptr ? seekFn(position, user) : 4; }
    int32_t seekToEnd() { return seekToEndFn != nullptr ? seekToEndFn(user) : 0; }
    int32_t tell() { return tellFn != nullptr ? tellFn(user) : 0; }
    bool endOfFile() { return endOfFileFn != nullptr ? endOfFileFn(user) : true; }

    void* user = nullptr;
    ReadFn readFn = nullptr;
    WriteFn writeFn = nullptr;
    SeekFn seekFn = nullptr;
    SeekToEndFn seekToEndFn = nullptr;
    TellFn tellFn = nullptr;
    EndOfFileFn endOfFileFn = nullptr;
    CloseFn closeFn = nullptr;
    // True while the stream is not usable.
    bool error = true;
};

// A stream over `size` bytes the caller keeps: reads, and writes that stay
// inside them (the stream never grows them).
FileStream create_memory_stream(int32_t size, void* bytes);
// A stream that reads `inner` through a 4096-byte buffer. Closing it frees
// the buffer only; the inner stream stays its creator's to close.
FileStream create_buffered_stream(const FileStream& inner);

}  // namespace swfcore
