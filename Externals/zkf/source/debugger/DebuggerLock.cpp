#include "zkf/debugger/DebuggerLock.h"

namespace zkf::debugger {

namespace {

// Constant-initialised and trivially destructible: categories register and
// allocations are recorded from static constructors and destructors of any
// unit.
constinit RecursiveMutex sDebuggerMutex;

}  // namespace

RecursiveMutex& GetMutex()
{
    return sDebuggerMutex;
}

}  // namespace zkf::debugger
