#pragma once

#include <cstring>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "MaterialFixtures.h"
#include "tessel/video/BufferTypes.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CNullBuffer.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IShaderProgram.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/SShaderVertexAttribute.h"

namespace tesseltest {

// A program that lists the vertex attributes it reads, in its own order,
// with stage-0 parameters linked to them (the first link of an attribute
// is its transform, when it has one).
class CBatchProgram : public IShaderProgram {
public:
    struct SAttribute {
        u8 type;
        // Stage-0 parameter indices tied to the attribute.
        std::vector<u16> links;
        bool transformed = false;
    };

    CBatchProgram(u16 id, const std::vector<SAttribute>& attributes, std::vector<SShaderParameterDef> vertex,
                  u8 parameterFlags = 0)
        : IShaderProgram(id, "batch program", nullptr), m_vertex(std::move(vertex))
    {
        u32 mask = 0;
        m_links.push_back(0);
        for (size_t i = 0; i < attributes.size(); ++i) {
            m_links.push_back(0);
        }
        for (size_t i = 0; i < attributes.size(); ++i) {
            const SAttribute& a = attributes[i];
            const u16 link = a.transformed && !a.links.empty() ? a.links.front() : 0xFFFF;
            m_attributes.emplace_back(nullptr, a.type, ECT_FLOAT, 1, static_cast<u16>(i), link);
            if (a.type < 32) {
                mask |= 1u << a.type;
            }
        }
        u16 cursor = static_cast<u16>(attributes.size() + 1);
        std::vector<u16> entries;
        for (size_t i = 0; i < attributes.size(); ++i) {
            m_links[i] = cursor;
            for (u16 l : attributes[i].links) {
                entries.push_back(l);
                ++cursor;
            }
        }
        m_links[attributes.size()] = cursor;
        m_links.insert(m_links.end(), entries.begin(), entries.end());
        for (SShaderParameterDef& p : m_vertex) {
            p.flags = parameterFlags;
        }
        setVertexAttributes(m_attributes.data(), static_cast<u8>(m_attributes.size()));
        setAttributeLinks(m_links.data());
        setStage(0, m_vertex.data(), 0, static_cast<u16>(m_vertex.size()));
        setVertexAttributeMask(mask);
        updateFlags();
    }
    void unload() override {}

private:
    std::vector<SShaderVertexAttribute> m_attributes;
    std::vector<u16> m_links;
    std::vector<SShaderParameterDef> m_vertex;
};

// A renderer of one technique of one pass over `program`, whose parameters
// are `parameters`, bound in order to the program's stage-0 parameters.
inline boost::intrusive_ptr<CMaterialRenderer> makeBatchRenderer(IVideoDriver* driver, const char* name,
                                                                 const boost::intrusive_ptr<IShaderProgram>& program,
                                                                 std::vector<SShaderParameterDef> parameters,
                                                                 const SRenderState& state = SRenderState())
{
    const u32 size = layOut(parameters);
    std::vector<u16> ids;
    for (u16 i = 0; i < parameters.size(); ++i) {
        ids.push_back(i);
    }
    CMaterialRenderer::SPassDefinition pass;
    pass.renderState = state;
    pass.program = program;
    // A program without parameters has no binding ids to give.
    pass.hasBindingIds = !parameters.empty();
    const CMaterialRenderer::STechnique technique{"main", 1, &pass};
    return CMaterialRenderer::create(driver, CMaterialRenderer::INVALID_ID, name, 0, nullptr, 1, &technique,
                                     static_cast<u16>(parameters.size()), parameters.data(), size,
                                     static_cast<u32>(ids.size()), ids.data());
}

// A client-memory buffer holding `bytes`.
inline boost::intrusive_ptr<IBuffer> makeBuffer(u16 type, const void* bytes, u32 size)
{
    auto* data = new u8[size]();
    if (bytes != nullptr) {
        std::memcpy(data, bytes, size);
    }
    return createNullBuffer(nullptr, SBufferDesc(type, EBU_NONE, size, data));
}

template <class T>
boost::intrusive_ptr<IBuffer> makeBuffer(u16 type, const std::vector<T>& values)
{
    return makeBuffer(type, values.data(), static_cast<u32>(values.size() * sizeof(T)));
}

// The entry index of `attribute` in `streams`.
inline u32 streamIndex(const CVertexStreams& streams, u32 attribute)
{
    return static_cast<u32>(streams.getStream(attribute) - streams.getStreams());
}

}  // namespace tesseltest
