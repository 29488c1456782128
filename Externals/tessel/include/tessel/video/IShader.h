#pragma once

#include <string>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"

namespace tessel::io {
class IAttributes;
}

namespace tessel::video {

// Shader targets as the engine's target table names them; the GLSL pipeline
// produces only these two.
enum E_SHADER_TARGET : u8 {
    EST_GLSL_ES_VERTEX = 6,
    EST_GLSL_ES_FRAGMENT = 19,
};

// One compiled shader stage, shared by the stage cache and the programs that
// link it.
class IShader : public IReferenceCounted {
public:
    explicit IShader(const char* name) : m_name(name ? name : "") {}

    const std::string& getName() const { return m_name; }

    // The stage's source as an attribute set; reading one back replaces the
    // source and leaves the stage to be compiled again.
    virtual void serializeAttributes(io::IAttributes* out, void* options = nullptr) const = 0;
    virtual void deserializeAttributes(io::IAttributes* in, void* options = nullptr) = 0;

protected:
    std::string m_name;
};

}  // namespace tessel::video
