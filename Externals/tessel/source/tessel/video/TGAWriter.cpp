/*
 * Writes an image or the first level of a texture as an uncompressed TGA file. Both public methods
 * check their arguments and then call writeTGA, which picks one of three stored formats by bit
 * depth. It emits the header, then the rows one at a time through a single reused row buffer, then
 * the footer. Any failed write makes the result false.
 */
#include "TGAWriter.h"

#include <cstring>
#include <vector>

#include "ImageFileIO.h"

#include "tessel/os/Printer.h"
#include "tessel/video/CImage.h"
#include "tessel/video/PixelConversion.h"
#include "tessel/video/SPixelFormatDesc.h"
#include "tessel/video/STextureDesc.h"

namespace tessel::video {

namespace {

constexpr char TGA_FOOTER_SIGNATURE[18] = "TRUEVISION-XFILE.";

bool writeTGA(io::IWriteFile* file, u32 width, u32 height, const u8* data, u32 format, u32 pitch)
{
    // The header holds each dimension in 16 bits, so larger images are refused.
    if (!file || !data || width > 0xFFFF || height > 0xFFFF) {
        return false;
    }
    const u32 bits = getPixelFormatDesc(format).BitsPerPixel;
    // Depths other than 16 and 24 are stored as 32-bit; an 8-bit source therefore grows to four
    // bytes per pixel.
    const u32 written = bits == 16 ? EPF_A1R5G5B5 : bits == 24 ? EPF_B8G8R8 : EPF_B8G8R8A8;
    // 0x20 marks the first row as the top one, and the low four bits count alpha bits: 1 for
    // 16-bit, 0 for 24-bit and 8 for 32-bit.
    const u8 descriptor = bits == 16 ? 0x21 : bits == 24 ? 0x20 : 0x28;
    const u32 rowSize = computePitch(written, width);
    std::vector<u8> row(rowSize);
    // A format the converter refuses is refused before anything is written.
    if (height > 0 && !convertPixels(format, data, pitch, written, row.data(), rowSize, width, 1, false, 0)) {
        os::Printer::log("TGAWriter: cannot convert the image's pixel format", getPixelFormatName(format), ELL_ERROR);
        return false;
    }
    u8 header[18] = {};
    // Type 2 is uncompressed true-colour. The zeroed fields mean no image ID, no colour map and an
    // origin of 0, 0.
    header[2] = 2;
    imagefile::putLe16(header + 12, width);
    imagefile::putLe16(header + 14, height);
    header[16] = static_cast<u8>(getPixelFormatDesc(written).BitsPerPixel);
    header[17] = descriptor;
    if (!imagefile::writeExact(file, header, sizeof header)) {
        return false;
    }
    bool rowsWritten = true;
    for (u32 y = 0; y < height && rowsWritten; ++y) {
        // The row offset is computed in 64 bits so that large images do not wrap. The trial
        // conversion of the first row used the same formats.
        convertPixels(format, data + static_cast<u64>(y) * pitch, pitch, written, row.data(), rowSize, width, 1, false,
                      0);
        rowsWritten = imagefile::writeExact(file, row.data(), rowSize);
    }
    // The first eight bytes stay zero, meaning no extension or developer area. The signature with
    // its terminator takes the other 18.
    u8 footer[26] = {};
    std::memcpy(footer + 8, TGA_FOOTER_SIGNATURE, sizeof TGA_FOOTER_SIGNATURE);
    return imagefile::writeExact(file, footer, sizeof footer) && rowsWritten;
}

}  // namespace

bool TGAWriter::isAWriteableFileExtension(const char* fileName) const
{
    return imagefile::nameContains(fileName, ".tga") || imagefile::nameContains(fileName, ".TGA");
}

bool TGAWriter::writeImage(io::IWriteFile* file, const boost::intrusive_ptr<CImage>& image, u32 /*parameter*/) const
{
    if (!image || !image->getData()) {
        return false;
    }
    return writeTGA(file, image->getDimension().Width, image->getDimension().Height, image->getData(),
                    image->getPixelFormat(), image->getPitch());
}

bool TGAWriter::writeData(io::IWriteFile* file, const STextureDesc& desc, const void* const* levels, u8 levelCount,
                          u32 /*parameter*/) const
{
    if (desc.type != ETT_2D || !levels || levelCount == 0 || desc.width <= 0 || desc.height <= 0) {
        return false;
    }
    if (desc.hasMipmaps) {
        os::Printer::log("Trying to save texture with mipmaps in TGA: only the first level will be used.", ELL_WARNING);
    }
    // There is no pitch argument, so levels[0] has to be laid out with the pitch computed from its
    // format and width. A null levels[0] is refused by writeTGA.
    return writeTGA(file, static_cast<u32>(desc.width), static_cast<u32>(desc.height),
                    static_cast<const u8*>(levels[0]), desc.pixelFormat,
                    computePitch(desc.pixelFormat, static_cast<u32>(desc.width)));
}

}  // namespace tessel::video
