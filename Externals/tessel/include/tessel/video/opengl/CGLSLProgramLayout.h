#pragma once

#include "tessel/core/tessel_types.h"
#include "tessel/video/SShaderParameterDef.h"
#include "tessel/video/SShaderVertexAttribute.h"

namespace tessel::video {

// What a linked program reads, in one block that binding code walks without
// jumping: the attribute records, the parameter records, then the attribute
// links. The links start with one offset per attribute record plus one
// (counted in 16-bit units from the start of the links); the entries of
// attribute i run from offset i to offset i + 1: its parameter link when it
// has one, then every texture parameter whose coordinates it gives, in
// parameter order.
class CGLSLProgramLayout {
public:
    CGLSLProgramLayout() = default;
    ~CGLSLProgramLayout() { reset(); }
    CGLSLProgramLayout(CGLSLProgramLayout&& other) noexcept;
    CGLSLProgramLayout& operator=(CGLSLProgramLayout&& other) noexcept;
    CGLSLProgramLayout(const CGLSLProgramLayout&) = delete;
    CGLSLProgramLayout& operator=(const CGLSLProgramLayout&) = delete;

    // Copies the records into a new block and builds the links; false, and
    // the layout empty, when memory is out.
    bool build(const SShaderVertexAttribute* attributes, u8 attributeCount, const SShaderParameterDef* parameters,
               u16 parameterCount);
    // Destroys the records and frees the block.
    void reset();
    // A layout kept only for its parameter positions lets go of the
    // attribute names early.
    void releaseAttributeNames();

    bool isEmpty() const { return m_block == nullptr; }
    SShaderVertexAttribute* getAttributes() const { return m_attributes; }
    u8 getAttributeCount() const { return m_attributeCount; }
    SShaderParameterDef* getParameters() const { return m_parameters; }
    u16 getParameterCount() const { return m_parameterCount; }
    const u16* getAttributeLinks() const { return m_links; }

private:
    void* m_block = nullptr;
    SShaderVertexAttribute* m_attributes = nullptr;
    SShaderParameterDef* m_parameters = nullptr;
    u16* m_links = nullptr;
    u8 m_attributeCount = 0;
    u16 m_parameterCount = 0;
};

}  // namespace tessel::video
