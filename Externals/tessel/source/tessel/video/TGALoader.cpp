/*
 * Recognises TGA files and turns them into an image or into texture data. Both loading paths go
 * through prepareTGAPixels, which reads the header, picks the formats, checks the sizes and leaves
 * the file at the first pixel byte. Run-length data is then decoded into memory, while raw data is
 * read directly. loadImage converts the result to an image format, and loadData passes it on in
 * the file's own format through a CImageDataReader. The steps depend on the file position left by
 * the one before, so their order matters.
 */
#include "TGALoader.h"

#include <cstring>
#include <string>
#include <vector>

#include <boost/shared_array.hpp>

#include "ImageFileIO.h"

#include "tessel/debugger/EngineProfilerCategories.h"
#include "tessel/io/CMemoryReadFile.h"
#include "tessel/os/Printer.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CImageDataReader.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/PixelConversion.h"
#include "tessel/video/STextureDesc.h"
#include "tessel/video/loadTextureData.h"
#include "zkf/core/ProfilerScope.h"

namespace tessel::video {

namespace {

constexpr u32 TGA_HEADER_SIZE = 18;
constexpr u32 TGA_FOOTER_SIZE = 26;
// The 17 characters and their terminator fill the 18 bytes that end the footer, so the comparison
// includes the final zero byte.
constexpr char TGA_SIGNATURE[18] = "TRUEVISION-XFILE.";
// A run packet of 128 pixels costs 1 + n bytes.
constexpr u64 TGA_MAX_RUN_EXPANSION = 128;

struct STGAHeader {
    u8 idLength;
    u8 colourMapType;
    u8 imageType;
    u16 colourMapLength;
    u8 colourMapEntryBits;
    u16 width;
    u16 height;
    u8 pixelDepth;
    u8 descriptor;

    // Gives 1 to 4 for the depths of 8, 16, 24 and 32 that tgaFormats accepts; other depths are
    // refused before the result is used.
    u32 bytesPerPixel() const { return pixelDepth / 8u; }
    // Widened before multiplying, because 65535 x 65535 pixels of 4 bytes is about 17 GB and would
    // overflow 32 bits.
    u64 pixelBytes() const { return static_cast<u64>(width) * height * bytesPerPixel(); }
    u64 colourMapBytes() const
    {
        // A map of 256 entries of 24 bits takes 768 bytes.
        return colourMapType ? static_cast<u64>(colourMapLength) * colourMapEntryBits / 8u : 0u;
    }
    // Bit 5 set: the first row is the top row.
    bool bottomUp() const { return (descriptor & 0x20) == 0; }
};

// Leaves the file just after the image ID, where the colour map or, without one, the pixels begin.
// A short read or failed seek returns false without logging.
bool readTGAHeader(io::IReadFile* file, STGAHeader& header)
{
    u8 bytes[TGA_HEADER_SIZE];
    if (!file->seek(0) || !imagefile::readExact(file, bytes, TGA_HEADER_SIZE)) {
        return false;
    }
    // Multi-byte fields are assembled from single bytes, so neither struct padding nor the
    // machine's byte order matters. Bytes 3, 4 and 8 to 11, the map's first index and the image
    // origin, are not kept.
    header = {bytes[0],
              bytes[1],
              bytes[2],
              imagefile::le16(bytes + 5),
              bytes[7],
              imagefile::le16(bytes + 12),
              imagefile::le16(bytes + 14),
              bytes[16],
              bytes[17]};
    if (header.idLength != 0 && !file->seek(header.idLength, true)) {
        return false;
    }
    // Type 2 is raw true-colour, 3 raw greyscale and 10 run-length true-colour. Colour-mapped
    // images and run-length greyscale are refused.
    if (header.imageType != 2 && header.imageType != 3 && header.imageType != 10) {
        os::Printer::log("Unsupported TGA file type", imagefile::nameOf(file), ELL_ERROR);
        return false;
    }
    return true;
}

// The format pixels are stored in and the one loadImage makes of them.
bool tgaFormats(io::IReadFile* file, const STGAHeader& header, u32& fileFormat, u32& imageFormat)
{
    // The depth alone decides; the image type is not consulted. Only 24-bit files get two
    // different formats, since their blue-green-red order is swapped for the image.
    switch (header.pixelDepth) {
    case 8:
        fileFormat = imageFormat = EPF_L8;
        return true;
    case 16:
        fileFormat = imageFormat = EPF_A1R5G5B5;
        return true;
    case 24:
        fileFormat = EPF_B8G8R8;
        imageFormat = EPF_R8G8B8;
        return true;
    case 32:
        fileFormat = imageFormat = EPF_B8G8R8A8;
        return true;
    default:
        os::Printer::log("Unsupported TGA format", imagefile::nameOf(file), ELL_ERROR);
        return false;
    }
}

// Run-length packets decoded into `output` (the header's pixel bytes). A
// packet that would run past the image, or data that ends early, fails.
bool loadCompressedImage(io::IReadFile* file, const STGAHeader& header, u8* output)
{
    // Run-length files are the slow ones to load: their decoding shows in
    // captures with the file's name, named only while someone records.
    const zkf::debugger::ProfilerCategory& category = debugger::getProfilerCategory(debugger::EPC_DRIVER_RESOURCE);
    // Declared before the scope that receives its c_str(), so the text is destroyed after the
    // scope has ended.
    std::string fileText;
    if (category.IsEnabled()) {
        fileText = std::string("File: ") + imagefile::nameOf(file);
    }
    zkf::debugger::ProfilerScope scope("[Tessel] loadCompressedImage", fileText.c_str(), category);
    const u32 n = header.bytesPerPixel();
    const u64 total = header.pixelBytes();
    u64 filled = 0;
    while (filled < total) {
        u8 packet = 0;
        if (!imagefile::readExact(file, &packet, 1)) {
            return false;
        }
        // The low seven bits hold the count minus one: 0x82 is a run of 3 pixels and 0x02 is 3
        // literal pixels. A packet thus covers 1 to 128 pixels.
        const u64 count = (packet & 0x7Fu) + 1u;
        // Checked before either kind of packet writes, which keeps every write below inside the
        // output buffer.
        if (filled + count * n > total) {
            return false;
        }
        if (packet < 128) {
            if (!imagefile::readExact(file, output + filled, count * n)) {
                return false;
            }
            filled += count * n;
            continue;
        }
        // A run stores its pixel once: it is read into the first slot and copied to the other
        // count - 1 slots.
        if (!imagefile::readExact(file, output + filled, n)) {
            return false;
        }
        for (u64 i = 1; i < count; ++i) {
            std::memcpy(output + filled + i * n, output + filled, n);
        }
        filled += count * n;
    }
    return true;
}

// The image's pixels must fit the file: raw data byte for byte, runs at most
// 128 pixels per 1 + n bytes.
bool pixelsFitFile(io::IReadFile* file, const STGAHeader& header)
{
    const u64 left = imagefile::bytesLeft(file);
    const u64 bytes = header.pixelBytes();
    // A run yields 128 x n bytes from 1 + n, which is below 128 per input byte, so the bound
    // refuses no decodable file. With 100 bytes left, at most 12800 pixel bytes are accepted. This
    // stops a tiny file from causing a huge allocation.
    return header.imageType == 10 ? bytes <= left * TGA_MAX_RUN_EXPANSION : bytes <= left;
}

// Header, formats, colour map skipped, and the pixels' size checked.
bool prepareTGAPixels(io::IReadFile* file, STGAHeader& header, u32& fileFormat, u32& imageFormat)
{
    if (!readTGAHeader(file, header) || !tgaFormats(file, header, fileFormat, imageFormat)) {
        return false;
    }
    const u64 colourMap = header.colourMapBytes();
    // The cast cannot overflow: 65535 entries of 255 bits come to about 2 MB. The size is compared
    // with what is left before seeking.
    if (colourMap > imagefile::bytesLeft(file) || (colourMap != 0 && !file->seek(static_cast<s32>(colourMap), true))) {
        os::Printer::logf(ELL_ERROR, "loading %s: read error", imagefile::nameOf(file));
        return false;
    }
    // Empty images are refused here, before a caller allocates anything.
    if (header.width == 0 || header.height == 0 || !pixelsFitFile(file, header)) {
        os::Printer::logf(ELL_ERROR, "loading %s: read error", imagefile::nameOf(file));
        return false;
    }
    return true;
}

}  // namespace

bool TGALoader::isALoadableFileExtension(const char* fileName) const
{
    return imagefile::nameContains(fileName, ".tga") || imagefile::nameContains(fileName, ".TGA");
}

bool TGALoader::isALoadableFileFormat(io::IReadFile* file) const
{
    // The size test also keeps the seek offset below from becoming negative.
    if (!file || file->getSize() < static_cast<s32>(TGA_FOOTER_SIZE)) {
        return false;
    }
    u8 footer[TGA_FOOTER_SIZE];
    if (!file->seek(file->getSize() - static_cast<s32>(TGA_FOOTER_SIZE)) ||
        !imagefile::readExact(file, footer, TGA_FOOTER_SIZE)) {
        return false;
    }
    return std::memcmp(footer + 8, TGA_SIGNATURE, sizeof TGA_SIGNATURE) == 0;
}

// Needs no pixel data, so a file with a cut-off body still reports its size and format. Only these
// three fields of desc are written, and only on success.
bool TGALoader::loadHeader(io::IReadFile* file, STextureDesc& desc) const
{
    STGAHeader header;
    u32 fileFormat = 0;
    u32 imageFormat = 0;
    if (!file || !readTGAHeader(file, header) || !tgaFormats(file, header, fileFormat, imageFormat)) {
        return false;
    }
    desc.pixelFormat = fileFormat;
    desc.width = header.width;
    desc.height = header.height;
    return true;
}

boost::intrusive_ptr<CImage> TGALoader::loadImage(io::IReadFile* file) const
{
    STGAHeader header;
    u32 fileFormat = 0;
    u32 imageFormat = 0;
    if (!file || !prepareTGAPixels(file, header, fileFormat, imageFormat)) {
        return nullptr;
    }
    // Allocated only after prepareTGAPixels has compared this size with the file's length.
    std::vector<u8> pixels(header.pixelBytes());
    const bool read = header.imageType == 10 ? loadCompressedImage(file, header, pixels.data())
                                             : imagefile::readExact(file, pixels.data(), pixels.size());
    if (!read) {
        os::Printer::logf(ELL_ERROR, "loading %s: read error", imagefile::nameOf(file));
        return nullptr;
    }
    boost::intrusive_ptr<CImage> image(new CImage(imageFormat, core::dimension2du(header.width, header.height)));
    if (!convertPixels(fileFormat, pixels.data(), 0, imageFormat, image->getData(), image->getPitch(), header.width,
                       header.height, header.bottomUp(), 0)) {
        return nullptr;
    }
    return image;
}

bool TGALoader::loadData(io::IReadFile* file, const STextureDesc& desc,
                         const boost::intrusive_ptr<ITexture>& texture) const
{
    STGAHeader header;
    u32 fileFormat = 0;
    u32 imageFormat = 0;
    if (!file || !prepareTGAPixels(file, header, fileFormat, imageFormat)) {
        return false;
    }
    // The texture must have exactly the file's dimensions, as the file supplies a single level and
    // no scaling is done.
    if (header.width != static_cast<u32>(desc.width) || header.height != static_cast<u32>(desc.height)) {
        os::Printer::logf(ELL_ERROR, "loading %s: TGA Format does not support loading of low res mipmap",
                          imagefile::nameOf(file));
        return false;
    }
    // Works on a copy that describes the file's data, so the caller's description keeps its own
    // format and mipmap setting.
    STextureDesc fileDesc = desc;
    fileDesc.pixelFormat = fileFormat;
    fileDesc.hasMipmaps = false;
    if (header.imageType != 10) {
        CImageDataReader reader(file, fileDesc, header.bottomUp(), true);
        return loadTextureData(reader, fileDesc, texture.get());
    }
    boost::shared_array<u8> decoded(new u8[header.pixelBytes()]);
    if (!loadCompressedImage(file, header, decoded.get())) {
        os::Printer::logf(ELL_ERROR, "loading %s: read error", imagefile::nameOf(file));
        return false;
    }
    // Wrapping the decoded pixels as a file lets run-length images go through the same reader as
    // raw ones.
    boost::intrusive_ptr<io::IReadFile> memory(
        new io::CMemoryReadFile(decoded.get(), decoded, static_cast<s32>(header.pixelBytes()), file->getFileName()));
    CImageDataReader reader(memory.get(), fileDesc, header.bottomUp(), true);
    return loadTextureData(reader, fileDesc, texture.get());
}

}  // namespace tessel::video
