#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"

namespace tessel {

namespace video {
class IVideoDriver;
}

// A small object bound to the video driver, made by the device once a
// driver exists and released after the GUI environment. It keeps the driver
// alive while it lives.
class CDriverCompanion : public IReferenceCounted {
public:
    explicit CDriverCompanion(video::IVideoDriver* driver);
    ~CDriverCompanion() override;

    video::IVideoDriver* getVideoDriver() const { return m_Driver.get(); }

private:
    boost::intrusive_ptr<video::IVideoDriver> m_Driver;
};

}  // namespace tessel
