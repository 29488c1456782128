/*
 * Checks what CGPUAnalyzer records without a graphics device. A capture is opened with
 * beginCapture, draws are recorded between beginDrawCall and endDrawCall, and endFrame closes the
 * capture, after which frames, records, columns and coverages are read back. Columns are numbered
 * by first use and records hold values by that number. Other tests cover the pieces around it:
 * draw uids, filters, vertex counting, queries that give no result, the tile coding of pixel
 * coverage and the lookup of the tools folder.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "RecordingLogger.h"
#include "tessel/debugger/CGPUAnalyzer.h"
#include "tessel/video/E_PRIMITIVE_TYPE.h"
#include "tessel/video/E_VIDEO_DRIVER_FEATURE.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SIndexStream.h"
#include "zkf/io/Fs.h"
#include "zktest/AssertRecorder.h"
#include "zktest/ScopedEnv.h"
#include "zktest/TempFolder.h"

namespace analyzer_record_test {
namespace {

using namespace tessel;
using debugger::CCaptureCoverage;
using debugger::CGPUAnalyzer;
using debugger::SCaptureDrawRecord;

// Overrides nothing but the driver type, so options, features and queries are those of the base
// class, and that base creates no query objects.
class CStandInDriver final : public video::IVideoDriver {
public:
    CStandInDriver() : IVideoDriver(0xFFFFFFFFu) {}
    u32 getDriverType() const override { return 0; }
};

// A subId of -1 is special: setFrameBuffer takes it as a return to the main frame, and
// beginCapture reports it as an error.
CGPUAnalyzer::SFrameDesc frameDesc(const char* name, s32 width, s32 height, s32 subId)
{
    CGPUAnalyzer::SFrameDesc desc;
    desc.Name = name;
    desc.Width = width;
    desc.Height = height;
    desc.SubId = subId;
    return desc;
}

// Opens and closes one draw of `type` over the whole frame.
bool recordDraw(CGPUAnalyzer& analyzer, u32 type, u32 key = 0, const core::recti& viewport = core::recti(0, 0, 32, 32))
{
    // False means that the draw was refused and nothing was opened, so endDrawCall must not
    // follow. The fixed arguments are uid 7, no blending, 2 primitives and 4 vertices.
    if (!analyzer.beginDrawCall(7, key, 0, viewport, type, 2, 4, 6)) {
        return false;
    }
    analyzer.endDrawCall();
    return true;
}

s32 value(const CGPUAnalyzer& analyzer, const SCaptureDrawRecord& draw, const char* column)
{
    // The fallback -99 is expected by no test, so a missing column fails instead of passing for a
    // zero.
    return analyzer.getDrawValue(draw, column, -99);
}

// Fifteen columns take the ids 0 to 14, so the first new name gets 15 and the next 16. Asking for
// a known name returns its old id, which lets a column id be kept and reused.
TEST(GPUAnalyzerRecordTest, TheColumnsStartWithTheFifteenCpuColumnsAndGrowByFirstUse)
{
    CGPUAnalyzer analyzer;
    const std::vector<std::string> expected = {
        "cpu_draw_rank",
        "cpu_draw_uid",
        "cpu_primitive_type",
        "cpu_primitive_count",
        "cpu_vertex_count",
        "cpu_index_count",
        "cpu_vertex_count_per_primitive",
        "cpu_material_renderer_id",
        "cpu_technique_id",
        "cpu_pass_id",
        "cpu_is_transparent",
        "cpu_viewport_x",
        "cpu_viewport_y",
        "cpu_viewport_w",
        "cpu_viewport_h",
    };
    EXPECT_EQ(analyzer.getColumnNames(), expected);
    EXPECT_EQ(analyzer.getColumnId("gpu_sample_passed"), 15u);
    EXPECT_EQ(analyzer.getColumnId("fb_enable"), 16u);
    EXPECT_EQ(analyzer.getColumnId("gpu_sample_passed"), 15u);
    EXPECT_EQ(analyzer.getColumnId("cpu_viewport_h"), 14u);
}

// Options are combined by setting bits. A nonzero value such as 5 enables just like 1, and
// unlisted names leave the flags as they were.
TEST(GPUAnalyzerRecordTest, CaptureOptionsSetOnlyTheirListedFlags)
{
    const struct {
        const char* name;
        s32 enabled;
        u32 flags;
    } cases[] = {
        {"add_points", 1, 1}, {"add_lines", 1, 2}, {"add_triangles", 5, 4}, {"read_frame_buffer", 1, 16},
        {"add_points", 0, 0}, {"add_quads", 1, 0}, {"unknown", 1, 0},       {"", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        u32 flags = 0;
        debugger::addCaptureOption(flags, c.name, c.enabled);
        EXPECT_EQ(flags, c.flags);
        // Starts with an unrelated bit to show that the function adds to the flags instead of
        // replacing them.
        u32 more = 0x100;
        debugger::addCaptureOption(more, c.name, c.enabled);
        EXPECT_EQ(more, 0x100 | c.flags);
    }
}

TEST(GPUAnalyzerRecordTest, ACaptureRunsFromBeginToEndFrameAndKeepsTheDriverOption)
{
    // Tried with both starting values, since an analyzer that simply switched the option off at
    // the end would pass with false alone.
    for (bool optionBefore : {false, true}) {
        SCOPED_TRACE(optionBefore);
        CStandInDriver driver;
        driver.setOption(video::EDO_MULTISAMPLING_OFF, optionBefore);
        CGPUAnalyzer analyzer(&driver);
        // The state is 0 before a capture, 1 while one runs and 2 once it has ended and its
        // results can be read; reset leads back to 0.
        EXPECT_EQ(analyzer.getState(), 0);
        analyzer.beginCapture(frameDesc("FB", 32, 32, 0), 2, 0x1F);
        EXPECT_EQ(analyzer.getState(), 1);
        EXPECT_TRUE(driver.getOption(video::EDO_MULTISAMPLING_OFF));
        analyzer.endFrame();
        EXPECT_EQ(analyzer.getState(), 2);
        EXPECT_EQ(analyzer.getCurrentFrame(), nullptr);
        EXPECT_EQ(driver.getOption(video::EDO_MULTISAMPLING_OFF), optionBefore);
        analyzer.reset();
        EXPECT_EQ(analyzer.getState(), 0);
    }
}

// Opens the main frame, then the targets in the order first, second, first again, with returns to
// the main frame between them. That makes four frames: the returns reuse the main frame, while the
// repeated target gets a new frame with its old SubId.
TEST(GPUAnalyzerRecordTest, FramesCountOnOverCapturesAndTargetsKeepTheirSubId)
{
    CGPUAnalyzer analyzer;
    // Just the addresses of the two variables matter; they serve as the identities of two render
    // targets.
    int target = 0;
    int other = 0;
    analyzer.beginCapture(frameDesc("FB", 64, 64, 0), 2, 0x1F);
    const auto bind = [&](const void* object) {
        analyzer.setFrameBuffer(frameDesc("RTT", 16, 16, analyzer.getObjectId("RT", object)), 2);
    };
    bind(&target);
    EXPECT_EQ(analyzer.getCurrentFrame()->Name, "RTT");
    analyzer.setFrameBuffer(frameDesc("", 0, 0, -1), 2);
    EXPECT_EQ(analyzer.getCurrentFrame(), analyzer.getMainFrame());
    bind(&other);
    analyzer.setFrameBuffer(frameDesc("", 0, 0, -1), 2);
    bind(&target);
    analyzer.endFrame();
    const auto& frames = analyzer.getFrames();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0]->Name, "FB");
    EXPECT_EQ(frames[0]->Mode, 2);
    EXPECT_EQ(frames[1]->SubId, 0);
    EXPECT_EQ(frames[2]->SubId, 1);
    EXPECT_EQ(frames[3]->SubId, 0);
    EXPECT_EQ(frames[3]->Name, frames[1]->Name);
    EXPECT_NE(frames[3]->Index, frames[1]->Index);

    // Without capture flag 16 frames measure by queries only; indices go
    // on counting; object ids stay.
    analyzer.beginCapture(frameDesc("FB", 64, 64, 0), 3, 0x4);
    ASSERT_EQ(analyzer.getFrames().size(), 5u);
    // The second capture asks for mode 3, but its flags 0x4 lack bit 16, so the mode becomes 1.
    // Frames 0 to 3 of the first capture remain, hence index 4.
    EXPECT_EQ(analyzer.getFrames()[4]->Index, 4);
    EXPECT_EQ(analyzer.getFrames()[4]->Mode, 1);
    EXPECT_EQ(analyzer.getObjectId("RT", &other), 1);
    // Ids are counted separately for each kind of object, so the same address is number 1 among
    // "RT" and number 0 among "Other".
    EXPECT_EQ(analyzer.getObjectId("Other", &other), 0);
}

TEST(GPUAnalyzerRecordTest, ABeginWithTheWindowReturnIdIsReportedAndOpensNoFrame)
{
    CGPUAnalyzer analyzer;
    // Collects the failed assertion so that the test can go on and look at the state it leaves.
    zktest::AssertRecorder asserts;
    analyzer.beginCapture(frameDesc("FB", 8, 8, -1), 2, 0x1F);
    EXPECT_EQ(asserts.Count(), 1);
    EXPECT_NE(asserts.Last().find("frameDesc.SubId != -1"), std::string::npos) << asserts.Last();
    EXPECT_TRUE(analyzer.getFrames().empty());
    EXPECT_EQ(analyzer.getMainFrame(), nullptr);
    // The capture counts as running even though it has no main frame, so code that runs during a
    // capture has to cope with a null frame.
    EXPECT_EQ(analyzer.getState(), 1);
}

// The viewport is cut to the 32x32 frame before it is stored. For (40, 4, 60, 20) both x edges
// move to 32, leaving x 32 and width 0, while y keeps 4 and height 16. A viewport outside the
// frame thus gives an empty size, not a negative one.
TEST(GPUAnalyzerRecordTest, RecordsTakeTheCpuColumnsAndTheClippedViewport)
{
    CGPUAnalyzer analyzer;
    analyzer.beginCapture(frameDesc("FB", 32, 32, 0), 1, 0x1F);
    const struct {
        core::recti viewport;
        s32 x, y, w, h;
    } cases[] = {
        {core::recti(-10, -10, 50, 50), 0, 0, 32, 32},
        {core::recti(40, 4, 60, 20), 32, 4, 0, 16},
        {core::recti(4, 40, 20, 60), 4, 32, 16, 0},
        {core::recti(2, 3, 12, 13), 2, 3, 10, 10},
    };
    // Packs renderer, technique and pass into one value of a byte-wise layout, 0x30200 here; the
    // columns checked below are unpacked from it.
    const u32 key = CGPUAnalyzer::makeMaterialKey(3, 2, 0);
    for (const auto& c : cases) {
        ASSERT_TRUE(analyzer.beginDrawCall(0xABCD, key, 0x101, c.viewport, video::EPT_TRIANGLE_STRIP, 5, 7, 7));
        const SCaptureDrawRecord& draw = *analyzer.getCurrentDrawCall();
        EXPECT_EQ(value(analyzer, draw, "cpu_viewport_x"), c.x);
        EXPECT_EQ(value(analyzer, draw, "cpu_viewport_y"), c.y);
        EXPECT_EQ(value(analyzer, draw, "cpu_viewport_w"), c.w);
        EXPECT_EQ(value(analyzer, draw, "cpu_viewport_h"), c.h);
        EXPECT_EQ(draw.getViewport(), core::recti(c.x, c.y, c.x + c.w, c.y + c.h));
        analyzer.endDrawCall();
    }
    const SCaptureDrawRecord& last = *analyzer.getDraws().back();
    // Ranks start at 1, so the last of four draws has rank 4.
    EXPECT_EQ(last.getRank(), 4);
    EXPECT_EQ(value(analyzer, last, "cpu_draw_uid"), 0xABCD);
    EXPECT_EQ(value(analyzer, last, "cpu_primitive_type"), s32(video::EPT_TRIANGLE_STRIP));
    EXPECT_EQ(value(analyzer, last, "cpu_primitive_count"), 5);
    EXPECT_EQ(value(analyzer, last, "cpu_vertex_count"), 7);
    // A strip of 5 triangles has 5 + 2 = 7 vertices, but the column tells how many corners one
    // primitive has, not how many vertices it adds.
    EXPECT_EQ(value(analyzer, last, "cpu_vertex_count_per_primitive"), 3);
    EXPECT_EQ(value(analyzer, last, "cpu_material_renderer_id"), 3);
    EXPECT_EQ(value(analyzer, last, "cpu_technique_id"), 2);
    EXPECT_EQ(value(analyzer, last, "cpu_pass_id"), 0);
    // Only the low byte of the blending flag counts.
    EXPECT_EQ(value(analyzer, last, "cpu_is_transparent"), 1);
}

// Bits 1, 2, 4 and 8 admit points, lines, triangles and quads, with strips and loops belonging to
// their group. Type 9 falls in none of these groups and is recorded even with no bit set.
TEST(GPUAnalyzerRecordTest, CaptureFlagsChooseThePrimitiveTypesRecorded)
{
    const struct {
        u32 flags;
        u32 type;
        bool recorded;
    } cases[] = {
        {4, video::EPT_POINTS, false},    {4, video::EPT_LINES, false},
        {4, video::EPT_TRIANGLES, true},  {4, video::EPT_QUADS, false},
        {1, video::EPT_POINTS, true},     {2, video::EPT_LINE_LOOP, true},
        {8, video::EPT_QUAD_STRIP, true}, {0, 9, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " type " << c.type);
        CGPUAnalyzer analyzer;
        analyzer.beginCapture(frameDesc("FB", 32, 32, 0), 1, c.flags);
        EXPECT_EQ(recordDraw(analyzer, c.type), c.recorded);
    }
    // A refused draw takes no rank.
    CGPUAnalyzer analyzer;
    analyzer.beginCapture(frameDesc("FB", 32, 32, 0), 1, 4);
    EXPECT_TRUE(recordDraw(analyzer, video::EPT_TRIANGLES));
    EXPECT_FALSE(recordDraw(analyzer, video::EPT_POINTS));
    EXPECT_TRUE(recordDraw(analyzer, video::EPT_TRIANGLES));
    ASSERT_EQ(analyzer.getDraws().size(), 2u);
    // The refused draw between the two leaves no gap, so a rank stays equal to the position in the
    // list plus one.
    EXPECT_EQ(analyzer.getDraws()[1]->getRank(), 2);
}

// Records are taken back at the start of the next capture, so three captures of five draws
// allocate five records in total. A pointer to a record must therefore not be kept into a later
// capture.
TEST(GPUAnalyzerRecordTest, ASecondCaptureReusesThePooledRecords)
{
    CGPUAnalyzer analyzer;
    for (int capture = 0; capture < 3; ++capture) {
        analyzer.beginCapture(frameDesc("FB", 32, 32, 0), 1, 0x1F);
        for (int draw = 0; draw < 5; ++draw) {
            ASSERT_TRUE(recordDraw(analyzer, video::EPT_TRIANGLES));
        }
        analyzer.endFrame();
        EXPECT_EQ(analyzer.getAllocatedDrawCount(), 5u);
    }
    analyzer.reset();
    // After reset the records are all in the pool, neither freed nor lost.
    EXPECT_EQ(analyzer.getPooledDrawCount(), 5u);
}

// The two draws differ just in the blending argument. The opaque one gets a coverage object with
// no pixels; the transparent one gets a plain count in the same column and no coverage.
TEST(GPUAnalyzerRecordTest, OpaqueDrawsGetAnEmptyCoverageAndTransparentOnesTheirPassedCount)
{
    CGPUAnalyzer analyzer;
    analyzer.beginCapture(frameDesc("FB", 32, 32, 0), 1, 0x1F);
    ASSERT_TRUE(analyzer.beginDrawCall(1, 0, 0, core::recti(0, 0, 8, 8), video::EPT_TRIANGLES, 2, 4, 6));
    analyzer.endDrawCall();
    ASSERT_TRUE(analyzer.beginDrawCall(2, 0, 1, core::recti(0, 0, 8, 8), video::EPT_TRIANGLES, 2, 4, 6));
    analyzer.endDrawCall();
    analyzer.endFrame();
    const u32 filled = analyzer.getColumnId("fb_sample_filled");
    const SCaptureDrawRecord& opaque = *analyzer.getDraws()[0];
    const SCaptureDrawRecord& transparent = *analyzer.getDraws()[1];
    EXPECT_EQ(opaque.getValue(filled), 0);
    ASSERT_EQ(analyzer.getCoverages().size(), 1u);
    EXPECT_EQ(opaque.findCoverage(s32(filled)), 0);
    EXPECT_EQ(analyzer.getCoverages()[0]->getPixelCount(), 0);
    EXPECT_EQ(transparent.getValue(filled), 0);
    // -1 means that the record has no coverage for this column, while 0 above is a valid index
    // into the coverage list.
    EXPECT_EQ(transparent.findCoverage(s32(filled)), -1);
    // A stored zero, not a missing column, which would have read -99.
    EXPECT_EQ(value(analyzer, transparent, "tfb_enable"), 0);
}

// A uid must find the same draw again in a later frame, yet tell apart draws with equal arguments
// in one frame. The history makes the second call with the same arguments differ from the first.
TEST(GPUAnalyzerRecordTest, DrawUidsRepeatFrameByFrameAndDifferForRepeatedDraws)
{
    CGPUAnalyzer analyzer;
    video::SIndexStream triangles(nullptr, 0, 6, 0, 6, video::EIT_NONE, video::EPT_TRIANGLES);
    video::SIndexStream points(nullptr, 0, 1, 0, 1, video::EIT_NONE, video::EPT_POINTS);
    std::vector<u32> frames[2];
    for (std::vector<u32>& frame : frames) {
        // Without this the second frame would continue the first one's history, and its first draw
        // would be taken for a repetition.
        analyzer.resetUidHistory();
        frame.push_back(analyzer.computeDrawUid(0x1234567890ull, 0, nullptr, triangles));
        frame.push_back(analyzer.computeDrawUid(0x1234567890ull, 0, nullptr, triangles));
        frame.push_back(analyzer.computeDrawUid(0x1234567890ull, 1, nullptr, points));
        frame.push_back(analyzer.computeDrawUid(0x99ull, 0, nullptr, triangles));
    }
    EXPECT_EQ(frames[0], frames[1]);
    EXPECT_NE(frames[0][0], frames[0][1]);
    EXPECT_NE(frames[0][1], frames[0][2]);
}

// A filter is given as a begin and end pointer, and an empty range removes that filter alone. The
// material list therefore keeps hasDrawFilters true until it is cleared as well.
TEST(GPUAnalyzerRecordTest, FiltersHoldTheirListsAndAnEmptyListClearsOne)
{
    CGPUAnalyzer analyzer;
    EXPECT_FALSE(analyzer.hasDrawFilters());
    const u32 uids[] = {5, 9};
    const u32 keys[] = {CGPUAnalyzer::makeMaterialKey(2, 1, 0)};
    analyzer.setDrawUidFilter(uids, uids + 2);
    analyzer.setMaterialKeyFilter(keys, keys + 1);
    EXPECT_TRUE(analyzer.isDrawUidFiltered(9));
    EXPECT_FALSE(analyzer.isDrawUidFiltered(6));
    // The key for renderer 2, technique 1 and pass 0 is 2 << 16 | 1 << 8 | 0 = 0x20100.
    EXPECT_TRUE(analyzer.isMaterialKeyFiltered(0x20100));
    analyzer.setDrawUidFilter(uids, uids);
    EXPECT_FALSE(analyzer.isDrawUidFiltered(9));
    EXPECT_TRUE(analyzer.hasDrawFilters());
    analyzer.setMaterialKeyFilter(keys, keys);
    EXPECT_FALSE(analyzer.hasDrawFilters());
}

// A primitive with at least one vertex inside adds its full number of vertices. In the first row
// vertices 0, 7 and 14 are inside; they belong to triangles 0, 2 and 4, so the result is 3 * 3 =
// 9.
TEST(GPUAnalyzerRecordTest, UnclippedVerticesCountPrimitivesWithAVertexInside)
{
    // One four-float vertex: inside means x, y and z not above |w|.
    using V = std::vector<f32>;
    const V in = {0.0f, 0.0f, 0.0f, 1.0f};
    const V out = {5.0f, 0.0f, 0.0f, 1.0f};
    const struct {
        const char* name;
        u32 perPrimitive;
        std::vector<V> vertices;
        u32 primitives;
        u32 expected;
    } cases[] = {
        {"7 triangles, 3 with a vertex inside",
         3,
         {in, out, out, out, out, out, out, in, out, out, out, out, out, out, in, out, out, out, out, out, out},
         7,
         9},
        {"negative w counts by its size", 1, {{1.5f, 0.0f, 0.0f, -2.0f}}, 1, 1},
        {"only upper bounds are tested", 1, {{-50.0f, -50.0f, -50.0f, 1.0f}}, 1, 1},
        {"beyond in y", 2, {{0.0f, 3.0f, 0.0f, 2.0f}, {0.0f, 2.5f, 0.0f, 2.0f}}, 1, 0},
        {"no primitives", 3, {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<f32> flat;
        for (const V& v : c.vertices) {
            // The function reads a flat array of four floats per vertex. For the row without
            // primitives the array is empty and nothing may be read from it.
            flat.insert(flat.end(), v.begin(), v.end());
        }
        EXPECT_EQ(debugger::countUnclippedVertices(flat.data(), c.perPrimitive, c.primitives), c.expected);
    }
}

TEST(GPUAnalyzerRecordTest, AQueryReadBeforeItsFirstUseIsReportedAndGivesZero)
{
    CStandInDriver driver;
    CGPUAnalyzer analyzer(&driver);
    analyzer.beginCapture(frameDesc("FB", 8, 8, 0), 1, 0x1F);
    ASSERT_TRUE(analyzer.beginDrawCall(0, 0, 0, core::recti(0, 0, 8, 8), video::EPT_TRIANGLES, 2, 4, 6));
    SCaptureDrawRecord& draw = *analyzer.getCurrentDrawCall();
    const u32 column = analyzer.getColumnId("gpu_sample_passed");
    // Queries are stored by column id, so the list must reach up to this column; entries below it
    // stay null.
    draw.queries.resize(column + 1);
    // Attached by hand and never begun or ended, which is the state the warning is about.
    draw.queries[column] = new video::IQuery(video::EQT_SAMPLES_PASSED);
    analyzer.endDrawCall();
    // Created just before endFrame, so the one message expected must come from collecting the
    // results.
    tesseltest::RecordingLogger log;
    analyzer.endFrame();
    EXPECT_EQ(draw.getValue(column), 0);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].text, "quering result of query object before first use");
    EXPECT_EQ(log.messages[0].level, ELL_WARNING);
}

// A feature bit alone must not be trusted to mean that a query can be made. Registration then logs
// a message and leaves nothing pending, and the columns still exist with the value zero.
TEST(GPUAnalyzerRecordTest, ADriverWithoutQueriesLeavesTheColumnsZero)
{
    CStandInDriver driver;
    CGPUAnalyzer analyzer(&driver);
    analyzer.beginCapture(frameDesc("FB", 8, 8, 0), 1, 0x1F);
    ASSERT_TRUE(analyzer.beginDrawCall(0, 0, 0, core::recti(0, 0, 8, 8), video::EPT_TRIANGLES, 2, 4, 6));
    SCaptureDrawRecord& draw = *analyzer.getCurrentDrawCall();
    tesseltest::RecordingLogger log;
    // The feature bit says the kind exists, but the driver has no queries.
    driver.setFeature(video::EVDF_QUERY_SAMPLE_COUNT, true);
    driver.setFeature(video::EVDF_QUERY_TIME_ELAPSED, true);
    analyzer.registerQuery(driver, draw, "gpu_sample_passed", video::EQT_SAMPLES_PASSED);
    analyzer.registerQuery(driver, draw, "gpu_time_elapsed", video::EQT_ELAPSED_SERVER_TIME);
    EXPECT_TRUE(draw.PendingQueries.empty());
    analyzer.endDraw(driver);
    analyzer.endFrame();
    EXPECT_EQ(value(analyzer, draw, "gpu_sample_passed"), 0);
    EXPECT_EQ(value(analyzer, draw, "gpu_time_elapsed"), 0);
    ASSERT_FALSE(log.messages.empty());
    EXPECT_EQ(log.messages[0].text, "Hardware Queries not supported");
}

// ---- Coverage encoding ----

struct SMask {
    s32 width;
    s32 height;
    // One byte per pixel, row after row without padding, so the width also serves as the stride
    // when a coverage is built.
    std::vector<u8> bytes;
};

// Sets the listed pixels and leaves the others zero. A pixel listed twice does no harm, which the
// 9 x 9 case makes use of.
SMask maskOf(s32 width, s32 height, const std::vector<std::pair<s32, s32>>& set)
{
    SMask mask{width, height, std::vector<u8>(size_t(width) * height, 0)};
    for (const auto& [x, y] : set) {
        mask.bytes[size_t(y) * width + x] = 1;
    }
    return mask;
}

std::vector<u8> chunk(const CCaptureCoverage& coverage, s32 index)
{
    s32 length = -1;
    const u8* bytes = coverage.getChunk(index, length);
    // A null chunk with a length becomes that many zero bytes, so its size can still be compared;
    // a negative length counts as 0.
    return bytes != nullptr ? std::vector<u8>(bytes, bytes + length) : std::vector<u8>(size_t(std::max(length, 0)));
}

// A coverage keeps the bounding box of the set pixels, cut into tiles of up to 8 x 8. The types
// are 0 for a bit mask, 1 for empty, 2 for full and 3 for runs; empty and full tiles add no code
// bytes. A region that is set completely has no tiles and reports a pixel count of -1.
TEST(GPUAnalyzerRecordTest, CoverageTilesAreEmptyFullRunOrBitMaskCoded)
{
    // A checkerboard: tile pixels alternate set and not set.
    SMask alternating = maskOf(8, 8, {});
    for (s32 i = 0; i < 64; ++i) {
        // The extra 1 makes pixel 0 set, so even rows give 0x55 and odd rows 0xAA with the lowest
        // bit as the leftmost pixel. Runs would need 64 single steps here, so the mask is used.
        alternating.bytes[size_t(i)] = u8(((i % 8) + (i / 8) + 1) & 1);
    }
    // The last pixel keeps the box at 8 x 8.
    SMask firstTen = maskOf(8, 8, {});
    for (s32 i = 0; i < 10; ++i) {
        firstTen.bytes[size_t(i)] = 1;
    }
    firstTen.bytes[63] = 1;
    std::vector<std::pair<s32, s32>> nineByNine;
    for (s32 i = 0; i < 9; ++i) {
        // The diagonal sets nine pixels and (9, 2) adds a tenth; (1, 2) is already on the
        // diagonal. The box starts at (1, 2), so its tiles are 8 x 8, 1 x 8, 8 x 1 and 1 x 1: two
        // masks, one empty and one full.
        nineByNine.push_back({1 + i, 2 + i});
        nineByNine.push_back({1, 2});
        nineByNine.push_back({9, 2});
    }
    const struct {
        const char* name;
        SMask mask;
        s32 count;
        core::vector2di origin;
        core::dimension2di size;
        s32 tiles;
        std::vector<u32> types;
        // In a run byte the low six bits hold the length, 64 marks set pixels and 128 the last run
        // of the tile. For the first ten and the last pixel the lengths are 10 + 53 + 1 = 64.
        std::vector<u8> codes;
    } cases[] = {
        {"one pixel", maskOf(16, 16, {{5, 7}}), 1, {5, 7}, {1, 1}, 1, {2}, {}},
        {"empty", maskOf(16, 16, {}), 0, {0, 0}, {0, 0}, 0, {}, {}},
        {"full", SMask{4, 3, std::vector<u8>(12, 1)}, -1, {0, 0}, {4, 3}, 0, {}, {}},
        {"alternating tile", alternating, 32, {0, 0}, {8, 8}, 1, {0}, {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA}},
        {"first ten and the last", firstTen, 11, {0, 0}, {8, 8}, 1, {3}, {10 | 64, 53, 1 | 64 | 128}},
        {"9 x 9 box",
         maskOf(16, 16, nineByNine),
         10,
         {1, 2},
         {9, 9},
         4,
         {0, 0, 1, 2},
         {1, 2, 4, 8, 16, 32, 64, 128, 1}},
    };
    // Shared by the rows on purpose: scratch data left by one build must not influence the next.
    CCaptureCoverage::SWorkspace workspace;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CCaptureCoverage coverage;
        coverage.buildFromMask(c.mask.width, c.mask.height, workspace, c.mask.bytes.data(), c.mask.width, 1);
        EXPECT_EQ(coverage.getPixelCount(), c.count);
        EXPECT_EQ(coverage.getOrigin(), c.origin);
        EXPECT_EQ(coverage.getSize(), c.size);
        ASSERT_EQ(coverage.getTileCount(), c.tiles);
        // Tile types take two bits each, rounded up to whole bytes: 4 tiles give (8 + 6) >> 3 = 1,
        // and none give 6 >> 3 = 0.
        EXPECT_EQ(chunk(coverage, 0).size(), size_t((2 * c.tiles + 6) >> 3));
        for (size_t t = 0; t < c.types.size(); ++t) {
            EXPECT_EQ(coverage.getTileType(s32(t)), c.types[t]) << "tile " << t;
        }
        EXPECT_EQ(chunk(coverage, 1), c.codes);
    }
}

TEST(GPUAnalyzerRecordTest, ATileWithItsFirstTenPixelsSetIsTwoRuns)
{
    // A 16 x 16 owner map: the first ten pixels of the upper-left tile and
    // the last pixel of the region hold the rank, so the box is the whole
    // region and the first tile has all its 64 pixels.
    std::vector<s32> owner(16 * 16, 0);
    for (int i = 0; i < 10; ++i) {
        // The tile is 8 pixels wide but the map has 16 per row, so pixels 8 and 9 of the tile lie
        // at positions 16 and 17 of the map.
        owner[size_t(i / 8) * 16 + size_t(i % 8)] = 3;
    }
    owner.back() = 3;
    CCaptureCoverage::SWorkspace workspace;
    CCaptureCoverage coverage;
    coverage.buildFromOwner(16, 16, workspace, owner.data(), 16, 3);
    EXPECT_EQ(coverage.getPixelCount(), 11);
    EXPECT_EQ(coverage.getSize(), core::dimension2di(16, 16));
    ASSERT_EQ(coverage.getTileCount(), 4);
    EXPECT_EQ(coverage.getTileType(0), 3u);
    EXPECT_EQ(coverage.getTileType(1), 1u);
    EXPECT_EQ(coverage.getTileType(2), 1u);
    EXPECT_EQ(coverage.getTileType(3), 3u);
    // The first tile is 10 set and 54 unset pixels, so here an unset run carries the end mark. The
    // two empty tiles add nothing, and the last tile follows at once with 63 unset and 1 set.
    EXPECT_EQ(chunk(coverage, 1), (std::vector<u8>{10 | 64, 54 | 128, 63, 1 | 64 | 128}));
}

// Chunk 0 holds the tile types and chunk 1 the codes. Another index is reported, and the length is
// still written, so a caller that ignores the null pointer sees no bytes.
TEST(GPUAnalyzerRecordTest, AThirdChunkIsReportedAndEmpty)
{
    CCaptureCoverage coverage;
    zktest::AssertRecorder asserts;
    s32 length = -1;
    EXPECT_EQ(coverage.getChunk(2, length), nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(asserts.Count(), 1);
    EXPECT_NE(asserts.Last().find("Bad chunck"), std::string::npos);
}

// ---- The tools' folder ----

TEST(GPUAnalyzerRecordTest, TheToolsFolderComesFromTheEnvironmentOrTheSettingsFile)
{
    zktest::TempFolder folder;
    const std::string home = folder / "home";
    // The process's file system, or one of this test's own.
    std::unique_ptr<zkf::Fs> ownFs = zkf::Fs::GetInstance() == nullptr ? std::make_unique<zkf::Fs>() : nullptr;
    zkf::Fs* fs = zkf::Fs::GetInstance();
    ASSERT_NE(fs, nullptr);
    // Copied into a string before the home folder is changed, since the pointer belongs to the
    // file system.
    const std::string savedHome = fs->GetHomeDir() != nullptr ? fs->GetHomeDir() : "";
    folder.MakeDir("home");
    fs->SetHomeDir(home.c_str());
    // A null environment or settings entry means that this source is absent, and a null message
    // that nothing may be logged. The environment wins when both are present, and spaces around
    // the key and the value are dropped.
    const struct {
        const char* name;
        const char* environment;
        const char* settings;
        std::string expected;
        const char* message;
    } cases[] = {
        {"environment", "/opt/tools", "EngineTools = /elsewhere\n", "/opt/tools", nullptr},
        {"settings", nullptr, "Other = 1\n  EngineTools =  /srv/tools \n", "/srv/tools", nullptr},
        {"no settings file", nullptr, nullptr, "", "Could not open the registry key."},
        {"no key", nullptr, "Other = 1\n", "", "Could not get the event message file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zktest::ScopedEnv environment("ZK_ENGINE_TOOLS", c.environment);
        // Removes the file of the row before; otherwise the row without a settings file would find
        // an old one.
        std::remove((home + "/settings.ini").c_str());
        if (c.settings != nullptr) {
            folder.Write("home/settings.ini", c.settings);
        }
        tesseltest::RecordingLogger log;
        EXPECT_EQ(debugger::getToolsPath(), c.expected);
        if (c.message == nullptr) {
            EXPECT_TRUE(log.messages.empty());
        } else {
            ASSERT_EQ(log.messages.size(), 1u);
            EXPECT_EQ(log.messages[0].text, c.message);
            EXPECT_EQ(log.messages[0].level, ELL_ERROR);
        }
    }
    // The home folder is a setting of the whole process, so it is put back for tests that run
    // later.
    fs->SetHomeDir(savedHome.c_str());
}

}  // namespace
}  // namespace analyzer_record_test
