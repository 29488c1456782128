#pragma once

#include "tessel/IReferenceCounted.h"
#include "tessel/core/dimension2d.h"
#include "tessel/core/rect.h"
#include "tessel/core/tessel_types.h"
#include "tessel/core/vector2d.h"

namespace tessel::video {

class IVideoDriver;

// Something the driver draws into: a window area or a frame buffer. This is
// the part the driver core needs (size, area, bind); the render-target
// classes build on it.
class IRenderTarget : public IReferenceCounted {
public:
    IRenderTarget(IVideoDriver* driver, const core::dimension2di& size) : m_driver(driver), m_size(size) {}

    IVideoDriver* getVideoDriver() const { return m_driver; }
    const core::dimension2di& getSize() const { return m_size; }
    void setSize(const core::dimension2di& size) { m_size = size; }
    // The rectangle of the window the target covers.
    core::recti getArea() const { return core::recti(m_areaOrigin, core::dimension2di(m_size.Width, m_size.Height)); }
    const core::vector2di& getAreaOrigin() const { return m_areaOrigin; }
    u32 getOrientation() const { return m_orientation; }

    virtual bool bind() = 0;
    virtual void unbind() = 0;

private:
    IVideoDriver* m_driver;
    core::dimension2di m_size;
    core::vector2di m_areaOrigin{0, 0};
    u32 m_orientation = 0;
};

}  // namespace tessel::video
