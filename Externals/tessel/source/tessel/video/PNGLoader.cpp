/*
 * Loads PNG files through libpng, either as whole 8-bit RGB or RGBA images or as data streamed
 * into a texture. Both loading paths create the read structures, read the header, set the
 * transformations and only then decode rows, an order libpng needs. loadImage fixes its own output
 * format, while loadHeader reports one from the colour type and loadData converts towards the
 * format of the description it is given. The libpng steps that may fail sit in small functions
 * that each set the jump target anew, since the previous one dies with its frame.
 */
#include "PNGLoader.h"

#include <csetjmp>
#include <cstring>
#include <vector>

#include "ImageFileIO.h"
#include "PNGCallbacks.h"
#include "PNGDataReader.h"

#include "tessel/os/Printer.h"
#include "tessel/video/CImage.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/SPixelFormatDesc.h"
#include "tessel/video/STextureDesc.h"
#include "tessel/video/loadTextureData.h"

namespace tessel::video {

namespace {

constexpr u32 PNG_SIGNATURE_SIZE = 8;

struct SPNGHeader {
    png_uint_32 width;
    png_uint_32 height;
    int bitDepth;
    int colourType;
};

// A read and an info structure, freed with their holder.
struct SPNGReadStructs {
    // Both start null, so the destructor has nothing to free when createReader was never reached.
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~SPNGReadStructs() { png::destroyReader(png, info); }
};

void readHeaderFields(png_structp png, png_infop info, SPNGHeader& header)
{
    png_get_IHDR(png, info, &header.width, &header.height, &header.bitDepth, &header.colourType, nullptr, nullptr,
                 nullptr);
}

// Each of these runs where libpng may raise an error, which jumps back into
// its frame: no object with a destructor is made there after setjmp.

bool readPNGInfo(png_structp png, png_infop info, u32 signatureBytes, SPNGHeader& header)
{
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    // The signature bytes already taken from the file: 8 from loadImage, 0 from the callers that
    // seek to the start.
    png_set_sig_bytes(png, static_cast<int>(signatureBytes));
    png_read_info(png, info);
    readHeaderFields(png, info, header);
    return true;
}

// The transformations to 8-bit RGB or RGBA of whole images.
bool setImageTransforms(png_structp png, png_infop info, SPNGHeader& header)
{
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    const bool grey = header.colourType == PNG_COLOR_TYPE_GRAY || header.colourType == PNG_COLOR_TYPE_GRAY_ALPHA;
    if (header.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if (header.bitDepth < 8) {
        if (grey) {
            png_set_expand_gray_1_2_4_to_8(png);
        } else {
            // Only palette images get here, as PNG allows fewer than 8 bits for grey and palette
            // images alone.
            png_set_packing(png);
        }
    }
    // Transparency becomes an alpha channel, which is what later makes loadImage choose
    // EPF_R8G8B8A8.
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
    }
    if (header.bitDepth == 16) {
        png_set_strip_16(png);
    }
    if (grey) {
        png_set_gray_to_rgb(png);
    }
    // Applies the requests above to info, so the fields read next describe the output: a palette
    // image with transparency now reports 8-bit RGB with alpha.
    png_read_update_info(png, info);
    readHeaderFields(png, info, header);
    return true;
}

// The transformations to the description's format for streaming.
bool setDataTransforms(png_structp png, png_infop info, const SPNGHeader& header, u32 format, png_size_t& rowBytes)
{
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
    }
    // Grey stays grey here, unlike in setImageTransforms, to match EPF_L8 and EPF_L8A8.
    const bool grey = header.colourType == PNG_COLOR_TYPE_GRAY || header.colourType == PNG_COLOR_TYPE_GRAY_ALPHA;
    if (header.bitDepth == 16) {
        png_set_strip_16(png);
    } else if (header.bitDepth < 8) {
        if (grey) {
            png_set_expand_gray_1_2_4_to_8(png);
        } else {
            png_set_packing(png);
        }
    }
    if (header.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    // Moves alpha ahead of the colours, from R, G, B, A to A, R, G, B in memory. It adds no
    // channel, so an RGB file without alpha still has 3 bytes per pixel and fails loadData's row
    // size check.
    if (format == EPF_A8R8G8B8) {
        png_set_swap_alpha(png);
    }
    png_read_update_info(png, info);
    rowBytes = png_get_rowbytes(png, info);
    return true;
}

bool readImageRows(png_structp png, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_image(png, rows);
    return true;
}

// The format loadHeader reports; EPF_UNKNOWN for other colour types.
u32 headerFormat(png_structp png, png_infop info, int colourType)
{
    // Must agree with setDataTransforms, which also turns tRNS into alpha; otherwise the row sizes
    // would not match.
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY:
        return transparency ? EPF_L8A8 : EPF_L8;
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_PALETTE:
        return transparency ? EPF_R8G8B8A8 : EPF_R8G8B8;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return EPF_L8A8;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return EPF_R8G8B8A8;
    default:
        return EPF_UNKNOWN;
    }
}

// A negative size counts as 0, since the bare cast to u64 would make it huge and defeat the bound
// in decodedSizeFits.
u64 fileSizeOf(io::IReadFile* file)
{
    return file->getSize() > 0 ? static_cast<u64>(file->getSize()) : 0u;
}

}  // namespace

bool PNGLoader::isALoadableFileExtension(const char* fileName) const
{
    const char* extension = imagefile::extensionOf(fileName);
    // Two exact spellings count; ".Png" is refused.
    return std::strcmp(extension, ".png") == 0 || std::strcmp(extension, ".PNG") == 0;
}

bool PNGLoader::isALoadableFileFormat(io::IReadFile* file) const
{
    // The check starts at the file's current position and leaves it past the signature.
    u8 signature[PNG_SIGNATURE_SIZE];
    return file && imagefile::readExact(file, signature, PNG_SIGNATURE_SIZE) &&
           png_sig_cmp(signature, 0, PNG_SIGNATURE_SIZE) == 0;
}

boost::intrusive_ptr<CImage> PNGLoader::loadImage(io::IReadFile* file) const
{
    if (!file) {
        return nullptr;
    }
    u8 signature[PNG_SIGNATURE_SIZE];
    if (!imagefile::readExact(file, signature, PNG_SIGNATURE_SIZE)) {
        os::Printer::log("LOAD PNG: can't read file\n", imagefile::nameOf(file), ELL_ERROR);
        return nullptr;
    }
    if (png_sig_cmp(signature, 0, PNG_SIGNATURE_SIZE) != 0) {
        os::Printer::log("LOAD PNG: not really a png\n", imagefile::nameOf(file), ELL_ERROR);
        return nullptr;
    }
    SPNGReadStructs structs;
    SPNGHeader header{};
    // Each step needs the one before it, and the first failure stops the chain; structs frees
    // whatever was made.
    if (!png::createReader(file, structs.png, structs.info) ||
        !readPNGInfo(structs.png, structs.info, PNG_SIGNATURE_SIZE, header) ||
        !setImageTransforms(structs.png, structs.info, header)) {
        return nullptr;
    }
    // The header was refreshed after the transformations, so this is the output's colour type, not
    // the file's.
    const u32 format = header.colourType == PNG_COLOR_TYPE_RGB_ALPHA ? EPF_R8G8B8A8 : EPF_R8G8B8;
    const png_size_t rowBytes = png_get_rowbytes(structs.png, structs.info);
    // Checked before the image is allocated: an image 100 pixels wide must give rows of 300 or 400
    // bytes, and a tiny file claiming huge dimensions is refused.
    if (header.width == 0 || header.height == 0 || rowBytes != computePitch(format, header.width) ||
        !png::decodedSizeFits(rowBytes, header.height, fileSizeOf(file))) {
        os::Printer::log("LOAD PNG: Internal PNG create image struct failure\n", imagefile::nameOf(file), ELL_ERROR);
        return nullptr;
    }
    boost::intrusive_ptr<CImage> image(new CImage(format, core::dimension2du(header.width, header.height)));
    std::vector<png_bytep> rows(header.height);
    for (u32 y = 0; y < header.height; ++y) {
        rows[y] = image->getData() + static_cast<u64>(y) * image->getPitch();
    }
    if (!readImageRows(structs.png, rows.data())) {
        return nullptr;
    }
    return image;
}

bool PNGLoader::loadHeader(io::IReadFile* file, STextureDesc& desc) const
{
    SPNGReadStructs structs;
    SPNGHeader header{};
    // The seek is needed because libpng is told that 0 signature bytes were read and checks the
    // signature itself.
    if (!file || !file->seek(0) || !png::createReader(file, structs.png, structs.info) ||
        !readPNGInfo(structs.png, structs.info, 0, header)) {
        return false;
    }
    const u32 format = headerFormat(structs.png, structs.info, header.colourType);
    if (format == EPF_UNKNOWN) {
        return false;
    }
    desc.type = ETT_2D;
    desc.layout = ETL_LINEAR;
    desc.pixelFormat = format;
    desc.width = static_cast<s32>(header.width);
    desc.height = static_cast<s32>(header.height);
    desc.depth = 1;
    desc.hasMipmaps = false;
    return true;
}

bool PNGLoader::loadData(io::IReadFile* file, const STextureDesc& desc,
                         const boost::intrusive_ptr<ITexture>& texture) const
{
    SPNGReadStructs structs;
    SPNGHeader header{};
    if (!file || !file->seek(0) || !png::createReader(file, structs.png, structs.info) ||
        !readPNGInfo(structs.png, structs.info, 0, header)) {
        return false;
    }
    // A PNG stores only its full-size level, so a description of any other size cannot be served.
    if (header.width != static_cast<u32>(desc.width) || header.height != static_cast<u32>(desc.height)) {
        os::Printer::logf(ELL_ERROR, "loading %s: PNG Format does not support loading of low res mipmap",
                          imagefile::nameOf(file));
        return false;
    }
    png_size_t rowBytes = 0;
    if (!setDataTransforms(structs.png, structs.info, header, desc.pixelFormat, rowBytes)) {
        return false;
    }
    // The decoded rows must be exactly the rows of the description's format.
    if (rowBytes != computePitch(desc.pixelFormat, header.width) ||
        !png::decodedSizeFits(rowBytes, header.height, fileSizeOf(file))) {
        os::Printer::logf(ELL_ERROR, "loading %s: PNG format does not match the texture", imagefile::nameOf(file));
        return false;
    }
    // The reader borrows the structures, which structs frees only after loadTextureData has
    // returned.
    PNGDataReader reader(file, structs.png, structs.info, desc);
    return loadTextureData(reader, desc, texture.get());
}

}  // namespace tessel::video
