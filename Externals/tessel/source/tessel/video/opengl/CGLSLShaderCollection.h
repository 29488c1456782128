#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/CNamedObjectCollection.h"
#include "tessel/video/opengl/CGLSLShader.h"

namespace tessel::video {

// Compiled stages by shader name. An entry's name is the one its shader
// holds, so the entry keeps the shader alive as long as it keeps the name.
class CGLSLShaderCollection : public core::CNamedObjectCollection {
public:
    struct SShaderEntry : SEntry {
        explicit SShaderEntry(const boost::intrusive_ptr<CGLSLShader>& value)
            : SEntry(value->getName().c_str(), false), shader(value)
        {
        }
        bool isHeldOnlyByCollection() const override { return shader->getReferenceCount() == 1; }

        boost::intrusive_ptr<CGLSLShader> shader;
    };

    CGLSLShader* find(const char* name) const
    {
        const u16 id = getId(name);
        auto* entry = static_cast<SShaderEntry*>(getEntry(id));
        return entry ? entry->shader.get() : nullptr;
    }
    u16 add(const boost::intrusive_ptr<CGLSLShader>& shader)
    {
        auto* entry = new SShaderEntry(shader);
        return entry ? CNamedObjectCollection::add(entry) : INVALID_ID;
    }
};

}  // namespace tessel::video
