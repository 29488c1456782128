#pragma once

#include <cstdint>

namespace tessel::core {

// The engine's 48-bit linear congruential generator, the arithmetic of the
// POSIX drand48 family: state = (multiplier * state + increment) mod 2^48.
// Each thread keeps its own in its engine state; an object is not meant to
// be shared between threads.
class CRandom48 {
public:
    static constexpr uint64_t kDefaultMultiplier = 0x5DEECE66DULL;
    static constexpr uint16_t kDefaultIncrement = 0xB;
    static constexpr uint64_t kMask = (1ULL << 48) - 1;

    // As seeded with 0.
    constexpr CRandom48() = default;
    explicit constexpr CRandom48(uint32_t value) { seed(value); }

    // Restores the default constants and sets the state to
    // (value * 65536) + 0x330E, the classic seeding.
    constexpr void seed(uint32_t value)
    {
        m_multiplier = kDefaultMultiplier;
        m_increment = kDefaultIncrement;
        m_state = (uint64_t(value) << 16) | 0x330E;
    }

    // Other constants for the recurrence, kept until the next seed.
    constexpr void setConstants(uint64_t multiplier, uint16_t increment)
    {
        m_multiplier = multiplier & kMask;
        m_increment = increment;
    }

    constexpr void setState(uint64_t state) { m_state = state & kMask; }
    constexpr uint64_t getState() const { return m_state; }

    // Advances and returns the new 48-bit state.
    constexpr uint64_t next()
    {
        m_state = (m_multiplier * m_state + m_increment) & kMask;
        return m_state;
    }

    // Uniform in [0, 1): the state scaled by 2^-48 (drand48).
    double nextDouble() { return double(next()) * 0x1p-48; }
    // Uniform in [0, 2^31): the high 31 bits (lrand48).
    int32_t nextNonNegative() { return int32_t(next() >> 17); }
    // Uniform in [-2^31, 2^31): the high 32 bits (mrand48).
    int32_t nextSigned() { return int32_t(uint32_t(next() >> 16)); }

private:
    uint64_t m_state = 0x330E;
    uint64_t m_multiplier = kDefaultMultiplier;
    uint16_t m_increment = kDefaultIncrement;
};

}  // namespace tessel::core
