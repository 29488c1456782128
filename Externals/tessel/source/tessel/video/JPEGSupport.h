#pragma once

// jpeglib.h needs the C library's FILE and size_t declared first.
#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "tessel/core/tessel_types.h"

namespace tessel::io {
class IReadFile;
class IWriteFile;
}  // namespace tessel::io

// The libjpeg managers of the engine: errors that jump back to the running
// operation's recovery point instead of ending the process, and sources and
// destinations over the engine's files.
namespace tessel::video::jpeg {

struct SErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf recovery;
};

// The standard manager with the engine's message output and an exit that
// jumps to `recovery`, which the caller sets before any library call.
jpeg_error_mgr* installErrorManager(SErrorManager& manager);

struct SSourceManager {
    jpeg_source_mgr pub;
    io::IReadFile* file;
    u32 bufferSize;
    JOCTET* buffer;
};

// Reads `file` from its position through a buffer of `bufferSize` bytes (at
// most the file's size); the buffer is freed by releaseSource.
void installSource(j_decompress_ptr info, SSourceManager& source, io::IReadFile* file, u32 bufferSize);
void releaseSource(SSourceManager& source);

struct SDestinationManager {
    jpeg_destination_mgr pub;
    io::IWriteFile* file;
    JOCTET buffer[4096];
};

void installDestination(j_compress_ptr info, SDestinationManager& destination, io::IWriteFile* file);

}  // namespace tessel::video::jpeg
