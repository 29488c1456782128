#pragma once

#include <vector>

#include "tessel/core/matrix4.h"
#include "tessel/core/tessel_types.h"

namespace tessel::video {

// The matrices a GLSL program may ask the driver for (shader parameter
// semantics 77 to 104): four stored ones (projection compensation,
// projection, view, model) and 24 derived from them. A derived matrix is
// computed when asked for, at most once between two changes of the stored
// matrices it depends on, so a draw that changes only the model matrix
// recomputes only what depends on it.
class CGLEngineMatrices {
public:
    static constexpr u32 FIRST_SEMANTIC = 77;
    static constexpr u32 LAST_SEMANTIC = 104;
    static constexpr u32 COUNT = LAST_SEMANTIC - FIRST_SEMANTIC + 1;
    // Bit (semantic - 77) of the dirty word: the derived matrices that
    // depend on each stored one.
    static constexpr u32 PROJECTION_MASK = 0x01E2CA60;
    static constexpr u32 COMPENSATION_MASK = 0x0E000000;
    static constexpr u32 VIEW_MASK = 0x003BEF70;
    static constexpr u32 MODEL_MASK = 0x00371CB0;
    static constexpr u32 INITIAL_DIRTY = 0x0FFFFFF0;

    CGLEngineMatrices();

    void setProjection(const core::matrix4& projection, const core::matrix4& compensation);
    void setView(const core::matrix4& view);
    void setModel(const core::matrix4& model);

    // The matrix of `semantic` (77 to 104), brought up to date first; the
    // identity for any other semantic. A singular matrix's inverse is what
    // matrix4::getInverse leaves.
    const core::matrix4& get(u32 semantic);
    u32 getDirty() const { return m_dirty; }
    // The stored compensation of the projection (semantic 77).
    const core::matrix4& getCompensation() const { return m_matrices[0]; }

    // Tests follow the recomputations: each appends its semantic.
    void setTrace(std::vector<u32>* trace) { m_trace = trace; }

private:
    core::matrix4 m_matrices[COUNT];
    u32 m_dirty = INITIAL_DIRTY;
    std::vector<u32>* m_trace = nullptr;
};

}  // namespace tessel::video
