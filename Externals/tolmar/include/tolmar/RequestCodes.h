#pragma once

#include <cstdint>

namespace tolmar {

// The band of a request code: the code rounded down to a multiple of 500,
// from 500 to 7500 (every code from 7500 up is in band 7500); -1 for the
// codes below 500.
int32_t GetRequestCodeBand(int32_t code);

// The service slot whose queue runs work of that code (0, the general slot,
// for codes without a band). A band gives the slot of its codes.
int32_t GetServiceIndexForRequestCode(int32_t code);

// Milliseconds since 1970 from the wall clock.
int64_t GetTimeMs();

}  // namespace tolmar
