#pragma once

#include <png.h>

#include "tessel/core/tessel_types.h"

namespace tessel::io {
class IReadFile;
}

// The libpng callbacks every PNG structure of the engine gets: reads and
// writes through the engine's files, and errors logged before libpng jumps
// back to the running operation's recovery point.
namespace tessel::video::png {

void readFromFile(png_structp png, png_bytep data, png_size_t length);
void writeToFile(png_structp png, png_bytep data, png_size_t length);
void flushFile(png_structp png);
[[noreturn]] void handleError(png_structp png, png_const_charp message);

// A read structure and its info structure over `file`, with the engine's
// callbacks; false (nothing left to free) when either cannot be made.
bool createReader(io::IReadFile* file, png_structp& png, png_infop& info);
void destroyReader(png_structp& png, png_infop& info);

// The bytes libpng would decode for a header, bounded by what a file of
// `fileSize` bytes can inflate to.
bool decodedSizeFits(u64 rowBytes, u64 height, u64 fileSize);

}  // namespace tessel::video::png
