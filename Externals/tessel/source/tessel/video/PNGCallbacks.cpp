/*
 * Connects libpng to the engine's files and log. createReader builds the two read structures and
 * installs the callbacks, which find the file through libpng's I/O pointer; destroyReader frees
 * them. A failed transfer goes to png_error and from there to handleError, which does not return.
 */
#include "PNGCallbacks.h"

#include "tessel/io/IReadFile.h"
#include "tessel/io/IWriteFile.h"
#include "tessel/os/Printer.h"

namespace tessel::video::png {

namespace {

// Deflate inflates at most about 1032 times; some slack for the chunks.
constexpr u64 PNG_MAX_INFLATION = 1100;
constexpr u64 PNG_INFLATION_SLACK = 1u << 20;

}  // namespace

void readFromFile(png_structp png, png_bytep data, png_size_t length)
{
    io::IReadFile* file = static_cast<io::IReadFile*>(png_get_io_ptr(png));
    // The limit keeps length within s32, so the comparison with the returned count holds. A short
    // read counts as an error.
    if (length > 0x7FFFFFFFu || file->read(data, static_cast<u32>(length)) != static_cast<s32>(length)) {
        png_error(png, "Read Error");
    }
}

void writeToFile(png_structp png, png_bytep data, png_size_t length)
{
    io::IWriteFile* file = static_cast<io::IWriteFile*>(png_get_io_ptr(png));
    if (length > 0x7FFFFFFFu || file->write(data, static_cast<u32>(length)) != static_cast<s32>(length)) {
        png_error(png, "Write Error");
    }
}

void flushFile(png_structp /*png*/) {}

void handleError(png_structp png, png_const_charp message)
{
    os::Printer::log("PNG FATAL ERROR", message, ELL_ERROR);
    // The caller must have set png_jmpbuf in a frame that is still active; this jumps there.
    png_longjmp(png, 1);
}

bool createReader(io::IReadFile* file, png_structp& png, png_infop& info)
{
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, handleError, nullptr);
    if (!png) {
        os::Printer::logf(ELL_ERROR, "LOAD PNG \"%s\": Internal PNG create read struct failure", file->getFileName());
        return false;
    }
    info = png_create_info_struct(png);
    if (!info) {
        os::Printer::logf(ELL_ERROR, "LOAD PNG \"%s\": Internal PNG create info struct failure", file->getFileName());
        // This also nulls png, so a later destroyReader does nothing.
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    png_set_read_fn(png, file, readFromFile);
    return true;
}

void destroyReader(png_structp& png, png_infop& info)
{
    if (png) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    png = nullptr;
    info = nullptr;
}

bool decodedSizeFits(u64 rowBytes, u64 height, u64 fileSize)
{
    // A 1000-byte file allows 1000 * 1100 + 1048576 = 2148576 bytes, so 1024 rows of 4096 bytes
    // are refused.
    return rowBytes * height <= fileSize * PNG_MAX_INFLATION + PNG_INFLATION_SLACK && rowBytes * height < 0x7FFFFFFFu;
}

}  // namespace tessel::video::png
