/*
 * Turns a fault found by the array code into an assertion showing value and limit.
 */
#include "swfcore/core/Array.h"

#include "zkf/core/Assert.h"

namespace swfcore::detail {

void report_array_fault(const char* what, int32_t value, int32_t limit)
{
    zkf::Assert(__FILE__, __LINE__, "swfcore array: %s (%d, limit %d)", what, int(value), int(limit));
}

}  // namespace swfcore::detail
