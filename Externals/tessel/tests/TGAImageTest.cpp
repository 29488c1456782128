// The TGA loader and writer over files built byte by byte.
#include <string>
#include <vector>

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
#include "zkf/core/Thread.h"
#include "zkf/debugger/Profiler.h"

namespace tga_image_test {

using namespace tessel;
using namespace tessel::video;
using Bytes = std::vector<u8>;

// The footer is 26 bytes: eight zero bytes for two unused offsets, the 17-character signature and
// a closing zero. The zeros are added by count because a plain literal would end at the first one.
const std::string TGA_FOOTER = std::string(8, '\0') + "TRUEVISION-XFILE." + std::string(1, '\0');

// Fills the 18-byte header, leaves unused fields zero and appends the pixel bytes as given. Sizes
// are little-endian: a width of 0xFFFF becomes FF FF. In the descriptor, bit 0x20 marks top-down
// rows and the low four bits give the alpha depth, so 0x28 is top-down with 8 alpha bits.
std::string tgaFile(u8 type, u8 depth, u8 descriptor, u16 width, u16 height, const Bytes& pixels, bool footer = true)
{
    std::string bytes(18, '\0');
    // Type 1 is colour-mapped, 2 raw true colour, 3 raw grey and 10 run-length encoded true
    // colour.
    bytes[2] = static_cast<char>(type);
    bytes[12] = static_cast<char>(width);
    bytes[13] = static_cast<char>(width >> 8);
    bytes[14] = static_cast<char>(height);
    bytes[15] = static_cast<char>(height >> 8);
    bytes[16] = static_cast<char>(depth);
    bytes[17] = static_cast<char>(descriptor);
    bytes.append(pixels.begin(), pixels.end());
    return footer ? bytes + TGA_FOOTER : bytes;
}

// The file is built over the string's own characters, so callers keep the string alive while they
// use it. A temporary passed within one call expression lasts until that expression ends.
boost::intrusive_ptr<io::IReadFile> memoryFile(const std::string& bytes, const char* name)
{
    return new io::CMemoryReadFile(bytes.data(), static_cast<s32>(bytes.size()), name, false);
}

Bytes imageBytes(const CImage& image)
{
    return Bytes(image.getData(), image.getData() + image.getDataSize());
}

TEST(TGAImage, LoadsEachKindOfFile)
{
    struct Case {
        const char* what;
        std::string file;
        u32 format;
        Bytes pixels;
    };
    // In the bottom-up case the file's second row 4, 5, 6 comes first after the flip, and swapping
    // blue and red gives 6, 5, 4, 3, 2, 1. The 32-bit case keeps its byte order and reports a BGRA
    // format instead. In the packet case 0x83 repeats one pixel 3 + 1 = 4 times and 0x02 announces
    // 2 + 1 = 3 literal pixels, which fills the width of 7.
    const Case cases[] = {
        {"bottom-up 24-bit", tgaFile(2, 24, 0, 1, 2, {1, 2, 3, 4, 5, 6}), EPF_R8G8B8, {6, 5, 4, 3, 2, 1}},
        {"top-down 32-bit",
         tgaFile(2, 32, 0x28, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8}),
         EPF_B8G8R8A8,
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"grey 8-bit", tgaFile(3, 8, 0x20, 3, 1, {7, 8, 9}), EPF_L8, {7, 8, 9}},
        {"16-bit", tgaFile(2, 16, 0x20, 1, 1, {0x34, 0x92}), EPF_A1R5G5B5, {0x34, 0x92}},
        {"run and raw packets",
         tgaFile(10, 24, 0x20, 7, 1, {0x83, 1, 2, 3, 0x02, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
         EPF_R8G8B8,
         {3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}},
    };
    boost::intrusive_ptr<IImageLoader> loader(createTGAImageLoader());
    for (const Case& c : cases) {
        boost::intrusive_ptr<CImage> image = loader->loadImage(memoryFile(c.file, "x.tga").get());
        ASSERT_TRUE(image) << c.what;
        EXPECT_EQ(image->getPixelFormat(), c.format) << c.what;
        EXPECT_EQ(imageBytes(*image), c.pixels) << c.what;
        STextureDesc desc;
        // The header is read from a new file object, so it doesn't depend on where loadImage left
        // the first one.
        ASSERT_TRUE(loader->loadHeader(memoryFile(c.file, "x.tga").get(), desc)) << c.what;
        EXPECT_EQ(desc.type, static_cast<u32>(ETT_2D));
    }
}

TEST(TGAImage, RunLengthDecodingShowsInProfilerCaptures)
{
    zkf::debugger::Profiler* profiler = zkf::debugger::Profiler::GetInstance();
    // Capture has to run before the loads, and recording has to stop before the events are read.
    ASSERT_TRUE(profiler->StartCapture());
    boost::intrusive_ptr<IImageLoader> loader(createTGAImageLoader());
    // Only this file is run-length encoded: 0x81 repeats the value 9 twice. The raw file after it
    // holds the same pixels and must leave no event.
    EXPECT_TRUE(loader->loadImage(memoryFile(tgaFile(10, 8, 0x20, 2, 1, {0x81, 9}), "runs.tga").get()));
    EXPECT_TRUE(loader->loadImage(memoryFile(tgaFile(3, 8, 0x20, 2, 1, {9, 9}), "plain.tga").get()));
    ASSERT_TRUE(profiler->StopRecording());
    std::vector<std::string> events;
    const u32 thread = zkf::Thread::GetSequentialId();
    // Thread ids start at one here while GetThread takes a zero-based index; an id of 0 would wrap
    // to a huge unsigned index.
    ASSERT_NE(thread, 0u);
    const zkf::debugger::ProfilerEventList& list = profiler->GetThread(thread - 1)->GetEvents();
    for (u32 i = 0; i < list.GetCount(); ++i) {
        const zkf::debugger::ProfilerEvent* event = list.Get(i);
        // An event may carry no detail, and a std::string can't be built from a null pointer.
        // Labels are copied into strings, so the later Reset doesn't affect the comparison.
        events.push_back(std::string(event->label) + " / " + (event->detail ? event->detail : ""));
    }
    profiler->Reset();
    EXPECT_EQ(events, std::vector<std::string>{"[Tessel] loadCompressedImage / File: runs.tga"});
}

TEST(TGAImage, BadFilesFailWithTheirMessage)
{
    struct Case {
        const char* what;
        std::string file;
        const char* message;
    };
    // Two of the short files leave the footer off, since its 26 bytes could otherwise be read as
    // the missing pixels. The 2 by 2 raw image needs 12 bytes and has 9; the run 0x85 asks for 6
    // pixels where 4 fit; 0x81 supplies only 2 of 4. The 0xFFFF square at 4 bytes a pixel is over
    // 17 billion bytes, more than 32 bits can count. For the cut header a null message means that
    // no particular text is required.
    const Case cases[] = {
        {"truncated raw data", tgaFile(2, 24, 0, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9}, false),
         "loading x.tga: read error"},
        {"run past the image", tgaFile(10, 8, 0, 2, 2, {0x85, 1}), "loading x.tga: read error"},
        {"runs cut short", tgaFile(10, 8, 0, 4, 1, {0x81, 1}, false), "loading x.tga: read error"},
        {"hostile size", tgaFile(2, 32, 0, 0xFFFF, 0xFFFF, {1, 2, 3, 4}), "loading x.tga: read error"},
        {"colour-mapped", tgaFile(1, 8, 0, 1, 1, {0}), "Unsupported TGA file type"},
        {"15-bit", tgaFile(2, 15, 0, 1, 1, {0, 0}), "Unsupported TGA format"},
        {"cut header", std::string("\0\0\2", 3), nullptr},
    };
    boost::intrusive_ptr<IImageLoader> loader(createTGAImageLoader());
    for (const Case& c : cases) {
        tesseltest::RecordingLogger log;
        EXPECT_FALSE(loader->loadImage(memoryFile(c.file, "x.tga").get())) << c.what;
        const auto texture = createNullTexture("t", nullptr, STextureDesc{});
        STextureDesc desc;
        const bool header = loader->loadHeader(memoryFile(c.file, "x.tga").get(), desc);
        // A truncated file may still have a good header, so failure is accepted at either step;
        // loadData runs only once the header was read.
        EXPECT_FALSE(header && loader->loadData(memoryFile(c.file, "x.tga").get(), desc, texture)) << c.what;
        if (c.message) {
            ASSERT_FALSE(log.messages.empty()) << c.what;
            // Only the first message is compared, because the streaming path below loadImage may
            // log again.
            EXPECT_EQ(log.messages.front().text, c.message) << c.what;
        }
    }
}

TEST(TGAImage, StreamsIntoTexturesFlippingBottomUpFiles)
{
    boost::intrusive_ptr<IImageLoader> loader(createTGAImageLoader());
    // Both files hold the same picture, bottom row first. In the second, 0x01 starts a literal
    // packet of two pixels that runs across the row boundary.
    const std::string files[] = {tgaFile(2, 24, 0, 1, 2, {1, 2, 3, 4, 5, 6}),
                                 tgaFile(10, 24, 0, 1, 2, {0x01, 1, 2, 3, 4, 5, 6})};
    for (const std::string& file : files) {
        STextureDesc desc;
        ASSERT_TRUE(loader->loadHeader(memoryFile(file, "x.tga").get(), desc));
        // Streaming keeps the file's blue-first order and names the format accordingly, unlike
        // loadImage, which swaps 24-bit pixels to R8G8B8. Only the rows are exchanged: 4, 5, 6 and
        // then 1, 2, 3.
        EXPECT_EQ(desc.pixelFormat, static_cast<u32>(EPF_B8G8R8));
        EXPECT_EQ(desc.width, 1);
        EXPECT_EQ(desc.height, 2);
        // The texture is created from the description that loadHeader filled in, so the header has
        // to be read before the texture exists and before loadData.
        const auto texture = createNullTexture("t", nullptr, desc);
        ASSERT_TRUE(loader->loadData(memoryFile(file, "x.tga").get(), desc, texture));
        const u8* data = static_cast<const u8*>(texture->getData(0, 0));
        EXPECT_EQ(Bytes(data, data + 6), (Bytes{4, 5, 6, 1, 2, 3}));
    }
}

TEST(TGAImage, ContentComesBeforeNamesInSelection)
{
    CTextureManager manager;
    addImageFormats(manager);
    // Which loader answered: 'T' the TGA loader, 'P' the PNG loader.
    const auto kindOf = [](const IImageLoader* loader) {
        if (!loader) {
            return '-';
        }
        return loader->isALoadableFileExtension("a.tga") ? 'T' : loader->isALoadableFileExtension("a.png") ? 'P' : '?';
    };
    struct Case {
        std::string file;
        const char* name;
        char kind;
    };
    // The footer outweighs the name: a file called x.png with it goes to the TGA loader, and
    // without it to the PNG loader. With neither a known footer nor a known name there is no
    // loader. Names match regardless of case, and "a.tga.bak" still counts as TGA.
    const Case cases[] = {
        {tgaFile(2, 8, 0, 1, 1, {1}), "x.png", 'T'},        {tgaFile(2, 8, 0, 1, 1, {1}, false), "x.png", 'P'},
        {tgaFile(2, 8, 0, 1, 1, {1}, false), "x.gif", '-'}, {tgaFile(2, 8, 0, 1, 1, {1}, false), "a.tga.bak", 'T'},
        {tgaFile(2, 8, 0, 1, 1, {1}, false), "a.TGA", 'T'},
    };
    for (const Case& c : cases) {
        boost::intrusive_ptr<io::IReadFile> file = memoryFile(c.file, c.name);
        // An odd starting position shows that findLoader puts the file back where the caller had
        // it, even after looking at its contents.
        ASSERT_TRUE(file->seek(3));
        boost::intrusive_ptr<IImageLoader> loader = manager.findLoader(file.get());
        EXPECT_EQ(kindOf(loader.get()), c.kind) << c.name;
        EXPECT_EQ(file->getPos(), 3) << c.name;
    }
}

TEST(TGAImage, WritesFilesItReadsBack)
{
    struct Case {
        u32 format;
        Bytes pixels;
        u8 depth;
        u8 descriptor;
        Bytes written;
    };
    // Colour formats are written blue first. Grey is widened to 32 bits, so 9 becomes 9, 9, 9 with
    // alpha 255. Descriptor 0x21 means top-down with a single alpha bit.
    const Case cases[] = {
        {EPF_R8G8B8A8, {1, 2, 3, 4}, 32, 0x28, {3, 2, 1, 4}},
        {EPF_L8, {9}, 32, 0x28, {9, 9, 9, 255}},
        {EPF_R8G8B8, {1, 2, 3}, 24, 0x20, {3, 2, 1}},
        {EPF_A1R5G5B5, {0x34, 0x92}, 16, 0x21, {0x34, 0x92}},
    };
    boost::intrusive_ptr<IImageWriter> writer(createTGAImageWriter());
    boost::intrusive_ptr<IImageLoader> loader(createTGAImageLoader());
    for (const Case& c : cases) {
        // The constructor wants a writable pointer, so the const table row is copied. The copy is
        // declared before the image and so is destroyed after it.
        Bytes pixels = c.pixels;
        boost::intrusive_ptr<CImage> image(new CImage(c.format, core::dimension2du(1, 1), pixels.data(), false, true));
        tesseltest::VectorWriteFile out;
        ASSERT_TRUE(writer->writeImage(&out, image, 0));
        // 18 header bytes, the pixels, then the 26-byte footer.
        ASSERT_EQ(out.data.size(), 18 + c.written.size() + 26);
        EXPECT_EQ(out.data[2], 2);
        EXPECT_EQ(out.data[16], c.depth);
        EXPECT_EQ(out.data[17], c.descriptor);
        EXPECT_EQ(Bytes(out.data.begin() + 18, out.data.end() - 26), c.written);
        const std::string file(out.data.begin(), out.data.end());
        EXPECT_EQ(file.substr(file.size() - 26), TGA_FOOTER);
        // The misleading .png name means the loader has to recognise the file by its contents. The
        // same file object then goes to loadImage without a seek in between.
        boost::intrusive_ptr<io::IReadFile> in = memoryFile(file, "back.png");
        EXPECT_TRUE(loader->isALoadableFileFormat(in.get()));
        EXPECT_TRUE(loader->loadImage(in.get()));
    }
}

TEST(TGAImage, WriterRefusesFormatsItCannotConvert)
{
    boost::intrusive_ptr<IImageWriter> writer(createTGAImageWriter());
    boost::intrusive_ptr<CImage> image(new CImage(EPF_RGBA32F, core::dimension2du(2, 2)));
    tesseltest::VectorWriteFile out;
    tesseltest::RecordingLogger log;
    EXPECT_FALSE(writer->writeImage(&out, image, 0));
    // The format is refused before anything is written, so no partial header is left in the
    // output.
    EXPECT_TRUE(out.data.empty());
    EXPECT_FALSE(log.messages.empty());
    STextureDesc cube;
    cube.type = ETT_CUBE_MAP;
    // All six level pointers are null, so the writer must turn the cube map down from its
    // description before reading pixels.
    const void* levels[6] = {};
    EXPECT_FALSE(writer->writeData(&out, cube, levels, 1, 0));
}

}  // namespace tga_image_test
