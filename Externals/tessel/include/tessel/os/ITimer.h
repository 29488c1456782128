#pragma once

#include <cstdint>

#include "tessel/IReferenceCounted.h"

namespace tessel {

// The engine clock as a counted object that the device owns and hands out.
// Every implementation shares the one process-wide clock of os::Timer.
class ITimer : public IReferenceCounted {
public:
    virtual uint64_t getRealTime() const = 0;
    virtual uint32_t getTime() const = 0;
    virtual void setTime(uint32_t time) = 0;
    virtual void stop() = 0;
    virtual void start() = 0;
    virtual void setSpeed(float speed) = 0;
    virtual float getSpeed() const = 0;
    virtual bool isStopped() const = 0;
    virtual void tick() = 0;
};

}  // namespace tessel
