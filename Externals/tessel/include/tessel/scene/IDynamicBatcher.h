#pragma once

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"

namespace tessel::video {

class CMaterial;
class IShaderProgram;

// The batching object of one shader program: the driver's dynamic batching
// asks it whether a draw may join the batch of its pass and has it copy the
// draw in. The shader manager makes one per registered program on first
// request and drops it at the end of a frame in which nobody else held it.
// It points at its program without holding it, so that a program nobody
// uses can leave the manager's cache while its batching object lives on
// until the frame ends.
//
// This form refuses every batch: a driver that asks it draws each request
// on its own. The scene graph's batching derives from it and fills the
// batch buffers.
class IDynamicBatcher : public IReferenceCounted {
public:
    explicit IDynamicBatcher(const IShaderProgram& program);
    ~IDynamicBatcher() override;

    IDynamicBatcher(const IDynamicBatcher&) = delete;
    IDynamicBatcher& operator=(const IDynamicBatcher&) = delete;

    const IShaderProgram* getProgram() const { return m_program; }
    // A parameter of either stage has the per-instance flag (bit 0): its
    // value changes from one batched draw to the next.
    bool hasInstanceParameters() const { return m_hasInstanceParameters; }

    // Whether a draw with `material` and `technique` may join the current
    // batch.
    virtual bool canBatch(const CMaterial& material, u8 technique);
    // Bit s for each parameter semantic s that the material parameter hash
    // and the material equality test leave out, since the batch supplies it
    // per draw.
    virtual u64 getExcludedSemantics() const;

protected:
    // Filled by the batching: the batch being filled and where it stands.
    u32 m_batchWords[2] = {0, 0};
    u16 m_batchIndex = 0xFFFF;

private:
    const IShaderProgram* m_program;
    bool m_hasInstanceParameters = false;
};

}  // namespace tessel::video
