// The engine debugger's decoders: payloads built here byte by byte, whole
// and cut short.

#include "TesselDecoders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DbgClient.h"

namespace {

using dbgclient::PayloadWriter;

// Takes the bytes by value, so the caller's payload stays whole for the next case. drop must not
// exceed the size: the subtraction is unsigned and would wrap to a huge resize.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t drop)
{
    bytes.resize(bytes.size() - drop);
    return bytes;
}

// Sends a float as its raw 32 bits, so 1.0f (0x3F800000) becomes the bytes 0, 0, 0x80, 0x3F.
// memcpy keeps the bit pattern, where a cast would convert the value to the integer 1. Returning
// the writer lets further fields be chained on.
PayloadWriter& Float(PayloadWriter& writer, float value)
{
    int32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return writer.Int32(bits);
}

// A buffer record: present, ids, usage, size, flags, kind, contents.
void Buffer(PayloadWriter& writer, int32_t id, const std::vector<uint8_t>& contents, bool withContents)
{
    // id + 1 goes out ahead of id, so a decoder that picked the wrong one would report 201 where
    // the test expects 200. The record takes 28 bytes before its contents.
    writer.Int8(1).Int32(id + 1).Int32(2).Int32(id).Int32(1).Int32(int32_t(contents.size())).Int8(1).Int8(0).Int32(0);
    // The size is sent either way; this byte says whether that many bytes follow.
    writer.Int8(withContents ? 1 : 0);
    if (withContents)
        writer.Bytes(contents.data(), contents.size());
}

TEST(TesselDecodersTest, TraceAndItsCutForms)
{
    PayloadWriter writer;
    writer.Int32(1).Int32(1).Int32(4).Int32(4).Int32(6);
    writer.Int32(2).Int32(1).String("[Tessel] run").Int64(0).Int64(50).Int32(0).Int32(-1);
    writer.Int32(5).String("[Tessel] draw").Int64(10).Int64(10).Int32(1).Int32(0);
    dbgclient::TesselTrace trace;
    ASSERT_TRUE(dbgclient::DecodeTesselTrace(writer.Data(), trace));
    EXPECT_EQ(trace.recordIndex, 1);
    ASSERT_EQ(trace.draws.size(), 1u);
    EXPECT_EQ(trace.draws[0].primitiveType, 4u);
    ASSERT_EQ(trace.records.size(), 2u);
    EXPECT_EQ(trace.records[1].name, "[Tessel] draw");
    EXPECT_EQ(trace.records[0].end, 50);
    // The last record ends in two 8-byte times and two Int32. Dropping 1 byte breaks the final
    // number, 4 remove it whole, and 20 reach back into the middle of the first time, so both
    // partial and missing fields are covered.
    for (size_t drop : {1u, 4u, 20u}) {
        EXPECT_FALSE(dbgclient::DecodeTesselTrace(Cut(writer.Data(), drop), trace)) << drop;
    }
    // A count far past the payload fails without reading.
    EXPECT_FALSE(dbgclient::DecodeTesselTrace(PayloadWriter().Int32(0).Int32(0x7fffffff).Data(), trace));
    std::vector<uint8_t> extra = writer.Data();
    extra.push_back(0);
    EXPECT_FALSE(dbgclient::DecodeTesselTrace(extra, trace));
}

TEST(TesselDecodersTest, DrawStateWithASharedBufferAndNoCamera)
{
    PayloadWriter writer;
    writer.Int32(3).Int8(0);
    // i % 5 is 0 at 0, 5, 10 and 15, the diagonal of a 4 x 4 matrix, so this writes four identity
    // matrices, 256 bytes.
    for (int m = 0; m < 4; ++m)
        for (int i = 0; i < 16; ++i)
            Float(writer, i % 5 == 0 ? 1.0f : 0.0f);
    const std::vector<uint8_t> vertices = {1, 2, 3, 4, 5, 6, 7, 8};
    writer.Int32(2);
    Buffer(writer, 100, vertices, true);
    // An absent buffer is this single zero byte with no fields after it. It still takes its place
    // in streamBuffers, which keeps the positions in that list true.
    writer.Int8(0);
    writer.Int32(4).Int32(0).Int32(2);
    writer.Int32(0).Int32(6).Int8(3).Int8(0).Int8(20).Int8(0).Int32(0).Int32(0).Int8(0);
    // The closing 1 announces a range, so six floats have to come next; the stream before closes
    // with 0 and has none. range[3] is the first of the three ones.
    writer.Int32(1).Int32(6).Int8(2).Int8(0).Int8(20).Int8(0).Int32(12).Int32(0).Int8(1);
    for (float v : {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f})
        Float(writer, v);
    writer.Int32(4).Int32(1).Int32(0).Int32(2).Int32(6).Int32(0).Int32(4);
    Buffer(writer, 200, {0, 0, 1, 0}, true);
    dbgclient::TesselDrawState state;
    ASSERT_TRUE(dbgclient::DecodeTesselDrawState(writer.Data(), state));
    EXPECT_FALSE(state.hasCamera);
    ASSERT_EQ(state.streamBuffers.size(), 2u);
    EXPECT_TRUE(state.streamBuffers[0].present);
    EXPECT_EQ(state.streamBuffers[0].contents, vertices);
    EXPECT_FALSE(state.streamBuffers[1].present);
    ASSERT_EQ(state.streams.size(), 2u);
    EXPECT_EQ(state.streams[1].offset, 12);
    EXPECT_TRUE(state.streams[1].hasRange);
    EXPECT_EQ(state.streams[1].range[3], 1.0f);
    EXPECT_EQ(state.indexBuffer.id, 200);
    EXPECT_FALSE(dbgclient::FormatTesselDrawState(state).empty());
    // Counted from the end, 1 cuts into the index bytes, 5 take them and the flag in front, 30
    // leave two bytes of the 32-byte index buffer record, and 100 leave the first five bytes of
    // the second stream.
    for (size_t drop : {1u, 5u, 30u, 100u}) {
        EXPECT_FALSE(dbgclient::DecodeTesselDrawState(Cut(writer.Data(), drop), state)) << drop;
    }
}

TEST(TesselDecodersTest, TexturesTilesImagesAndScene)
{
    PayloadWriter texture;
    texture.Int32(1).Int32(2).Int8(7).Int8(0).String("t.png").String("?").Int32(8).Int32(4).Int32(128).Int32(128);
    // The last three numbers describe the thumbnail: 0 x 0 x 4 is no bytes, so the payload is
    // complete here and the thumbnail empty.
    texture.Int8(0).Int32(0).String("A8R8G8B8").String("A8R8G8B8").Int8(1).Int32(0).Int32(0).Int32(4);
    dbgclient::TesselTexture decoded;
    ASSERT_TRUE(dbgclient::DecodeTesselTexture(texture.Data(), decoded));
    EXPECT_EQ(decoded.id, 7);
    EXPECT_EQ(decoded.registeredName, "?");
    EXPECT_TRUE(decoded.thumbnail.empty());
    // A thumbnail announced but not sent.
    PayloadWriter cut;
    cut.Int32(1).Int32(2).Int8(7).Int8(0).String("t.png").String("?").Int32(8).Int32(4).Int32(128).Int32(128);
    // The same fields now promise 128 x 128 x 4 = 65536 bytes, and the payload ends at once.
    cut.Int8(0).Int32(0).String("A8R8G8B8").String("A8R8G8B8").Int8(1).Int32(128).Int32(128).Int32(4);
    EXPECT_FALSE(dbgclient::DecodeTesselTexture(cut.Data(), decoded));

    PayloadWriter tile;
    // A piece of 1 x 2 pixels at 4 bytes needs 8 bytes, just what the next two Int32 supply, so
    // losing one is enough to fail.
    tile.Int8(3).Int8(0).Int8(1).Int8(0).Int32(500).Int32(150).Int32(256).Int32(0).Int32(1).Int32(2).Int32(4);
    tile.Int32(0x01020304).Int32(0x05060708);
    dbgclient::TesselTile decodedTile;
    ASSERT_TRUE(dbgclient::DecodeTesselTile(tile.Data(), decodedTile));
    EXPECT_EQ(decodedTile.x, 256u);
    EXPECT_EQ(decodedTile.pixels.size(), 8u);
    EXPECT_FALSE(dbgclient::DecodeTesselTile(Cut(tile.Data(), 1), decodedTile));

    // The depth image carries near and far; a header alone is a failed read.
    PayloadWriter depth;
    // One writer grows through three stages, so the order of the steps matters. 2 x 1 x 4 asks for
    // 8 bytes of pixels: with none the header still decodes and pixels stays empty, with exactly 8
    // it decodes in full, and a ninth byte is refused. Callers have to look at pixels to tell a
    // failed read from an image.
    depth.Int32(2).Int32(1).Int32(4);
    Float(depth, 1000000.0f);
    Float(depth, -10000000.0f);
    dbgclient::TesselImage image;
    ASSERT_TRUE(dbgclient::DecodeTesselImage(44, depth.Data(), image));
    EXPECT_EQ(image.nearValue, 1000000.0f);
    EXPECT_TRUE(image.pixels.empty());
    depth.Int32(0).Int32(0);
    ASSERT_TRUE(dbgclient::DecodeTesselImage(44, depth.Data(), image));
    EXPECT_EQ(image.pixels.size(), 8u);
    depth.Int8(0);
    EXPECT_FALSE(dbgclient::DecodeTesselImage(44, depth.Data(), image));

    PayloadWriter scene;
    // No node count is sent; the decoder goes on to the end of the payload. root announces 2
    // children while one node follows, and that is accepted, so children is a reported number and
    // not a checked one.
    scene.String("").String("root").String("").Int32(2);
    scene.String("").String("cam_").String("camera").Int32(0);
    std::vector<dbgclient::TesselSceneNode> nodes;
    ASSERT_TRUE(dbgclient::DecodeTesselScene(scene.Data(), nodes));
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].children, 2u);
    EXPECT_FALSE(dbgclient::DecodeTesselScene(Cut(scene.Data(), 2), nodes));
}

}  // namespace

namespace capturedecoders {

using dbgclient::PayloadWriter;

TEST(TesselDecodersTest, NamedScopesAndCaptureResults)
{
    PayloadWriter names;
    names.Int32(2).String("shadows").String("hud");
    std::vector<std::string> decodedNames;
    ASSERT_TRUE(dbgclient::DecodeTesselNamedScopes(names.Data(), decodedNames));
    EXPECT_EQ(decodedNames, (std::vector<std::string>{"shadows", "hud"}));

    PayloadWriter results;
    results.Int32(8).Int32(2);
    results.String("[All]").Int64(1500).Int8(0).Int8(0).Int8(0).Int32(0).Int32(1000000).Int8(0);
    // Two flag bytes are 1 here, the middle one of the three after the duration and the one after
    // lastDraw. rasterOff and nameFilter must pick them up while drawOff stays 0, which a decoder
    // one byte out of step would get wrong.
    results.String("hud").Int64(700).Int8(0).Int8(1).Int8(0).Int32(0).Int32(1000000).Int8(1);
    dbgclient::TesselCaptureResults decoded;
    ASSERT_TRUE(dbgclient::DecodeTesselCaptureResults(results.Data(), decoded));
    EXPECT_EQ(decoded.framesPerVariant, 8);
    ASSERT_EQ(decoded.records.size(), 2u);
    EXPECT_EQ(decoded.records[0].duration, 1500);
    EXPECT_EQ(decoded.records[1].label, "hud");
    EXPECT_TRUE(decoded.records[1].rasterOff && decoded.records[1].nameFilter && !decoded.records[1].drawOff);
    EXPECT_EQ(decoded.records[1].lastDraw, 1000000);

    // Rows for both decoders share the table, and results selects which one is called. Cutting a
    // byte from names takes the closing zero of "hud", so a string without its end has to be
    // refused.
    const struct {
        const char* label;
        bool results;
        std::vector<uint8_t> payload;
    } refused[] = {
        {"names cut", false, Cut(names.Data(), 1)},
        {"names count past the end", false, PayloadWriter().Int32(0x7FFFFFFF).String("x").Data()},
        {"names with bytes left", false, PayloadWriter().Int32(0).Int8(1).Data()},
        {"results cut", true, Cut(results.Data(), 1)},
        {"results without their count", true, PayloadWriter().Int32(8).Data()},
        {"results count past the end", true, PayloadWriter().Int32(8).Int32(1000).String("x").Data()},
        {"negative count", true, PayloadWriter().Int32(8).Int32(-1).Data()},
        {"results with bytes left", true, PayloadWriter().Int32(8).Int32(0).Int8(0).Data()},
    };
    for (const auto& c : refused) {
        // Adds the row's label to a failure, which would otherwise show just the shared line in
        // the loop.
        SCOPED_TRACE(c.label);
        if (c.results)
            EXPECT_FALSE(dbgclient::DecodeTesselCaptureResults(c.payload, decoded));
        else
            EXPECT_FALSE(dbgclient::DecodeTesselNamedScopes(c.payload, decodedNames));
    }
}

}  // namespace capturedecoders

namespace animatordecoders {

// Messages 65, 66 and 67, whole, cut short, with counts past the payload and
// with a tree nested deeper than any animator builds.
TEST(TesselDecodersTest, AnimatorListDetailsAndState)
{
    PayloadWriter list;
    list.Int32(2).String("0x10").Int32(7).String("0x20").Int32(9);
    std::vector<dbgclient::TesselAnimator> animators;
    ASSERT_TRUE(dbgclient::DecodeTesselAnimatorList(list.Data(), animators));
    ASSERT_EQ(animators.size(), 2u);
    EXPECT_EQ(animators[1].name, "0x20");
    EXPECT_EQ(animators[1].id, 9u);

    PayloadWriter details;
    details.Int32(1).String("walk.bdae").Int32(1).String("walk").Int32(0).Int32(30);
    // The tree comes depth first, a node being a name, a number and its count of children. root
    // announces 2, so a and b both get depth 1, and nodes holds the three in the order they were
    // sent.
    details.String("root").Int32(4).Int32(2).String("a").Int32(1).Int32(0).String("b").Int32(2).Int32(0);
    dbgclient::TesselAnimatorDetails decoded;
    ASSERT_TRUE(dbgclient::DecodeTesselAnimatorDetails(details.Data(), decoded));
    ASSERT_EQ(decoded.nodes.size(), 3u);
    EXPECT_EQ(decoded.nodes[2].name, "b");
    EXPECT_EQ(decoded.nodes[2].depth, 1);
    EXPECT_EQ(decoded.sources[0].clips[0].second, 30u);

    PayloadWriter state;
    // The fields up to the weight take 4 + 4 + 1 + 4 = 13 bytes. Of the 12 after them, 8 come out
    // as tree, kept as raw bytes, and the last Int32 matches the nodeCount of 1.
    state.Int32(5).Int32(0).Int8(1);
    Float(state, 0.5f).Int32(-1).Int32(-1).Int32(1);
    dbgclient::TesselAnimatorState decodedState;
    ASSERT_TRUE(dbgclient::DecodeTesselAnimatorState(state.Data(), decodedState));
    EXPECT_EQ(decodedState.time, 5);
    EXPECT_EQ(decodedState.weight, 0.5f);
    EXPECT_EQ(decodedState.tree.size(), 8u);
    EXPECT_EQ(decodedState.nodeCount, 1u);

    // A hundred nodes with one child each, then a leaf. The payload is complete and its counts are
    // right, so the nesting depth is the one reason left to refuse it; without such a limit, input
    // could drive a recursive reader as deep as it liked.
    PayloadWriter deep;
    deep.Int32(0);
    for (int i = 0; i < 100; ++i)
        deep.String("n").Int32(0).Int32(1);
    deep.String("leaf").Int32(0).Int32(0);
    PayloadWriter huge;
    huge.Int32(0x7FFFFFFF).String("x").Int32(1);
    // A root that claims a million children with no bytes behind them.
    PayloadWriter hugeTree;
    hugeTree.Int32(0).String("root").Int32(0).Int32(1000000);

    // type selects the decoder. The second argument of Cut is how much to drop, so size() - 13
    // keeps the first 13 bytes, which end with the weight, and size() - 5 keeps the time and one
    // byte more.
    const struct {
        const char* label;
        int32_t type;
        std::vector<uint8_t> payload;
    } refused[] = {
        {"list cut", 65, Cut(list.Data(), 1)},
        {"list count past the end", 65, huge.Data()},
        {"list with bytes left", 65, PayloadWriter().Int32(0).Int8(1).Data()},
        {"details cut", 66, Cut(details.Data(), 1)},
        {"details with no tree", 66, PayloadWriter().Int32(0).Data()},
        {"tree too deep", 66, deep.Data()},
        {"children past the end", 66, hugeTree.Data()},
        {"state without its count", 67, Cut(state.Data(), state.Data().size() - 13)},
        {"state cut", 67, Cut(state.Data(), state.Data().size() - 5)},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.label);
        if (c.type == 65)
            EXPECT_FALSE(dbgclient::DecodeTesselAnimatorList(c.payload, animators));
        else if (c.type == 66)
            EXPECT_FALSE(dbgclient::DecodeTesselAnimatorDetails(c.payload, decoded));
        else
            EXPECT_FALSE(dbgclient::DecodeTesselAnimatorState(c.payload, decodedState));
    }
}

// Message 68: two columns, a frame with a 1 x 2 image and an emptied one,
// one draw linking one coverage of a 1 x 1 box.
TEST(TesselDecodersTest, AnalyzerCaptureAndItsBadForms)
{
    // Builds a whole capture in which the arguments set the two references from the draw, the one
    // from the coverage, and the pixel size. A bad form can then differ from the good one in a
    // single number.
    const auto capture = [](uint32_t drawFrame, int32_t link, uint32_t coverageDraw, int32_t bytesPerPixel) {
        PayloadWriter writer;
        writer.Int32(2).String("cpu_draw_rank").String("fb_sample_filled");
        // FB is 1 x 2 at 4 bytes a pixel, so 8 bytes follow. RTT has a size of 4 x 4 but 0 bytes a
        // pixel, so its record goes straight on to the draws.
        writer.Int32(2).String("FB").Int32(1).Int32(2).Int32(0).Int32(0).Int32(bytesPerPixel);
        for (uint32_t i = 0; i < 8; ++i)
            writer.Int8(int8_t(i));
        writer.String("RTT").Int32(4).Int32(4).Int32(0).Int32(0).Int32(0);
        writer.Int32(1).Int32(int32_t(drawFrame)).Int32(2).Int32(1).Int32(1).Int32(1).Int32(1).Int32(link);
        writer.Int32(1).Int32(int32_t(coverageDraw)).Int32(0).Int32(1).Int32(1).Int32(1).Int32(1).Int32(2);
        writer.Int32(0).Int32(0);
        return writer.Data();
    };
    dbgclient::TesselAnalyzerCapture decoded;
    ASSERT_TRUE(dbgclient::DecodeTesselAnalyzerCapture(capture(0, 0, 0, 4), decoded));
    EXPECT_EQ(decoded.columns, (std::vector<std::string>{"cpu_draw_rank", "fb_sample_filled"}));
    ASSERT_EQ(decoded.frames.size(), 2u);
    EXPECT_EQ(decoded.frames[0].pixels, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(decoded.frames[1].pixels.empty());
    ASSERT_EQ(decoded.draws.size(), 1u);
    EXPECT_EQ(decoded.value(decoded.draws[0], "fb_sample_filled"), 1);
    // Asking for a column the capture does not have gives 0, so a caller cannot tell it from a
    // column whose value is 0.
    EXPECT_EQ(decoded.value(decoded.draws[0], "gpu_sample_passed"), 0);
    EXPECT_EQ(decoded.link(decoded.draws[0], "fb_sample_filled"), 0);
    ASSERT_EQ(decoded.coverages.size(), 1u);
    EXPECT_EQ(decoded.coverages[0].y, 1u);
    EXPECT_EQ(decoded.coverages[0].pixelCount, 1);
    // The limits that are still valid: 1 is the last of the two frames, and a link of -1 is
    // accepted although it names no coverage.
    EXPECT_TRUE(dbgclient::DecodeTesselAnalyzerCapture(capture(1, -1, 0, 4), decoded));

    // The bad references are one past the end: frame 2 of two, coverage 1 of one, draw 1 of one.
    // With 3 bytes a pixel the builder still sends 8 image bytes, where 1 x 2 x 3 would be 6.
    const struct {
        const char* name;
        std::vector<uint8_t> payload;
    } bad[] = {
        {"cut short", Cut(capture(0, 0, 0, 4), 1)},
        {"an image not of four bytes a pixel", capture(0, 0, 0, 3)},
        {"draw of a frame past the list", capture(2, 0, 0, 4)},
        {"link past the coverages", capture(0, 1, 0, 4)},
        {"coverage of a draw past the list", capture(0, 0, 1, 4)},
        {"empty", {}},
    };
    for (const auto& c : bad)
        EXPECT_FALSE(dbgclient::DecodeTesselAnalyzerCapture(c.payload, decoded)) << c.name;
}

}  // namespace animatordecoders
