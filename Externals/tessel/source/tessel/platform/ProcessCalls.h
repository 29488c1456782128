#pragma once

#include <string>
#include <vector>

// Starting a program and waiting for it, as a plain function so that the
// engine's logic includes no system header.
namespace tessel::platform {

// Runs `program` with `arguments` (no shell) and waits until it ends: its exit
// status, or -1 when it could not be started or did not exit normally.
// `error` receives the system's error code when it could not be started.
int RunProgramAndWait(const std::string& program, const std::vector<std::string>& arguments, int& error);

}  // namespace tessel::platform
