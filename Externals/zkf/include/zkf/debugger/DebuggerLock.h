#pragma once

namespace zkf {
class SpinLock;
}

namespace zkf::debugger {

// The developer tools' process-wide lock over their registries (profiler
// categories among them). Usable from static initialisation on, on any
// thread; it reports nothing to the profiler.
SpinLock& GetDebuggerLock();

}  // namespace zkf::debugger
