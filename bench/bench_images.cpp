// Image files: the PNG loader's whole-image and texture paths beside
// libpng's own png_read_image into a buffer, and the JPEG loader beside a
// direct libjpeg decode of the same file; both loaders beside stb_image's
// stbi_load_from_memory too. Both files are 512 x 512 and come from our
// writers, held in memory, so the figures are decode costs.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <stb_image.h>

#include <boost/intrusive_ptr.hpp>

#include "tessel/io/CMemoryReadFile.h"
#include "tessel/io/IWriteFile.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CNullTexture.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/ImageFormats.h"
#include "tessel/video/STextureDesc.h"

namespace bench_images {

namespace {

using namespace tessel;
using namespace tessel::video;

// Times several decoders on the same two encoded files. encoded() paints one fixed picture, runs
// it through an image writer and returns the bytes that StringWriteFile collected; pngFile() and
// jpegFile() each keep one such result for the whole run. The benchmarks fetch their file before
// the timed loop, so painting and encoding are not measured. The loader benchmarks read it through
// memoryFile(), while the peers take the string's bytes directly.
constexpr u32 kSide = 512;

// Collects a writer's output in a string. Writes can only append and seek always refuses, so a
// writer has to produce its file from front to back, and the position is simply the number of
// bytes held.
class StringWriteFile : public io::IWriteFile {
public:
    s32 write(const void* buffer, u32 size) override
    {
        bytes.append(static_cast<const char*>(buffer), size);
        return static_cast<s32>(size);
    }
    bool seek(s32, bool) override { return false; }
    s32 getPos() const override { return static_cast<s32>(bytes.size()); }
    const char* getFileName() const override { return "bench"; }
    const char* getFullPath() const override { return "bench"; }
    std::string bytes;
};

// Smooth gradients with some noise: compressible, but not trivially.
std::string encoded(IImageWriter* made)
{
    // Takes over the writer the caller has just created, so it is released on return.
    boost::intrusive_ptr<IImageWriter> writer(made);
    std::vector<u8> pixels(kSide * kSide * 4);
    u32 noise = 1;
    for (u32 y = 0; y < kSide; ++y) {
        for (u32 x = 0; x < kSide; ++x) {
            // Unsigned arithmetic wraps, and the seed is fixed, so the picture is the same on each
            // run.
            noise = noise * 1664525u + 1013904223u;
            u8* p = &pixels[(y * kSide + x) * 4];
            // The top three bits add 0 to 7 to the gradient. The first step gives 1015568748,
            // whose shift by 29 is 1, so the first pixel's red is 1. At x = 511 the sum can pass
            // 255 and wraps: 255 + 7 is stored as 6.
            p[0] = static_cast<u8>(x / 2 + (noise >> 29));
            p[1] = static_cast<u8>(y / 2);
            p[2] = static_cast<u8>((x + y) / 4);
            p[3] = 255;
        }
    }
    // pixels is declared before image and so is destroyed after it; the buffer stays valid for as
    // long as this reference holds the image.
    boost::intrusive_ptr<CImage> image(
        new CImage(EPF_R8G8B8A8, core::dimension2du(kSide, kSide), pixels.data(), false, true));
    StringWriteFile out;
    writer->writeImage(&out, image, 90);
    return out.bytes;
}

const std::string& pngFile()
{
    // Encoded on the first call only; later calls return the same string, so references and data
    // pointers into it last for the rest of the run.
    static const std::string file = encoded(createPNGImageWriter());
    return file;
}

const std::string& jpegFile()
{
    static const std::string file = encoded(createJPEGImageWriter());
    return file;
}

boost::intrusive_ptr<io::IReadFile> memoryFile(const std::string& bytes)
{
    return new io::CMemoryReadFile(bytes.data(), static_cast<s32>(bytes.size()), "bench", false);
}

void BM_PNGLoaderLoadImage(benchmark::State& state)
{
    const std::string& file = pngFile();
    boost::intrusive_ptr<IImageLoader> loader(createPNGImageLoader());
    for (auto _ : state) {
        // A new file object for each decode means no read position carries over. The temporary
        // lives until the end of the full expression, which covers the whole loadImage call.
        boost::intrusive_ptr<CImage> image = loader->loadImage(memoryFile(file).get());
        benchmark::DoNotOptimize(image.get());
    }
}
BENCHMARK(BM_PNGLoaderLoadImage);

void BM_PNGLoaderLoadData(benchmark::State& state)
{
    const std::string& file = pngFile();
    boost::intrusive_ptr<IImageLoader> loader(createPNGImageLoader());
    STextureDesc desc;
    // The header is read and the texture made once, before the loop, so the timing holds only
    // loadData and its file object. The same texture is the target each time.
    loader->loadHeader(memoryFile(file).get(), desc);
    boost::intrusive_ptr<ITexture> texture = createNullTexture("bench", nullptr, desc);
    for (auto _ : state) {
        const bool loaded = loader->loadData(memoryFile(file).get(), desc, texture);
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_PNGLoaderLoadData);

struct SMemoryInput {
    const u8* data;
    size_t size;
    size_t position;
};

// Serves libpng's reads from memory. With 10 bytes in all and position 8, a request for 4 gives 12
// > 10 and ends in png_error, which does not return but jumps to the setjmp in readWithLibpng; the
// copy below is then never reached.
void readMemory(png_structp png, png_bytep out, png_size_t length)
{
    SMemoryInput* input = static_cast<SMemoryInput*>(png_get_io_ptr(png));
    if (input->position + length > input->size) {
        png_error(png, "short");
    }
    std::memcpy(out, input->data + input->position, length);
    input->position += length;
}

bool readWithLibpng(const std::string& file, std::vector<u8>& pixels, std::vector<png_bytep>& rows)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    SMemoryInput input{reinterpret_cast<const u8*>(file.data()), file.size(), 0};
    // An error raised by the libpng calls below lands here a second time. The vectors belong to
    // the caller, so the jump skips no destructor, and png and info are not changed after setjmp,
    // so they can still be destroyed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &input, readMemory);
    png_read_info(png, info);
    // Must come before the row size is asked for, since it brings info in line with the output
    // format. An 8-bit, four-channel row of 512 pixels takes 2048 bytes.
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    const u32 height = png_get_image_height(png, info);
    pixels.resize(rowBytes * height);
    rows.resize(height);
    for (u32 y = 0; y < height; ++y) {
        // The row pointers are taken after the resize, which may move the buffer.
        rows[y] = pixels.data() + y * rowBytes;
    }
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Like the loaders, which hand out a new image each time, the peers decode
// into fresh memory on every run.
void BM_PNGLibpngReadImage(benchmark::State& state)
{
    const std::string& file = pngFile();
    for (auto _ : state) {
        std::vector<u8> pixels;
        std::vector<png_bytep> rows;
        const bool read = readWithLibpng(file, pixels, rows);
        benchmark::DoNotOptimize(read);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_PNGLibpngReadImage);

void BM_JPEGLoaderLoadImage(benchmark::State& state)
{
    const std::string& file = jpegFile();
    boost::intrusive_ptr<IImageLoader> loader(createJPEGImageLoader());
    for (auto _ : state) {
        boost::intrusive_ptr<CImage> image = loader->loadImage(memoryFile(file).get());
        benchmark::DoNotOptimize(image.get());
    }
}
BENCHMARK(BM_JPEGLoaderLoadImage);

void BM_JPEGLibjpegDecode(benchmark::State& state)
{
    const std::string& file = jpegFile();
    for (auto _ : state) {
        std::vector<u8> pixels;
        jpeg_decompress_struct info{};
        jpeg_error_mgr errors{};
        // The error manager has to be in place before the decompressor is created, as creation can
        // already report errors. The standard one exits the process on a fatal error, so there is
        // no recovery branch here.
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(file.data()), file.size());
        jpeg_read_header(&info, TRUE);
        // Reading the header sets default decoding parameters, so these choices come after it, and
        // before the start call that fixes them.
        info.out_color_space = JCS_RGB;
        info.do_fancy_upsampling = FALSE;
        jpeg_start_decompress(&info);
        // The output size is known only once decompression has started. At 512 pixels wide a row
        // takes 1536 bytes.
        const size_t stride = size_t{info.output_width} * 3;
        pixels.resize(stride * info.output_height);
        while (info.output_scanline < info.output_height) {
            // jpeg_read_scanlines advances output_scanline, which both selects the next row and
            // ends the loop.
            JSAMPROW row = pixels.data() + info.output_scanline * stride;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_JPEGLibjpegDecode);

// stb_image decodes to 8-bit channels in fresh memory, as a user of it would.
void decodeWithStbImage(benchmark::State& state, const std::string& file)
{
    for (auto _ : state) {
        int width = 0;
        int height = 0;
        int channels = 0;
        // The final 0 keeps the file's own channel count instead of converting.
        stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(file.data()),
                                                static_cast<int>(file.size()), &width, &height, &channels, 0);
        if (pixels == nullptr) {
            state.SkipWithError("stb_image cannot read the file");
            // SkipWithError does not leave the loop by itself, hence the return.
            return;
        }
        benchmark::DoNotOptimize(pixels);
        // Freed within the iteration, so the release is timed, as it is for the other decoders'
        // images and vectors.
        stbi_image_free(pixels);
    }
}

void BM_PNGStbImageLoad(benchmark::State& state)
{
    decodeWithStbImage(state, pngFile());
}
BENCHMARK(BM_PNGStbImageLoad);

void BM_JPEGStbImageLoad(benchmark::State& state)
{
    decodeWithStbImage(state, jpegFile());
}
BENCHMARK(BM_JPEGStbImageLoad);

}  // namespace

}  // namespace bench_images
