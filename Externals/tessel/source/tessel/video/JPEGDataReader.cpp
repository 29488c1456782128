/*
 * Decodes the rows of a JPEG file into a texture level. The decompressor and its error manager
 * belong to the caller, who must have read the header and must keep both alive while the reader is
 * used.
 */
#include "JPEGDataReader.h"

#include "CTextureLevelTarget.h"

#include "tessel/io/IReadFile.h"
#include "tessel/os/Printer.h"
#include "tessel/video/SPixelFormatDesc.h"

namespace tessel::video {

// Library errors jump back into this frame: nothing with a destructor is
// made here.
bool readJPEGRows(j_decompress_ptr decompressor, jpeg::SErrorManager& errors, u8* destination, size_t pitch)
{
    if (setjmp(errors.recovery)) {
        return false;
    }
    jpeg_start_decompress(decompressor);
    while (decompressor->output_scanline < decompressor->output_height) {
        // The library advances output_scanline after each row, which moves the target too: with a
        // pitch of 300, row 3 starts at byte 900.
        JSAMPROW row = destination + decompressor->output_scanline * pitch;
        // Data that ends early delivers no row: the decode cannot go on.
        if (jpeg_read_scanlines(decompressor, &row, 1) != 1) {
            return false;
        }
    }
    jpeg_finish_decompress(decompressor);
    return true;
}

JPEGDataReader::JPEGDataReader(io::IReadFile* file, j_decompress_ptr decompressor, jpeg::SErrorManager& errors,
                               const STextureDesc& desc)
    : IImageDataReader(file, static_cast<u32>(desc.width), static_cast<u32>(desc.height), 1, false, true),
      m_decompressor(decompressor),
      m_errors(errors),
      m_desc(desc)
{
}

bool JPEGDataReader::setLevelRange(u8 first, u8 end)
{
    if (first != 0 && end != 1) {
        return false;
    }
    return IImageDataReader::setLevelRange(first, end);
}

bool JPEGDataReader::readNextLevel(CTextureLevelTarget& target, u8& face, u8& level)
{
    if (m_levelRead) {
        return false;
    }
    // Set before decoding, so a failed attempt is not repeated on a decompressor that has already
    // used up part of its data.
    m_levelRead = true;
    u8* destination = target.getReadPointer(0, 0);
    if (!destination || !readJPEGRows(m_decompressor, m_errors, destination, computePitch(m_desc.pixelFormat, Width))) {
        return false;
    }
    face = 0;
    level = 0;
    return true;
}

}  // namespace tessel::video
