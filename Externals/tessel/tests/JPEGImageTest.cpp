// The JPEG loader and writer over files our writer and libjpeg make here.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "RecordingLogger.h"
#include "VectorWriteFile.h"
#include "tessel/io/CMemoryReadFile.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CNullTexture.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/ImageFormats.h"
#include "tessel/video/STextureDesc.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace jpeg_image_test {

using namespace tessel;
using namespace tessel::video;
using Bytes = std::vector<u8>;

// A file libjpeg writes directly: grey or RGB, with or without the JFIF marker.
std::string libjpegFile(u32 width, u32 height, int components, const Bytes& pixels, bool jfif)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error manager has to be in place before jpeg_create_compress, which already reports
    // through it. The standard one ends the process on a fatal error.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // With a null buffer and zero size, jpeg_mem_dest allocates the output with malloc and
    // enlarges it as needed. The caller owns the result, hence the std::free below.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. They also set
    // write_JFIF_header, so the flag must be changed after this call and before
    // jpeg_start_compress writes the markers.
    jpeg_set_defaults(&info);
    info.write_JFIF_header = jfif ? TRUE : FALSE;
    jpeg_start_compress(&info, TRUE);
    for (u32 y = 0; y < height; ++y) {
        // Rows are packed without padding: for 24 RGB pixels, row 1 starts at byte 72. The cast is
        // needed because JSAMPROW is not const, though the compressor only reads the row.
        JSAMPROW row = const_cast<u8*>(pixels.data()) + y * width * static_cast<u32>(components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Finishing flushes the last bytes and stores the final buffer and size, so both are read only
    // after it.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string file(reinterpret_cast<char*>(buffer), size);
    std::free(buffer);
    return file;
}

boost::intrusive_ptr<io::IReadFile> memoryFile(const std::string& bytes, const char* name = "x.jpg")
{
    // The file is given a pointer into `bytes`. The tests here use each file within the statement
    // that makes it, while even a temporary string still exists.
    return new io::CMemoryReadFile(bytes.data(), static_cast<s32>(bytes.size()), name, false);
}

// Encodes a picture filled with one colour, where `pixel` holds the bytes of one pixel in the
// memory order of `format`. A flat colour keeps the compression loss small enough for near().
std::string writeJPEG(u32 format, u32 width, u32 height, const Bytes& pixel, u32 quality)
{
    Bytes pixels;
    for (u32 i = 0; i < width * height; ++i) {
        pixels.insert(pixels.end(), pixel.begin(), pixel.end());
    }
    // `pixels` is declared before the image and so outlives it.
    boost::intrusive_ptr<CImage> image(
        new CImage(format, core::dimension2du(width, height), pixels.data(), false, true));
    tesseltest::VectorWriteFile out;
    boost::intrusive_ptr<IImageWriter> writer(createJPEGImageWriter());
    EXPECT_TRUE(writer->writeImage(&out, image, quality));
    return std::string(out.data.begin(), out.data.end());
}

// Compares with a tolerance of 3 per byte, since JPEG is lossy. `expected` repeats over the data,
// so one element checks for a uniform value; it must not be empty, because its size is the
// divisor.
bool near(const u8* data, std::size_t count, const Bytes& expected)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (std::abs(int(data[i]) - int(expected[i % expected.size()])) > 3) {
            return false;
        }
    }
    return true;
}

TEST(JPEGImage, WrittenColoursLoadBackIntoImagesAndTextures)
{
    struct Case {
        u32 format;
        Bytes pixel;
        Bytes rgb;
    };
    // `pixel` is in memory order and `rgb` is what the loader should return. Blue comes first in
    // B8G8R8A8, and its alpha of 7 is lost. The R5G6B5 bytes 0x00, 0xF8 form 0xF800, full red.
    const Case cases[] = {
        {EPF_R8G8B8, {200, 100, 50}, {200, 100, 50}},
        {EPF_B8G8R8A8, {50, 100, 200, 7}, {200, 100, 50}},
        {EPF_R5G6B5, {0x00, 0xF8}, {255, 0, 0}},
    };
    boost::intrusive_ptr<IImageLoader> loader(createJPEGImageLoader());
    for (const Case& c : cases) {
        const std::string file = writeJPEG(c.format, 16, 16, c.pixel, 95);
        EXPECT_TRUE(loader->isALoadableFileFormat(memoryFile(file).get()));
        // Each call gets a new file object, so no read position carries over from the call before.
        boost::intrusive_ptr<CImage> image = loader->loadImage(memoryFile(file).get());
        ASSERT_TRUE(image) << c.format;
        EXPECT_EQ(image->getPixelFormat(), static_cast<u32>(EPF_R8G8B8));
        EXPECT_TRUE(near(image->getData(), image->getDataSize(), c.rgb)) << c.format;
        STextureDesc desc;
        ASSERT_TRUE(loader->loadHeader(memoryFile(file).get(), desc));
        EXPECT_EQ(desc.pixelFormat, static_cast<u32>(EPF_R8G8B8));
        EXPECT_EQ(desc.width, 16);
        const auto texture = createNullTexture("t", nullptr, desc);
        ASSERT_TRUE(loader->loadData(memoryFile(file).get(), desc, texture));
        const u8* texels = static_cast<const u8*>(texture->getData(0, 0));
        // Both loading paths decode the same file, so here the bytes must match exactly, without
        // near()'s tolerance.
        EXPECT_EQ(Bytes(texels, texels + image->getDataSize()),
                  Bytes(image->getData(), image->getData() + image->getDataSize()));
    }
}

// The pixels of a binary PPM or PGM file.
std::string netpbmPixels(const std::string& file)
{
    std::size_t at = 0;
    // Skips the magic, width, height and maximum value, each ended by one separator. In "P6\n24
    // 16\n255\n" the position moves to 3, 6, 9 and then 13, where the pixels start. A header with
    // a comment line would break this count.
    for (int field = 0; field < 4; ++field) {
        at = file.find_first_of(" \n", at) + 1;
    }
    return file.substr(at);
}

TEST(JPEGImage, DecodesAsDjpegWithoutSmoothing)
{
    zktest::TempFolder folder("jpeg-reference");
    if (zktest::RunProgram({"djpeg", "-version"}, folder.Path()) != 0) {
        GTEST_SKIP() << "djpeg is not installed (scripts/install-deps.sh: libjpeg-turbo-progs)";
    }
    Bytes gradient;
    for (u32 i = 0; i < 24 * 16; ++i) {
        // The cast wraps the value at 256: i = 52 gives 260, stored as 4. These sharp steps in
        // colour make a different way of upsampling show up in the output.
        gradient.push_back(static_cast<u8>(i * 5));
        gradient.push_back(static_cast<u8>(i / 3));
        gradient.push_back(static_cast<u8>(255 - i / 2));
    }
    Bytes grey(24 * 16);
    for (u32 i = 0; i < grey.size(); ++i) {
        grey[i] = static_cast<u8>(i * 3);
    }
    boost::intrusive_ptr<IImageLoader> loader(createJPEGImageLoader());
    for (const std::string& file : {libjpegFile(24, 16, 3, gradient, true), libjpegFile(24, 16, 1, grey, true)}) {
        folder.Write("in.jpg", file);
        // -nosmooth turns off djpeg's smooth chroma upsampling, so the match below holds only
        // while the loader upsamples plainly too.
        ASSERT_EQ(zktest::RunProgram({"djpeg", "-nosmooth", "-outfile", "out.pnm", "in.jpg"}, folder.Path()), 0);
        const std::string reference = netpbmPixels(folder.Read("out.pnm"));
        STextureDesc desc;
        ASSERT_TRUE(loader->loadHeader(memoryFile(file).get(), desc));
        const auto texture = createNullTexture("t", nullptr, desc);
        ASSERT_TRUE(loader->loadData(memoryFile(file).get(), desc, texture));
        const char* texels = static_cast<const char*>(texture->getData(0, 0));
        EXPECT_EQ(std::string(texels, texels + texture->getLevelSize(0)), reference);
        // The reference for a grey file has one byte a pixel, so loadImage is compared here for
        // RGB only. The next test covers grey images.
        if (desc.pixelFormat == EPF_R8G8B8) {
            boost::intrusive_ptr<CImage> image = loader->loadImage(memoryFile(file).get());
            ASSERT_TRUE(image);
            EXPECT_EQ(std::string(image->getData(), image->getData() + image->getDataSize()), reference);
        }
    }
}

TEST(JPEGImage, GreyFilesStayOneChannelInTextures)
{
    const std::string file = libjpegFile(8, 8, 1, Bytes(64, 90), true);
    boost::intrusive_ptr<IImageLoader> loader(createJPEGImageLoader());
    STextureDesc desc;
    ASSERT_TRUE(loader->loadHeader(memoryFile(file).get(), desc));
    EXPECT_EQ(desc.pixelFormat, static_cast<u32>(EPF_L8));
    const auto texture = createNullTexture("t", nullptr, desc);
    ASSERT_TRUE(loader->loadData(memoryFile(file).get(), desc, texture));
    EXPECT_EQ(texture->getLevelSize(0), 64u);
    EXPECT_TRUE(near(static_cast<const u8*>(texture->getData(0, 0)), 64, {90}));
    boost::intrusive_ptr<CImage> image = loader->loadImage(memoryFile(file).get());
    ASSERT_TRUE(image);
    // Grey has equal channels, so this check holds whether the image stores one or three bytes a
    // pixel.
    EXPECT_TRUE(near(image->getData(), image->getDataSize(), {90}));
}

TEST(JPEGImage, QualityZeroWritesQuality75)
{
    EXPECT_EQ(writeJPEG(EPF_R8G8B8, 8, 8, {1, 2, 3}, 0), writeJPEG(EPF_R8G8B8, 8, 8, {1, 2, 3}, 75));
    // Without this line, a writer that ignored the quality altogether would pass the check above.
    EXPECT_NE(writeJPEG(EPF_R8G8B8, 8, 8, {1, 2, 3}, 0), writeJPEG(EPF_R8G8B8, 8, 8, {1, 2, 3}, 20));
}

TEST(JPEGImage, FilesWithoutJFIFAreFoundByTheirJpgName)
{
    CTextureManager manager;
    addImageFormats(manager);
    const std::string file = libjpegFile(8, 8, 3, Bytes(192, 40), false);
    boost::intrusive_ptr<IImageLoader> loader = manager.findLoader(memoryFile(file, "x.jpg").get());
    ASSERT_TRUE(loader);
    EXPECT_TRUE(loader->isALoadableFileExtension("a.jpg"));
    EXPECT_TRUE(loader->loadImage(memoryFile(file, "x.jpg").get()));
    // The bytes are the same as before, so the name alone decides: lookup accepts .jpg but not
    // .jpeg, although the writer takes .jpeg.
    EXPECT_FALSE(manager.findLoader(memoryFile(file, "x.jpeg").get()));

    boost::intrusive_ptr<IImageWriter> writer(createJPEGImageWriter());
    EXPECT_TRUE(writer->isAWriteableFileExtension("a.png.jpeg"));
    EXPECT_FALSE(writer->isAWriteableFileExtension("a.jpg.bak"));
}

TEST(JPEGImage, BadFilesFailWithoutHanging)
{
    const std::string good = writeJPEG(EPF_R8G8B8, 32, 32, {9, 99, 199}, 90);
    std::string hostile = good;
    // The start-of-frame marker's height and width.
    const std::size_t frame = hostile.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    // After the two marker bytes come a two-byte length and one byte of precision, which puts the
    // height at offset 5 and the width at 7. Both become 0xFFF0, or 65520, far more than the data
    // can fill.
    hostile.replace(frame + 5, 4, "\xFF\xF0\xFF\xF0");
    std::string corrupt = good;
    corrupt[frame + 3] = '\x01';  // a frame header length too short for its fields
    const std::string cases[] = {good.substr(0, good.size() / 2), good.substr(0, 100), good.substr(0, 3), hostile,
                                 corrupt};
    boost::intrusive_ptr<IImageLoader> loader(createJPEGImageLoader());
    for (const std::string& file : cases) {
        tesseltest::RecordingLogger log;
        EXPECT_FALSE(loader->loadImage(memoryFile(file).get())) << file.size();
        STextureDesc desc;
        // The description is filled in by hand to match the intact file, so loadData is tested
        // even where the header cannot be read.
        desc.width = 32;
        desc.height = 32;
        desc.pixelFormat = EPF_R8G8B8;
        const auto texture = createNullTexture("t", nullptr, desc);
        EXPECT_FALSE(loader->loadData(memoryFile(file).get(), desc, texture)) << file.size();
        EXPECT_FALSE(log.messages.empty());
    }
    STextureDesc desc;
    EXPECT_FALSE(loader->loadHeader(memoryFile(good.substr(0, 100)).get(), desc));
}

TEST(JPEGImage, WriterRefusesFormatsItCannotConvert)
{
    boost::intrusive_ptr<IImageWriter> writer(createJPEGImageWriter());
    for (u32 format : {u32{EPF_COMPRESSED_RGB_S3TC_DXT1}, u32{EPF_RGBA32F}}) {
        boost::intrusive_ptr<CImage> image(new CImage(format, core::dimension2du(4, 4)));
        tesseltest::VectorWriteFile out;
        tesseltest::RecordingLogger log;
        EXPECT_FALSE(writer->writeImage(&out, image, 0)) << format;
        // The refusal has to come before the first byte is written, so no partial file is left
        // behind.
        EXPECT_TRUE(out.data.empty()) << format;
    }
    EXPECT_FALSE(writer->writeData(nullptr, STextureDesc{}, nullptr, 0, 0));
}

}  // namespace jpeg_image_test
