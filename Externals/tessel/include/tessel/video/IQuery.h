#pragma once

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"

namespace tessel::video {

enum E_QUERY_TYPE : u32 {
    EQT_SAMPLES_PASSED = 0,
    EQT_ANY_SAMPLES_PASSED = 1,
    EQT_ANY_SAMPLES_PASSED_CONSERVATIVE = 2,
    EQT_EMITTED_VERTEX = 3,
    EQT_PRIMITIVES_WRITTEN = 4,
    EQT_ELAPSED_SERVER_TIME = 5,
    EQT_COUNT = 6,
};

// A hardware query of the driver that made it; its result arrives some frames
// after it ended.
class IQuery : public IReferenceCounted {
public:
    explicit IQuery(u32 type) : m_type(type) {}
    u32 getType() const { return m_type; }
    // The counted value once available; a driver without queries has none.
    virtual u32 getResult() const { return 0; }
    virtual bool isResultAvailable() const { return false; }

    // 0 never begun, 1 begun, 2 result available, 3 result fetched (kept
    // in CachedResult). The driver's beginQuery sets 1; readers set the
    // rest.
    u8 State = 0;
    s32 CachedResult = 0;

private:
    u32 m_type;
};

}  // namespace tessel::video
