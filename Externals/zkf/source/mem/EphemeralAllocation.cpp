/*
 * Asserts when an EphemeralAllocation is released through delete, and frees nothing.
 */
#include "zkf/mem/EphemeralAllocation.h"

#include "zkf/core/Assert.h"

namespace zkf {

void EphemeralAllocation::operator delete(void*)
{
    ZKF_ASSERT_MSG(false, "EphemeralAllocation::operator delete should never be called.");
}

}  // namespace zkf
