/*
 * Reads bitmap files either into a new CImage or into an existing texture. The loading methods
 * start with readBMPHeader, which checks the sizes and normalises them into an SBMPHeader that the
 * other helpers rely on. Words between the headers and the pixels become palette entries or
 * channel masks through readBMPExtra, while readBMPPixels delivers rows in file order with
 * run-length data already expanded. loadHeader fills a description whose size loadData then
 * requires the file to match. Row order is corrected late, during conversion or in the reader, so
 * the steps before it work on rows as stored.
 */
#include "BMPLoader.h"

#include <cstring>
#include <vector>

#include <boost/shared_array.hpp>

#include "ImageFileIO.h"

#include "tessel/io/CMemoryReadFile.h"
#include "tessel/os/Printer.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CImageDataReader.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/PixelConversion.h"
#include "tessel/video/SPixelFormatDesc.h"
#include "tessel/video/STextureDesc.h"
#include "tessel/video/loadTextureData.h"

namespace tessel::video {

namespace {

// The 14-byte file header and the 40-byte information header, read in one go; masks or a palette
// start at this offset.
constexpr u32 BMP_HEADERS_SIZE = 54;
// The letters B and M as a little-endian number: 0x42 is the low byte, 0x4D the high one.
constexpr u16 BMP_MAGIC = 0x4D42;
// Values of the compression field; 0 means plain rows and anything above BMP_BIT_FIELDS is
// refused.
constexpr u32 BMP_RLE8 = 1;
constexpr u32 BMP_RLE4 = 2;
constexpr u32 BMP_BIT_FIELDS = 3;
// The widest side we accept; larger sizes cannot come from a real file.
constexpr u32 BMP_MAX_SIDE = 0x4000;
// Run-length data this many times smaller than its image is refused: real
// files skip areas that large only in images we do not load.
constexpr u64 BMP_MAX_RUN_EXPANSION = 2048;

// The header once readBMPHeader has accepted it: sides lie between 1 and BMP_MAX_SIDE, and
// dataOffset plus dataSize does not pass the end of the file. The bit count is checked there only
// against run-length compression, so users of the struct still have to refuse depths they cannot
// handle.
struct SBMPHeader {
    u32 dataOffset;
    u32 width;
    u32 height;
    // A negative stored height: the first row is the top row.
    bool topDown;
    u32 bits;
    u32 compression;
    u32 dataSize;
    // Bytes between the headers and the pixel data.
    u32 extraBytes;

    // Stored rows are padded to whole 4-byte units. A 24-bit row of 3 pixels has 72 bits: (72 +
    // 31) / 32 = 3 units, so 12 bytes, of which 9 carry pixels.
    u32 rowSize() const { return static_cast<u32>(((static_cast<u64>(bits) * width + 31) / 32) * 4); }
    u64 decodedSize() const { return static_cast<u64>(rowSize()) * height; }
    bool runLength() const { return compression == BMP_RLE8 || compression == BMP_RLE4; }
};

// The headers; false (with a message where one helps) for a file that is
// not a bitmap we read, whose sizes the file cannot hold, or whose
// run-length data does not match its bit count.
bool readBMPHeader(io::IReadFile* file, SBMPHeader& header)
{
    u8 bytes[BMP_HEADERS_SIZE];
    // The seek makes the result independent of where an earlier check such as
    // isALoadableFileFormat left the file.
    if (!file->seek(0) || !imagefile::readExact(file, bytes, BMP_HEADERS_SIZE) || imagefile::le16(bytes) != BMP_MAGIC) {
        return false;
    }
    const s32 height = static_cast<s32>(imagefile::le32(bytes + 22));
    const s32 width = static_cast<s32>(imagefile::le32(bytes + 18));
    header.dataOffset = imagefile::le32(bytes + 10);
    // A negative width becomes 0, which the size test below refuses.
    header.width = width > 0 ? static_cast<u32>(width) : 0u;
    header.topDown = height < 0;
    // Negating in unsigned arithmetic keeps the lowest s32 value defined: it becomes 0x80000000
    // and fails the BMP_MAX_SIDE test.
    header.height = height < 0 ? 0u - static_cast<u32>(height) : static_cast<u32>(height);
    header.bits = imagefile::le16(bytes + 28);
    header.compression = imagefile::le32(bytes + 30);
    header.dataSize = imagefile::le32(bytes + 34);
    const char* name = imagefile::nameOf(file);
    if (header.compression > BMP_BIT_FIELDS) {
        os::Printer::logf(ELL_ERROR, "loading %s: compression %u mode not supported", name, header.compression);
        return false;
    }
    // decodeRunLength tells bytes from half bytes by the compression alone, so another bit count
    // would give rows whose size does not fit the pixels it writes.
    if ((header.compression == BMP_RLE8 && header.bits != 8) || (header.compression == BMP_RLE4 && header.bits != 4)) {
        os::Printer::logf(ELL_ERROR, "loading %s: compression %u mode not supported", name, header.compression);
        return false;
    }
    const u32 fileSize = static_cast<u32>(file->getSize());
    // The offset must be compared with the file size before the subtractions that follow, which
    // would otherwise wrap round.
    if (header.dataOffset < BMP_HEADERS_SIZE || header.dataOffset > fileSize || header.width == 0 ||
        header.height == 0 || header.width > BMP_MAX_SIDE || header.height > BMP_MAX_SIDE) {
        os::Printer::logf(ELL_ERROR, "loading %s: corrupt BMP header", name);
        return false;
    }
    // A size of 0, or one that passes the end of the file, is replaced by whatever follows the
    // offset. In a 1000-byte file with offset 54, a stored size of 5000 becomes 946.
    if (header.dataSize == 0 || header.dataSize > fileSize - header.dataOffset) {
        header.dataSize = fileSize - header.dataOffset;
    }
    header.extraBytes = header.dataOffset - BMP_HEADERS_SIZE;
    // Raw rows must all be in the file; a short last row's padding may be cut.
    const u64 coverable = header.runLength() ? header.dataSize * BMP_MAX_RUN_EXPANSION : header.dataSize + 3u;
    // This ties the memory later set aside for the pixels to the real size of the file: 1000 bytes
    // of run-length data may describe at most 2,048,000 decoded bytes. For plain rows the 3 spare
    // bytes match the rounding up in readBMPPixels.
    if (header.decodedSize() > coverable) {
        os::Printer::logf(ELL_ERROR, "loading %s: read error", name);
        return false;
    }
    return true;
}

// The palette or the masks: whole 4-byte entries between the headers and the data.
bool readBMPExtra(io::IReadFile* file, const SBMPHeader& header, std::vector<u32>& entries)
{
    // A remainder of 1 to 3 bytes is ignored, so 1026 extra bytes give 256 entries.
    entries.assign(header.extraBytes / 4, 0);
    std::vector<u8> bytes(entries.size() * 4);
    if (!file->seek(static_cast<s32>(BMP_HEADERS_SIZE)) || !imagefile::readExact(file, bytes.data(), bytes.size())) {
        return false;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i] = imagefile::le32(bytes.data() + i * 4);
    }
    return true;
}

// What bitFieldFormat hands on: the format to convert from and the bits setBitsInPixels has to
// turn on beforehand.
struct SBitFields {
    u32 format = EPF_UNKNOWN;
    // Bits to set in every pixel (the alpha no mask covers).
    u32 setBits = 0;
};

// The format of a 16- or 32-bit file and the bits to set in its pixels;
// false for masks no format has.
bool bitFieldFormat(const SBMPHeader& header, const std::vector<u32>& masks, SBitFields& fields)
{
    // Limits the complement below to the bits a pixel has; in 16-bit files the upper half would
    // otherwise count as uncovered.
    const u32 all = header.bits == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    // Without three masks the default layouts apply. A 16-bit pixel then holds 5 bits per colour
    // and has its top bit, 0x8000, forced on as alpha, while a 32-bit pixel keeps its fourth byte
    // as stored.
    if (header.compression != BMP_BIT_FIELDS || masks.size() < 3) {
        fields.format = header.bits == 16 ? EPF_A1R5G5B5 : EPF_B8G8R8A8;
        fields.setBits = header.bits == 16 ? 0x8000u : 0u;
        return true;
    }
    // Bits that belong to no colour are treated as alpha. Masks 0x7C00, 0x03E0 and 0x001F cover
    // 0x7FFF and leave 0x8000; masks 0xF800, 0x07E0 and 0x001F leave 0.
    const u32 uncovered = ~(masks[0] | masks[1] | masks[2]) & all;
    fields.format = findPixelFormatByMasks(masks[0], masks[1], masks[2], uncovered);
    // A fourth mask naming exactly these bits means that the file stores its own alpha, which is
    // then kept. Otherwise the bits are set, so that the pixels come out opaque.
    fields.setBits = (masks.size() < 4 || masks[3] != uncovered) ? uncovered : 0u;
    return fields.format != EPF_UNKNOWN;
}

// Run-length data decoded into rows of the file's row size; nothing is
// written outside them and pixels the data skips stay 0.
std::vector<u8> decodeRunLength(const u8* input, u64 inputSize, const SBMPHeader& header)
{
    const u32 rowSize = header.rowSize();
    std::vector<u8> output(header.decodedSize());
    const bool nibbles = header.compression == BMP_RLE4;
    // Skips may carry the position past the picture; 64 bits keep the additions from wrapping it
    // back inside.
    u64 x = 0;
    u64 y = 0;
    u64 in = 0;
    // Stores a pixel if it lies inside the picture, but moves on in either case.
    auto put = [&](u8 value) {
        if (x < header.width && y < header.height) {
            u8& byte = output[y * rowSize + (nibbles ? x / 2 : x)];
            if (!nibbles) {
                byte = value;
            } else if (x % 2 == 0) {
                // The even pixel of a 4-bit pair sits in the high half of the byte and the odd one
                // in the low half; the other half is preserved.
                byte = static_cast<u8>((byte & 0x0F) | value << 4);
            } else {
                byte = static_cast<u8>((byte & 0xF0) | (value & 0x0F));
            }
        }
        ++x;
    };
    // A code takes two bytes, so a single byte left at the end is ignored. Data that stops without
    // an end code leaves the remaining pixels at 0.
    while (in + 1 < inputSize && y < header.height) {
        const u8 count = input[in];
        const u8 value = input[in + 1];
        in += 2;
        if (count > 0) {
            // 4-bit runs alternate between the two halves of the value: count 5 with value 0x12
            // gives 1, 2, 1, 2, 1. A run stops at the row's edge and does not continue on the next
            // row.
            for (u32 i = 0; i < count && x < header.width; ++i) {
                put(nibbles ? static_cast<u8>(i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
            }
            continue;
        }
        // After a zero count the second byte is a command: 0 ends the row, 1 ends the picture, 2
        // moves the position, and a larger value announces that many literal pixels.
        if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (in + 1 >= inputSize) {
                break;
            }
            x += input[in];
            y += input[in + 1];
            in += 2;
        } else {
            // Five 4-bit literals need (5 + 1) / 2 = 3 bytes. Literals are padded to an even
            // length, so the input then advances by (3 + 1) & ~1 = 4.
            const u64 literalBytes = nibbles ? (value + 1u) / 2u : value;
            // A truncated run ends the decoding, but what was decoded so far is still returned.
            if (in + literalBytes > inputSize) {
                break;
            }
            for (u32 i = 0; i < value; ++i) {
                const u8 byte = input[in + (nibbles ? i / 2 : i)];
                put(nibbles ? static_cast<u8>(i % 2 == 0 ? byte >> 4 : byte & 0x0F) : byte);
            }
            in += (literalBytes + 1) & ~u64{1};
        }
    }
    return output;
}

// The pixel data as stored (run-length data decoded), whole rows.
bool readBMPPixels(io::IReadFile* file, const SBMPHeader& header, std::vector<u8>& pixels)
{
    // The buffer is rounded up to 4 bytes and zeroed, so padding cut from the last row reads as 0.
    // readBMPHeader has made sure that plain rows fit in it, so the resize below does not have to
    // grow it.
    std::vector<u8> data((static_cast<u64>(header.dataSize) + 3) & ~u64{3});
    const u32 available = header.dataSize;
    if (!file->seek(static_cast<s32>(header.dataOffset)) || !imagefile::readExact(file, data.data(), available)) {
        return false;
    }
    if (header.runLength()) {
        // The real length is passed, not the rounded one, so that the filler zeros are not decoded
        // as commands.
        pixels = decodeRunLength(data.data(), available, header);
        return true;
    }
    data.resize(header.decodedSize());
    pixels.swap(data);
    return true;
}

// Works on rows as stored, stepping by their padded size, and expects 16- or 32-bit pixels unless
// `bits` is 0.
void setBitsInPixels(std::vector<u8>& pixels, const SBMPHeader& header, u32 bits)
{
    if (bits == 0) {
        return;
    }
    const u32 bytes = header.bits / 8;
    for (u32 row = 0; row < header.height; ++row) {
        u8* pixel = pixels.data() + static_cast<u64>(row) * header.rowSize();
        for (u32 i = 0; i < header.width; ++i, pixel += bytes) {
            for (u32 b = 0; b < bytes; ++b) {
                // The shift binds tighter than the or: for 0x8000 in a 16-bit pixel, byte 0 is
                // unchanged and byte 1 gets 0x80.
                pixel[b] = static_cast<u8>(pixel[b] | bits >> (8 * b));
            }
        }
    }
}

// The palette in `format`: 1-bit files are black and white whatever they
// say; other palettes take alpha 255. Every index has an entry.
std::vector<u8> bmpPalette(const SBMPHeader& header, const std::vector<u32>& entries, u32 format)
{
    const u32 entryBytes = getPixelFormatDesc(format).BytesPerPixel;
    // The table covers the full index range because pixels may use indices the file's palette
    // lacks; such entries are converted from zeros.
    const u32 count = 1u << header.bits;
    std::vector<u8> palette(static_cast<std::size_t>(count) * entryBytes);
    std::vector<u8> source(static_cast<std::size_t>(count) * 4);
    if (header.bits == 1) {
        const u8 black[4] = {0, 0, 0, 255};
        std::memcpy(source.data(), black, 4);
        std::memset(source.data() + 4, 0xFF, 4);
    } else {
        for (std::size_t i = 0; i < entries.size() && i < count; ++i) {
            imagefile::putLe32(source.data() + i * 4, entries[i] | 0xFF000000u);
        }
    }
    // The palette is converted as a picture one row high and `count` pixels wide.
    convertPixels(EPF_B8G8R8A8, source.data(), 0, format, palette.data(), 0, count, 1, false, 0);
    if (header.bits == 1 && entryBytes <= 4) {
        // Black keeps only the format's alpha; white every bit.
        const u32 alpha = getPixelFormatDesc(format).AlphaMask;
        for (u32 b = 0; b < entryBytes; ++b) {
            palette[b] = static_cast<u8>(alpha >> (8 * b));
            palette[entryBytes + b] = 0xFF;
        }
    }
    return palette;
}

// Other small bit counts, such as 2, do not count as paletted and are refused by the loading
// methods.
bool isPaletted(const SBMPHeader& header)
{
    return header.bits == 1 || header.bits == 4 || header.bits == 8;
}

}  // namespace

bool BMPLoader::isALoadableFileExtension(const char* fileName) const
{
    return imagefile::nameContains(fileName, ".bmp") || imagefile::nameContains(fileName, ".BMP");
}

// Reads from the current position without seeking, so the file must stand at its start. A null
// file gives false.
bool BMPLoader::isALoadableFileFormat(io::IReadFile* file) const
{
    u8 magic[2] = {};
    return file && imagefile::readExact(file, magic, 2) && imagefile::le16(magic) == BMP_MAGIC;
}

// Writes to `desc` only after the whole header has been accepted, so a failure leaves it
// untouched.
bool BMPLoader::loadHeader(io::IReadFile* file, STextureDesc& desc) const
{
    SBMPHeader header;
    if (!file || !readBMPHeader(file, header)) {
        return false;
    }
    const char* name = imagefile::nameOf(file);
    u32 format = EPF_UNKNOWN;
    if (isPaletted(header)) {
        format = EPF_R5G5B5A1;
    } else if (header.bits == 24) {
        format = EPF_B8G8R8;
    } else if (header.bits == 16 || header.bits == 32) {
        // Between 4 and 11 extra bytes hold one or two masks, too few for three channels. With
        // fewer than 4 there are no masks, and bitFieldFormat falls back to its defaults.
        if (header.extraBytes >= 4 && header.extraBytes < 12) {
            os::Printer::logf(ELL_ERROR, "loading %s: corrupt BMP header", name);
            return false;
        }
        std::vector<u32> masks;
        if (!readBMPExtra(file, header, masks)) {
            os::Printer::logf(ELL_ERROR, "loading %s: corrupt BMP header", name);
            return false;
        }
        SBitFields fields;
        if (!bitFieldFormat(header, masks, fields)) {
            os::Printer::logf(ELL_ERROR, "loading %s: BMP format not supported", name);
            return false;
        }
        format = fields.format;
    } else {
        os::Printer::logf(ELL_ERROR, "loading %s: invalid BMP BPP - %u", name, header.bits);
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

boost::intrusive_ptr<CImage> BMPLoader::loadImage(io::IReadFile* file) const
{
    SBMPHeader header;
    std::vector<u32> extra;
    std::vector<u8> pixels;
    // Each reader seeks to its own part of the file, so none depends on the position another
    // leaves.
    if (!file || !readBMPHeader(file, header) || !readBMPExtra(file, header, extra)) {
        return nullptr;
    }
    if (!readBMPPixels(file, header, pixels)) {
        os::Printer::logf(ELL_ERROR, "loading %s: read error", imagefile::nameOf(file));
        return nullptr;
    }
    const core::dimension2du size(header.width, header.height);
    // Rows are stored bottom first unless the height was negative, so the usual file has to be
    // reversed.
    const bool flip = !header.topDown;
    if (isPaletted(header)) {
        boost::intrusive_ptr<CImage> image(new CImage(EPF_R5G5B5A1, size));
        const std::vector<u8> palette = bmpPalette(header, extra, EPF_R5G5B5A1);
        if (!unpackPalettedPixels(pixels.data(), header.rowSize(), header.bits, EPF_R5G5B5A1, palette.data(),
                                  image->getData(), image->getPitch(), header.width, header.height, flip)) {
            return nullptr;
        }
        return image;
    }
    // These start values serve 24-bit files, whose channels are reordered on conversion; 16- and
    // 32-bit files replace both.
    u32 fileFormat = EPF_B8G8R8;
    u32 imageFormat = EPF_R8G8B8;
    if (header.bits == 16 || header.bits == 32) {
        SBitFields fields;
        if (header.extraBytes >= 4 && header.extraBytes < 12) {
            os::Printer::logf(ELL_ERROR, "loading %s: corrupt BMP header", imagefile::nameOf(file));
            return nullptr;
        }
        if (!bitFieldFormat(header, extra, fields)) {
            os::Printer::log("BMP format not supported", ELL_ERROR);
            return nullptr;
        }
        // Has to come before convertPixels, which would otherwise read the alpha bits as they
        // stand in the file.
        setBitsInPixels(pixels, header, fields.setBits);
        fileFormat = fields.format;
        // The two 16-bit layouts with alpha in front change to those with alpha last; other
        // formats stay as they are in the file.
        imageFormat = fileFormat == EPF_A1R5G5B5   ? EPF_R5G5B5A1
                      : fileFormat == EPF_A4R4G4B4 ? EPF_R4G4B4A4
                                                   : fileFormat;
    } else if (header.bits != 24) {
        return nullptr;
    }
    boost::intrusive_ptr<CImage> image(new CImage(imageFormat, size));
    if (!convertPixels(fileFormat, pixels.data(), header.rowSize(), imageFormat, image->getData(), image->getPitch(),
                       header.width, header.height, flip, 0)) {
        return nullptr;
    }
    return image;
}

bool BMPLoader::loadData(io::IReadFile* file, const STextureDesc& desc,
                         const boost::intrusive_ptr<ITexture>& texture) const
{
    SBMPHeader header;
    if (!file || !readBMPHeader(file, header)) {
        return false;
    }
    const char* name = imagefile::nameOf(file);
    // The description must have the file's full size, because the file holds a single level and
    // nothing here scales it.
    if (header.width != static_cast<u32>(desc.width) || header.height != static_cast<u32>(desc.height)) {
        os::Printer::logf(ELL_ERROR, "loading %s: BMP Format does not support loading of low res mipmap", name);
        return false;
    }
    std::vector<u32> extra;
    if (!readBMPExtra(file, header, extra)) {
        os::Printer::logf(ELL_ERROR, "loading %s: read error", name);
        return false;
    }
    u32 setBits = 0;
    // Paletted files keep the description's format, since their palette is expanded directly into
    // it; deeper files replace it with the format of their stored pixels.
    u32 fileFormat = desc.pixelFormat;
    if (header.bits == 16 || header.bits == 32) {
        SBitFields fields;
        if ((header.extraBytes >= 4 && header.extraBytes < 12) || !bitFieldFormat(header, extra, fields)) {
            os::Printer::logf(ELL_ERROR, "loading %s: corrupt BMP file", name);
            return false;
        }
        setBits = fields.setBits;
        fileFormat = fields.format;
    } else if (header.bits == 24) {
        fileFormat = EPF_B8G8R8;
    } else if (!isPaletted(header)) {
        os::Printer::logf(ELL_ERROR, "loading %s: invalid BMP BPP - %u", name, header.bits);
        return false;
    }
    // Describes the data handed to the reader, which may differ in format from the description
    // passed in.
    STextureDesc fileDesc = desc;
    fileDesc.pixelFormat = fileFormat;
    fileDesc.hasMipmaps = false;
    // The file can be streamed if its bytes are usable unchanged: no runs, no palette, no bits to
    // force and no row padding. A 24-bit row of 4 pixels is 12 bytes and qualifies, while 3 pixels
    // take 9 bytes padded to 12 and go through memory.
    if (!header.runLength() && header.bits > 8 && setBits == 0 &&
        header.rowSize() == computePitch(fileFormat, header.width)) {
        // readBMPExtra has moved the file position, so it is set to the pixels again.
        if (!file->seek(static_cast<s32>(header.dataOffset))) {
            os::Printer::logf(ELL_ERROR, "loading %s: corrupt BMP file", name);
            return false;
        }
        CImageDataReader reader(file, fileDesc, !header.topDown, true);
        return loadTextureData(reader, fileDesc, texture.get());
    }
    std::vector<u8> pixels;
    if (!readBMPPixels(file, header, pixels)) {
        os::Printer::logf(ELL_ERROR, "loading %s: corrupt BMP file", name);
        return false;
    }
    setBitsInPixels(pixels, header, setBits);
    bool flip = !header.topDown;
    u64 size = 0;
    boost::shared_array<u8> prepared;
    if (isPaletted(header)) {
        // Expanded straight into the description's format, flipped on the way.
        const u32 entryBytes = getPixelFormatDesc(fileFormat).BytesPerPixel;
        if (entryBytes != 1 && entryBytes != 2 && entryBytes != 4) {
            os::Printer::logf(ELL_ERROR, "loading %s: BMP format not supported", name);
            return false;
        }
        const std::vector<u8> palette = bmpPalette(header, extra, fileFormat);
        size = static_cast<u64>(computePitch(fileFormat, header.width)) * header.height;
        prepared.reset(new u8[size]);
        if (!unpackPalettedPixels(pixels.data(), header.rowSize(), header.bits, fileFormat, palette.data(),
                                  prepared.get(), 0, header.width, header.height, flip)) {
            return false;
        }
        // The rows are already in their final order; a second flip in the reader would turn the
        // picture upside down.
        flip = false;
    } else {
        // Whole rows without their padding, as the reader expects them.
        const u32 pitch = computePitch(fileFormat, header.width);
        size = static_cast<u64>(pitch) * header.height;
        prepared.reset(new u8[size]);
        for (u32 row = 0; row < header.height; ++row) {
            std::memcpy(prepared.get() + static_cast<u64>(row) * pitch,
                        pixels.data() + static_cast<u64>(row) * header.rowSize(), pitch);
        }
    }
    // The memory file and its array are declared before the reader, so they outlive it and the
    // transfer.
    boost::intrusive_ptr<io::IReadFile> memory(
        new io::CMemoryReadFile(prepared.get(), prepared, static_cast<s32>(size), file->getFileName()));
    CImageDataReader reader(memory.get(), fileDesc, flip, true);
    return loadTextureData(reader, fileDesc, texture.get());
}

}  // namespace tessel::video
