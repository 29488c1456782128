/*
 * Writes images as JPEG files, converting them to 8-bit RGB one row at a time. writeImage does the
 * checks, a trial conversion of the first row and the allocation; compressRows then runs the
 * library with nothing that an error jump could leak. If compression fails midway, the bytes
 * already flushed stay in the file.
 */
#include "JPEGWriter.h"

#include <cstring>
#include <vector>

#include "ImageFileIO.h"
#include "JPEGSupport.h"

#include "tessel/os/Printer.h"
#include "tessel/video/CImage.h"
#include "tessel/video/PixelConversion.h"
#include "tessel/video/SPixelFormatDesc.h"

namespace tessel::video {

namespace {

constexpr int JPEG_DEFAULT_QUALITY = 75;
// The largest side a JPEG file can describe.
constexpr u32 JPEG_WRITER_MAX_SIDE = JPEG_MAX_DIMENSION;

// A compressor with the engine's managers, destroyed with its holder.
struct SCompression {
    jpeg_compress_struct info{};
    jpeg::SErrorManager errors{};
    jpeg::SDestinationManager destination{};
    bool created = false;

    ~SCompression()
    {
        // Stays false when creation fails, so an unfinished compressor is not destroyed.
        if (created) {
            jpeg_destroy_compress(&info);
        }
    }
};

// Library errors (a failed write among them) jump back into this frame:
// nothing with a destructor is made here after setjmp.
bool compressRows(SCompression& c, io::IWriteFile* file, const CImage& image, int quality, u8* row)
{
    c.info.err = jpeg::installErrorManager(c.errors);
    if (setjmp(c.errors.recovery)) {
        return false;
    }
    jpeg_create_compress(&c.info);
    c.created = true;
    jpeg::installDestination(&c.info, c.destination, file);
    c.info.image_width = image.getWidth();
    c.info.image_height = image.getHeight();
    c.info.input_components = 3;
    c.info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; they also reset the quality
    // tables, so the quality has to follow.
    jpeg_set_defaults(&c.info);
    jpeg_set_quality(&c.info, quality, TRUE);
    jpeg_start_compress(&c.info, TRUE);
    const u32 rowSize = image.getWidth() * 3;
    for (u32 y = 0; y < image.getHeight(); ++y) {
        // The same row buffer is refilled for each line, 1920 bytes for a width of 640, so no full
        // RGB copy of the image is needed.
        convertPixels(image.getPixelFormat(), image.getData() + static_cast<u64>(y) * image.getPitch(),
                      image.getPitch(), EPF_R8G8B8, row, rowSize, image.getWidth(), 1, false, 0);
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&c.info, rows, 1);
    }
    // Flushes the remaining output through termDestination, so a failed last write also ends at
    // the recovery point.
    jpeg_finish_compress(&c.info);
    return true;
}

}  // namespace

bool JPEGWriter::isAWriteableFileExtension(const char* fileName) const
{
    const char* extension = imagefile::extensionOf(fileName);
    // The whole extension must match one of these spellings, so "a.Jpg" is refused.
    for (const char* accepted : {".jpg", ".jpeg", ".JPG", ".JPEG"}) {
        if (std::strcmp(extension, accepted) == 0) {
            return true;
        }
    }
    return false;
}

bool JPEGWriter::writeImage(io::IWriteFile* file, const boost::intrusive_ptr<CImage>& image, u32 parameter) const
{
    if (!file || !image || !image->getData() || image->getWidth() == 0 || image->getHeight() == 0 ||
        image->getWidth() > JPEG_WRITER_MAX_SIDE || image->getHeight() > JPEG_WRITER_MAX_SIDE) {
        return false;
    }
    const u32 format = image->getPixelFormat();
    // Allocated here and not in compressRows, where an error jump would skip the vector's
    // destructor.
    std::vector<u8> row(static_cast<u64>(image->getWidth()) * 3);
    // A format the converter refuses is refused before anything is written.
    if (hasPixelFormatFlag(format, EPFF_COMPRESSED) ||
        !convertPixels(format, image->getData(), image->getPitch(), EPF_R8G8B8, row.data(),
                       static_cast<u32>(row.size()), image->getWidth(), 1, false, 0)) {
        os::Printer::log("JPEGWriter: cannot convert the image's pixel format", getPixelFormatName(format), ELL_ERROR);
        return false;
    }
    // Zero selects the default of 75, 1 to 100 are used as given, and 250 becomes 100.
    const int quality = parameter == 0 ? JPEG_DEFAULT_QUALITY : static_cast<int>(parameter > 100 ? 100 : parameter);
    SCompression c;
    return compressRows(c, file, *image, quality, row.data());
}

}  // namespace tessel::video
