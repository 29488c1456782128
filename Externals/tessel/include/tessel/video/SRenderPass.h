#pragma once

#include <utility>

#include <boost/intrusive_ptr.hpp>

#include "tessel/io/IAttributeExchangingObject.h"
#include "tessel/video/IShaderProgram.h"
#include "tessel/video/SRenderState.h"

namespace tessel::io {
class IAttributes;
struct SAttributeReadWriteOptions;
}  // namespace tessel::io

namespace tessel::video {

// One pass of a material technique: its render state, its shader program and
// the parameter-binding tables the owning renderer keeps for it.
//
// A renderer fills the tables as: 0 the binding ids (one 16-bit entry per
// bindable program parameter, vertex stage first: a material parameter id,
// 0x8000 | a global parameter id, or 0xFFFF unbound; null when the pass was
// defined without bindings), 1 the bound entries ((source id << 16) |
// (stage << 14) | program parameter index, in three groups: static
// material parameters, per-draw (texture-related) material parameters, then
// global parameters without their 0x8000 flag), 2 the engine list ((stage <<
// 14) | index of each parameter the engine supplies or nobody binds). The
// counts are the static group's, the per-draw group's and the engine list's.
struct SRenderPass {
    SRenderState renderState;
    boost::intrusive_ptr<io::IAttributeExchangingObject> shader;
    const void* bindingTables[3] = {nullptr, nullptr, nullptr};
    u16 bindingCounts[3] = {0, 0, 0};
    // Both are raised when the state is replaced: one is cleared by the
    // driver when it applies the state, the other when the technique's sort
    // key is recomputed.
    bool renderStateChanged = true;
    bool bindingsChanged = true;
    // The program slot seen as a shader program (null when the slot holds
    // another kind of object); looked up once, since sorting reads it often.
    const IShaderProgram* program = nullptr;

    SRenderPass() = default;
    SRenderPass(boost::intrusive_ptr<io::IAttributeExchangingObject> program, const SRenderState& state,
                const void* table0, const void* table1, const void* table2, u16 count0, u16 count1, u16 count2)
        : renderState(state),
          shader(std::move(program)),
          bindingTables{table0, table1, table2},
          bindingCounts{count0, count1, count2},
          program(dynamic_cast<const IShaderProgram*>(shader.get()))
    {
    }

    const u16* getBindingIds() const { return static_cast<const u16*>(bindingTables[0]); }
    const u32* getBoundEntries() const { return static_cast<const u32*>(bindingTables[1]); }
    const u16* getEngineEntries() const { return static_cast<const u16*>(bindingTables[2]); }
    u16 getStaticCount() const { return bindingCounts[0]; }
    u16 getPerDrawCount() const { return bindingCounts[1]; }
    u16 getEngineCount() const { return bindingCounts[2]; }
    // Entries of the binding id list: the program's bindable parameters of
    // both stages; 0 without a program.
    u32 getBindableCount() const;
    // Bound entries of all three groups.
    u32 getBoundCount() const;
    u32 getGlobalCount() const { return getBoundCount() - getStaticCount() - getPerDrawCount(); }
    // The program's id; 0xFFFF without a program.
    u16 getProgramId() const { return program != nullptr ? program->getId() : IShaderProgram::UNREGISTERED_ID; }

    void setRenderState(const SRenderState& state)
    {
        renderState = state;
        renderStateChanged = true;
        bindingsChanged = true;
    }

    // With EARWF_WRITE_SHADERS a group "Shader" holding the program's own
    // output, then always a group "Render States" holding the render state;
    // the container's cursor ends where it began.
    void serializeAttributes(io::IAttributes* out, const io::SAttributeReadWriteOptions* options = nullptr) const;
};

}  // namespace tessel::video
