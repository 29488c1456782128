#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "SwfTestSupport.h"
#include "support/RecordingRenderHandler.h"
#include "swfcore/render/BitmapInfo.h"
#include "swfcore/render/DrawRequest.h"
#include "swfcore/render/PendingList.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/render/RenderTweakables.h"
#include "zkf/debugger/Tweakable.h"
#include "zkf/debugger/TweakersModule.h"

namespace {

using swftest::RecordingRenderHandler;

// Puts the tweakables back to their defaults around each test.
class Batching : public ::testing::Test {
protected:
    void SetUp() override
    {
        swfcore::render_tweakables().reset();
        handler.setVisibleRect(swfcore::Rect{0, 100, 0, 100});
    }
    void TearDown() override { swfcore::render_tweakables().reset(); }

    // A quad request over (x, y) .. (x + w, y + h) filled with `bitmap`.
    void queueQuad(float x, float y, float w, float h, swfcore::BitmapInfo* bitmap)
    {
        auto& points = storage.emplace_back(std::vector<float>{x, y, x + w, y, x, y + h, x + w, y + h});
        swfcore::DrawRequest request;
        request.kind = swfcore::DrawRequest::kTriangles;
        request.coordinates = points.data();
        request.indices = kQuadIndices;
        request.vertexCount = 4;
        request.indexCount = 6;
        request.xMin = x;
        request.xMax = x + w;
        request.yMin = y;
        request.yMax = y + h;
        handler.state().fillBitmap = bitmap;
        handler.appendBatch(request);
    }

    // The x of every replayed fill, in order, from the drawMesh log.
    std::string drawnXs() const
    {
        std::string out;
        for (const auto& call : handler.calls) {
            if (call.name != "drawMesh") {
                continue;
            }
            // kind, vertices, indices, then xMin.
            size_t at = 0;
            for (int skip = 0; skip < 3; ++skip) {
                at = call.args.find(' ', at) + 1;
            }
            out += (out.empty() ? "" : " ") + call.args.substr(at, call.args.find(' ', at) - at);
        }
        return out;
    }

    static constexpr uint16_t kQuadIndices[6] = {0, 1, 2, 1, 2, 3};
    RecordingRenderHandler handler;
    std::vector<std::vector<float>> storage;
    swfcore::BitmapInfo texture1{3, 8, 8, swfcore::String()};
    swfcore::BitmapInfo texture2{3, 16, 16, swfcore::String()};
};

// Entries move later past entries they do not overlap, to stand behind the
// last entry with their key; an overlap pins them.
TEST_F(Batching, EntriesMoveBehindTheirLastMatchUnlessSomethingOverlaps)
{
    struct Case {
        const char* name;
        float bX;
        float bY;
        const char* order;
    };
    const Case cases[] = {
        {"apart", 30, 0, "30 60 0"},
        {"B overlaps A", 5, 5, "0 5 60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handler.calls.clear();
        queueQuad(0, 0, 10, 10, &texture1);        // A
        queueQuad(c.bX, c.bY, 10, 10, &texture2);  // B
        queueQuad(60, 0, 10, 10, &texture1);       // C
        handler.flushPending();
        // Each fill shows by its xMin: B, C, A when apart, so C and A share
        // a draw call.
        EXPECT_EQ(drawnXs(), c.order);
    }
}

// "Move to top" merges consecutive requests with equal keys into one entry;
// off, each stays an entry of its own. "Enabled" off replays in queue order.
TEST_F(Batching, MoveToTopAndEnabledSwitches)
{
    for (bool moveToTop : {true, false}) {
        SCOPED_TRACE(moveToTop);
        swfcore::render_tweakables().moveToTop = moveToTop;
        queueQuad(0, 0, 10, 10, &texture1);
        queueQuad(20, 0, 10, 10, &texture1);
        EXPECT_EQ(handler.getPendingList().entries.size(), moveToTop ? 1u : 2u);
        EXPECT_EQ(handler.getPendingList().records.size(), 2u);
        handler.flushPending();
        EXPECT_TRUE(handler.getPendingList().entries.empty());
    }
    swfcore::render_tweakables().moveToTop = true;
    swfcore::render_tweakables().spatialBatching = false;
    handler.calls.clear();
    queueQuad(0, 0, 10, 10, &texture1);
    queueQuad(30, 0, 10, 10, &texture2);
    queueQuad(60, 0, 10, 10, &texture1);
    handler.flushPending();
    EXPECT_EQ(drawnXs(), "0 30 60");
}

// A box touching the visible rectangle is kept; a pixel outside it is
// dropped; the immediate byte draws at once, culling or not.
TEST_F(Batching, CullingKeepsTouchingBoxesAndImmediateBypassesIt)
{
    queueQuad(100, 40, 10, 10, &texture1);
    queueQuad(-10, 40, 10, 10, &texture1);
    queueQuad(101, 40, 10, 10, &texture1);
    queueQuad(40, -11, 10, 10, &texture1);
    EXPECT_EQ(handler.getPendingList().records.size(), 2u);
    handler.flushPending();
    EXPECT_EQ(drawnXs(), "100 -10");

    handler.calls.clear();
    const float points[8] = {200, 200, 210, 200, 200, 210, 210, 210};
    swfcore::DrawRequest outside;
    outside.immediate = 1;
    outside.coordinates = points;
    outside.indices = kQuadIndices;
    outside.vertexCount = 4;
    outside.indexCount = 6;
    outside.xMin = outside.yMin = 200;
    outside.xMax = outside.yMax = 210;
    handler.appendBatch(outside);
    EXPECT_EQ(drawnXs(), "200");
    EXPECT_TRUE(handler.getPendingList().records.empty());
}

// Under a mask, a quad covering the visible rectangle is drawn as that
// rectangle (a 4-point strip); what follows the mask is culled against the
// mask's bounds, and disabling the mask brings the outer rectangle back.
TEST_F(Batching, MasksMinimizeCoveringQuadsAndCullAgainstTheirBounds)
{
    handler.beginMaskPending();
    queueQuad(10, 10, 20, 20, &texture1);
    handler.endMaskPending();
    EXPECT_EQ(handler.getClipDepth(), 2);
    EXPECT_EQ(handler.getVisibleRect().xMin, 10);
    EXPECT_EQ(handler.getVisibleRect().xMax, 30);

    queueQuad(40, 40, 10, 10, &texture1);  // outside the mask's bounds
    EXPECT_TRUE(handler.getPendingList().records.empty());

    handler.calls.clear();
    queueQuad(-50, -50, 200, 200, &texture1);
    handler.flushPending();
    // A strip of four points spanning the visible rectangle.
    std::string meshes;
    for (const auto& call : handler.calls) {
        if (call.name == "drawMesh") {
            meshes = call.args;
        }
    }
    EXPECT_EQ(meshes, "1 4 0 10 30 10 30");

    // Without the switch the quad is drawn as it is.
    swfcore::render_tweakables().minimizeMaskedQuads = false;
    handler.calls.clear();
    queueQuad(-50, -50, 200, 200, &texture1);
    handler.flushPending();
    EXPECT_EQ(drawnXs(), "-50");

    handler.disableMaskPending();
    EXPECT_EQ(handler.getClipDepth(), 1);
    EXPECT_EQ(handler.getVisibleRect().xMax, 100);
}

// "Bounding Box" adds one white five-point line strip per replayed entry.
TEST_F(Batching, BoundingBoxDrawsOneStripPerEntry)
{
    swfcore::render_tweakables().boundingBox = true;
    queueQuad(0, 0, 10, 10, &texture1);
    queueQuad(30, 0, 10, 10, &texture2);
    handler.flushPending();
    int strips = 0;
    for (const auto& call : handler.calls) {
        if (call.name == "drawMesh" && call.args.compare(0, 4, "2 5 ") == 0) {
            ++strips;
        }
    }
    EXPECT_EQ(strips, 2);
}

// More entries than 16-bit order positions can count are each replayed
// exactly once.
TEST_F(Batching, ListsPastSixteenBitsReplayEveryEntryOnce)
{
    swfcore::render_tweakables().moveToTop = false;
    swfcore::render_tweakables().spatialBatching = false;
    constexpr int kEntries = 70000;
    const float points[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    swfcore::DrawRequest request;
    request.coordinates = points;
    request.indices = kQuadIndices;
    request.vertexCount = 4;
    request.indexCount = 6;
    request.xMax = request.yMax = 1;
    for (int i = 0; i < kEntries; ++i) {
        handler.appendBatch(request);
    }
    handler.flushPending();
    int draws = 0;
    for (const auto& call : handler.calls) {
        draws += call.name == "drawMesh" ? 1 : 0;
    }
    EXPECT_EQ(draws, kEntries);
}

// Logs which request each drawMesh replays, by its coordinates.
class ReplayLog : public RecordingRenderHandler {
public:
    void drawMesh(const swfcore::DrawRequest& request) override
    {
        drawn.push_back(request.coordinates);
        RecordingRenderHandler::drawMesh(request);
    }
    std::vector<const float*> drawn;
};

// The replay order the batching rule gives, written as plainly as it reads:
// from the last entry down, scan later positions up to the first overlap
// (touching edges overlap), then move the entry behind its last match, or
// with "Move to top" before the last movable entry.
std::vector<const float*> ruleOrder(const swfcore::PendingList& list, bool moveToTop)
{
    std::vector<swfcore::PendingEntry> entries = list.entries;
    std::vector<int32_t> order(entries.size());
    std::iota(order.begin(), order.end(), 0);
    const int32_t count = int32_t(entries.size());
    for (int32_t i = count - 1; i >= 0; --i) {
        swfcore::PendingEntry& e = entries[size_t(i)];
        const swfcore::PendingKey& key = list.records[size_t(e.firstRecord)].key;
        int32_t target = i;
        int32_t lastMatch = -1;
        for (int32_t j = i + 1; j < count; ++j) {
            const swfcore::PendingEntry& o = entries[size_t(order[size_t(j)])];
            if (!(o.xMin > e.xMax || o.xMax < e.xMin || o.yMin > e.yMax || o.yMax < e.yMin)) {
                break;
            }
            if (moveToTop && o.movable) {
                target = j - 1;
            }
            if (list.records[size_t(o.firstRecord)].key == key) {
                e.movable = false;
                lastMatch = j;
            }
        }
        if (lastMatch >= 0) {
            target = lastMatch;
        }
        std::rotate(order.begin() + i, order.begin() + i + 1, order.begin() + target + 1);
        order[size_t(target)] = i;
    }
    std::vector<const float*> drawn;
    for (int32_t index : order) {
        const swfcore::PendingEntry& e = entries[size_t(index)];
        for (int32_t r = 0; r < e.recordCount; ++r) {
            drawn.push_back(list.records[size_t(e.firstRecord + r)].request.coordinates);
        }
    }
    return drawn;
}

// Scenes of quads on a coarse grid (so that boxes overlap, touch or stand
// apart) over four keys, short and past the stack-held order: the replay
// keeps the rule's order, ties and all.
TEST(BatchingOrder, ReplayFollowsTheRuleInRandomScenes)
{
    static constexpr uint16_t kIndices[6] = {0, 1, 2, 1, 2, 3};
    swfcore::BitmapInfo textures[3] = {
        {3, 8, 8, swfcore::String()}, {3, 16, 16, swfcore::String()}, {3, 32, 32, swfcore::String()}};
    for (bool moveToTop : {true, false}) {
        for (int32_t count : {2, 7, 40, 300}) {
            for (uint32_t seed = 1; seed <= 12; ++seed) {
                SCOPED_TRACE(testing::Message() << "moveToTop " << moveToTop << " count " << count << " seed " << seed);
                swfcore::render_tweakables().reset();
                swfcore::render_tweakables().moveToTop = moveToTop;
                ReplayLog handler;
                handler.setVisibleRect(swfcore::Rect{0, 200, 0, 200});
                std::mt19937 random(seed * 7919u + uint32_t(count));
                std::vector<std::vector<float>> storage(static_cast<size_t>(count));
                for (int32_t i = 0; i < count; ++i) {
                    const float x = float(random() % 16) * 10.0f;
                    const float y = float(random() % 16) * 10.0f;
                    const float side = float(5 + random() % 3 * 5);
                    storage[size_t(i)] = {x, y, x + side, y, x, y + side, x + side, y + side};
                    swfcore::DrawRequest request;
                    request.kind = swfcore::DrawRequest::kTriangles;
                    request.coordinates = storage[size_t(i)].data();
                    request.indices = kIndices;
                    request.vertexCount = 4;
                    request.indexCount = 6;
                    request.xMin = x;
                    request.xMax = x + side;
                    request.yMin = y;
                    request.yMax = y + side;
                    const uint32_t which = random() % 4;
                    handler.state().fillBitmap = which < 3 ? &textures[which] : nullptr;
                    handler.appendBatch(request);
                }
                const std::vector<const float*> expected = ruleOrder(handler.getPendingList(), moveToTop);
                handler.flushPending();
                EXPECT_EQ(handler.drawn, expected);
            }
        }
    }
    swfcore::render_tweakables().reset();
}

TEST(BatchingQuads, QuadIntersectsRect)
{
    struct Case {
        const char* name;
        float c[4][2];
        bool hits;
    };
    const Case cases[] = {
        {"corner inside", {{5, 5}, {50, 5}, {5, 50}, {50, 50}}, true},
        {"covers it", {{-10, -10}, {30, -10}, {-10, 30}, {30, 30}}, false},
        {"edge crosses", {{-10, 5}, {30, 5}, {-10, 30}, {30, 30}}, true},
        {"far away", {{50, 50}, {60, 50}, {50, 60}, {60, 60}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(swfcore::quadIntersectsRect(c.c[0], c.c[1], c.c[2], c.c[3], 0, 20, 0, 20), c.hits);
    }
}

// The tool edits the switches through the tweakable "SwfCore Render": its
// groups and names are the tool's, its values the members the renderer reads.
TEST_F(Batching, TweakableEditsTheSwitchesInPlace)
{
    swfcore::register_render_tweakables();
    swfcore::register_render_tweakables();
    zkf::debugger::Tweakable* tweakable = zkf::debugger::TweakersModule::GetInstance()->FindByName("SwfCore Render");
    ASSERT_NE(tweakable, nullptr);
    struct Case {
        const char* document;
        bool (*member)();
    };
    const Case cases[] = {
        {"<group name=\"Default\" ><bool name=\"Bounding Box\" value=\"true\" /></group>",
         [] { return swfcore::render_tweakables().boundingBox; }},
        {"<group name=\"Default\" ><group name=\"Spatial Batching\" ><bool name=\"Enabled\" value=\"false\" "
         "/></group></group>",
         [] { return !swfcore::render_tweakables().spatialBatching; }},
        {"<group name=\"Default\" ><group name=\"Spatial Batching\" ><bool name=\"Move to top\" value=\"false\" "
         "/></group></group>",
         [] { return !swfcore::render_tweakables().moveToTop; }},
        {"<group name=\"Default\" ><bool name=\"Minimize Masked Quads\" value=\"false\" /></group>",
         [] { return !swfcore::render_tweakables().minimizeMaskedQuads; }},
        {"<group name=\"Default\" ><group name=\"Filters\" ><bool name=\"Blur\" value=\"false\" /></group></group>",
         [] { return !swfcore::render_tweakables().blur(); }},
        {"<group name=\"Default\" ><group name=\"Filters\" ><bool name=\"Displacement Map\" value=\"false\" "
         "/></group></group>",
         [] { return !swfcore::render_tweakables().displacementMap(); }},
        {"<group name=\"Default\" ><group name=\"Filters\" ><bool name=\"Color Matrix\" value=\"false\" "
         "/></group></group>",
         [] { return !swfcore::render_tweakables().colorMatrix(); }},
    };
    for (const Case& c : cases) {
        swfcore::render_tweakables().reset();
        EXPECT_FALSE(c.member()) << c.document;
        tweakable->ParseXml((std::string("<attributes >") + c.document + "</attributes>").c_str());
        EXPECT_TRUE(c.member()) << c.document;
    }
}

}  // namespace
