#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tessel/debugger/CGPUAnalyzer.h"
#include "zktest/AssertRecorder.h"

namespace {

using tessel::s32;
using tessel::u32;
using tessel::u8;
using tessel::debugger::CGPUAnalyzer;
using tessel::debugger::SCaptureDrawRecord;
using tessel::debugger::SGPUCapture;

constexpr u32 kWhite = SGPUCapture::kColorMarkerWhite;
constexpr u32 kDrawn = 0xFF0000FFu;

// A colour copy of `width` x `height` pixels, all `marker` except `drawn`
// (pixel indices).
void fillColorCopy(SGPUCapture& capture, u32 copy, u32 width, u32 height, u32 marker, std::vector<u32> drawn)
{
    std::vector<u32> pixels(size_t(width) * height, marker);
    for (u32 index : drawn) {
        pixels[index] = kDrawn;
    }
    tessel::debugger::SFrameBufferCopy& frame = capture.copies[copy];
    frame.width = width;
    frame.height = height;
    frame.bytesPerPixel = 4;
    const u8* bytes = reinterpret_cast<const u8*>(pixels.data());
    frame.data.assign(bytes, bytes + pixels.size() * sizeof(u32));
}

void fillStencilCopy(SGPUCapture& capture, u32 copy, u32 width, u32 height, std::vector<u8> bytes)
{
    tessel::debugger::SFrameBufferCopy& frame = capture.copies[copy];
    frame.width = width;
    frame.height = height;
    frame.bytesPerPixel = 1;
    frame.data = std::move(bytes);
}

struct Box {
    s32 minX, minY, maxX, maxY;
};

TEST(GPUAnalyzerTest, ColorMaskCoversThePixelsThatDifferFromTheMarker)
{
    struct Case {
        const char* name;
        std::vector<u32> drawn;  // pixel indices of a 4 x 4 copy
        s32 viewport[4];
        Box box;
        std::vector<u8> mask;
    };
    const Case cases[] = {
        {"only pixel (0, 0)", {0}, {0, 0, 4, 4}, {0, 0, 0, 0}, {1}},
        {"a 2 x 2 square", {5, 6, 9, 10}, {0, 0, 4, 4}, {1, 1, 2, 2}, {1, 1, 1, 1}},
        {"a diagonal", {0, 5, 10}, {0, 0, 4, 4}, {0, 0, 2, 2}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"the bottom-right corner", {15}, {0, 0, 4, 4}, {3, 3, 3, 3}, {1}},
        {"pixels outside the viewport", {0, 15}, {1, 1, 4, 4}, {3, 3, 3, 3}, {1}},
        // A viewport larger than the copy scans only the copy.
        {"viewport past the copy",
         {3, 12},
         {-2, -2, 64, 64},
         {0, 0, 3, 3},
         {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        CGPUAnalyzer analyzer;
        SGPUCapture& capture = analyzer.beginCapture(SGPUCapture::EM_COLOR_COVERAGE, 4, 4);
        SCaptureDrawRecord* draw = analyzer.beginDrawCall(c.viewport[0], c.viewport[1], c.viewport[2], c.viewport[3]);
        ASSERT_NE(draw, nullptr);
        fillColorCopy(capture, 1, 4, 4, kWhite, c.drawn);
        capture.buildColorCoverageMask(1, &kWhite, *draw);
        EXPECT_EQ(capture.minX, c.box.minX) << c.name;
        EXPECT_EQ(capture.minY, c.box.minY) << c.name;
        EXPECT_EQ(capture.maxX, c.box.maxX) << c.name;
        EXPECT_EQ(capture.maxY, c.box.maxY) << c.name;
        EXPECT_EQ(capture.mask, c.mask) << c.name;
    }
}

TEST(GPUAnalyzerTest, ADrawThatChangedNothingLeavesTheMaskAsItWas)
{
    struct Case {
        const char* name;
        std::vector<u32> drawn;
        s32 viewport[4];
    };
    const Case cases[] = {
        {"every pixel is the marker", {}, {0, 0, 4, 4}},
        {"drawn pixels lie outside the viewport", {0}, {1, 1, 4, 4}},
        {"viewport outside the copy", {0, 5}, {8, 8, 16, 16}},
        {"empty viewport", {0}, {2, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        CGPUAnalyzer analyzer;
        SGPUCapture& capture = analyzer.beginCapture(SGPUCapture::EM_COLOR_COVERAGE, 4, 4);
        SCaptureDrawRecord* draw = analyzer.beginDrawCall(c.viewport[0], c.viewport[1], c.viewport[2], c.viewport[3]);
        fillColorCopy(capture, 1, 4, 4, kWhite, c.drawn);
        CGPUAnalyzer::clearMask(capture);
        capture.buildColorCoverageMask(1, &kWhite, *draw);
        EXPECT_TRUE(capture.mask.empty()) << c.name;
        EXPECT_EQ(capture.maskWidth(), 0u) << c.name;
        EXPECT_GT(capture.minX, capture.maxX) << c.name;

        // A mask built before stays untouched.
        capture.mask = {1};
        capture.minX = capture.minY = capture.maxX = capture.maxY = 2;
        capture.buildColorCoverageMask(1, &kWhite, *draw);
        EXPECT_EQ(capture.mask, std::vector<u8>{1}) << c.name;
        EXPECT_EQ(capture.minX, 2) << c.name;

        const char* names[] = {"fb_sample_generated"};
        analyzer.storeMaskRegions(names, 1, *draw);
        CGPUAnalyzer::clearMask(capture);
        analyzer.storeMaskRegions(names, 1, *draw);
        const s32 region = analyzer.getDrawValue(*draw, "fb_sample_generated", -1);
        ASSERT_GE(region, 0) << c.name;
        EXPECT_TRUE(capture.regions[size_t(region)].pixels.empty()) << c.name;
    }
}

TEST(GPUAnalyzerTest, StencilPassesOrTheirBitsIntoOneMaskAndNameARegionEach)
{
    // Three passes of a 4 x 4 draw: bit 0x1 on every generated fragment,
    // 0x2 on those past the depth test, 0x4 on those the program wrote.
    std::vector<u8> stencil(16, 0);
    for (u32 p : {5u, 6u, 9u, 10u}) {
        stencil[p] |= 0x1;
    }
    for (u32 p : {5u, 6u, 9u}) {
        stencil[p] |= 0x2;
    }
    stencil[5] |= 0x4;

    CGPUAnalyzer analyzer;
    SGPUCapture& capture = analyzer.beginCapture(SGPUCapture::EM_STENCIL_COVERAGE, 4, 4);
    SCaptureDrawRecord* draw = analyzer.beginDrawCall(0, 0, 4, 4);
    fillStencilCopy(capture, 1, 4, 4, stencil);
    CGPUAnalyzer::clearMask(capture);
    capture.buildStencilCoverageMask(1, nullptr, *draw);
    EXPECT_EQ(capture.minX, 1);
    EXPECT_EQ(capture.minY, 1);
    EXPECT_EQ(capture.maxX, 2);
    EXPECT_EQ(capture.maxY, 2);
    EXPECT_EQ(capture.mask, (std::vector<u8>{0x7, 0x3, 0x3, 0x1}));
    // The builder ORs: a second build over the same copy changes nothing.
    capture.buildStencilCoverageMask(1, nullptr, *draw);
    EXPECT_EQ(capture.mask, (std::vector<u8>{0x7, 0x3, 0x3, 0x1}));

    const char* names[] = {"fb_sample_generated", "fb_sample_processed", "fb_sample_passed"};
    analyzer.storeMaskRegions(names, 3, *draw);
    struct Expected {
        const char* name;
        std::vector<u8> pixels;
    };
    const Expected expected[] = {
        {"fb_sample_generated", {1, 1, 1, 1}},
        {"fb_sample_processed", {1, 1, 1, 0}},
        {"fb_sample_passed", {1, 0, 0, 0}},
    };
    for (const Expected& e : expected) {
        const s32 index = analyzer.getDrawValue(*draw, e.name, -1);
        ASSERT_GE(index, 0) << e.name;
        const tessel::debugger::SPixelRegion& region = capture.regions[size_t(index)];
        EXPECT_EQ(region.x, 1) << e.name;
        EXPECT_EQ(region.y, 1) << e.name;
        EXPECT_EQ(region.width, 2u) << e.name;
        EXPECT_EQ(region.height, 2u) << e.name;
        EXPECT_EQ(region.pixels, e.pixels) << e.name;
    }

    CGPUAnalyzer::markDrawPixels(capture, 0x4, *draw);
    std::vector<s32> map(16, -1);
    map[5] = draw->id;
    EXPECT_EQ(capture.drawMap, map);
}

TEST(GPUAnalyzerTest, BadCopiesAreReportedAndLeaveTheMask)
{
    struct Case {
        const char* name;
        u32 copy;
        bool otherCapture;
        u32 bytes;  // size of copy 1; 0 leaves it empty
        const char* report;
    };
    const Case cases[] = {
        {"copy index 4", 4, false, 64, "!\"Invalid frame buffer\""},
        {"draw of another capture", 1, true, 64, "!\"Bad draw call\""},
        {"empty copy", 1, false, 0, "!\"Empty frame buffer\""},
        {"short copy", 1, false, 60, "!\"Bad size\""},
    };
    for (const Case& c : cases) {
        zktest::AssertRecorder asserts;
        CGPUAnalyzer analyzer;
        SGPUCapture& capture = analyzer.beginCapture(SGPUCapture::EM_COLOR_COVERAGE, 4, 4);
        SCaptureDrawRecord* draw = analyzer.beginDrawCall(0, 0, 4, 4);
        fillColorCopy(capture, 1, 4, 4, kWhite, {0});
        capture.copies[1].data.resize(c.bytes);
        SCaptureDrawRecord stranger = *draw;
        SGPUCapture other;
        stranger.capture = &other;
        capture.mask = {9};
        capture.buildColorCoverageMask(c.copy, &kWhite, c.otherCapture ? stranger : *draw);
        EXPECT_EQ(asserts.Count(), 1) << c.name;
        EXPECT_TRUE(asserts.Saw(c.report)) << c.name << ": " << asserts.Last();
        EXPECT_EQ(capture.mask, std::vector<u8>{9}) << c.name;
    }

    // A stencil copy (one byte a pixel) cannot feed the colour scan, which
    // reads four bytes at each pixel.
    zktest::AssertRecorder asserts;
    CGPUAnalyzer analyzer;
    SGPUCapture& capture = analyzer.beginCapture(SGPUCapture::EM_STENCIL_COVERAGE, 4, 4);
    SCaptureDrawRecord* draw = analyzer.beginDrawCall(0, 0, 4, 4);
    fillStencilCopy(capture, 1, 4, 4, std::vector<u8>(16, 1));
    capture.buildColorCoverageMask(1, &kWhite, *draw);
    EXPECT_TRUE(asserts.Saw("!\"Bad size\""));
    EXPECT_TRUE(capture.mask.empty());
}

TEST(GPUAnalyzerTest, NamedValuesTakeTheNextFreeIndexAndGrowTheRecord)
{
    CGPUAnalyzer analyzer;
    // After the fifteen CPU columns.
    EXPECT_EQ(analyzer.registerValueName("fb_enable"), 15u);
    EXPECT_EQ(analyzer.registerValueName("gpu_sample_passed"), 16u);
    EXPECT_EQ(analyzer.registerValueName("fb_enable"), 15u);
    EXPECT_EQ(analyzer.findValueName("missing"), -1);

    EXPECT_EQ(analyzer.beginDrawCall(0, 0, 1, 1), nullptr) << "no capture runs";
    analyzer.beginCapture(SGPUCapture::EM_QUERIES, 4, 4);
    SCaptureDrawRecord* draw = analyzer.beginDrawCall(0, 0, 4, 4);
    CGPUAnalyzer::setDrawValue(draw->values, 20, 42);
    EXPECT_EQ(draw->values.size(), 21u);
    EXPECT_EQ(analyzer.getDrawValue(*draw, "fb_enable", -1), 0);
    EXPECT_EQ(analyzer.getDrawValue(*draw, "missing", -1), -1);
    analyzer.endDrawCall();
    EXPECT_EQ(analyzer.getCurrentDrawCall(), nullptr);
    ASSERT_EQ(analyzer.getDraws().size(), 1u);
    EXPECT_EQ(analyzer.getDraws()[0]->values[20], 42);
}

}  // namespace
