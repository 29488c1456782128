#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/tessel_types.h"
#include "tessel/video/IShaderProgram.h"

namespace tessel::video {

class IVideoDriver;

// The driver's shader manager. This plain form, which the null driver uses,
// knows no shading language: it keeps no programs, so its end-of-frame
// sweeps and its unloading have nothing to do. The GLSL manager overrides
// them.
class IShaderManager {
public:
    virtual ~IShaderManager() = default;

    // Called once by the driver's constructor.
    virtual void init(IVideoDriver* driver, bool /*ownedByDriver*/) { m_driver = driver; }
    virtual void removeUnusedPrograms() {}
    virtual void unloadAll() {}
    // Program instances nobody holds any more go at the end of the frame.
    virtual void releaseUnusedInstances() {}

    // ---- Programs from source texts (the renderer manager's fallback) ----
    // The program registered under `name`, else one built from the two
    // texts, which stand for the named files; null for a manager without a
    // shading language.
    virtual boost::intrusive_ptr<IShaderProgram> getProgramFromSources(const char* /*name*/, const char* /*vertexFile*/,
                                                                       const char* /*vertexText*/,
                                                                       const char* /*fragmentFile*/,
                                                                       const char* /*fragmentText*/)
    {
        return nullptr;
    }
    // ---- end of programs from source texts ----

    IVideoDriver* getVideoDriver() const { return m_driver; }

private:
    IVideoDriver* m_driver = nullptr;
};

// How shader substitutes pick a replacement for a missing shader, for every
// material at once: 0 same or none, 1 same or trivial, 2 same or derived,
// 3 force none, 4 force trivial, 5 force derived. The developer tool sets it
// through the driver tweakable; main thread only.
s32 getGlobalShaderSubstituteType();
void setGlobalShaderSubstituteType(s32 type);

}  // namespace tessel::video
