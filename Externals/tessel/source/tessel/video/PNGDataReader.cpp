/*
 * Decodes a PNG once, into level 0 of face 0. readNextLevel builds a table of row pointers into
 * the target's memory, and readPNGRows hands it to libpng behind a setjmp, turning a decoding
 * error into false.
 */
#include "PNGDataReader.h"

#include <csetjmp>
#include <vector>

#include "CTextureLevelTarget.h"

#include "tessel/video/SPixelFormatDesc.h"

namespace tessel::video {

namespace {

// libpng's errors jump back here: no object with a destructor may be made
// in this frame after setjmp.
bool readPNGRows(png_structp png, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_image(png, rows);
    return true;
}

}  // namespace

PNGDataReader::PNGDataReader(io::IReadFile* file, png_structp png, png_infop info, const STextureDesc& desc)
    : IImageDataReader(file, static_cast<u32>(desc.width), static_cast<u32>(desc.height), 1, false, false),
      m_png(png),
      m_info(info),
      m_desc(desc)
{
}

bool PNGDataReader::setLevelRange(u8 first, u8 end)
{
    if (first != 0 && end != 1) {
        return false;
    }
    return IImageDataReader::setLevelRange(first, end);
}

bool PNGDataReader::readNextLevel(CTextureLevelTarget& target, u8& face, u8& level)
{
    if (m_levelRead) {
        return false;
    }
    // Set before decoding, so a failed attempt is not repeated on a spent libpng stream.
    m_levelRead = true;
    u8* destination = target.getReadPointer(0, 0);
    if (!destination) {
        return false;
    }
    // Equals libpng's row size, which PNGLoader::loadData has compared beforehand.
    const u32 pitch = computePitch(m_desc.pixelFormat, Width);
    // Made here and not beside the setjmp, so that a jump out of libpng does not pass over its
    // destructor.
    std::vector<png_bytep> rows(Height);
    for (u32 y = 0; y < Height; ++y) {
        rows[y] = destination + static_cast<u64>(y) * pitch;
    }
    if (!readPNGRows(m_png, rows.data())) {
        return false;
    }
    face = 0;
    level = 0;
    return true;
}

}  // namespace tessel::video
