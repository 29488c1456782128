#pragma once

#include "tessel/os/ITimer.h"

namespace tessel {

// Forwards to os::Timer. Making one resets the clock's reference point only;
// speed and stop count survive device re-creation.
class CTimer : public ITimer {
public:
    CTimer();

    uint64_t getRealTime() const override;
    uint32_t getTime() const override;
    void setTime(uint32_t time) override;
    void stop() override;
    void start() override;
    void setSpeed(float speed) override;
    float getSpeed() const override;
    bool isStopped() const override;
    void tick() override;
};

}  // namespace tessel
