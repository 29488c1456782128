/*
 * Queues draw requests, reorders them so that requests with equal state end up together, and
 * replays them through the render handler. appendBatch boxes a request on the stage, drops it if
 * it lies outside the visible rectangle, and stores it with a copy of the state it needs. Records
 * are grouped into entries, each a run of neighbouring records with one box. renderPending works
 * out the order, replays every record and empties the list. The mask and render target calls drain
 * both queues before they switch anything, since queued draws belong to the earlier setting. The
 * clip stack supplies the visible rectangle used for culling.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "swfcore/core/ProfilerCategories.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/render/PendingList.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/render/RenderTweakables.h"
#include "swfcore/script/Player.h"
#include "zkf/core/ProfilerScope.h"

namespace swfcore {

namespace {

// Entries of this many or fewer keep their replay order on the stack.
constexpr int32_t kStackOrderEntries = 128;

// The render category, looked up once: every queued request opens a scope
// in it, and the categories live as long as the process.
const zkf::debugger::ProfilerCategory& render_category()
{
    static const zkf::debugger::ProfilerCategory& category = get_profiler_category(SPC_RENDER);
    return category;
}

// The direction of a vector, for the side choice of quadIntersectsRect.
float batching_angle(float x, float y)
{
    return std::atan2(y, x);
}

// Whether the infinite line through p and q crosses the rectangle.
bool line_crosses_rect(const float* p, const float* q, float xMin, float xMax, float yMin, float yMax)
{
    const float dx = q[0] - p[0];
    const float dy = q[1] - p[1];
    // A line this flat would make the comparison of y at both edges pointless, so its height alone
    // decides. Two coinciding points also end up here and count as a horizontal line.
    if (std::fabs(dy) < 0.0001f) {
        return p[1] >= yMin && p[1] <= yMax;
    }
    // Must come before classify, which divides by dx.
    if (std::fabs(dx) < 0.0001f) {
        return p[0] >= xMin && p[0] <= xMax;
    }
    auto classify = [&](float x) {
        const float y = p[1] + (x - p[0]) * dy / dx;
        if (y < yMin) {
            return -1;
        }
        return y > yMax ? 1 : 0;
    };
    const int atMin = classify(xMin);
    const int atMax = classify(xMax);
    // The line misses only if it passes both vertical edges on the same outer side. For a
    // rectangle of 0..10 by 0..10, a line with y = -5 at the left and 15 at the right gives -1 and
    // 1 and crosses; -5 and -1 give -1 twice and miss.
    return atMin != atMax || (atMin == 0 && atMax == 0);
}

// The request's box on the stage under a flat matrix (the same corners in
// the same order as the 3D case of stageBox). Written into `box` in place:
// every queued request passes here, and a box returned by value was built
// in vector registers and read back through a stalled store.
inline void flat_stage_box(const Matrix& m, const DrawRequest& request, Rect& box)
{
    // All four corners are needed because a rotation can make any of them the extreme. With a = 0,
    // b = -1, c = 1, d = 0 and no offset, a box of 0..4 by 0..2 becomes -2..0 by 0..4.
    const float xs[4] = {request.xMin, request.xMax, request.xMax, request.xMin};
    const float ys[4] = {request.yMin, request.yMin, request.yMax, request.yMax};
    float xMin = m.a * xs[0] + m.b * ys[0] + m.tx;
    float yMin = m.c * xs[0] + m.d * ys[0] + m.ty;
    float xMax = xMin;
    float yMax = yMin;
    for (int i = 1; i < 4; ++i) {
        const float x = m.a * xs[i] + m.b * ys[i] + m.tx;
        const float y = m.c * xs[i] + m.d * ys[i] + m.ty;
        xMin = std::min(xMin, x);
        yMin = std::min(yMin, y);
        xMax = std::max(xMax, x);
        yMax = std::max(yMax, y);
    }
    box.xMin = xMin;
    box.xMax = xMax;
    box.yMin = yMin;
    box.yMax = yMax;
}

}  // namespace

// Fills order with entry indices in replay order; it must have room for one per entry and stays
// untouched for an empty list. Entries are placed from last to first, so positions after i already
// hold the final order of the later ones. An entry may move back only as far as the first later
// entry it overlaps, which keeps the painting order where it shows. For keys A, B, A without
// overlaps the result is 1, 2, 0: B first, then both A entries together.
void pending_replay_order(PendingList& list, bool moveToTop, int32_t* order)
{
    const int32_t count = int32_t(list.entries.size());
    if (count == 0) {
        return;
    }
    // The entries already placed, by order position, as parallel arrays: the
    // scans below read only what they test, in a row, instead of reaching
    // through the order into the entries and their first records.
    constexpr size_t kBytesPerEntry = 4 * sizeof(float) + sizeof(uint32_t) + sizeof(uint64_t) + sizeof(int32_t) + 1;
    alignas(uint64_t) unsigned char stackBytes[kStackOrderEntries * kBytesPerEntry];
    std::unique_ptr<unsigned char[]> heapBytes;
    unsigned char* bytes = stackBytes;
    if (count > kStackOrderEntries) {
        heapBytes.reset(new unsigned char[size_t(count) * kBytesPerEntry]);
        bytes = heapBytes.get();
    }
    const size_t n = size_t(count);
    // The arrays are laid out from the widest alignment to the narrowest, so each starts aligned
    // for any n. For n = 3 they begin at bytes 0, 24, 36, 48, 60, 72, 84 and 96 and end at 99,
    // which is 3 times 33.
    auto* keyHigh = reinterpret_cast<uint64_t*>(bytes);
    auto* xMin = reinterpret_cast<float*>(keyHigh + n);
    float* xMax = xMin + n;
    float* yMin = xMax + n;
    float* yMax = yMin + n;
    auto* keyLow = reinterpret_cast<uint32_t*>(yMax + n);
    auto* entryAt = reinterpret_cast<int32_t*>(keyLow + n);
    auto* movableAt = reinterpret_cast<unsigned char*>(entryAt + n);

    // Whether the entry at position j overlaps the box (touching edges
    // count); written without short cuts so that a block of positions is
    // tested at once. A NaN edge overlaps everything.
    auto overlaps = [&](int32_t j, float exMin, float exMax, float eyMin, float eyMax) {
        return !(unsigned(xMin[j] > exMax) | unsigned(xMax[j] < exMin) | unsigned(yMin[j] > eyMax) |
                 unsigned(yMax[j] < eyMin));
    };
    constexpr int32_t kBlock = 16;
    for (int32_t i = count - 1; i >= 0; --i) {
        PendingEntry& e = list.entries[size_t(i)];
        // The first record speaks for the whole entry, because appendBatch only adds records of
        // the same key to it.
        const PendingKey& key = list.records[size_t(e.firstRecord)].key;
        // The scan stops at the first later entry that overlaps this one.
        int32_t stop = i + 1;
        // A hit only tells that something in the block overlaps; the single steps below find which
        // position, and also cover a tail shorter than a block. With 40 entries and i = 0 the
        // blocks start at 1 and 17, and positions from 33 on are tested one by one.
        while (stop + kBlock <= count) {
            unsigned any = 0;
            for (int32_t k = 0; k < kBlock; ++k) {
                any |= unsigned(overlaps(stop + k, e.xMin, e.xMax, e.yMin, e.yMax));
            }
            if (any != 0) {
                break;
            }
            stop += kBlock;
        }
        while (stop < count && !overlaps(stop, e.xMin, e.xMax, e.yMin, e.yMax)) {
            ++stop;
        }
        // Behind the last entry with the same key before the stop; without
        // one, "Move to top" lets it pass the last movable entry.
        int32_t target = i;
        int32_t j = stop - 1;
        while (j > i && !(keyLow[j] == key.low && keyHigh[j] == key.high)) {
            --j;
        }
        if (j > i) {
            target = j;
            // An entry that joins a run of its key stops being movable, so only the run's first
            // entry still is. The search below therefore lands before a run and does not split it.
            e.movable = false;
        } else if (moveToTop) {
            for (j = stop - 1; j > i; --j) {
                if (movableAt[j] != 0) {
                    // The entry ends up directly before the movable one, which keeps position j.
                    // If that one is at i + 1, nothing moves.
                    target = j - 1;
                    break;
                }
            }
        }
        // Positions i + 1 to target slide down by one to open a gap at target. The ranges overlap,
        // hence memmove, and all eight arrays must shift alike or a position would mix data of two
        // entries.
        const size_t moved = size_t(target - i);
        if (moved > 0) {
            const size_t from = size_t(i) + 1;
            std::memmove(keyHigh + i, keyHigh + from, moved * sizeof(uint64_t));
            std::memmove(xMin + i, xMin + from, moved * sizeof(float));
            std::memmove(xMax + i, xMax + from, moved * sizeof(float));
            std::memmove(yMin + i, yMin + from, moved * sizeof(float));
            std::memmove(yMax + i, yMax + from, moved * sizeof(float));
            std::memmove(keyLow + i, keyLow + from, moved * sizeof(uint32_t));
            std::memmove(entryAt + i, entryAt + from, moved * sizeof(int32_t));
            std::memmove(movableAt + i, movableAt + from, moved);
        }
        keyHigh[target] = key.high;
        xMin[target] = e.xMin;
        xMax[target] = e.xMax;
        yMin[target] = e.yMin;
        yMax[target] = e.yMax;
        keyLow[target] = key.low;
        entryAt[target] = i;
        movableAt[target] = e.movable ? 1 : 0;
    }
    std::memcpy(order, entryAt, n * sizeof(int32_t));
}

// One shared instance, built on the first call; a change through the reference affects later
// queueing and replay.
RenderTweakables& render_tweakables()
{
    static RenderTweakables tweakables;
    return tweakables;
}

// Equal keys mark requests worth drawing next to each other. The key only steers order and
// grouping, since replayRecord sets colour, bitmap and line width again for each record. That is
// why colour can be absent, and why line widths 2.2 and 2.9 may share a key after truncation to 2.
PendingKey pending_batch_key(const DrawRequest& request, const RenderState& state)
{
    PendingKey key;
    key.low = uint32_t(request.kind) | uint32_t(state.blendMode) << 8;
    const bool fill = request.kind == DrawRequest::kTriangles || request.kind == DrawRequest::kTriangleStrip;
    if (fill) {
        key.low |= uint32_t(state.clamp) << 16;
        key.high = uint64_t(reinterpret_cast<uintptr_t>(state.fillBitmap));
    } else if (request.kind == DrawRequest::kLineStrip) {
        key.high = uint64_t(int64_t(int32_t(state.lineWidth)));
    }
    return key;
}

// The corners may come in ring order or in strip order. The side tests use endless lines, so true
// can also be returned when a side would only reach the rectangle if extended. False means that no
// corner lies inside and none of the four lines crosses.
bool quadIntersectsRect(const float* c0, const float* c1, const float* c2, const float* c3, float xMin, float xMax,
                        float yMin, float yMax)
{
    for (const float* c : {c0, c1, c2, c3}) {
        if (c[0] >= xMin && c[0] <= xMax && c[1] >= yMin && c[1] <= yMax) {
            return true;
        }
    }
    const float a = batching_angle(c1[0] - c2[0], c1[1] - c2[1]);
    const float b = batching_angle(c0[0] - c3[0], c0[1] - c3[1]);
    const float difference = std::fabs(a - b);
    constexpr float kQuarter = 3.14159265f / 4.0f;
    // Tells the two corner orders apart. For a unit square in strip order, (0,0), (1,0), (0,1),
    // (1,1), the vectors c1 - c2 and c0 - c3 are diagonals at -45 and -135 degrees; the difference
    // of 90 selects c1-c3 and c0-c2 as sides. In ring order both vectors point the same way, the
    // difference is 0, and c0-c3 and c1-c2 are used.
    const bool crossed = difference >= kQuarter && difference <= 3.0f * kQuarter;
    const float* sides[4][2] = {{c0, c1}, {c2, c3}, {c1, crossed ? c3 : c2}, {c0, crossed ? c2 : c3}};
    if (!crossed) {
        sides[2][0] = c0;
        sides[2][1] = c3;
        sides[3][0] = c1;
        sides[3][1] = c2;
    }
    for (const auto& side : sides) {
        if (line_crosses_rect(side[0], side[1], xMin, xMax, yMin, yMax)) {
            return true;
        }
    }
    return false;
}

Rect RenderHandler::stageBox(const DrawRequest& request) const
{
    const bool threeD = !mIgnore3D && mTransforms.size() > 0;
    if (!threeD) {
        Rect box;
        flat_stage_box(mState.matrix, request, box);
        return box;
    }
    float corners[4][3] = {{request.xMin, request.yMin, 0.0f},
                           {request.xMax, request.yMin, 0.0f},
                           {request.xMax, request.yMax, 0.0f},
                           {request.xMin, request.yMax, 0.0f}};
    for (auto& c : corners) {
        // The order matters: the flat matrix first, then the 3D transforms, then the projection,
        // which needs the depth they produce. Without a root movie the transformed x and y are
        // used unprojected.
        mState.matrix.transformPoint(c[0], c[1], c[0], c[1]);
    }
    transformPoints3D(&corners[0][0], int32_t(sizeof corners[0]), 4);
    for (auto& c : corners) {
        if (mRootMovie != nullptr) {
            mRootMovie->projectToScreen(c[0], c[1], c[2], c[0], c[1]);
        }
    }
    Rect box;
    box.xMin = box.xMax = corners[0][0];
    box.yMin = box.yMax = corners[0][1];
    for (const auto& c : corners) {
        box.expandToPoint(c[0], c[1]);
    }
    return box;
}

void RenderHandler::appendBatch(const DrawRequest& request)
{
    const zkf::debugger::ProfilerScope scope("[SwfCore] append batch", nullptr, render_category());
    const bool threeD = !mIgnore3D && mTransforms.size() > 0;
    Rect box;
    if (threeD) {
        box = stageBox(request);
    } else {
        flat_stage_box(mState.matrix, request, box);
    }
    // Drawn at once through a list of its own, so it cannot disturb a queue that is being
    // replayed; mImmediate is set while a display object draws itself. This path skips the
    // visibility test, and the key can stay at its default because a single entry has nothing to
    // be sorted against.
    if (mImmediate || request.immediate != 0) {
        PendingList single;
        PendingRecord& record = single.records.emplace_back(PendingKey(), request, mState);
        if (mState.has3D) {
            record.state.matrix3D = 0;
            single.matrices3D.push_back(mState.matrix3D);
        }
        PendingEntry entry;
        entry.xMin = box.xMin;
        entry.xMax = box.xMax;
        entry.yMin = box.yMin;
        entry.yMax = box.yMax;
        entry.recordCount = 1;
        single.entries.push_back(entry);
        renderPending(single);
        return;
    }
    // Strict comparisons keep a box that merely touches the visible rectangle. Returning before
    // anything is stored keeps records and entries in step.
    if (box.xMin > mVisibleRect.xMax || box.xMax < mVisibleRect.xMin || box.yMax < mVisibleRect.yMin ||
        box.yMin > mVisibleRect.yMax) {
        return;
    }
    const bool displayObject = request.kind == DrawRequest::kDisplayObject;
    PendingList& list = displayObject && mRootMovie != nullptr && mRootMovie->keepsDisplayObjectsApart()
                            ? mDisplayObjectPending
                            : mPending;
    // Made in place from its parts: a record is 256 bytes, and a frame
    // queues thousands.
    PendingRecord& record = list.records.emplace_back(pending_batch_key(request, mState), request, mState);
    if (threeD || mState.has3D) {
        // The matrix is kept in a side array and the record stores its index, so flat records do
        // not carry one. The top of the transform stack takes precedence over the matrix in the
        // state.
        record.state.has3D = true;
        record.state.matrix3D = int32_t(list.matrices3D.size());
        list.matrices3D.push_back(threeD ? *getTopTransform() : mState.matrix3D);
    }
    const int32_t index = int32_t(list.records.size()) - 1;
    // A request with the key of the last entry just extends it. This works because its record was
    // appended right behind that entry's records: three equal fills and a line give entries (0, 3)
    // and (3, 1) as first record and count. Display objects always get their own entry.
    if (render_tweakables().moveToTop && !list.entries.empty() && !displayObject &&
        list.records[list.entries.back().firstRecord].key == record.key) {
        PendingEntry& last = list.entries.back();
        last.recordCount += 1;
        last.xMin = std::min(last.xMin, box.xMin);
        last.xMax = std::max(last.xMax, box.xMax);
        last.yMin = std::min(last.yMin, box.yMin);
        last.yMax = std::max(last.yMax, box.yMax);
        return;
    }
    PendingEntry entry;
    entry.xMin = box.xMin;
    entry.xMax = box.xMax;
    entry.yMin = box.yMin;
    entry.yMax = box.yMax;
    entry.firstRecord = index;
    entry.recordCount = 1;
    entry.movable = true;
    list.entries.push_back(entry);
}

// Replays and empties the list, then puts the state back, so callers find their matrix, colours
// and blend mode unchanged although replay overwrites them.
void RenderHandler::renderPending(PendingList& list)
{
    const zkf::debugger::ProfilerScope scope("[SwfCore] render pending entries", nullptr, render_category());
    const RenderState saved = mState;
    const int32_t count = int32_t(list.entries.size());
    if (count > 0) {
        const RenderTweakables& tweakables = render_tweakables();
        // 32-bit positions: a list of more than 65535 entries keeps every
        // entry exactly once.
        alignas(int32_t) unsigned char stackOrder[kStackOrderEntries * sizeof(int32_t)];
        Array<int32_t> order(stackOrder, kStackOrderEntries, Array<int32_t>::kSpillToHeap);
        order.resize(count);
        // The queued order is the fallback when spatial batching is off.
        for (int32_t i = 0; i < count; ++i) {
            order[i] = i;
        }
        if (tweakables.spatialBatching) {
            const zkf::debugger::ProfilerScope sortScope("[SwfCore] sort pending entries", nullptr, render_category());
            pending_replay_order(list, tweakables.moveToTop, order.data());
        }
        // Level 1 of the clip stack is the plain visible rectangle, so only a higher count means
        // that a mask is active.
        const bool masked = mClipTop > 1;
        for (int32_t position = 0; position < count; ++position) {
            // Copied by value, because a display object replayed below may cause entries to be
            // added while this one is in use.
            const PendingEntry entry = list.entries[order[position]];
            for (int32_t r = 0; r < entry.recordCount; ++r) {
                const PendingRecord& stored = list.records[size_t(entry.firstRecord + r)];
                if (stored.request.kind == DrawRequest::kDisplayObject) {
                    // A display-object record may queue more; copy before
                    // the arrays can move.
                    const PendingRecord record = stored;
                    const Matrix4x4* matrix3D = list.matrix3DOf(stored);
                    const Matrix4x4 matrix = matrix3D != nullptr ? *matrix3D : Matrix4x4();
                    replayRecord(record, matrix3D != nullptr ? &matrix : nullptr, entry, masked);
                } else {
                    replayRecord(stored, list.matrix3DOf(stored), entry, masked);
                }
            }
        }
        if (tweakables.boundingBox) {
            // Entry boxes are already in stage coordinates, so the outlines need an identity
            // matrix and no 3D transform. The fifth point repeats the first to close the
            // rectangle.
            setMatrix(Matrix());
            setColorTransform(ColorTransform());
            mIgnore3D = true;
            lineColor(RGBA());
            for (int32_t position = 0; position < count; ++position) {
                const PendingEntry& e = list.entries[order[position]];
                const float points[10] = {e.xMin, e.yMin, e.xMax, e.yMin, e.xMax,
                                          e.yMax, e.xMin, e.yMax, e.xMin, e.yMin};
                DrawRequest box;
                box.kind = DrawRequest::kLineStrip;
                box.coordinates = points;
                box.vertexCount = 5;
                box.xMin = e.xMin;
                box.xMax = e.xMax;
                box.yMin = e.yMin;
                box.yMax = e.yMax;
                drawMesh(box);
            }
            mIgnore3D = false;
        }
    }
    list.clear();
    mState = saved;
}

// Sets up the recorded state and draws one record. matrix3D must not be null when the record has
// 3D, as it is dereferenced unchecked.
void RenderHandler::replayRecord(const PendingRecord& record, const Matrix4x4* matrix3D, const PendingEntry& entry,
                                 bool masked)
{
    const RecordState& state = record.state;
    const DrawRequest& request = record.request;
    setBlendMode(state.blendMode);
    setMatrix(state.matrix);
    setColorTransform(state.colorTransform);
    // Either branch has its counterpart after the switch. A flat record ignores 3D so that
    // transforms still on the stack do not affect it.
    if (state.has3D) {
        pushTransform(*matrix3D, nullptr);
    } else {
        mIgnore3D = true;
    }
    switch (request.kind) {
    case DrawRequest::kTriangles:
    case DrawRequest::kTriangleStrip: {
        if (state.fillBitmap != nullptr) {
            fillBitmap(0, state.fillBitmap, state.fillBitmapMatrix, state.clamp);
        } else {
            fillColor(0, state.color);
        }
        const float visibleArea = (mVisibleRect.xMax - mVisibleRect.xMin) * (mVisibleRect.yMax - mVisibleRect.yMin);
        const float entryArea = (entry.xMax - entry.xMin) * (entry.yMax - entry.yMin);
        // Only an entry at least as large as the visible area can cover it. With 100 by 100
        // visible, an entry of 200 by 50 still passes, and the corner and side tests in
        // drawMinimizedQuad then decide.
        if (masked && render_tweakables().minimizeMaskedQuads && !state.has3D && request.vertexCount == 4 &&
            request.indexCount == 6 && !(visibleArea > entryArea)) {
            drawMinimizedQuad(request, state.matrix);
        } else {
            drawMesh(request);
        }
        break;
    }
    case DrawRequest::kLineStrip:
        lineColor(state.color);
        lineWidth(state.lineWidth);
        drawMesh(request);
        break;
    case DrawRequest::kDisplayObject:
        // While this is set, what the character queues from display is drawn on the spot, at its
        // proper place in the replay order, instead of landing in a list.
        mImmediate = true;
        state.restore(mState, matrix3D);
        if (request.character != nullptr) {
            request.character->display();
        }
        mImmediate = false;
        break;
    default:
        break;
    }
    if (state.has3D) {
        popTransform();
    } else {
        mIgnore3D = false;
    }
}

// Draws a large quad as just the visible rectangle when none of its corners or sides reaches into
// that rectangle; otherwise the quad is drawn as it is.
void RenderHandler::drawMinimizedQuad(const DrawRequest& quad, const Matrix& matrix)
{
    float corners[4][2];
    for (int32_t i = 0; i < 4; ++i) {
        matrix.transformPoint(corners[i][0], corners[i][1], quad.coordinates[2 * i], quad.coordinates[2 * i + 1]);
    }
    const Rect& v = mVisibleRect;
    if (quadIntersectsRect(corners[0], corners[1], corners[2], corners[3], v.xMin, v.xMax, v.yMin, v.yMax)) {
        drawMesh(quad);
        return;
    }
    Matrix inverse;
    // The current matrix still applies when the strip is drawn, so the stage corners are first
    // mapped back into the quad's own space.
    inverse.setInverse(matrix);
    float points[8];
    // Strip order, left to right and then down: the two triangles share the diagonal from the
    // second to the third corner.
    const float stage[4][2] = {{v.xMin, v.yMin}, {v.xMax, v.yMin}, {v.xMin, v.yMax}, {v.xMax, v.yMax}};
    for (int32_t i = 0; i < 4; ++i) {
        inverse.transformPoint(points[2 * i], points[2 * i + 1], stage[i][0], stage[i][1]);
    }
    DrawRequest strip;
    strip.kind = DrawRequest::kTriangleStrip;
    strip.coordinates = points;
    strip.vertexCount = 4;
    strip.xMin = std::min(std::min(points[0], points[2]), std::min(points[4], points[6]));
    strip.xMax = std::max(std::max(points[0], points[2]), std::max(points[4], points[6]));
    strip.yMin = std::min(std::min(points[1], points[3]), std::min(points[5], points[7]));
    strip.yMax = std::max(std::max(points[1], points[3]), std::max(points[5], points[7]));
    drawMesh(strip);
}

void RenderHandler::flushPending()
{
    renderPending(mPending);
    renderPending(mDisplayObjectPending);
    flush();
}

// Everything queued so far is drawn before the mask begins, otherwise it would become part of the
// mask.
void RenderHandler::beginMaskPending()
{
    renderPending(mPending);
    renderPending(mDisplayObjectPending);
    flush();
    beginSubmitMask();
}

void RenderHandler::endMaskPending()
{
    // Nothing queued for the mask means nothing can show through it.
    Rect bounds;
    // An inverted box is the neutral start for the union. If nothing was queued it stays inverted,
    // xMin above xMax, and appendBatch then drops every request with a finite box.
    bounds.xMin = bounds.yMin = std::numeric_limits<float>::max();
    bounds.xMax = bounds.yMax = -std::numeric_limits<float>::max();
    for (const PendingEntry& e : mPending.entries) {
        bounds.xMin = std::min(bounds.xMin, e.xMin);
        bounds.xMax = std::max(bounds.xMax, e.xMax);
        bounds.yMin = std::min(bounds.yMin, e.yMin);
        bounds.yMax = std::max(bounds.yMax, e.yMax);
    }
    // Clipping to the current rectangle means nested masks can only shrink it: 0..100 visible and
    // a mask of 50..150 leave 50..100.
    bounds.xMin = std::max(bounds.xMin, mVisibleRect.xMin);
    bounds.yMin = std::max(bounds.yMin, mVisibleRect.yMin);
    bounds.xMax = std::min(bounds.xMax, mVisibleRect.xMax);
    bounds.yMax = std::min(bounds.yMax, mVisibleRect.yMax);
    // The boxes were read above because this call clears the list. The mask's own content is still
    // drawn under the old rectangle, which is replaced only afterwards.
    renderPending(mPending);
    renderPending(mDisplayObjectPending);
    flush();
    // The stack is not shortened when a mask ends, so it grows only for a depth not reached
    // before; mClipTop holds the number of levels in use.
    if (int32_t(mClipStack.size()) <= mClipTop) {
        mClipStack.resize(size_t(mClipTop) + 1);
    }
    mClipStack[size_t(mClipTop)] = bounds;
    mClipTop += 1;
    mVisibleRect = bounds;
    endSubmitMask();
}

void RenderHandler::disableMaskPending()
{
    renderPending(mPending);
    renderPending(mDisplayObjectPending);
    flush();
    // The base rectangle at index 0 is never popped. Going from 3 levels to 2 makes index 1 the
    // visible rectangle again.
    if (mClipTop > 1) {
        mClipTop -= 1;
        mVisibleRect = mClipStack[size_t(mClipTop) - 1];
    }
    disableMask();
}

// Both queues are drained first, because their draws were meant for the target that is still set.
void RenderHandler::setRenderTargetPending(BitmapInfo* target)
{
    renderPending(mPending);
    renderPending(mDisplayObjectPending);
    flush();
    mLayerBitmap = target;
    setRenderTarget(target);
}

// Sets the base level and drops any mask levels above it, so a call while a mask is active loses
// that mask's rectangle.
void RenderHandler::setVisibleRect(const Rect& rect)
{
    if (mClipStack.empty()) {
        mClipStack.resize(1);
    }
    mClipStack[0] = rect;
    mClipTop = 1;
    mVisibleRect = rect;
}

}  // namespace swfcore
