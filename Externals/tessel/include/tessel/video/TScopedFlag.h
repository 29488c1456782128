#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::video {

// Sets a flag of an object for a scope and puts back what it found. The
// object is read with `Get` (flag) and written with `Set` (flag, on). The
// restore compares with the flag's value at that moment, so a change made by
// someone else in between is undone too, and nothing is written when the
// flag already holds the remembered value. A null object makes the guard
// inert.
template <class Target, bool (Target::*Get)(u32) const, void (Target::*Set)(u32, bool)>
class TScopedFlag {
public:
    TScopedFlag(Target* target, u32 flag, bool value) : m_target(target), m_flag(flag)
    {
        if (m_target == nullptr) {
            return;
        }
        m_previous = (m_target->*Get)(m_flag);
        if (m_previous != value) {
            (m_target->*Set)(m_flag, value);
        }
    }

    ~TScopedFlag() { restore(); }

    TScopedFlag(const TScopedFlag&) = delete;
    TScopedFlag& operator=(const TScopedFlag&) = delete;

    // Puts the remembered value back now; the guard is inert afterwards.
    void restore()
    {
        if (m_target == nullptr) {
            return;
        }
        Target* target = m_target;
        m_target = nullptr;
        if ((target->*Get)(m_flag) != m_previous) {
            (target->*Set)(m_flag, m_previous);
        }
    }

    bool getPreviousValue() const { return m_previous; }

private:
    Target* m_target;
    u32 m_flag;
    bool m_previous = false;
};

}  // namespace tessel::video
