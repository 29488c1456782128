#pragma once

#include <boost/intrusive_ptr.hpp>

namespace tessel::video {

class CMaterialRenderer;
class IVideoDriver;

// The resource database the default effects are read from, open for one
// loading pass of the renderer manager.
class IDefaultEffectDatabase {
public:
    virtual ~IDefaultEffectDatabase() = default;
    // The renderer of the named effect, registered with the driver's
    // renderer manager; a pink fallback for an effect the database lacks.
    virtual boost::intrusive_ptr<CMaterialRenderer> getMaterialRenderer(IVideoDriver* driver,
                                                                        const char* effectName) = 0;
};

}  // namespace tessel::video
