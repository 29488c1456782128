/*
 * Drives CGPUAnalyzer from memory: the tests write pixel bytes straight into the slots of a
 * CFrame, then check what the analyzer derives from them. A capture is begun first, then a draw,
 * because a draw begun with no capture running gives null. The slot's pixels are turned into a
 * mask with a bounding box, and that mask feeds either the per-draw counts and coverages or the
 * owner map that says which draw holds each pixel. The mask and the owner map live on the frame
 * and are shared by its draws, so the order of clearing, computing and marking matters. Misuse is
 * checked through an AssertRecorder, which lets a test look for the report it expects.
 */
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
using CFrame = tessel::debugger::CGPUAnalyzer::CFrame;

constexpr u32 kWhite = CFrame::kColorMarkerWhite;
// Has to differ from the marker passed to computeColorMask, since a pixel counts as drawn only by
// being unequal to it.
constexpr u32 kDrawn = 0xFF0000FFu;

// A colour slot of `width` x `height` pixels, all `marker` except `drawn`
// (pixel indices).
void fillColorSlot(CFrame& frame, u32 slot, s32 width, s32 height, u32 marker, std::vector<u32> drawn)
{
    // Rows are stored one after another, so index = y * width + x. In a slot 4 wide, index 6 is
    // pixel (2, 1).
    std::vector<u32> pixels(size_t(width) * size_t(height), marker);
    for (u32 index : drawn) {
        // Indices are not checked here; each must be below width * height.
        pixels[index] = kDrawn;
    }
    tessel::debugger::SFrameBuffer& buffer = frame.buffers[slot];
    buffer.Width = width;
    buffer.Height = height;
    buffer.BytesPerPixel = 4;
    buffer.PixelFormat = 15;
    const u8* bytes = reinterpret_cast<const u8*>(pixels.data());
    // The slot keeps raw bytes, so 4 x 4 pixels become 64 bytes. The size must agree with the
    // width, height and bytes per pixel set above, or the mask scan reports a bad size.
    buffer.pixels.assign(bytes, bytes + pixels.size() * sizeof(u32));
}

void fillStencilSlot(CFrame& frame, u32 slot, s32 width, s32 height, std::vector<u8> bytes)
{
    // One byte per pixel, in the same row order as the colour slot. The caller supplies exactly
    // width * height bytes, as nothing here checks it.
    tessel::debugger::SFrameBuffer& buffer = frame.buffers[slot];
    buffer.Width = width;
    buffer.Height = height;
    buffer.BytesPerPixel = 1;
    buffer.PixelFormat = 53;
    buffer.pixels = std::move(bytes);
}

// Both corners are inclusive: a single pixel has equal minimum and maximum, and the width is maxX
// - minX + 1.
struct Box {
    s32 minX, minY, maxX, maxY;
};

TEST(GPUAnalyzerTest, ColorMaskCoversThePixelsThatDifferFromTheMarker)
{
    struct Case {
        const char* name;
        std::vector<u32> drawn;  // pixel indices of a 4 x 4 slot
        s32 viewport[4];
        Box box;
        // One byte per pixel of the box, not of the frame, row by row. The diagonal 0, 5, 10 spans
        // a 3 x 3 box, so it has nine entries with 1 at 0, 4 and 8.
        std::vector<u8> mask;
    };
    // Indices 5, 6, 9 and 10 are (1, 1), (2, 1), (1, 2) and (2, 2), which gives the box 1, 1, 2,
    // 2. With the viewport starting at (1, 1), pixel 0 is skipped and only pixel 15 shapes the
    // box.
    const Case cases[] = {
        {"only pixel (0, 0)", {0}, {0, 0, 4, 4}, {0, 0, 0, 0}, {1}},
        {"a 2 x 2 square", {5, 6, 9, 10}, {0, 0, 4, 4}, {1, 1, 2, 2}, {1, 1, 1, 1}},
        {"a diagonal", {0, 5, 10}, {0, 0, 4, 4}, {0, 0, 2, 2}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"the bottom-right corner", {15}, {0, 0, 4, 4}, {3, 3, 3, 3}, {1}},
        {"pixels outside the viewport", {0, 15}, {1, 1, 4, 4}, {3, 3, 3, 3}, {1}},
        // A viewport larger than the frame scans only the frame.
        {"viewport past the frame",
         {3, 12},
         {-2, -2, 64, 64},
         {0, 0, 3, 3},
         {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // A new analyzer for each case keeps a mask or box from an earlier case out of the result.
        CGPUAnalyzer analyzer;
        CFrame& frame = analyzer.beginCapture(CFrame::EM_COLOR_COVERAGE, 4, 4);
        SCaptureDrawRecord* draw = analyzer.beginDrawCall(c.viewport[0], c.viewport[1], c.viewport[2], c.viewport[3]);
        // The record is dereferenced below, so a null one has to end the test here.
        ASSERT_NE(draw, nullptr);
        fillColorSlot(frame, 1, 4, 4, kWhite, c.drawn);
        frame.computeColorMask(1, kWhite, *draw);
        EXPECT_EQ(frame.maskBox[0], c.box.minX) << c.name;
        EXPECT_EQ(frame.maskBox[1], c.box.minY) << c.name;
        EXPECT_EQ(frame.maskBox[2], c.box.maxX) << c.name;
        EXPECT_EQ(frame.maskBox[3], c.box.maxY) << c.name;
        EXPECT_EQ(frame.mask, c.mask) << c.name;
    }
}

TEST(GPUAnalyzerTest, ADrawThatChangedNothingLeavesTheMaskAsItWasAndCountsZero)
{
    struct Case {
        const char* name;
        std::vector<u32> drawn;
        // Left, top, right and bottom edges, with right and bottom exclusive. That is why {2, 2,
        // 2, 2} is empty and {0, 0, 4, 4} takes in the whole 4 x 4 slot.
        s32 viewport[4];
    };
    const Case cases[] = {
        {"every pixel is the marker", {}, {0, 0, 4, 4}},
        {"drawn pixels lie outside the viewport", {0}, {1, 1, 4, 4}},
        {"viewport outside the frame", {0, 5}, {8, 8, 16, 16}},
        {"empty viewport", {0}, {2, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        CGPUAnalyzer analyzer;
        CFrame& frame = analyzer.beginCapture(CFrame::EM_COLOR_COVERAGE, 4, 4);
        SCaptureDrawRecord* draw = analyzer.beginDrawCall(c.viewport[0], c.viewport[1], c.viewport[2], c.viewport[3]);
        fillColorSlot(frame, 1, 4, 4, kWhite, c.drawn);
        frame.clearMask();
        frame.computeColorMask(1, kWhite, *draw);
        EXPECT_TRUE(frame.mask.empty()) << c.name;

        // A mask built before stays untouched.
        frame.mask = {1};
        // The value 2 is a sentinel: a scan that finds nothing must return without writing the
        // box, so 2 has to survive the call.
        frame.maskBox[0] = frame.maskBox[1] = frame.maskBox[2] = frame.maskBox[3] = 2;
        frame.computeColorMask(1, kWhite, *draw);
        EXPECT_EQ(frame.mask, std::vector<u8>{1}) << c.name;
        EXPECT_EQ(frame.maskBox[0], 2) << c.name;

        // The empty mask gives a count of 0 and an empty coverage, linked.
        const char* names[] = {"fb_sample_generated"};
        // Drops the planted mask, which the statistics would otherwise read instead of an empty
        // one.
        frame.clearMask();
        analyzer.recordMaskStatistics(names, 1, *draw);
        const u32 column = analyzer.getColumnId("fb_sample_generated");
        EXPECT_EQ(draw->getValue(column), 0) << c.name;
        const s32 coverage = draw->findCoverage(s32(column));
        // Index 0 is the first coverage of this analyzer, so one is created and linked even when
        // no pixel was drawn. The assertion also guards the indexing below.
        ASSERT_EQ(coverage, 0) << c.name;
        EXPECT_EQ(analyzer.getCoverages()[0]->getPixelCount(), 0) << c.name;
        EXPECT_EQ(analyzer.getCoverages()[0]->getSize(), tessel::core::dimension2di(0, 0)) << c.name;
    }
}

TEST(GPUAnalyzerTest, StencilBitsGiveOneCoverageAndCountEachInFrameCoordinates)
{
    // Three passes of a 4 x 4 draw: bit 0x1 on every generated fragment,
    // 0x2 on those past the depth test, 0x4 on those the program wrote.
    std::vector<u8> stencil(16, 0);
    // These four indices form the centre 2 x 2 square. The later passes add bits to a subset of
    // it, so the box comes from the first pass alone.
    for (u32 p : {5u, 6u, 9u, 10u}) {
        stencil[p] |= 0x1;
    }
    for (u32 p : {5u, 6u, 9u}) {
        stencil[p] |= 0x2;
    }
    stencil[5] |= 0x4;

    CGPUAnalyzer analyzer;
    CFrame& frame = analyzer.beginCapture(CFrame::EM_STENCIL_COVERAGE, 4, 4);
    SCaptureDrawRecord* draw = analyzer.beginDrawCall(0, 0, 4, 4);
    fillStencilSlot(frame, 1, 4, 4, stencil);
    frame.clearMask();
    frame.computeStencilMask(1, *draw);
    EXPECT_EQ(frame.maskBox[0], 1);
    EXPECT_EQ(frame.maskBox[1], 1);
    EXPECT_EQ(frame.maskBox[2], 2);
    EXPECT_EQ(frame.maskBox[3], 2);
    // Bits are kept as they stand in the slot. In box order, pixel 5 has 0x1 | 0x2 | 0x4 = 0x7,
    // pixels 6 and 9 have 0x3, and pixel 10 has 0x1.
    EXPECT_EQ(frame.mask, (std::vector<u8>{0x7, 0x3, 0x3, 0x1}));
    // A second build over the same slot gives the same mask.
    frame.computeStencilMask(1, *draw);
    EXPECT_EQ(frame.mask, (std::vector<u8>{0x7, 0x3, 0x3, 0x1}));

    // The position of a name selects its mask bit: the first counts 0x1, the second 0x2, the third
    // 0x4. Reordering the names would move the counts to other columns.
    const char* names[] = {"fb_sample_generated", "fb_sample_processed", "fb_sample_passed"};
    analyzer.recordMaskStatistics(names, 3, *draw);
    struct Expected {
        const char* name;
        s32 count;
        s32 coveragePixels;
        tessel::core::dimension2di size;
    };
    // Each coverage is cropped to the pixels of its own bit. Pixels 5, 6 and 9 still span 2 x 2
    // though only three are set, while pixel 5 alone shrinks the size to 1 x 1. All three start at
    // (1, 1) in the frame.
    const Expected expected[] = {
        // Every pixel of the box: the coverage says -1, the column the area.
        {"fb_sample_generated", 4, -1, {2, 2}},
        {"fb_sample_processed", 3, 3, {2, 2}},
        {"fb_sample_passed", 1, 1, {1, 1}},
    };
    ASSERT_EQ(analyzer.getCoverages().size(), 3u);
    for (const Expected& e : expected) {
        const u32 column = analyzer.getColumnId(e.name);
        EXPECT_EQ(draw->getValue(column), e.count) << e.name;
        const s32 index = draw->findCoverage(s32(column));
        ASSERT_GE(index, 0) << e.name;
        const auto& coverage = *analyzer.getCoverages()[size_t(index)];
        EXPECT_EQ(coverage.getPixelCount(), e.coveragePixels) << e.name;
        EXPECT_EQ(coverage.getOrigin(), tessel::core::vector2di(1, 1)) << e.name;
        EXPECT_EQ(coverage.getSize(), e.size) << e.name;
        EXPECT_EQ(coverage.getDraw(), draw) << e.name;
    }

    // Only pixel 5 carries bit 0x4, so it alone gets this draw's rank, 1. The map spans the whole
    // frame, and -1 means that no draw owns the pixel.
    frame.markOwner(0x4, *draw);
    std::vector<s32> map(16, -1);
    map[5] = 1;
    EXPECT_EQ(frame.ownerMap, map);
}

// The owner map holds the last opaque draw's rank; transparent draws never
// enter it; the owner coverage of a draw owning every pixel counts -1.
TEST(GPUAnalyzerTest, OpaqueDrawsTakeTheirPixelsInTheOwnerMap)
{
    CGPUAnalyzer analyzer;
    CFrame& frame = analyzer.beginCapture(CFrame::EM_COLOR_COVERAGE, 4, 4);
    // Plays one full draw. The mask is cleared before the scan because a scan that finds nothing
    // would leave the previous draw's mask in place, and markOwner would then credit those pixels
    // to this draw.
    const auto drawOver = [&](std::vector<u32> pixels, u32 transparent) {
        EXPECT_TRUE(analyzer.beginDrawCall(0, 0, transparent, tessel::core::recti(0, 0, 4, 4), 6, 2, 6, 6));
        // Fetched while the draw is open, as the current draw becomes null once endDrawCall has
        // run.
        SCaptureDrawRecord& draw = *analyzer.getCurrentDrawCall();
        fillColorSlot(frame, 1, 4, 4, kWhite, pixels);
        frame.clearMask();
        frame.computeColorMask(1, kWhite, draw);
        // Called for transparent draws as well; leaving them out of the map is up to markOwner.
        frame.markOwner(1, draw);
        analyzer.endDrawCall();
    };
    std::vector<u32> all(16);
    for (u32 i = 0; i < 16; ++i) {
        all[i] = i;
    }
    drawOver(all, 0);        // rank 1 owns everything
    drawOver({0, 1}, 1);     // rank 2 is transparent: owns nothing
    drawOver({4, 5, 6}, 0);  // rank 3 takes three pixels
    // Ranks start at 1 while the draw list starts at 0, so the owner value 3 refers to draws[2].
    std::vector<s32> map(16, 1);
    map[4] = map[5] = map[6] = 3;
    EXPECT_EQ(frame.ownerMap, map);

    // Held by reference, so the fourth draw made further down shows up as draws[3].
    const auto& draws = analyzer.getDraws();
    const s32 first = analyzer.newCoverage(*draws[0]);
    // The first draw covered 16 pixels and lost 3 to the third, leaving 13. Pixels 4, 5 and 6 are
    // the first three of row 1, hence origin (0, 1) and size 3 x 1 for the third.
    EXPECT_EQ(frame.computeOwnerCoverage(first, *draws[0]), 13);
    const s32 third = analyzer.newCoverage(*draws[2]);
    EXPECT_EQ(frame.computeOwnerCoverage(third, *draws[2]), 3);
    EXPECT_EQ(analyzer.getCoverages()[size_t(third)]->getOrigin(), tessel::core::vector2di(0, 1));
    EXPECT_EQ(analyzer.getCoverages()[size_t(third)]->getSize(), tessel::core::dimension2di(3, 1));
    {
        zktest::AssertRecorder asserts;
        // The coverage was made for draws[2] but is passed with draws[1], a transparent draw. The
        // call reports this and returns 0.
        EXPECT_EQ(frame.computeOwnerCoverage(third, *draws[1]), 0);
        EXPECT_TRUE(asserts.Saw("!\"Bad usage\"")) << asserts.Last();
    }

    // A frame one draw owns whole.
    drawOver(all, 0);
    const s32 whole = analyzer.newCoverage(*draws[3]);
    EXPECT_EQ(frame.computeOwnerCoverage(whole, *draws[3]), -1);
    EXPECT_EQ(analyzer.getCoverages()[size_t(whole)]->getSize(), tessel::core::dimension2di(4, 4));

    // The end of the frame: "fb_sample_filled" from the owner map; the
    // transparent draw repeats its "fb_sample_passed" and its coverage.
    const u32 passed = analyzer.getColumnId("fb_sample_passed");
    draws[1]->setValue(passed, 2);
    // Links map a column to an index in the coverage list. Both the value 2 and the link 0 are
    // planted by hand so that the copy made at the end of the frame can be recognised.
    draws[1]->coverageLinks[s32(passed)] = 0;
    analyzer.endFrame();
    const u32 filled = analyzer.getColumnId("fb_sample_filled");
    // The fourth draw covered everything, so the first and third end with 0. The column itself
    // holds -1 for a draw owning the whole frame, unlike recordMaskStatistics, which stores the
    // area in the column and -1 only in the coverage.
    EXPECT_EQ(draws[0]->getValue(filled), 0);
    EXPECT_EQ(draws[1]->getValue(filled), 2);
    EXPECT_EQ(draws[1]->findCoverage(s32(filled)), 0);
    EXPECT_EQ(draws[2]->getValue(filled), 0);
    EXPECT_EQ(draws[3]->getValue(filled), -1);
}

TEST(GPUAnalyzerTest, BadSlotsAreReportedAndLeaveTheMask)
{
    struct Case {
        const char* name;
        u32 slot;
        bool otherFrame;
        u32 bytes;  // size of slot 1; 0 leaves it empty
        // Matched with the leading ! and the quotes, which are part of the asserted expression.
        const char* report;
    };
    const Case cases[] = {
        {"slot 4", 4, false, 64, "!\"Invalid frame buffer\""},
        {"draw of another frame", 1, true, 64, "!\"Bad draw call\""},
        {"empty slot", 1, false, 0, "!\"Empty frame buffer\""},
        {"short slot", 1, false, 60, "!\"Bad size\""},
    };
    for (const Case& c : cases) {
        zktest::AssertRecorder asserts;
        CGPUAnalyzer analyzer;
        CFrame& frame = analyzer.beginCapture(CFrame::EM_COLOR_COVERAGE, 4, 4);
        SCaptureDrawRecord* draw = analyzer.beginDrawCall(0, 0, 4, 4);
        fillColorSlot(frame, 1, 4, 4, kWhite, {0});
        // A full slot is 64 bytes; 60 leaves it one pixel short, and 0 gives the empty slot.
        frame.buffers[1].pixels.resize(c.bytes);
        // A copy that differs from the real draw only in its frame pointer, so that pointer alone
        // triggers the report. The other frame must outlive the call.
        SCaptureDrawRecord stranger = *draw;
        CFrame other;
        stranger.frame = &other;
        frame.mask = {9};
        frame.computeColorMask(c.slot, kWhite, c.otherFrame ? stranger : *draw);
        // Exactly one report per case: the first failed check ends the call, and the planted mask
        // {9} stays.
        EXPECT_EQ(asserts.Count(), 1) << c.name;
        EXPECT_TRUE(asserts.Saw(c.report)) << c.name << ": " << asserts.Last();
        EXPECT_EQ(frame.mask, std::vector<u8>{9}) << c.name;
    }

    // A stencil slot (one byte a pixel) cannot feed the colour scan, which
    // reads four bytes at each pixel.
    zktest::AssertRecorder asserts;
    CGPUAnalyzer analyzer;
    CFrame& frame = analyzer.beginCapture(CFrame::EM_STENCIL_COVERAGE, 4, 4);
    SCaptureDrawRecord* draw = analyzer.beginDrawCall(0, 0, 4, 4);
    // Holds 16 bytes where a colour scan of 4 x 4 pixels needs 64.
    fillStencilSlot(frame, 1, 4, 4, std::vector<u8>(16, 1));
    frame.computeColorMask(1, kWhite, *draw);
    EXPECT_TRUE(asserts.Saw("!\"Bad size\""));
    EXPECT_TRUE(frame.mask.empty());

    // Reads of a bad type or into a bad slot, and a pop of an empty
    // render-state stack.
    zktest::AssertRecorder more;
    frame.readFrameBuffer(2, 1, draw);
    EXPECT_TRUE(more.Saw("!\"Bad frame buffer type\"")) << more.Last();
    frame.writeFrameBuffer(7, draw);
    EXPECT_TRUE(more.Saw("!\"Invalid frame buffer\"")) << more.Last();
    analyzer.popRenderState();
    EXPECT_TRUE(more.Saw("!\"Empty render states stack\"")) << more.Last();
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
    analyzer.beginCapture(CFrame::EM_QUERIES, 4, 4);
    SCaptureDrawRecord* draw = analyzer.beginDrawCall(0, 0, 4, 4);
    // Writing past the end grows the vector just far enough: index 20 gives size 21, even though
    // no name was registered for that column.
    CGPUAnalyzer::setDrawValue(draw->values, 20, 42);
    EXPECT_EQ(draw->values.size(), 21u);
    // A registered name yields the stored 0, not the fallback; the fallback is returned for an
    // unknown name.
    EXPECT_EQ(analyzer.getDrawValue(*draw, "fb_enable", -1), 0);
    EXPECT_EQ(analyzer.getDrawValue(*draw, "missing", -1), -1);
    analyzer.endDrawCall();
    EXPECT_EQ(analyzer.getCurrentDrawCall(), nullptr);
    // Ending the draw clears the current pointer but keeps the record, with its grown values, in
    // the draw list.
    ASSERT_EQ(analyzer.getDraws().size(), 1u);
    EXPECT_EQ(analyzer.getDraws()[0]->values[20], 42);
}

}  // namespace
