/*
 * Writes a CImage to a file as a PNG. writeImage settles on the pixels to write, either the
 * image's own memory or an 8-bit copy, and looks up the PNG colour type and transforms for them.
 * It then creates the libpng structs, points one row pointer at each line of pixels and passes
 * everything to writePNGRows, the frame that libpng's errors return to. Format and size are
 * settled before the structs exist, so a refusal there has no libpng state to release.
 */
#include "PNGWriter.h"

#include <csetjmp>
#include <vector>

#include "ImageFileIO.h"
#include "PNGCallbacks.h"

#include "tessel/io/IWriteFile.h"
#include "tessel/os/Printer.h"
#include "tessel/video/CImage.h"
#include "tessel/video/PixelConversion.h"
#include "tessel/video/SPixelFormatDesc.h"

namespace tessel::video {

namespace {

constexpr const char* PNG_FORMAT_REFUSED = "PGNWriter: can only handle fixed bit width RGB/L+A formats";

// How libpng gets the rows of a format into PNG's sample order.
struct SPNGLayout {
    int colourType;
    int bitDepth;
    int transforms;
};

// The layout of the formats written as they are; false for the others.
bool directLayout(u32 format, SPNGLayout& layout)
{
    switch (format) {
    case EPF_L8:
        layout = {PNG_COLOR_TYPE_GRAY, 8, PNG_TRANSFORM_IDENTITY};
        return true;
    case EPF_L16:
        // PNG stores 16-bit samples high byte first, so the two bytes of each little-endian sample
        // are swapped on the way out.
        layout = {PNG_COLOR_TYPE_GRAY, 16, PNG_TRANSFORM_SWAP_ENDIAN};
        return true;
    case EPF_L8A8:
        layout = {PNG_COLOR_TYPE_GRAY_ALPHA, 8, PNG_TRANSFORM_IDENTITY};
        return true;
    case EPF_A8L8:
        layout = {PNG_COLOR_TYPE_GRAY_ALPHA, 8, PNG_TRANSFORM_SWAP_ALPHA};
        return true;
    case EPF_R8G8B8:
        layout = {PNG_COLOR_TYPE_RGB, 8, PNG_TRANSFORM_IDENTITY};
        return true;
    case EPF_B8G8R8:
        layout = {PNG_COLOR_TYPE_RGB, 8, PNG_TRANSFORM_BGR};
        return true;
    case EPF_R8G8B8A8:
        layout = {PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_TRANSFORM_IDENTITY};
        return true;
    case EPF_B8G8R8A8:
    case EPF_B8G8R8X8:
        layout = {PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_TRANSFORM_BGR};
        return true;
    case EPF_A8R8G8B8:
        layout = {PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_TRANSFORM_SWAP_ALPHA};
        return true;
    case EPF_A8B8G8R8:
        // Both transforms are needed: memory holds A, B, G, R; moving alpha to the end gives B, G,
        // R, A, and the BGR swap then gives R, G, B, A.
        layout = {PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_TRANSFORM_SWAP_ALPHA | PNG_TRANSFORM_BGR};
        return true;
    default:
        return false;
    }
}

// libpng's errors jump back into this frame: nothing with a destructor is
// made here after setjmp.
bool writePNGRows(png_structp png, png_infop info, u32 width, u32 height, const SPNGLayout& layout, png_bytepp rows)
{
    // setjmp gives 0 when called directly and non-zero when libpng jumps back after an error. The
    // structs and vectors belong to writeImage, which still releases them after a false.
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_IHDR(png, info, width, height, layout.bitDepth, layout.colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows);
    png_write_png(png, info, layout.transforms, nullptr);
    return true;
}

}  // namespace

bool PNGWriter::isAWriteableFileExtension(const char* fileName) const
{
    return imagefile::nameContains(fileName, ".png") || imagefile::nameContains(fileName, ".PNG");
}

bool PNGWriter::writeImage(io::IWriteFile* file, const boost::intrusive_ptr<CImage>& image, u32 /*parameter*/) const
{
    if (!file || !image || !image->getData()) {
        return false;
    }
    const u32 width = image->getWidth();
    const u32 height = image->getHeight();
    u32 format = image->getPixelFormat();
    const u8* data = image->getData();
    u32 pitch = image->getPitch();
    // Packed formats are written from an 8-bit copy; a copy the converter
    // cannot make, like every format without a PNG layout, is refused
    // before anything is written.
    std::vector<u8> converted;
    SPNGLayout layout{};
    if (hasPixelFormatFlag(format, EPFF_PACKED) &&
        !hasPixelFormatFlag(format, EPFF_FLOAT | EPFF_COMPRESSED | EPFF_DEPTH | EPFF_STENCIL)) {
        const u32 target = hasPixelFormatFlag(format, EPFF_ALPHA) ? EPF_R8G8B8A8 : EPF_R8G8B8;
        const u32 targetPitch = computePitch(target, width);
        // Multiplied in 64 bits: a pitch of 131072 bytes times 32768 rows is 2^32, which would
        // wrap to 0 in a u32.
        converted.resize(static_cast<u64>(targetPitch) * height);
        if (!convertPixels(format, data, pitch, target, converted.data(), targetPitch, width, height, false, 0)) {
            os::Printer::log(PNG_FORMAT_REFUSED, ELL_ERROR);
            return false;
        }
        format = target;
        data = converted.data();
        pitch = targetPitch;
    }
    // Empty images are refused here too, because libpng raises an error for a zero width or
    // height.
    if (!directLayout(format, layout) || width == 0 || height == 0) {
        os::Printer::log(PNG_FORMAT_REFUSED, ELL_ERROR);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png::handleError, nullptr);
    if (!png) {
        os::Printer::log("PNGWriter: Internal PNG create write struct failure\n", file->getFileName(), ELL_ERROR);
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        os::Printer::log("PNGWriter: Internal PNG create info struct failure\n", file->getFileName(), ELL_ERROR);
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    png_set_write_fn(png, file, png::writeToFile, png::flushFile);
    std::vector<png_bytep> rows(height);
    for (u32 y = 0; y < height; ++y) {
        // libpng keeps just these pointers, so the pixels must outlive the write. With a pitch of
        // 16, row 3 starts at byte 48. The const_cast only suits libpng's parameter type: when
        // writing, it transforms its own copy of a row.
        rows[y] = const_cast<u8*>(data) + static_cast<u64>(y) * pitch;
    }
    const bool written = writePNGRows(png, info, width, height, layout, rows.data());
    // Reached after success and failure alike; a failed write can leave part of a PNG in the file.
    png_destroy_write_struct(&png, &info);
    return written;
}

}  // namespace tessel::video
