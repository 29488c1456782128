// Hostile shader text for the readers of GLSL files: the parameter macro
// preprocessor over the whole text, and the uniform properties parser over
// the same bytes as a properties text. Expansions are checked to stay
// terminated and the replacements to stay inside the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "tessel/core/ProcessBuffer.h"
#include "tessel/video/CShaderReplacementList.h"
#include "tessel/video/SShaderParameterDef.h"
#include "tessel/video/SShaderVertexAttribute.h"
#include "tessel/video/ShaderParameterProperties.h"
#include "tessel/video/ShaderPreprocessor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool prepared = [] {
        zkfuzz::ContinueOnAssertions();
        tessel::core::initProcessBufferHeap();
        return true;
    }();
    (void)prepared;
    // An exact-size copy, so an overread past the text is caught.
    char* text = static_cast<char*>(std::malloc(size ? size : 1));
    std::memcpy(text, data, size);
    {
        tessel::video::CShaderReplacementList list;
        tessel::video::preprocessShaderSource(text, size, list);
        for (const auto& replacement : list) {
            if (replacement.start < text || replacement.end > text + size || replacement.start > replacement.end ||
                std::strlen(replacement.expansion) == 0) {
                std::abort();
            }
        }
    }
    std::free(text);

    const std::string properties(reinterpret_cast<const char*>(data), size);
    tessel::video::SShaderVertexAttribute attributes[1];
    attributes[0].type = 1;
    tessel::video::SShaderParameterDef parameter;
    parameter.valueType = 13;
    tessel::video::applyParameterProperties(parameter, properties.c_str(), attributes, 1, nullptr);
    return 0;
}
