#pragma once

namespace zkf {

// Gives the profiler the framework properties and the home location's
// files, for the captures it sends and the profiles it writes. The
// properties store installs it when it is created; calling it again is
// harmless.
void InstallProfilerExport();

}  // namespace zkf
