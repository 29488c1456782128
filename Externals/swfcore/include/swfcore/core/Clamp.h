#pragma once

namespace swfcore {

// The upper bound applies first, then the lower, so a range given upside
// down yields `low`.
template <class T>
T clamp(T value, T low, T high)
{
    const T capped = value < high ? value : high;
    return capped > low ? capped : low;
}

}  // namespace swfcore
