#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/tessel_types.h"
#include "tessel/video/IQuery.h"

namespace tessel::video {

class CCommonGLDriver;

// One GL query object: samples passed (type 0), any samples passed (1) and
// its conservative form (2), primitives generated (3), transform feedback
// primitives written (4) or time elapsed (5). The driver's features say
// which types work.
class CGLQuery : public IQuery {
public:
    // Generates the GL name.
    CGLQuery(CCommonGLDriver* driver, u32 type);
    ~CGLQuery() override;

    u32 getName() const { return m_name; }
    // The GL target of the type.
    u32 getTarget() const;

    u32 getResult() const override;
    bool isResultAvailable() const override;

private:
    CCommonGLDriver* m_driver;
    u32 m_name = 0;
};

}  // namespace tessel::video
