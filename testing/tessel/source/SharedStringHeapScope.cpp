/*
 * Creates the shared string heap if none exists and destroys it at the end of the scope only if
 * this scope created it, so an inner scope leaves the outer one's heap alone.
 */
#include "zktest/tessel/SharedStringHeapScope.h"

#include "tessel/core/CSharedStringHeap.h"

namespace zktest::tessel {

using ::tessel::core::CSharedStringHeap;

SharedStringHeapScope::SharedStringHeapScope() : mOwnsHeap(!CSharedStringHeap::exists())
{
    if (mOwnsHeap) {
        CSharedStringHeap::create();
    }
}

SharedStringHeapScope::~SharedStringHeapScope()
{
    if (mOwnsHeap) {
        CSharedStringHeap::destroy();
    }
}

}  // namespace zktest::tessel
