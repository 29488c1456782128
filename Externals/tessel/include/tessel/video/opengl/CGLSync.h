#pragma once

#include <cstdint>

#include "tessel/core/tessel_types.h"
#include "tessel/video/ISync.h"

namespace tessel::video {

class CCommonGLDriver;

// A point in GL's command stream the CPU can wait for: a sync object where
// the driver has them, else an NV or APPLE fence.
class CGLSync : public ISync {
public:
    // `argument` is the creator's; it is kept, not interpreted.
    CGLSync(CCommonGLDriver* driver, u32 argument);
    ~CGLSync() override;

    u32 getArgument() const { return m_argument; }
    bool hasFence() const { return m_handle != 0; }

    // Replaces the fence held with one at the current end of the stream.
    void insertFence();
    // Drops the fence once GL passed it.
    bool wait(u64 timeout) override;
    // GL's answer for the fence held.
    u32 clientWait(bool flush, u64 timeout) const;

private:
    bool usesSyncObjects() const;
    void deleteHandle();

    CCommonGLDriver* m_driver;
    u32 m_argument;
    // A GLsync pointer or a fence name; 0 for none.
    std::uintptr_t m_handle = 0;
};

}  // namespace tessel::video
