// zkf::FormatString beside the C library's snprintf on the formats the
// console and the developer tools print most.
#include "zkf/core/StringUtils.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace bench_format {

namespace {

// Each format is timed as a pair of loops that write the same arguments into this one buffer, so
// both formatters pay for the same destination. Because it has static storage, the ClobberMemory
// after each call makes the compiler treat its bytes as read, and the writes can't be dropped as
// dead.
char gBuffer[256];

// Formats stay literals at each call so both sides get the same checks and
// no format parsing is cached anywhere.
#define ZKF_FORMAT_BENCH(name, ...)                                                             \
    void BM_FormatString_##name(benchmark::State& state)                                        \
    {                                                                                           \
        for (auto _ : state) {                                                                  \
            benchmark::DoNotOptimize(zkf::FormatString(gBuffer, sizeof(gBuffer), __VA_ARGS__)); \
            benchmark::ClobberMemory();                                                         \
        }                                                                                       \
    }                                                                                           \
    BENCHMARK(BM_FormatString_##name);                                                          \
    void BM_snprintf_##name(benchmark::State& state)                                            \
    {                                                                                           \
        for (auto _ : state) {                                                                  \
            benchmark::DoNotOptimize(snprintf(gBuffer, sizeof(gBuffer), __VA_ARGS__));          \
            benchmark::ClobberMemory();                                                         \
        }                                                                                       \
    }                                                                                           \
    BENCHMARK(BM_snprintf_##name);

// Volatile forces a fresh load each iteration, so the compiler can't fold the call into a constant
// result. With its sign the value takes seven characters, so "%5d" adds no padding.
volatile int gInt = -123456;
// Rounds to 3.14 under "%.2f" and to 3.142 under "%.3f".
volatile double gDouble = 3.14159265;
// The pointer is volatile, not the characters, so the string's length can't be assumed at compile
// time. Its 12 characters exactly fill "%-12s".
const char* volatile gText = "tessel/Scene";

// Registers BM_FormatString_Int and BM_snprintf_Int; the first argument must be unique, since it
// completes both function names.
ZKF_FORMAT_BENCH(Int, "%d", gInt)
ZKF_FORMAT_BENCH(String, "%s", gText)
ZKF_FORMAT_BENCH(Fixed2, "%.2f", gDouble)
ZKF_FORMAT_BENCH(LogLine, "[%5d] %-12s frame %u took %.3f ms (%x)", gInt, gText, 4711u, gDouble, 0xbeefu)
#undef ZKF_FORMAT_BENCH

}  // namespace

}  // namespace bench_format
