#pragma once

#include <cstring>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CNullTexture.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"
#include "tessel/video/IShaderProgram.h"
#include "tessel/video/STextureDesc.h"

namespace tesseltest {

using namespace tessel;
using namespace tessel::video;

// A program without GL objects, as the null driver's shader manager hands
// out: two stage tables, an id and the flags its parameters imply.
class CPlaceholderProgram : public IShaderProgram {
public:
    CPlaceholderProgram(u16 id, std::vector<SShaderParameterDef> vertex, u16 vertexFirst,
                        std::vector<SShaderParameterDef> fragment = {}, u16 fragmentFirst = 0, u32 attributes = 1)
        : IShaderProgram(id, "placeholder", nullptr), m_vertex(std::move(vertex)), m_fragment(std::move(fragment))
    {
        setStage(0, m_vertex.data(), vertexFirst, static_cast<u16>(m_vertex.size()));
        setStage(1, m_fragment.data(), fragmentFirst, static_cast<u16>(m_fragment.size()));
        setVertexAttributeMask(attributes);
        updateFlags();
    }
    void unload() override {}

private:
    std::vector<SShaderParameterDef> m_vertex;
    std::vector<SShaderParameterDef> m_fragment;
};

// A parameter of a program (texture unit in subId) or of a renderer (value
// offset in index).
inline SShaderParameterDef parameter(const char* name, u8 semantic, u8 type, u16 arraySize = 1, s32 index = 0,
                                     u8 subId = 255)
{
    return SShaderParameterDef(name, semantic, type, arraySize, index, subId, 65535, 0);
}

// Lays renderer parameters out one after the other, offsets in `index`.
inline u32 layOut(std::vector<SShaderParameterDef>& parameters)
{
    u32 offset = 0;
    for (SShaderParameterDef& p : parameters) {
        p.index = static_cast<s32>(offset);
        offset += static_cast<u32>(getParameterTypeElementSize(p.valueType)) * p.arraySize;
    }
    return offset;
}

inline boost::intrusive_ptr<ITexture> makeTexture(u32 type = ETT_2D)
{
    STextureDesc desc;
    desc.type = type;
    desc.width = 4;
    desc.height = 4;
    return new CNullTexture("t", nullptr, desc);
}

// One technique of one pass whose program binds the first `boundCount`
// renderer parameters in order (fragment stage, after one engine parameter).
struct SSinglePassRenderer {
    std::vector<SShaderParameterDef> parameters;
    boost::intrusive_ptr<CMaterialRenderer> renderer;

    SSinglePassRenderer(std::vector<SShaderParameterDef> definitions, u16 programId = 7, IVideoDriver* driver = nullptr,
                        const SRenderState& state = SRenderState(), size_t boundCount = ~size_t{0})
        : parameters(std::move(definitions))
    {
        const u32 size = layOut(parameters);
        std::vector<SShaderParameterDef> programParameters{parameter("world", ESPS_NONE, ESPT_FLOAT4X4)};
        std::vector<u16> ids;
        for (u16 i = 0; i < parameters.size() && i < boundCount; ++i) {
            SShaderParameterDef p = parameters[i];
            p.index = -1;
            programParameters.push_back(p);
            ids.push_back(i);
        }
        CMaterialRenderer::SPassDefinition pass;
        pass.renderState = state;
        pass.program = new CPlaceholderProgram(programId, {}, 0, programParameters, 1);
        pass.hasBindingIds = true;
        const CMaterialRenderer::STechnique technique{"main", 1, &pass};
        renderer = CMaterialRenderer::create(driver, CMaterialRenderer::INVALID_ID, "single", 0, nullptr, 1, &technique,
                                             static_cast<u16>(parameters.size()), parameters.data(), size,
                                             static_cast<u32>(ids.size()), ids.data());
    }
};

}  // namespace tesseltest
