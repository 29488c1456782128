#pragma once

#include <optional>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/tessel_types.h"
#include "tessel/video/IShaderProgram.h"
#include "tessel/video/SRenderState.h"

namespace tessel::video {

// What the creator of a renderer supplies beyond its techniques: the
// technique modifiers and, unless it defines every modifier variant itself,
// the program of each pass under each modifier set. It must outlive the
// creation it is given to.
class IMaterialRendererFactory {
public:
    // The variant pass the factory may adjust: a flags byte of its own and
    // the copy of the base pass's render state the variant will use.
    struct SPassState {
        u8* flags = nullptr;
        SRenderState* renderState = nullptr;
    };

    virtual ~IMaterialRendererFactory() = default;

    // 0 to 7.
    virtual u8 getTechniqueModifierCount() const = 0;
    virtual const char* getTechniqueModifierName(u8 index) const = 0;
    // True: the creator defines each variant as a technique named after its
    // base, then "|" and a modifier's name per modifier, in modifier order.
    virtual bool hasExplicitModifierTechniques() const = 0;
    // The program of pass `pass` of base technique `baseTechnique` under the
    // modifier bits `mask`; no value when the combination has no program.
    virtual std::optional<boost::intrusive_ptr<IShaderProgram>> getShader(u8 baseTechnique, u8 pass, u8 mask,
                                                                          IShaderProgram* program,
                                                                          SPassState state) = 0;
};

}  // namespace tessel::video
