// The PNG loader and writer over files built here with zlib.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>
#include <boost/intrusive_ptr.hpp>

#include "RecordingLogger.h"
#include "VectorWriteFile.h"
#include "tessel/io/CMemoryReadFile.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CNullTexture.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/ImageFormats.h"
#include "tessel/video/STextureDesc.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace png_image_test {

using namespace tessel;
using namespace tessel::video;
using Bytes = std::vector<u8>;

// PNG integers are stored most significant byte first, so 0x12345678 goes in as 12 34 56 78. The
// shift is signed because the loop ends when it drops to -8; an unsigned one would wrap and never
// stop.
void putBigEndian(Bytes& bytes, u32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<u8>(value >> shift));
    }
}

// The length field counts the data alone, while the checksum covers the type and the data but not
// the length. Exactly four characters of the type are read, so it must have at least that many.
void addChunk(Bytes& file, const char* type, const Bytes& data)
{
    putBigEndian(file, static_cast<u32>(data.size()));
    // Type and data are joined in one buffer so that a single crc32 call covers both.
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    file.insert(file.end(), typed.begin(), typed.end());
    putBigEndian(file, static_cast<u32>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// The fields describe the header and the rows independently, and nothing checks that they agree.
// The failure test relies on that to announce a huge image with three bytes of samples. An empty
// palette or transparency means that the chunk is left out.
struct PNGSpec {
    u8 colourType;
    u8 bitDepth;
    u32 width;
    u32 height;
    // Every row's bytes without the filter byte.
    std::vector<Bytes> rows;
    Bytes palette;
    Bytes transparency;
};

std::string pngFile(const PNGSpec& spec)
{
    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    putBigEndian(header, spec.width);
    putBigEndian(header, spec.height);
    // The header stores the bit depth before the colour type, the reverse of PNGSpec's order. The
    // three zeros are the compression method, the filter method and no interlacing.
    header.insert(header.end(), {spec.bitDepth, spec.colourType, 0, 0, 0});
    addChunk(file, "IHDR", header);
    // The order of the chunks matters: a palette has to precede its transparency, and both have to
    // precede the image data.
    if (!spec.palette.empty()) {
        addChunk(file, "PLTE", spec.palette);
    }
    if (!spec.transparency.empty()) {
        addChunk(file, "tRNS", spec.transparency);
    }
    Bytes raw;
    for (const Bytes& row : spec.rows) {
        // Each row starts with its filter type. Zero means unfiltered, so the row's bytes stand in
        // the stream as given.
        raw.push_back(0);
        raw.insert(raw.end(), row.begin(), row.end());
    }
    // compressBound gives the worst case, so the buffer is large enough. On return size holds the
    // bytes really used, and the rest is cut off before the chunk's length is taken from it.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(size);
    compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
    packed.resize(size);
    addChunk(file, "IDAT", packed);
    addChunk(file, "IEND", {});
    return std::string(file.begin(), file.end());
}

// The samples of a written file: its IDAT data inflated, filter bytes kept.
Bytes inflatedSamples(const Bytes& file)
{
    Bytes packed;
    // The walk starts behind the 8-byte signature. Every chunk costs 12 bytes besides its data:
    // length, type and checksum. Data of several IDAT chunks is appended in file order, since
    // together they form one zlib stream.
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const u32 length = static_cast<u32>(file[at] << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3]);
        if (std::string(file.begin() + at + 4, file.begin() + at + 8) == "IDAT") {
            packed.insert(packed.end(), file.begin() + at + 8, file.begin() + at + 8 + length);
        }
        at += 12 + length;
    }
    // The writer test stores single pixels, so 1024 bytes is ample. size is the capacity going in
    // and the inflated length coming out.
    Bytes raw(1024);
    uLongf size = raw.size();
    uncompress(raw.data(), &size, packed.data(), static_cast<uLong>(packed.size()));
    raw.resize(size);
    return raw;
}

// The file object gets a pointer into the string. A temporary string lives until the end of the
// full expression, which is why callers build the file and load it in one statement or keep the
// string in a variable.
boost::intrusive_ptr<io::IReadFile> memoryFile(const std::string& bytes, const char* name = "x.png")
{
    return new io::CMemoryReadFile(bytes.data(), static_cast<s32>(bytes.size()), name, false);
}

// Two RGB entries: index 0 is 10, 20, 30 and index 1 is 40, 50, 60.
const Bytes PALETTE = {10, 20, 30, 40, 50, 60};

// The two formats differ for grey files: loadHeader reports L8 or L8A8, while loadImage expands
// the samples to three or four channels. pixels is the complete image data, without row padding.
struct LoadCase {
    const char* what;
    PNGSpec spec;
    u32 headerFormat;
    u32 imageFormat;
    Bytes pixels;
};

const std::vector<LoadCase>& loadCases()
{
    // 0xA0 begins with the bits 1, 0, 1, giving white, black, white. A 4-bit sample of 3 becomes 3
    // * 17 = 0x33, and 0x40 holds the 2-bit indices 1 and 0. 16-bit samples keep their high byte.
    // The grey transparency {0, 5} is one 16-bit value that makes samples of 5 transparent, and
    // palette entries beyond the transparency data stay opaque.
    static const std::vector<LoadCase> cases = {
        {"1-bit grey", {0, 1, 3, 1, {{0xA0}}, {}, {}}, EPF_L8, EPF_R8G8B8, {255, 255, 255, 0, 0, 0, 255, 255, 255}},
        {"4-bit grey", {0, 4, 2, 1, {{0x3F}}, {}, {}}, EPF_L8, EPF_R8G8B8, {0x33, 0x33, 0x33, 0xFF, 0xFF, 0xFF}},
        {"16-bit grey", {0, 16, 1, 1, {{0x12, 0x34}}, {}, {}}, EPF_L8, EPF_R8G8B8, {0x12, 0x12, 0x12}},
        {"grey with tRNS", {0, 8, 2, 1, {{5, 6}}, {}, {0, 5}}, EPF_L8A8, EPF_R8G8B8A8, {5, 5, 5, 0, 6, 6, 6, 255}},
        {"RGB", {2, 8, 1, 2, {{1, 2, 3}, {4, 5, 6}}, {}, {}}, EPF_R8G8B8, EPF_R8G8B8, {1, 2, 3, 4, 5, 6}},
        {"2-bit palette", {3, 2, 2, 1, {{0x40}}, PALETTE, {}}, EPF_R8G8B8, EPF_R8G8B8, {40, 50, 60, 10, 20, 30}},
        {"palette with tRNS",
         {3, 8, 2, 1, {{0, 1}}, PALETTE, {0x80}},
         EPF_R8G8B8A8,
         EPF_R8G8B8A8,
         {10, 20, 30, 0x80, 40, 50, 60, 255}},
        {"grey and alpha", {4, 8, 1, 1, {{7, 200}}, {}, {}}, EPF_L8A8, EPF_R8G8B8A8, {7, 7, 7, 200}},
        {"16-bit RGBA", {6, 16, 1, 1, {{1, 2, 3, 4, 5, 6, 7, 8}}, {}, {}}, EPF_R8G8B8A8, EPF_R8G8B8A8, {1, 3, 5, 7}},
    };
    return cases;
}

TEST(PNGImage, LoadsEveryColourTypeAndDepth)
{
    boost::intrusive_ptr<IImageLoader> loader(createPNGImageLoader());
    for (const LoadCase& c : loadCases()) {
        const std::string file = pngFile(c.spec);
        boost::intrusive_ptr<CImage> image = loader->loadImage(memoryFile(file).get());
        ASSERT_TRUE(image) << c.what;
        EXPECT_EQ(image->getPixelFormat(), c.imageFormat) << c.what;
        EXPECT_EQ(Bytes(image->getData(), image->getData() + image->getDataSize()), c.pixels) << c.what;
        STextureDesc desc;
        // The header is read from a fresh file object, so its result does not depend on where
        // loadImage stopped reading.
        ASSERT_TRUE(loader->loadHeader(memoryFile(file).get(), desc)) << c.what;
        EXPECT_EQ(desc.pixelFormat, c.headerFormat) << c.what;
        EXPECT_EQ(desc.width, static_cast<s32>(c.spec.width)) << c.what;
    }
}

// Debian's python3, where PIL lives (another python3 may come first in PATH).
constexpr const char* REFERENCE_PYTHON = "/usr/bin/python3";

TEST(PNGImage, DecodesAsPILDoes)
{
    zktest::TempFolder folder("png-reference");
    // A missing PIL skips the test instead of failing it, so a machine without the package can
    // still run the others.
    if (zktest::RunProgram({REFERENCE_PYTHON, "-c", "import PIL"}, folder.Path()) != 0) {
        GTEST_SKIP() << "python3-pil is not installed (scripts/install-deps.sh)";
    }
    // PIL widens 16-bit samples by clipping, not by their high byte: those
    // files are compared in the table above instead.
    boost::intrusive_ptr<IImageLoader> loader(createPNGImageLoader());
    for (const LoadCase& c : loadCases()) {
        if (c.spec.bitDepth == 16) {
            continue;
        }
        // The script opens in.png and out.rgba by relative name, so it has to run with the folder
        // as its working directory.
        folder.Write("in.png", pngFile(c.spec));
        ASSERT_EQ(zktest::RunProgram({REFERENCE_PYTHON, "-c",
                                      "from PIL import Image; im = Image.open('in.png'); "
                                      "open('out.rgba', 'wb').write(im.convert('RGBA').tobytes())"},
                                     folder.Path()),
                  0)
            << c.what;
        const std::string reference = folder.Read("out.rgba");
        boost::intrusive_ptr<CImage> image = loader->loadImage(memoryFile(pngFile(c.spec)).get());
        ASSERT_TRUE(image) << c.what;
        const u32 channels = image->getPixelFormat() == EPF_R8G8B8A8 ? 4 : 3;
        // The reference always has four channels. Three 1-bit grey pixels give 9 bytes here and 9
        // / 3 * 4 = 12 there. The size must match before the loop indexes both buffers.
        ASSERT_EQ(reference.size(), image->getDataSize() / channels * 4) << c.what;
        for (u32 pixel = 0; pixel < reference.size() / 4; ++pixel) {
            for (u32 k = 0; k < 4; ++k) {
                // An image without alpha is compared as if it were opaque.
                const u8 ours = k < channels ? image->getData()[pixel * channels + k] : 255;
                EXPECT_EQ(ours, static_cast<u8>(reference[pixel * 4 + k])) << c.what << " pixel " << pixel;
            }
        }
    }
}

// Unlike loadImage, loadData keeps the header's format: the grey file yields one byte per texel,
// and grey with transparency yields pairs of grey and alpha.
TEST(PNGImage, StreamsIntoTexturesOfTheHeadersFormat)
{
    struct Case {
        const char* what;
        PNGSpec spec;
        Bytes texels;
    };
    const Case cases[] = {
        {"grey", {0, 1, 3, 1, {{0xA0}}, {}, {}}, {255, 0, 255}},
        {"grey with tRNS", {0, 8, 2, 1, {{5, 6}}, {}, {0, 5}}, {5, 0, 6, 255}},
        {"palette with tRNS", {3, 8, 2, 1, {{0, 1}}, PALETTE, {0x80}}, {10, 20, 30, 0x80, 40, 50, 60, 255}},
        {"16-bit RGBA",
         {6, 16, 1, 2, {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 0, 9, 0, 9, 0, 9, 0}}, {}, {}},
         {1, 3, 5, 7, 9, 9, 9, 9}},
    };
    boost::intrusive_ptr<IImageLoader> loader(createPNGImageLoader());
    for (const Case& c : cases) {
        const std::string file = pngFile(c.spec);
        STextureDesc desc;
        ASSERT_TRUE(loader->loadHeader(memoryFile(file).get(), desc)) << c.what;
        // The texture is created from the description that loadHeader has just filled, so the
        // header has to be read first.
        const auto texture = createNullTexture("t", nullptr, desc);
        ASSERT_TRUE(loader->loadData(memoryFile(file).get(), desc, texture)) << c.what;
        const u8* data = static_cast<const u8*>(texture->getData(0, 0));
        EXPECT_EQ(Bytes(data, data + c.texels.size()), c.texels) << c.what;
    }
}

TEST(PNGImage, BadFilesFailWithoutCrashing)
{
    // Cutting 30 bytes removes the 12-byte end chunk, the checksum of the image data and the tail
    // of the compressed stream. Cutting to 20 bytes ends the file right after the width.
    const std::string good = pngFile({2, 8, 2, 2, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}, {}, {}});
    std::string corruptCount = good;
    // This is the low byte of the length that follows the signature, so 13 becomes 127.
    corruptCount[8 + 3] = 0x7F;  // the IHDR length
    const std::string hostile = pngFile({2, 8, 1000000, 1000000, {{1, 2, 3}}, {}, {}});
    const std::string cases[] = {good.substr(0, good.size() - 30), corruptCount, hostile, good.substr(0, 20)};
    boost::intrusive_ptr<IImageLoader> loader(createPNGImageLoader());
    for (const std::string& file : cases) {
        tesseltest::RecordingLogger log;
        EXPECT_FALSE(loader->loadImage(memoryFile(file).get()));
        STextureDesc desc;
        // The description is filled by hand because loadData has to fail by itself, without an
        // earlier loadHeader to stop the file.
        desc.width = 2;
        desc.height = 2;
        desc.pixelFormat = EPF_R8G8B8;
        const auto texture = createNullTexture("t", nullptr, desc);
        EXPECT_FALSE(loader->loadData(memoryFile(file).get(), desc, texture));
        EXPECT_FALSE(log.messages.empty());
    }
    tesseltest::RecordingLogger log;
    EXPECT_FALSE(loader->loadImage(memoryFile("GIF89a...").get()));
    EXPECT_EQ(log.messages.front().text, "LOAD PNG: not really a png\n");
}

// Case is ignored, and a bare "png" without a dot does not count as an extension.
TEST(PNGImage, NamesMatchOnTheLastExtensionOnly)
{
    boost::intrusive_ptr<IImageLoader> loader(createPNGImageLoader());
    EXPECT_TRUE(loader->isALoadableFileExtension("a.tga.png"));
    EXPECT_TRUE(loader->isALoadableFileExtension("a.PNG"));
    EXPECT_FALSE(loader->isALoadableFileExtension("a.png.bak"));
    EXPECT_FALSE(loader->isALoadableFileExtension("png"));
}

TEST(PNGImage, WritesSamplesInPNGOrder)
{
    struct Case {
        u32 format;
        Bytes pixel;
        u8 colourType;
        u8 bitDepth;
        Bytes samples;
    };
    // Source pixels are in memory order. L16 holds 0x1234 with its low byte first and must come
    // out high byte first. In R5G6B5 the value 0xF800 is full red, whose 31 widens to 255.
    const Case cases[] = {
        {EPF_B8G8R8, {0, 0, 255}, 2, 8, {255, 0, 0}},
        {EPF_B8G8R8A8, {0, 0, 255, 9}, 6, 8, {255, 0, 0, 9}},
        {EPF_A8R8G8B8, {1, 2, 3, 4}, 6, 8, {2, 3, 4, 1}},
        {EPF_A8B8G8R8, {1, 2, 3, 4}, 6, 8, {4, 3, 2, 1}},
        {EPF_A8L8, {9, 100}, 4, 8, {100, 9}},
        {EPF_L16, {0x34, 0x12}, 0, 16, {0x12, 0x34}},
        {EPF_R5G6B5, {0x00, 0xF8}, 2, 8, {255, 0, 0}},
        {EPF_A4R4G4B4, {0x00, 0xFF}, 6, 8, {255, 0, 0, 255}},
    };
    boost::intrusive_ptr<IImageWriter> writer(createPNGImageWriter());
    boost::intrusive_ptr<IImageLoader> loader(createPNGImageLoader());
    for (const Case& c : cases) {
        Bytes pixel = c.pixel;
        boost::intrusive_ptr<CImage> image(new CImage(c.format, core::dimension2du(1, 1), pixel.data(), false, true));
        tesseltest::VectorWriteFile out;
        ASSERT_TRUE(writer->writeImage(&out, image, 0)) << c.format;
        // Signature, chunk length, chunk type, width and height take 8 + 4 + 4 + 4 + 4 = 24 bytes,
        // so the bit depth is at 24 and the colour type at 25.
        ASSERT_GT(out.data.size(), 26u);
        EXPECT_EQ(out.data[24], c.bitDepth) << c.format;
        EXPECT_EQ(out.data[25], c.colourType) << c.format;
        Bytes samples = inflatedSamples(out.data);
        ASSERT_FALSE(samples.empty());
        // The one row's filter byte is skipped.
        EXPECT_EQ(Bytes(samples.begin() + 1, samples.end()), c.samples) << c.format;
        const std::string file(out.data.begin(), out.data.end());
        EXPECT_TRUE(loader->loadImage(memoryFile(file).get())) << c.format;
    }
}

TEST(PNGImage, WriterRefusesFormatsWithoutAPNGLayout)
{
    boost::intrusive_ptr<IImageWriter> writer(createPNGImageWriter());
    // The explicit u32 gives the list a single element type, which the loop needs to deduce it.
    for (u32 format :
         {u32{EPF_COMPRESSED_RGB_S3TC_DXT1}, u32{EPF_RGBA32F}, u32{EPF_A8}, u32{EPF_RGBA32I}, u32{EPF_DEPTH16}}) {
        boost::intrusive_ptr<CImage> image(new CImage(format, core::dimension2du(4, 4)));
        tesseltest::VectorWriteFile out;
        tesseltest::RecordingLogger log;
        EXPECT_FALSE(writer->writeImage(&out, image, 0)) << format;
        // The format is refused before anything is written, so no partial file is left behind.
        EXPECT_TRUE(out.data.empty()) << format;
        ASSERT_FALSE(log.messages.empty()) << format;
        EXPECT_EQ(log.messages.back().text, "PGNWriter: can only handle fixed bit width RGB/L+A formats") << format;
    }
    STextureDesc desc;
    EXPECT_FALSE(writer->writeData(nullptr, desc, nullptr, 0, 0));
}

}  // namespace png_image_test
