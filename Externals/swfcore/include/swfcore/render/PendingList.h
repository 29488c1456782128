#pragma once

#include <cstdint>
#include <vector>

#include "swfcore/render/DrawRequest.h"
#include "swfcore/render/RenderState.h"

namespace swfcore {

// What must be equal for two records to share a draw call: the request
// kind, blend mode and (fills) clamp in the low word; the fill bitmap of a
// fill or the whole line width of a line strip in the high one, which is
// pointer-sized here.
struct PendingKey {
    uint32_t low = 0;
    uint64_t high = 0;

    bool operator==(const PendingKey& other) const { return low == other.low && high == other.high; }
};

// The drawing state a record keeps: the current state without its 3D
// matrix, which only a record with has3D carries, in its list's matrices
// (most records are flat, and smaller records copy faster).
struct RecordState {
    Matrix matrix;
    ColorTransform colorTransform;
    BitmapInfo* fillBitmap = nullptr;
    Matrix fillBitmapMatrix;
    RGBA color;
    float lineWidth = 1.0f;
    int32_t clamp = 0;
    int32_t blendMode = 0;
    bool has3D = false;
    // With has3D: the index of the matrix in the list's matrices3D.
    int32_t matrix3D = -1;

    RecordState() = default;
    explicit RecordState(const RenderState& state)
        : matrix(state.matrix),
          colorTransform(state.colorTransform),
          fillBitmap(state.fillBitmap),
          fillBitmapMatrix(state.fillBitmapMatrix),
          color(state.color),
          lineWidth(state.lineWidth),
          clamp(state.clamp),
          blendMode(state.blendMode),
          has3D(state.has3D)
    {
    }
    // Into `state`, whose 3D matrix is set only when this has one.
    void restore(RenderState& state, const Matrix4x4* matrix3DOrNull) const
    {
        state.matrix = matrix;
        state.colorTransform = colorTransform;
        state.fillBitmap = fillBitmap;
        state.fillBitmapMatrix = fillBitmapMatrix;
        state.color = color;
        state.lineWidth = lineWidth;
        state.clamp = clamp;
        state.blendMode = blendMode;
        state.has3D = has3D;
        if (matrix3DOrNull != nullptr) {
            state.matrix3D = *matrix3DOrNull;
        }
    }
};

// One queued request with the state it was queued under.
struct PendingRecord {
    PendingRecord() = default;
    PendingRecord(const PendingKey& key_, const DrawRequest& request_, const RenderState& state_)
        : key(key_), request(request_), state(state_)
    {
    }

    PendingKey key;
    DrawRequest request;
    RecordState state;
};

// A run of records replayed together, with their box in stage pixels.
struct PendingEntry {
    float xMin = 0.0f;
    float xMax = 0.0f;
    float yMin = 0.0f;
    float yMax = 0.0f;
    int32_t firstRecord = 0;
    int32_t recordCount = 0;
    // Cleared once a later entry with the same key is found: the entry then
    // stays where it is so the two can share a draw call.
    bool movable = true;
};

// Plain vectors rather than player arrays: the process's handler may
// outlive the player's heaps (a handler a test installs itself).
struct PendingList {
    std::vector<PendingRecord> records;
    std::vector<PendingEntry> entries;
    // The 3D matrices of the records that have one.
    std::vector<Matrix4x4> matrices3D;

    // The 3D matrix of a record, null when it has none.
    const Matrix4x4* matrix3DOf(const PendingRecord& record) const
    {
        return record.state.has3D ? &matrices3D[size_t(record.state.matrix3D)] : nullptr;
    }
    void clear()
    {
        records.clear();
        entries.clear();
        matrices3D.clear();
    }
};

// The batch key of a request under a state (what must be equal for two
// records to share a draw call).
PendingKey pending_batch_key(const DrawRequest& request, const RenderState& state);

// The replay order of the list's entries with spatial batching on: `order`
// (one slot per entry) receives entry indices, first drawn first. Entries
// move later, past entries they do not overlap, to just behind the last
// entry with the same key; with `moveToTop` an entry without such a match
// may pass movable ones. Entries that found a match are left not movable.
void pending_replay_order(PendingList& list, bool moveToTop, int32_t* order);

// Whether the quad c0..c3 (x, y pairs; corners in the order of a strip)
// reaches into `rect`, edges included.
bool quadIntersectsRect(const float* c0, const float* c1, const float* c2, const float* c3, float xMin, float xMax,
                        float yMin, float yMax);

}  // namespace swfcore
