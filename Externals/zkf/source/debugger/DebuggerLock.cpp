#include "zkf/debugger/DebuggerLock.h"

#include "zkf/core/SpinLock.h"

namespace zkf::debugger {

namespace {

// Constant-initialised and trivially destructible: categories register from
// static constructors of any unit, and may do so during static destruction.
constinit SpinLock sDebuggerLock;

}  // namespace

SpinLock& GetDebuggerLock()
{
    return sDebuggerLock;
}

}  // namespace zkf::debugger
