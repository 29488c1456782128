/*
 * Loads JPEG files either as RGB images or directly into textures. Both paths read the header into
 * an SDecompression, check the sizes, choose the output colours and then let readJPEGRows decode.
 * The header step and the row step each set their own recovery point, and the SDecompression lives
 * in the calling frame, so its destructor cleans up after success and failure alike.
 */
#include "JPEGLoader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ImageFileIO.h"
#include "JPEGDataReader.h"
#include "JPEGSupport.h"

#include "tessel/os/Printer.h"
#include "tessel/video/CImage.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/SPixelFormatDesc.h"
#include "tessel/video/STextureDesc.h"
#include "tessel/video/loadTextureData.h"

namespace tessel::video {

namespace {

constexpr u32 JPEG_HEADER_BUFFER_SIZE = 4096;
// A whole-file source buffer never needs more than this at once.
constexpr u32 JPEG_MAX_BUFFER_SIZE = 1u << 20;
// Compressed data inflates at most this much (a block of 64 samples costs at
// least a few bits); larger sizes in a small file are hostile.
constexpr u64 JPEG_MAX_EXPANSION = 4096;

// A decompressor with the engine's managers, destroyed with its holder.
struct SDecompression {
    jpeg_decompress_struct info{};
    jpeg::SErrorManager errors{};
    jpeg::SSourceManager source{};
    bool created = false;

    ~SDecompression()
    {
        // The flag stays false when creation itself fails, and the library is then not asked to
        // destroy a half-made object.
        if (created) {
            jpeg_destroy_decompress(&info);
        }
        jpeg::releaseSource(source);
    }
};

// Library errors jump back into these frames: nothing with a destructor is
// made there.

bool createAndReadHeader(SDecompression& d, io::IReadFile* file, u32 bufferSize)
{
    // The error manager and the recovery point must both be in place before
    // jpeg_create_decompress, which can already report an error.
    d.info.err = jpeg::installErrorManager(d.errors);
    if (setjmp(d.errors.recovery)) {
        return false;
    }
    jpeg_create_decompress(&d.info);
    d.created = true;
    jpeg::installSource(&d.info, d.source, file, bufferSize);
    return jpeg_read_header(&d.info, TRUE) == JPEG_HEADER_OK && d.info.image_width > 0 && d.info.image_height > 0;
}

// A 300000-byte file is read in one go, a 5 MB file in steps of 1048576 bytes. An empty or unknown
// size falls back to 4096.
u32 wholeFileBuffer(io::IReadFile* file)
{
    const s32 size = file->getSize();
    return size > 0 ? std::min(static_cast<u32>(size), JPEG_MAX_BUFFER_SIZE) : JPEG_HEADER_BUFFER_SIZE;
}

// The output size is worked out before any pixel memory is allocated. A 10000-byte file may expand
// to 40960000 bytes, so 4000x3000 RGB (36000000) passes and 5000x3000 (45000000) does not.
bool sizeFitsFile(const jpeg_decompress_struct& info, io::IReadFile* file, u32 components)
{
    const u64 bytes = static_cast<u64>(info.image_width) * info.image_height * components;
    return bytes < 0x7FFFFFFFu && bytes <= static_cast<u64>(file->getSize()) * JPEG_MAX_EXPANSION;
}

}  // namespace

bool JPEGLoader::isALoadableFileExtension(const char* fileName) const
{
    return imagefile::nameContains(fileName, ".jpg") || imagefile::nameContains(fileName, ".JPG");
}

bool JPEGLoader::isALoadableFileFormat(io::IReadFile* file) const
{
    u8 marker[4] = {};
    // In a JFIF file the tag follows the 2-byte start marker, the 2-byte segment marker and the
    // 2-byte length, hence offset 6. The file is left past the tag, not rewound.
    if (!file || file->getSize() <= 5 || !file->seek(6) || !imagefile::readExact(file, marker, 4)) {
        return false;
    }
    return std::memcmp(marker, "JFIF", 4) == 0 || std::memcmp(marker, "FIFJ", 4) == 0;
}

boost::intrusive_ptr<CImage> JPEGLoader::loadImage(io::IReadFile* file) const
{
    if (!file || !file->seek(0)) {
        return nullptr;
    }
    SDecompression d;
    if (!createAndReadHeader(d, file, wholeFileBuffer(file)) || !sizeFitsFile(d.info, file, 3)) {
        os::Printer::logf(ELL_ERROR, "loading %s: corrupt header", imagefile::nameOf(file));
        return nullptr;
    }
    // These fields must be set after the header is read, which fills in defaults, and before
    // decompression starts. No library call that can fail belongs here: the recovery point of
    // createAndReadHeader ended with its return.
    d.info.out_color_space = JCS_RGB;
    d.info.do_fancy_upsampling = FALSE;
    const core::dimension2du size(d.info.image_width, d.info.image_height);
    boost::intrusive_ptr<CImage> image(new CImage(EPF_R8G8B8, size));
    if (!readJPEGRows(&d.info, d.errors, image->getData(), image->getPitch())) {
        os::Printer::logf(ELL_ERROR, "loading %s: read error", imagefile::nameOf(file));
        return nullptr;
    }
    return image;
}

// Does not seek, unlike loadImage and loadData, so the file must already stand at the start of the
// JPEG data.
bool JPEGLoader::loadHeader(io::IReadFile* file, STextureDesc& desc) const
{
    SDecompression d;
    if (!file || !createAndReadHeader(d, file, JPEG_HEADER_BUFFER_SIZE)) {
        return false;
    }
    desc.type = ETT_2D;
    desc.layout = ETL_LINEAR;
    desc.width = static_cast<s32>(d.info.image_width);
    desc.height = static_cast<s32>(d.info.image_height);
    desc.depth = 1;
    desc.hasMipmaps = false;
    desc.pixelFormat = d.info.num_components == 1 ? EPF_L8 : EPF_R8G8B8;
    return true;
}

bool JPEGLoader::loadData(io::IReadFile* file, const STextureDesc& desc,
                          const boost::intrusive_ptr<ITexture>& texture) const
{
    if (!file || !file->seek(0)) {
        return false;
    }
    SDecompression d;
    if (!createAndReadHeader(d, file, wholeFileBuffer(file))) {
        return false;
    }
    if (d.info.image_width != static_cast<u32>(desc.width) || d.info.image_height != static_cast<u32>(desc.height)) {
        os::Printer::logf(ELL_ERROR, "loading %s: JPG Format does not support loading of low res mipmap",
                          imagefile::nameOf(file));
        return false;
    }
    d.info.do_fancy_upsampling = FALSE;
    // Grey files keep the output colour space the header step chose, one byte per pixel, which
    // matches EPF_L8.
    const bool grey = d.info.num_components == 1;
    if (!grey) {
        d.info.out_color_space = JCS_RGB;
    }
    // The rows are decoded in the description's format: it must be theirs.
    const u32 components = grey ? 1 : 3;
    if (desc.pixelFormat != (grey ? u32{EPF_L8} : u32{EPF_R8G8B8}) || !sizeFitsFile(d.info, file, components)) {
        os::Printer::logf(ELL_ERROR, "loading %s: JPG format does not match the texture", imagefile::nameOf(file));
        return false;
    }
    // The reader borrows the decompressor and error manager from d, which is declared earlier and
    // so outlives it.
    JPEGDataReader reader(file, &d.info, d.errors, desc);
    return loadTextureData(reader, desc, texture.get());
}

}  // namespace tessel::video
