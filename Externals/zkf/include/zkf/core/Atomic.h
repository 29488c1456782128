#pragma once

#include <atomic>

namespace zkf {

// The framework's atomic operations, all sequentially consistent.

// Stores `exchange` when the value equals `comparand`; returns the previous value.
template <typename T>
inline T AtomicCompareExchange(std::atomic<T>& target, const T& exchange, const T& comparand)
{
    T expected = comparand;
    target.compare_exchange_strong(expected, exchange);
    return expected;
}

// Returns the new value.
template <typename T>
inline T AtomicIncrement(std::atomic<T>& target)
{
    return target.fetch_add(1) + 1;
}

// Returns the new value.
template <typename T>
inline T AtomicDecrement(std::atomic<T>& target)
{
    return target.fetch_sub(1) - 1;
}

// Returns the previous value.
template <typename T>
inline T AtomicFetchAndIncrement(std::atomic<T>& target)
{
    return target.fetch_add(1);
}

// Returns the previous value.
template <typename T>
inline T AtomicExchange(std::atomic<T>& target, const T& value)
{
    return target.exchange(value);
}

template <typename T>
inline T AtomicRead(const std::atomic<T>& target)
{
    return target.load();
}

}  // namespace zkf
