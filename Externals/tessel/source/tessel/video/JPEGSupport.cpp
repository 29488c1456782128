/*
 * Connects libjpeg to the engine's files and log through callback tables. The install functions
 * fill in a manager and hook it up; the library then calls back to fetch input, flush output or
 * report errors. A fatal error is logged and jumps to the recovery point, skipping destructors on
 * the way, so the input buffer is plain malloc memory that releaseSource frees later. The managers
 * must outlive the library object that points to them.
 */
#include "JPEGSupport.h"

#include <cstdlib>

#include <jerror.h>

#include "tessel/io/IReadFile.h"
#include "tessel/io/IWriteFile.h"
#include "tessel/os/Printer.h"

namespace tessel::video::jpeg {

namespace {

const char* sourceName(const SSourceManager& source)
{
    return source.file && source.file->getFileName() ? source.file->getFileName() : "";
}

void outputMessage(j_common_ptr info)
{
    char message[JMSG_LENGTH_MAX];
    info->err->format_message(info, message);
    os::Printer::log("JPEG FATAL ERROR", message, ELL_ERROR);
}

[[noreturn]] void exitToRecovery(j_common_ptr info)
{
    info->err->output_message(info);
    // The cast relies on pub being the first member of SErrorManager, so both share one address.
    // sourceOf and destinationOf depend on the same layout.
    std::longjmp(reinterpret_cast<SErrorManager*>(info->err)->recovery, 1);
}

SSourceManager& sourceOf(j_decompress_ptr info)
{
    return *reinterpret_cast<SSourceManager*>(info->src);
}

void initSource(j_decompress_ptr info)
{
    SSourceManager& source = sourceOf(info);
    source.buffer = static_cast<JOCTET*>(std::malloc(source.bufferSize > 0 ? source.bufferSize : 1));
    const s32 read = source.buffer ? source.file->read(source.buffer, source.bufferSize) : -1;
    // installSource has already cut bufferSize down to the bytes left in the file, so a short
    // first read counts as an error.
    if (read != static_cast<s32>(source.bufferSize)) {
        os::Printer::logf(ELL_ERROR, "loading %s: error reading file", sourceName(source));
        ERREXIT(info, JERR_FILE_READ);
    }
    source.pub.next_input_byte = source.buffer;
    source.pub.bytes_in_buffer = source.bufferSize;
}

boolean fillInputBuffer(j_decompress_ptr info)
{
    SSourceManager& source = sourceOf(info);
    const s32 read = source.file->read(source.buffer, source.bufferSize);
    if (read <= 0) {
        // FALSE suspends the library instead of raising an error: jpeg_read_header then does not
        // return JPEG_HEADER_OK, and jpeg_read_scanlines delivers no row, which readJPEGRows
        // treats as failure.
        return FALSE;
    }
    source.pub.next_input_byte = source.buffer;
    source.pub.bytes_in_buffer = static_cast<size_t>(read);
    return TRUE;
}

void skipInputData(j_decompress_ptr info, long count)
{
    SSourceManager& source = sourceOf(info);
    if (count <= 0) {
        return;
    }
    if (static_cast<size_t>(count) <= source.pub.bytes_in_buffer) {
        source.pub.next_input_byte += count;
        source.pub.bytes_in_buffer -= static_cast<size_t>(count);
        return;
    }
    // The file position is already past the buffered bytes, so only the rest is skipped by
    // seeking. With 100 bytes buffered, a skip of 5000 seeks 4900 forward and refills.
    const long beyond = count - static_cast<long>(source.pub.bytes_in_buffer);
    source.pub.bytes_in_buffer = 0;
    if (beyond > 0x7FFFFFFF || !source.file->seek(static_cast<s32>(beyond), true)) {
        os::Printer::logf(ELL_ERROR, "loading %s: seek error", sourceName(source));
        ERREXIT(info, JERR_FILE_READ);
    }
    if (!fillInputBuffer(info)) {
        os::Printer::logf(ELL_ERROR, "loading %s: read error after seek", sourceName(source));
        ERREXIT(info, JERR_FILE_READ);
    }
}

// Nothing is freed here because the library does not call this after an error; releaseSource
// covers both cases.
void termSource(j_decompress_ptr /*info*/) {}

SDestinationManager& destinationOf(j_compress_ptr info)
{
    return *reinterpret_cast<SDestinationManager*>(info->dest);
}

void initDestination(j_compress_ptr info)
{
    SDestinationManager& destination = destinationOf(info);
    destination.pub.next_output_byte = destination.buffer;
    destination.pub.free_in_buffer = sizeof destination.buffer;
}

boolean emptyOutputBuffer(j_compress_ptr info)
{
    SDestinationManager& destination = destinationOf(info);
    // The library expects the whole buffer to be written here, whatever free_in_buffer says.
    if (destination.file->write(destination.buffer, sizeof destination.buffer) !=
        static_cast<s32>(sizeof destination.buffer)) {
        ERREXIT(info, JERR_FILE_WRITE);
    }
    initDestination(info);
    return TRUE;
}

void termDestination(j_compress_ptr info)
{
    SDestinationManager& destination = destinationOf(info);
    // Writes the last, partly filled buffer: with 1000 of 4096 bytes free, 3096 go out.
    const size_t used = sizeof destination.buffer - destination.pub.free_in_buffer;
    if (used > 0 && destination.file->write(destination.buffer, static_cast<u32>(used)) != static_cast<s32>(used)) {
        ERREXIT(info, JERR_FILE_WRITE);
    }
}

}  // namespace

jpeg_error_mgr* installErrorManager(SErrorManager& manager)
{
    jpeg_error_mgr* standard = jpeg_std_error(&manager.pub);
    manager.pub.output_message = outputMessage;
    manager.pub.error_exit = exitToRecovery;
    return standard;
}

void installSource(j_decompress_ptr info, SSourceManager& source, io::IReadFile* file, u32 bufferSize)
{
    source.pub.init_source = initSource;
    source.pub.fill_input_buffer = fillInputBuffer;
    source.pub.skip_input_data = skipInputData;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = termSource;
    source.pub.next_input_byte = nullptr;
    source.pub.bytes_in_buffer = 0;
    source.file = file;
    const s32 left = file->getSize() - file->getPos();
    // A 3000-byte file with a requested 4096 gets a 3000-byte buffer. With nothing left the
    // requested size stays, and the first read then fails in initSource.
    source.bufferSize = left > 0 && static_cast<u32>(left) < bufferSize ? static_cast<u32>(left) : bufferSize;
    source.buffer = nullptr;
    info->src = &source.pub;
}

void releaseSource(SSourceManager& source)
{
    std::free(source.buffer);
    // Clearing the pointer makes a second release harmless.
    source.buffer = nullptr;
}

void installDestination(j_compress_ptr info, SDestinationManager& destination, io::IWriteFile* file)
{
    destination.pub.init_destination = initDestination;
    destination.pub.empty_output_buffer = emptyOutputBuffer;
    destination.pub.term_destination = termDestination;
    destination.file = file;
    info->dest = &destination.pub;
}

}  // namespace tessel::video::jpeg
